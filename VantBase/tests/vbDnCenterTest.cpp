#include "vbDnCenter.h"
#include "vbDnObject.h"
#include "vbDnSourceLook.h"
#include "vbHotPlug.h"
#include "vbLog.h"

#include "testsupport/ManualClock.h"
#include "testsupport/SilentFiles.h"
#include "testsupport/TestDnObject.h"
#include "testsupport/TestHome.h"
#include "testsupport/TimeFactor.h"
#include "testsupport/Watchdog.h"
#include "vbDnTestProto.h"
#include "vbExpectThrown.h"
#include "vbOutliveTestUtil.h"

#include "LogFileReader.h"

#include "plat/testhooks.h"
#include "plat/thread.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/ioctl.h>
#include <unistd.h>

using namespace vbdntest;
using vnt::test::CLSID_TestDnObject;

namespace {

using TestPtr = vbDnPtr<TestDnObject, &CLSID_TestDnObject>;
const auto kLong = testsupport::scaled(std::chrono::seconds(20));

// Names in the order the objects ran their operations.
class Recorder {
public:
    void add(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_names.push_back(name);
        m_changed.notify_all();
    }
    // The names once there are n of them (or what there is after a long wait).
    std::vector<std::string> waitFor(size_t n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, kLong, [&] { return m_names.size() >= n; });
        return m_names;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_names;
};

// Holds a worker inside an operation until the test opens it.
struct Gate {
    std::promise<void> entered;
    std::promise<void> opened;
    std::shared_future<void> openedFuture = opened.get_future().share();
    bool waitEntered()
    {
        return entered.get_future().wait_for(kLong) == std::future_status::ready;
    }
    void block()
    {
        entered.set_value();
        openedFuture.wait_for(kLong);
    }
    void open() { opened.set_value(); }
};

// A signal watcher on an object.
struct Signals : sIvbPtrCb {
    void onPtrSignal(sIvbPtr*, int signal) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(signal);
    }
    void onPtrUnlink(sIvbPtr*) override {}
    void onPtrLink(sIvbPtr*) override {}
    std::vector<int> get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
    std::mutex mutex;
    std::vector<int> seen;
};

int countCalls(const TestDnObject* o, const std::string& prefix)
{
    int n = 0;
    for (const std::string& c : o->Calls())
        n += c.rfind(prefix, 0) == 0;
    return n;
}

std::string errorOf(const TestDnObject* o)
{
    ULONG hr = 0;
    vbString text;
    o->GetError(hr, text);
    return text.c_str();
}

class DnCenter : public ::testing::Test {
protected:
    DnCenter()
    {
        g_vbDnCenter.SetThreadMax(4);
        g_vbDnCenter.SetThreadMin(1);
        g_vbDnCenter.SetThreadMaxWithTimeOut(0);
        g_vbDnCenter.SetThreadTimeOut(0);
        g_vbDnCenter.SetSessionTimeOut(0);
        g_vbDnCenter.SetCacheSizeMax(0);
        g_vbDnCenter.SetObjNotUsedTimeOut(0);
        g_vbDnCenter.SetCacheCleanTimeOut(0);
        g_vbDnCenter.ResetPerfStats();
    }
    ~DnCenter() override
    {
        for (TestDnObject* o : m_objects)
            o->Release();
    }

    // An object whose operations the object runs itself, recording its name.
    template <class T = TestDnObject>
    T* recorded(const char* url, Recorder* rec)
    {
        T* o = own(new T(url));
        std::string name = url;
        o->script.doDnOp = [rec, name](vbDnData*, vbDnOp, const vbString&) {
            rec->add(name);
            return true;
        };
        return o;
    }
    TestDnObject* blocking(const char* url, Gate* gate)
    {
        TestDnObject* o = own(new TestDnObject(url));
        // The gate may go before the worker has left the wait: it keeps the shared state.
        o->script.doDnOp = [gate, opened = gate->openedFuture](vbDnData*, vbDnOp, const vbString&) {
            gate->entered.set_value();
            opened.wait_for(kLong);
            return true;
        };
        return o;
    }
    template <class T>
    T* own(T* o)
    {
        o->Create();
        m_objects.push_back(o);
        return o;
    }

    vbUseEngineCenter m_use{&g_vbEngineCenter, true};
    std::vector<TestDnObject*> m_objects;
};

bool ask(IvbDnObject* o, int prio) { return vbDnAsk(o, vbDnLoad, nullptr, static_cast<vbDnPriority>(prio), false); }

TEST_F(DnCenter, PrioritiesChooseTheOrderAndKeepOrMoveQueuedRequests)
{
    g_vbDnCenter.SetThreadMax(1);
    Recorder rec;
    Gate gate;
    ask(blocking("op:blocker", &gate), 3);
    ASSERT_TRUE(gate.waitEntered());
    auto* a = recorded("a", &rec);
    auto* c = recorded("c", &rec);
    ask(a, 0);
    ask(recorded("b", &rec), 1);
    ask(c, 3);
    // A fast request may start a worker beyond the maximum; this creation fails, silently,
    // since a worker lives, and none is tried again before one has ended.
    vntTestFailNextThreadCreations(1);
    ask(recorded("d", &rec), 5);
    ask(recorded("f", &rec), 4);
    ask(recorded("e", &rec), 2);
    ask(a, 1); // moves to list 1, behind b
    ask(c, 1); // keeps its place in list 3
    EXPECT_EQ(g_vbDnCenter.GetThreadCount(), 1);
    EXPECT_EQ(g_vbDnCenter.GetOpWaitingCount(), 6);
    EXPECT_EQ(g_vbDnCenter.GetOpWaitingLockedCount(), 2);
    vbtest::expectThrown<vbEdn>([&] { ask(recorded("z", &rec), 6); }, E_FAIL, "vbDnCenter::taskAdd() : bad priority");
    gate.open();
    EXPECT_EQ(rec.waitFor(6), (std::vector<std::string>{"d", "c", "f", "e", "b", "a"}));
}

// A plug-in change lets the requests that wait for one run. A registration (a module added,
// removed or replaced, which every host hears) also drops from the cache the objects that failed,
// which the plug-in now there may serve; a module's own load (an idle module used again, told to
// the hosts as it alone) reads nothing it did not before, and a refused file stays refused. The
// others stay: the one at work, and the one that holds its result, as a pipe's bytes can be read
// only once.
TEST_F(DnCenter, RequestsWaitingForAPluginRunAfterAPluginChange)
{
    const struct {
        const char* name;
        bool alone;
    } changes[] = {{"registration", false}, {"module-load", true}};
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        Recorder rec;
        auto* o = recorded(("op:" + name).c_str(), &rec);
        TestDnObject* failed = own(new TestDnObject(vbString(("res:failed-" + name).c_str())));
        failed->SetDnError(static_cast<ULONG>(E_FAIL), "no plug-in reads it");
        TestDnObject* held = own(new TestDnObject(vbString(("res:held-" + name).c_str())));
        const LONG cached = g_vbDnCenter.GetCacheObjCount();
        ASSERT_TRUE(vbDnCacheUpdate(failed, true));
        ASSERT_TRUE(vbDnCacheUpdate(held, true));
        ask(o, -1);
        ASSERT_TRUE(eventually([] { return g_vbDnCenter.GetOpWaitingNotReadyCount() == 1; }));
        EXPECT_EQ(g_vbDnCenter.GetCacheObjCount(), cached + 3);
        EXPECT_TRUE(rec.waitFor(0).empty());
        vbSectLock none;
        g_vbDnCenter.onLoadPluginAsked(nullptr, nullptr, c.alone, none);
        EXPECT_EQ(rec.waitFor(1), std::vector<std::string>{"op:" + name});
        vbRefPtr<IvbDnObject, &IID_IvbDnObject> found;
        EXPECT_EQ(vbDnCacheRetrieve(CLSID_TestDnObject, vbString(("res:failed-" + name).c_str()), 0, &found, false), c.alone);
        EXPECT_TRUE(vbDnCacheRetrieve(CLSID_TestDnObject, vbString(("res:held-" + name).c_str()), 0, &found, false));
        EXPECT_TRUE(vbDnCacheRetrieve(CLSID_TestDnObject, vbString(("op:" + name).c_str()), 0, &found, false));
    }
}

TEST_F(DnCenter, FastPrioritiesPassTheMaximum)
{
    g_vbDnCenter.SetThreadMax(1);
    Gate gate;
    Recorder rec;
    ask(blocking("op:blocker", &gate), 3);
    ASSERT_TRUE(gate.waitEntered());
    ask(recorded("x", &rec), 2);
    EXPECT_EQ(g_vbDnCenter.GetThreadCount(), 1);
    ask(recorded("y", &rec), 4);
    // The worker beyond the maximum serves the fast lists, then ends: only the peak stays.
    EXPECT_EQ(rec.waitFor(2), (std::vector<std::string>{"y", "x"}));
    EXPECT_EQ(g_vbDnCenter.GetThreadPeakCount(), 2);
    gate.open();
}

// A waiting worker serves one of several requests made together; the others get workers of their
// own, so that none waits for another to end.
TEST_F(DnCenter, RequestsMadeTogetherRunSideBySide)
{
    Recorder rec;
    ask(recorded("first", &rec), 5);
    ASSERT_EQ(rec.waitFor(1).size(), 1u);
    const auto deadline = std::chrono::steady_clock::now() + kLong;
    while (g_vbDnCenter.GetThreadWaitingCount() != 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(g_vbDnCenter.GetThreadWaitingCount(), 1);
    Gate gates[3];
    for (Gate& g : gates)
        ask(blocking(("op:" + std::to_string(&g - gates)).c_str(), &g), 5);
    for (Gate& g : gates)
        EXPECT_TRUE(g.waitEntered());
    EXPECT_EQ(g_vbDnCenter.GetThreadCount(), 3);
    for (Gate& g : gates)
        g.open();
}

TEST_F(DnCenter, AMaximumOfZeroSetsNoLimit)
{
    g_vbDnCenter.SetThreadMax(0);
    EXPECT_EQ(g_vbDnCenter.GetThreadMax(), 0);
    Gate gates[5];
    for (Gate& g : gates) {
        ask(blocking(("op:" + std::to_string(&g - gates)).c_str(), &g), 1);
        ASSERT_TRUE(g.waitEntered());
    }
    EXPECT_EQ(g_vbDnCenter.GetThreadCount(), 5);
    EXPECT_EQ(g_vbDnCenter.GetThreadPeakCount(), 5);
    for (Gate& g : gates)
        g.open();
}

TEST_F(DnCenter, SettingsAreClamped)
{
    struct Row {
        void (vbDnCenter::*set)(LONG);
        LONG (vbDnCenter::*get)() const;
        LONG given, stored;
    };
    const Row rows[] = {
        {&vbDnCenter::SetThreadMax, &vbDnCenter::GetThreadMax, -1, 4},
        {&vbDnCenter::SetThreadMin, &vbDnCenter::GetThreadMin, 0, 1},
        {&vbDnCenter::SetThreadMaxWithTimeOut, &vbDnCenter::GetThreadMaxWithTimeOut, -5, 0},
        {&vbDnCenter::SetThreadTimeOut, &vbDnCenter::GetThreadTimeOut, 0, 600000},
        {&vbDnCenter::SetSessionTimeOut, &vbDnCenter::GetSessionTimeOut, 0, 300000},
        {&vbDnCenter::SetCacheSizeMax, &vbDnCenter::GetCacheSizeMax, 100000, 100000},
        {&vbDnCenter::SetCacheSizeMax, &vbDnCenter::GetCacheSizeMax, -1, 262144},
        {&vbDnCenter::SetCacheSizeMax, &vbDnCenter::GetCacheSizeMax, 8191, 262144},
        {&vbDnCenter::SetCacheSizeMax, &vbDnCenter::GetCacheSizeMax, 8192, 8192},
        {&vbDnCenter::SetObjNotUsedTimeOut, &vbDnCenter::GetObjNotUsedTimeOut, 0, 600000},
        {&vbDnCenter::SetCacheCleanTimeOut, &vbDnCenter::GetCacheCleanTimeOut, 0, 60000},
    };
    for (const Row& row : rows) {
        (g_vbDnCenter.*row.set)(row.given);
        EXPECT_EQ((g_vbDnCenter.*row.get)(), row.stored) << row.given;
    }
}

TEST_F(DnCenter, RetriesAndWhatTheyTellThePointers)
{
    auto* proto = created(new ScriptProto);
    int reads = 0;
    proto->reader = [&](vbDnData*, InStream* stream) {
        if (++reads == 1)
            throw new vbEdnRetrySession(vbString("session lost"), 0);
        giveReader(stream, "content");
    };
    auto* o = own(new OwnProtoObject("mem:a"));
    o->proto = proto;
    Signals signals;
    vbObsPtr<IvbObject, &IID_IvbObject> watch(static_cast<IvbDnObject*>(o));
    watch.SetCallback(&signals);
    ask(o, 1);
    EXPECT_TRUE(vbDnWait(o, vbDnLoad, 0, false));
    EXPECT_EQ(o->Received(), "content");
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(signals.get(), std::vector<int>{0});

    // A plug-in failure marked final is not retried.
    proto->reader = [](vbDnData*, InStream*) {
        auto* e = new vbEhotPlug(vbString("no plug-in"));
        e->SetMode(0x80000000u);
        throw e;
    };
    auto* failing = own(new OwnProtoObject("mem:b"));
    failing->proto = proto;
    vbObsPtr<IvbObject, &IID_IvbObject> watchFailing(static_cast<IvbDnObject*>(failing));
    watchFailing.SetCallback(&signals);
    ask(failing, 1);
    vbDnWait(failing, vbDnLoad, 0, false);
    EXPECT_EQ(errorOf(failing), "no plug-in");
    EXPECT_EQ(countCalls(failing, "TakeRetryLater"), 0);
    EXPECT_EQ(signals.get(), (std::vector<int>{0, -1}));

    // Writes end with 5 or -2.
    auto* writer = own(new OwnProtoObject("mem:w"));
    writer->proto = proto;
    writer->writable = true;
    writer->script.writeToStream = [](vbDnData*, IvbOutputStream* out) { out->Write("x", 1, true); };
    vbObsPtr<IvbObject, &IID_IvbObject> watchWriter(static_cast<IvbDnObject*>(writer));
    watchWriter.SetCallback(&signals);
    vbDnAsk(writer, vbDnWrite, nullptr, vbDnPriority1, false);
    EXPECT_TRUE(vbDnWait(writer, vbDnWrite, 0, false));
    writer->script.writeToStream = [](vbDnData*, IvbOutputStream*) { throw new vbEdn(vbString("disk full")); };
    vbDnAsk(writer, vbDnWrite, "mem:w2", vbDnPriority1, false);
    vbDnWait(writer, vbDnWrite, 0, false);
    EXPECT_EQ(signals.get(), (std::vector<int>{0, -1, 5, -2}));
    proto->Release();
}

// A plug-in failure is tried again only where a plug-in changed after the operation began: a
// registration, which may bring what takes the bytes. The plug-in's own load for the operation
// (its module's first load in a run, or after an idle unload) is no such change, however close
// to the failure: the module that looked at the bytes and refused them refuses them again.
TEST_F(DnCenter, APluginFailureIsTriedAgainOnlyAfterARegistrationDuringTheOperation)
{
    const struct {
        const char* url;
        bool alone;
        int reads;
    } changes[] = {{"mem:own-load", true, 1}, {"mem:registration", false, 2}};
    for (const auto& c : changes) {
        SCOPED_TRACE(c.url);
        auto* proto = created(new ScriptProto);
        proto->reader = [&](vbDnData*, InStream* stream) {
            if (proto->opens > 1)
                return giveReader(stream, "content");
            auto* e = new vbEhotPlug(vbString("no plug-in takes the bytes"));
            vbSectLock none;
            g_vbDnCenter.onLoadPluginAsked(nullptr, nullptr, c.alone, none);
            g_vbHotPlugCenter.InUpdateTickForce();
            throw e;
        };
        auto* o = own(new OwnProtoObject(c.url));
        o->proto = proto;
        ask(o, 1);
        vbDnWait(o, vbDnLoad, 0, false);
        EXPECT_EQ(proto->opens, c.reads);
        EXPECT_EQ(errorOf(o), c.reads == 1 ? "no plug-in takes the bytes" : "");
        EXPECT_EQ(o->Received(), c.reads == 1 ? "" : "content");
        proto->Release();
    }
}

TEST_F(DnCenter, WaitLastsUntilTheNewLoadHasRun)
{
    Gate gate;
    auto* o = own(new TestDnObject("res:a"));
    o->script.loadFromRes = [&](vbDnData*, const char* name, const char*, HINSTANCE) {
        if (std::string(name) == "b")
            gate.block();
        return true;
    };
    ask(o, 1);
    ASSERT_TRUE(vbDnWait(o, vbDnLoad, 0, false));
    o->Load("res:b", vbDnPriority1);
    ASSERT_TRUE(gate.waitEntered());
    auto waited = std::async(std::launch::async, [o] { return vbDnWait(o, vbDnLoad, 0, false); });
    EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    gate.open();
    EXPECT_TRUE(waited.get());
    EXPECT_EQ(countCalls(o, "LoadFromRes(b"), 1);
}

TEST_F(DnCenter, CancelStopsARunningLoadAtItsNextChunk)
{
    const std::string path = (vnt::test::testHome() / "big.bin").string();
    std::ofstream(path, std::ios::binary) << std::string(20000, 'c');
    std::promise<void> entered;
    auto* o = own(new TestDnObject(path.c_str()));
    o->script.loadingAddBuffer = [&](vbDnData*, const unsigned char*, ULONG) {
        entered.set_value();
        eventually([o] { return o->IsDnOpStopped(); });
        return true;
    };
    ask(o, 1);
    ASSERT_EQ(entered.get_future().wait_for(kLong), std::future_status::ready);
    EXPECT_FALSE(vbDnCancel(o, vbDnWrite, false));
    EXPECT_TRUE(vbDnCancel(o, vbDnLoad, false));
    EXPECT_FALSE(o->IsDnOpInWork());
    EXPECT_EQ(countCalls(o, "LoadingEnd(false)"), 1);
    EXPECT_EQ(countCalls(o, "LoadingAddBuffer"), 1);
}

TEST_F(DnCenter, CacheEntriesAndRetrievals)
{
    struct Entry {
        const char* url;
        int64_t key;
    };
    const Entry entries[] = {{"res:a", -1}, {"res:a", 1}, {"res:b", 0}, {"file:x", 0}};
    for (const Entry& e : entries)
        EXPECT_TRUE(vbDnCacheUpdate(own(new TestDnObject(e.url, e.key)), true));
    EXPECT_EQ(g_vbDnCenter.GetCacheObjCount(), 4);
    vbArray<vbRefPtr<IvbDnObject, &IID_IvbDnObject>, 1, 1> found;
    EXPECT_EQ(vbDnCacheRetrieve(CLSID_TestDnObject, "res:", -1, &found, false), 3);
    EXPECT_EQ(vbDnCacheRetrieve(CLSID_TestDnObject, "", 0, nullptr, false), 4);
    vbRefPtr<IvbDnObject, &IID_IvbDnObject> one;
    ASSERT_TRUE(vbDnCacheRetrieve(CLSID_TestDnObject, vbString("res:a"), 1, &one, true));
    EXPECT_EQ(one.Get(), static_cast<IvbDnObject*>(m_objects[1]));
    EXPECT_FALSE(vbDnCacheRetrieve(CLSID_TestDnObject, vbString("res:a"), 2, &one, true));
    EXPECT_EQ(vbDnCacheRemove(CLSID_TestDnObject, "res:a", 1, true), 1);
    EXPECT_TRUE(vbDnCacheRemove(m_objects[3]));
    EXPECT_FALSE(vbDnCacheRemove(m_objects[3]));
    EXPECT_EQ(g_vbDnCenter.GetCacheObjCount(), 2);
}

TEST_F(DnCenter, CleaningAsksAtMostFiveAndKeepsObjectsInUse)
{
    g_vbDnCenter.SetCacheSizeMax(8192);
    for (int i = 0; i < 6; ++i) {
        auto* o = own(new TestDnObject(("res:" + std::to_string(i)).c_str()));
        o->script.memSize = 2000;
        vbDnCacheUpdate(o, true);
    }
    EXPECT_FALSE(g_vbDnCenter.cacheClean(true));
    int asked = 0;
    for (TestDnObject* o : m_objects)
        asked += countCalls(o, "dnCenter_tryDel");
    EXPECT_EQ(asked, 5);
    EXPECT_EQ(g_vbDnCenter.GetCacheObjCount(), 6);

    // Unforced, the clean runs once per clean time-out.
    vnt::test::ManualClock clock;
    clock.advance(120000);
    g_vbDnCenter.cacheClean(false);
    int before = 0;
    for (TestDnObject* o : m_objects)
        before += countCalls(o, "dnCenter_tryDel");
    EXPECT_GT(before, asked);
    EXPECT_FALSE(g_vbDnCenter.cacheClean(false));
    int after = 0;
    for (TestDnObject* o : m_objects)
        after += countCalls(o, "dnCenter_tryDel");
    EXPECT_EQ(after, before);
}

TEST_F(DnCenter, DialogLocksWithoutAContext)
{
    g_vbDnCenter.dlgUseLock();
    EXPECT_TRUE(vbDnIsDlgUseLocked());
    try {
        g_vbDnCenter.dlgUseLock();
        ADD_FAILURE() << "a second use lock";
    } catch (vbEdnRetryLater* e) {
        EXPECT_EQ(e->GetTimeOut(), 1000);
        EXPECT_STREQ(e->GetMsg(), "Dialog box opened for download center");
        e->Delete();
    }
    g_vbDnCenter.dlgUseUnlock();
    g_vbDnCenter.dlgUseLock();
    g_vbDnCenter.dlgUseUnlock();
    EXPECT_FALSE(vbDnIsDlgUseLocked());

    EXPECT_TRUE(g_vbDnCenter.CanShowDlg());
    g_vbDnCenter.dlgDispLock();
    EXPECT_FALSE(g_vbDnCenter.CanShowDlg());
    EXPECT_TRUE(vbDnIsDlgDispLocked());
    g_vbDnCenter.dlgDispUnlock();
    EXPECT_TRUE(g_vbDnCenter.CanShowDlg());
}

// A load that ends between a look at it and the wait for its end wakes the wait all the same:
// on the test's clock, which does not move, a wait that missed it would last for ever.
TEST_F(DnCenter, AnEndBeforeTheWaitWakesAWatchMadeBeforeIt)
{
    vnt::test::ManualClock clock;
    Recorder rec;
    TestDnObject* quick = recorded("op:quick", &rec);
    vbDnCenter::DoneWatch done(g_vbDnCenter);
    ask(quick, 1);
    ASSERT_TRUE(eventually([&] { return quick->IsLoaded() && !quick->IsDnOpInWork(); }));
    auto waited = std::async(std::launch::async, [&done] { done.wait(1000, false); });
    EXPECT_EQ(waited.wait_for(kLong), std::future_status::ready);
    clock.advance(1000);
}

TEST_F(DnCenter, StopWaitsForARunningTask)
{
    Gate gate;
    ask(blocking("op:blocker", &gate), 1);
    ASSERT_TRUE(gate.waitEntered());
    EXPECT_FALSE(g_vbDnCenter.TryStop());
    gate.open();
    ASSERT_TRUE(eventually([] { return g_vbDnCenter.GetThreadCount() == 0; }));
    EXPECT_TRUE(g_vbDnCenter.TryStop());
}

TEST_F(DnCenter, IdleWorkersAboveTheMinimumEndOneAtATime)
{
    vnt::test::ManualClock clock;
    g_vbDnCenter.SetThreadMax(0);
    g_vbDnCenter.SetThreadTimeOut(1000);
    Gate gates[3];
    for (Gate& g : gates) {
        ask(blocking(("op:" + std::to_string(&g - gates)).c_str(), &g), 1);
        ASSERT_TRUE(g.waitEntered());
    }
    for (Gate& g : gates)
        g.open();
    ASSERT_TRUE(eventually([] { return g_vbDnCenter.GetThreadWaitingCount() == 3; }));
    // Every advance runs out the idle waits of the workers then waiting; one that wakes without
    // the token waits again. How many advances the ends take depends on when each worker gets to
    // its wait, so the clock moves until the minimum is reached (or a long while has passed).
    std::vector<LONG> counts{3};
    const auto end = std::chrono::steady_clock::now() + kLong;
    while (counts.back() > 1 && std::chrono::steady_clock::now() < end) {
        clock.advance(31000);
        eventually([&] { return g_vbDnCenter.GetThreadCount() < counts.back(); }, std::chrono::milliseconds(50));
        const LONG n = g_vbDnCenter.GetThreadCount();
        if (n != counts.back())
            counts.push_back(n);
    }
    // Each worker that ends gives the token back for the next one; the minimum stays.
    EXPECT_EQ(counts.back(), 1);
    for (int pass = 0; pass < 10; ++pass) {
        clock.advance(31000);
        eventually([] { return g_vbDnCenter.GetThreadCount() < 1; }, std::chrono::milliseconds(50));
    }
    EXPECT_EQ(g_vbDnCenter.GetThreadCount(), 1);
    EXPECT_EQ(g_vbDnCenter.GetThreadDoneCount(), 2);
    // The workers end before the clock goes.
    clock.setAutoAdvance(true);
    EXPECT_TRUE(eventually([] { return g_vbDnCenter.TryStop(); }));
}

TEST_F(DnCenter, AWorkerIdleBeyondTheSessionTimeOutClosesItsSession)
{
    vnt::test::ManualClock clock(true);
    g_vbDnCenter.SetSessionTimeOut(1000);
    auto* proto = created(new ScriptProto);
    proto->reader = [](vbDnData*, InStream* stream) { giveReader(stream, "x"); };
    auto* o = own(new OwnProtoObject("mem:a"));
    o->proto = proto;
    ask(o, 1);
    EXPECT_TRUE(eventually([&] { return proto->closes.load() == 1; }));
    EXPECT_EQ(o->Received(), "x");
    EXPECT_TRUE(eventually([] { return g_vbDnCenter.TryStop(); }));
    proto->Release();
}

// Reads that do not answer hold their workers: each lets a further worker start once it has not
// answered for a while, up to a bound past which the log says so and requests wait. Workers whose
// reads answer at last count as before.
TEST_F(DnCenter, ReadsThatDoNotAnswerLetFurtherWorkersStartUpToABound)
{
    vnt::test::ManualClock clock;
    vnt::test::SilentFiles files;
    const LONG held = 4 + vbDnCenter::kStalledLiftMax;
    std::vector<TestDnObject*> silent;
    for (LONG i = 0; i <= held; ++i) {
        silent.push_back(own(new TestDnObject(files.add("silent" + std::to_string(i)).c_str())));
        ask(silent.back(), 1);
    }
    ASSERT_TRUE(vnt::test::advanceUntil(clock, [] { return g_vbDnCenter.GetThreadStalledCount() == held; }));
    EXPECT_EQ(g_vbDnCenter.GetThreadCount(), held);
    EXPECT_EQ(g_vbDnCenter.GetThreadLongTaskCount(), vbDnCenter::kStalledLiftMax);
    EXPECT_NE(readLogFile().find(" workers wait on sources that do not answer, and the 32 that may start beside them "
                                 "all have: no further worker starts until one answers"),
        std::string::npos);
    // Past the bound a request waits: the last pipe and a plain file.
    const std::string path = (vnt::test::testHome() / "plain.bin").string();
    std::ofstream(path, std::ios::binary) << "plain";
    TestDnObject* plain = own(new TestDnObject(path.c_str()));
    ask(plain, 1);
    clock.advance(vbDnCenter::kStallAfter);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_FALSE(silent.back()->IsDnOpInWork());
    EXPECT_FALSE(plain->IsLoaded());

    // The reads answer: the queue is served.
    for (TestDnObject* o : silent)
        files.answer(o->GetUrl().c_str());
    EXPECT_TRUE(eventually([&] { return plain->IsLoaded(); }));
    EXPECT_EQ(plain->Received(), "plain");
    EXPECT_TRUE(eventually([] {
        return g_vbDnCenter.GetThreadStalledCount() == 0 && g_vbDnCenter.GetThreadLongTaskCount() == 0
            && g_vbDnCenter.GetThreadCount() == g_vbDnCenter.GetThreadWaitingCount();
    }));
    clock.setAutoAdvance(true);
    EXPECT_TRUE(eventually([] { return g_vbDnCenter.TryStop(); }));
}

// The bytes of a pipe's writer that its reader has not taken yet.
int untaken(int fd)
{
    int left = 0;
    return ::ioctl(fd, FIONREAD, &left) == 0 ? left : -1;
}

// The real time in which the centre's watch looks at its workers at least once.
constexpr auto kWatchPasses = std::chrono::milliseconds(600);

// A source answers as long as bytes come, however slowly: each piece starts its wait anew, and
// only a source that gives no byte for the stall time is one that does not answer.
TEST_F(DnCenter, ASourceThatGivesAByteNowAndThenAnswers)
{
    vnt::test::ManualClock clock;
    vnt::test::SilentFiles files;
    const std::string path = files.add("slow");
    TestDnObject* slow = own(new TestDnObject(path.c_str()));
    ask(slow, 1);
    const int fd = files.writer(path);
    ASSERT_GE(fd, 0);
    // Far fewer bytes than one read asks for, over many times the stall time.
    for (int piece = 0; piece < 6; ++piece) {
        vnt::test::SilentFiles::give(fd, std::vector<uint8_t>(100, static_cast<uint8_t>('a' + piece)));
        ASSERT_TRUE(eventually([fd] { return untaken(fd) == 0; }));
        clock.advance(vbDnCenter::kStallAfter * 3 / 4);
        std::this_thread::sleep_for(kWatchPasses);
        EXPECT_EQ(g_vbDnCenter.GetThreadStalledCount(), 0) << "piece " << piece;
    }
    // Silent for the stall time: it does not answer, until its end comes.
    clock.advance(vbDnCenter::kStallAfter);
    EXPECT_TRUE(eventually([] { return g_vbDnCenter.GetThreadStalledCount() == 1; }));
    ::close(fd);
    EXPECT_TRUE(eventually([&] { return slow->IsLoaded(); }));
    EXPECT_EQ(slow->Received().size(), 600u);
    EXPECT_EQ(g_vbDnCenter.GetThreadStalledCount(), 0);
    clock.setAutoAdvance(true);
    EXPECT_TRUE(eventually([] { return g_vbDnCenter.TryStop(); }));
}

// The end gives the downloads their time, then stops the centre. A read that still moves ends at
// its next piece, and the centre stops; one whose source falls silent as the stop comes is counted
// once it has given no byte for the stall time. Either way the end comes within its bound.
TEST_F(DnCenter, TheEndStopsAReadThatMovesAndCountsOneThatFallsSilentAtTheStop)
{
    constexpr DWORD kWait = 3000;
    for (const bool fallsSilent : {false, true}) {
        SCOPED_TRACE(fallsSilent ? "falls silent at the stop" : "moves on");
        vnt::test::ManualClock clock;
        vnt::test::SilentFiles files;
        const std::string path = files.add(fallsSilent ? "silent-at-stop" : "moving-at-stop");
        ask(own(new TestDnObject(path.c_str())), 1);
        const int fd = files.writer(path);
        ASSERT_GE(fd, 0);
        const uint64_t begun = clock.tick();
        auto end = std::async(std::launch::async, [] { return g_vbDnCenter.StopForEnd(kWait); });
        auto ended = [&end] { return end.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; };
        // A piece every half second, each taken before the clock moves on: the read moves through
        // the downloads' time. One that falls silent gives its last piece a step before the stop,
        // so that its worker has seen it by then: a piece seen after the stop rightly ends the read.
        while (!ended() && clock.tick() - begun < 20000) {
            if (!fallsSilent || clock.tick() - begun < kWait - 500) {
                vnt::test::SilentFiles::give(fd, std::vector<uint8_t>(100, 'x'));
                ASSERT_TRUE(eventually([&] { return untaken(fd) == 0 || ended(); }));
            }
            clock.advance(500);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        ASSERT_EQ(end.wait_for(kLong), std::future_status::ready);
        const auto took = static_cast<int64_t>(clock.tick() - begun);
        EXPECT_EQ(end.get(), fallsSilent ? 1 : 0);
        EXPECT_LE(took, kWait + vbDnCenter::kStallAfter + vbDnCenter::kEndMargin);
        EXPECT_EQ(g_vbDnCenter.isNowStarted(), fallsSilent) << "the centre stops unless a source holds it";
        if (fallsSilent) {
            // Not stopped, it goes on serving whoever still asks.
            Recorder rec;
            ask(recorded("op:after-the-end", &rec), 1);
            EXPECT_EQ(rec.waitFor(1), std::vector<std::string>{"op:after-the-end"});
        }
        ::close(fd);
        clock.setAutoAdvance(true);
        EXPECT_TRUE(eventually([] { return g_vbDnCenter.TryStop(); }));
    }
}

// An end that cannot stop leaves the centre serving. A request asked while the end stopped
// the centre runs then, on a worker of its own: the workers the end asked to stop (one held by
// a silent source, one busy with a task that does not look at its stop) take none, nor count
// against the maximum. A request queued before the stop is dropped, as the end says.
TEST_F(DnCenter, ARequestAskedWhileTheEndStopsRunsWhenTheEndCannotStop)
{
    vnt::test::ManualClock clock;
    vnt::test::SilentFiles files;
    g_vbDnCenter.SetThreadMax(1);
    const std::string path = files.add("silent-at-end");
    ask(own(new TestDnObject(path.c_str())), 1);
    ASSERT_TRUE(vnt::test::advanceUntil(clock, [] { return g_vbDnCenter.GetThreadStalledCount() == 1; }));
    Gate gate;
    ask(blocking("op:busy", &gate), 1);
    ASSERT_TRUE(gate.waitEntered());
    Recorder rec;
    TestDnObject* queued = recorded("op:queued", &rec);
    ask(queued, 1);

    auto end = std::async(std::launch::async, [] { return g_vbDnCenter.StopForEnd(3000); });
    ASSERT_TRUE(vnt::test::advanceUntil(clock, [&] { return !queued->IsDnOpAsked(); })) << "the stop drops the queue";
    ask(recorded("op:asked-at-the-end", &rec), 1);
    ASSERT_TRUE(vnt::test::advanceUntil(
        clock, [&end] { return end.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(end.get(), 2);
    EXPECT_EQ(rec.waitFor(1), std::vector<std::string>{"op:asked-at-the-end"});
    EXPECT_FALSE(queued->IsLoaded());
    gate.open();
    files.answer(path);
    clock.setAutoAdvance(true);
    EXPECT_TRUE(eventually([] { return g_vbDnCenter.TryStop(); }));
}

// A task that does not look at its stop within the end's time is busy all the same: the end
// counts it, and leaves the centre to it (the process is to end at once) rather than letting
// the engines' stop free what it uses. It ends its task on what the centre kept, and then ends.
TEST_F(DnCenter, TheEndCountsATaskThatDoesNotLookAtItsStopInTime)
{
    vnt::test::ManualClock clock;
    Gate gate;
    TestDnObject* deaf = blocking("op:deaf", &gate);
    ask(deaf, 1);
    ASSERT_TRUE(gate.waitEntered());
    auto end = std::async(std::launch::async, [] { return g_vbDnCenter.StopForEnd(3000); });
    ASSERT_TRUE(vnt::test::advanceUntil(
        clock, [&end] { return end.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(end.get(), 1);
    EXPECT_TRUE(g_vbDnCenter.isNowStarted());
    EXPECT_FALSE(deaf->IsLoaded());
    gate.open();
    EXPECT_TRUE(eventually([deaf] { return deaf->IsLoaded(); }));
    clock.setAutoAdvance(true);
    EXPECT_TRUE(eventually([] { return g_vbDnCenter.TryStop(); }));
}

// An idle worker that takes a task is busy from the take on: the end held at that moment counts
// it, rather than leaving the centre to the engines' stop, which would wait for the task however
// long it takes. The worker is held between its take and the run of its task.
TEST_F(DnCenter, TheEndCountsAWorkerThatHasJustTakenItsTask)
{
    vnt::test::ManualClock clock;
    // One worker, idle after a task of its own.
    ASSERT_TRUE(eventually([] { return g_vbDnCenter.TryStop(); }));
    g_vbDnCenter.SetThreadMax(1);
    Recorder rec;
    ask(recorded("op:before", &rec), 1);
    ASSERT_EQ(rec.waitFor(1).size(), 1u);
    ASSERT_TRUE(eventually([] { return g_vbDnCenter.GetThreadWaitingCount() == 1; })) << "no idle worker";

    static Gate* taken = nullptr;
    Gate takenGate;
    taken = &takenGate;
    g_vbDnCenter.SetTaskTakenHook([] { taken->block(); });
    Gate gate;
    TestDnObject* busy = blocking("op:just-taken", &gate);
    ask(busy, 1);
    ASSERT_TRUE(takenGate.waitEntered());
    g_vbDnCenter.SetTaskTakenHook(nullptr);
    ASSERT_TRUE(busy->IsDnOpInWork());

    auto end = std::async(std::launch::async, [] { return g_vbDnCenter.StopForEnd(0); });
    ASSERT_TRUE(vnt::test::advanceUntil(
        clock, [&end] { return end.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(end.get(), 1);
    EXPECT_TRUE(g_vbDnCenter.isNowStarted());
    takenGate.open();
    gate.open();
    EXPECT_TRUE(eventually([busy] { return busy->IsLoaded(); }));
    clock.setAutoAdvance(true);
    EXPECT_TRUE(eventually([] { return g_vbDnCenter.TryStop(); }));
}

// A forced stop may leave a worker inside its task: what the worker still uses stays until it
// ends. The cache keeps its object, and the task ends as it ran, its pointers told once, on the
// events of the centre it ran for.
TEST_F(DnCenter, AForcedStopKeepsWhatARunningWorkerUses)
{
    Gate gate;
    TestDnObject* busy = blocking("op:busy-at-the-forced-stop", &gate);
    Signals signals;
    vbObsPtr<IvbObject, &IID_IvbObject> watch(static_cast<IvbDnObject*>(busy));
    watch.SetCallback(&signals);
    {
        vbDnCenter centre("test centre stopped by force", vbEngineDeps());
        centre.AskOp(busy, vbDnLoad, nullptr, vbDnPriority1, false);
        ASSERT_TRUE(gate.waitEntered());
        {
            // The stop is refused while the worker is busy, then forced.
            vnt::test::ManualClock clock(true);
            centre.Destroy();
        }
        EXPECT_FALSE(centre.isNowStarted());
        EXPECT_EQ(countCalls(busy, "dnCenter_tryDel"), 0) << "the cache was emptied under the worker";
        gate.open();
        // The centre's end waits for its worker.
    }
    EXPECT_TRUE(busy->IsLoaded());
    EXPECT_EQ(errorOf(busy), "");
    EXPECT_EQ(signals.get(), std::vector<int>{0});
}

// The gate of a worker held at its end, between its thread base's stop and its telling the centre.
Gate* g_stopGate = nullptr;

void holdAtStop() { g_stopGate->block(); }

// The thread base lets go of a worker before the worker tells the centre of its end: the centre's
// end waits for that too.
TEST_F(DnCenter, ACentreOutlivesAWorkerStillTellingItsStop)
{
    Gate stop;
    g_stopGate = &stop;
    Recorder rec;
    TestDnObject* done = recorded("op:done-before-the-end", &rec);
    auto centre = std::make_unique<vbDnCenter>("test centre ended under a stopping worker", vbEngineDeps());
    centre->SetThreadMax(1);
    centre->SetWorkerStopHook(&holdAtStop);
    centre->AskOp(done, vbDnLoad, nullptr, vbDnPriority1, false);
    ASSERT_EQ(rec.waitFor(1).size(), 1u);
    {
        // The worker held at its stop has the stop refused until it is forced.
        vnt::test::ManualClock clock(true);
        centre->Destroy();
    }
    ASSERT_TRUE(stop.waitEntered());

    vbtest::expectEndWaitsForWorker(
        centre, [&stop] { stop.open(); }, "the centre went while its worker was still to tell it of its stop");
}

// An engine whose stop runs a step of the test, under the engine centre's lock as every stop.
class StopStep : public vbEngine {
public:
    explicit StopStep(std::function<void()> step)
        : vbEngine(nullptr, vbEngineStartExplicit, "test stop step", vbEngineDeps()), m_step(std::move(step))
    {
        Start();
    }
    ~StopStep() override { Destroy(); }

protected:
    void onStart() override { }
    bool onStop(bool) override
    {
        if (m_step)
            std::exchange(m_step, nullptr)();
        return true;
    }

private:
    std::function<void()> m_step;
};

// A request queued behind a source that does not answer has the centre's watch make a worker for
// it, which waits for the engine centre's lock while a stop of the engines holds it. The centre's
// stop, forced, tells the watch to end and goes on: were it to wait for the watch, neither would.
TEST_F(DnCenter, AForcedStopGoesOnWhileItsWatchWaitsToMakeAWorker)
{
    vnt::test::ManualClock clock;
    Gate source;
    TestDnObject* silent = own(new TestDnObject("op:silent-source"));
    silent->script.doDnOp = [&source](vbDnData*, vbDnOp, const vbString&) {
        vbDnLookAtSource([&source] { source.block(); });
        return true;
    };
    Recorder rec;
    TestDnObject* queued = recorded("op:queued-behind-the-source", &rec);
    auto centre = std::make_unique<vbDnCenter>("test centre stopped while its watch makes a worker", vbEngineDeps());
    centre->SetThreadMax(1);
    // The log's first record adds its banner, which reads the system's version under the engine
    // centre's lock: the watch's record of its new worker, once the stop holds that lock, must
    // not be that first one.
    vbRelOutput(vbString("test: a stop while the watch makes a worker"), false);
    centre->AskOp(silent, vbDnLoad, nullptr, vbDnPriority1, false);
    ASSERT_TRUE(source.waitEntered());
    StopStep step([&] {
        centre->AskOp(queued, vbDnLoad, nullptr, vbDnPriority1, false);
        clock.advance(vbDnCenter::kStallAfter);
        ASSERT_TRUE(eventually([&] { return centre->GetThreadCount() == 2; }))
            << "the watch made no worker for the request queued behind the source";
        testsupport::Watchdog dog(std::chrono::seconds(20), "a forced stop while the watch waits to make a worker");
        // Refused while the worker is busy, then forced.
        clock.setAutoAdvance(true);
        centre->Destroy();
        EXPECT_FALSE(centre->isNowStarted());
    });
    step.Stop();
    source.open();
    // The centre's end waits for its watch, and for the worker the watch made once the stop let
    // go of the lock: still starting maybe, when every wait for it gives up at once on this clock.
    centre.reset();
    EXPECT_TRUE(silent->IsLoaded());
}

// A worker held on a source that does not answer is left behind by its centre's bounded end,
// which gives it its time after the stop, then says so and answers that the centre must stay. The
// source answers later: the worker ends its task and itself on the centre it ran for, which may
// then go.
TEST_F(DnCenter, TheBoundedEndLeavesBehindAWorkerHeldOnItsSource)
{
    Gate source;
    TestDnObject* held = own(new TestDnObject("op:held-past-the-end"));
    held->script.doDnOp = [&source, opened = source.openedFuture](vbDnData*, vbDnOp, const vbString&) {
        vbDnLookAtSource([&source, &opened] {
            source.entered.set_value();
            opened.wait_for(kLong);
        });
        return true;
    };
    auto centre = std::make_unique<vbDnCenter>("test centre ended beside a held worker", vbEngineDeps());
    centre->AskOp(held, vbDnLoad, nullptr, vbDnPriority1, false);
    ASSERT_TRUE(source.waitEntered());

    vnt::test::ManualClock clock;
    const uint64_t begun = clock.tick();
    auto end = std::async(std::launch::async, [&centre] { return centre->End(); });
    ASSERT_TRUE(vnt::test::advanceUntil(
        clock, [&end] { return end.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    EXPECT_FALSE(end.get());
    EXPECT_GE(static_cast<int64_t>(clock.tick() - begun), vbDnCenter::kStallAfter + vbDnCenter::kEndMargin);
    EXPECT_FALSE(held->IsLoaded());
    EXPECT_NE(readLogFile().find("vbDnCenter::End() : 1 worker(s) not ended 3 seconds after the stop are left behind"),
        std::string::npos);

    source.open();
    EXPECT_TRUE(eventually([held] { return held->IsLoaded(); }));
    EXPECT_TRUE(centre->End());
}

// However the requests come, at most the maximum plus the bound of workers are held by sources
// that do not answer: past it, the log says so once, and further requests wait for a source to
// answer. Those that answer late are all served.
TEST_F(DnCenter, FastRequestsOnSilentSourcesKeepTheBound)
{
    vnt::test::ManualClock clock;
    vnt::test::SilentFiles files;
    constexpr LONG bound = 4 + vbDnCenter::kStalledLiftMax;
    const std::string told = " workers wait on sources that do not answer, and the 32 that may start beside them all "
                             "have: no further worker starts until one answers";
    auto toldCount = [&told] {
        const std::string log = readLogFile();
        size_t n = 0;
        for (size_t at = log.find(told); at != std::string::npos; at = log.find(told, at + 1))
            ++n;
        return n;
    };
    std::vector<std::string> paths;
    std::vector<TestDnObject*> silent;
    for (int i = 0; i < 60; ++i) {
        paths.push_back(files.add("fast" + std::to_string(i)));
        silent.push_back(own(new TestDnObject(paths.back().c_str())));
        ask(silent.back(), vbDnPriorityFast3);
    }
    auto held = [] { return g_vbDnCenter.GetThreadStalledCount() == bound; };
    ASSERT_TRUE(vnt::test::advanceUntil(clock, held));
    clock.advance(vbDnCenter::kStallAfter);
    std::this_thread::sleep_for(kWatchPasses);
    EXPECT_EQ(g_vbDnCenter.GetThreadCount(), bound);
    EXPECT_EQ(toldCount(), 1u);

    // Sources answer one at a time, each worker freed taking a further request whose source does
    // not answer: the bound stays crossed, and is not told again.
    size_t next = 0;
    for (int round = 0; round < 6; ++round) {
        while (next < paths.size() && !files.answerIfOpened(paths[next]))
            ++next;
        ASSERT_LT(next++, paths.size()) << "no source is read in round " << round;
        // Its worker has taken the answer before the next source answers: one at a time.
        ASSERT_TRUE(eventually([] { return g_vbDnCenter.GetThreadStalledCount() < bound; })) << "round " << round;
        ASSERT_TRUE(vnt::test::advanceUntil(clock, held)) << "round " << round;
        EXPECT_LE(g_vbDnCenter.GetThreadCount(), bound);
    }
    std::this_thread::sleep_for(kWatchPasses);
    EXPECT_EQ(toldCount(), 1u);

    // All answer at last: every request is served.
    clock.setAutoAdvance(true);
    EXPECT_TRUE(eventually([&] {
        for (const std::string& path : paths)
            files.answerIfOpened(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return std::all_of(silent.begin(), silent.end(), [](TestDnObject* o) { return o->IsLoaded(); });
    }));
    EXPECT_TRUE(eventually([] { return g_vbDnCenter.TryStop(); }));
}

// A worker that runs an object's own command which waits on another load waits on that worker,
// not on a source: only the worker whose source does not answer is held by one, and counted so at
// the end.
TEST_F(DnCenter, AWorkerWaitingOnAnotherLoadIsNotHeldByASource)
{
    vnt::test::ManualClock clock;
    vnt::test::SilentFiles files;
    const std::string path = files.add("source");
    TestDnObject* source = own(new TestDnObject(path.c_str()));
    TestDnObject* command = own(new TestDnObject("res:assemble"));
    command->script.loadFromRes = [source](vbDnData* data, const char*, const char*, HINSTANCE) {
        ask(source, vbDnPriorityFast3);
        vbDnCenter::DoneWatch done(g_vbDnCenter);
        while (source->IsDnOpAsked() || source->IsDnOpInWork()) {
            data->CheckStop();
            done.wait(100, false);
        }
        return true;
    };
    ask(command, 3);
    ASSERT_TRUE(vnt::test::advanceUntil(clock, [] { return g_vbDnCenter.GetThreadStalledCount() == 1; }));
    clock.advance(vbDnCenter::kStallAfter * 2);
    std::this_thread::sleep_for(kWatchPasses);
    EXPECT_EQ(g_vbDnCenter.GetThreadStalledCount(), 1);

    auto end = std::async(std::launch::async, [] { return g_vbDnCenter.StopForEnd(3000); });
    ASSERT_TRUE(vnt::test::advanceUntil(
        clock, [&end] { return end.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(end.get(), 1);
    files.answer(path);
    clock.setAutoAdvance(true);
    EXPECT_TRUE(eventually([] { return g_vbDnCenter.TryStop(); }));
}

// An object destroyed on another thread while a worker loads it: the worker's next stop check
// finds it dying, and the load ends with the object's stop error.
TEST_F(DnCenter, AnObjectDestroyedWhileItLoadsEndsItsLoadAtTheNextStopCheck)
{
    std::promise<void> checking;
    TestDnObject* dying = own(new TestDnObject("res:dying"));
    dying->script.loadFromRes = [&checking](vbDnData* data, const char*, const char*, HINSTANCE) {
        const auto until = std::chrono::steady_clock::now() + kLong;
        data->CheckStop();
        checking.set_value();
        while (std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
            data->CheckStop();
        }
        return true;
    };
    ask(dying, 1);
    ASSERT_EQ(checking.get_future().wait_for(kLong), std::future_status::ready);
    dying->Destroy();
    ASSERT_TRUE(eventually([dying] { return dying->IsLoaded(); }));
    EXPECT_EQ(errorOf(dying), "URL 'res:dying' download canceled... (Operation aborted)");
    EXPECT_TRUE(eventually([] { return g_vbDnCenter.TryStop(); }));
}

// Objects that run their own loads, which succeed.
class SelfLoaded : public TestDnObject {
public:
    SelfLoaded(const vbString& url, int64_t key) : TestDnObject(url, key)
    {
        script.doDnOp = [](vbDnData*, vbDnOp, const vbString&) { return true; };
    }
};
using SelfLoadedPtr = vbDnPtr<SelfLoaded, &CLSID_TestDnObject>;

// Loads through p, whose signals go to heard, and answers its object with a reference of the
// caller's.
TestDnObject* loadHeard(SelfLoadedPtr& p, Signals* heard)
{
    p.SetCallback(heard);
    EXPECT_FALSE(p.AskLoad(vbDnPriority1));
    EXPECT_TRUE(p.WaitLoad(0));
    EXPECT_EQ(heard->get(), std::vector<int>{0});
    TestDnObject* o = p.Get();
    if (o)
        o->AddRef();
    return o;
}

// The download pointer is a type a host declares as it is: as a member, a local or a copy it
// takes its URL and key, asks its load and waits, hears the worker's signal of the load's end,
// and lets go as it goes.
TEST_F(DnCenter, ADownloadPointerDeclaredAsItIsLoadsHearsAndLetsGo)
{
    struct Holder {
        SelfLoadedPtr ptr;
    };
    struct Form {
        const char* name;
        const char* url;
        int64_t key;
        TestDnObject* (*declare)(const char* url, int64_t key, Signals* heard);
    };
    const Form forms[] = {
        {"member", "res:member", 1,
            [](const char* url, int64_t key, Signals* heard) {
                Holder holder;
                holder.ptr.SetUrlKey(url, key);
                return loadHeard(holder.ptr, heard);
            }},
        {"local", "res:local", 2,
            [](const char* url, int64_t key, Signals* heard) {
                SelfLoadedPtr p;
                p.SetUrlKey(url, key);
                return loadHeard(p, heard);
            }},
        {"copy", "res:copy", 3,
            [](const char* url, int64_t key, Signals* heard) {
                SelfLoadedPtr first(url, key);
                SelfLoadedPtr copy = first;
                return loadHeard(copy, heard);
            }},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        Signals heard;
        TestDnObject* o = form.declare(form.url, form.key, &heard);
        ASSERT_NE(o, nullptr);
        EXPECT_STREQ(o->GetDnUrl(nullptr), form.url);
        EXPECT_EQ(o->GetKey(), form.key);
        o->SignalPtr(1);
        EXPECT_EQ(heard.get(), std::vector<int>{0}) << "heard after it went";
        o->Release();
    }
}

// A class whose objects refuse loads.
class NotLoadable : public TestDnObject {
public:
    using TestDnObject::TestDnObject;
    bool IsLoadable() const override { return false; }
};

TEST(DnCenterParking, LoadsAskedBeforeTheEnginesRunWhenTheCentreStarts)
{
    ASSERT_EQ(g_vbEngineCenter.GetUseCount(), 0);
    TestPtr kept("res:kept");
    vbDnPtr<NotLoadable, &CLSID_TestDnObject> refused("res:refused");
    EXPECT_FALSE(kept.AskLoad(vbDnPriority1));
    EXPECT_FALSE(refused.AskLoad(vbDnPriority1));
    {
        TestPtr gone("res:gone");
        EXPECT_FALSE(gone.AskLoad(vbDnPriority1));
    }
    EXPECT_EQ(kept.GetDnObject(), nullptr);

    vbUseEngineCenter use(&g_vbEngineCenter, true);
    {
        vbLock start(static_cast<const sIvbLock*>(&g_vbDnCenter));
    }
    ASSERT_NE(kept.GetDnObject(), nullptr);
    EXPECT_TRUE(vbDnWait(kept.GetDnObject(), vbDnLoad, 0, false));
    kept.Unlink();
    refused.Unlink();
}

// Objects whose making waits for the test: the centre's start, asking a parked pointer's load,
// is held inside the ask.
Gate* s_makingGate = nullptr;
// The gate the first letting go that waits for the start's ask opens, and how many waited.
Gate* s_openWhenWaiting = nullptr;
std::atomic<int> s_parkedWaits{0};
void countParkedWait()
{
    if (s_parkedWaits++ == 0)
        s_openWhenWaiting->open();
}
class MadeHeld : public TestDnObject {
public:
    MadeHeld(const vbString& url, int64_t key) : TestDnObject(url, key)
    {
        if (Gate* gate = std::exchange(s_makingGate, nullptr))
            gate->block();
    }
};
using HeldPtr = vbDnPtr<MadeHeld, &CLSID_TestDnObject>;

// A parked pointer let go of on another thread while the centre's start asks its load waits
// for the ask: the start links it, then it lets go as of any object. The gate opens once the
// letting go waits, or has ended.
TEST(DnCenterParking, APointerLetGoWhileTheStartAsksItsLoadGoesOnceLinked)
{
    ASSERT_EQ(g_vbEngineCenter.GetUseCount(), 0);
    Gate making;
    s_makingGate = &making;
    s_parkedWaits = 0;
    g_vbDnCenter.SetParkedWaitHook(countParkedWait);
    auto parked = std::make_unique<HeldPtr>("res:parked");
    EXPECT_FALSE(parked->AskLoad(vbDnPriority1));
    vbUseEngineCenter use(&g_vbEngineCenter, true);
    std::thread starter([] { vbLock start(static_cast<const sIvbLock*>(&g_vbDnCenter)); });
    ASSERT_TRUE(making.waitEntered());
    s_openWhenWaiting = &making;
    std::thread letGo([&] {
        parked.reset();
        if (s_parkedWaits == 0)
            making.open();
    });
    letGo.join();
    starter.join();
    g_vbDnCenter.SetParkedWaitHook(nullptr);
    EXPECT_EQ(s_parkedWaits, 1) << "let go of while the start asked its load";
}

// Many parked pointers let go of one by one while the start asks them, from its first ask on:
// each goes from the list, or waits for its ask, or lets go of its object. The start asks the
// pointer parked last first, and is held while it makes that one's object: let go of then, it
// waits for the ask, whatever the build finds of a pointer used after it went.
TEST(DnCenterParking, ParkedPointersLetGoOfWhileTheCentreStarts)
{
    ASSERT_EQ(g_vbEngineCenter.GetUseCount(), 0);
    constexpr int kPointers = 64;
    std::vector<std::unique_ptr<HeldPtr>> parked;
    for (int i = 0; i < kPointers; ++i) {
        parked.push_back(std::make_unique<HeldPtr>(("res:parked" + std::to_string(i)).c_str()));
        EXPECT_FALSE(parked.back()->AskLoad(vbDnPriority1));
    }
    Gate firstMade;
    s_makingGate = &firstMade;
    s_openWhenWaiting = &firstMade;
    s_parkedWaits = 0;
    g_vbDnCenter.SetParkedWaitHook(countParkedWait);
    vbUseEngineCenter use(&g_vbEngineCenter, true);
    std::thread starter([] { vbLock start(static_cast<const sIvbLock*>(&g_vbDnCenter)); });
    ASSERT_TRUE(firstMade.waitEntered());
    parked.back().reset();
    if (s_parkedWaits == 0)
        firstMade.open();
    for (auto& p : parked) {
        p.reset();
        std::this_thread::yield();
    }
    starter.join();
    g_vbDnCenter.SetParkedWaitHook(nullptr);
    EXPECT_GE(s_parkedWaits, 1) << "the pointer asked first, let go of while its object was made, did not wait";
}

// A download object going away in a worker unlinks its pointers while the worker holds the
// centre's cache lock; a thread stopping the engines holds the engine centre's lock and waits for
// the cache. Unlinking therefore must not need the engine centre's lock.
TEST(DnCenterParking, APointerUnlinksWhileAnotherThreadHoldsTheEngineCentre)
{
    struct CentreHolder : vbEngine {
        CentreHolder() : vbEngine(nullptr, vbEngineStartExplicit, "test centre holder", vbEngineDeps()) { }
        ~CentreHolder() override { Destroy(); }
        CCriticalSection* lock() const { return centerLock(); }
    } holder;
    ASSERT_EQ(g_vbEngineCenter.GetUseCount(), 0);
    TestPtr parked("res:parked");
    EXPECT_FALSE(parked.AskLoad(vbDnPriority1));

    std::promise<void> held, unlinked;
    std::atomic<bool> released{false};
    std::thread other([&] {
        vbSectLock lock(holder.lock());
        held.set_value();
        unlinked.get_future().wait_for(testsupport::scaled(std::chrono::seconds(10)));
        released = true;
    });
    held.get_future().wait();
    parked.Unlink();
    EXPECT_FALSE(released) << "the unlink waited for the engine centre's lock";
    unlinked.set_value();
    other.join();
}

} // namespace
