#pragma once

// A file system of a few hundred kilobytes of the test's own (a tmpfs under the test's home), that a
// test fills to see what a full disk does. Mounting needs root: mounted() says whether it is there,
// and a test run by a user whose disk is not runs again in a user namespace (UserNamespace.h).

#include "testsupport/TestHome.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace vnt::test {

class SmallDisk {
public:
    SmallDisk(const std::string& name, const std::string& size) : m_path(testHome() / name)
    {
        std::filesystem::create_directories(m_path);
        m_mounted = mount("tmpfs", m_path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
        if (!m_mounted)
            m_why = std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (m_mounted)
            umount2(m_path.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& whyNot() const { return m_why; }
    const std::filesystem::path& path() const { return m_path; }

    // Fills the disk with one file until no byte more fits, then gives back the last `spare` bytes.
    bool fill(off_t spare = 0) const
    {
        const std::string filler = (m_path / "filler").string();
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        static const char block[4096] = {};
        off_t size = 0;
        for (ssize_t written; (written = ::write(fd, block, sizeof block)) > 0;)
            size += written;
        const bool full = errno == ENOSPC && size >= spare && ::ftruncate(fd, size - spare) == 0;
        ::close(fd);
        return full;
    }

    void empty() const { std::filesystem::remove(m_path / "filler"); }

private:
    std::filesystem::path m_path;
    bool m_mounted = false;
    std::string m_why;
};

} // namespace vnt::test
