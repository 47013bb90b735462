#pragma once

#include <string>

#include <sys/types.h>

namespace vnt::test {

// Another process holding an SQLite database, as a person's sqlite3 shell does: its write lock in
// BEGIN IMMEDIATE, or the database as it is now in a read transaction (BEGIN; SELECT ...), which
// keeps later changes from going out of the log into the file. The shell ends by itself after a
// minute, so that a test whose code waits for the lock instead of giving up ends too, and fails.
class HeldDatabase {
public:
    enum class Hold { write, read };

    explicit HeldDatabase(const std::string& path, Hold hold = Hold::write);
    ~HeldDatabase();
    HeldDatabase(const HeldDatabase&) = delete;
    HeldDatabase& operator=(const HeldDatabase&) = delete;

    // Whether the shell still holds the database (it took it and has not ended).
    bool holding();
    // Ends its transaction; the shell stays until it goes.
    void release();

private:
    // Sends commands, then a line that prints answer; whether the shell printed it after what the
    // commands printed.
    bool say(const std::string& commands, const char* answer);

    pid_t m_pid = -1;
    // The shell's input and output.
    int m_shell = -1;
    bool m_holding = false;
};

} // namespace vnt::test
