#include "RegStore.h"

#include "RegSalvage.h"
#include "SqliteLocks.h"

#include "text/AsciiFold.h"

#include "plat/errors.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::reg {

namespace {

// The registry's own result for a database that cannot be read or written.
constexpr LONG kIoFailed = 1016; // ERROR_REGISTRY_IO_FAILED

bool isBusy(int rc)
{
    int primary = rc & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool isDamage(int rc)
{
    int primary = rc & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Raised inside a body when another process holds the database; the transaction is retried.
struct Busy {};

// This process's SQLite connections by database file. Closing any descriptor of a file ends every
// lock the process holds on it, its connections' too: the files are opened here only while none is.
std::mutex& connectionsLock()
{
    static auto* lock = new std::mutex; // kept to the process's end, for stores closed at exit
    return *lock;
}
std::map<std::string, int>& connections()
{
    static auto* open = new std::map<std::string, int>;
    return *open;
}

// A store that the disk refused as it opened leaves an empty log and the log's index, which SQLite
// takes away only at a close that can map the index: none can while the disk is full. They go when
// no connection of any process has the database or the index, as SQLite itself asks before it
// removes a log: one that has opened the log but not yet mapped the index holds the database.
void removeUnusedEmptyLog(const std::string& path)
{
    std::lock_guard hold(connectionsLock());
    if (connections().count(path))
        return;
    const std::string log = path + "-wal";
    const UnusedDatabase files(path);
    struct stat status {};
    if (files.unused() && (::stat(log.c_str(), &status) != 0 || status.st_size == 0)) {
        ::unlink(log.c_str());
        ::unlink((path + "-shm").c_str());
    }
}

// The log's size, in pages, at which a commit merges it into the file.
constexpr int kMergePages = 100;
// How often a close tries the merge again while a reader keeps part of the log.
constexpr std::chrono::milliseconds kMergeRetryPause{20};

// SQLite answers a full disk as such only where a write to a page of the file was refused; the
// growth of the log or of its index refused for want of room is a plain I/O error, which the
// system's error tells apart.
int withFullDisk(sqlite3* db, int rc)
{
    if ((rc & 0xFF) != SQLITE_IOERR || !db)
        return rc;
    const int error = sqlite3_system_errno(db);
    return error == ENOSPC || error == EDQUOT ? SQLITE_FULL : rc;
}

void check(sqlite3* db, int rc)
{
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE)
        return;
    if (isBusy(rc))
        throw Busy{};
    throw Failure{kIoFailed, withFullDisk(db, rc)};
}

} // namespace

Stmt& Stmt::bind(int i, int64_t v)
{
    check(m_db, sqlite3_bind_int64(m_stmt, i, v));
    return *this;
}

Stmt& Stmt::bind(int i, const std::string& text)
{
    check(m_db, sqlite3_bind_text(m_stmt, i, text.data(), (int)text.size(), SQLITE_TRANSIENT));
    return *this;
}

Stmt& Stmt::bindBlob(int i, const void* data, size_t size)
{
    // A zero-length value is still a value: bind an empty blob rather than NULL.
    static const char none = 0;
    check(m_db, sqlite3_bind_blob(m_stmt, i, size ? data : &none, (int)size, SQLITE_TRANSIENT));
    return *this;
}

bool Stmt::step()
{
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    check(m_db, rc);
    return false;
}

std::string Stmt::text(int col) const
{
    const unsigned char* p = sqlite3_column_text(m_stmt, col);
    return p ? std::string(reinterpret_cast<const char*>(p), (size_t)sqlite3_column_bytes(m_stmt, col)) : std::string();
}

RegStore::RegStore(std::string path, std::vector<std::string> roots, void (*seed)(RegStore&))
    : m_path(std::move(path)), m_roots(std::move(roots)), m_seed(seed)
{
    // An empty file holds no database yet: SQLite makes it as it would a missing one.
    struct stat status {};
    m_new = ::stat(m_path.c_str(), &status) != 0 ? errno == ENOENT : status.st_size == 0;
}

RegStore::~RegStore() { close(); }

void RegStore::close()
{
    if (m_db && m_span == Span::open)
        control("ROLLBACK");
    m_span = Span::none;
    endSpan();
    if (m_db && !canMergeLog())
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    for (auto& entry : m_statements)
        sqlite3_finalize(entry.second);
    m_statements.clear();
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
    if (m_counted) {
        std::lock_guard hold(connectionsLock());
        if (--connections()[m_path] == 0)
            connections().erase(m_path);
        m_counted = false;
    }
}

void RegStore::removeIfNew()
{
    close();
    if (!m_new)
        return;
    std::lock_guard hold(connectionsLock());
    if (connections().count(m_path))
        return;
    const UnusedDatabase files(m_path);
    if (!files.unused())
        return;
    for (const char* suffix : {"-wal", "-shm", ""})
        ::unlink((m_path + suffix).c_str());
}

// SQLite maps the log's index for writing when it can open it so, and a write through that map
// to an index made immutable or read-only since faults the process.
bool RegStore::logIndexWritable() const
{
    const std::string index = m_path + "-shm";
    return ::access(index.c_str(), F_OK) != 0 || ::access(index.c_str(), W_OK) == 0;
}

const char* RegStore::unwritableFile() const
{
    const std::pair<const char*, const char*> files[] = {
        {"", "the file cannot be written"}, {"-wal", "its log cannot be written"}, {"-shm", "its log's index cannot be written"}};
    for (const auto& [suffix, reason] : files) {
        const std::string file = m_path + suffix;
        if (::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), W_OK) != 0)
            return reason;
    }
    return nullptr;
}

bool RegStore::writerElsewhere()
{
    if (!m_db || m_span != Span::none)
        return false;
    sqlite3_busy_timeout(m_db, 0);
    const int rc = control("BEGIN IMMEDIATE");
    sqlite3_busy_timeout(m_db, int(kCallPatience.count()));
    if (rc == SQLITE_OK)
        control("ROLLBACK");
    return isBusy(rc);
}

int RegStore::mergeBlocker()
{
    if (isBusy(m_writeFailure) && !writerElsewhere())
        return 0;
    if (m_writeFailure)
        return m_writeFailure;
    // A merge refused before (the file immutable then) is tried again: the file may take it now.
    if (m_mergeFailure && m_span == Span::none)
        afterCommit(this, m_db, "main", kMergePages);
    return m_mergeFailure;
}

// Merging the log writes the file, the log and the log's index, which SQLite has mapped: an index
// made immutable or read-only since faults the process on the merge's first write to it. Such a
// log, or one whose last change or merge was refused, stays beside the file for an end that can
// merge it.
bool RegStore::canMergeLog() { return !unwritableFile() && !mergeBlocker(); }

bool RegStore::logEmpty() const
{
    const std::string log = m_path + "-wal";
    struct stat status {};
    return ::stat(log.c_str(), &status) != 0 || status.st_size == 0;
}

std::string RegStore::keptLogReason()
{
    if (!m_db || logEmpty())
        return {};
    if (const char* reason = unwritableFile())
        return reason;
    const int blocker = mergeBlocker();
    return blocker ? describe(blocker) : std::string();
}

bool RegStore::mergeAll(std::chrono::steady_clock::time_point deadline)
{
    if (!m_db || m_span != Span::none)
        return true;
    for (;;) {
        int logged = 0;
        int merged = 0;
        const int rc
            = withFullDisk(m_db, sqlite3_wal_checkpoint_v2(m_db, "main", SQLITE_CHECKPOINT_PASSIVE, &logged, &merged));
        if (rc != SQLITE_OK && !isBusy(rc)) {
            m_mergeFailure = rc;
            return false;
        }
        if (rc == SQLITE_OK && merged >= logged)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kMergeRetryPause);
    }
}

std::string RegStore::logReasonAtClose(std::chrono::steady_clock::time_point deadline)
{
    // An empty log keeps nothing, though a connection that could only read the file cannot merge it.
    std::string reason = keptLogReason();
    if (!reason.empty() || logEmpty() || mergeAll(deadline))
        return reason;
    return m_mergeFailure ? describe(m_mergeFailure) : "another process is reading it";
}

int RegStore::afterCommit(void* self, sqlite3* db, const char* name, int pages)
{
    if (pages < kMergePages)
        return SQLITE_OK;
    const int rc = withFullDisk(db, sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr));
    // A reader of another process that keeps part of the log is no failure: the next merge goes on.
    static_cast<RegStore*>(self)->m_mergeFailure = rc == SQLITE_OK || isBusy(rc) ? 0 : rc;
    return SQLITE_OK;
}

Stmt RegStore::sql(const char* text)
{
    auto it = m_statements.find(text);
    if (it == m_statements.end()) {
        sqlite3_stmt* stmt = nullptr;
        check(m_db, sqlite3_prepare_v3(m_db, text, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr));
        it = m_statements.emplace(text, stmt).first;
    }
    return Stmt(m_db, it->second);
}

LONG RegStore::open()
{
    if (m_db)
        return ERROR_SUCCESS;
    LONG result = connect();
    if (result != ERROR_SUCCESS)
        return result;
    if (m_damaged || looksDamaged()) {
        close();
        // A new file gives its keys new ids: a store in use is replaced by the registry, which
        // forgets the handles on it, and the new store replaces the file.
        if (m_used) {
            m_damaged = true;
            m_lastError = SQLITE_CORRUPT;
            return kIoFailed;
        }
        result = replaceDamaged();
    } else {
        result = createSchema();
    }
    if (result != ERROR_SUCCESS) {
        close();
        removeUnusedEmptyLog(m_path);
    }
    m_used = m_used || result == ERROR_SUCCESS;
    return result;
}

// A connection to a file it could only read made the log and its index as SQLite makes them, with
// the file's mode: read-only. Once the file can be written again they would keep every change out;
// they take its mode again, as SQLite would give them now.
void RegStore::matchLogModes() const
{
    struct stat file {};
    if (::stat(m_path.c_str(), &file) != 0 || ::access(m_path.c_str(), W_OK) != 0)
        return;
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string companion = m_path + suffix;
        if (::access(companion.c_str(), F_OK) == 0 && ::access(companion.c_str(), W_OK) != 0)
            ::chmod(companion.c_str(), file.st_mode & 07777);
    }
}

LONG RegStore::connect()
{
    matchLogModes();
    if (!m_counted) {
        std::lock_guard hold(connectionsLock());
        ++connections()[m_path];
        m_counted = true;
    }
    int rc = sqlite3_open_v2(m_path.c_str(), &m_db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE, nullptr);
    if (rc != SQLITE_OK) {
        m_lastError = withFullDisk(m_db, rc);
        close();
        return kIoFailed;
    }
    m_indexWritable = logIndexWritable();
    sqlite3_busy_timeout(m_db, int(kCallPatience.count()));
    if (m_refuseWrites)
        sqlite3_exec(m_db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
    return ERROR_SUCCESS;
}

void RegStore::refuseWrites(bool refuse)
{
    m_refuseWrites = refuse;
    if (m_db)
        sqlite3_exec(m_db, refuse ? "PRAGMA query_only=1" : "PRAGMA query_only=0", nullptr, nullptr, nullptr);
}

// What a disk fault or a crash leaves: a file that is no database, or one whose pages do not
// hold together.
bool RegStore::looksDamaged()
{
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "PRAGMA quick_check(1)", -1, &stmt, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    const unsigned char* answer = rc == SQLITE_ROW ? sqlite3_column_text(stmt, 0) : nullptr;
    const bool problem = rc == SQLITE_ROW && (!answer || std::string(reinterpret_cast<const char*>(answer)) != "ok");
    sqlite3_finalize(stmt);
    return problem || isDamage(rc);
}

// The damaged file is kept as it is, for whoever wants to look into it or mend it; the program
// goes on with what could be read of it.
LONG RegStore::replaceDamaged()
{
    DamageReport report;
    if (m_replaced) {
        m_lastError = SQLITE_CORRUPT;
        return kIoFailed;
    }
    m_replaced = true;
    m_damaged = false;
    try {
        report.copy = keepDamagedAside(m_path);
    } catch (const std::runtime_error& e) {
        report.failure = e.what();
        m_damageReport = report;
        m_lastError = SQLITE_CORRUPT;
        return kIoFailed;
    }
    const Salvaged rows = readWhatRemains(m_path);
    removeDatabase(m_path);
    LONG result = connect();
    if (result == ERROR_SUCCESS)
        result = createSchema();
    if (result == ERROR_SUCCESS)
        result = run(true, [&]() -> LONG {
            carry(rows, report);
            return ERROR_SUCCESS;
        });
    if (result != ERROR_SUCCESS)
        report.failure = "no new file can be made in its place: " + describe(m_lastError);
    m_damageReport = report;
    return result;
}

// Keys keep their place under their parents (ids are new); a key whose parent was lost cannot be
// placed, nor can the values of a key that was lost.
void RegStore::carry(const Salvaged& rows, DamageReport& report)
{
    std::unordered_map<int64_t, int64_t> ids;
    for (const Salvaged::Key& key : rows.keys) {
        int64_t parent = 0;
        if (key.parent != 0) {
            auto found = ids.find(key.parent);
            if (found == ids.end())
                continue;
            parent = found->second;
            ++report.keys;
        }
        bool created;
        ids[key.id] = makeChild(parent, key.name, created);
    }
    for (const Salvaged::Value& value : rows.values) {
        auto found = ids.find(value.key);
        if (found == ids.end())
            continue;
        setValue(found->second, value.name, DWORD(value.type), value.data.data(), value.data.size());
        ++report.values;
    }
}

std::optional<RegStore::DamageReport> RegStore::takeDamageReport()
{
    std::optional<DamageReport> report;
    report.swap(m_damageReport);
    return report;
}

std::string RegStore::describe(int sqlite)
{
    switch (sqlite & 0xFF) {
    case SQLITE_READONLY: return "the file is read-only";
    case SQLITE_FULL: return "the disk is full";
    case SQLITE_PERM:
    case SQLITE_AUTH: return "writing it is not permitted";
    case SQLITE_CANTOPEN: return "the file cannot be opened";
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "the file is in use by another process";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return "the file is damaged";
    case SQLITE_IOERR: return std::string("the disk refused it (") + sqlite3_errstr(sqlite) + ")";
    default: return sqlite3_errstr(sqlite);
    }
}

LONG RegStore::createSchema()
{
    // WAL lets readers go on while one process writes; NORMAL sync keeps every committed call
    // through a process crash without a disk flush on each one.
    for (int attempt = 0; attempt < 200; ++attempt) {
        int rc = sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            break;
        if (!isBusy(rc)) {
            m_lastError = withFullDisk(m_db, rc);
            return kIoFailed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    // SQLite's own pace (a merge every 1000 pages) let the log reach 4 MB and stay that large, which
    // on a small or nearly full disk took the room the next change needed. Merged every 100 pages
    // and cut back after each merge, it stays near 400 KB, or the size of the largest transaction
    // since (a save of the whole project tree), which must be in the log whole before its merge.
    // The merge's result is kept: a file that refuses it (made immutable while the program runs)
    // leaves every change in the log.
    sqlite3_wal_hook(m_db, &RegStore::afterCommit, this);
    sqlite3_exec(m_db, "PRAGMA journal_size_limit=65536", nullptr, nullptr, nullptr);
    m_rootIds.assign(m_roots.size(), 0);
    // A file made before holds its roots: finding them is a read, which never waits for another
    // process's writer, where the write lock would wait for as long as that writer holds it.
    if (run(false, [this] { return findRoots() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND; }) == ERROR_SUCCESS)
        return ERROR_SUCCESS;
    // A new file, or one without its roots, is given them; a connection that cannot write does not
    // take the write lock for it.
    const bool canWrite = m_indexWritable && !m_refuseWrites && sqlite3_db_readonly(m_db, "main") != 1;
    return run(canWrite, [this]() -> LONG {
        Stmt version = sql("PRAGMA user_version");
        bool fresh = version.step() && version.integer(0) == 0;
        if (fresh) {
            check(m_db, sqlite3_exec(m_db,
                "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
                " name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name));"
                "CREATE TABLE IF NOT EXISTS vals(key INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
                " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, name)) WITHOUT ROWID;"
                "PRAGMA user_version=1;",
                nullptr, nullptr, nullptr));
        }
        for (size_t i = 0; i < m_roots.size(); ++i) {
            bool created;
            m_rootIds[i] = makeChild(0, m_roots[i], created);
        }
        if (fresh && m_seed)
            m_seed(*this);
        return ERROR_SUCCESS;
    });
}

bool RegStore::findRoots()
{
    Stmt version = sql("PRAGMA user_version");
    if (!version.step() || version.integer(0) == 0)
        return false;
    for (size_t i = 0; i < m_roots.size(); ++i)
        if (!(m_rootIds[i] = child(0, m_roots[i])))
            return false;
    return true;
}

LONG RegStore::refresh(bool write)
{
    // A log index that can no longer be written is let go before SQLite writes through its map;
    // the next connection maps it for reading. A file or an index that could only be opened for
    // reading may be writable by now: each change tries.
    const bool indexLost = m_indexWritable && !logIndexWritable();
    if (!indexLost && !(write && (sqlite3_db_readonly(m_db, "main") == 1 || !m_indexWritable)))
        return ERROR_SUCCESS;
    close();
    const LONG result = open();
    if (result != ERROR_SUCCESS && write)
        m_writeFailure = m_lastError ? m_lastError : SQLITE_CANTOPEN;
    return result;
}

LONG RegStore::transact(Change change, const std::function<LONG()>& body)
{
    const bool write = change != Change::none;
    if (m_span == Span::failed)
        return m_spanFailure;
    if (m_span == Span::none) {
        const LONG result = refresh(write);
        if (result != ERROR_SUCCESS)
            return result;
    }
    m_lastError = 0;
    const LONG result = m_span == Span::open ? inSpan(change, body) : run(write, body);
    if (isDamage(m_lastError))
        m_damaged = true;
    if (write && result == ERROR_SUCCESS && m_span == Span::none)
        m_writeFailure = 0;
    else if (write && m_lastError)
        m_writeFailure = m_lastError;
    return result;
}

// A spanning transaction that writes holds the write lock: nothing here waits for another
// process. A call of one change needs no savepoint of its own: a statement that fails leaves
// nothing behind.
LONG RegStore::inSpan(Change change, const std::function<LONG()>& body)
{
    // SQLite gives up the whole transaction on a full disk or an I/O error: the calls after that
    // would each be stored by itself.
    if (sqlite3_get_autocommit(m_db)) {
        m_span = Span::failed;
        m_spanFailure = kIoFailed;
        m_lastError = m_lastError ? m_lastError : SQLITE_ABORT;
        return kIoFailed;
    }
    const bool own = change == Change::several;
    const int rc = own ? control("SAVEPOINT call") : SQLITE_OK;
    if (rc != SQLITE_OK) {
        m_lastError = rc;
        return kIoFailed;
    }
    bool busy = false;
    const LONG result = callBody(body, busy);
    if (busy)
        m_lastError = SQLITE_BUSY;
    if (own && result != ERROR_SUCCESS) {
        control("ROLLBACK TO call");
        m_liveKeys.clear();
        m_valueCache.clear();
    }
    if (own)
        control("RELEASE call");
    return result;
}

LONG RegStore::beginReading(const std::vector<int64_t>& rootIds)
{
    m_rootIds = rootIds;
    m_liveKeys.clear();
    m_reading = true;
    LONG result = connect();
    if (result != ERROR_SUCCESS)
        return result;
    sqlite3_exec(m_db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
    const int rc = control("BEGIN");
    if (rc != SQLITE_OK) {
        m_lastError = rc;
        close();
        return kIoFailed;
    }
    m_span = Span::open;
    return ERROR_SUCCESS;
}

void RegStore::renewReading()
{
    m_liveKeys.clear();
    m_subKeysOf = -1;
    m_valueCache.clear();
    control("COMMIT");
    control("BEGIN");
    // The new moment is the one just after the change, not the next read's.
    control("PRAGMA schema_version");
}

LONG RegStore::beginSpan(bool& busy)
{
    busy = false;
    m_liveKeys.clear();
    endSpan();
    LONG result = refresh(true);
    if (result == ERROR_SUCCESS) {
        sqlite3_busy_timeout(m_db, 0);
        const int rc = control("BEGIN IMMEDIATE");
        sqlite3_busy_timeout(m_db, int(kCallPatience.count()));
        if (rc == SQLITE_OK) {
            m_span = Span::open;
            return ERROR_SUCCESS;
        }
        busy = isBusy(rc);
        m_lastError = m_writeFailure = rc;
        result = kIoFailed;
    }
    m_span = Span::failed;
    m_spanFailure = result;
    return result;
}

LONG RegStore::commitSpan()
{
    if (m_span != Span::open) {
        m_span = Span::none;
        endSpan();
        return m_spanFailure;
    }
    int rc = SQLITE_OK;
    if (m_rewrite) {
        // A transaction that SQLite gave up would take each deletion alone.
        bool busy = false;
        if (sqlite3_get_autocommit(m_db))
            rc = SQLITE_ABORT;
        else if (callBody([this] { sweepRewrite(); return LONG(ERROR_SUCCESS); }, busy) != ERROR_SUCCESS)
            rc = m_lastError ? m_lastError : SQLITE_IOERR;
    }
    m_span = Span::none;
    endSpan();
    if (rc == SQLITE_OK)
        rc = control("COMMIT");
    if (rc == SQLITE_OK) {
        m_writeFailure = 0;
        return ERROR_SUCCESS;
    }
    m_lastError = m_writeFailure = rc;
    control("ROLLBACK");
    return kIoFailed;
}

void RegStore::rollbackSpan()
{
    if (m_span == Span::open)
        control("ROLLBACK");
    m_span = Span::none;
    endSpan();
}

void RegStore::endSpan()
{
    m_rewrite.reset();
    if (!m_reading)
        m_valueCache.clear();
}

LONG RegStore::callBody(const std::function<LONG()>& body, bool& busy)
{
    try {
        return body();
    } catch (const Busy&) {
        busy = true;
    } catch (const Failure& f) {
        if (f.sqlite)
            m_lastError = f.sqlite;
        return f.code;
    }
    return kIoFailed;
}

LONG RegStore::run(bool write, const std::function<LONG()>& body)
{
    // Reads run in a deferred transaction (one snapshot, never waiting for a writer under WAL);
    // writes take the write lock at once so that they cannot deadlock with another writer.
    const auto deadline = std::chrono::steady_clock::now() + kCallPatience;
    for (;;) {
        bool retry = false;
        LONG result = ERROR_SUCCESS;
        int rc = control(write ? "BEGIN IMMEDIATE" : "BEGIN");
        if (rc != SQLITE_OK) {
            retry = isBusy(rc);
            result = kIoFailed;
            m_lastError = rc;
        } else {
            result = callBody(body, retry);
            // A refused write leaves nothing behind.
            if (!retry && (result == ERROR_SUCCESS || !write)) {
                rc = control("COMMIT");
                if (rc == SQLITE_OK)
                    return result;
                retry = isBusy(rc);
                result = kIoFailed;
                m_lastError = rc;
            }
            control("ROLLBACK");
        }
        if (!retry || std::chrono::steady_clock::now() >= deadline) {
            if (retry)
                m_lastError = SQLITE_BUSY;
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int RegStore::control(const char* text)
{
    // Prepared once: these run around every call.
    auto it = m_statements.find(text);
    if (it == m_statements.end()) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v3(m_db, text, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK)
            return rc;
        it = m_statements.emplace(text, stmt).first;
    }
    int rc = sqlite3_step(it->second);
    sqlite3_reset(it->second);
    return rc == SQLITE_DONE ? SQLITE_OK : withFullDisk(m_db, rc);
}

bool RegStore::keyExists(int64_t id)
{
    const bool spanning = m_span == Span::open;
    if (spanning && m_liveKeys.count(id))
        return true;
    Stmt s = sql("SELECT 1 FROM keys WHERE id=?1");
    s.bind(1, id);
    const bool found = s.step();
    if (found && spanning)
        m_liveKeys.insert(id);
    return found;
}

void RegStore::deleteKey(int64_t id)
{
    m_liveKeys.erase(id);
    m_valueCache.erase(id);
    Stmt values = sql("DELETE FROM vals WHERE key=?1");
    values.bind(1, id).step();
    Stmt key = sql("DELETE FROM keys WHERE id=?1");
    key.bind(1, id).step();
}

// One statement for each table: a walk that deleted key by key would look up, list and delete
// each key again through a call of its own.
void RegStore::deleteTree(int64_t id, bool keepTop)
{
    m_liveKeys.clear();
    m_valueCache.clear();
    Stmt values = sql("WITH RECURSIVE below(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN below ON keys.parent=below.id)"
                      " DELETE FROM vals WHERE key IN below");
    values.bind(1, id).step();
    Stmt keys = sql("WITH RECURSIVE below(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN below ON keys.parent=below.id)"
                    " DELETE FROM keys WHERE id IN below AND (id<>?1 OR ?2=0)");
    keys.bind(1, id).bind(2, int64_t(keepTop)).step();
}

int64_t RegStore::child(int64_t parent, const std::string& name)
{
    Stmt s = sql("SELECT id FROM keys WHERE parent=?1 AND name=?2");
    s.bind(1, parent).bind(2, name);
    return s.step() ? s.integer(0) : 0;
}

int64_t RegStore::makeChild(int64_t parent, const std::string& name, bool& created)
{
    int64_t id = child(parent, name);
    created = id == 0;
    if (id && m_rewrite && rewritten(parent))
        m_rewrite->keys.insert(id);
    if (id)
        return id;
    Stmt s = sql("INSERT INTO keys(parent, name) VALUES(?1, ?2)");
    s.bind(1, parent).bind(2, name);
    s.step();
    id = sqlite3_last_insert_rowid(m_db);
    if (m_rewrite && rewritten(parent))
        m_rewrite->keys.insert(id);
    return id;
}

namespace {

StoredValue storedValue(const Stmt& s)
{
    const auto* data = static_cast<const char*>(s.blob(2));
    return StoredValue{s.text(0), DWORD(s.integer(1)), std::string(data ? data : "", s.size(2))};
}

// NOCASE folds ASCII letters only, and orders bytes unsigned.
unsigned char foldedByte(char c) { return static_cast<unsigned char>(text::foldedAscii(c)); }

// The order of names under NOCASE.
bool nocaseLess(const StoredValue& value, const std::string& name)
{
    const size_t common = std::min(value.name.size(), name.size());
    for (size_t i = 0; i < common; ++i)
        if (foldedByte(value.name[i]) != foldedByte(name[i]))
            return foldedByte(value.name[i]) < foldedByte(name[i]);
    return value.name.size() < name.size();
}

// Where name is, or would be, among values in the order of their names.
std::vector<StoredValue>::iterator place(std::vector<StoredValue>& values, const std::string& name)
{
    return std::lower_bound(values.begin(), values.end(), name, nocaseLess);
}

bool named(const std::vector<StoredValue>& values, std::vector<StoredValue>::iterator at, const std::string& name)
{
    return at != values.end() && at->name.size() == name.size()
        && std::equal(name.begin(), name.end(), at->name.begin(), [](char a, char b) { return foldedByte(a) == foldedByte(b); });
}

} // namespace

void RegStore::setValue(int64_t key, const std::string& name, DWORD type, const void* data, size_t size)
{
    const bool rewriting = m_rewrite && rewritten(key);
    std::vector<StoredValue>* kept = nullptr;
    if (rewriting)
        kept = &valuesOf(key);
    else if (auto it = m_valueCache.find(key); it != m_valueCache.end())
        kept = &it->second;
    const std::string_view bytes(static_cast<const char*>(data), data ? size : 0);
    const auto at = kept ? place(*kept, name) : std::vector<StoredValue>::iterator();
    const bool stored = kept && named(*kept, at, name);
    if (!stored || at->type != type || at->data != bytes) {
        // An existing value keeps the case of its name, as a key does; one written again as it
        // is leaves its page as it was.
        Stmt upsert = sql("INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4)"
                          " ON CONFLICT(key, name) DO UPDATE SET type=excluded.type, data=excluded.data"
                          " WHERE type<>excluded.type OR data<>excluded.data");
        upsert.bind(1, key).bind(2, name).bind(3, (int64_t)type).bindBlob(4, data, size);
        upsert.step();
        if (stored) {
            at->type = type;
            at->data.assign(bytes);
        } else if (kept) {
            kept->insert(at, StoredValue{name, type, std::string(bytes)});
        }
    }
    if (rewriting)
        m_rewrite->values[key].insert(text::foldedAscii(name));
}

bool RegStore::deleteValue(int64_t key, const std::string& name)
{
    Stmt s = sql("DELETE FROM vals WHERE key=?1 AND name=?2 RETURNING 1");
    s.bind(1, key).bind(2, name);
    const bool deleted = s.step();
    while (s.step()) {
    }
    if (auto it = m_valueCache.find(key); deleted && it != m_valueCache.end()) {
        const auto at = place(it->second, name);
        if (named(it->second, at, name))
            it->second.erase(at);
    }
    return deleted;
}

bool RegStore::subKeyAt(int64_t parent, size_t index, std::string& name)
{
    if (!m_reading) {
        Stmt s = sql("SELECT name FROM keys WHERE parent=?1 ORDER BY name LIMIT 1 OFFSET ?2");
        s.bind(1, parent).bind(2, (int64_t)index);
        if (!s.step())
            return false;
        name = s.text(0);
        return true;
    }
    if (m_subKeysOf != parent) {
        m_subKeysOf = -1;
        m_subKeys.clear();
        Stmt s = sql("SELECT name FROM keys WHERE parent=?1 ORDER BY name");
        s.bind(1, parent);
        while (s.step())
            m_subKeys.push_back(s.text(0));
        m_subKeysOf = parent;
    }
    if (index >= m_subKeys.size())
        return false;
    name = m_subKeys[index];
    return true;
}

constexpr size_t kKeptValueLists = 4096;

std::vector<StoredValue>& RegStore::valuesOf(int64_t key)
{
    auto it = m_valueCache.find(key);
    if (it != m_valueCache.end())
        return it->second;
    // A store that reads keeps the values of the keys it was asked about: a tree's loader asks for
    // a node's and its children's in turn, and then for each child's again. A reading of a whole
    // large registry starts over rather than holding it all.
    if (m_reading && m_valueCache.size() >= kKeptValueLists)
        m_valueCache.clear();
    std::vector<StoredValue> values;
    Stmt s = sql("SELECT name, type, data FROM vals WHERE key=?1 ORDER BY name");
    s.bind(1, key);
    while (s.step())
        values.push_back(storedValue(s));
    return m_valueCache.emplace(key, std::move(values)).first->second;
}

const StoredValue* RegStore::valueAt(int64_t key, size_t index)
{
    if (keepsValues()) {
        const std::vector<StoredValue>& values = valuesOf(key);
        return index < values.size() ? &values[index] : nullptr;
    }
    Stmt s = sql("SELECT name, type, data FROM vals WHERE key=?1 ORDER BY name LIMIT 1 OFFSET ?2");
    s.bind(1, key).bind(2, (int64_t)index);
    if (!s.step())
        return nullptr;
    m_found = storedValue(s);
    return &m_found;
}

const StoredValue* RegStore::findValue(int64_t key, const std::string& name)
{
    if (keepsValues()) {
        std::vector<StoredValue>& values = valuesOf(key);
        const auto at = place(values, name);
        return named(values, at, name) ? &*at : nullptr;
    }
    Stmt s = sql("SELECT name, type, data FROM vals WHERE key=?1 AND name=?2");
    s.bind(1, key).bind(2, name);
    if (!s.step())
        return nullptr;
    m_found = storedValue(s);
    return &m_found;
}

} // namespace plat::reg
