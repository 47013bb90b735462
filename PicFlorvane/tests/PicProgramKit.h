#pragma once

// The real program, started by a test as a user starts it: the program built beside the test
// program, in the test's own VANTREL_HOME, on the headless screen, its standard output and error
// written to a file of that home. The test waits for its end itself, with a time-out that only
// guards against a hang, never a fixed sleep.

#include "plat/file.h"
#include "plat/handles.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "plat/sync.h"

#include "testsupport/ProcessEnd.h"
#include "testsupport/TestHome.h"
#include "testsupport/TimeFactor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace pic::test {

class ProgramRun {
public:
    // A start and an end of the program, with nothing it waits for on purpose; like every limit
    // given here, times the run's time factor.
    static constexpr std::chrono::milliseconds kExitTimeout{30000};

    // How the program finds a screen: the headless back end, or none at all (DISPLAY unset), as
    // a person's start on a machine without a desktop.
    enum class Screen { headless, none };

    // directory: the program's working folder, home its VANTREL_HOME (both the test's home when
    // empty); its output goes to the test's home. ignored: the signals it is started ignoring, as a
    // shell without job control starts a background job ignoring SIGINT and SIGQUIT.
    explicit ProgramRun(const std::vector<std::string>& args, std::filesystem::path directory = {},
        std::filesystem::path home = {}, Screen screen = Screen::headless, const std::vector<int>& ignored = {})
    {
        static int runs = 0;
        m_outputPath = vnt::test::testHome() / ("program-" + std::to_string(++runs) + ".out");
        if (home.empty())
            home = vnt::test::testHome();
        if (directory.empty())
            directory = home;
        HANDLE output = CreateFileA(m_outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (output == INVALID_HANDLE_VALUE) {
            ADD_FAILURE() << "cannot make " << m_outputPath;
            return;
        }
        std::string application = program();
        std::string commandLine = quoted(program());
        for (const std::string& arg : args)
            commandLine += " " + quoted(arg);
        // A start gives every signal its default action: a shell ignores them and becomes the
        // program, in the same process. A signal's end leaves no core file in the test's home.
        if (!ignored.empty()) {
            std::string script = "ulimit -c 0; trap ''";
            for (const int signal : ignored)
                script.append(" ").append(std::to_string(signal));
            script += "; exec \"$0\" \"$@\"";
            application = "/bin/sh";
            commandLine = std::string("sh -c ").append(quoted(script)).append(" ").append(commandLine);
        }
        const std::string environment = environmentBlock(home, screen);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = output;
        PROCESS_INFORMATION info{};
        if (CreateProcessA(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                const_cast<char*>(environment.data()), directory.c_str(), &startup, &info)) {
            m_process = info.hProcess;
            m_pid = info.dwProcessId;
            // Opened while the process is there to end: the platform's handle keeps it from being
            // collected until it ends, and this one is readable from that moment on.
            m_pidfd = testsupport::openProcessEnd(pid_t(m_pid));
            if (m_pidfd < 0 && errno != ESRCH)
                ADD_FAILURE() << "the program's end cannot be watched: " << std::strerror(errno);
            CloseHandle(info.hThread);
        } else {
            ADD_FAILURE() << "the program did not start (error " << GetLastError() << "): " << commandLine;
        }
        CloseHandle(output);
    }
    ~ProgramRun()
    {
        if (!m_process)
            return;
        if (!ended())
            kill();
        CloseHandle(m_process);
        if (m_pidfd >= 0)
            close(m_pidfd);
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    static std::string program() { return VNT_BIN_DIR "/PicFlorvane"; }

    bool started() const { return m_process != nullptr; }
    DWORD pid() const { return m_pid; }

    // Whether it has ended; never waits.
    bool ended() const { return !m_process || WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0; }

    // Its exit status (128 + the signal after a signal). A program still running after timeout
    // (times the run's time factor) is killed, the test fails and -1 is answered.
    int waitExit(std::chrono::milliseconds timeout = kExitTimeout)
    {
        if (!m_process)
            return -1;
        timeout = testsupport::scaled(timeout);
        if (!waitEnd(timeout)) {
            kill();
            ADD_FAILURE() << "the program did not end within " << timeout.count() << " ms; its output:\n" << output();
            return -1;
        }
        DWORD code = 0;
        GetExitCodeProcess(m_process, &code);
        return int(code);
    }

    // Ends it at once, as a crash would, and waits for its end.
    void kill()
    {
        if (ended())
            return;
        ::kill(pid_t(m_pid), SIGKILL);
        if (!waitEnd(testsupport::scaled(kExitTimeout)))
            ADD_FAILURE() << "the program outlived SIGKILL";
    }

    // What it wrote to its standard output and error so far.
    std::string output() const
    {
        std::ifstream in(m_outputPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    // Waits on the end itself, in real time: a test may hold the platform's clock still. The
    // pidfd is readable once the process has ended, a moment before its status can be collected.
    bool waitEnd(std::chrono::milliseconds timeout) const
    {
        if (m_pidfd < 0)
            return ended(); // it had ended and was collected before it could be watched
        if (testsupport::readableBy(m_pidfd, std::chrono::steady_clock::now() + timeout)) {
            siginfo_t info{};
            waitid(idtype_t(P_PIDFD), id_t(m_pidfd), &info, WEXITED | WNOWAIT);
        }
        return ended();
    }

    // An argument as the command line's splitting gives it back.
    static std::string quoted(const std::string& arg)
    {
        if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
            return arg;
        std::string out = "\"";
        size_t slashes = 0;
        for (char c : arg) {
            if (c == '\\') {
                ++slashes;
                continue;
            }
            out.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
            slashes = 0;
            out += c;
        }
        out.append(2 * slashes, '\\');
        return out + "\"";
    }

    // This process's environment with the test's home and the headless screen. Its temporary
    // files go to a folder of the test's own home, which goes with the test: a program that a test
    // kills leaves them behind.
    static std::string environmentBlock(const std::filesystem::path& home, Screen screen)
    {
        const std::filesystem::path temporary = vnt::test::testHome() / "program-tmp";
        std::filesystem::create_directories(temporary);
        std::string block;
        for (char** entry = environ; *entry; ++entry)
            if (std::strncmp(*entry, "VANTREL_HOME=", 13) != 0 && std::strncmp(*entry, "VANTREL_HEADLESS=", 17) != 0
                && std::strncmp(*entry, "TMPDIR=", 7) != 0
                && (screen == Screen::headless || std::strncmp(*entry, "DISPLAY=", 8) != 0))
                block += std::string(*entry) + '\0';
        block += "VANTREL_HOME=" + home.string() + '\0';
        block += "TMPDIR=" + temporary.string() + '\0';
        if (screen == Screen::headless)
            block += std::string("VANTREL_HEADLESS=1") + '\0';
        return block + '\0';
    }

    std::filesystem::path m_outputPath;
    HANDLE m_process = nullptr;
    DWORD m_pid = 0;
    int m_pidfd = -1;
};

// This process lets go of the home's registry files, so that the programs a test starts are the
// only ones that have them open; its next registry call opens them again.
inline void leaveRegistryFiles()
{
    const std::filesystem::path home = vnt::test::testHome();
    std::filesystem::create_directories(home / "away");
    setenv("VANTREL_HOME", (home / "away").c_str(), 1);
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        HKEY probe = nullptr;
        if (RegOpenKeyExA(root, "Software", 0, KEY_READ, &probe) == ERROR_SUCCESS)
            RegCloseKey(probe);
    }
    setenv("VANTREL_HOME", home.c_str(), 1);
}

} // namespace pic::test
