#include "testsupport/HeldDatabase.h"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vnt::test {

HeldDatabase::HeldDatabase(const std::string& path, Hold hold)
{
    // A socket in place of pipes: a write to a shell that has ended fails rather than raising
    // SIGPIPE in the test program.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    // Spawned rather than forked: a forked copy of a test program with threads may wait forever
    // for a lock that one of them held.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    const char* argv[] = {"timeout", "60", "sqlite3", "-batch", path.c_str(), nullptr};
    if (posix_spawnp(&m_pid, "timeout", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    m_shell = ends[0];
    // A shell that cannot take the lock stops at once (.bail) and prints nothing more.
    const char* begin = hold == Hold::write ? "BEGIN IMMEDIATE;\n" : "BEGIN;\nSELECT count(*) FROM sqlite_master;\n";
    m_holding = m_pid > 0 && say(std::string(".bail on\n.timeout 5000\n") + begin, "held");
}

HeldDatabase::~HeldDatabase()
{
    ::close(m_shell);
    if (m_pid > 0)
        waitpid(m_pid, nullptr, 0);
}

bool HeldDatabase::holding()
{
    if (m_holding && waitpid(m_pid, nullptr, WNOHANG) != 0) {
        m_holding = false;
        m_pid = -1;
    }
    return m_holding;
}

void HeldDatabase::release()
{
    if (holding())
        say("ROLLBACK;\n", "free");
    m_holding = false;
}

bool HeldDatabase::say(const std::string& commands, const char* answer)
{
    const std::string text = commands + ".print " + answer + "\n";
    if (send(m_shell, text.data(), text.size(), MSG_NOSIGNAL) != ssize_t(text.size()))
        return false;
    for (;;) {
        std::string line;
        char c;
        ssize_t got;
        while ((got = read(m_shell, &c, 1)) == 1 && c != '\n')
            line += c;
        if (line == answer)
            return true;
        if (got != 1)
            return false;
    }
}

} // namespace vnt::test
