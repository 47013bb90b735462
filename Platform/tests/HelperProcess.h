#pragma once

// A helper program of the platform's tests, started with its standard output on a pipe that the
// test reads line by line; still running when it goes, it is killed.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class HelperProcess {
public:
    // name: the helper's name after "plat_helper_".
    HelperProcess(const std::string& name, std::vector<std::string> args)
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = std::string(VNT_BIN_DIR) + "/plat_helper_" + name;
        std::vector<char*> argv{program.data()};
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_out = fdopen(out[0], "r");
    }
    ~HelperProcess()
    {
        if (m_pid > 0)
            kill9();
        if (m_out)
            fclose(m_out);
    }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // The next line it printed, without its end.
    std::string line()
    {
        char buffer[256] = {};
        if (!m_out || !fgets(buffer, sizeof buffer, m_out))
            return "(no answer)";
        return std::string(buffer, strcspn(buffer, "\n"));
    }

    void signal(int signal) { kill(m_pid, signal); }

    // Its wait status once it has ended.
    int waitStatus()
    {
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
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
};
