#pragma once

// The registry: keys and values under predefined roots, kept in two SQLite databases in the
// configuration folder (one for the user roots, one for the machine roots). Names are
// case-insensitive and keep their case; sub-keys and values are enumerated in case-insensitive
// name order. Every call is atomic, also between processes: it waits while another process holds
// the database, for 10 seconds at most, and then fails as busy (registryWriteFailure: "the file is
// in use by another process"). In this process the two databases' locks are taken in one order,
// the user database's first, so that two threads calling across them cannot wait for each other:
// a call on the machine database outside a transaction waits only for the other threads' calls
// and transactions there, while a transaction on the machine database takes the user database's
// lock first and so waits for theirs on either database (see RegistryTransaction). Between
// processes there is no such order: a transaction on one database that writes the other waits,
// 10 seconds at most, then fails as busy, for another process's transaction that writes them
// the other way round. Nothing in the system writes across the databases in a transaction.

#include "plat/api.h"
#include "plat/errors.h"
#include "plat/types.h"

#include <string>
#include <vector>

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))
#define HKEY_PERFORMANCE_DATA ((HKEY)(ULONG_PTR)((LONG)0x80000004))
#define HKEY_CURRENT_CONFIG ((HKEY)(ULONG_PTR)((LONG)0x80000005))
#define HKEY_DYN_DATA ((HKEY)(ULONG_PTR)((LONG)0x80000006))

typedef DWORD REGSAM;
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_EXECUTE 0x20019
#define KEY_ALL_ACCESS 0xF003F

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define REG_OPTION_NON_VOLATILE 0x00000000
#define REG_OPTION_VOLATILE 0x00000001
#define REG_CREATED_NEW_KEY 0x00000001
#define REG_OPENED_EXISTING_KEY 0x00000002

// Results are Win32 error numbers: 0, 2 (no such key or value), 5 (access denied), 6 (bad
// handle), 87 (bad parameter), 234 (buffer too small, size reported), 259 (no more items),
// 1018 (key deleted while open).
PLATAPI LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, HKEY* phkResult);
PLATAPI LONG RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, HKEY* phkResult);
PLATAPI LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
    REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, HKEY* phkResult, LPDWORD lpdwDisposition);
PLATAPI LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, HKEY* phkResult);
PLATAPI LONG RegCloseKey(HKEY hKey);
PLATAPI LONG RegFlushKey(HKEY hKey);
PLATAPI LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
// Deletes the sub key with every key and value below it, in one transaction; with no sub key
// named, hKey's values and sub keys go and hKey stays.
PLATAPI LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey);
PLATAPI LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
PLATAPI LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
    LPDWORD lpcbData);
PLATAPI LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
    DWORD cbData);
PLATAPI LONG RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName);
PLATAPI LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
    LPSTR lpClass, LPDWORD lpcchClass, FILETIME* lpftLastWriteTime);
PLATAPI LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
    LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
PLATAPI LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
    LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
    LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime);

namespace plat {

// Makes every change under a predefined root fail with ERROR_ACCESS_DENIED (or allows it again),
// in this process; for tests of refused writes.
PLATAPI void registrySetReadOnly(HKEY root, bool readOnly);

// Makes the database of root's store refuse every change as SQLite refuses it on a read-only file
// (or take changes again), in this process; for tests of a registry that cannot be written.
PLATAPI void registrySetRefusingWrites(HKEY root, bool refuse);

// Why the last change written to the database that holds root was refused, in words ("the file
// is read-only", "the disk is full"); empty once a change there succeeded. Waits for another
// thread's transaction on that database, as a call does.
PLATAPI std::string registryWriteFailure(HKEY root);

// Inside this thread's transaction (RegistryTransaction) on key's database: key's subtree is
// written anew by the calls that follow. What they do not write again before the commit (key's
// values, the keys below it and theirs) goes at the commit, as if the subtree had been deleted
// first; a value written again as it was costs no write, and the keys written again keep their
// ids. Until the commit, reads still find what will go. Several subtrees may be written anew in
// one transaction. ERROR_INVALID_FUNCTION outside a transaction.
PLATAPI LONG registryRewriteTree(HKEY key);

// What the registry had to tell a person since the last call, oldest first: a damaged database
// kept aside and replaced by what could be read of it, a database that cannot be used. Each was
// written to stderr when it happened.
PLATAPI std::vector<std::string> registryTakeNotices();

// Whether the registry has told (on stderr, as a notice) that a database cannot be used since the
// disk it is on is full: a program that ends for want of room need not say it twice.
PLATAPI bool registryToldFullDisk();

// Whether the registry has told (on stderr, as a notice) that a database cannot be used, whatever
// the reason (a full disk, another process that holds the file): a program that ends for want of
// its registry need not say it twice.
PLATAPI bool registryToldUnusable();

// The caller told a person that the disk that holds path is full: a log that the registry keeps
// beside its file on that disk for want of room is the same fault, and is not told again.
PLATAPI void registryNoteFullDisk(const std::string& path);

// Why the log beside the database file that holds root cannot go into the file now while it holds
// changes (the file made read-only or immutable while the program runs, the last merge refused,
// another process holding the file after a change of this one was refused); empty when it can.
// Waits for another thread's transaction on that database, as a call does. To learn it, it takes
// the file's write lock for a moment (without waiting) after a change refused while another
// process held the file, and tries a refused merge again, which may merge the log.
PLATAPI std::string registryUnmergedLog(HKEY root);

// Lets go of the registry's databases now, as the program's end does, merging each log into its
// file where it can. A reader of another process (a sqlite3 shell in a read transaction, a backup)
// that keeps the latest changes in a log is waited for, 10 seconds at most for both databases.
// Answers what a person must learn of a log that has to stay beside its file, which the caller
// tells (the process's end, with no caller, writes it to stderr). The next call opens them again.
PLATAPI std::vector<std::string> registryClose();

// A start that failed for want of room leaves no registry file behind that it made: lets go of
// the databases and removes each file that this process made (missing or empty before), with its
// log and the log's index, where no connection of any process uses them; files made before stay.
// The next call opens the databases again, and makes them anew.
PLATAPI void registryRemoveNewFiles();

// Calls hook (or nothing) after each change the registry makes in this process: a call that
// changed a database, also inside a transaction, and a committed transaction; for tests that
// stop a process part-way.
PLATAPI void registrySetWriteHook(void (*hook)());

// How long a transaction's start waits while another process holds its database.
enum class RegistryWait {
    // A second at most; once a start has given up so, the next ones try once, without waiting,
    // until one starts: for a save repeated while a window runs, whose thread must not stand still.
    brief,
    // As long as a single call waits, 10 seconds at most: for a last save, which has no next one.
    full,
};

// One transaction for the registry calls that this thread makes on root's database until it is
// committed, as a transacted key does: the other threads' calls on that database wait for its
// end, and another process sees all of its changes or none. One on the machine database holds the
// user database's lock too, taken first, so that its thread's calls on the user database cannot
// wait for a thread that, in a transaction there, calls on the machine database: its start waits
// for the other threads' transactions on the user database, and their calls on the user database
// wait for its end as well, while one on the user database leaves the machine database's calls
// going on. Between processes it holds only its own database's lock.
// Its start waits while another process holds the database (wait), letting this process's other
// calls go on meanwhile; then the transaction fails as busy, and so does every call made in it
// (registryWriteFailure: "the file is in use by another process"). Each call in it stays atomic:
// one that fails leaves none of its own changes, and the caller decides whether to commit. Not
// committed, it is rolled back when it goes. One started by the thread of an open one joins it:
// it commits nothing and undoes nothing, and its commit answers whether the open one started
// (ERROR_SUCCESS, or why not). The thread's reads on the database, also those of its read
// transaction, see the transaction's changes, and after the commit what it stored.
class PLATAPI RegistryTransaction {
public:
    explicit RegistryTransaction(HKEY root, RegistryWait wait = RegistryWait::brief);
    ~RegistryTransaction();
    RegistryTransaction(const RegistryTransaction&) = delete;
    RegistryTransaction& operator=(const RegistryTransaction&) = delete;

    // A Win32 result: the start's failure, or the commit's (a refusal of the file, as a call's,
    // registryWriteFailure tells why).
    LONG commit();

private:
    void lock();
    void release();

    bool m_user = false;
    void* m_store = nullptr;
    void* m_lock = nullptr;
    // The user database's lock, held besides the machine database's.
    void* m_userLock = nullptr;
    LONG m_result = 0;
};

// One read transaction for the registry calls that only read, made by this thread on root's
// database while it lives: through a connection of their own, they see the database as it was at
// their first read, and they take no lock of the database, so that they neither wait for the
// other threads' calls and transactions nor hold them up. Its start takes that lock for a moment,
// after a transaction of another thread. A change this thread makes meanwhile moves the moment
// they see to just after it: that change, and whatever else was stored until then, is seen by
// the reads after it. Inside a transaction of this thread on the database they read through the
// transaction, and see its changes; its commit moves the moment to just after it. Without one (a database that cannot be opened, one
// already open on this thread) the reads go on as they would.
class PLATAPI RegistryReadTransaction {
public:
    explicit RegistryReadTransaction(HKEY root);
    ~RegistryReadTransaction();
    RegistryReadTransaction(const RegistryReadTransaction&) = delete;
    RegistryReadTransaction& operator=(const RegistryReadTransaction&) = delete;

private:
    void* m_store = nullptr;
    bool m_user = false;
};

// The database files in use for the user roots and the machine roots (the machine file is
// VANTREL_MACHINE_REGISTRY when set); they follow the configuration folder as it changes.
PLATAPI std::string registryUserFile();
PLATAPI std::string registryMachineFile();

} // namespace plat
