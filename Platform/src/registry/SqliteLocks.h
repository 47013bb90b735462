#pragma once

// SQLite's locks on a database file and on its log's index, as its unix file layer takes them
// (record locks), under SQLite's own names. The registry takes them only to learn that no
// connection of any process uses the files before it removes files that SQLite left behind.

#include <sqlite3.h>

#include <string>

#include <sys/types.h>

namespace plat::reg {

// In the database file: the pending byte, the reserved byte, then the range of the shared lock. A
// connection holds its shared lock there from before it opens the log until it closes.
constexpr off_t PENDING_BYTE = 0x40000000;
constexpr off_t RESERVED_BYTE = PENDING_BYTE + 1;
constexpr off_t SHARED_FIRST = PENDING_BYTE + 2;
constexpr off_t SHARED_SIZE = 510;

// In the log's index: the readers' and writers' locks (SQLITE_SHM_NLOCK of them), then the byte
// that every connection with the index mapped holds a read lock on.
constexpr off_t WALINDEX_LOCK_OFFSET = 120;
constexpr off_t SHM_DMS_BYTE = WALINDEX_LOCK_OFFSET + SQLITE_SHM_NLOCK;

// Every lock that a connection takes on a database and its log's index, held while this object
// lives, when no connection of any process holds one: then none can open the files meanwhile.
// Its locks are those of open file descriptions, which leave this process's own as they are; but
// closing the files ends every record lock this process holds on them, its connections' too: the
// caller makes sure that none of its connections has the database open.
class UnusedDatabase {
public:
    explicit UnusedDatabase(const std::string& path);
    ~UnusedDatabase();
    UnusedDatabase(const UnusedDatabase&) = delete;
    UnusedDatabase& operator=(const UnusedDatabase&) = delete;

    // No connection holds the database, nor the log's index where there is one.
    bool unused() const { return m_unused; }

private:
    int m_database = -1;
    int m_index = -1;
    bool m_unused = false;
};

} // namespace plat::reg
