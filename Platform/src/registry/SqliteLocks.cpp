/*
 * Learns whether any SQLite connection still holds a database and its log's index by taking write
 * locks on SQLite's lock bytes without waiting. The constructor takes the locks and the destructor
 * closes both files, which ends them.
 */
#include "SqliteLocks.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace plat::reg {

namespace {

// A write lock of an open file description on length bytes at start.
bool lockAlone(int fd, off_t start, off_t length)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    // F_OFD_SETLK fails at once rather than waiting when another open file description holds a
    // conflicting lock.
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

} // namespace

UnusedDatabase::UnusedDatabase(const std::string& path)
{
    m_database = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (m_database < 0)
        return;
    const std::string index = path + "-shm";
    m_index = ::open(index.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    // A missing index means no log to check; any other open failure leaves m_unused false.
    if (m_index < 0 && errno != ENOENT)
        return;
    // Covers the pending, reserved and shared bytes: 2 + 510 = 512 bytes from PENDING_BYTE.
    m_unused = lockAlone(m_database, PENDING_BYTE, SHARED_FIRST + SHARED_SIZE - PENDING_BYTE)
        && (m_index < 0 || lockAlone(m_index, SHM_DMS_BYTE, 1));
}

UnusedDatabase::~UnusedDatabase()
{
    if (m_index >= 0)
        ::close(m_index);
    if (m_database >= 0)
        ::close(m_database);
}

} // namespace plat::reg
