#pragma once

#include <string>

#include <sys/types.h>

namespace vnt::test {

// Another process holding the write lock of an SQLite database, as a person's sqlite3 shell in
// BEGIN IMMEDIATE does. The shell ends by itself after a minute, so that a test whose code waits
// for the lock instead of giving up ends too, and fails.
class HeldDatabase {
public:
    explicit HeldDatabase(const std::string& path);
    ~HeldDatabase();
    HeldDatabase(const HeldDatabase&) = delete;
    HeldDatabase& operator=(const HeldDatabase&) = delete;

    // Whether the shell still holds the lock (it took it and has not ended).
    bool holding();
    // Gives the lock up; the shell stays until it goes.
    void release();

private:
    // Sends commands, then a line that prints answer; whether the shell printed it.
    bool say(const std::string& commands, const char* answer);

    pid_t m_pid = -1;
    // The shell's input and output.
    int m_shell = -1;
    bool m_holding = false;
};

} // namespace vnt::test
