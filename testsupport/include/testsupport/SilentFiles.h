#pragma once

// Files whose reads never answer, as on a hung share: named pipes without a writer, whose readers
// wait in their opening. Every pipe still unanswered is answered when the object goes, so that no
// reader is left waiting: its reader reads the pipe's end.

#include "testsupport/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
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
        give(fd, bytes);
        ::close(fd);
    }
    // Gives the pipe its end when its reader has opened it; whether it had.
    bool answerIfOpened(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        std::erase(m_paths, path);
        ::close(fd);
        return true;
    }
    // Waits for the pipe's reader to open it, and hands the writing end to the caller, who gives
    // the bytes piece by piece (give) and closes it, which is the pipe's end.
    int writer(const std::string& path)
    {
        std::erase(m_paths, path);
        return ::open(path.c_str(), O_WRONLY);
    }

    // Writes bytes to a pipe. A reader may let go before it has taken them all (a load stopped
    // meanwhile): the write then fails with EPIPE, rather than raising SIGPIPE in the test program.
    static void give(int fd, const std::vector<uint8_t>& bytes)
    {
        sigset_t pipeSignal, before;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EPIPE) {
                const timespec now{};
                sigtimedwait(&pipeSignal, nullptr, &now);
                break;
            }
            if (n <= 0 && errno != EINTR) {
                ADD_FAILURE() << "write to a pipe: " << std::strerror(errno);
                break;
            }
            done += n > 0 ? static_cast<size_t>(n) : 0;
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }

private:
    std::vector<std::string> m_paths;
};

} // namespace vnt::test
