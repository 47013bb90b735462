#pragma once

// Files whose reads never answer, as on a hung share: named pipes without a writer, whose readers
// wait in their opening. Every pipe still unanswered is answered when the object goes, so that no
// reader is left waiting: its reader reads the pipe's end.

#include "testsupport/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vnt::test {

class SilentFiles {
public:
    SilentFiles() = default;
    SilentFiles(const SilentFiles&) = delete;
    SilentFiles& operator=(const SilentFiles&) = delete;
    ~SilentFiles()
    {
        for (const std::string& path : std::vector<std::string>(m_paths))
            answer(path);
    }

    // A pipe named name in the test's home; its path.
    std::string add(const std::string& name)
    {
        const std::string path = (testHome() / name).string();
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        m_paths.push_back(path);
        return path;
    }
    // A second name for the pipe at path, by which it is answered once its first name has gone.
    std::string keep(const std::string& path)
    {
        const std::string kept = path + ".kept";
        EXPECT_EQ(::link(path.c_str(), kept.c_str()), 0);
        std::replace(m_paths.begin(), m_paths.end(), path, kept);
        return kept;
    }
    // Waits for the pipe's reader to open it, then gives it bytes and the pipe's end.
    void answer(const std::string& path, const std::vector<uint8_t>& bytes = {})
    {
        std::erase(m_paths, path);
        const int fd = ::open(path.c_str(), O_WRONLY);
        if (fd < 0)
            return;
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }

private:
    std::vector<std::string> m_paths;
};

} // namespace vnt::test
