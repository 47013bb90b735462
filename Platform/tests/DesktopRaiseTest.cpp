// SetForegroundWindow on a real desktop: a window of the calling thread that is the active one
// already still comes to the top when another program's window covers it.

#include "HelperProcess.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>

namespace {

// An Xvfb server on a display number it chooses itself, for the life of the object; none when
// Xvfb is not installed or does not start.
class XvfbDisplay {
public:
    XvfbDisplay()
    {
        int numbers[2];
        if (pipe(numbers) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, numbers[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string fd = std::to_string(numbers[1]);
        // Without -noreset the server starts over when its first client leaves.
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
            "-noreset", nullptr};
        if (posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(numbers[1]);
        // The server writes its number once it takes connections; it closes the pipe unwritten
        // when it cannot start.
        FILE* in = fdopen(numbers[0], "r");
        char line[32] = {};
        if (in && fgets(line, sizeof line, in) && line[0] >= '0' && line[0] <= '9')
            m_name = ":" + std::string(line, strcspn(line, "\n"));
        if (in)
            fclose(in);
    }
    ~XvfbDisplay()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // ":N", empty when there is no server.
    const std::string& name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

// Without a window manager, as under one, the desktop stacks what it is told: the active window
// covered by another program's must be raised by the call that asks it to the front, though it
// changes nothing of the activation.
TEST(DesktopRaise, SetForegroundWindowRaisesTheActiveWindowThatAnotherProgramCovers)
{
    XvfbDisplay desktop;
    if (desktop.name().empty())
        GTEST_SKIP() << "no Xvfb";
    ScopedEnv display("DISPLAY", desktop.name().c_str());
    ScopedEnv headless("VANTREL_HEADLESS", nullptr);
    ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
    // The desktop's own libraries keep some memory until the process ends.
    const char* leakOptions = std::getenv("LSAN_OPTIONS");
    const std::string suppressions = std::string("suppressions='" VNT_SOURCE_TESTS "/desktop_lsan.supp'")
        + (leakOptions ? std::string(":") + leakOptions : std::string());
    ScopedEnv leaks("LSAN_OPTIONS", suppressions.c_str());
    HelperProcess program("raise", {});
    ASSERT_EQ(program.line(), "covered");
    EXPECT_EQ(program.line(), "above");
    EXPECT_EQ(program.wait(), 0);
}

} // namespace
