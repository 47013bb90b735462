#include "kernel/FileSpace.h"

#include "plat/errors.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// Where the file system cannot reserve blocks, zeros written past the file's end take them; a hole
// inside the file stays as it is, since its bytes may be another's data.
int writeZerosPastEnd(int fd, off_t offset, off_t length)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return errno;
    static const char zeros[65536] = {};
    const off_t end = offset + length;
    for (off_t at = std::max(offset, st.st_size); at < end;) {
        const ssize_t written = pwrite(fd, zeros, size_t(std::min<off_t>(end - at, off_t(sizeof zeros))), at);
        if (written == 0)
            return ENOSPC;
        if (written < 0 && errno != EINTR)
            return errno;
        at += std::max<ssize_t>(written, 0);
    }
    return 0;
}

} // namespace

bool reserveFileSpace(int fd, uint64_t offset, uint64_t length)
{
    if (length == 0)
        return true;
    constexpr uint64_t kLargest = uint64_t(INT64_MAX);
    if (offset > kLargest || length > kLargest - offset) {
        SetLastError(ERROR_DISK_FULL);
        return false;
    }
    int error = posix_fallocate(fd, off_t(offset), off_t(length)); // answers the error; errno is left alone
    while (error == EINTR)
        error = posix_fallocate(fd, off_t(offset), off_t(length));
    if (error == EOPNOTSUPP || error == EINVAL)
        error = writeZerosPastEnd(fd, off_t(offset), off_t(length));
    if (error != 0) {
        vntSetLastErrorFromErrno(error);
        return false;
    }
    return true;
}

} // namespace plat
