// Ends its message loop at a termination signal, as the program does, and then takes its time to end.
//   termination <end ms> <forced end after ms>
// Prints "ready" once the signals are taken and "ending" once the loop has ended; then sleeps for
// the end's time and ends with 0.

#include "plat/message.h"
#include "plat/termination.h"
#include "plat/testhooks.h"
#include "plat/thread.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: termination end-ms forced-end-after-ms\n");
        return 2;
    }
    vntTestSetForcedEndAfterMs(DWORD(std::atoi(argv[2])));
    if (!vntQuitOnTerminationSignals())
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    std::printf("ending\n");
    std::fflush(stdout);
    Sleep(DWORD(std::atoi(argv[1])));
    return 0;
}
