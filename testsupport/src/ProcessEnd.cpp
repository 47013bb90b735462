/*
 * Lets a test watch a process end: openProcessEnd gives a pidfd, or -1 on failure, and readableBy
 * polls it until it turns readable or the deadline passes.
 */
#include "testsupport/ProcessEnd.h"

#include <cerrno>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

int openProcessEnd(pid_t pid)
{
    return int(syscall(SYS_pidfd_open, pid, 0));
}

bool readableBy(int fd, std::chrono::steady_clock::time_point giveUp)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
        pollfd watched{fd, POLLIN, 0};
        const int ready = poll(&watched, 1, left.count() > 0 ? int(left.count()) : 0);
        // EINTR retries with the remaining time recomputed.
        if (ready >= 0 || errno != EINTR)
            return ready > 0;
    }
}

} // namespace testsupport
