// A plug type's configuration: which module serves which object name (the highest priority,
// the first met on a tie), which registry keys count, and the object operations on top of it:
// lookup ignoring case, creation in the serving module, the null-plug-in answers of CanWorkWith,
// the reload asked by another process and reloads racing creations.

#include "LogFileReader.h"
#include "vbExpectThrown.h"
#include "vbHelperProcess.h"
#include "vbHotPlugTestModules.h"

#include "vbException.h"
#include "vbExceptionReport.h"

#include "plat/handles.h"
#include "plat/message.h"
#include "plat/sync.h"
#include "plat/thread.h"
#include "plat/window.h"
#include "testsupport/ManualClock.h"
#include "testsupport/TestHome.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#include <sys/stat.h>

namespace {

using vbtest::hotPlugModuleId;

std::string idText(const GUID& id) { return vbString(id, true).c_str(); }

// The configuration key of one object of a plug-in key.
vbRegKey objectKey(const std::string& pluginKey, const char* object)
{
    return vbRegKey(vbRegVantMachine, ("Test plugins.5\\" + pluginKey + "\\" + object).c_str());
}

void serve(const GUID& id, const char* object, const vbVariant& priority)
{
    objectKey(idText(id), object).SetValue("priority", priority);
}

class vbHotPlugConfig : public ::testing::Test {
protected:
    // The object table as "name=id-last-byte@priority" entries.
    std::vector<std::string> table()
    {
        vbSectLock lock(&m_type.m_sect);
        std::vector<std::string> rows;
        for (int i = 1; i <= m_type.m_objects.GetLength(); ++i) {
            const auto& o = m_type.m_objects[i];
            rows.push_back(std::string(o.name.c_str()) + "=" + std::to_string(o.plugin->GetPluginId().Data4[7]) + "@" +
                std::to_string(o.priority));
        }
        return rows;
    }
    int records()
    {
        vbSectLock lock(&m_type.m_sect);
        return m_type.m_plugins.GetLength();
    }

    vbtest::OpenTestType m_type;
    vbUseEngineCenter m_use{&g_vbEngineCenter, true};
    vbLock m_started{&m_type};
};

TEST_F(vbHotPlugConfig, TheHighestPriorityServesANameWhateverTheKeyOrder)
{
    struct Case {
        vbVariant first;
        vbVariant second;
        bool bSecondMadeFirst;
        std::string served;
    } cases[] = {
        {vbVariant(7), vbVariant(12), false, "obj=2@12"},
        {vbVariant(7), vbVariant(12), true, "obj=2@12"},
        {vbVariant(12), vbVariant(7), false, "obj=1@12"},
        {vbVariant(-5), vbVariant(0), true, "obj=2@0"},
        {vbVariant("12"), vbVariant(7), false, "obj=1@12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.served);
        m_type.GetConfigKey().DeleteKey(true, false);
        if (c.bSecondMadeFirst)
            serve(hotPlugModuleId(2), "obj", c.second);
        serve(hotPlugModuleId(1), "obj", c.first);
        if (!c.bSecondMadeFirst)
            serve(hotPlugModuleId(2), "obj", c.second);
        m_type.onReloadConfig();
        EXPECT_EQ(table(), std::vector<std::string>{c.served});
        EXPECT_EQ(records(), 1) << "a plug-in that lost every object has no record";
    }
}

// The test's readings come after the one the registration's message makes, which runs on the
// message thread: one beside them could be the reading that lets the module go.
TEST_F(vbHotPlugConfig, APlugInThatLosesItsLastObjectIsUnloaded)
{
    vbtest::registerHotPlugModuleAndHear(m_type, 1);
    vbHotPluginPtr first;
    ASSERT_TRUE(m_type.CreatePluggedObject("obj", nullptr, &first));
    EXPECT_TRUE(vbtest::isModuleLoaded(1));
    serve(hotPlugModuleId(2), "obj", vbVariant(11));
    m_type.onReloadConfig();
    EXPECT_EQ(table(), (std::vector<std::string>{"obj=2@11", "wait=1@10"}));
    serve(hotPlugModuleId(2), "wait", vbVariant(11));
    m_type.onReloadConfig();
    EXPECT_EQ(records(), 1);
    EXPECT_FALSE(vbtest::isModuleLoaded(1));
    EXPECT_TRUE(first->IsInDestruction());
}

TEST_F(vbHotPlugConfig, OnATieTheFirstPlugInMetKeepsTheNameAndTheRestIsRead)
{
    serve(hotPlugModuleId(2), "obj", vbVariant(5));
    serve(hotPlugModuleId(2), "b-only", vbVariant(1));
    serve(hotPlugModuleId(1), "obj", vbVariant(5));
    serve(hotPlugModuleId(1), "a-only", vbVariant(1));
    m_type.onReloadConfig();
    EXPECT_EQ(table(), (std::vector<std::string>{"a-only=1@1", "b-only=2@1", "obj=1@5"}));
    EXPECT_NE(readLogFile().find("vbHotPlugType::ReloadConfig(Test plugins.5) : plugin '" +
                  idText(hotPlugModuleId(2)) + "', 'obj' object as same priority than plugin '" +
                  idText(hotPlugModuleId(1)) + "', 'obj (priority=5)"),
        std::string::npos);
}

TEST_F(vbHotPlugConfig, PlugInKeysAreGuidTextsAndObjectKeysNeedAPriority)
{
    vbtest::setHotPlugTrace(2);
    const std::string bare = idText(hotPlugModuleId(2)).substr(1, 36);
    objectKey(idText(hotPlugModuleId(1)), "braced").SetValue("priority", vbVariant(1));
    objectKey(bare, "bare").SetValue("priority", vbVariant(1));
    vbRegKey(vbRegVantMachine, ("Test plugins.5\\" + bare).c_str()).SetDefaultValue(vbVariant("Bare label"));
    objectKey(" " + idText(hotPlugModuleId(3)), "blank").SetValue("priority", vbVariant(1));
    objectKey(idText(hotPlugModuleId(4)) + "}", "trailing").SetValue("priority", vbVariant(1));
    objectKey("not a guid", "junk").SetValue("priority", vbVariant(1));
    objectKey(idText(hotPlugModuleId(1)), "nopriority").SetValue("other", vbVariant(1));
    m_type.onReloadConfig();
    EXPECT_EQ(table(), (std::vector<std::string>{"bare=2@1", "blank=3@1", "braced=1@1"}));
    {
        vbSectLock lock(&m_type.m_sect);
        EXPECT_EQ(std::string(m_type.m_objects[1].plugin->GetPluginLabel()), "Bare label");
    }
    const std::string log = readLogFile();
    EXPECT_NE(log.find("HOTPLUG: vbHotPlugType::onReloadConfig(Test plugins.5)\n"), std::string::npos);
    EXPECT_NE(log.find("'" + idText(hotPlugModuleId(4)) + "}' key ignored, it's not a plugin key"), std::string::npos);
    EXPECT_NE(log.find("'nopriority' key ignored, it's not a plugin object key, 'priority' value missing"),
        std::string::npos);
}

TEST_F(vbHotPlugConfig, ObjectsAreFoundIgnoringCaseAndMadeInTheServingModule)
{
    vbtest::setHotPlugTrace(1);
    vbtest::registerHotPlugModule(1);
    m_type.onReloadConfig(); // the reload message may come later
    vbHotPlugObjectPtr obj;
    vbHotPluginPtr plugin;
    EXPECT_FALSE(m_type.CreatePluggedObject("png", &obj, &plugin));
    EXPECT_FALSE(m_type.CanWorkWith(nullptr, "png"));
    EXPECT_FALSE(vbtest::isModuleLoaded(1)) << "an unknown name loads nothing";

    ASSERT_TRUE(m_type.CreatePluggedObject("OBJ", &obj, &plugin));
    EXPECT_FALSE(obj.IsNull());
    EXPECT_EQ(std::string(plugin->GetPluginLabel()), "Test module");
    EXPECT_TRUE(m_type.CanWorkWith(nullptr, "obj"));
    EXPECT_TRUE(m_type.CanWorkWith(plugin, "Obj"));
    vbHotPlugType::PluginPtr other;
    *other.Addr() = m_type.newRecord(hotPlugModuleId(9), "Other");
    EXPECT_FALSE(m_type.CanWorkWith(other.Get(), "obj"));

    const std::string log = readLogFile();
    EXPECT_NE(log.find("HOTPLUG: vbHotPlugType::onCheckPlugin(Test plugins.5)\n"), std::string::npos);
    EXPECT_NE(log.find("HOTPLUG: vbHotPlugType::onReloadConfig(Test plugins.5)\n"), std::string::npos);
}

// A reading of the configuration that failed (the registry not answering) is made again at the
// next need: the name it would have found is served then, not refused until a plug-in changes.
TEST(vbHotPlugConfigReading, AReadingThatFailedIsMadeAgainAtTheNextNeed)
{
    struct FailingFirst : vbtest::OpenTestType {
        bool fail = true;
        void onReloadConfig() override
        {
            if (std::exchange(fail, false))
                throw new vbEsys(static_cast<HRESULT>(0x800703F8u), "the registry did not answer");
            vbtest::OpenTestType::onReloadConfig();
        }
    } type;
    vbtest::registerHotPlugModule(1);
    vbUseEngineCenter use(&g_vbEngineCenter, true);
    vbLock started(&type);
    vbHotPlugObjectPtr obj;
    vbtest::expectThrown<vbEsys>([&] { type.CreatePluggedObject("obj", &obj, nullptr); },
        static_cast<HRESULT>(0x800703F8u), "the registry did not answer");
    EXPECT_TRUE(type.CreatePluggedObject("obj", &obj, nullptr));
    EXPECT_FALSE(obj.IsNull());
}

// A module that refused to go (5 s of asking, in real time) stays with its unload asked.
TEST_F(vbHotPlugConfig, WhileAnUnloadIsAskedCanWorkWithWithoutPlugInAnswersFalse)
{
    vbtest::registerHotPlugModule(4);
    m_type.onReloadConfig(); // the reload message may come later
    vbHotPluginPtr plugin;
    ASSERT_TRUE(m_type.CreatePluggedObject("obj", nullptr, &plugin));
    vbHotPlugType::PluginPtr record;
    {
        vbSectLock lock(&m_type.m_sect);
        record = m_type.m_objects[1].plugin;
    }
    try {
        record->unloadPlugin(false);
    } catch (vbEsys* e) {
        e->Delete();
    }
    EXPECT_FALSE(m_type.CanWorkWith(nullptr, "obj"));
    vbtest::expectThrown<vbEhotPlug>([&] { m_type.CanWorkWith(plugin, "obj"); }, E_FAIL,
        "Plugin 'Test module', type 'KVX Vantrel HotPlug Test' is unloading...");
    try {
        record->unloadPlugin(true);
    } catch (vbEsys* e) {
        e->Delete();
    }
}

TEST_F(vbHotPlugConfig, AnEmptyModulePathFailsCreationAfterFourLoads)
{
    serve(hotPlugModuleId(7), "obj", vbVariant(1));
    vbRegKey(vbRegVantMachine, ("Test plugins.5\\" + idText(hotPlugModuleId(7))).c_str())
        .SetDefaultValue(vbVariant("Nowhere"));
    vbHotPlugObjectPtr obj;
    vbtest::expectThrown<vbEsys>([&] { m_type.CreatePluggedObject("obj", &obj, nullptr); }, E_FAIL,
        "Plugin 'Nowhere', type 'KVX Vantrel HotPlug Test' isn't loaded (Abnormal error, "
        "vbHotPlugType::Plugin::createObject) !");
}

// Waits (10 s at most) until the listener heard a reload.
bool heardReload(vbtest::TypeListener* listener)
{
    for (int i = 0; i < 200; ++i) {
        if (listener->heard("reload"))
            return true;
        Sleep(50);
    }
    return false;
}

TEST_F(vbHotPlugConfig, ARegistrationInAnotherProcessReloadsEveryStartedType)
{
    auto* listener = new vbtest::TypeListener;
    listener->Create();
    m_type.AddPlugTypeCb(listener);
    EXPECT_FALSE(m_type.CanWorkWith(nullptr, "obj"));
    {
        vbtest::HelperProcess helper("vb_helper_hotplugreg", "quit");
        EXPECT_EQ(helper("register " + vbtest::hotPlugModulePath(1)), "ok 0");
    }
    EXPECT_TRUE(heardReload(listener));
    EXPECT_TRUE(m_type.CanWorkWith(nullptr, "obj"));
    listener->Release();
}

// The inodes of the files mapped from path, whatever is at path now (a file mapped and then
// put aside keeps its mapping, which the system names as deleted).
std::set<unsigned long> inodesMappedFrom(const std::string& path)
{
    std::set<unsigned long> inodes;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, file;
        unsigned long inode = 0;
        fields >> range >> perms >> offset >> device >> inode;
        std::getline(fields >> std::ws, file);
        if (file == path || file == path + " (deleted)")
            inodes.insert(inode);
    }
    return inodes;
}

// A module registered anew by another process while a plug-in's record lives, at another path or
// put in place of its file, is the one the module's next load maps: the module loaded from the
// file it had is let go at the registration, and one let go before is not loaded from its old
// file again.
TEST_F(vbHotPlugConfig, AModuleRegisteredAnewIsTheOneItsNextLoadMaps)
{
    const std::filesystem::path home = std::filesystem::canonical(vnt::test::testHome());
    const struct {
        const char* name;
        bool inPlace;
        bool letGoBefore;
    } cases[] = {
        {"at another path, the module let go before", false, true},
        {"at another path, the module loaded", false, false},
        {"in place of its file, the module loaded", true, false},
    };
    vbtest::HelperProcess helper("vb_helper_hotplugreg", "quit");
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = (home / ("before-" + std::to_string(made) + ".so")).string();
        const std::string now = c.inPlace ? before : (home / ("now-" + std::to_string(made) + ".so")).string();
        ++made;
        // Registered as a person registers the module with vntregsvr, the reading it asks read.
        const auto registerAt = [&](const std::string& path) {
            auto* listener = new vbtest::TypeListener;
            listener->Create();
            m_type.AddPlugTypeCb(listener);
            EXPECT_EQ(helper("register " + path), "ok 0");
            EXPECT_TRUE(heardReload(listener));
            listener->Release();
        };
        const auto load = [&] {
            vbHotPlugObjectPtr obj;
            ASSERT_TRUE(m_type.CreatePluggedObject("obj", &obj, nullptr));
            EXPECT_FALSE(obj.IsNull());
        };
        std::filesystem::copy_file(vbtest::hotPlugModulePath(1), before);
        registerAt(before);
        ASSERT_NO_FATAL_FAILURE(load());
        EXPECT_EQ(inodesMappedFrom(before).size(), 1u);
        if (c.letGoBefore) {
            vbHotPlugType::PluginPtr record;
            {
                vbSectLock lock(&m_type.m_sect);
                record = m_type.m_objects[1].plugin;
            }
            record->unloadPlugin(false);
            EXPECT_TRUE(inodesMappedFrom(before).empty());
        }
        // Another build of the module: the same one with more bytes after it, put in place as an
        // installer puts a file.
        std::ifstream built(vbtest::hotPlugModulePath(1), std::ios::binary);
        std::ofstream(now + ".new", std::ios::binary) << built.rdbuf() << std::string(4096, '\0');
        std::filesystem::rename(now + ".new", now);
        registerAt(now);
        ASSERT_NO_FATAL_FAILURE(load());
        struct stat file {};
        ASSERT_EQ(stat(now.c_str(), &file), 0);
        EXPECT_EQ(inodesMappedFrom(now), std::set<unsigned long>{file.st_ino}) << "not the file registered now";
        if (!c.inPlace) {
            EXPECT_TRUE(inodesMappedFrom(before).empty()) << "the module's former file is still mapped";
        }
    }
}

TEST_F(vbHotPlugConfig, ReloadsRacingCreationsLeaveNoObjectBehind)
{
    vbtest::registerHotPlugModule(1);
    m_type.onReloadConfig(); // the reload message may come later
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    std::atomic<int> failures{0};
    std::thread reloader([&] {
        vbVantMsgCb unregistered(&vbtest::HotPlugTestType::message(), vbVANTMSGCB(), false);
        while (!stop)
            m_type.receiveExternalMsg(unregistered, 0, 0);
    });
    std::vector<std::thread> creators;
    for (int t = 0; t < 4; ++t) {
        creators.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                try {
                    vbHotPlugObjectPtr obj;
                    if (m_type.CreatePluggedObject("obj", &obj, nullptr) && !obj.IsNull())
                        ++made;
                } catch (vbEhotPlug* e) {
                    e->Delete();
                } catch (CException* e) {
                    ++failures;
                    e->Delete();
                }
            }
        });
    }
    for (auto& t : creators)
        t.join();
    stop = true;
    reloader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_GT(made, 0);
    vbHotPlugType::PluginPtr record;
    {
        vbSectLock lock(&m_type.m_sect);
        ASSERT_EQ(m_type.m_objects.GetLength(), 2);
        record = m_type.m_objects[1].plugin;
    }
    record->unloadPlugin(false);
    EXPECT_FALSE(vbtest::isModuleLoaded(1)) << "every object let the module go";
}

} // namespace

namespace {

TEST_F(vbHotPlugConfig, AStoppedTypeIgnoresTheReloadMessageAndReadsOnFirstUse)
{
    vbtest::OpenTestType idle;
    serve(hotPlugModuleId(7), "obj", vbVariant(1));
    vbVantMsgCb unregistered(&vbtest::HotPlugTestType::message(), vbVANTMSGCB(), false);
    idle.receiveExternalMsg(unregistered, 0, 0);
    {
        vbSectLock lock(&idle.m_sect);
        EXPECT_EQ(idle.m_objects.GetLength(), 0);
    }
    EXPECT_FALSE(idle.CanWorkWith(nullptr, "nothing"));
    vbSectLock lock(&idle.m_sect);
    EXPECT_EQ(idle.m_objects.GetLength(), 1) << "read on the first use after the start";
}

// A type whose readings wait at a gate, so that a test holds one in progress.
class GatedType : public vbtest::OpenTestType {
public:
    ~GatedType() override
    {
        CloseHandle(entered);
        CloseHandle(gate);
    }
    void onReloadConfig() override
    {
        SetEvent(entered);
        WaitForSingleObject(gate, INFINITE);
        OpenTestType::onReloadConfig();
    }

    HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
};

// Opens a gate when its thread handles the message posted to it.
class GateOpener {
public:
    explicit GateOpener(HANDLE gate)
    {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &GateOpener::proc;
        wc.lpszClassName = "vbHotPlugConfigTest gate opener";
        RegisterClassExA(&wc);
        m_hwnd = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, LONG_PTR(gate));
    }
    ~GateOpener()
    {
        DestroyWindow(m_hwnd);
        UnregisterClassA("vbHotPlugConfigTest gate opener", nullptr);
    }
    GateOpener(const GateOpener&) = delete;
    GateOpener& operator=(const GateOpener&) = delete;

    void post() { PostMessageA(m_hwnd, WM_USER, 0, 0); }

private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg == WM_USER)
            SetEvent(HANDLE(GetWindowLongPtrA(hwnd, GWLP_USERDATA)));
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }

    HWND m_hwnd = nullptr;
};

// The reading another thread began is waited for until it ends, handling this thread's messages
// meanwhile: the wait ends with the reading, not with time, which does not move here.
TEST_F(vbHotPlugConfig, AFirstUseWaitsForTheReadingAnotherThreadBegan)
{
    serve(hotPlugModuleId(3), "obj", vbVariant(4));
    GatedType gated;
    vbLock started(&gated);
    vnt::test::ManualClock clock;
    const uint64_t before = clock.tick();
    std::thread reader([&] {
        vbVantMsgCb unregistered(&vbtest::HotPlugTestType::message(), vbVANTMSGCB(), false);
        gated.receiveExternalMsg(unregistered, 0, 0);
    });
    WaitForSingleObject(gated.entered, INFINITE);
    GateOpener opener(gated.gate);
    opener.post();
    EXPECT_FALSE(gated.CanWorkWith(nullptr, "nothing"));
    {
        vbSectLock lock(&gated.m_sect);
        EXPECT_EQ(gated.m_objects.GetLength(), 1) << "the use came after the whole reading";
    }
    EXPECT_EQ(clock.tick(), before);
    reader.join();
}

// Every reading is told to the listeners of all modules, so that what waits for a module tries
// again; only one that changes which module serves a name at which priority, from which file, or
// gives a module whose load failed a new chance, is told as a registration, news for every host.
// Another file is one registered at another path, or one put in place of the module and registered
// again; a file written over but not registered, or registered again as it was, changes nothing.
// The first reading after a start changes nothing anyone was served: it comes alone, as an
// unchanged one does.
TEST_F(vbHotPlugConfig, OnlyAReadingThatChangesTheServingIsToldAsARegistration)
{
    const GUID missing = hotPlugModuleId(9);
    vbtest::registerServer(missing, "/nowhere/missing.so");
    const GUID second = hotPlugModuleId(2);
    const std::string installed = (vnt::test::testHome() / "installed.so").string();
    const std::string update = (vnt::test::testHome() / "update.so").string();
    const auto writeModule = [](const std::string& path, size_t size) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(size, 'm');
    };
    writeModule(installed, 100);
    vbtest::registerServer(second, installed.c_str());
    // What the module's registration notes of the file it names.
    const auto registerAgain = [second] {
        vbRegKey(vbRegVantMachine, ("Test plugins.5\\" + idText(second)).c_str())
            .SetValue(vbHotPlugType::kModuleFileValue, vbVariant(vbGetModuleFileStamp(second)));
    };
    const auto failLoad = [this] {
        vbHotPlugObjectPtr obj;
        try {
            m_type.CreatePluggedObject("gone", &obj, nullptr);
            ADD_FAILURE() << "a module that is nowhere was loaded";
        } catch (CException* e) {
            e->Delete();
        }
    };
    const struct {
        const char* name;
        std::function<void()> change;
        bool registration;
    } readings[] = {
        {"the first reading", [] { serve(hotPlugModuleId(1), "obj", vbVariant(5)); }, false},
        {"nothing changed", [] {}, false},
        {"another priority", [] { serve(hotPlugModuleId(1), "obj", vbVariant(6)); }, true},
        {"a name added", [] { serve(hotPlugModuleId(1), "more", vbVariant(1)); }, true},
        {"another module serves a name", [&] { serve(second, "obj", vbVariant(7)); registerAgain(); }, true},
        {"the module registered again as it was", registerAgain, false},
        {"the module registered from another path", [&] {
            writeModule(update, 100);
            vbtest::registerServer(second, update.c_str());
            registerAgain();
        }, true},
        {"the module's file written over, not registered", [&] { writeModule(update, 200); }, false},
        {"the module's file put in place and registered again", [&] {
            writeModule(update + ".new", 300);
            std::filesystem::rename(update + ".new", update);
            registerAgain();
        }, true},
        {"a name no longer served", [] { objectKey(idText(hotPlugModuleId(1)), "more").DeleteKey(true, false); }, true},
        {"a name served by a module that is nowhere", [&] { serve(missing, "gone", vbVariant(1)); }, true},
        {"nothing changed, no load failed", [] {}, false},
        {"nothing changed but a load failed", failLoad, true},
        {"the first reading after a restart", [this] { m_type.onStop(true); m_type.onStart(); }, false},
    };
    vbtest::Listener* hosts = vbtest::newListener();
    g_vbHotPlugCenter.AddPluginCb(hosts);
    for (const auto& r : readings) {
        SCOPED_TRACE(r.name);
        r.change();
        hosts->events.clear();
        m_type.onReloadConfig();
        EXPECT_EQ(hosts->events, std::vector<std::string>{r.registration ? "load -" : "load - alone"});
    }
    hosts->Release();
}

// A registration is counted once what it announces is in place: the refused modules have had
// their new chance and every host (the download centre among them) has heard the news. So a
// refusal read at the new count is never the one from before it, however long the reading's other
// steps take: here the module checked first (the highest id) is let go after its idle time, and
// its listeners are told so, while the refused one still waits for its check.
TEST_F(vbHotPlugConfig, ARegistrationIsCountedOnceWhatItAnnouncesIsInPlace)
{
    const GUID loaded = hotPlugModuleId(1);
    const GUID refused = hotPlugModuleId(0);
    vbtest::registerServer(loaded, vbtest::hotPlugModulePath(1).c_str());
    serve(loaded, "obj", vbVariant(1));
    vbtest::registerServer(refused, "/nowhere/missing.so");
    serve(refused, "gone", vbVariant(1));
    m_type.onReloadConfig();
    {
        vbHotPlugObjectPtr obj;
        ASSERT_TRUE(m_type.CreatePluggedObject("obj", &obj, nullptr));
    }
    CException* refusal = nullptr;
    try {
        vbHotPlugObjectPtr obj;
        m_type.CreatePluggedObject("gone", &obj, nullptr);
    } catch (CException* e) {
        refusal = e;
    }
    ASSERT_NE(refusal, nullptr);
    ASSERT_TRUE(m_type.RefusalHolds(refusal));
    const LONG before = m_type.GetRegistrationCount();

    // What a reader of the count and the refusal finds while the reading runs.
    struct Seen {
        LONG count;
        bool holds;
    };
    std::vector<Seen> seen;
    const auto look = [&] { seen.push_back({m_type.GetRegistrationCount(), m_type.RefusalHolds(refusal)}); };
    struct LetGo : vbtest::TypeListener {
        std::function<void()> look;
        void OnUnloadPluginAsked(IvbHotPlugin*, IvbHotPlugger*, bool) override { look(); }
    };
    auto* letGo = new LetGo;
    letGo->Create();
    letGo->look = look;
    m_type.AddPlugTypeCb(letGo);
    std::vector<LONG> countWhenHostsHeard;
    struct Host : vbtest::Listener {
        std::function<void()> heard;
        // The reading's news, which names no module.
        void OnLoadPluginAsked(IvbHotPlugger* plugger, bool bAlone) override
        {
            if (!plugger && !bAlone)
                heard();
        }
    };
    auto* host = new Host;
    host->Create();
    host->heard = [&] { countWhenHostsHeard.push_back(m_type.GetRegistrationCount()); };
    g_vbHotPlugCenter.AddPluginCb(host);

    const std::string moved = (vnt::test::testHome() / "moved.so").string();
    std::filesystem::copy_file(vbtest::hotPlugModulePath(1), moved);
    vbtest::registerServer(loaded, moved.c_str());
    m_type.onReloadConfig();
    ASSERT_FALSE(seen.empty()) << "the module loaded was not let go";
    for (const Seen& s : seen)
        EXPECT_FALSE(s.count != before && s.holds) << "a refusal from before the registration, at its count";
    EXPECT_EQ(countWhenHostsHeard, std::vector<LONG>{before}) << "the hosts heard the news once, before the count moved";
    EXPECT_EQ(m_type.GetRegistrationCount(), before + 1);
    EXPECT_FALSE(m_type.RefusalHolds(refusal));
    host->Release();
    letGo->Release();
    refusal->Delete();
}

// A plug-in refused because a module it needs is in no folder the loader searched is given its new
// chance once a file the loader tried for that module is there, with no registration: at the next
// ask (a page shown again) or the next need of an object (a new picture), counted and told to
// every host as a registration is. While that module is missing, an ask costs no load and no line
// of the log, and the refusal holds. Its words are the system's, naming the module it needs.
TEST_F(vbHotPlugConfig, ARefusalForAMissingModuleItNeedsLiftsOnceThatModuleIsThere)
{
    const GUID id = hotPlugModuleId(5);
    const std::filesystem::path kit = vnt::test::testHome() / "kit";
    std::filesystem::create_directories(kit);
    const std::string module = (kit / "needs.so").string();
    std::filesystem::copy_file(VNT_BIN_DIR "/vb_testmod_hotplug_needsdep.so", module);
    vbtest::registerServer(id, module.c_str());
    serve(id, "obj", vbVariant(1));
    auto* listener = new vbtest::TypeListener;
    listener->Create();
    m_type.AddPlugTypeCb(listener);
    const auto create = [this] {
        vbHotPlugObjectPtr obj;
        m_type.CreatePluggedObject("obj", &obj, nullptr);
        return !obj.IsNull();
    };
    const struct {
        const char* ask;
        bool anew;
    } asks[] = {{"asked anew", true}, {"a new need", false}};
    for (const auto& a : asks) {
        SCOPED_TRACE(a.ask);
        vbEsys* refusal = nullptr;
        try {
            create();
        } catch (vbEsys* e) {
            refusal = e;
        }
        ASSERT_NE(refusal, nullptr) << "served without the module it needs";
        EXPECT_EQ(vbGetHR(refusal), static_cast<HRESULT>(0x8007007Eu));
        EXPECT_EQ(std::string(vbGetHRmsg(refusal)), "The specified module could not be found. libplat_testdep.so: "
                                                    "cannot open shared object file: No such file or directory");
        EXPECT_TRUE(m_type.RefusalHolds(refusal));
        const size_t heard = listener->events.size();
        const LONG count = m_type.GetRegistrationCount();
        const std::string logged = readLogFile();
        for (int ask = 1; ask <= 2; ++ask) {
            if (a.anew)
                m_type.AskAgain();
            vbtest::expectThrown<vbEsys>([&] { create(); }, vbGetHR(refusal), refusal->GetMsg());
        }
        EXPECT_EQ(listener->events.size(), heard) << "loaded again while the module it needs is missing";
        EXPECT_EQ(readLogFile(), logged) << "logged again while the module it needs is missing";
        EXPECT_TRUE(m_type.RefusalHolds(refusal));
        EXPECT_EQ(m_type.GetRegistrationCount(), count);

        std::filesystem::copy_file(VNT_BIN_DIR "/libplat_testdep.so", kit / "libplat_testdep.so");
        EXPECT_FALSE(m_type.RefusalHolds(refusal)) << "the module it needs is there";
        if (a.anew)
            m_type.AskAgain();
        EXPECT_TRUE(create()) << "not served once the module it needs is there";
        EXPECT_EQ(m_type.GetRegistrationCount(), count + 1);
        refusal->Delete();
        // The module let go, and the one it needs gone again.
        m_type.onStop(true);
        m_type.onStart();
        std::filesystem::remove(kit / "libplat_testdep.so");
    }
    listener->Release();
}

TEST_F(vbHotPlugConfig, TheNotifierStandsForTheWholeType)
{
    auto* listener = new vbtest::TypeListener;
    listener->Create();
    listener->caps = vbPlugUpdateLater;
    m_type.AddPlugTypeCb(listener);
    vbRefPtr<IvbHotPlugCb, &IID_IvbHotPlugCb> notif;
    m_type.getPlugNotifCb(&notif);
    EXPECT_EQ(notif->OnGetPluginCaps(nullptr), vbPlugUpdateLater);
    notif->OnLoadPluginAsked(nullptr, false);
    EXPECT_EQ(listener->events, std::vector<std::string>{"load"});

    vbRefQIPtr<IvbHotPlugin, &IID_IvbHotPlugin> plugin(notif.Get(), true);
    EXPECT_EQ(plugin->GetPluginId(), GUID{});
    EXPECT_TRUE(plugin->GetPluginLabel().IsEmpty());
    EXPECT_EQ(std::string(plugin->GetConfigPath()), "Test plugins.5");
    vbtest::expectThrown<vbEsys>([&] { plugin->_forceUnload(); }, E_NOTIMPL, "vbHotPlugType::PlugNotif::_forceUnload()");
    listener->Release();
}

} // namespace
