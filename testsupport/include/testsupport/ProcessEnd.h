#pragma once

// A test's wait on another process's end, or on what it writes, in real time: a test may hold the
// platform's clock still, which the platform's own waits follow.

#include <chrono>
#include <sys/types.h>

namespace testsupport {

// A descriptor that becomes readable once the process pid has ended (a pidfd); -1 with errno set
// when it cannot be opened, ESRCH when the process had already ended and been collected.
int openProcessEnd(pid_t pid);

// Whether fd becomes readable before giveUp; a signal meanwhile does not cut the wait short.
bool readableBy(int fd, std::chrono::steady_clock::time_point giveUp);

} // namespace testsupport
