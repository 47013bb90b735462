#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

namespace vnt::test {

// Why a test that needs an immutable file skips where setImmutable cannot make one. Only root sets
// the flag (CAP_LINUX_IMMUTABLE, which the root of a user namespace lacks).
inline constexpr const char* kNoImmutableFiles =
    "making a file immutable needs root (CAP_LINUX_IMMUTABLE) and a file system that keeps the flag";

// Sets or clears the flag that even root cannot write through (what chattr +i sets); false when
// this file system or process cannot.
inline bool setImmutable(const std::string& path, bool on)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

} // namespace vnt::test
