/*
 * Tests vbCreateShortCut, which writes a link file as desktop-entry text and can hand back the
 * IShellLinkA it built. The fixture initializes COM before each test and uninitializes it after,
 * so every call runs on a COM thread. The first test creates a link and then calls again on the
 * same file, where the existing link is loaded before the new values are set. The second test
 * drives each COM step into failure in turn. Each case expects an error whose HRESULT and message
 * name the failing call, and no file may be written. The last test runs without the fixture, so
 * COM is missing.
 */
#include "vbTypesTestUtil.h"

#include "vbFileTools.h"
#include "vbPtr.h"

#include "testsupport/FileText.h"
#include "testsupport/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using vbtest::expectEsys;

namespace {

// Paths are built by appending "/name" to this string.
std::string home() { return vnt::test::testHome().string(); }

struct vbShortCut : ::testing::Test {
    // Requiring exactly S_OK also fails the test if COM was already initialized on this thread,
    // since CoInitialize then returns S_FALSE.
    void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(vbShortCut, CreatesThenUpdatesTheLink)
{
    const std::string folder = home() + "/Corlund";
    // The folder may already exist from an earlier run; create_directory then returns false
    // without throwing.
    std::filesystem::create_directory(folder);
    const vbString lnk = (folder + "/PicFlorvane.lnk").c_str();

    // The wrapper's second template argument binds the interface id, so the function can fill it
    // through &link.
    vbRefPtr<IShellLinkA, &IID_IShellLinkA> link;
    // The call answers true here, for a file that did not exist, and false below, where it already
    // did.
    EXPECT_TRUE(vbCreateShortCut(lnk, "PicFlorvane 1.0.0.1", "/opt/corlund/PicFlorvane", "/Show", &link));
    // Description fills both Name and Comment; Exec quotes the target and appends the arguments
    // after one space.
    EXPECT_EQ(vnt::test::fileText(lnk.c_str()), "[Desktop Entry]\nType=Application\nName=PicFlorvane 1.0.0.1\n"
                                     "Comment=PicFlorvane 1.0.0.1\nExec=\"/opt/corlund/PicFlorvane\" /Show\n");
    ASSERT_FALSE(link.IsNull());
    char text[256];
    // GetPath writes into the 256-byte buffer; no find data is asked for and the flags are 0.
    link->GetPath(text, sizeof text, nullptr, 0);
    EXPECT_STREQ(text, "/opt/corlund/PicFlorvane");

    // An existing link is loaded first: what is not given again is kept.
    EXPECT_FALSE(vbCreateShortCut(lnk, "PicFlorvane 1.0.0.2", "", ""));
    // The empty target and arguments leave the loaded "/opt/corlund/PicFlorvane" and "/Show" in
    // place, while the description changes to 1.0.0.2.
    EXPECT_EQ(vnt::test::fileText(lnk.c_str()), "[Desktop Entry]\nType=Application\nName=PicFlorvane 1.0.0.2\n"
                                     "Comment=PicFlorvane 1.0.0.2\nExec=\"/opt/corlund/PicFlorvane\" /Show\n");
}

// Each row forces one step to fail. A local-server context has no registered class, and a non-link
// file fails Load. The 5000-character text is rejected by SetDescription or SetArguments, a
// Windows path by SetPath, and a missing folder by Save.
TEST_F(vbShortCut, EachFailingStepNamesItsCall)
{
    const std::string lnk = home() + "/Tool.lnk";
    const std::string garbage = home() + "/garbage.lnk";
    std::ofstream(garbage) << "not a link";
    const std::string longText(5000, 'x');
    const struct {
        std::string file, description, target, arguments;
        DWORD clsCtx;
        HRESULT hr;
        const char* msg;
    } cases[] = {
        {lnk, "", "/bin/true", "", CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG,
            "Instruction '::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, *piid, (void**)&m_pObj)' failed !"},
        {garbage, "", "/bin/true", "", CLSCTX_INPROC_SERVER, E_FAIL,
            "Instruction 'prLinkFile->Load(bstr,STGM_READ)' failed !"},
        {lnk, longText, "/bin/true", "", CLSCTX_INPROC_SERVER, E_INVALIDARG,
            "Instruction 'prLink->SetDescription(desc)' failed !"},
        {lnk, "Tool", "C:\\Tools\\tool.exe", "", CLSCTX_INPROC_SERVER, HRESULT(0x80070003),
            "Instruction 'prLink->SetPath(target)' failed !"},
        {lnk, "Tool", "/bin/true", longText, CLSCTX_INPROC_SERVER, E_INVALIDARG,
            "Instruction 'prLink->SetArguments(arg)' failed !"},
        {home() + "/missing/Tool.lnk", "Tool", "/bin/true", "", CLSCTX_INPROC_SERVER, HRESULT(0x80070003),
            "Instruction 'prLinkFile->Save(bstr,TRUE)' failed !"},
    };
    // SCOPED_TRACE tags any failure with the expected message, so the failing row can be
    // identified.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msg);
        // The lambda must fail with the row's HRESULT and a message naming that call.
        expectEsys([&] {
            vbCreateShortCut(c.file.c_str(), c.description.c_str(), c.target.c_str(), c.arguments.c_str(), nullptr,
                c.clsCtx);
        },
            c.hr, c.msg);
    }
    // Nothing was written: no link, the unreadable file as it was.
    EXPECT_FALSE(std::filesystem::exists(lnk));
    // A failed Load leaves the unreadable file untouched.
    EXPECT_EQ(vnt::test::fileText(garbage), "not a link");
}

// This test uses plain TEST, not the fixture, so COM is never initialized on this thread and the
// very first step fails with CO_E_NOTINITIALIZED.
TEST(vbShortCutNoCom, NeedsComOnTheThread)
{
    expectEsys([] { vbCreateShortCut((home() + "/a.lnk").c_str(), "", "/bin/true", ""); }, CO_E_NOTINITIALIZED,
        "Instruction '::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, *piid, (void**)&m_pObj)' failed !");
}

} // namespace
