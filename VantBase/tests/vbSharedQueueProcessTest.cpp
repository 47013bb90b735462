// Shared queues and the message engine between processes: this one and vb_helper_ipcqueue,
// driven through pipes.

#include "vbSharedQueue.h"
#include "vbVantMsgEngine.h"

#include "LogFileReader.h"
#include "vbHelperProcess.h"

#include "plat/folders.h"
#include "plat/thread.h"
#include "testsupport/ManualClock.h"
#include "testsupport/TimeFactor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct QueueHelper : vbtest::HelperProcess {
    QueueHelper() : HelperProcess("vb_helper_ipcqueue", "quit") { }
};

vbSharedQueuePtr openPlainQueue(const char* qname)
{
    // Every queue here lives in the !ProcQueues heap that the helpers also open. The name must be
    // set before Create.
    auto* raw = new vbSharedQueue(0x40000, "!ProcQueues", false, 0x80000, 64, 16384);
    vbSharedQueuePtr q(raw);
    raw->Release();
    q->SetQueueName(qname);
    q->Create();
    return q;
}

bool logHas(const std::string& piece) { return readLogFile().find(piece) != std::string::npos; }

// Counts messages by removing them until Peek finds none.
int drain(vbSharedQueue* q)
{
    int n = 0;
    while (q->Peek(nullptr, nullptr, nullptr, nullptr, true))
        ++n;
    return n;
}

// The same count for a helper's queue, one peek command per message.
int drain(QueueHelper& h)
{
    int n = 0;
    while (h("peek") != "ok none")
        ++n;
    return n;
}

TEST(vbSharedQueueProcesses, TargetsReachTheChosenProcesses)
{
    vbSharedQueuePtr a = openPlainQueue("a");
    QueueHelper b, c;
    // The helper answers with its pid once its queue is in the chain.
    ASSERT_EQ(b("queue !ProcQueues b"), "ok " + std::to_string(b.pid()));
    ASSERT_EQ(c("queue !ProcQueues c"), "ok " + std::to_string(c.pid()));
    // Busy bytes with only the three queue records. Later checks expect this count again once
    // posted data is freed.
    const int64_t records = a->GetBusyByteCount();
    const std::string byPid = "processid:" + std::to_string(b.pid());
    struct Case {
        const char* target;
        int reached, atA, atB, atC;
    };
    // Null reaches every queue but the poster's; kSelf reaches only the poster's; kAll reaches all
    // three; a name or processid: pid reaches just that queue. The poster's own name reaches it
    // only in the marked form, never plain.
    const Case cases[] = {
        {nullptr, 2, 0, 1, 1},
        {vbSharedQueue::kSelf, 1, 1, 0, 0},
        {vbSharedQueue::kAll, 3, 1, 1, 1},
        {"b", 1, 0, 1, 0},
        {byPid.c_str(), 1, 0, 1, 0},
        {"\xA7" "a", 1, 1, 0, 0},
        {"a", 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        // Special targets are small pointer values at or below kAll, so they are printed as
        // numbers rather than read as strings.
        const std::string what = k.target > vbSharedQueue::kAll ? k.target : std::to_string(uintptr_t(k.target));
        EXPECT_EQ(a->Post(k.target, 0xC010, 1, 2), k.reached) << what;
        EXPECT_EQ(drain(a.Get()), k.atA) << what;
        EXPECT_EQ(drain(b), k.atB) << what;
        EXPECT_EQ(drain(c), k.atC) << what;
    }
    // One block for all three; free once every one has taken it.
    EXPECT_EQ(a->Post(vbSharedQueue::kAll, 0xC011, "shared", 7, 3, 4), 3);
    EXPECT_EQ(b("peek"), "ok 49169 3 4 shared");
    EXPECT_EQ(c("peek"), "ok 49169 3 4 shared");
    vbSharedMemPtr data;
    // The shared data block is freed only after the third queue has taken it and this process has
    // dropped its pointer.
    ASSERT_TRUE(a->Peek(nullptr, &data, nullptr, nullptr, true));
    data = nullptr;
    EXPECT_EQ(a->GetBusyByteCount(), records);
    EXPECT_EQ(a->Check(), 0);
    // A post from another process.
    EXPECT_EQ(b("post @a 49170 5 6 from b"), "ok 1");
    ULONG id = 0, v1 = 0, v2 = 0;
    ASSERT_TRUE(a->Peek(&id, &data, &v1, &v2, true));
    EXPECT_EQ(id, 49170u);
    vbMemLock ml(data.Get());
    EXPECT_STREQ(static_cast<const char*>(static_cast<void*>(ml)), "from b");
}

TEST(vbSharedQueueProcesses, ADeadProcessIsMarkedThenCleanedWithItsData)
{
    vbSharedQueuePtr a = openPlainQueue("a");
    const int64_t alone = a->GetBusyByteCount();
    QueueHelper b;
    ASSERT_EQ(b("queue !ProcQueues b"), "ok " + std::to_string(b.pid()));
    // This message's 8-byte data block stays pending in b's queue.
    EXPECT_EQ(a->Post("b", 0xC012, "pending", 8, 0, 0), 1);
    const pid_t pid = b.pid();
    b.kill();
    // b's record is still in the chain but its wake-up event is gone, so the post reaches nothing
    // and logs an error.
    EXPECT_EQ(a->Post("b", 0xC012, 0, 0), 0);
    EXPECT_TRUE(logHas("ERROR: vbSharedQueue('!ProcQueues')::post() : event doesn't exist for processid="
        + std::to_string(pid)));
    // With its owner dead, the record is removed and its pending data freed: the log shows
    // processId 0, and busy bytes fall back to a alone.
    EXPECT_TRUE(a->CleanQlist());
    EXPECT_TRUE(logHas("INFO: vbSharedQueue('!ProcQueues')::CleanQlist() : q deleted : name=b, processId=0, lastAccess="));
    EXPECT_EQ(a->GetBusyByteCount(), alone);
    EXPECT_EQ(a->Check(), 0);
}

// Whether the runtime folder holds the file of the wake-up event of pid's queue.
bool queueEventFileExists(pid_t pid)
{
    // The event file's name ends in .VantrelQ followed by the pid.
    const std::string tail = ".VantrelQ" + std::to_string(pid);
    std::error_code error;
    // The error_code overload turns a missing folder into an empty loop and a false answer.
    for (const auto& entry : std::filesystem::directory_iterator(plat::vantrelFolder(plat::Folder::Runtime), error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
            return true;
    }
    return false;
}

TEST(vbSharedQueueProcesses, AnOpeningRemovesTheEventsOfKilledProcessesOnly)
{
    QueueHelper killed, live;
    ASSERT_EQ(killed("queue !ProcQueues killed"), "ok " + std::to_string(killed.pid()));
    ASSERT_EQ(live("queue !ProcQueues live"), "ok " + std::to_string(live.pid()));
    const pid_t gone = killed.pid();
    killed.kill();
    ASSERT_TRUE(queueEventFileExists(gone)) << "a killed process closes nothing";
    ASSERT_TRUE(queueEventFileExists(live.pid()));

    // Opening a queue removes the event files of processes that are gone.
    vbSharedQueuePtr a = openPlainQueue("a");
    EXPECT_FALSE(queueEventFileExists(gone));
    EXPECT_TRUE(queueEventFileExists(live.pid()));
    EXPECT_TRUE(queueEventFileExists(getpid()));
    EXPECT_EQ(a->Post("live", 0xC014, 1, 0), 1);
    // 49172 is 0xC014.
    EXPECT_EQ(live("peek"), "ok 49172 1 0 -");
}

TEST(vbSharedQueueProcesses, AnIdleProcessIsUnlinkedAndComesBack)
{
    vnt::test::ManualClock clock;
    vbSharedQueuePtr a = openPlainQueue("a");
    QueueHelper b;
    ASSERT_EQ(b("queue !ProcQueues b"), "ok " + std::to_string(b.pid()));
    // 21 minutes pass on the manual clock. a's Peek then refreshes only a's own access time.
    clock.advance(21 * 60 * 1000);
    a->Peek(nullptr, nullptr, nullptr, nullptr, false);
    // b's process still lives, so its record leaves the chain without being freed, and CleanQlist
    // reports false.
    EXPECT_FALSE(a->CleanQlist());
    EXPECT_TRUE(logHas("INFO: vbSharedQueue('!ProcQueues')::CleanQlist() : q deleted but not freed : name=b, processId="
        + std::to_string(b.pid()) + ", lastAccess="));
    // An unlinked record receives nothing.
    EXPECT_EQ(a->Post("b", 0xC013, 1, 0), 0);
    // Its next read links a new record.
    EXPECT_EQ(b("peek"), "ok none");
    EXPECT_EQ(a->Post("b", 0xC013, 2, 0), 1);
    EXPECT_EQ(b("peek"), "ok 49171 2 0 -");
    EXPECT_EQ(b("check"), "ok 0");
}

TEST(vbSharedQueueProcesses, EngineMessagesBothWays)
{
    vbUseEngineCenter use(&g_vbEngineCenter, false);
    vbExtraMsg valueMsg("KVX Test value message");
    vbExtraDataMsg dataMsg("KVX Test data message");
    QueueHelper b;
    ASSERT_EQ(b("engine childq"), "ok");
    EXPECT_EQ(b("epost - value 1 2"), "ok 0"); // nobody else yet
    // The parent's queue is named before its first post.
    g_vbVantMsgEngine.SetQueueName("parentq");
    EXPECT_EQ(g_vbVantMsgEngine.Post("childq", valueMsg, 7, 8), 1);
    EXPECT_EQ(g_vbVantMsgEngine.Post("childq", dataMsg, "hello", 6, 9, 10), 1);
    // The helper reports both messages in order, the data message with its text.
    EXPECT_EQ(b("got 2"), "ok value 7 8;data 9 10 hello");

    // From the child: delivered here on the engine thread, the block freed after the call.
    struct Sink : vbBase {
        void onData(vbVantDataCb&, vbSharedMem* block, DWORD v1, DWORD v2)
        {
            vbMemLock ml(block);
            text = static_cast<const char*>(static_cast<void*>(ml));
            thread = GetCurrentThreadId();
            // Last: the test reads the others once it sees this.
            values = v1 * 1000 + v2;
        }
        std::string text;
        // Atomic, so once the polling thread sees a non-zero value it also sees text and thread as
        // written before it.
        std::atomic<DWORD> values{0};
        DWORD thread = 0;
    } sink;
    // Routes dataMsg messages to sink.onData.
    vbVantDataCb cb(1, &dataMsg, vbVANTDATACB(&sink, &Sink::onData), true);
    const int64_t records = g_vbVantMsgEngine.GetQueue()->GetBusyByteCount();
    EXPECT_EQ(b("epost parentq data 11 12 to parent"), "ok 1");
    // Polls every 10 ms, up to 1000 times scaled by the time factor: about 10 s at factor one.
    for (int i = 0; i < 1000 * testsupport::timeFactor() && sink.values == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // 11 * 1000 + 12.
    EXPECT_EQ(sink.values, 11012u);
    EXPECT_EQ(sink.text, "to parent");
    // Delivery runs on the engine's thread, not on this one.
    EXPECT_NE(sink.thread, GetCurrentThreadId());
    // The data block is freed after the callback returns, so busy bytes come back to the earlier
    // count, again found by polling.
    for (int i = 0; i < 1000 * testsupport::timeFactor() && g_vbVantMsgEngine.GetQueue()->GetBusyByteCount() != records; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(g_vbVantMsgEngine.GetQueue()->GetBusyByteCount(), records);
}

TEST(vbMsgWndProcess, HiddenTopMostToolWindowBeforeVersion5)
{
    QueueHelper four, five;
    // Only the first number of the answer differs between versions 4 and 5.
    EXPECT_EQ(four("msgwnd 4"), "ok 0 136");
    EXPECT_EQ(five("msgwnd 5"), "ok 1 136");
}

} // namespace
