#include "ScopedEnv.h"

#include "plat/errors.h"
#include "plat/handles.h"
#include "plat/process.h"
#include "plat/shell.h"
#include "plat/sync.h"
#include "testsupport/TestHome.h"
#include "testsupport/TimeFactor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Absolute path of the helper program in the build's binary folder; the tests pass it "exit N"
// parameters and compare the process exit code with N.
const std::string kChild = std::string(VNT_BIN_DIR) + "/plat_helper_child";

// Creates missing parent folders first so fixtures can write into fresh trees; the temporary
// stream replaces any earlier content and is closed at the end of the statement.
void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Returns the whole file as text; a missing file gives an empty string because the stream fails to
// open.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Resolves a CSIDL to a path string, or nullopt when the location call fails. The item list is
// released through the shell allocator. A failed conversion or allocator fetch is recorded as a
// test failure without stopping the test.
std::optional<std::string> folderOf(int csidl)
{
    LPITEMIDLIST list = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &list)))
        return std::nullopt;
    char path[MAX_PATH];
    EXPECT_TRUE(SHGetPathFromIDList(list, path));
    LPMALLOC allocator = nullptr;
    EXPECT_EQ(SHGetMalloc(&allocator), S_OK);
    allocator->Free(list);
    allocator->Release();
    return std::string(path);
}

TEST(Shell, SpecialFoldersFollowVantrelHome)
{
    std::string home = vnt::test::testHome().string();
    // With the test home in place, the desktop and documents sit under home/home, roaming data
    // under config and local data under data; both program folders map to the same applications
    // folder.
    const std::pair<int, std::string> cases[] = {
        {CSIDL_DESKTOP, home + "/home/Desktop"},
        {CSIDL_DESKTOPDIRECTORY, home + "/home/Desktop"},
        {CSIDL_PERSONAL, home + "/home/Documents"},
        {CSIDL_MYPICTURES, home + "/home/Pictures"},
        {CSIDL_APPDATA, home + "/config"},
        {CSIDL_LOCAL_APPDATA, home + "/data"},
        {CSIDL_PROGRAMS, home + "/data/applications"},
        {CSIDL_COMMON_PROGRAMS, home + "/data/applications"},
        {CSIDL_STARTUP, home + "/config/autostart"},
    };
    for (const auto& [csidl, path] : cases)
        EXPECT_EQ(folderOf(csidl), path) << csidl;

    // The output is preset to a non-null dummy so the check below proves that the refused call
    // clears it.
    LPITEMIDLIST list = reinterpret_cast<LPITEMIDLIST>(1);
    EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, 0x0099, &list), E_INVALIDARG);
    EXPECT_EQ(list, nullptr);
    // The buffer starts non-empty, so the final check shows that a refused list leaves an empty
    // string.
    char path[MAX_PATH] = "x";
    EXPECT_FALSE(SHGetPathFromIDList(nullptr, path));
    // A list that does not carry a path of ours is not read as one.
    BYTE foreign[] = {6, 0, 1, 2, 3, 4, 0, 0};
    EXPECT_FALSE(SHGetPathFromIDList(reinterpret_cast<LPCITEMIDLIST>(foreign), path));
    EXPECT_EQ(path[0], 0);
}

TEST(Shell, SpecialFoldersComeFromXdgWithoutVantrelHome)
{
    fs::path home = vnt::test::testHome() / "user";
    // Only the desktop and pictures entries are given. The desktop entry uses $HOME, which must
    // expand to the overridden HOME, and the trailing slash on the pictures entry must be dropped,
    // as the expected "/srv/pics" shows.
    writeFile(home / "cfg/user-dirs.dirs",
        "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_PICTURES_DIR=\"/srv/pics/\"\n");
    // Clearing VANTREL_HOME switches lookup to the XDG rules; with XDG_DATA_HOME unset, local data
    // falls back to HOME/.local/share.
    ScopedEnv noPortable("VANTREL_HOME", nullptr);
    ScopedEnv userHome("HOME", home.c_str());
    ScopedEnv config("XDG_CONFIG_HOME", (home / "cfg").c_str());
    ScopedEnv data("XDG_DATA_HOME", nullptr);

    EXPECT_EQ(folderOf(CSIDL_DESKTOP), (home / "Schreibtisch").string());
    EXPECT_EQ(folderOf(CSIDL_MYPICTURES), "/srv/pics");
    // Documents has no entry in the file, so the default under HOME is expected.
    EXPECT_EQ(folderOf(CSIDL_PERSONAL), (home / "Documents").string());
    EXPECT_EQ(folderOf(CSIDL_APPDATA), (home / "cfg").string());
    EXPECT_EQ(folderOf(CSIDL_LOCAL_APPDATA), (home / ".local/share").string());
    EXPECT_EQ(folderOf(CSIDL_COMMON_PROGRAMS), (home / ".local/share/applications").string());
    EXPECT_EQ(folderOf(CSIDL_STARTUP), (home / "cfg/autostart").string());
}

// Puts a stand-in xdg-open first in PATH: it writes its arguments to "opened" next to itself.
class ShellOpen : public ::testing::Test {
protected:
    // The script prints each argument on its own line, so an argument containing spaces stays on
    // one line. It overwrites "opened" on each run, so opened() shows only the latest request. The
    // script is made executable, and it is placed before the inherited PATH so it wins over any
    // system opener.
    void SetUp() override
    {
        m_tools = vnt::test::testHome() / "tools";
        writeFile(m_tools / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/opened\"\nexit 0\n");
        fs::permissions(m_tools / "xdg-open", fs::perms::owner_all);
        std::string path = m_tools.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
        m_path.emplace("PATH", path.c_str());
    }

    // Value-initialised, so the verb and all other fields stay null. NOCLOSEPROCESS asks for a
    // process handle back, and the caller must close it.
    SHELLEXECUTEINFOA request(const char* file, const char* parameters = nullptr, const char* directory = nullptr)
    {
        SHELLEXECUTEINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
        info.lpFile = file;
        info.lpParameters = parameters;
        info.lpDirectory = directory;
        info.nShow = 1;
        return info;
    }

    // Runs the request to its end; answers the process's exit code.
    DWORD runToEnd(SHELLEXECUTEINFOA& info)
    {
        EXPECT_TRUE(ShellExecuteExA(&info)) << GetLastError();
        // In the ShellExecute convention, an hInstApp above 32 means success.
        EXPECT_GT(reinterpret_cast<INT_PTR>(info.hInstApp), 32);
        EXPECT_NE(info.hProcess, nullptr);
        // With no handle there is nothing to wait on; the returned value matches no exit code the
        // tests expect.
        if (!info.hProcess)
            return 0xDEAD;
        // The timeout goes through testsupport::scaledMs, so slow machines get a longer wait.
        EXPECT_EQ(WaitForSingleObject(info.hProcess, testsupport::scaledMs(10000)), WAIT_OBJECT_0);
        DWORD code = 0xDEAD;
        EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
        CloseHandle(info.hProcess);
        return code;
    }

    std::string opened() { return readFile(m_tools / "opened"); }

    fs::path m_tools;
    std::optional<ScopedEnv> m_path;
};

TEST_F(ShellOpen, DocumentsFoldersAndUrlsGoToTheOpener)
{
    fs::path doc = vnt::test::testHome() / "docs/picture list.txt";
    writeFile(doc, "x");
    SHELLEXECUTEINFOA info = request(doc.c_str());
    EXPECT_EQ(runToEnd(info), 0u);
    // The absolute path reaches the opener as one argument despite its space.
    EXPECT_EQ(opened(), doc.string() + "\n");

    // A relative name is taken in the given folder, with either separator.
    std::string folder = (vnt::test::testHome() / "docs").string();
    info = request("..\\docs\\picture list.txt", nullptr, folder.c_str());
    EXPECT_EQ(runToEnd(info), 0u);
    // Backslashes become slashes, and the name is joined to the folder without collapsing "..".
    EXPECT_EQ(opened(), folder + "/../docs/picture list.txt\n");

    info = request(folder.c_str());
    info.lpVerb = "open";
    EXPECT_EQ(runToEnd(info), 0u);
    EXPECT_EQ(opened(), folder + "\n");

    // The URL is passed on untouched, space included.
    info = request("https://example.org/a?b=c d");
    EXPECT_EQ(runToEnd(info), 0u);
    EXPECT_EQ(opened(), "https://example.org/a?b=c d\n");
}

TEST_F(ShellOpen, ProgramsAreStartedWithTheirParameters)
{
    // A program is started itself rather than handed to the opener, and "exit 9" becomes its
    // arguments.
    SHELLEXECUTEINFOA info = request(kChild.c_str(), "exit 9");
    EXPECT_EQ(runToEnd(info), 9u);
    // A program name alone is looked for in PATH.
    std::string path = std::string(VNT_BIN_DIR) + ":" + std::getenv("PATH");
    {
        ScopedEnv withHelpers("PATH", path.c_str());
        // The quotes around 8 are removed before the argument reaches the program.
        info = request("plat_helper_child", "exit \"8\"");
        EXPECT_EQ(runToEnd(info), 8u);
    }

    // Without SEE_MASK_NOCLOSEPROCESS no handle is given.
    info = request(kChild.c_str(), "exit 0");
    // The mask is replaced, dropping NOCLOSEPROCESS, so the call must succeed yet return no
    // handle; the process is not waited on.
    info.fMask = SEE_MASK_FLAG_DDEWAIT;
    info.nShow = 0;
    ASSERT_TRUE(ShellExecuteExA(&info));
    EXPECT_EQ(info.hProcess, nullptr);
}

TEST_F(ShellOpen, FailuresGiveTheirCodes)
{
    std::string home = vnt::test::testHome().string();
    // Each case pairs a file and verb with the expected last error and hInstApp code.
    struct Case {
        std::string file;
        const char* verb;
        DWORD error;
        INT_PTR instance;
    } cases[] = {
        {home + "/missing.txt", nullptr, ERROR_FILE_NOT_FOUND, SE_ERR_FNF},
        {home + "/no-folder/missing.txt", nullptr, ERROR_PATH_NOT_FOUND, SE_ERR_PNF},
        {"C:\\pictures\\a.jpg", nullptr, ERROR_PATH_NOT_FOUND, SE_ERR_PNF},
        {"", nullptr, ERROR_FILE_NOT_FOUND, SE_ERR_FNF},
        {home, "print", ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC},
    };
    for (const Case& test : cases) {
        SHELLEXECUTEINFOA info = request(test.file.c_str());
        info.lpVerb = test.verb;
        EXPECT_FALSE(ShellExecuteExA(&info)) << test.file;
        EXPECT_EQ(GetLastError(), test.error) << test.file;
        EXPECT_EQ(reinterpret_cast<INT_PTR>(info.hInstApp), test.instance) << test.file;
        EXPECT_EQ(info.hProcess, nullptr);
    }

    // Without any opener a document cannot be opened.
    ScopedEnv noOpener("PATH", (home + "/empty").c_str());
    SHELLEXECUTEINFOA info = request(home.c_str());
    EXPECT_FALSE(ShellExecuteExA(&info));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_ASSOCIATION));

    // A cbSize other than the structure size is rejected before anything else is tried.
    info.cbSize = 12;
    EXPECT_FALSE(ShellExecuteExA(&info));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

} // namespace

namespace {

// Stand-ins for the desktop's database tools, first in PATH: each appends its name and arguments
// to "refreshed" next to itself.
class FileTypes : public ::testing::Test {
protected:
    // Both scripts append rather than overwrite, so "refreshed" keeps every call in order. The
    // entry starts with an old MimeType, an Exec with no file placeholder, and an action group.
    void SetUp() override
    {
        tools = vnt::test::testHome() / "tools";
        for (const char* tool : {"update-mime-database", "update-desktop-database"}) {
            writeFile(tools / tool, "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> \"$(dirname \"$0\")/refreshed\"\n");
            fs::permissions(tools / tool, fs::perms::owner_all);
        }
        path.emplace("PATH", (tools.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "")).c_str());
        writeFile(entry, "[Desktop Entry]\nType=Application\nName=Pic\nMimeType=text/old;\nExec=\"/opt/pic\" -Show\n"
                         "[Desktop Action extra]\nExec=/opt/pic -Extra\n");
    }

    fs::path data = vnt::test::testHome() / "data";
    fs::path entry = data / "applications/Corlund/Pic.desktop";
    fs::path package = data / "mime/packages/application-x-pic.xml";
    fs::path tools;
    std::optional<ScopedEnv> path;
};

TEST_F(FileTypes, RegisteringDeclaresThePatternAndOpensItWithTheEntry)
{
    // The package XML must escape the comment, and the entry must get the new MimeType moved to
    // the top of its group. "%F" is appended only to the main Exec line, and the action group is
    // left as it was.
    ASSERT_EQ(vntRegisterFileType("application/x-pic", "*.pic", "Pic <file> & more", entry.c_str()), S_OK);
    const std::string xml = readFile(package);
    EXPECT_NE(xml.find("<mime-type type=\"application/x-pic\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<comment>Pic &lt;file&gt; &amp; more</comment>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<glob pattern=\"*.pic\"/>"), std::string::npos) << xml;
    const std::string expected = "[Desktop Entry]\nMimeType=application/x-pic;\nType=Application\nName=Pic\n"
                                 "Exec=\"/opt/pic\" -Show %F\n[Desktop Action extra]\nExec=/opt/pic -Extra\n";
    EXPECT_EQ(readFile(entry), expected);
    // Registering again changes nothing.
    ASSERT_EQ(vntRegisterFileType("application/x-pic", "*.pic", "Pic <file> & more", entry.c_str()), S_OK);
    EXPECT_EQ(readFile(entry), expected);
    // Each registration runs the MIME tool and then the desktop tool, each given its own folder,
    // so two registrations give four lines.
    EXPECT_EQ(readFile(tools / "refreshed"),
        "update-mime-database " + (data / "mime").string() + "\nupdate-desktop-database " +
            (data / "applications").string() + "\n" + "update-mime-database " + (data / "mime").string() +
            "\nupdate-desktop-database " + (data / "applications").string() + "\n");

    // Unregistering deletes the package, and unregistering a type that is already gone still
    // succeeds.
    ASSERT_EQ(vntUnregisterFileType("application/x-pic"), S_OK);
    EXPECT_FALSE(fs::exists(package));
    EXPECT_EQ(vntUnregisterFileType("application/x-pic"), S_OK);
}

TEST_F(FileTypes, WorksWithoutTheToolsAndRefusesWhatItCannotWrite)
{
    // With no tools in PATH, registration still succeeds and no "refreshed" file appears.
    ScopedEnv noTools("PATH", (vnt::test::testHome() / "empty").c_str());
    EXPECT_EQ(vntRegisterFileType("application/x-pic", "*.pic", "", entry.c_str()), S_OK);
    EXPECT_TRUE(fs::exists(package));
    EXPECT_EQ(vntUnregisterFileType("application/x-pic"), S_OK);
    EXPECT_FALSE(fs::exists(tools / "refreshed"));

    // A type must be two non-empty parts around a single slash, with no spaces or angle brackets.
    for (const char* type : {"x-pic", "application/", "/x-pic", "a/b/c", "application/x pic", "application/<x>"})
        EXPECT_EQ(vntRegisterFileType(type, "*.pic", "", entry.c_str()), E_INVALIDARG) << type;
    EXPECT_EQ(vntRegisterFileType("application/x-pic", "", "", entry.c_str()), E_INVALIDARG);
    // A missing entry file gives the file-not-found HRESULT.
    EXPECT_EQ(vntRegisterFileType("application/x-pic", "*.pic", "", (data / "missing.desktop").c_str()),
        HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    writeFile(data / "nogroup.desktop", "Exec=/opt/pic\n");
    // An entry without a [Desktop Entry] group is refused with E_FAIL and left unchanged.
    EXPECT_EQ(vntRegisterFileType("application/x-pic", "*.pic", "", (data / "nogroup.desktop").c_str()), E_FAIL);
    EXPECT_EQ(readFile(data / "nogroup.desktop"), "Exec=/opt/pic\n");
}

} // namespace
