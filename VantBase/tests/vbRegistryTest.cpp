/*
 * Tests the registry layer from both sides: path objects that the engine centre numbers and
 * resolves to a real root and place, and vbRegKey handles that write values by a fixed type table,
 * which raw Win32 reads then check byte for byte. The key tests write under Software\JTest of the
 * current-user and local-machine roots. They also cover missing, unlinked, damaged, read-only and
 * bad-root cases, and each failure is checked by its code and full message through expectEsys.
 * Path tests use a fixture that starts the engine centre before each test and stops it after.
 * Other tests cover whole-tree deletion and enumerators that walk subkeys and values in name
 * order.
 */
#include "vbTypesTestUtil.h"

#include "vbData.h"
#include "vbEngine.h"
#include "vbRegEngine.h"
#include "vbRegKey.h"
#include "vbVariant.h"

#include "plat/registry.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

using vbtest::expectEsys;

namespace {

// The engine centre in use, so that path objects can start.
class vbRegPathTest : public ::testing::Test {
protected:
    void SetUp() override { m_use.StartUse(true); }
    // Path objects declared in a test body are destroyed before TearDown runs, so every one has
    // stopped before the centre does.
    void TearDown() override { m_use.StopUse(); }

    vbUseEngineCenter m_use;
};

// Running paths get negative numbers, first -1, then -2; a stopped path frees its number, and the
// next path takes that freed number instead of -3.
TEST_F(vbRegPathTest, FreedSlotsAreHandedOutFirstFree)
{
    vbRegPath first("first", "first test path", vbRegCurrentUser, "Software\\A");
    vbRegPath second("second", "second test path", vbRegCurrentUser, "Software\\B");
    const vbRegRoot r1 = first;
    const vbRegRoot r2 = second;
    EXPECT_EQ(r1, -1) << "no other path runs";
    EXPECT_EQ(r2, -2);
    // Stop frees the slot while the object itself still lives until the end of the test.
    first.Stop();
    vbRegPath third("third", "third test path", vbRegCurrentUser, "Software\\C");
    EXPECT_EQ(static_cast<vbRegRoot>(third), r1);
    EXPECT_EQ(g_vbRegEngine.GetRegPath(r1), &third);
    // No path holds -1000, so the lookup throws E_FAIL with the number in the message.
    vbtest::expectEsys([&] { g_vbRegEngine.GetRegPath(static_cast<vbRegRoot>(-1000)); }, E_FAIL,
        "vbRegEngine::GetRegPath(root=-1000) : bad registry root id");
}

TEST_F(vbRegPathTest, TheBaseLibraryPlaces)
{
    // root starts at an unrelated value so the test shows that GetAbsPath overwrites it with the
    // resolved root.
    vbRegRoot root = vbRegPerformanceData;
    vbString path;
    vbRegVantColors.GetAbsPath(&root, &path);
    EXPECT_EQ(root, vbRegCurrentUser);
    EXPECT_STREQ(path, "Software\\KVX Vantrel\\Colors");
    vbRegVantMachineColors.GetAbsPath(&root, &path);
    EXPECT_EQ(root, vbRegLocalMachine);
    EXPECT_STREQ(path, "Software\\KVX Vantrel\\Colors");
    EXPECT_STREQ(vbRegVantUser.GetName(), "VantUser");
    EXPECT_STREQ(vbRegVantMachine.GetLabelPtr(), "KVX Vantrel Base Machine Configuration Path");

    // Keys on a path object's number resolve it when they open.
    vbRegKey key(vbRegVantColors, "Test");
    // The write lands in the resolved absolute place, so a key opened on the plain current-user
    // root reads it back.
    key.SetValue("v", vbVariant(7));
    EXPECT_EQ(vbRegKey(vbRegCurrentUser, "Software\\KVX Vantrel\\Colors\\Test").GetValue("v").GetAsLong(), 7);
    // GetRoot gives the parent path object's number, not the resolved root.
    EXPECT_EQ(vbRegVantColors.GetRoot(), static_cast<vbRegRoot>(vbRegVantUser)) << "the parent's number";
}

TEST_F(vbRegPathTest, GetPathTakesOnlyNumbersOfRunningPaths)
{
    for (int root : {0, 4, 7}) {
        // Each number fails with E_FAIL, and the message carries the number as std::to_string
        // writes it.
        vbtest::expectEsys([&] { g_vbRegEngine.GetPath(static_cast<vbRegRoot>(root), nullptr, nullptr); }, E_FAIL,
            "vbRegEngine::GetPath(root=" + std::to_string(root) + ") : bad registry root id");
    }
}

TEST_F(vbRegPathTest, EmptyPiecesOfThePlace)
{
    // Empty pieces add no separator: top is "" under vbRegUsers, below adds "Sub", giving "Sub"
    // rather than "\Sub", and same adds nothing more.
    vbRegPath top("top", "empty top", vbRegUsers, "");
    vbRegPath below("below", "below empty top", &top, "Sub");
    vbRegPath same("same", "empty below", &below, "");
    vbRegRoot root = vbRegCurrentUser;
    vbString path;
    below.GetAbsPath(&root, &path);
    EXPECT_EQ(root, vbRegUsers);
    EXPECT_STREQ(path, "Sub");
    // A null root pointer is accepted; only the path is filled.
    same.GetAbsPath(nullptr, &path);
    EXPECT_STREQ(path, "Sub");

    // A root-form path on a path object's number lies below it.
    vbRegPath onNumber("onNumber", "on a number", static_cast<vbRegRoot>(below), "Deeper");
    // Built on below's number, "Deeper" resolves under below's place: vbRegUsers and "Sub\Deeper".
    onNumber.GetAbsPath(&root, &path);
    EXPECT_EQ(root, vbRegUsers);
    EXPECT_STREQ(path, "Sub\\Deeper");
    // same lies under below, which lies under top, so making same top's parent would close a loop;
    // SetRoot refuses with E_INVALIDARG.
    vbtest::expectEsys([&] { top.SetRoot(&same); }, E_INVALIDARG,
        "vbRegPath::SetRoot() : the parent lies below this path");
}

// --- keys ---

// Raw look at a stored value.
struct RawValue {
    // The stored REG_* type, or 0 when the key cannot be opened.
    DWORD type = 0;
    std::vector<unsigned char> data;
};

// Reads straight through the Win32 API, past vbRegKey, so tests see the stored type and bytes: the
// first query only asks the size, the second fills a buffer of that size. A key that cannot be
// opened gives type 0 and no bytes.
RawValue readRaw(HKEY root, const char* path, const char* name)
{
    RawValue raw;
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &h) != ERROR_SUCCESS)
        return raw;
    DWORD size = 0;
    RegQueryValueExA(h, name, nullptr, &raw.type, nullptr, &size);
    raw.data.resize(size);
    RegQueryValueExA(h, name, nullptr, &raw.type, raw.data.data(), &size);
    RegCloseKey(h);
    return raw;
}

// Every integer kind up to 32 bits is stored as a 4-byte REG_DWORD and read back as VT_I4: i2 -2
// is sign-extended to FE FF FF FF, while i1 -1 becomes FF 00 00 00. Byte arrays go to REG_BINARY,
// and text and doubles to REG_SZ with a terminating zero.
TEST(vbRegKey, ValuesAreStoredByTheFixedTable)
{
    vbVariant bytes;
    const unsigned char b[] = {1, 0, 0xFF};
    bytes.SetData(b, 3);
    vbVariant ui2;
    ui2.SetAsUshort(65535);
    vbVariant ui4;
    ui4.SetAsUlong(0xFFFFFFFFu);
    vbVariant i1;
    i1.SetAsChar(-1);
    // 1234567890123 is stored as the text "123456789.0123", which is the number divided by 10000:
    // 14 characters plus the terminator, 15 bytes.
    vbVariant cy(static_cast<int64_t>(1234567890123LL));
    struct Case {
        const char* name;
        vbVariant value;
        DWORD type;
        std::string bytes;
        VARTYPE readType;
    } cases[] = {
        {"bool", vbVariant(true), REG_DWORD, "01 00 00 00", VT_I4},
        {"false", vbVariant(false), REG_DWORD, "00 00 00 00", VT_I4},
        {"i2", vbVariant(static_cast<short>(-2)), REG_DWORD, "FE FF FF FF", VT_I4},
        {"ui1", vbVariant(static_cast<unsigned char>(200)), REG_DWORD, "C8 00 00 00", VT_I4},
        {"i1", i1, REG_DWORD, "FF 00 00 00", VT_I4},
        {"ui2", ui2, REG_DWORD, "FF FF 00 00", VT_I4},
        {"i4", vbVariant(-5), REG_DWORD, "FB FF FF FF", VT_I4},
        {"ui4", ui4, REG_DWORD, "FF FF FF FF", VT_I4},
        {"bytes", bytes, REG_BINARY, "01 00 FF", VT_ARRAY | VT_UI1},
        {"text", vbVariant("abc"), REG_SZ, "61 62 63 00", VT_BSTR},
        {"double", vbVariant(2.5), REG_SZ, "32 2E 35 00", VT_BSTR},
        {"int64", cy, REG_SZ, vbtypes::hexBytes("123456789.0123", 15), VT_BSTR},
    };
    vbRegKey key(vbRegCurrentUser, "Software\\JTest\\Values");
    for (const Case& c : cases) {
        // Tags each failure with the case's name.
        SCOPED_TRACE(c.name);
        key.SetValue(c.name, c.value);
        const RawValue raw = readRaw(HKEY_CURRENT_USER, "Software\\JTest\\Values", c.name);
        EXPECT_EQ(raw.type, c.type);
        EXPECT_EQ(vbtypes::hexBytes(raw.data), c.bytes);
        const vbVariant back = key.GetValue(c.name);
        EXPECT_EQ(back.GetDeRefType(), c.readType);
        // Every value read carries LCID 1033, en-US, the rules its numbers are written in.
        EXPECT_EQ(back.GetLCID(), 1033u);
    }
    // The third argument true stores REG_EXPAND_SZ, and the read gives back "%PATH%" untouched.
    key.SetValue("expand", vbVariant("%PATH%"), true);
    EXPECT_EQ(readRaw(HKEY_CURRENT_USER, "Software\\JTest\\Values", "expand").type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_STREQ(key.GetValue("expand").GetAsString(), "%PATH%") << "read as stored, not expanded";
    EXPECT_EQ(key.GetValue("double").GetAsDouble(), 2.5);
    // The int64 read back as text converts to the exact original number, with no loss through a
    // double.
    EXPECT_EQ(key.GetValue("int64").GetAsInt64(), 1234567890123LL) << "64-bit numbers travel as text";
}

// Numbers go to the registry as en-US text even when the program runs in a locale that writes
// "2,5"; such a locale is made in the test's own folder when this machine has the sources.
class vbRegKeyInCommaLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        // VANTREL_HOME must be set. localedef's own output and failure are silenced, so a failed
        // build shows up only when setlocale fails below.
        const std::string dir = std::string(std::getenv("VANTREL_HOME")) + "/locales";
        const std::string make =
            "mkdir -p '" + dir + "' && localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
        // std::system returns -1 only when no command could be run at all.
        if (std::system(make.c_str()) == -1)
            GTEST_SKIP() << "no localedef";
        setenv("LOCPATH", dir.c_str(), 1);
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
            GTEST_SKIP() << "no locale with a decimal comma on this machine";
    }
    void TearDown() override
    {
        // Puts back the "C" locale and drops LOCPATH so that later tests run under default number
        // rules.
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }
};

TEST_F(vbRegKeyInCommaLocale, NumbersAreWrittenAndReadInTheEnUsRules)
{
    vbRegKey key(vbRegCurrentUser, "Software\\JTest");
    // Under de_DE, 2.5 would print as "2,5", yet the stored bytes stay "2.5" with its terminator.
    key.SetValue("d", vbVariant(2.5));
    EXPECT_EQ(vbtypes::hexBytes(readRaw(HKEY_CURRENT_USER, "Software\\JTest", "d").data), "32 2E 35 00");
    EXPECT_EQ(key.GetValue("d").GetAsDouble(), 2.5);
}

TEST(vbRegKey, AnyNonZeroDwordReadsTrue)
{
    vbRegKey key(vbRegCurrentUser, "Software\\JTest");
    key.SetValue("b", vbVariant(true));
    EXPECT_TRUE(key.GetValue("b").GetAsBool());
    key.SetValue("b", vbVariant(false));
    EXPECT_FALSE(key.GetValue("b").GetAsBool());
    // A DWORD of 2 reads as true, because GetAsBool accepts any non-zero value.
    key.SetValue("b", vbVariant(2));
    EXPECT_TRUE(key.GetValue("b").GetAsBool());
}

TEST(vbRegKey, MissingKeysAndValues)
{
    vbRegKey missing(vbRegCurrentUser, "Software\\JTest\\Nowhere");
    // Reads of a missing key give an empty variant or false, not an error.
    EXPECT_TRUE(missing.GetValue("x").IsEmpty());
    EXPECT_FALSE(missing.ValueExists("x"));
    EXPECT_FALSE(missing.Exists());
    // With a final false the deletes report a missing target by returning false; with true they
    // throw code 2, the Win32 not-found code.
    EXPECT_FALSE(missing.DeleteValue("x", false));
    EXPECT_FALSE(missing.DeleteKey(true, false));
    expectEsys([&] { missing.DeleteKey(true, true); }, 2,
        "vbRegKeyInfo::DeleteKey() : Key does not exist (path='Software\\JTest\\Nowhere') !");
    // A direct Win32 open proves that none of the reads above created the key.
    HKEY h = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\JTest\\Nowhere", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND)
        << "reading creates nothing";

    vbRegKey key(vbRegCurrentUser, "Software\\JTest");
    key.SetDefaultValue(vbVariant("dflt"));
    EXPECT_TRUE(key.DefaultValueExists());
    EXPECT_STREQ(key.GetDefaultValue().GetAsString(), "dflt");
    EXPECT_TRUE(key.GetValue("none").IsEmpty());
    EXPECT_FALSE(key.ValueExists("none"));
    expectEsys([&] { key.DeleteValue("none", true); }, 2,
        "vbRegKeyInfo::DeleteValue(none) : Value does not exist (path='Software\\JTest') !");
    // Returns true because the default value existed before the delete.
    EXPECT_TRUE(key.DeleteDefaultValue(true));
    EXPECT_FALSE(key.DefaultValueExists());
    // An empty variant is refused with E_INVALIDARG, and nothing is written.
    expectEsys([&] { key.SetValue("e", vbVariant()); }, E_INVALIDARG,
        "vbRegKeyInfo::SetValue(e,value) : Invalid argument, variant 'value' is empty (path='Software\\JTest') !");
}

// Values up to, at and past the room a value is first read into come back whole, by name and
// through the enumeration.
TEST(vbRegKey, ValuesOfAnySizeReadBackWhole)
{
    vbRegKey key(vbRegCurrentUser, "Software\\JTest\\Sizes");
    std::map<std::string, std::string> written;
    // The lengths straddle 255, and each uses its own letter, 'a' + length % 26: 254 gives 'u',
    // 255 'v', 256 'w' and 5000 'i', so a value mixed up with another would show.
    for (size_t length : {0, 254, 255, 256, 5000}) {
        const std::string name = "v" + std::to_string(length);
        written[name] = std::string(length, char('a' + length % 26));
        key.SetValue(name.c_str(), vbVariant(written[name].c_str()));
    }
    for (const auto& [name, text] : written)
        EXPECT_EQ(std::string(key.GetValue(name.c_str()).GetAsString()), text) << name;
    std::map<std::string, std::string> listed;
    vbRegEnumValue values(key);
    vbString name;
    vbVariant value;
    // The enumeration must list every written value with its full text, matching the map built at
    // write time.
    while (values.Next(&name, &value))
        listed[name.c_str()] = value.GetAsString().c_str();
    EXPECT_EQ(listed, written);
}

TEST(vbRegKey, UnsupportedAndDamagedValuesFailWithoutReadingPastThem)
{
    HKEY h = nullptr;
    // The values are written raw, since vbRegKey would not store these shapes.
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\JTest", &h), ERROR_SUCCESS);
    const BYTE multi[] = {'a', 0, 0};
    RegSetValueExA(h, "multi", 0, REG_MULTI_SZ, multi, 3);
    const BYTE shortDword[] = {1, 2};
    RegSetValueExA(h, "short", 0, REG_DWORD, shortDword, 2);
    const BYTE unterminated[] = {'x', 'y'};
    RegSetValueExA(h, "text", 0, REG_SZ, unterminated, 2);
    RegCloseKey(h);

    vbRegKey key(vbRegCurrentUser, "Software\\JTest");
    expectEsys([&] { key.GetValue("multi"); }, E_NOTIMPL,
        "vbRegKeyInfo::GetValue(multi) : The value exists but its type is actually not supported "
        "(path='Software\\JTest') !");
    // A REG_DWORD needs 4 bytes, so 2 stored bytes fail with ERROR_INVALID_DATA as an HRESULT, and
    // the message carries the size.
    expectEsys([&] { key.GetValue("short"); }, HRESULT_FROM_WIN32(ERROR_INVALID_DATA),
        "vbRegKeyInfo::GetValue(short) : The value's size does not fit its type (size=2, path='Software\\JTest') !");
    // The REG_SZ without a terminator reads as exactly its 2 bytes.
    EXPECT_STREQ(key.GetValue("text").GetAsString(), "xy");
    // Existence is still reported for a value whose type cannot be read.
    EXPECT_TRUE(key.ValueExists("multi"));
}

TEST(vbRegKey, UnlinkedHandlesSayWhichOperation)
{
    // A default-built handle is linked to no key: each call throws E_FAIL naming that operation,
    // and an enumerator built on it throws E_INVALIDARG.
    vbRegKey key;
    expectEsys([&] { key.GetValue("v"); }, E_FAIL, "vbRegKey::GetValue(v) : not linked to a registry key !");
    expectEsys([&] { key.SetValue("v", vbVariant(1)); }, E_FAIL,
        "vbRegKey::SetValue(v,...) : not linked to a registry key !");
    expectEsys([&] { key.DefaultValueExists(); }, E_FAIL,
        "vbRegKey::IsDefaultValueDefined() : not linked to a registry key !");
    expectEsys([&] { key.GetRoot(); }, E_FAIL, "vbRegKey::GetRootKey() : not linked to a registry key !");
    expectEsys([&] { vbRegEnumKey e(key); }, E_INVALIDARG,
        "vbRegEnumKey::RegEnumKeyInit(vbRegKey &key) : argument key not linked to a registry key !");
    vbRegKey parent(vbRegCurrentUser, "Software");
    // A child needs a non-empty path below its parent.
    expectEsys([&] { vbRegKey child(parent, ""); }, E_INVALIDARG,
        "vbRegKeyInfo::vbRegKeyInfo(Parent,path) : path is empty");
}

TEST(vbRegKey, ChildPathsAndSharedRecords)
{
    vbRegKey parent(vbRegCurrentUser, "Software\\JTest");
    vbRegKey child(parent, "A\\B");
    EXPECT_STREQ(child.GetName(), "A\\B");
    // The child's path is the parent's path, a backslash, then the child's name.
    EXPECT_STREQ(child.GetPath(), "Software\\JTest\\A\\B");
    EXPECT_EQ(child.GetRoot(), vbRegCurrentUser);
    vbRegKey shared(child);
    // shared keeps the record alive and writable after both handles it came from have been closed.
    parent.Close();
    child.Close();
    shared.SetValue("v", vbVariant("x"));
    EXPECT_STREQ(vbRegKey(vbRegCurrentUser, "Software\\JTest\\A\\B").GetValue("v").GetAsString(), "x");
    const vbRegKey& same = shared;
    // Self-assignment through a reference must leave the record intact.
    shared = same;
    EXPECT_STREQ(shared.GetPath(), "Software\\JTest\\A\\B");
}

TEST(vbRegKey, HandlesOfOneRecordComeAndGoOnSeveralThreads)
{
    vbRegKey key(vbRegCurrentUser, "Software\\JTest\\Shared");
    key.SetValue("v", vbVariant(1));
    std::vector<std::thread> threads;
    // Four threads each make and assign 2000 handles to one record at the same time; the record
    // must outlive all of this, and its value still reads 1.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&key] {
            for (int i = 0; i < 2000; ++i) {
                vbRegKey copy(key);
                vbRegKey other;
                other = copy;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(key.GetValue("v").GetAsLong(), 1);
}

// The machine roots refuse every change while the test runs.
class vbRegKeyReadOnly : public ::testing::Test {
protected:
    // Gives the machine root its rights back even when a test stops midway, so later tests can
    // write there.
    void TearDown() override { plat::registrySetReadOnly(HKEY_LOCAL_MACHINE, false); }
};

TEST_F(vbRegKeyReadOnly, AKeyThatCanOnlyBeReadRefusesWritesAndStillReads)
{
    // The value is written before the root is locked.
    vbRegKey(vbRegLocalMachine, "Software\\JTest").SetValue("v", vbVariant(3));
    plat::registrySetReadOnly(HKEY_LOCAL_MACHINE, true);
    vbRegKey key(vbRegLocalMachine, "Software\\JTest");
    EXPECT_EQ(key.GetValue("v").GetAsLong(), 3);
    // Even with the rights back, the record stays read-only.
    plat::registrySetReadOnly(HKEY_LOCAL_MACHINE, false);
    // Code 5 is the Win32 access-denied code. A record opened while the root was locked stays
    // read-only after the rights come back.
    expectEsys([&] { key.SetValue("v", vbVariant(4)); }, 5, "vbRegKeyInfo::GetHKey() : write access denied");
    expectEsys([&] { key.DeleteValue("v", false); }, 5, "vbRegKeyInfo::GetHKey() : write access denied");
    EXPECT_EQ(key.GetValue("v").GetAsLong(), 3);

    // A child below a read-only record reads, and is read-only too.
    vbRegKey child(key, "Sub");
    // Written through a fresh handle, because child inherits read-only.
    vbRegKey(vbRegLocalMachine, "Software\\JTest\\Sub").SetValue("w", vbVariant(1));
    EXPECT_EQ(child.GetValue("w").GetAsLong(), 1);
    expectEsys([&] { child.SetValue("w", vbVariant(2)); }, 5, "vbRegKeyInfo::GetHKey() : write access denied");
}

TEST_F(vbRegKeyReadOnly, CreatingUnderAReadOnlyRootFails)
{
    plat::registrySetReadOnly(HKEY_LOCAL_MACHINE, true);
    vbRegKey key(vbRegLocalMachine, "Software\\JTest\\New");
    // Creation under a locked root fails with code 5 and leaves no key behind.
    expectEsys([&] { key.CreateKey(); }, 5, "vbRegKeyInfo::GetHKey() : Creation of key 'Software\\JTest\\New' failed !");
    EXPECT_FALSE(key.Exists());
}

TEST(vbRegKey, BadRootNumbers)
{
    vbRegKey key(static_cast<vbRegRoot>(7), "x");
    // Root 7 is accepted at construction; the failure shows only when the key first needs a
    // handle.
    expectEsys([&] { key.Exists(); }, E_FAIL, "vbRegKeyInfo::GetHKey() : bad root key (7)");
}

TEST(vbRegKey, DeletingATreeRemovesAllOfIt)
{
    vbRegKey top(vbRegCurrentUser, "Software\\JTest\\Tree");
    for (const char* path : {"A\\B\\C", "A\\B\\D", "A\\E", "F"})
        vbRegKey(top, path).SetValue("v", vbVariant(1));
    top.SetValue("own", vbVariant(1));

    // With a first argument of false, a key that has subkeys is refused with the code checked
    // here, and nothing is removed.
    expectEsys([&] { top.DeleteKey(false, true); }, static_cast<HRESULT>(0x80030091u),
        "vbRegKeyInfo::DeleteKey() : This key contains sub keys (path='Software\\JTest\\Tree') !");
    EXPECT_TRUE(vbRegKey(top, "A\\B\\C").Exists()) << "a refused delete deletes nothing";

    // With true the whole tree goes, including the value on top itself, while its parent stays.
    EXPECT_TRUE(top.DeleteKey(true, true));
    EXPECT_FALSE(vbRegKey(vbRegCurrentUser, "Software\\JTest\\Tree").Exists());
    EXPECT_TRUE(vbRegKey(vbRegCurrentUser, "Software\\JTest").Exists());

    // top still works after the delete: creating G builds Tree again, and the named overload of
    // DeleteKey then removes Tree from its parent.
    vbRegKey(top, "G").CreateKey();
    EXPECT_TRUE(vbRegKey(vbRegCurrentUser, "Software\\JTest").DeleteKey("Tree", true, true));
    EXPECT_FALSE(vbRegKey(vbRegCurrentUser, "Software\\JTest\\Tree").Exists());
}

TEST_F(vbRegPathTest, RootsAndPlacesOfPathObjectsAreNotDeleted)
{
    // An empty path makes the key stand at the path object's own place. Deleting it fails with
    // ERROR_ACCESS_DENIED and leaves the place in the registry, while keys below it can be
    // deleted.
    vbRegKey place(vbRegVantUser, "");
    place.CreateKey();
    expectEsys([&] { place.DeleteKey(true, true); }, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
        "vbRegKeyInfo::DeleteKey() : Can't remove root keys (path='') !");
    EXPECT_TRUE(vbRegKey(vbRegCurrentUser, "Software\\KVX Vantrel").Exists());
    vbRegKey below(vbRegVantUser, "Gone");
    below.CreateKey();
    EXPECT_TRUE(below.DeleteKey(true, true));
    EXPECT_FALSE(vbRegKey(vbRegCurrentUser, "Software\\KVX Vantrel\\Gone").Exists());
}

// --- enumerators ---

TEST(vbRegEnum, SubKeysAndValuesInNameOrder)
{
    vbRegKey key(vbRegCurrentUser, "Software\\JTest\\Enum");
    // Created as b, A, c, the subkeys list as A, b, c, ordered by name without regard to case;
    // each holds a value named after itself.
    for (const char* name : {"b", "A", "c"})
        vbRegKey(key, name).SetValue(name, vbVariant(name));
    key.SetValue("two", vbVariant(2));
    key.SetValue("one", vbVariant("1"));

    vbRegEnumKey keys(key);
    std::vector<std::string> names;
    vbRegKey sub;
    while (keys.Next(&sub))
        names.push_back(sub.GetName().c_str() + std::string("=") + sub.GetValue(sub.GetName()).GetAsString().c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"A=A", "b=b", "c=c"}));
    // After the loop, sub is left on the last subkey.
    EXPECT_STREQ(sub.GetPath(), "Software\\JTest\\Enum\\c");
    // Reset restarts the walk: Next() without arguments passes over A, and Next(&name) then gives
    // b.
    keys.Reset();
    vbString name;
    EXPECT_TRUE(keys.Next());
    EXPECT_TRUE(keys.Next(&name));
    EXPECT_STREQ(name, "b");
    expectEsys([&] { keys.Next(static_cast<vbString*>(nullptr)); }, E_POINTER,
        "vbRegEnumKey::Next(pKeyName) : pKeyName is NULL !");
    // Close unlinks the enumerator, so any later Next throws E_FAIL.
    keys.Close();
    expectEsys([&] { keys.Next(); }, E_FAIL, "vbRegEnumKey::Next() : not linked to a registry key !");

    vbRegEnumValue values(key);
    vbVariant value;
    // Values also come in name order, one before two; two, stored as an int, reads back as VT_I4.
    ASSERT_TRUE(values.Next(&name, &value));
    EXPECT_STREQ(name, "one");
    EXPECT_STREQ(value.GetAsString(), "1");
    ASSERT_TRUE(values.Next(&name, &value));
    EXPECT_STREQ(name, "two");
    EXPECT_EQ(value.GetDeRefType(), VT_I4);
    // Past the last value, Next returns false.
    EXPECT_FALSE(values.Next(&name));
    values.Close();
    expectEsys([&] { values.Next(); }, E_FAIL, "vbRegEnumValue::Next() : not linked to a registry key !");

    vbRegKey missing(vbRegCurrentUser, "Software\\JTest\\NoSuchKey");
    vbRegEnumKey none(missing);
    // Enumerating a key that does not exist gives no items instead of an error.
    EXPECT_FALSE(none.Next());
}

} // namespace
