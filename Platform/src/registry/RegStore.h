#pragma once

// One registry database: the keys of its roots and their values, in SQLite. Keys are rows with
// their parent's id, never reused, so that a handle on a deleted key cannot name its successor;
// names compare with NOCASE, which folds ASCII letters only. Callers hold the lock of its
// database; every operation runs in a transaction that is retried while another process holds
// the database (for 10 seconds at most, then it fails as busy), or inside the one transaction
// that spans several calls while it is open.

#include "plat/errors.h"
#include "plat/types.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace plat::reg {

// How long a call waits, in all, while another process holds the database: then it fails, and says
// that the file is in use.
constexpr std::chrono::milliseconds kCallPatience{10000};

// Thrown inside a transaction body to end it with a Win32 result; sqlite is SQLite's result when
// the database failed.
struct Failure {
    LONG code;
    int sqlite = 0;
};

// A prepared statement taken from the store's cache; reset and unbound when it goes.
class Stmt {
public:
    Stmt(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    ~Stmt()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int i, int64_t v);
    Stmt& bind(int i, const std::string& text);
    Stmt& bindBlob(int i, const void* data, size_t size);
    // True for a row, false at the end; a database error throws Failure.
    bool step();
    int64_t integer(int col) const { return sqlite3_column_int64(m_stmt, col); }
    std::string text(int col) const;
    const void* blob(int col) const { return sqlite3_column_blob(m_stmt, col); }
    size_t size(int col) const { return (size_t)sqlite3_column_bytes(m_stmt, col); }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
};

struct Salvaged;

// A value as stored.
struct StoredValue {
    std::string name;
    DWORD type = 0;
    std::string data;
};

// What a transaction body changes: nothing; at most one statement, its last act, which SQLite
// undoes whole when it fails; or several, undone together when the body fails.
enum class Change { none, one, several };

class RegStore {
public:
    // A damaged database met: where it was kept and what was carried into the new one, or why
    // that could not be done.
    struct DamageReport {
        std::string copy;
        size_t keys = 0;
        size_t values = 0;
        std::string failure;
    };

    // roots: the names of the root keys this database holds; seed fills a new database.
    RegStore(std::string path, std::vector<std::string> roots, void (*seed)(RegStore&));
    ~RegStore();
    RegStore(const RegStore&) = delete;
    RegStore& operator=(const RegStore&) = delete;

    // Opens (and on first use creates) the database; a Win32 result. A database that SQLite finds
    // damaged (or one marked so) is kept aside and replaced by one holding what could be read.
    LONG open();
    // Lets go of the database; the next call opens it again. The last connection to close merges
    // the log into the file and removes it, unless another process still has the file open.
    void close();
    // Closes the store and, when this store made its file (it was missing or empty before), removes
    // it with its log and the log's index where no connection of any process uses them.
    void removeIfNew();
    // The database failed as only a damaged one does: open it anew.
    bool damaged() const { return m_damaged; }
    void markDamaged() { m_damaged = true; }
    std::optional<DamageReport> takeDamageReport();
    // SQLite's result for the last change that the database refused, 0 once one succeeded.
    int writeFailure() const { return m_writeFailure; }
    // SQLite's result for the last failure of the database.
    int lastError() const { return m_lastError; }
    // Every change refused as SQLite refuses it on a read-only file; for tests.
    void refuseWrites(bool refuse);
    // A SQLite result in words a person understands.
    static std::string describe(int sqlite);
    const std::string& path() const { return m_path; }
    bool isOpen() const { return m_db != nullptr; }
    int64_t rootId(size_t index) const { return m_rootIds[index]; }
    const std::vector<int64_t>& rootIds() const { return m_rootIds; }

    // Runs body in one transaction (an immediate one when it changes anything), retrying while
    // the database is busy; answers body's result, or the Failure it throws. Inside a spanning
    // transaction a call's changes are undone alone when it fails.
    LONG transact(Change change, const std::function<LONG()>& body);

    // One transaction for every call until it ends. Its start takes the write lock if it can at
    // once; busy tells that another process holds it, and the caller decides whether to try
    // again, after ending the one that failed. A spanning transaction that could not start is
    // failed: it fails every call until it ends.
    LONG beginSpan(bool& busy);
    LONG commitSpan();
    void rollbackSpan();
    bool spanning() const { return m_span != Span::none; }
    // ERROR_SUCCESS for a spanning transaction that started, else why it failed to.
    LONG spanResult() const { return m_span == Span::failed ? m_spanFailure : ERROR_SUCCESS; }

    // A connection of its own that only reads, in one read transaction until the store goes: it
    // sees the database as it was at its first read. Its roots are those of the store that
    // writes, as are damage and the file's schema.
    LONG beginReading(const std::vector<int64_t>& rootIds);
    // Ends the read transaction and starts another, which sees the database as it is now.
    void renewReading();

    // Why closing now would leave the log beside the file unmerged; empty when it would be
    // merged or holds nothing. To learn it, it takes the write lock for a moment when a change
    // was refused while another process held the file, and tries a merge that was refused again.
    std::string keptLogReason();
    // Why the log stays beside the file at a close now: keptLogReason, or a reader (of another
    // process, or a read transaction of this one) that keeps part of the log from the file until
    // deadline, merges waiting for it meanwhile; empty once the file holds everything.
    std::string logReasonAtClose(std::chrono::steady_clock::time_point deadline);

    Stmt sql(const char* text);

    // Key helpers for transaction bodies.
    bool keyExists(int64_t id);
    // Deletes a key that has no sub keys, with its values.
    void deleteKey(int64_t id);
    // Deletes every key below id, id's values and theirs, and id itself unless keepTop.
    void deleteTree(int64_t id, bool keepTop);
    // The child's id, or 0.
    int64_t child(int64_t parent, const std::string& name);
    // Creates the child (when missing); created tells which.
    int64_t makeChild(int64_t parent, const std::string& name, bool& created);
    // A value written again as it is stored costs no write.
    void setValue(int64_t key, const std::string& name, DWORD type, const void* data, size_t size);
    // key's value called name, or null. It stays until the next call.
    const StoredValue* findValue(int64_t key, const std::string& name);
    // False when key has no value called name.
    bool deleteValue(int64_t key, const std::string& name);
    // The name of parent's sub key at index in the order of their names; false past the last.
    bool subKeyAt(int64_t parent, size_t index, std::string& name);
    // key's value at index in the order of their names; null past the last. It stays until the
    // next call.
    const StoredValue* valueAt(int64_t key, size_t index);

    // Inside the spanning transaction: key's subtree is written anew by the calls that follow.
    // What they do not write again (key's values, the keys below it and theirs) goes at the commit,
    // as if the subtree had been deleted first; what they write again as it was costs no write, and
    // the keys written again keep their ids. Until the commit, reads still find what will go.
    void rewrite(int64_t key);

private:
    bool logIndexWritable() const;
    // No log beside the file, or one that holds nothing.
    bool logEmpty() const;
    // Why the file, its log or the log's index, where it exists, cannot be written; null when all can.
    const char* unwritableFile() const;
    // SQLite's result for what keeps the log from its file: the last refused change, or the failure
    // of a merge tried again now; a change refused while another process held the file only while
    // it still does. Asked only while the files can be written.
    int mergeBlocker();
    bool writerElsewhere();
    // Merges the log into the file as far as its readers let it, again until deadline while
    // they keep part of it; whether all of it went in.
    bool mergeAll(std::chrono::steady_clock::time_point deadline);
    bool canMergeLog();
    // Merges the log into the file after a commit, as SQLite's own pace would, and keeps the
    // merge's result.
    static int afterCommit(void* self, sqlite3* db, const char* name, int pages);
    void matchLogModes() const;
    LONG connect();
    // The roots of a file made before, by a read; false when any is missing.
    bool findRoots();
    // Opens a connection again when its file or its log's index changed since; a Win32 result.
    LONG refresh(bool write);
    LONG inSpan(Change change, const std::function<LONG()>& body);
    bool looksDamaged();
    LONG replaceDamaged();
    void carry(const Salvaged& rows, DamageReport& report);
    // Runs a transaction body: its result, or the Failure it throws; busy is set when another
    // process held the database.
    LONG callBody(const std::function<LONG()>& body, bool& busy);
    LONG run(bool write, const std::function<LONG()>& body);
    int control(const char* text);
    LONG createSchema();
    // key's values in the order of their names, read once while they cannot change but through
    // this store (which keeps them up to date): in a store that reads one moment, and in the
    // spanning transaction of one that rewrites a tree.
    std::vector<StoredValue>& valuesOf(int64_t key);
    bool keepsValues() const { return m_reading || m_rewrite.has_value(); }
    // Whether key lies in the rewritten subtree; a key met the first time is placed by its parents.
    bool rewritten(int64_t key);
    // What the rewrite did not write again goes.
    void sweepRewrite();
    void endSpan();

    std::string m_path;
    std::vector<std::string> m_roots;
    std::vector<int64_t> m_rootIds;
    void (*m_seed)(RegStore&);
    sqlite3* m_db = nullptr;
    // m_db is counted among this process's connections to m_path.
    bool m_counted = false;
    // The file was missing or empty when the store was made.
    bool m_new = false;
    std::unordered_map<const char*, sqlite3_stmt*> m_statements;
    bool m_damaged = false;
    // Opened once: handles may name its keys.
    bool m_used = false;
    // A damaged file is replaced once: a store that still fails after that stays failed.
    bool m_replaced = false;
    std::optional<DamageReport> m_damageReport;
    int m_lastError = 0;
    int m_writeFailure = 0;
    int m_mergeFailure = 0;
    bool m_refuseWrites = false;
    // Whether the connection could map the log's index for writing when it opened.
    bool m_indexWritable = true;
    enum class Span { none, open, failed };
    Span m_span = Span::none;
    // Keys found in the spanning transaction: none of them can go but by a deletion of this
    // store, which forgets them all, as does the transaction's end and a call's change undone.
    std::unordered_set<int64_t> m_liveKeys;
    // A store that reads one moment reads the sub keys of the key it enumerates whole at the
    // first step, where each step would pass over every one before it again; they stay until the
    // moment changes or another key is enumerated; the values of the keys asked for stay until
    // the moment changes (valuesOf).
    bool m_reading = false;
    int64_t m_subKeysOf = -1;
    std::vector<std::string> m_subKeys;
    std::unordered_map<int64_t, std::vector<StoredValue>> m_valueCache;
    // A value read alone, where the store keeps none.
    StoredValue m_found;
    // A subtree written anew in the spanning transaction: the keys written again (each with its
    // parents up to the subtree's top), the names of the values written again in each (folded as
    // NOCASE folds them), and keys known to lie outside it.
    struct Rewrite {
        std::unordered_set<int64_t> keys;
        std::unordered_map<int64_t, std::unordered_set<std::string>> values;
        std::unordered_set<int64_t> outside;
    };
    std::optional<Rewrite> m_rewrite;
    LONG m_spanFailure = 0;
};

// The small MIME database every new machine store starts with.
void seedMachineStore(RegStore& store);
// Whether a new machine store holds the key that parts name below the root at rootPosition:
// the root itself, or a key of its MIME database.
bool seedHoldsKey(size_t rootPosition, const std::vector<std::string>& parts);

} // namespace plat::reg
