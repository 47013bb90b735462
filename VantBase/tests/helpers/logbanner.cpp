// Writes the release log's first record, and with it the process's banners, to "banner.log" while
// every open of a file fails for want of file handles, then one more record once opens go on, and
// ends. So a shortage of handles meets the opens; the pipes through which the sanitizers check an
// object's type still open, as they do not in a real one. Ends with 77 where the kernel cannot
// filter the process's calls.

#include "testsupport/SyscallFaults.h"

#include "vbLog.h"

#include <cerrno>
#include <unistd.h>

int main()
{
    g_pvbLogFileName = "banner.log";
    SyscallFaults faults;
    if (!faults.start())
        return 77;
    faults.fail(nullptr, SyscallFaults::Open, EMFILE);
    vbRelOutput(vbString("during"), true);
    faults.fail("", 0, 0);
    vbRelOutput(vbString("after"), true);
    // At once: the leak check's stopping of every thread would stop the one answering its calls.
    _exit(0);
}
