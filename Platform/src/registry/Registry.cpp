#include "RegStore.h"

#include "plat/errors.h"
#include "plat/folders.h"
#include "plat/registry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using plat::reg::Change;
using plat::reg::Failure;
using plat::reg::RegStore;
using plat::reg::Stmt;

namespace {

constexpr DWORD kMaximumAllowed = 0x02000000;
constexpr DWORD kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x00010000 /*DELETE*/
    | 0x00040000 /*WRITE_DAC*/ | 0x00080000 /*WRITE_OWNER*/;
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
// ERROR_REGISTRY_IO_FAILED: a database that cannot be opened.
constexpr LONG kIoFailedResult = 1016;
// How long a brief transaction's start waits while another process holds the database: the tree
// is saved on the window's thread each second, which must not stand still for longer.
constexpr auto kTransactionPatience = std::chrono::seconds(1);
constexpr auto kTransactionRetryPause = std::chrono::milliseconds(10);

// The predefined roots in the order of their handle numbers (0x80000000 + index), with the
// database each lives in and its position among that database's roots.
struct RootInfo {
    const char* name;
    bool user;
    size_t position;
};
const RootInfo kRoots[] = {
    {"HKEY_CLASSES_ROOT", false, 0},
    {"HKEY_CURRENT_USER", true, 0},
    {"HKEY_LOCAL_MACHINE", false, 1},
    {"HKEY_USERS", true, 1},
    {"HKEY_PERFORMANCE_DATA", false, 2},
    {"HKEY_CURRENT_CONFIG", false, 3},
    {"HKEY_DYN_DATA", false, 4},
};
constexpr int kRootCount = 7;

int rootIndexOf(HKEY hKey)
{
    auto value = (uintptr_t)hKey;
    auto first = (uintptr_t)HKEY_CLASSES_ROOT;
    if (value >= first && value < first + kRootCount)
        return (int)(value - first);
    return -1;
}

// What a handle names: a key of one database, or a predefined root.
struct OpenKey {
    bool user;
    bool predefined;
    uint64_t generation;
    int64_t id;
    int root;
    REGSAM sam;
};

// What a call works on: the database, the key's id, its root and the rights of the handle.
struct Target {
    RegStore* store;
    int64_t id;
    int root;
    REGSAM sam;
    bool predefined;
};

// A read transaction of one thread on one database: a connection of its own, for the store that
// was in use when it began.
struct Reader {
    Reader(const std::string& path, uint64_t generation) : store(path, {}, nullptr), generation(generation) {}
    RegStore store;
    uint64_t generation;
};

// The read transactions of this thread, for the machine and the user database.
thread_local Reader* t_readers[2] = {};
// Whether this thread has a transaction that started on the machine, the user database: its reads
// there go through it.
thread_local bool t_writing[2] = {};

// One database file: the user roots' or the machine roots'. Its lock is recursive: a spanning
// transaction holds it from its start to its end, and the calls of its thread take it again.
// A thread in a transaction on one database that calls on the other holds both locks: the user
// database's always comes first, as a transaction on the machine database takes it before its
// own, so that two threads cannot wait for each other.
struct Database {
    std::recursive_mutex lock;
    std::unique_ptr<RegStore> store;
    // Moves when the store is made anew (another configuration folder, a damaged file replaced):
    // handles and read transactions of an older one name nothing in it.
    std::atomic<uint64_t> generation{0};
    bool refuseWrites = false;
    // The last transaction's start gave up while another process held the file.
    bool heldElsewhere = false;
    bool toldUnusable = false;
    bool toldKeptLog = false;
    // Why the folder of its file could not be made for the store (a Win32 error), or 0.
    DWORD folderError = 0;
};

class Registry;
Registry& registry();

class Registry {
public:
    Database& database(bool user) { return m_databases[user]; }

    void changed() const
    {
        if (auto hook = writeHook.load())
            hook();
    }

    // What a handle names; false for one that names nothing.
    bool find(HKEY hKey, OpenKey& out)
    {
        const int root = rootIndexOf(hKey);
        if (root >= 0) {
            out = {kRoots[root].user, true, 0, 0, root, KEY_ALL_ACCESS};
            return true;
        }
        std::lock_guard lock(m_handleLock);
        auto it = m_handles.find((uintptr_t)hKey);
        if (it == m_handles.end())
            return false;
        out = it->second;
        return true;
    }

    // The key in its store, opened as needed; the caller holds its database's lock.
    LONG target(const OpenKey& key, Target& out)
    {
        RegStore* store;
        LONG rc = storeFor(key.user, store);
        if (rc != ERROR_SUCCESS)
            return rc;
        if (key.predefined) {
            out = {store, store->rootId(kRoots[key.root].position), key.root, KEY_ALL_ACCESS, true};
            return ERROR_SUCCESS;
        }
        // A handle from a store that was replaced (another configuration folder) names nothing.
        if (key.generation != database(key.user).generation)
            return ERROR_INVALID_HANDLE;
        out = {store, key.id, key.root, key.sam, false};
        return ERROR_SUCCESS;
    }

    // A read of this thread goes to its read transaction on the same store, when it has one,
    // without the database's lock.
    bool readThrough(const OpenKey& key, Target& out) const
    {
        Reader* reader = t_readers[key.user];
        const uint64_t current = m_databases[key.user].generation;
        if (!reader || t_writing[key.user] || reader->generation != current || (!key.predefined && key.generation != current))
            return false;
        const int64_t id = key.predefined ? reader->store.rootId(kRoots[key.root].position) : key.id;
        out = {&reader->store, id, key.root, key.sam, key.predefined};
        return true;
    }

    HKEY newHandle(const Target& t, int64_t id, REGSAM sam)
    {
        const bool user = kRoots[t.root].user;
        const uint64_t generation = database(user).generation;
        std::lock_guard lock(m_handleLock);
        uintptr_t value = m_next;
        m_next += 8;
        m_handles[value] = {user, false, generation, id, t.root, sam};
        return (HKEY)value;
    }

    // A change made: the thread's read transaction on the database starts again, so that its
    // reads see what it wrote (and whatever else was stored meanwhile).
    void changedBy(bool user) const
    {
        if (Reader* reader = t_readers[user])
            reader->store.renewReading();
        changed();
    }
    void changedBy(const Target& t) const { changedBy(kRoots[t.root].user); }

    bool closeHandle(HKEY hKey)
    {
        std::lock_guard lock(m_handleLock);
        return m_handles.erase((uintptr_t)hKey) > 0;
    }

    std::string userFile() const
    {
        std::string folder = plat::vantrelFolder(plat::Folder::Config, false);
        return folder + "/registry-user.db";
    }

    std::string machineFile() const
    {
        const char* named = std::getenv("VANTREL_MACHINE_REGISTRY");
        if (named && *named)
            return named;
        return plat::vantrelFolder(plat::Folder::Config, false) + "/registry-machine.db";
    }

    // No file holds the database yet, and this process has none open: the caller holds its lock.
    bool fileMissing(bool user)
    {
        const std::unique_ptr<RegStore>& store = database(user).store;
        const std::string path = user ? userFile() : machineFile();
        if (store && store->isOpen() && store->path() == path)
            return false;
        struct stat status {};
        return ::stat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
    }

    // The store of a root, opened as needed; null when it cannot be. The caller holds its
    // database's lock.
    RegStore* storeOf(int root)
    {
        RegStore* store = nullptr;
        return storeFor(kRoots[root].user, store) == ERROR_SUCCESS ? store : nullptr;
    }

    bool toldFullDisk() const { return m_toldFullDisk; }
    bool toldUnusable() const { return m_toldUnusable; }

    void noteFullDisk(const std::string& path)
    {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0)
            return;
        std::lock_guard lock(m_noticeLock);
        m_fullDevices.push_back(status.st_dev);
    }

    std::vector<std::string> takeNotices()
    {
        std::lock_guard lock(m_noticeLock);
        std::vector<std::string> notices;
        notices.swap(m_notices);
        return notices;
    }

    // Lets go of every store, as the program's end does; answers what a person must learn of a
    // log that must stay beside its file. A store in a transaction of the calling thread stays
    // with it; for one in a transaction of another thread, the call waits for that transaction's
    // end. A reader that keeps part of a log from its file is waited for, as a call waits for a
    // writer, 10 seconds at most for both stores.
    std::vector<std::string> closeStores()
    {
        std::vector<std::string> told;
        const auto deadline = std::chrono::steady_clock::now() + plat::reg::kCallPatience;
        for (bool user : {false, true}) {
            std::lock_guard lock(database(user).lock);
            if (database(user).store && !database(user).store->spanning())
                if (std::string text = closeStore(user, deadline); !text.empty())
                    told.push_back(std::move(text));
        }
        return told;
    }

    // Lets go of the stores and removes the files that they made, where nothing uses them. A store
    // in a transaction stays with it.
    void removeNewFiles()
    {
        for (bool user : {false, true}) {
            Database& db = database(user);
            std::lock_guard lock(db.lock);
            if (!db.store || db.store->spanning())
                continue;
            db.store->removeIfNew();
            db.store.reset();
            ++db.generation;
        }
    }

    // Why the log of root's database cannot go into its file now; empty when it can.
    std::string unmergedLog(int root)
    {
        std::lock_guard lock(database(kRoots[root].user).lock);
        RegStore* store = storeOf(root);
        return store ? store->keptLogReason() : std::string();
    }

    std::atomic<bool> readOnly[kRootCount] = {};
    // Called after each change; for tests that stop a process part-way.
    std::atomic<void (*)()> writeHook{nullptr};

private:
    // The store for the current configuration folder, opened (or re-opened) as needed. A store
    // that met damage is made anew, which replaces the damaged file; handles on it name nothing.
    LONG storeFor(bool user, RegStore*& out)
    {
        Database& db = database(user);
        std::unique_ptr<RegStore>& store = db.store;
        // A spanning transaction keeps its store to its end.
        if (store && store->spanning()) {
            out = store.get();
            return ERROR_SUCCESS;
        }
        const std::string path = user ? userFile() : machineFile();
        if (!store || store->path() != path || store->damaged())
            makeStore(user, path);
        LONG rc = store->open();
        if (rc != ERROR_SUCCESS && store->damaged()) {
            makeStore(user, path);
            rc = store->open();
        }
        if (auto report = store->takeDamageReport()) {
            tell(damageNotice(user, path, *report));
            db.toldUnusable = true;
        }
        if (rc != ERROR_SUCCESS) {
            if (!db.toldUnusable)
                tellUnusable(user, path, store->lastError() ? store->lastError() : SQLITE_CANTOPEN);
            db.toldUnusable = true;
            return rc;
        }
        closeAtExit();
        out = store.get();
        return ERROR_SUCCESS;
    }

    // A file copied or moved once the process has ended must hold everything by itself: its
    // connections close at exit, the last one merging the log. A forked child inherits the
    // handler but not the connections' locks, and leaves them to its parent. A store opened again
    // by a later handler or static destructor asks for another close.
    void closeAtExit()
    {
        if (m_closingAtExit.load() == getpid())
            return;
        m_closingAtExit = getpid();
        std::atexit([] { registry().closeAtProcessEnd(); });
    }

    void closeAtProcessEnd()
    {
        if (m_closingAtExit.load() != getpid())
            return;
        m_closingAtExit = 0;
        for (const std::string& text : closeStores())
            tell(text);
    }

    // The file alone does not hold the registry while its log stays beside it: a person who
    // copies or moves the file must take the log along. Answered once while it stays so, to be
    // told; a close after that tries the merge once, without waiting for the reader again.
    std::string closeStore(bool user, std::chrono::steady_clock::time_point deadline)
    {
        Database& db = database(user);
        RegStore& store = *db.store;
        const std::string reason
            = store.logReasonAtClose(db.toldKeptLog ? std::chrono::steady_clock::now() : deadline);
        std::string text;
        if (!reason.empty() && !db.toldKeptLog && !(reason == RegStore::describe(SQLITE_FULL) && fullDiskToldBeside(store.path())))
            text = "The registry file " + store.path() + " could not take in its latest changes (" + reason
                + "): they are kept in " + store.path() + "-wal, which must stay beside it; copy or move both.";
        db.toldKeptLog = !reason.empty();
        store.close();
        return text;
    }

    void makeStore(bool user, const std::string& path)
    {
        Database& db = database(user);
        std::unique_ptr<RegStore>& store = db.store;
        const bool damaged = store && store->path() == path && store->damaged();
        if (store)
            if (const std::string text = closeStore(user, std::chrono::steady_clock::now() + plat::reg::kCallPatience);
                !text.empty())
                tell(text);
        db.folderError = plat::vantrelFolder(plat::Folder::Config, true).empty() ? GetLastError() : 0;
        std::vector<std::string> roots;
        for (const RootInfo& r : kRoots)
            if (r.user == user)
                roots.emplace_back(r.name);
        store = std::make_unique<RegStore>(path, roots, user ? nullptr : &plat::reg::seedMachineStore);
        if (damaged)
            store->markDamaged();
        store->refuseWrites(db.refuseWrites);
        ++db.generation;
        db.heldElsewhere = false;
        db.toldUnusable = false;
    }

    static std::string damageNotice(bool user, const std::string& path, const RegStore::DamageReport& report)
    {
        std::string text = "The registry file " + path + " is damaged.";
        if (report.copy.empty())
            return text + " It is left as it is, since " + report.failure
                + "; the registry cannot be used until the file is moved away.";
        text += " It is kept as " + report.copy + ".";
        if (!report.failure.empty())
            return text + " The registry cannot be used: " + report.failure + ".";
        text += " What could still be read of it, " + std::to_string(report.keys) + " keys and "
            + std::to_string(report.values) + " values, was carried into a new file.";
        if (!user)
            text += " Plug-ins registered in it that are missing now are registered again by ./build.sh run"
                    " (or vntregsvr with each plug-in).";
        return text;
    }

    // A full disk is told once, by the first file it refused: the other file, beside it in the
    // same folder, fails for the same reason.
    void tellUnusable(bool user, const std::string& path, int sqlite)
    {
        m_toldUnusable = true;
        if ((sqlite & 0xFF) == SQLITE_FULL && !newFullDisk(path))
            return;
        tell("The registry file " + path + " cannot be used: " + unusableReason(user, path, sqlite) + ".");
    }

    // A file whose folder could not be made (a home that cannot be written) cannot be opened: the
    // folder is the reason, named with the system's words.
    std::string unusableReason(bool user, const std::string& path, int sqlite)
    {
        const DWORD error = database(user).folderError;
        const std::string folder = path.substr(0, path.rfind('/'));
        struct stat status {};
        if (!error || ::stat(folder.c_str(), &status) == 0)
            return RegStore::describe(sqlite);
        char text[256] = {};
        vntFormatSystemText(FORMAT_MESSAGE_IGNORE_INSERTS, error, text, sizeof text);
        std::string words = text;
        while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.'))
            words.pop_back();
        if (words.empty())
            words = "error " + std::to_string(error);
        return "its folder " + folder + " cannot be made (" + words + ")";
    }

    bool newFullDisk(const std::string& path)
    {
        std::lock_guard lock(m_noticeLock);
        const bool beside = m_fullDiskFile != path && fullDiskToldIn(folderOf(path));
        m_toldFullDisk = true;
        m_fullDiskFile = path;
        return !beside;
    }

    // A log that a full disk keeps beside a file is no news where that disk was told full: the next
    // start reads it with its file, and merges it once there is room.
    bool fullDiskToldBeside(const std::string& path)
    {
        struct stat status {};
        const bool onDisk = ::stat(folderOf(path).c_str(), &status) == 0;
        std::lock_guard lock(m_noticeLock);
        return fullDiskToldIn(folderOf(path))
            || (onDisk && std::find(m_fullDevices.begin(), m_fullDevices.end(), status.st_dev) != m_fullDevices.end());
    }

    bool fullDiskToldIn(const std::string& folder) const
    {
        return m_toldFullDisk && folderOf(m_fullDiskFile) == folder;
    }

    static std::string folderOf(const std::string& file) { return file.substr(0, file.rfind('/') + 1); }

    // A person learns it at once on stderr, and the program shows it when it can.
    void tell(const std::string& text)
    {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
        std::lock_guard lock(m_noticeLock);
        m_notices.push_back(text);
    }

    Database m_databases[2];
    std::mutex m_noticeLock;
    std::vector<std::string> m_notices;
    std::atomic<bool> m_toldFullDisk{false};
    std::atomic<bool> m_toldUnusable{false};
    std::string m_fullDiskFile; // the last told full, under m_noticeLock
    // Disks that the program told full itself, under m_noticeLock.
    std::vector<dev_t> m_fullDevices;
    std::atomic<pid_t> m_closingAtExit{0};
    // Handles of both databases; taken after a database's lock, never before it.
    std::mutex m_handleLock;
    std::unordered_map<uintptr_t, OpenKey> m_handles;
    uintptr_t m_next = 0x10000;
};

Registry& registry()
{
    static Registry* instance = new Registry; // used by static destructors of other libraries
    return *instance;
}

// Splits a sub-key path at its backslashes; empty parts are skipped. False for a part longer
// than a key name may be.
bool splitPath(const char* path, std::vector<std::string>& parts)
{
    parts.clear();
    if (!path)
        return true;
    const char* start = path;
    for (const char* p = path;; ++p) {
        if (*p == '\\' || *p == '\0') {
            if (p > start) {
                if ((size_t)(p - start) > kMaxKeyNameLength)
                    return false;
                parts.emplace_back(start, p);
            }
            if (*p == '\0')
                break;
            start = p + 1;
        }
    }
    return true;
}

// The key that parts name below the target, or 0.
int64_t keyBelow(const Target& t, const std::vector<std::string>& parts)
{
    int64_t id = t.id;
    for (const std::string& part : parts)
        if (!(id = t.store->child(id, part)))
            return 0;
    return id;
}

// Inside a transaction: the key a non-predefined handle names must still exist.
void requireLive(const Target& t)
{
    if (!t.predefined && !t.store->keyExists(t.id))
        throw Failure{ERROR_KEY_DELETED};
}

void requireRights(const Target& t, REGSAM rights)
{
    if ((t.sam & rights) != rights)
        throw Failure{ERROR_ACCESS_DENIED};
}

REGSAM effectiveRights(REGSAM sam, int root)
{
    if (sam & kMaximumAllowed)
        sam = (sam & ~kMaximumAllowed) | (registry().readOnly[root] ? KEY_READ : KEY_ALL_ACCESS);
    return sam;
}

// Copies a name into a caller's buffer of *cch characters; answers ERROR_MORE_DATA (and the
// length needed) when it does not fit with its terminator.
LONG putName(const std::string& name, LPSTR buffer, DWORD* cch)
{
    if (name.size() + 1 > *cch) {
        *cch = (DWORD)name.size();
        return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *cch = (DWORD)name.size();
    return ERROR_SUCCESS;
}

// Hands a value's data out the way the query and enumeration calls do.
LONG putData(DWORD type, const void* data, size_t size, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (lpType)
        *lpType = type;
    if (!lpcbData)
        return ERROR_SUCCESS;
    if (!lpData) {
        *lpcbData = (DWORD)size;
        return ERROR_SUCCESS;
    }
    if (size > *lpcbData) {
        *lpcbData = (DWORD)size;
        return ERROR_MORE_DATA;
    }
    if (size)
        std::memcpy(lpData, data, size);
    *lpcbData = (DWORD)size;
    return ERROR_SUCCESS;
}

// Keys have no class names, and no write times are kept.
void noClassNorTime(LPSTR lpClass, LPDWORD lpcchClass, FILETIME* lpftLastWriteTime)
{
    if (lpClass && lpcchClass && *lpcchClass)
        *lpClass = '\0';
    if (lpcchClass)
        *lpcchClass = 0;
    if (lpftLastWriteTime)
        *lpftLastWriteTime = FILETIME{0, 0};
}

// Runs call on the key a handle names: a read of a thread with a read transaction on its database
// goes there and takes no lock; anything else holds its database's lock.
template <class Call>
LONG withTarget(HKEY hKey, bool write, Call call)
{
    Registry& r = registry();
    OpenKey key;
    if (!r.find(hKey, key))
        return ERROR_INVALID_HANDLE;
    Target t;
    if (!write && r.readThrough(key, t))
        return call(t);
    std::lock_guard lock(r.database(key.user).lock);
    const LONG rc = r.target(key, t);
    return rc == ERROR_SUCCESS ? call(t) : rc;
}

// A database whose file is not there yet holds what a new file is made with: its roots, and in the
// machine database the keys of its MIME database. A removal below a root of another key, or of a
// value of the root, finds nothing and makes no file (keyParts null: a value); so does a look for
// such a key in the machine database. The user's file is made by the first look into it: a start
// learns so at once whether the registry can be used (a full disk, a folder it cannot write).
bool missingFromNewFile(HKEY hKey, const std::vector<std::string>* keyParts, bool removal)
{
    const int root = rootIndexOf(hKey);
    if (root < 0 || (!removal && kRoots[root].user))
        return false;
    const RootInfo& info = kRoots[root];
    if (keyParts && (keyParts->empty() || (!info.user && plat::reg::seedHoldsKey(info.position, *keyParts))))
        return false;
    Registry& r = registry();
    std::lock_guard lock(r.database(info.user).lock);
    return r.fileMissing(info.user);
}

LONG openOrCreate(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, bool create, HKEY* phkResult, LPDWORD disposition)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::vector<std::string> parts;
    if (!splitPath(lpSubKey, parts))
        return ERROR_INVALID_PARAMETER;
    if (create && lpSubKey && lpSubKey[0] == '\\')
        return ERROR_BAD_PATHNAME;
    if (!create && missingFromNewFile(hKey, &parts, false))
        return ERROR_FILE_NOT_FOUND;
    Registry& r = registry();
    return withTarget(hKey, create, [&](const Target& t) -> LONG {
        const REGSAM sam = effectiveRights(samDesired, t.root);
        if (r.readOnly[t.root] && (create || (sam & kWriteRights)))
            return ERROR_ACCESS_DENIED;
        int64_t id = 0;
        bool createdAny = false;
        const LONG rc = t.store->transact(create ? Change::several : Change::none, [&]() -> LONG {
            requireLive(t);
            id = t.id;
            for (const std::string& part : parts) {
                if (create) {
                    bool created;
                    id = t.store->makeChild(id, part, created);
                    createdAny = createdAny || created;
                } else if (!(id = t.store->child(id, part))) {
                    return ERROR_FILE_NOT_FOUND;
                }
            }
            if (createdAny && !t.predefined && !(t.sam & KEY_CREATE_SUB_KEY))
                return ERROR_ACCESS_DENIED;
            return ERROR_SUCCESS;
        });
        if (rc != ERROR_SUCCESS)
            return rc;
        if (createdAny)
            r.changedBy(t);
        *phkResult = r.newHandle(t, id, sam);
        if (disposition)
            *disposition = createdAny ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    });
}

// Runs a call on the key a handle names, in one transaction.
template <class Body>
LONG onKey(HKEY hKey, Change change, Body body)
{
    Registry& r = registry();
    const bool write = change != Change::none;
    return withTarget(hKey, write, [&](const Target& t) -> LONG {
        if (write && r.readOnly[t.root])
            return ERROR_ACCESS_DENIED;
        const LONG rc = t.store->transact(change, [&]() -> LONG {
            requireLive(t);
            return body(t);
        });
        if (write && rc == ERROR_SUCCESS)
            r.changedBy(t);
        return rc;
    });
}

} // namespace

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, HKEY* phkResult)
{
    return openOrCreate(hKey, lpSubKey, samDesired, false, phkResult, nullptr);
}

LONG RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, HKEY* phkResult)
{
    return openOrCreate(hKey, lpSubKey, kMaximumAllowed, false, phkResult, nullptr);
}

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired, LPSECURITY_ATTRIBUTES,
    HKEY* phkResult, LPDWORD lpdwDisposition)
{
    if (!lpSubKey)
        return ERROR_INVALID_PARAMETER;
    return openOrCreate(hKey, lpSubKey, samDesired, true, phkResult, lpdwDisposition);
}

LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, HKEY* phkResult)
{
    return openOrCreate(hKey, lpSubKey ? lpSubKey : "", kMaximumAllowed, true, phkResult, nullptr);
}

LONG RegCloseKey(HKEY hKey)
{
    if (rootIndexOf(hKey) >= 0)
        return ERROR_SUCCESS;
    return registry().closeHandle(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegFlushKey(HKEY hKey)
{
    // Every call is committed when it returns, or with its transaction; there is nothing left to
    // write.
    return onKey(hKey, Change::none, [](const Target&) -> LONG { return ERROR_SUCCESS; });
}

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey)
{
    std::vector<std::string> parts;
    if (!lpSubKey || !splitPath(lpSubKey, parts) || parts.empty())
        return ERROR_INVALID_PARAMETER;
    if (missingFromNewFile(hKey, &parts, true))
        return ERROR_FILE_NOT_FOUND;
    return onKey(hKey, Change::several, [&](const Target& t) -> LONG {
        const int64_t id = keyBelow(t, parts);
        if (!id)
            return ERROR_FILE_NOT_FOUND;
        Stmt children = t.store->sql("SELECT 1 FROM keys WHERE parent=?1 LIMIT 1");
        children.bind(1, id);
        if (children.step())
            return ERROR_ACCESS_DENIED;
        t.store->deleteKey(id);
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey)
{
    std::vector<std::string> parts;
    if (!splitPath(lpSubKey, parts))
        return ERROR_INVALID_PARAMETER;
    if (missingFromNewFile(hKey, &parts, true))
        return ERROR_FILE_NOT_FOUND;
    return onKey(hKey, Change::several, [&](const Target& t) -> LONG {
        const int64_t id = keyBelow(t, parts);
        if (!id)
            return ERROR_FILE_NOT_FOUND;
        t.store->deleteTree(id, parts.empty());
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName)
{
    std::string name = lpValueName ? lpValueName : "";
    if (missingFromNewFile(hKey, nullptr, true))
        return ERROR_FILE_NOT_FOUND;
    return onKey(hKey, Change::one, [&](const Target& t) -> LONG {
        requireRights(t, KEY_SET_VALUE);
        return t.store->deleteValue(t.id, name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    std::string name = lpValueName ? lpValueName : "";
    return onKey(hKey, Change::none, [&](const Target& t) -> LONG {
        requireRights(t, KEY_QUERY_VALUE);
        const plat::reg::StoredValue* value = t.store->findValue(t.id, name);
        if (!value)
            return ERROR_FILE_NOT_FOUND;
        return putData(value->type, value->data.data(), value->data.size(), lpType, lpData, lpcbData);
    });
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    if (!lpData && cbData)
        return ERROR_NOACCESS;
    std::string name = lpValueName ? lpValueName : "";
    // The store keeps values below 2 GB; a count above that is a caller's mistake.
    if (name.size() > kMaxValueNameLength || cbData > 0x7FFFFFFFu)
        return ERROR_INVALID_PARAMETER;
    return onKey(hKey, Change::one, [&](const Target& t) -> LONG {
        requireRights(t, KEY_SET_VALUE);
        t.store->setValue(t.id, name, dwType, lpData, cbData);
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
    LPDWORD lpcchClass, FILETIME* lpftLastWriteTime)
{
    if (!lpName || !lpcchName)
        return ERROR_INVALID_PARAMETER;
    return onKey(hKey, Change::none, [&](const Target& t) -> LONG {
        requireRights(t, KEY_ENUMERATE_SUB_KEYS);
        std::string name;
        if (!t.store->subKeyAt(t.id, dwIndex, name))
            return ERROR_NO_MORE_ITEMS;
        LONG rc = putName(name, lpName, lpcchName);
        if (rc != ERROR_SUCCESS)
            return rc;
        noClassNorTime(lpClass, lpcchClass, lpftLastWriteTime);
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName)
{
    return RegEnumKeyExA(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
    LPBYTE lpData, LPDWORD lpcbData)
{
    if (!lpValueName || !lpcchValueName || (lpData && !lpcbData))
        return ERROR_INVALID_PARAMETER;
    return onKey(hKey, Change::none, [&](const Target& t) -> LONG {
        requireRights(t, KEY_QUERY_VALUE);
        const plat::reg::StoredValue* value = t.store->valueAt(t.id, dwIndex);
        if (!value)
            return ERROR_NO_MORE_ITEMS;
        LONG rc = putName(value->name, lpValueName, lpcchValueName);
        if (rc != ERROR_SUCCESS)
            return rc;
        return putData(value->type, value->data.data(), value->data.size(), lpType, lpData, lpcbData);
    });
}

LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
    LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
    LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime)
{
    return onKey(hKey, Change::none, [&](const Target& t) -> LONG {
        requireRights(t, KEY_QUERY_VALUE);
        Stmt keys = t.store->sql("SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0) FROM keys WHERE parent=?1");
        keys.bind(1, t.id).step();
        Stmt vals = t.store->sql(
            "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0), coalesce(max(length(data)), 0) FROM vals WHERE key=?1");
        vals.bind(1, t.id).step();
        noClassNorTime(lpClass, lpcchClass, lpftLastWriteTime);
        if (lpcSubKeys)
            *lpcSubKeys = (DWORD)keys.integer(0);
        if (lpcbMaxSubKeyLen)
            *lpcbMaxSubKeyLen = (DWORD)keys.integer(1);
        if (lpcbMaxClassLen)
            *lpcbMaxClassLen = 0;
        if (lpcValues)
            *lpcValues = (DWORD)vals.integer(0);
        if (lpcbMaxValueNameLen)
            *lpcbMaxValueNameLen = (DWORD)vals.integer(1);
        if (lpcbMaxValueLen)
            *lpcbMaxValueLen = (DWORD)vals.integer(2);
        if (lpcbSecurityDescriptor)
            *lpcbSecurityDescriptor = 0;
        return ERROR_SUCCESS;
    });
}

namespace plat {

void registrySetReadOnly(HKEY root, bool readOnly)
{
    const int index = rootIndexOf(root);
    if (index >= 0)
        registry().readOnly[index] = readOnly;
}

void registrySetRefusingWrites(HKEY root, bool refuse)
{
    const int index = rootIndexOf(root);
    if (index < 0)
        return;
    Registry& r = registry();
    Database& db = r.database(kRoots[index].user);
    std::lock_guard lock(db.lock);
    db.refuseWrites = refuse;
    if (RegStore* store = r.storeOf(index))
        store->refuseWrites(refuse);
}

std::string registryWriteFailure(HKEY root)
{
    const int index = rootIndexOf(root);
    if (index < 0)
        return {};
    Registry& r = registry();
    std::lock_guard lock(r.database(kRoots[index].user).lock);
    RegStore* store = r.storeOf(index);
    const int failure = store ? store->writeFailure() : SQLITE_CANTOPEN;
    return failure ? RegStore::describe(failure) : std::string();
}

LONG registryRewriteTree(HKEY key)
{
    return onKey(key, Change::one, [](const Target& t) -> LONG {
        requireRights(t, KEY_SET_VALUE | KEY_CREATE_SUB_KEY);
        if (!t.store->spanning())
            return ERROR_INVALID_FUNCTION;
        t.store->rewrite(t.id);
        return ERROR_SUCCESS;
    });
}

std::vector<std::string> registryTakeNotices() { return registry().takeNotices(); }

bool registryToldFullDisk() { return registry().toldFullDisk(); }

bool registryToldUnusable() { return registry().toldUnusable(); }

void registryNoteFullDisk(const std::string& path) { registry().noteFullDisk(path); }

std::string registryUnmergedLog(HKEY root)
{
    const int index = rootIndexOf(root);
    return index < 0 ? std::string() : registry().unmergedLog(index);
}

std::vector<std::string> registryClose() { return registry().closeStores(); }

void registryRemoveNewFiles() { registry().removeNewFiles(); }

void registrySetWriteHook(void (*hook)()) { registry().writeHook = hook; }

RegistryTransaction::RegistryTransaction(HKEY root, RegistryWait wait)
{
    const int index = rootIndexOf(root);
    if (index < 0) {
        m_result = ERROR_INVALID_HANDLE;
        return;
    }
    m_user = kRoots[index].user;
    Registry& r = registry();
    Database& db = r.database(m_user);
    // Another process's writer is waited for, the databases' locks let go meanwhile so that this
    // process's other calls go on; then the transaction fails as busy, and with it every call
    // made in it. While the writer stays, the next brief starts try once, so that a save each
    // second leaves the window's thread its time.
    lock();
    const auto patience = wait == RegistryWait::full ? std::chrono::steady_clock::duration(plat::reg::kCallPatience)
        : db.heldElsewhere                         ? std::chrono::steady_clock::duration::zero()
                                                   : std::chrono::steady_clock::duration(kTransactionPatience);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        RegStore* store = r.storeOf(index);
        if (!store) {
            m_result = kIoFailedResult;
            release();
            return;
        }
        // One started by the thread of an open one joins it: that one commits or undoes.
        if (store->spanning()) {
            m_result = store->spanResult();
            return;
        }
        bool busy = false;
        m_result = store->beginSpan(busy);
        if (m_result == ERROR_SUCCESS || !busy || std::chrono::steady_clock::now() >= deadline) {
            db.heldElsewhere = busy;
            m_store = store;
            t_writing[m_user] = m_result == ERROR_SUCCESS;
            return;
        }
        store->rollbackSpan();
        release();
        std::this_thread::sleep_for(kTransactionRetryPause);
        lock();
    }
}

RegistryTransaction::~RegistryTransaction()
{
    if (m_store) {
        static_cast<RegStore*>(m_store)->rollbackSpan();
        t_writing[m_user] = false;
    }
    release();
}

LONG RegistryTransaction::commit()
{
    if (!m_store) {
        release();
        return m_result;
    }
    auto* store = static_cast<RegStore*>(m_store);
    m_store = nullptr;
    t_writing[m_user] = false;
    m_result = store->commitSpan();
    if (m_result == ERROR_SUCCESS)
        registry().changedBy(m_user);
    release();
    return m_result;
}

// The user database's lock before the machine database's, as every thread takes them.
void RegistryTransaction::lock()
{
    Registry& r = registry();
    if (!m_user) {
        r.database(true).lock.lock();
        m_userLock = &r.database(true).lock;
    }
    r.database(m_user).lock.lock();
    m_lock = &r.database(m_user).lock;
}

void RegistryTransaction::release()
{
    if (m_lock)
        static_cast<std::recursive_mutex*>(m_lock)->unlock();
    if (m_userLock)
        static_cast<std::recursive_mutex*>(m_userLock)->unlock();
    m_lock = nullptr;
    m_userLock = nullptr;
}

RegistryReadTransaction::RegistryReadTransaction(HKEY root)
{
    const int index = rootIndexOf(root);
    if (index < 0 || t_readers[kRoots[index].user])
        return;
    const bool user = kRoots[index].user;
    Registry& r = registry();
    std::string path;
    std::vector<int64_t> rootIds;
    uint64_t generation;
    {
        // Its start waits for another thread's transaction on the database, which may still
        // replace the file; its reads do not.
        std::lock_guard lock(r.database(user).lock);
        RegStore* store = r.storeOf(index);
        if (!store)
            return;
        path = store->path();
        rootIds = store->rootIds();
        generation = r.database(user).generation;
    }
    auto reader = std::make_unique<Reader>(path, generation);
    if (reader->store.beginReading(rootIds) != ERROR_SUCCESS)
        return;
    m_user = user;
    t_readers[m_user] = reader.release();
    m_store = t_readers[m_user];
}

RegistryReadTransaction::~RegistryReadTransaction()
{
    if (!m_store)
        return;
    t_readers[m_user] = nullptr;
    delete static_cast<Reader*>(m_store);
}

std::string registryUserFile() { return registry().userFile(); }

std::string registryMachineFile() { return registry().machineFile(); }

} // namespace plat
