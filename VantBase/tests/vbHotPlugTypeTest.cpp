// Plug types: their configuration place, their listeners and the listener lock; and the module
// side's factory: registration, load and unload with the idle delay, object creation, the forced
// unload and the entry points written by the export macro.

#include "LogFileReader.h"
#include "vbExpectThrown.h"
#include "vbHotPlugTestType.h"

#include "vbHotPlugin.h"
#include "vbLog.h"
#include "vbObjectFace.h"
#include "vbRegEngine.h"

#include "testsupport/ManualClock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Makes the callback list and onStop public so that the tests can count listener entries and stop
// the type.
class TestType : public vbtest::HotPlugTestType {
public:
    using vbHotPlugType::m_callbacks;
    using vbHotPlugType::onStop;
};

// A plug-type listener that hears nothing; only its identity matters here.
class QuietHandler : public sIvbHotPlugTypeCb { };

// Each test gets a new TestType and holds the engine centre in use; m_use is declared after
// m_type, so it is destroyed before the type.
class vbHotPlugTypeTest : public ::testing::Test {
protected:
    TestType m_type;
    vbUseEngineCenter m_use{&g_vbEngineCenter, true};
};

// The configuration path is built from the name, "plugins" and a version, and a value written
// through GetConfigKey is read back from that path under the local machine's Software key.
TEST_F(vbHotPlugTypeTest, ConfigurationPlaceIsNamePluginsVersionUnderTheMachineConfiguration)
{
    EXPECT_EQ(std::string(m_type.GetConfigPath()), "Test plugins.5");
    EXPECT_EQ(std::string(m_type.GetPlugTypeLabel()), "KVX Vantrel HotPlug Test");
    m_type.GetConfigKey().SetValue("probe", vbVariant(7));
    EXPECT_TRUE(vbRegKey(vbRegLocalMachine, "Software\\KVX Vantrel\\Test plugins.5").ValueExists("probe"));
    const void* face = nullptr;
    // Both the sIvbHotPlugType face and the class face answer pointers into the same object.
    ASSERT_TRUE(m_type.GetInterface(IID_sIvbHotPlugType, &face));
    EXPECT_EQ(face, static_cast<const sIvbHotPlugType*>(&m_type));
    ASSERT_TRUE(m_type.GetInterface(IID_vbHotPlugType, &face));
    EXPECT_EQ(face, &m_type);
    // The engine's own faces, and a face it does not have, asked as the engine centre asks them.
    vbEngine& engine = m_type;
    void* asEngine = nullptr;
    ASSERT_TRUE(engine.GetInterface(IID_vbEngine, &asEngine));
    EXPECT_EQ(asEngine, &engine);
    // vbMsgEngine is refused whether it is asked through the engine base or through the type.
    EXPECT_FALSE(engine.GetInterface(IID_vbMsgEngine, &asEngine));
    EXPECT_FALSE(m_type.GetInterface(IID_vbMsgEngine, &face));
}

TEST_F(vbHotPlugTypeTest, AListenerIsHeldOnceAndADeadOnesEntryIsReused)
{
    // One handler backs all three callbacks, so the list counts callback objects, not handlers.
    QuietHandler handler;
    vbHotPlugCb first(nullptr, &handler, true, vbPlugUpdateAllow);
    m_type.AddPlugTypeCb(first);
    // Adding the same callback a second time keeps one entry.
    m_type.AddPlugTypeCb(first);
    EXPECT_EQ(m_type.m_callbacks.GetLength(), 1);
    // A second callback with the same handler is a separate entry.
    vbHotPlugCb second(nullptr, &handler, true, vbPlugUpdateAllow);
    m_type.AddPlugTypeCb(second);
    EXPECT_EQ(m_type.m_callbacks.GetLength(), 2);
    // Destroying first leaves its entry dead, and the next addition takes that entry instead of
    // making the list grow to 3.
    first.Destroy();
    vbHotPlugCb third(nullptr, &handler, true, vbPlugUpdateAllow);
    m_type.AddPlugTypeCb(third);
    EXPECT_EQ(m_type.m_callbacks.GetLength(), 2) << "the dead listener's entry serves the new one";
}

TEST_F(vbHotPlugTypeTest, CallsWaitForAdditionsAndGiveUpAfterFiftyTurns)
{
    vnt::test::ManualClock clock(true);
    // Holding the type with vbLock gets lockCbCall past the stopped-type refusal that the next
    // test meets without it, so the call reaches the wait on the addition lock.
    vbLock use(&m_type);
    m_type.lockCbAdd();
    // While the addition lock is held, lockCbCall gives up with this vbEsys instead of blocking
    // forever.
    vbtest::expectThrown<vbEsys>([&] { m_type.lockCbCall(); }, static_cast<HRESULT>(0x800005B4u),
        "vbHotPlugType::lockCbCall() : timeout, can't call callbacks !");
    m_type.unlockCbAdd();
    // Once unlockCbAdd frees the addition lock, the call lock is taken and released without
    // waiting.
    m_type.lockCbCall();
    m_type.unlockCbCall();
}

TEST_F(vbHotPlugTypeTest, CallsOnAStoppedTypeAreRefused)
{
    // Without vbLock the type counts as stopped, so lockCbCall throws E_FAIL at once instead of
    // waiting.
    vbtest::expectThrown<vbEsys>([&] { m_type.lockCbCall(); }, E_FAIL, "vbHotPlugType::lockCbCall() : destroyed plug");
}

// --- the factory ---

class FakePlugin : public vbObject, public IvbHotPlugin {
public:
    VB_OBJECT_FACE(vbObject)
    bool GetInterface(const GUID& iid, void** ppv) override
    {
        if (iid == IID_IvbHotPlugin) {
            *ppv = static_cast<IvbHotPlugin*>(this);
            return true;
        }
        return vbObject::GetInterface(iid, ppv);
    }
    // Only counts calls, so a test can see ForceUnload reach the bound record exactly once.
    void _forceUnload() override { ++forced; }

    int forced = 0;
};

// The module's class id; registration writes it in brace form as a key under the type's
// configuration key.
const GUID kModuleId = {0x5A5A0001, 0x1234, 0x5678, {0x9A, 0xBC, 0, 0, 0, 0, 0, 0x02}};

// Makes no object: it logs "made <name> <value>", so tests can read from the log which table entry
// was chosen and which value it carried.
void makeObject(vbHotPlugFactory*, IvbHotPlugin*, const char* name, LONG value, vbHotPlugObjectPtr*)
{
    vbRelOutput(vbString("made ") + name + " " + vbString(static_cast<int>(value)), true);
}

// The table ends at the entry with a null name; each entry gives a name, a maker, the priority
// written at registration (50, 3) and the value passed to the maker (0, 7).
const vbHotPlugFactoryList kObjects[] = {
    {"default", makeObject, 50, 0},
    {"jpg.jpeg", makeObject, 3, 7},
    {nullptr, nullptr, 0, 0},
};

// Each factory test gets a new FakePlugin with one reference, which the destructor releases.
class vbHotPlugFactoryTest : public vbHotPlugTypeTest {
protected:
    vbHotPlugFactoryTest()
    {
        m_plugin = new FakePlugin;
        m_plugin->Create();
    }
    ~vbHotPlugFactoryTest() override { m_plugin->Release(); }

    FakePlugin* m_plugin;
};

TEST_F(vbHotPlugFactoryTest, UnloadWaitsForTheDelayAcrossTheTickWrap)
{
    vnt::test::ManualClock clock;
    // The tick starts 0x100 before the 32-bit wrap; after 300 ticks it has wrapped to 0x2C, and
    // the unload is still allowed, so the elapsed time must survive the wrap.
    clock.setTick(0xFFFFFF00u);
    vbHotPlugFactory factory(&m_type, kModuleId, "Test factory", kObjects, 300);
    factory.Load(m_plugin);
    clock.advance(200);
    EXPECT_FALSE(factory.Unload(m_plugin));
    clock.advance(100);
    EXPECT_TRUE(factory.Unload(m_plugin));
    // A successful unload leaves no record bound, so there is nothing left to force.
    EXPECT_FALSE(factory.ForceUnload()) << "an unloaded factory is bound to nothing";
}

TEST_F(vbHotPlugFactoryTest, ALiveObjectKeepsTheModuleAndARefusedUnloadRefusesObjects)
{
    vnt::test::ManualClock clock;
    vbHotPlugFactory factory(&m_type, kModuleId, "Test factory", kObjects, 300);
    factory.Load(m_plugin);
    vbHotPlugObjectPtr object;
    // Names match without regard to case: "JPG.JPEG" picks the jpg.jpeg entry, which logs value 7.
    factory.CreateObject(m_plugin, "JPG.JPEG", &object);
    // makeObject keeps nothing alive, so the live object is counted by hand; with the count at 1,
    // no delay allows the unload.
    factory.IncObjCnt();
    clock.advance(100000);
    EXPECT_FALSE(factory.Unload(m_plugin));
    // The refused unload leaves the factory unloading, and in that state CreateObject throws
    // vbEhotPlug.
    EXPECT_TRUE(factory.isUnloadAsked());
    vbtest::expectThrown<vbEhotPlug>([&] { factory.CreateObject(m_plugin, "default", &object); }, E_FAIL,
        "vbHotPlugFactory / Plugin 'Test factory' is unloading : can't create object 'default' !");

    // A new Load clears the request; since the object count is still 1, it logs the "internal pb"
    // line checked at the end.
    factory.Load(m_plugin);
    EXPECT_FALSE(factory.isUnloadAsked());
    factory.CreateObject(m_plugin, "default", &object);
    // An unknown name throws a plain vbEsys, not vbEhotPlug.
    vbtest::expectThrown<vbEsys>([&] { factory.CreateObject(m_plugin, "png", &object); }, E_FAIL,
        "vbHotPlugFactory / Plugin 'Test factory' : object 'png' doesn't exist !");
    factory.DecObjCnt();
    // With the count back at 0, the 300-tick delay restarts: 299 ticks are refused and the 300th
    // is allowed.
    clock.advance(299);
    EXPECT_FALSE(factory.Unload(m_plugin)) << "the delay counts from the last object's release";
    clock.advance(1);
    EXPECT_TRUE(factory.Unload(m_plugin));

    const std::string log = readLogFile();
    EXPECT_NE(log.find("made jpg.jpeg 7\n"), std::string::npos);
    EXPECT_NE(log.find("made default 0\n"), std::string::npos);
    EXPECT_NE(log.find("vbHotPlugFactory::Load() : internal pb in Plugin 'Test factory' (objcnt=1)\n"),
        std::string::npos);
}

// An object of the module whose destruction goes on past its own destructor's body, as every
// object's does (its members, its bases, the free of its block): a member's destructor asks for
// the unload there, as another thread may while this one is held.
class LingeringObject : public vbObject {
public:
    // Records, through unloaded, what the factory answers when an unload is asked from inside this
    // object's destruction.
    LingeringObject(vbHotPlugFactory* factory, IvbHotPlugin* plugin, bool* unloaded) : m_linger{factory, plugin, unloaded} { }

private:
    struct Linger {
        vbHotPlugFactory* factory;
        IvbHotPlugin* plugin;
        bool* unloaded;
        // Runs after LingeringObject's destructor body but before its block goes back to the
        // factory's object heap.
        ~Linger() { *unloaded = factory->Unload(plugin); }
    } m_linger;
};

TEST_F(vbHotPlugFactoryTest, AnObjectKeepsTheModuleUntilItsDestructionHasEnded)
{
    // A delay of 0 leaves the live object as the only thing that can hold the module.
    vbHotPlugFactory factory(&m_type, kModuleId, "Test factory", kObjects, 0);
    factory.Load(m_plugin);
    // Starts true, so the test fails if ~Linger never writes it.
    bool unloadedDuring = true;
    // The block comes from the factory's object heap, which keeps the module held until Release
    // has freed that block.
    auto* object = new (factory.ObjectHeap()) LingeringObject(&factory, m_plugin, &unloadedDuring);
    object->Create();
    object->Release();
    EXPECT_FALSE(unloadedDuring) << "the module would go while a thread still runs the object's destruction in it";
    EXPECT_TRUE(factory.Unload(m_plugin)) << "once the object's block is freed";
}

TEST_F(vbHotPlugFactoryTest, ForceUnloadAsksTheBoundRecordToDropTheModule)
{
    vbHotPlugFactory factory(&m_type, kModuleId, "Test factory", kObjects, 300);
    // Before Load no record is bound, so there is nothing to force.
    EXPECT_FALSE(factory.ForceUnload());
    factory.Load(m_plugin);
    vbRefPtr<IvbHotPlugin, &IID_IvbHotPlugin> container;
    EXPECT_TRUE(factory.GetPluginContainer(&container));
    EXPECT_EQ(container.Get(), static_cast<IvbHotPlugin*>(m_plugin));
    // Calls the bound record's _forceUnload once and unbinds it, so the next call answers false.
    EXPECT_TRUE(factory.ForceUnload());
    EXPECT_EQ(m_plugin->forced, 1);
    EXPECT_FALSE(factory.ForceUnload());
}

TEST_F(vbHotPlugFactoryTest, RegistrationWritesTheObjectsUnderTheClassKey)
{
    vbLock use(&m_type);
    // A factory with a null label writes no default value on the module key; the named one below
    // writes its label there.
    vbHotPlugFactory unnamed(&m_type, kModuleId, nullptr, kObjects, 300);
    unnamed.Register();
    vbRegKey module(vbRegLocalMachine, "Software\\KVX Vantrel\\Test plugins.5\\{5A5A0001-1234-5678-9ABC-000000000002}");
    EXPECT_FALSE(module.DefaultValueExists());
    EXPECT_EQ(vbRegKey(module, "default").GetValue("priority").GetAsLong(), 50);
    EXPECT_EQ(vbRegKey(module, "jpg.jpeg").GetValue("priority").GetAsLong(), 3);

    vbHotPlugFactory named(&m_type, kModuleId, "Test factory", kObjects, 300);
    named.Register();
    EXPECT_EQ(std::string(module.GetDefaultValue().GetAsString()), "Test factory");
    // Unregister deletes the whole module key but leaves the type's configuration key in place.
    named.Unregister();
    EXPECT_FALSE(vbRegKey(vbRegLocalMachine, "Software\\KVX Vantrel\\Test plugins.5\\{5A5A0001-1234-5678-9ABC-000000000002}")
                     .Exists());
    EXPECT_TRUE(m_type.GetConfigKey().Exists());
}

// A type whose configuration has no place in the registry.
class UnplacedType : public TestType {
public:
    // An empty key makes the registry layer fail, and vbHotPlugRegisterCall answers E_INVALIDARG.
    vbRegKey GetConfigKey() override { return vbRegKey(); }
};

// A type whose configuration place fails with an exception from outside the framework.
class ForeignFailureType : public TestType {
public:
    // A std::runtime_error does not escape vbHotPlugRegisterCall: it is turned into an HRESULT
    // like the framework's own errors.
    vbRegKey GetConfigKey() override { throw std::runtime_error("no place"); }
};

TEST_F(vbHotPlugFactoryTest, RegistrationStepsAnswerTheHresultOfWhatTheyThrow)
{
    vbHotPlugFactory factory(&m_type, kModuleId, "Test factory", kObjects, 300);
    // Unregistering a module that was never registered still answers S_OK.
    EXPECT_EQ(vbHotPlugRegisterCall(&vbHotPlugFactory::Unregister, &factory), S_OK);
    UnplacedType unplaced;
    vbHotPlugFactory lost(&unplaced, kModuleId, "Test factory", kObjects, 300);
    EXPECT_EQ(vbHotPlugRegisterCall(&vbHotPlugFactory::Register, &lost), E_INVALIDARG) << "the registry layer's error";
    ForeignFailureType foreign;
    vbHotPlugFactory odd(&foreign, kModuleId, "Test factory", kObjects, 300);
    EXPECT_EQ(static_cast<uint32_t>(vbHotPlugRegisterCall(&vbHotPlugFactory::Register, &odd)), 0x80004003u)
        << "an exception from outside the framework";
}

} // namespace

// The entry points of a module of the plug type "Test", served by one factory.
namespace {
// The exported entry points dereference this pointer, so a test must set it before calling them
// and clear it afterwards.
vbHotPlugFactory* g_exported = nullptr;
}
// Writes entry points named after the type "Test", such as qvTestPluginLoad,
// qvTestPluginCreateObject and qvTestPluginUnload, each passing its arguments to the factory.
VB_HOTPLUG_EXPORTS(Test, *g_exported)

namespace {

TEST_F(vbHotPlugFactoryTest, TheExportsForwardToTheFactory)
{
    vnt::test::ManualClock clock;
    // With a delay of 0 and no live object, the Unload export can succeed straight after
    // CreateObject.
    vbHotPlugFactory factory(&m_type, kModuleId, "Test factory", kObjects, 0);
    g_exported = &factory;
    qvTestPluginLoad(m_plugin);
    vbHotPlugObjectPtr object;
    qvTestPluginCreateObject(m_plugin, "Default", &object);
    EXPECT_NE(readLogFile().find("made default 0\n"), std::string::npos);
    EXPECT_TRUE(qvTestPluginUnload(m_plugin, false));
    g_exported = nullptr;
}

} // namespace
