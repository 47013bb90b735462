// The plug-in centre: finding and making module records, its two sorted tables, the listeners of
// all modules, the stop that waits for the last record, and its place among the engines.

#include "hotplug/vbHotPlugger.h"

#include "LogFileReader.h"
#include "vbExpectThrown.h"
#include "vbHotPlugTestUtil.h"

#include "testsupport/ManualClock.h"

#include <gtest/gtest.h>

#include <cstring>

using vbtest::Listener;
using vbtest::newListener;
using vbtest::registerServer;
using vbtest::testClsid;

namespace {

class TestCentre : public vbHotPlugCenter {
public:
    TestCentre() : vbHotPlugCenter("Test HotPlug Center", vbEngineDeps()) { }
    using vbHotPlugCenter::m_callbacks;
    using vbHotPlugCenter::m_ids;
    using vbHotPlugCenter::m_livePluggers;
    using vbHotPlugCenter::m_pluggers;
    using vbHotPlugCenter::onStop;
};

class vbHotPlugCentre : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so every listener handed out by listener() is
    // released while m_centre still exists.
    ~vbHotPlugCentre() override
    {
        for (Listener* l : m_listeners)
            l->Release();
    }

    // Each listener made here is kept, so the destructor releases it.
    Listener* listener()
    {
        m_listeners.push_back(newListener());
        return m_listeners.back();
    }

    // Positions count from 1: with two records, the tests read positions 1 and 2. The path is
    // copied out, so the text outlives the record's string.
    std::string pathAt(int pos) { return m_centre.m_pluggers[pos]->GetModulePath().c_str(); }

    // Built before the use lock, it starts with the engine centre.
    TestCentre m_centre;
    // Declared after m_centre, so it is destroyed first and the engines stop while the test centre
    // still exists.
    vbUseEngineCenter m_use{&g_vbEngineCenter, true};
    std::vector<Listener*> m_listeners;
};

TEST_F(vbHotPlugCentre, AnUnregisteredClassGetsARecordWithAnEmptyPathInFirstPlace)
{
    registerServer(testClsid(2), "/opt/b.so");
    EXPECT_EQ(m_centre.LoadPlugin(testClsid(2), nullptr), vbPlugReady);
    Listener* l = listener();
    EXPECT_EQ(m_centre.LoadPlugin(testClsid(1), l), vbPlugReady);
    // The two spaces in "load  alone" hold the record's empty path.
    EXPECT_EQ(l->events, std::vector<std::string>{"load  alone"}) << "the idle record lets the caller load";

    ASSERT_EQ(m_centre.m_pluggers.GetLength(), 2);
    EXPECT_EQ(pathAt(1), "");
    EXPECT_EQ(pathAt(2), "/opt/b.so");
    EXPECT_EQ(m_centre.LoadPlugin(testClsid(1), nullptr), vbPlugReady);
    EXPECT_EQ(m_centre.m_pluggers.GetLength(), 2) << "found again by its class id";
    EXPECT_EQ(m_centre.m_ids.GetLength(), 2);
    EXPECT_EQ(m_centre.m_livePluggers, 2);
}

// Paths compare without case, so classes 1 and 2 meet one record. That record keeps the spelling
// of the first registration, "/opt/Mod.so".
TEST_F(vbHotPlugCentre, ClassesOfOneModulePathInAnyCaseShareOneRecord)
{
    registerServer(testClsid(1), "/opt/Mod.so");
    registerServer(testClsid(2), "/OPT/mod.SO");
    registerServer(testClsid(3), "/opt/other.so");
    for (DWORD id : {1u, 2u, 3u})
        m_centre.LoadPlugin(testClsid(id), nullptr);
    ASSERT_EQ(m_centre.m_pluggers.GetLength(), 2);
    EXPECT_EQ(pathAt(1), "/opt/Mod.so");
    EXPECT_EQ(pathAt(2), "/opt/other.so");
    ASSERT_EQ(m_centre.m_ids.GetLength(), 3);
    EXPECT_EQ(m_centre.m_ids[1].plugger.Get(), m_centre.m_ids[2].plugger.Get());
}

// On a little-endian host, Data1 0x1 is stored as bytes 01 00 00 00 and 0x100 as 00 01 00 00. A
// byte-wise order therefore puts "hundred" first, even though its number is larger.
TEST_F(vbHotPlugCentre, TheIdTableIsInTheOrderOfTheGuidBytes)
{
    const GUID one = {0x00000001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    const GUID hundred = {0x00000100, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    m_centre.LoadPlugin(one, nullptr);
    m_centre.LoadPlugin(hundred, nullptr);
    ASSERT_EQ(m_centre.m_ids.GetLength(), 2);
    EXPECT_EQ(std::memcmp(&m_centre.m_ids[1].clsid, &hundred, sizeof(GUID)), 0) << "its first byte is 0x00";
    EXPECT_EQ(std::memcmp(&m_centre.m_ids[2].clsid, &one, sizeof(GUID)), 0);
}

// An empty plug type name reaches both records, in the order of their paths. "Picture" reaches
// none.
TEST_F(vbHotPlugCentre, PlugTypeStartAsksTheRecordsOfThePlugTypeNamed)
{
    registerServer(testClsid(1), "/opt/a.so");
    registerServer(testClsid(2), "/opt/b.so");
    m_centre.LoadPlugin(testClsid(1), nullptr);
    m_centre.LoadPlugin(testClsid(2), nullptr);
    Listener* l = listener();
    EXPECT_EQ(m_centre.PlugTypeStart("", l), vbPlugReady);
    EXPECT_EQ(l->events, (std::vector<std::string>{"load /opt/a.so alone", "load /opt/b.so alone"}));
    l->events.clear();
    EXPECT_EQ(m_centre.PlugTypeStart("Picture", l), vbPlugReady);
    EXPECT_TRUE(l->events.empty()) << "no record has accepted an installation for a plug type";
}

// One listener object with two IvbHotPlugCb faces.
struct FaceA : IvbHotPlugCb { };
struct FaceB : IvbHotPlugCb { };
// The two casts of one object give different addresses, while GetInterface answers
// IID_IvbHotPlugCb with the FaceA address for either. The test expects a single callback entry
// either way.
class TwoFaced : public vbObject, public FaceA, public FaceB {
public:
    // Create() runs in the constructor, so the object starts with the reference the test later
    // releases.
    TwoFaced() { Create(); }
    VB_OBJECT_FACE(vbObject)
    bool GetInterface(const GUID& iid, void** ppv) override
    {
        if (iid == IID_IvbHotPlugCb) {
            *ppv = static_cast<IvbHotPlugCb*>(static_cast<FaceA*>(this));
            return true;
        }
        return vbObject::GetInterface(iid, ppv);
    }
    void OnLoadPluginAsked(IvbHotPlugger*, bool) override { ++loads; }
    int loads = 0;
};

// After both->Release() the entry's listener is gone. Adding a new listener takes that slot, so
// the table length stays 1.
TEST_F(vbHotPlugCentre, AListenerOfAllModulesIsKeptOnceAndItsEntryReusedWhenItDies)
{
    auto* both = new TwoFaced;
    m_centre.AddPluginCb(static_cast<FaceA*>(both));
    m_centre.AddPluginCb(static_cast<FaceB*>(both));
    EXPECT_EQ(m_centre.m_callbacks.GetLength(), 1);

    m_centre.fireOnLoadPluginAsked(nullptr, false, true);
    EXPECT_EQ(both->loads, 1);
    both->Release();

    Listener* l = listener();
    m_centre.AddPluginCb(l);
    ASSERT_EQ(m_centre.m_callbacks.GetLength(), 1);
    m_centre.fireOnUnloadPluginAsked(nullptr, true, false);
    EXPECT_EQ(l->events, std::vector<std::string>{"unload - alone"});
}

TEST_F(vbHotPlugCentre, FiringWithoutListenersDoesNothing)
{
    m_centre.fireOnLoadPluginAsked(nullptr, false, true);
    m_centre.fireOnUnloadPluginAsked(nullptr, false, false);
    EXPECT_EQ(m_centre.m_callbacks.GetLength(), 0);
}

TEST_F(vbHotPlugCentre, AListenerOfOneModuleIsToldAtOnce)
{
    registerServer(testClsid(1), "/opt/a.so");
    Listener* l = listener();
    m_centre.AddPluginCb(testClsid(1), l);
    EXPECT_EQ(l->events, std::vector<std::string>{"load /opt/a.so alone"});
}

// Class 2's path "/opt/m.so" sorts before "/opt/z.so", which puts z.so at position 2. Checking
// class 3, which has no record, changes nothing. Checking class 1 then tells its listener about
// the unload of the old path before the load of the new one.
TEST_F(vbHotPlugCentre, AChangedModulePathIsTakenBetweenAnUnloadAndALoad)
{
    registerServer(testClsid(1), "/opt/z.so");
    registerServer(testClsid(2), "/opt/m.so");
    Listener* l = listener();
    m_centre.AddPluginCb(testClsid(1), l);
    m_centre.LoadPlugin(testClsid(2), nullptr);
    EXPECT_EQ(pathAt(2), "/opt/z.so");

    registerServer(testClsid(1), "/opt/a.so");
    m_centre.CheckPluginPath(testClsid(3));
    m_centre.CheckPluginPath(testClsid(1));
    EXPECT_EQ(l->events, (std::vector<std::string>{"load /opt/z.so alone", "unload /opt/z.so", "load /opt/a.so"}));
    // "/opt/a.so" now sorts first, so the table was sorted again after the path changed.
    EXPECT_EQ(pathAt(1), "/opt/a.so") << "sorted again";
    EXPECT_FALSE(m_centre.m_ids[1].plugger->IsUpdate());
    EXPECT_EQ(m_centre.GetInUpdateCnt(), 0u);
}

// The CbAddHold keeps the record from calling its callbacks, so the path check throws. The record
// must come out with both update flags off and the centre's update count back at 0, and it must
// still answer a load.
TEST_F(vbHotPlugCentre, APathCheckThatFailsLeavesTheRecordOutOfUpdate)
{
    registerServer(testClsid(1), "/opt/a.so");
    m_centre.LoadPlugin(testClsid(1), nullptr);
    registerServer(testClsid(1), "/opt/b.so");
    vbHotPlugCenter::Plugger* plugger = m_centre.m_ids[1].plugger;
    {
        vnt::test::ManualClock clock(true);
        vbHotPlugCenter::Plugger::CbAddHold adding(plugger);
        vbtest::expectThrown<vbEsys>([&] { m_centre.CheckPluginPath(testClsid(1)); }, 0x800005B4,
            "vbHotPlugCenter::Plugger::lockCbCall() : timeout, can't call callbacks !");
    }
    EXPECT_FALSE(plugger->IsUpdate());
    EXPECT_FALSE(plugger->IsExternalUpdate());
    EXPECT_EQ(m_centre.GetInUpdateCnt(), 0u);
    Listener* l = listener();
    EXPECT_EQ(m_centre.LoadPlugin(testClsid(1), l), vbPlugReady);
}

// A PluggerPtr held outside keeps one record alive. While it lives, an unforced stop reports false
// but still empties the tables. A forced stop reports true, and so does an unforced one once the
// pointer is released.
TEST_F(vbHotPlugCentre, StoppingWaitsForTheLastRecordUnlessForced)
{
    m_centre.LoadPlugin(testClsid(1), nullptr);
    vbHotPlugCenter::PluggerPtr held = m_centre.m_pluggers[1];
    EXPECT_FALSE(m_centre.onStop(false));
    EXPECT_EQ(m_centre.m_pluggers.GetLength(), 0) << "the tables are emptied all the same";
    EXPECT_TRUE(m_centre.onStop(true));
    held.Release();
    EXPECT_TRUE(m_centre.onStop(false));
    EXPECT_EQ(m_centre.m_livePluggers, 0);
}

// The program's window as the running centre offers it, put back as it was found: the centre is
// one for the whole test program.
class KeptAppliWindow {
public:
    KeptAppliWindow() { g_vbHotPlugCenter.GetAppliWindow(&m_offer, &m_window); }
    ~KeptAppliWindow() { g_vbHotPlugCenter.SetAppliWindow(m_offer, m_window); }
    KeptAppliWindow(const KeptAppliWindow&) = delete;
    KeptAppliWindow& operator=(const KeptAppliWindow&) = delete;

private:
    bool m_offer = false;
    HWND m_window = nullptr;
};

// The global centre depends on both message engines. They are started inside the use scope and
// found stopped after it.
TEST(vbHotPlugCenter, StartsAfterItsMessagesAndStopsBeforeThem)
{
    EXPECT_TRUE(g_vbHotPlugCenter.IsUsed(&g_vbVantMsgEngine));
    EXPECT_TRUE(g_vbHotPlugCenter.IsUsed(&g_vbHotPlugDataMsg));
    const void* self = nullptr;
    EXPECT_TRUE(g_vbHotPlugCenter.GetInterface(IID_vbHotPlugCenter, &self));
    EXPECT_EQ(self, &g_vbHotPlugCenter);
    {
        vbUseEngineCenter use(&g_vbEngineCenter, true);
        EXPECT_TRUE(g_vbVantMsgEngine.isNowStarted());
        EXPECT_TRUE(g_vbHotPlugDataMsg.isNowStarted());
        EXPECT_TRUE(g_vbHotPlugCenter.isNowStarted());
        // A message sent with no data must still be received; the only sign of it is a line in the
        // log.
        EXPECT_TRUE(g_vbVantMsgEngine.Call(g_vbHotPlugDataMsg, nullptr, 0, 0)) << "the centre listens to its message";
        EXPECT_NE(readLogFile().find(") : received without data"), std::string::npos) << "data is required";

        KeptAppliWindow kept;
        bool bOffer = false;
        // The window is preset to 1, so reading back nullptr shows the getter wrote it.
        HWND hWnd = reinterpret_cast<HWND>(1);
        g_vbHotPlugCenter.GetAppliWindow(&bOffer, &hWnd);
        EXPECT_TRUE(bOffer);
        EXPECT_EQ(hWnd, nullptr);
        g_vbHotPlugCenter.SetAppliWindow(false, nullptr);
        // A null window pointer is passed here, and the getter still fills in bOffer.
        g_vbHotPlugCenter.GetAppliWindow(&bOffer, nullptr);
        EXPECT_FALSE(bOffer);
    }
    EXPECT_FALSE(g_vbHotPlugCenter.isNowStarted());
    EXPECT_FALSE(g_vbHotPlugDataMsg.isNowStarted());
}

} // namespace
