#include "HelperProcess.h"

#include "kernel/NamedObjects.h"

#include "plat/errors.h"
#include "plat/folders.h"
#include "plat/handles.h"
#include "plat/mapping.h"
#include "plat/named.h"
#include "plat/sync.h"
#include "testsupport/TestHome.h"
#include "testsupport/TimeFactor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(NamedSharing, EventHeldByAnotherProcessExistsUntilThatProcessDies)
{
    HelperProcess helper("named_objects", {"event", "E"});
    ASSERT_EQ(helper.line(), "ready");
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, "E");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    CloseHandle(event);

    // Killed outright, it leaves nothing that looks alive.
    helper.kill9();
    event = CreateEventA(nullptr, TRUE, FALSE, "E");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    CloseHandle(event);
}

TEST(NamedSharing, OtherProcessSetsAnEventWaitedOnWithLocalOnes)
{
    HANDLE local = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE named = CreateEventA(nullptr, FALSE, FALSE, "vnt.sharing.set");
    HANDLE both[2] = {local, named};
    HelperProcess helper("named_objects", {"set", "vnt.sharing.set"});
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, testsupport::scaledMs(10000)), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(helper.line(), "ok");
    EXPECT_EQ(helper.wait(), 0);
    EXPECT_EQ(WaitForSingleObject(named, 0), WAIT_TIMEOUT); // auto reset
    CloseHandle(local);
    CloseHandle(named);
}

TEST(NamedSharing, SemaphoreRaisedByAnotherProcessWakesTheWaiter)
{
    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, "vnt.sharing.sem");
    ASSERT_NE(semaphore, nullptr);
    HelperProcess helper("named_objects", {"release", "vnt.sharing.sem"});
    EXPECT_EQ(WaitForSingleObject(semaphore, testsupport::scaledMs(10000)), WAIT_OBJECT_0);
    EXPECT_EQ(helper.line(), "ok 0");
    EXPECT_EQ(helper.wait(), 0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
    CloseHandle(semaphore);
}

TEST(NamedSharing, MutexLeftHeldByAnEndedProcessIsAbandoned)
{
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "vnt.sharing.mutex");
    ASSERT_NE(mutex, nullptr);
    HelperProcess helper("named_objects", {"take", "vnt.sharing.mutex"});
    ASSERT_EQ(helper.line(), "ready");
    EXPECT_EQ(helper.wait(), 0);
    EXPECT_EQ(WaitForSingleObject(mutex, testsupport::scaledMs(10000)), WAIT_ABANDONED);
    // Ours now, recursively; another release than ours fails.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));
    CloseHandle(mutex);
}

TEST(NamedSharing, TwoProcessesSeeEachOthersWritesUntilTheLastHolderCloses)
{
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 2 * 65536, "vnt.sharing.map");
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    std::strcpy(view, "from the parent");
    HelperProcess helper("named_objects", {"mapping", "vnt.sharing.map"});
    EXPECT_EQ(helper.line(), "ok");
    EXPECT_EQ(helper.wait(), 0);
    EXPECT_STREQ(view + 65536, "from the helper");

    // The view alone keeps it alive; then it is gone.
    CloseHandle(mapping);
    HANDLE again = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, "vnt.sharing.map");
    ASSERT_NE(again, nullptr);
    CloseHandle(again);
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, "vnt.sharing.map"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(NamedSharing, ObjectFilesAreTheOwnersAlone)
{
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, "vnt.sharing.mode");
    ASSERT_NE(event, nullptr);
    bool found = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(vnt::test::testHome())) {
        if (entry.path().filename().string().find("vnt.sharing.mode") == std::string::npos)
            continue;
        found = true;
        struct stat st;
        ASSERT_EQ(stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_TRUE(found);
    CloseHandle(event);
}

// A process that ends at once (_exit) closes none of its handles: the files of the objects that it
// alone held would stay in the runtime folder. Told to let go of them first, it removes those, and
// leaves the one that another process still holds, which goes on working and goes with that
// process's last handle. A thread of it held in the kernel (a look at a hung share) keeps its files
// open past its end, and must not keep its hold with them.
TEST(NamedSharing, AnEndAtOnceLeavesOnlyTheObjectsThatOthersHold)
{
    const struct {
        const char* how;
        const char* command;
    } cases[] = {{"its files close with it", "leave"}, {"its files stay open past its end", "leaveopen"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string name = std::string("vnt.") + c.command;
        HANDLE shared = CreateEventA(nullptr, TRUE, FALSE, (name + ".shared").c_str());
        ASSERT_NE(shared, nullptr);
        HelperProcess helper("named_objects", {c.command, name});
        struct Keeper {
            pid_t pid = 0;
            ~Keeper()
            {
                if (pid > 0)
                    kill(pid, SIGKILL);
            }
        } keeper;
        if (std::string(c.command) == "leaveopen") {
            keeper.pid = std::atoi(helper.line().c_str());
            ASSERT_GT(keeper.pid, 0);
        }
        EXPECT_EQ(helper.line(), "ok");
        EXPECT_EQ(helper.wait(), 0);
        const std::string folder = plat::vantrelFolder(plat::Folder::Runtime);
        const std::string sharedFile = plat::nameFilePath(folder, (name + ".shared").c_str());
        EXPECT_FALSE(std::filesystem::exists(plat::nameFilePath(folder, (name + ".alone").c_str())));
        EXPECT_TRUE(std::filesystem::exists(sharedFile));
        HANDLE again = CreateEventA(nullptr, TRUE, FALSE, (name + ".shared").c_str());
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
        EXPECT_TRUE(SetEvent(again));
        EXPECT_EQ(WaitForSingleObject(shared, 0), WAIT_OBJECT_0);
        CloseHandle(again);
        CloseHandle(shared);
        EXPECT_FALSE(std::filesystem::exists(sharedFile));
    }
}

// Once the files of its lone objects are gone, a process may still close one before its end; by
// then another process may have made a new object of that name, whose file must stay.
TEST(NamedSharing, AHandleClosedAfterItsFileWentLeavesANewerObjectOfTheName)
{
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, "vnt.closeleft.go");
    ASSERT_NE(go, nullptr);
    HelperProcess helper("named_objects", {"closeleft", "vnt.closeleft"});
    ASSERT_EQ(helper.line(), "ready");
    const std::string path = plat::nameFilePath(plat::vantrelFolder(plat::Folder::Runtime), "vnt.closeleft");
    EXPECT_FALSE(std::filesystem::exists(path));
    HANDLE newer = CreateMutexA(nullptr, FALSE, "vnt.closeleft");
    ASSERT_NE(newer, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    EXPECT_TRUE(SetEvent(go));
    EXPECT_EQ(helper.line(), "closed");
    EXPECT_EQ(helper.wait(), 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    CloseHandle(newer);
    EXPECT_FALSE(std::filesystem::exists(path));
    CloseHandle(go);
}

} // namespace
