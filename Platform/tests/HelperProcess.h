#pragma once

// A helper program of the platform's tests, started with its standard output on a pipe that the
// test reads line by line; still running when it goes, it is killed. A line or an end that does not
// come within the guard fails the test and ends the helper, so that a hang in it stops the test in
// minutes rather than at the test program's limit.

#include "testsupport/ProcessEnd.h"
#include "testsupport/TimeFactor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

// How long a helper's line or end, or a wait of the test itself, may take at most: a guard against a
// hang, far beyond what any of them takes, longer on a machine that is slow.
inline std::chrono::milliseconds hangGuard()
{
    return testsupport::scaled(std::chrono::milliseconds(60000));
}

class HelperProcess {
public:
    // name: the helper's name after "plat_helper_".
    HelperProcess(const std::string& name, std::vector<std::string> args) : m_name("plat_helper_" + name)
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // Every signal at its default and none blocked, as a terminal starts a program, however
        // the tests were started: a run through nohup ignores SIGHUP, which a helper would keep.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        std::string program = std::string(VNT_BIN_DIR) + "/" + m_name;
        std::vector<char*> argv{program.data()};
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, program.c_str(), &actions, &attributes, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_out = out[0];
        if (m_pid > 0)
            m_ended = testsupport::openProcessEnd(m_pid);
    }
    ~HelperProcess()
    {
        if (m_pid > 0)
            kill9();
        for (int fd : {m_out, m_ended})
            if (fd >= 0)
                close(fd);
    }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // The next line it printed, without its end.
    std::string line()
    {
        const auto giveUp = std::chrono::steady_clock::now() + hangGuard();
        size_t end;
        while ((end = m_read.find('\n')) == std::string::npos) {
            if (!testsupport::readableBy(m_out, giveUp)) {
                ADD_FAILURE() << m_name << " printed no line within " << hangGuard().count() << " ms";
                return "(no answer)";
            }
            char buffer[256];
            const ssize_t got = read(m_out, buffer, sizeof buffer);
            if (got <= 0)
                return m_read.empty() ? "(no answer)" : std::exchange(m_read, std::string());
            m_read.append(buffer, size_t(got));
        }
        std::string line = m_read.substr(0, end);
        m_read.erase(0, end + 1);
        return line;
    }

    void signal(int signal) { kill(m_pid, signal); }

    // Its wait status once it has ended.
    int waitStatus()
    {
        if (m_ended >= 0 && !testsupport::readableBy(m_ended, std::chrono::steady_clock::now() + hangGuard())) {
            ADD_FAILURE() << m_name << " did not end within " << hangGuard().count() << " ms";
            kill(m_pid, SIGKILL);
        }
        int status = -1;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return status;
    }

    // Its exit code, -1 when a signal ended it.
    int wait()
    {
        const int status = waitStatus();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void kill9()
    {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    std::string m_name;
    pid_t m_pid = -1;
    int m_out = -1;
    int m_ended = -1; // a pidfd, readable once the helper has ended
    std::string m_read;
};
