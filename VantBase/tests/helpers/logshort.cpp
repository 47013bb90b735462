// Logs through a shortage of file handles: a record before it, six while the process has no
// handle left, then, once it has them back, ends as told; 77 where no shortage can be made.
//   logshort opened [end]   the log file is written before the shortage
//   logshort first [end]    the records from the shortage on go to "first.log", first written during it
//   logshort alone [end]    as first, to "alone.log", with no log file written before: the process
//                           holds none to give back for it
// end: "after" (the default) logs one more record and returns from main; "none" returns at once;
// "signal" prints its process id and waits, as the program does, for a termination signal to end
// its message loop, then returns.

#include "vbLog.h"

#include "plat/message.h"
#include "plat/termination.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
        return 2;
    const std::string end = argc == 3 ? argv[2] : "after";
    if (end == "signal" && !vntQuitOnTerminationSignals())
        return 2;
    const bool alone = std::strcmp(argv[1], "alone") == 0;
    if (alone)
        g_pvbLogFileName = nullptr; // the banners are done with, written nowhere
    vbRelOutput(vbString("before"), true);
    if (std::strcmp(argv[1], "first") == 0)
        g_pvbLogFileName = "first.log";
    if (alone)
        g_pvbLogFileName = "alone.log";
    rlimit saved;
    if (getrlimit(RLIMIT_NOFILE, &saved) != 0)
        return 77;
    // A low limit is quickly filled.
    const rlimit few{std::min<rlim_t>(saved.rlim_cur, 256), saved.rlim_max};
    if (setrlimit(RLIMIT_NOFILE, &few) != 0)
        return 77;
    std::vector<int> fillers;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        fillers.push_back(fd);
    const bool outOfHandles = errno == EMFILE;
    for (char n = '1'; n <= '6'; ++n)
        vbRelOutput(vbString("during ") + n, true);
    for (int fd : fillers)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    if (!outOfHandles)
        return 77;
    if (end == "after")
        vbRelOutput(vbString("after"), true);
    if (end == "signal") {
        std::printf("%d\n", int(getpid()));
        std::fflush(stdout);
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0)
            DispatchMessageA(&msg);
    }
    return 0;
}
