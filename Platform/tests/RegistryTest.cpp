#include "plat/registry.h"

#include "testsupport/FolderForAnotherUser.h"
#include "testsupport/HeldDatabase.h"
#include "testsupport/TestHome.h"
#include "testsupport/TimeFactor.h"
#include "testsupport/Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Closes a key when the test leaves.
struct Key {
    HKEY h = nullptr;
    ~Key()
    {
        if (h)
            RegCloseKey(h);
    }
    HKEY* operator&() { return &h; }
    operator HKEY() const { return h; }
};

LONG setText(HKEY key, const char* name, const std::string& text)
{
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), (DWORD)text.size() + 1);
}

std::string queryText(HKEY key, const char* name, LONG* rcOut = nullptr)
{
    DWORD type = 0, size = 0;
    LONG rc = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
    std::string data(size, '\0');
    if (rc == ERROR_SUCCESS)
        rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    if (rcOut)
        *rcOut = rc;
    if (rc != ERROR_SUCCESS)
        return "(error " + std::to_string(rc) + ")";
    if (!data.empty() && data.back() == '\0')
        data.pop_back();
    return data;
}

std::vector<std::string> subKeys(HKEY key)
{
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        LONG rc = RegEnumKeyA(key, i, name, sizeof name);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        EXPECT_EQ(rc, ERROR_SUCCESS);
        if (rc != ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    return names;
}

std::vector<std::string> valueNames(HKEY key)
{
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD cch = sizeof name;
        LONG rc = RegEnumValueA(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        EXPECT_EQ(rc, ERROR_SUCCESS);
        if (rc != ERROR_SUCCESS)
            break;
        EXPECT_EQ(cch, std::strlen(name));
        names.push_back(name);
    }
    return names;
}

TEST(Registry, NamesAreCaseInsensitiveAndKeepTheirCase)
{
    Key created;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\ABC", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created,
                  &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, (DWORD)REG_CREATED_NEW_KEY);
    ASSERT_EQ(setText(created, "Value", "one"), ERROR_SUCCESS);

    Key opened;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\abc", 0, KEY_READ, &opened), ERROR_SUCCESS);
    EXPECT_EQ(queryText(opened, "VALUE"), "one");
    Key software;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE", 0, KEY_READ, &software), ERROR_SUCCESS);
    EXPECT_EQ(subKeys(software), std::vector<std::string>{"ABC"});

    Key again;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\abc", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &again,
                  &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, (DWORD)REG_OPENED_EXISTING_KEY);
    // Writing a value under another case keeps the name it was first given.
    ASSERT_EQ(setText(again, "vAlUe", "two"), ERROR_SUCCESS);
    EXPECT_EQ(valueNames(again), std::vector<std::string>{"Value"});
    EXPECT_EQ(queryText(created, "value"), "two");
}

TEST(Registry, EnumerationInCaseInsensitiveOrder)
{
    Key key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Order", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                  nullptr),
        ERROR_SUCCESS);
    for (const char* name : {"beta", "Alpha", "gamma", "_under", "Delta"}) {
        Key sub;
        ASSERT_EQ(RegCreateKeyExA(key, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
        ASSERT_EQ(setText(key, name, name), ERROR_SUCCESS);
    }
    ASSERT_EQ(setText(key, "", "default"), ERROR_SUCCESS);
    // ASCII letters fold to lower case, so "_" (0x5F) sorts before them.
    const std::vector<std::string> keys{"_under", "Alpha", "beta", "Delta", "gamma"};
    EXPECT_EQ(subKeys(key), keys);
    EXPECT_EQ(subKeys(key), keys);
    std::vector<std::string> values{""};
    values.insert(values.end(), keys.begin(), keys.end());
    EXPECT_EQ(valueNames(key), values);
    EXPECT_EQ(queryText(key, nullptr), "default");

    char small[4];
    DWORD cch = sizeof small;
    EXPECT_EQ(RegEnumKeyExA(key, 1, small, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    cch = sizeof small;
    EXPECT_EQ(RegEnumKeyExA(key, 5, small, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    DWORD subCount, maxSub, valueCount, maxName, maxData;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subCount, &maxSub, nullptr, &valueCount, &maxName,
                  &maxData, nullptr, nullptr),
        ERROR_SUCCESS);
    EXPECT_EQ(subCount, 5u);
    EXPECT_EQ(maxSub, 6u);
    EXPECT_EQ(valueCount, 6u);
    EXPECT_EQ(maxName, 6u);
    EXPECT_EQ(maxData, 8u); // "default" with its zero
}

TEST(Registry, ValueTypesSizesAndErrors)
{
    Key key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Values", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                  nullptr),
        ERROR_SUCCESS);
    const BYTE noZero[] = {'a', 'b', 'c'};
    ASSERT_EQ(RegSetValueExA(key, "raw", 0, REG_SZ, noZero, 3), ERROR_SUCCESS);
    DWORD number = 0x12345678;
    ASSERT_EQ(RegSetValueExA(key, "num", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4), ERROR_SUCCESS);
    const BYTE multi[] = {'a', 0, 'b', 0, 0};
    ASSERT_EQ(RegSetValueExA(key, "multi", 0, REG_MULTI_SZ, multi, sizeof multi), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExA(key, "raw", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_SZ);
    EXPECT_EQ(size, 3u); // stored as given, without a zero added
    BYTE buf[8];
    size = 2;
    EXPECT_EQ(RegQueryValueExA(key, "raw", nullptr, &type, buf, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 3u);
    size = sizeof buf;
    ASSERT_EQ(RegQueryValueExA(key, "num", nullptr, &type, buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_DWORD);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::memcmp(buf, "\x78\x56\x34\x12", 4), 0);
    size = sizeof buf;
    ASSERT_EQ(RegQueryValueExA(key, "multi", nullptr, &type, buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_MULTI_SZ);
    EXPECT_EQ(size, sizeof multi);
    size = 99;
    ASSERT_EQ(RegQueryValueExA(key, "empty", nullptr, &type, buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);

    EXPECT_EQ(RegQueryValueExA(key, "missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExA(key, "raw", nullptr, &type, buf, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteValueA(key, "RAW"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "raw"), ERROR_FILE_NOT_FOUND);

    HKEY none = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nowhere", 0, KEY_READ, &none), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(RegQueryValueExA((HKEY)(uintptr_t)0x1234, "x", nullptr, &type, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey((HKEY)(uintptr_t)0x1234), ERROR_INVALID_HANDLE);
    std::string longName(256, 'k');
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, longName.c_str(), 0, KEY_READ, &none), ERROR_INVALID_PARAMETER);
}

TEST(Registry, DeletingKeys)
{
    Key parent, child;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Del\\Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child,
                  nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(setText(child, "v", "x"), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Del", 0, KEY_ALL_ACCESS, &parent), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Del"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(parent, "missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(parent, "CHILD"), ERROR_SUCCESS);
    EXPECT_EQ(subKeys(parent), std::vector<std::string>{});
    // The handle on the deleted key says so.
    EXPECT_EQ(setText(child, "v", "y"), ERROR_KEY_DELETED);
    // A key made again under the same name starts empty.
    Key fresh;
    ASSERT_EQ(RegCreateKeyExA(parent, "Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &fresh, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(valueNames(fresh), std::vector<std::string>{});
    EXPECT_EQ(setText(child, "v", "y"), ERROR_KEY_DELETED);
}

// A tree goes in one call: below a sub key named, everything with it; with none named, what the
// key holds, the key staying.
TEST(Registry, DeletingATree)
{
    Key top, deep, other;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tree\\A\\B\\C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &deep,
                  nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tree\\Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &other,
                  nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tree", 0, KEY_ALL_ACCESS, &top), ERROR_SUCCESS);
    for (HKEY key : {HKEY(top), HKEY(deep), HKEY(other)})
        ASSERT_EQ(setText(key, "v", "x"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeA(top, "missing\\A"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeA(top, "a\\b"), ERROR_SUCCESS);
    EXPECT_EQ(setText(deep, "v", "y"), ERROR_KEY_DELETED);
    Key a;
    ASSERT_EQ(RegOpenKeyExA(top, "A", 0, KEY_ALL_ACCESS, &a), ERROR_SUCCESS);
    EXPECT_EQ(subKeys(a), std::vector<std::string>{});
    EXPECT_EQ(subKeys(top), (std::vector<std::string>{"A", "Other"}));

    EXPECT_EQ(RegDeleteTreeA(top, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(subKeys(top), std::vector<std::string>{});
    EXPECT_EQ(valueNames(top), std::vector<std::string>{});
    EXPECT_EQ(setText(top, "v", "still there"), ERROR_SUCCESS);
    EXPECT_EQ(setText(other, "v", "y"), ERROR_KEY_DELETED);
}

TEST(Registry, AccessRightsAndReadOnlyRoots)
{
    Key key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\RO", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(setText(key, "v", "before"), ERROR_SUCCESS);
    Key reader;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\RO", 0, KEY_READ, &reader), ERROR_SUCCESS);
    EXPECT_EQ(setText(reader, "v", "no"), ERROR_ACCESS_DENIED);

    plat::registrySetReadOnly(HKEY_LOCAL_MACHINE, true);
    HKEY h = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\RO", 0, KEY_ALL_ACCESS, &h), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\RO", 0, nullptr, 0, KEY_READ, nullptr, &h, nullptr),
        ERROR_ACCESS_DENIED);
    EXPECT_EQ(setText(key, "v", "during"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(key, "v"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(queryText(reader, "v"), "before");
    // Other roots stay writable.
    Key user;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\RO", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &user, nullptr),
        ERROR_SUCCESS);
    plat::registrySetReadOnly(HKEY_LOCAL_MACHINE, false);
    EXPECT_EQ(setText(key, "v", "after"), ERROR_SUCCESS);
}

// A transaction holds every change of its thread until it is committed, and gives them all up
// when it goes without; a call in it that fails leaves none of its own changes and the others
// stay, for the caller to commit.
TEST(RegistryTransaction, CommitsAllOrNothingAndACallThatFailsLeavesNoneOfItsOwn)
{
    Key base;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tx", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &base, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(setText(base, "v", "before"), ERROR_SUCCESS);
    Key reader;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tx", 0, KEY_READ | KEY_SET_VALUE, &reader), ERROR_SUCCESS);
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit);
        {
            plat::RegistryTransaction transaction(HKEY_CURRENT_USER);
            Key made;
            ASSERT_EQ(RegCreateKeyExA(base, "Made\\Deep", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr),
                ERROR_SUCCESS);
            EXPECT_EQ(setText(made, "w", "x"), ERROR_SUCCESS);
            EXPECT_EQ(setText(base, "v", "inside"), ERROR_SUCCESS);
            EXPECT_EQ(queryText(base, "v"), "inside");
            {
                // One started inside joins it, and neither commits nor undoes it: its commit
                // answers that the open one started.
                plat::RegistryTransaction inner(HKEY_CURRENT_USER);
                EXPECT_EQ(inner.commit(), ERROR_SUCCESS);
            }
            EXPECT_EQ(queryText(base, "v"), "inside");
            // Creates Other and Other\Sub before it finds that the handle may not.
            HKEY refused = nullptr;
            EXPECT_EQ(RegCreateKeyExA(reader, "Other\\Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &refused, nullptr),
                ERROR_ACCESS_DENIED);
            EXPECT_EQ(subKeys(base), std::vector<std::string>{"Made"});
            if (commit) {
                EXPECT_EQ(transaction.commit(), ERROR_SUCCESS);
            }
        }
        EXPECT_EQ(queryText(base, "v"), commit ? "inside" : "before");
        EXPECT_EQ(subKeys(base), commit ? std::vector<std::string>{"Made"} : std::vector<std::string>{});
    }
    Key deep;
    ASSERT_EQ(RegOpenKeyExA(base, "Made\\Deep", 0, KEY_READ, &deep), ERROR_SUCCESS);
    EXPECT_EQ(queryText(deep, "w"), "x");
}

struct stat fileState(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// A tree written anew keeps what its calls write again, keys with their ids, and loses the rest
// at the commit; written again as it was, it writes nothing to the file.
TEST(RegistryTransaction, ATreeWrittenAnewKeepsOnlyWhatWasWrittenAgain)
{
    const auto fill = [](HKEY top) {
        for (const char* path : {"Keep\\Deep", "Gone\\Deeper"}) {
            Key key;
            ASSERT_EQ(RegCreateKeyExA(top, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
            ASSERT_EQ(setText(key, "v", path), ERROR_SUCCESS);
        }
        ASSERT_EQ(setText(top, "same", "1"), ERROR_SUCCESS);
        ASSERT_EQ(setText(top, "gone", "2"), ERROR_SUCCESS);
    };
    Key top;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Anew", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &top, nullptr),
        ERROR_SUCCESS);
    fill(top);
    Key deep, deeper;
    ASSERT_EQ(RegOpenKeyExA(top, "Keep\\Deep", 0, KEY_ALL_ACCESS, &deep), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(top, "Gone\\Deeper", 0, KEY_ALL_ACCESS, &deeper), ERROR_SUCCESS);
    EXPECT_EQ(plat::registryRewriteTree(top), ERROR_INVALID_FUNCTION) << "outside a transaction";

    // Not committed, nothing goes.
    {
        plat::RegistryTransaction transaction(HKEY_CURRENT_USER);
        ASSERT_EQ(plat::registryRewriteTree(top), ERROR_SUCCESS);
        EXPECT_EQ(setText(top, "same", "1"), ERROR_SUCCESS);
    }
    EXPECT_EQ(subKeys(top), (std::vector<std::string>{"Gone", "Keep"}));
    EXPECT_EQ(valueNames(top), (std::vector<std::string>{"gone", "same"}));

    {
        plat::RegistryTransaction transaction(HKEY_CURRENT_USER);
        ASSERT_EQ(plat::registryRewriteTree(top), ERROR_SUCCESS);
        EXPECT_EQ(setText(top, "SAME", "1"), ERROR_SUCCESS);
        EXPECT_EQ(setText(top, "new", "3"), ERROR_SUCCESS);
        // Through a handle opened before: the key is placed by its parents, which stay with it.
        EXPECT_EQ(setText(deep, "v", "changed"), ERROR_SUCCESS);
        EXPECT_EQ(valueNames(top), (std::vector<std::string>{"gone", "new", "same"})) << "reads find it until the commit";
        EXPECT_EQ(transaction.commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(valueNames(top), (std::vector<std::string>{"new", "same"}));
    EXPECT_EQ(subKeys(top), std::vector<std::string>{"Keep"});
    EXPECT_EQ(queryText(deep, "v"), "changed");
    EXPECT_EQ(setText(deeper, "v", "y"), ERROR_KEY_DELETED);
    Key keep;
    ASSERT_EQ(RegOpenKeyExA(top, "Keep", 0, KEY_ALL_ACCESS, &keep), ERROR_SUCCESS);
    EXPECT_EQ(valueNames(keep), std::vector<std::string>{}) << "Keep was not written again";

    // The same tree written again changes no page of the file or of its log.
    fill(top);
    ASSERT_EQ(RegDeleteValueA(top, "new"), ERROR_SUCCESS);
    const std::string log = plat::registryUserFile() + "-wal";
    const struct stat before = fileState(log);
    {
        plat::RegistryTransaction transaction(HKEY_CURRENT_USER);
        ASSERT_EQ(plat::registryRewriteTree(top), ERROR_SUCCESS);
        fill(top);
        EXPECT_EQ(transaction.commit(), ERROR_SUCCESS);
    }
    const struct stat after = fileState(log);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(subKeys(top), (std::vector<std::string>{"Gone", "Keep"}));
    EXPECT_EQ(queryText(deep, "v"), "Keep\\Deep");
}

// Another thread's calls wait for the transaction's end: they never read what it may still give
// up.
TEST(RegistryTransaction, OtherThreadsWaitForItsEnd)
{
    ASSERT_EQ(setText(HKEY_CURRENT_USER, "txWait", "before"), ERROR_SUCCESS);
    std::string seen;
    std::thread other;
    {
        plat::RegistryTransaction transaction(HKEY_CURRENT_USER);
        ASSERT_EQ(setText(HKEY_CURRENT_USER, "txWait", "given up"), ERROR_SUCCESS);
        std::atomic<bool> started{false};
        other = std::thread([&] {
            started = true;
            seen = queryText(HKEY_CURRENT_USER, "txWait");
        });
        while (!started)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    other.join();
    EXPECT_EQ(seen, "before");
}

// The reads of a read transaction see the database as it was at their first read, while another
// thread goes on changing it; the thread's own change is stored, and ends that moment: the reads
// after it see it, and what the other thread stored before it.
TEST(RegistryTransaction, AReadTransactionSeesOneMomentUntilItsThreadWrites)
{
    ASSERT_EQ(setText(HKEY_CURRENT_USER, "txRead", "first"), ERROR_SUCCESS);
    {
        plat::RegistryReadTransaction reading(HKEY_CURRENT_USER);
        EXPECT_EQ(queryText(HKEY_CURRENT_USER, "txRead"), "first");
        std::thread([] { EXPECT_EQ(setText(HKEY_CURRENT_USER, "txRead", "second"), ERROR_SUCCESS); }).join();
        EXPECT_EQ(queryText(HKEY_CURRENT_USER, "txRead"), "first");
        EXPECT_EQ(setText(HKEY_CURRENT_USER, "txOwn", "stored"), ERROR_SUCCESS);
        std::thread([] { EXPECT_EQ(setText(HKEY_CURRENT_USER, "txRead", "third"), ERROR_SUCCESS); }).join();
        EXPECT_EQ(queryText(HKEY_CURRENT_USER, "txOwn"), "stored");
        EXPECT_EQ(queryText(HKEY_CURRENT_USER, "txRead"), "second") << "the moment just after the change";
    }
    EXPECT_EQ(queryText(HKEY_CURRENT_USER, "txRead"), "third");
    EXPECT_EQ(queryText(HKEY_CURRENT_USER, "txOwn"), "stored");
}

// While another thread holds a transaction on the user database, the reads of a read transaction
// there, and every call on the machine database, go on without waiting for its end.
TEST(RegistryTransaction, ReadTransactionsAndTheOtherDatabaseDoNotWaitForIt)
{
    ASSERT_EQ(setText(HKEY_CURRENT_USER, "txHeld", "stored"), ERROR_SUCCESS);
    Key classes;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "Tx.Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &classes, nullptr),
        ERROR_SUCCESS);
    std::promise<void> reading, begun, done;
    // On a thread of its own, so that a call that waits fails the test rather than stopping it.
    auto calls = std::async(std::launch::async, [&] {
        plat::RegistryReadTransaction readTransaction(HKEY_CURRENT_USER);
        reading.set_value();
        begun.get_future().wait();
        std::string seen = queryText(HKEY_CURRENT_USER, "txHeld");
        seen += " " + std::to_string(setText(classes, "v", "machine"));
        return seen + " " + queryText(classes, "v");
    });
    reading.get_future().wait();
    std::thread holder([&] {
        plat::RegistryTransaction transaction(HKEY_CURRENT_USER);
        EXPECT_EQ(setText(HKEY_CURRENT_USER, "txHeld", "given up"), ERROR_SUCCESS);
        begun.set_value();
        done.get_future().wait();
    });
    const bool returned = calls.wait_for(testsupport::scaled(std::chrono::seconds(20))) == std::future_status::ready;
    done.set_value();
    holder.join();
    ASSERT_TRUE(returned) << "a call waited for the transaction of another thread";
    EXPECT_EQ(calls.get(), "stored 0 machine");
}

// Another process that holds the write lock of the user file: a transaction's start gives up
// within about a second, the database's lock let go meanwhile, and says that the file is in use;
// every call in it fails, reads outside it go on, the next start tries once, and once the lock
// is gone a transaction stores.
TEST(RegistryTransaction, AFileHeldByAnotherProcessIsToldWithinASecond)
{
    ASSERT_EQ(setText(HKEY_CURRENT_USER, "txBusy", "before"), ERROR_SUCCESS);
    vnt::test::HeldDatabase other(plat::registryUserFile());
    ASSERT_TRUE(other.holding());
    const auto start = std::chrono::steady_clock::now();
    // A read of another thread while the start waits, a fifth of a second into it.
    std::chrono::steady_clock::time_point readAt;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(queryText(HKEY_CURRENT_USER, "txBusy"), "before");
        readAt = std::chrono::steady_clock::now();
    });
    {
        plat::RegistryTransaction transaction(HKEY_CURRENT_USER);
        const auto startedAt = std::chrono::steady_clock::now();
        reader.join();
        EXPECT_LT(readAt, startedAt) << "a read of another thread waited for the start";
        const auto waited = startedAt - start;
        EXPECT_LT(waited, std::chrono::seconds(5));
        EXPECT_GE(waited, std::chrono::milliseconds(900)) << "the other process was not waited for a moment";
        EXPECT_NE(setText(HKEY_CURRENT_USER, "txBusy", "inside"), ERROR_SUCCESS);
        EXPECT_EQ(transaction.commit(), 1016);
    }
    EXPECT_TRUE(other.holding()) << "the start waited until the other process gave up";
    EXPECT_EQ(plat::registryWriteFailure(HKEY_CURRENT_USER), "the file is in use by another process");
    EXPECT_EQ(queryText(HKEY_CURRENT_USER, "txBusy"), "before");
    // While the other process stays, a start tries once.
    const auto again = std::chrono::steady_clock::now();
    EXPECT_EQ(plat::RegistryTransaction(HKEY_CURRENT_USER).commit(), 1016);
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(500));

    other.release();
    plat::RegistryTransaction transaction(HKEY_CURRENT_USER);
    EXPECT_EQ(setText(HKEY_CURRENT_USER, "txBusy", "after"), ERROR_SUCCESS);
    EXPECT_EQ(transaction.commit(), ERROR_SUCCESS);
    EXPECT_EQ(plat::registryWriteFailure(HKEY_CURRENT_USER), "");
    EXPECT_EQ(queryText(HKEY_CURRENT_USER, "txBusy"), "after");
}

// A transaction that waits in full outlasts another process's hold of a few seconds, also after a
// brief start gave up on it and put the next ones into trying once: the last save of a window has
// no next one. Once the hold has ended, nothing says that the file is in use, nor that its log
// must stay beside it.
TEST(RegistryTransaction, AFullWaitOutlastsAHoldOfSeconds)
{
    ASSERT_EQ(setText(HKEY_CURRENT_USER, "txHold", "before"), ERROR_SUCCESS);
    vnt::test::HeldDatabase other(plat::registryUserFile());
    ASSERT_TRUE(other.holding());
    EXPECT_EQ(plat::RegistryTransaction(HKEY_CURRENT_USER).commit(), 1016);
    EXPECT_EQ(plat::registryUnmergedLog(HKEY_CURRENT_USER), "the file is in use by another process");
    const auto start = std::chrono::steady_clock::now();
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        other.release();
    });
    {
        plat::RegistryTransaction transaction(HKEY_CURRENT_USER, plat::RegistryWait::full);
        EXPECT_EQ(setText(HKEY_CURRENT_USER, "txHold", "after"), ERROR_SUCCESS);
        EXPECT_EQ(transaction.commit(), ERROR_SUCCESS);
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    releaser.join();
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_EQ(plat::registryWriteFailure(HKEY_CURRENT_USER), "");
    EXPECT_EQ(plat::registryUnmergedLog(HKEY_CURRENT_USER), "");
    EXPECT_TRUE(plat::registryClose().empty());
    EXPECT_EQ(queryText(HKEY_CURRENT_USER, "txHold"), "after");
}

// A change refused while another process held the file, which has let it go since: its log is
// not said to be kept by a file in use, and goes into the file at the close.
TEST(RegistryTransaction, AHoldThatEndedKeepsNoLog)
{
    ASSERT_EQ(setText(HKEY_CURRENT_USER, "txHeldOnce", "stored"), ERROR_SUCCESS);
    {
        vnt::test::HeldDatabase other(plat::registryUserFile());
        ASSERT_TRUE(other.holding());
        EXPECT_EQ(plat::RegistryTransaction(HKEY_CURRENT_USER).commit(), 1016);
    }
    EXPECT_EQ(plat::registryWriteFailure(HKEY_CURRENT_USER), "the file is in use by another process");
    EXPECT_EQ(plat::registryUnmergedLog(HKEY_CURRENT_USER), "");
    EXPECT_TRUE(plat::registryClose().empty());
    EXPECT_FALSE(std::filesystem::exists(plat::registryUserFile() + "-wal"));
    EXPECT_EQ(queryText(HKEY_CURRENT_USER, "txHeldOnce"), "stored");
}

// Two threads, each in transactions on one database that call on the other, the one on the user
// database and the other on the machine database, over and over: they end, and every change is
// stored. Each transaction had held its own database's lock and waited for the other's.
TEST(RegistryTransaction, TransactionsOnBothDatabasesCallingAcrossEnd)
{
    testsupport::Watchdog dog(std::chrono::seconds(60), "two threads in transactions calling across the databases");
    Key user, machine;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Across", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &user, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Across", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &machine, nullptr),
        ERROR_SUCCESS);
    constexpr int kRounds = 50;
    const auto crossing = [&](HKEY root, HKEY own, HKEY other, const char* name) {
        for (int i = 1; i <= kRounds; ++i) {
            plat::RegistryTransaction transaction(root);
            EXPECT_EQ(setText(own, name, std::to_string(i)), ERROR_SUCCESS);
            // The other thread's transaction starts meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(setText(other, name, std::to_string(i)), ERROR_SUCCESS);
            EXPECT_EQ(transaction.commit(), ERROR_SUCCESS);
        }
    };
    std::thread fromUser(crossing, HKEY_CURRENT_USER, HKEY(user), HKEY(machine), "fromUser");
    std::thread fromMachine(crossing, HKEY_LOCAL_MACHINE, HKEY(machine), HKEY(user), "fromMachine");
    fromUser.join();
    fromMachine.join();
    for (HKEY key : {HKEY(user), HKEY(machine)})
        for (const char* name : {"fromUser", "fromMachine"})
            EXPECT_EQ(queryText(key, name), std::to_string(kRounds)) << name;
}

// A thread's read transaction reads through the thread's transaction on the same database: it
// sees the transaction's change before the commit, what was stored after it, and what was stored
// before once a transaction was given up.
TEST(RegistryTransaction, AReadTransactionSeesItsThreadsTransaction)
{
    DWORD one = 1, two = 2, three = 3;
    const auto number = [](DWORD& n) { return reinterpret_cast<const BYTE*>(&n); };
    const auto read = [] {
        DWORD value = 0, size = sizeof value;
        const LONG rc = RegQueryValueExA(HKEY_CURRENT_USER, "txOwnTx", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        return rc == ERROR_SUCCESS ? int(value) : -int(rc);
    };
    ASSERT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "txOwnTx", 0, REG_DWORD, number(one), 4), ERROR_SUCCESS);
    plat::RegistryReadTransaction reading(HKEY_CURRENT_USER);
    EXPECT_EQ(read(), 1);
    {
        plat::RegistryTransaction transaction(HKEY_CURRENT_USER);
        ASSERT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "txOwnTx", 0, REG_DWORD, number(two), 4), ERROR_SUCCESS);
        EXPECT_EQ(read(), 2) << "inside";
        EXPECT_EQ(transaction.commit(), ERROR_SUCCESS);
        EXPECT_EQ(read(), 2) << "just after the commit";
    }
    EXPECT_EQ(read(), 2) << "after";
    {
        plat::RegistryTransaction transaction(HKEY_CURRENT_USER);
        ASSERT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "txOwnTx", 0, REG_DWORD, number(three), 4), ERROR_SUCCESS);
        EXPECT_EQ(read(), 3) << "inside, not to be committed";
    }
    EXPECT_EQ(read(), 2) << "given up";
}

// Opening a file made before only reads it: a program that starts while another process holds
// the machine file's write lock finds its classes at once.
TEST(Registry, OpeningAFileHeldByAnotherProcessOnlyReadsIt)
{
    Key made;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "Held.Here", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr),
        ERROR_SUCCESS);
    plat::registryClose();
    vnt::test::HeldDatabase other(plat::registryMachineFile());
    ASSERT_TRUE(other.holding());
    Key found;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Held.Here", 0, KEY_READ, &found), ERROR_SUCCESS);
    EXPECT_TRUE(other.holding()) << "the open waited until the other process gave up";
}

TEST(Registry, ClassesRootIsItsOwnHiveWithTheMimeDatabase)
{
    Key cp;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "MIME\\Database\\Codepage\\65001", 0, KEY_READ, &cp), ERROR_SUCCESS);
    EXPECT_EQ(queryText(cp, "BodyCharset"), "utf-8");
    Key latin;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "MIME\\Database\\Charset\\ISO-8859-1", 0, KEY_READ, &latin),
        ERROR_SUCCESS);
    DWORD type, cpNumber = 0, size = 4;
    ASSERT_EQ(RegQueryValueExA(latin, "InternetEncoding", nullptr, &type, reinterpret_cast<BYTE*>(&cpNumber), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_DWORD);
    EXPECT_EQ(cpNumber, 28591u);
    Key alias;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "MIME\\Database\\Charset\\latin1", 0, KEY_READ, &alias), ERROR_SUCCESS);
    EXPECT_EQ(queryText(alias, "AliasForCharset"), "iso-8859-1");
    for (auto [ext, type] : {std::pair{".jpg", "image/jpeg"}, {".JPEG", "image/jpeg"}, {".txt", "text/plain"},
             {".htm", "text/html"}}) {
        Key k;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ext, 0, KEY_READ, &k), ERROR_SUCCESS) << ext;
        EXPECT_EQ(queryText(k, "Content Type"), type);
    }

    Key cls;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "Only.Here", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &cls, nullptr),
        ERROR_SUCCESS);
    HKEY h = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\Only.Here", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Only.Here", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, StoresFollowTheConfigurationFolder)
{
    namespace fs = std::filesystem;
    Key key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Here", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    EXPECT_TRUE(fs::exists(plat::registryUserFile()));
    EXPECT_EQ(fs::path(plat::registryUserFile()).parent_path(), fs::path(plat::registryMachineFile()).parent_path());
    EXPECT_NE(plat::registryUserFile().find(vnt::test::testHome().string()), std::string::npos);

    const std::string home = vnt::test::testHome().string();
    const std::string other = home + "/other";
    fs::create_directories(other);
    setenv("VANTREL_HOME", other.c_str(), 1);
    HKEY h = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Here", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
    // The machine store may be named on its own.
    const std::string machine = home + "/machine.db";
    setenv("VANTREL_MACHINE_REGISTRY", machine.c_str(), 1);
    Key m;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\M", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m, nullptr),
        ERROR_SUCCESS);
    EXPECT_TRUE(fs::exists(machine));
    unsetenv("VANTREL_MACHINE_REGISTRY");
    setenv("VANTREL_HOME", home.c_str(), 1);
    Key back;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Here", 0, KEY_READ, &back), ERROR_SUCCESS);
}

// A database whose file is not there holds what a new file is made with: its roots, and in the
// machine database the MIME keys. The removal of another key, a tree or a value finds nothing and
// makes no file, nor its folder; so does a look for another key in the machine database. A MIME
// key is found, in the file made then; a look into the user's database makes its file.
TEST(Registry, WhatANewFileWouldNotHoldIsFoundMissingWithoutMakingIt)
{
    namespace fs = std::filesystem;
    const std::string home = vnt::test::testHome().string();
    const std::string unused = home + "/unused";
    fs::create_directories(unused);
    setenv("VANTREL_HOME", unused.c_str(), 1);
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        HKEY h = nullptr;
        if (root != HKEY_CURRENT_USER) {
            EXPECT_EQ(RegOpenKeyExA(root, "PicFlorvaneFile\\shell", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
            EXPECT_EQ(RegOpenKeyExA(root, "MIME\\Database\\Charset\\koi8-r", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
        }
        EXPECT_EQ(RegDeleteKeyA(root, ".picf"), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(RegDeleteTreeA(root, "PicFlorvaneFile"), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(RegDeleteValueA(root, "execPath"), ERROR_FILE_NOT_FOUND);
    }
    EXPECT_TRUE(fs::is_empty(unused));

    Key latin;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "mime\\DATABASE\\charset\\Latin1", 0, KEY_READ, &latin), ERROR_SUCCESS);
    EXPECT_TRUE(fs::exists(plat::registryMachineFile()));
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ".picf"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ".picf"), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(fs::exists(plat::registryUserFile()));
    HKEY h = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(fs::exists(plat::registryUserFile()));
    plat::registryClose();
    setenv("VANTREL_HOME", home.c_str(), 1);
}

// The range of SQLite's shared lock in a database file (SHARED_FIRST, SHARED_SIZE).
constexpr off_t kSharedFirst = 0x40000002;
constexpr off_t kSharedSize = 510;

struct flock sharedRange(short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kSharedFirst;
    lock.l_len = kSharedSize;
    return lock;
}

// Whether a connection of this process holds its shared lock on the database: another process
// cannot take the range for writing.
bool sharedLockHeldHere(const std::string& path)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(path.c_str(), O_RDWR);
        struct flock lock = sharedRange(F_WRLCK);
        _exit(fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// A child process that holds what SQLite takes on a database before it opens the log and maps
// the log's index: a read lock on the range of its shared lock. It holds it until the test ends.
class SharedLockHolder {
public:
    explicit SharedLockHolder(const std::string& path)
    {
        int ready[2];
        if (pipe(ready) != 0 || pipe(m_hold) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            close(m_hold[1]);
            const int fd = open(path.c_str(), O_RDWR);
            struct flock lock = sharedRange(F_RDLCK);
            const char locked = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
            if (write(ready[1], &locked, 1) != 1)
                _exit(1);
            char end;
            while (read(m_hold[0], &end, 1) > 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(m_hold[0]);
        char locked = 'n';
        m_holding = read(ready[0], &locked, 1) == 1 && locked == 'y';
        close(ready[0]);
    }
    ~SharedLockHolder()
    {
        close(m_hold[1]);
        if (m_pid > 0)
            waitpid(m_pid, nullptr, 0);
    }
    SharedLockHolder(const SharedLockHolder&) = delete;
    SharedLockHolder& operator=(const SharedLockHolder&) = delete;

    bool holding() const { return m_holding; }

private:
    pid_t m_pid = -1;
    int m_hold[2] = {-1, -1};
    bool m_holding = false;
};

// A start that failed for want of room removes the registry files that it made, with their log
// and its index, but not while any connection uses them: one of another process (a sqlite3 shell
// reading or writing, or a connection that holds its shared lock on the database and has not yet
// mapped the log's index), or a read transaction of this process, whose locks closing the files
// would end. Files made before stay.
TEST(Registry, TheFilesItMadeAreRemovedOnlyWhenNothingUsesThem)
{
    namespace fs = std::filesystem;
    using vnt::test::HeldDatabase;
    enum class User { nobody, reader, writer, sharedLock, readTransaction, madeBefore };
    const struct {
        const char* name;
        User user;
    } cases[] = {
        {"nothing uses them", User::nobody},
        {"another process reads", User::reader},
        {"another process writes", User::writer},
        {"another process holds the shared lock", User::sharedLock},
        {"a read transaction of this process", User::readTransaction},
        {"made before", User::madeBefore},
    };
    const std::string home = vnt::test::testHome().string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = home + "/made-" + std::to_string(int(c.user));
        fs::create_directories(folder);
        setenv("VANTREL_HOME", folder.c_str(), 1);
        ASSERT_EQ(setText(HKEY_CURRENT_USER, "made", "here"), ERROR_SUCCESS);
        const std::string file = plat::registryUserFile();
        if (c.user == User::madeBefore) {
            // A store made while the file holds a database: the file is not this store's.
            setenv("VANTREL_HOME", home.c_str(), 1);
            EXPECT_EQ(setText(HKEY_CURRENT_USER, "away", "there"), ERROR_SUCCESS);
            setenv("VANTREL_HOME", folder.c_str(), 1);
            EXPECT_EQ(queryText(HKEY_CURRENT_USER, "made"), "here");
        }
        std::unique_ptr<HeldDatabase> held;
        if (c.user == User::reader || c.user == User::writer) {
            held = std::make_unique<HeldDatabase>(file, c.user == User::reader ? HeldDatabase::Hold::read
                                                                                : HeldDatabase::Hold::write);
            ASSERT_TRUE(held->holding());
        }
        std::unique_ptr<SharedLockHolder> locker;
        if (c.user == User::sharedLock) {
            locker = std::make_unique<SharedLockHolder>(file);
            ASSERT_TRUE(locker->holding());
        }
        std::unique_ptr<plat::RegistryReadTransaction> reading;
        if (c.user == User::readTransaction) {
            reading = std::make_unique<plat::RegistryReadTransaction>(HKEY_CURRENT_USER);
            EXPECT_EQ(queryText(HKEY_CURRENT_USER, "made"), "here");
        }
        plat::registryRemoveNewFiles();
        const bool removed = c.user == User::nobody;
        EXPECT_EQ(fs::exists(file), !removed);
        if (removed) {
            EXPECT_FALSE(fs::exists(file + "-wal"));
            EXPECT_FALSE(fs::exists(file + "-shm"));
        }
        if (reading) {
            EXPECT_TRUE(sharedLockHeldHere(file)) << "its connection keeps its lock";
            reading.reset();
        }
        held.reset();
        locker.reset();
        EXPECT_EQ(queryText(HKEY_CURRENT_USER, "made"), removed ? "(error 2)" : "here");
        plat::registryClose();
    }
    setenv("VANTREL_HOME", home.c_str(), 1);
}

// Starts the writer helper with its output on a pipe, in home when one is given (the registry of
// this process stays where it is), as the user given, its standard error on the pipe too when asked,
// from the folder given; answers its pid and the pipe's read end.
pid_t startWriter(const char* tag, int count, FILE** out, const char* home = nullptr, uid_t user = geteuid(),
    bool withErrors = false, const std::string& folder = VNT_BIN_DIR)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        if (withErrors)
            dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        if (home)
            setenv("VANTREL_HOME", home, 1);
        if (user != geteuid() && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0))
            _exit(126);
        std::string program = folder + "/plat_helper_registry_writer";
        std::string n = std::to_string(count);
        execl(program.c_str(), program.c_str(), "Software\\Shared", tag, n.c_str(), (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    *out = fdopen(fds[0], "r");
    return pid;
}

int waitExit(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RegistryProcesses, TwoWritersAtOnceLoseNothing)
{
    FILE* outA;
    FILE* outB;
    pid_t a = startWriter("A", 1000, &outA);
    pid_t b = startWriter("B", 1000, &outB);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    char line[64];
    int linesA = 0, linesB = 0;
    while (std::fgets(line, sizeof line, outA))
        ++linesA;
    while (std::fgets(line, sizeof line, outB))
        ++linesB;
    fclose(outA);
    fclose(outB);
    EXPECT_EQ(waitExit(a), 0);
    EXPECT_EQ(waitExit(b), 0);
    EXPECT_EQ(linesA, 1000);
    EXPECT_EQ(linesB, 1000);

    Key key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_READ, &key), ERROR_SUCCESS);
    std::string last = queryText(key, "shared");
    EXPECT_TRUE(last == "A-999" || last == "B-999") << last;
    DWORD count = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                  nullptr, nullptr),
        ERROR_SUCCESS);
    EXPECT_EQ(count, 2001u);
    for (const char* name : {"A999", "B999", "A0", "B500"}) {
        DWORD type, size = 4, v = 0;
        EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS) << name;
    }
}

TEST(RegistryProcesses, KilledWriterLeavesEveryCompletedCall)
{
    FILE* out;
    pid_t pid = startWriter("K", 1000000, &out);
    ASSERT_GT(pid, 0);
    char line[64];
    long last = -1;
    while (last < 300 && std::fgets(line, sizeof line, out))
        last = std::strtol(line, nullptr, 10);
    kill(pid, SIGKILL);
    // Lines already written before the kill report calls that returned too.
    while (std::fgets(line, sizeof line, out))
        last = std::strtol(line, nullptr, 10);
    fclose(out);
    waitExit(pid);
    ASSERT_GE(last, 300);

    Key key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_READ, &key), ERROR_SUCCESS);
    for (long i = 0; i <= last; ++i) {
        std::string name = "K" + std::to_string(i);
        DWORD type = 0, size = 4, v = 0xFFFFFFFF;
        ASSERT_EQ(RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS)
            << name;
        ASSERT_EQ(v, (DWORD)i);
    }
    // The store takes writes again.
    EXPECT_EQ(setText(HKEY_CURRENT_USER, "after", "kill"), ERROR_SUCCESS);
}

// A person who made the registry file read-only, then writable again: the run between only read it,
// and SQLite made the log and its index as it found the file, read-only. That run's end tells of no
// log kept beside the file, which holds nothing; the next run stores its changes, where it refused
// each one as a read-only file's and lost them.
TEST(RegistryProcesses, AFileMadeWritableAgainTakesChangesAfterARunThatCouldOnlyReadIt)
{
    namespace fs = std::filesystem;
    // Root writes into a read-only file: the writer runs as another user then.
    const uid_t user = geteuid() == 0 ? 65534 : geteuid();
    const vnt::test::FolderForAnotherUser folder;
    const fs::path& home = folder.path();
    ASSERT_EQ(::chown(home.c_str(), user, user), 0);
    // That user may not enter the build folder (a checkout in a home folder of mode 0700): it runs
    // a copy of the writer, beside the library that the copy loads.
    const fs::path bin = home / "bin";
    fs::create_directories(bin);
    for (const char* name : {"plat_helper_registry_writer", "libVntPlatform.so"})
        fs::copy_file(fs::path(VNT_BIN_DIR) / name, bin / name);
    std::string told;
    auto write = [&] {
        FILE* out = nullptr;
        const pid_t pid = startWriter("R", 1, &out, home.c_str(), user, true, bin);
        told.clear();
        char line[1024];
        while (out && std::fgets(line, sizeof line, out))
            told += line;
        if (out)
            fclose(out);
        return waitExit(pid);
    };
    const std::string file = (home / "config" / "registry-user.db").string();
    ASSERT_EQ(write(), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    EXPECT_EQ(write(), 1) << "a read-only file took a change";
    EXPECT_EQ(told.find("could not take in its latest changes"), std::string::npos) << told;
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    EXPECT_EQ(write(), 0) << told;
}

// A process that ends normally leaves a file that holds everything by itself, as a backup or a
// move copies it, and its log stays small on the way.
TEST(RegistryProcesses, AWriterThatEndsLeavesItsFileWholeAndItsLogSmallMeanwhile)
{
    namespace fs = std::filesystem;
    const fs::path own = vnt::test::testHome() / "own";
    const fs::path file = own / "config" / "registry-user.db";
    const fs::path log = file.string() + "-wal";
    FILE* out;
    pid_t pid = startWriter("W", 1000, &out, own.c_str());
    ASSERT_GT(pid, 0);
    char line[64];
    int lines = 0;
    std::uintmax_t largestLog = 0;
    std::error_code error;
    while (std::fgets(line, sizeof line, out)) {
        ++lines;
        const std::uintmax_t size = fs::file_size(log, error);
        if (!error)
            largestLog = std::max(largestLog, size);
    }
    fclose(out);
    ASSERT_EQ(waitExit(pid), 0);
    ASSERT_EQ(lines, 1000);
    EXPECT_LT(largestLog, 1u << 20);
    EXPECT_TRUE(!fs::exists(log) || fs::file_size(log) <= 4 * 4096) << fs::file_size(log);

    const fs::path copy = vnt::test::testHome() / "copy";
    fs::create_directories(copy / "config");
    fs::copy_file(file, copy / "config" / "registry-user.db");
    setenv("VANTREL_HOME", copy.c_str(), 1);
    Key key;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD count = 0;
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                  nullptr, nullptr),
        ERROR_SUCCESS);
    EXPECT_EQ(count, 1001u);
    EXPECT_EQ(queryText(key, "shared"), "W-999");
    setenv("VANTREL_HOME", vnt::test::testHome().c_str(), 1);
}

// The value's text in the user file copied alone into a home of its own, as a backup copies it.
std::string textInFileAlone(const char* name)
{
    namespace fs = std::filesystem;
    const fs::path copy = vnt::test::testHome() / "alone";
    fs::remove_all(copy);
    fs::create_directories(copy / "config");
    fs::copy_file(plat::registryUserFile(), copy / "config" / "registry-user.db");
    setenv("VANTREL_HOME", copy.c_str(), 1);
    const std::string text = queryText(HKEY_CURRENT_USER, name);
    setenv("VANTREL_HOME", vnt::test::testHome().c_str(), 1);
    return text;
}

// Another process reading the user file as it was before the last change (a sqlite3 shell in
// BEGIN; SELECT, a backup) keeps that change in the log. The close waits for the reader's end and
// merges the log; a reader that stays past ten seconds is told, the log named, once, and the
// change waits in the log for a close after the reader's end.
TEST(RegistryProcesses, TheCloseWaitsForAReaderOfAnotherProcessAndLosesNothing)
{
    using namespace std::chrono;
    const std::string file = plat::registryUserFile();
    for (const bool readerStays : {false, true}) {
        SCOPED_TRACE(readerStays ? "the reader stays" : "the reader ends");
        ASSERT_EQ(setText(HKEY_CURRENT_USER, "readOver", "before"), ERROR_SUCCESS);
        vnt::test::HeldDatabase reader(file, vnt::test::HeldDatabase::Hold::read);
        ASSERT_TRUE(reader.holding());
        const std::string latest = readerStays ? "kept" : "merged";
        ASSERT_EQ(setText(HKEY_CURRENT_USER, "readOver", latest), ERROR_SUCCESS);
        const auto start = steady_clock::now();
        std::thread releaser([&] {
            if (readerStays)
                return;
            std::this_thread::sleep_for(milliseconds(300));
            reader.release();
        });
        const std::vector<std::string> told = plat::registryClose();
        const auto waited = steady_clock::now() - start;
        releaser.join();
        if (!readerStays) {
            EXPECT_TRUE(told.empty()) << told.front();
            EXPECT_GE(waited, milliseconds(250));
        } else {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_NE(told[0].find("(another process is reading it): they are kept in " + file + "-wal"),
                std::string::npos) << told[0];
            EXPECT_GE(waited, milliseconds(9900));
            // Told once, it is not waited for again, as the process's end closes once more.
            EXPECT_EQ(queryText(HKEY_CURRENT_USER, "readOver"), latest);
            const auto again = steady_clock::now();
            EXPECT_TRUE(plat::registryClose().empty());
            EXPECT_LT(steady_clock::now() - again, seconds(2));
            reader.release();
            EXPECT_EQ(queryText(HKEY_CURRENT_USER, "readOver"), latest);
            EXPECT_TRUE(plat::registryClose().empty());
        }
        EXPECT_EQ(textInFileAlone("readOver"), latest);
    }
}

// The hand-over at a second start: the one that ends leaves the log to the process that still
// has the file open, which goes on reading and writing it.
TEST(RegistryProcesses, AWriterThatEndsBesideAnotherUserOfTheFileLeavesItUndisturbed)
{
    ASSERT_EQ(setText(HKEY_CURRENT_USER, "before", "it"), ERROR_SUCCESS);
    FILE* out;
    pid_t pid = startWriter("E", 300, &out);
    ASSERT_GT(pid, 0);
    char line[64];
    while (std::fgets(line, sizeof line, out)) {
    }
    fclose(out);
    ASSERT_EQ(waitExit(pid), 0);

    Key key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(queryText(key, "shared"), "E-299");
    EXPECT_EQ(setText(key, "after", "it"), ERROR_SUCCESS);
    EXPECT_EQ(queryText(key, "after"), "it");
    EXPECT_EQ(queryText(HKEY_CURRENT_USER, "before"), "it");
}

} // namespace
