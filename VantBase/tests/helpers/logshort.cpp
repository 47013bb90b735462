// Logs through a shortage of file handles: a record before it, six while the process has no
// handle left, one after it has them back, then exits; 77 where no shortage can be made.
//   logshort opened   the log file is written before the shortage
//   logshort first    the records from the shortage on go to "first.log", first written during it

#include "vbLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    vbRelOutput(vbString("before"), true);
    if (std::strcmp(argv[1], "first") == 0)
        g_pvbLogFileName = "first.log";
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
    vbRelOutput(vbString("after"), true);
    return 0;
}
