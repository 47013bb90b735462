#include "plat/errors.h"
#include "plat/module.h"
#include "plat/testhooks.h"
#include "HelperProcess.h"
#include "kernel/ModuleLook.h"
#include "testsupport/FolderForAnotherUser.h"
#include "testsupport/TempFolder.h"
#include "testsupport/TimeFactor.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/wait.h>

namespace {

const std::string kVersionedFile = std::string(VNT_BIN_DIR) + "/plat_testmod_versioned.so";

// The subfolders the loader searches in each folder, as it lists them itself under heading (that
// of the processor levels' subfolders of "glibc-hwcaps", or of the older subfolders).
std::vector<std::string> searchedSubfolders(const std::string& heading)
{
    Dl_info loader;
    if (!dladdr(reinterpret_cast<void*>(getauxval(AT_BASE)), &loader) || !loader.dli_fname)
        return {};
    FILE* pipe = popen(("'" + std::string(loader.dli_fname) + "' --help").c_str(), "r");
    if (!pipe)
        return {};
    std::vector<std::string> subfolders;
    bool inList = false;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        const std::string text = line;
        if (text.starts_with(heading))
            inList = true;
        else if (text == "\n")
            inList = false;
        else if (inList && text.find("searched)") != std::string::npos)
            subfolders.push_back(text.substr(2, text.find(' ', 2) - 2));
    }
    pclose(pipe);
    return subfolders;
}

// A processor level whose subfolder ("glibc-hwcaps/<level>") the loader searches; empty where it
// lists none.
std::string aSearchedProcessorLevel()
{
    const std::vector<std::string> levels = searchedSubfolders("Subdirectories of glibc-hwcaps");
    return levels.empty() ? std::string() : levels.front();
}

// The folder the loader puts in for "$LIB" in a search path: that of its own libraries, the C
// library's.
std::string loaderLibraryFolder()
{
    void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    link_map* map = nullptr;
    std::string folder;
    if (libc && dlinfo(libc, RTLD_DI_LINKMAP, &map) == 0 && map->l_name)
        folder = std::filesystem::path(map->l_name).parent_path().relative_path().string();
    if (libc)
        dlclose(libc);
    return folder;
}

TEST(Module, LoadFindAndFreeWithCounting)
{
    ASSERT_EQ(GetModuleHandleA("plat_testmod_plain"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));

    // A bare name is found beside the program; ".dll" stands for ".so".
    HMODULE first = LoadLibraryA("plat_testmod_plain.dll");
    ASSERT_NE(first, nullptr);
    HMODULE second = LoadLibraryA((std::string(VNT_BIN_DIR) + "\\plat_testmod_plain.so").c_str());
    EXPECT_EQ(first, second);
    EXPECT_EQ(GetModuleHandleA("PLAT_TESTMOD_PLAIN.so"), first);

    auto plain = reinterpret_cast<int (*)()>(GetProcAddress(first, "vntTestPlain"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain(), 7);
    // Symbols of the modules it uses are not its own.
    EXPECT_EQ(GetProcAddress(first, "malloc"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));

    char path[512];
    DWORD length = GetModuleFileNameA(first, path, sizeof path);
    EXPECT_EQ(std::string(path, length), std::string(VNT_BIN_DIR) + "/plat_testmod_plain.so");
    char small[8];
    EXPECT_EQ(GetModuleFileNameA(first, small, sizeof small), DWORD(sizeof small));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::strlen(small), sizeof small - 1);

    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(GetModuleHandleA("plat_testmod_plain"), first); // one load still holds it
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_EQ(GetModuleHandleA("plat_testmod_plain"), nullptr);
}

TEST(Module, MissingModuleAndTheProgram)
{
    EXPECT_EQ(LoadLibraryA("no_such_module_here"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(LoadLibraryA("/nowhere/x.so"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));

    HMODULE program = GetModuleHandleA(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(std::memcmp(program, "\x7f" "ELF", 4), 0); // the handle is the module's first byte
    char path[512];
    ASSERT_GT(GetModuleFileNameA(nullptr, path, sizeof path), 0u);
    EXPECT_EQ(std::string(path), std::string(VNT_BIN_DIR) + "/PlatformTests");
    EXPECT_EQ(GetModuleHandleA(path), program);

    HMODULE platform = nullptr;
    EXPECT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&LoadLibraryA), &platform));
    EXPECT_EQ(platform, GetModuleHandleA("VntPlatform"));
    EXPECT_NE(platform, program);
}

TEST(Module, ALoadMadeToFailReportsTheModuleMissingUntilReleased)
{
    vntTestFailLibraryLoad("plat_testmod_plain.dll", TRUE);
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("PLAT_TESTMOD_PLAIN.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    vntTestFailLibraryLoad("plat_testmod_plain.dll", FALSE);
    HMODULE module = LoadLibraryA("plat_testmod_plain.dll");
    EXPECT_NE(module, nullptr);
    FreeLibrary(module);
}

// A failed load names its cause, as the files show it when looked at after the failure: what the
// module's file explains (missing, no module, a module of another machine or one the loader will
// not take, a symbol it needs missing, a module it needs in no folder the loader searches for it or
// one its user may not read) fails again at the next load; what the process met at the time (no
// file handle or memory left, an I/O error, a stale share, a module it needs there but not opened)
// names its own error, and the next load, the cause gone, succeeds. The system loader names no
// error for a refused mapping nor for a file it will not take, and "no such file" for a module it
// needs whatever kept it from opening that module's file. It looks for a module's needs in the
// module's run path alone, in the older form of search path of the modules that brought it in too,
// in the subfolders of the processor levels and the older subfolders it searches on this machine
// alone, in the folders it puts in for its tokens, and in no folder of its own for a module barred
// from them; it gives up on a search path at a link that loops.
TEST(Module, AFailedLoadNamesItsCause)
{
    vnt::test::TempFolder folder("module_failures");
    const std::filesystem::path bin = VNT_BIN_DIR;
    const auto copy = [&](const char* file, const std::string& to) {
        std::filesystem::create_directories(std::filesystem::path(to).parent_path());
        std::filesystem::copy_file(bin / file, to, std::filesystem::copy_options::overwrite_existing);
        return std::filesystem::canonical(to).string(); // as the system names a mapped file
    };
    // Modules never loaded in this process: the loader opens their files.
    const std::string fresh = copy("plat_testmod_plain.so", (folder.path() / "fresh.so").string());
    const std::string other = copy("plat_testmod_plain.so", (folder.path() / "other_machine.so").string());
    {
        std::fstream file(other, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(18); // e_machine: 40, a 32-bit ARM's
        file.write("\x28\x00", 2);
    }
    const std::string far = copy("plat_testmod_plain.so", (folder.path() / "far_headers.so").string());
    {
        std::fstream file(far, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(32); // e_phoff: past any file's end
        file.write("\x00\x00\x00\x00\x00\x00\x00\x80", 8);
    }
    const std::string needing = copy("plat_testmod_needsdep.so", (folder.path() / "pair/needs.so").string());
    const std::string needed = copy("libplat_testdep.so", (folder.path() / "pair/libplat_testdep.so").string());
    const std::string alone = copy("plat_testmod_needsdep.so", (folder.path() / "alone/needs.so").string());
    // Through the module's search path, a library it needs that needs another from there.
    const auto chain = [&](const char* module, const char* to) {
        copy("libplat_testmid.so", (folder.path() / to / "lib/libplat_testmid.so").string());
        copy("libplat_testdep.so", (folder.path() / to / "lib/libplat_testdep.so").string());
        return copy(module, (folder.path() / to / "needs.so").string());
    };
    const std::string byRunPath = chain("plat_testmod_needsmid.so", "run_path");
    const std::string byOldPath = chain("plat_testmod_needsmid_old.so", "old_path");
    const std::string inherited = (folder.path() / "old_path/lib/libplat_testdep.so").string();
    // Beside the module only in the subfolder of a processor level.
    const auto atLevel = [&](const std::string& level) {
        copy("libplat_testdep.so", (folder.path() / level / "glibc-hwcaps" / level / "libplat_testdep.so").string());
        return copy("plat_testmod_needsdep.so", (folder.path() / level / "needs.so").string());
    };
    const std::string unsearchedLevel = atLevel("x86-64-v9");
    const std::string searchedLevel = aSearchedProcessorLevel();
    const std::string atSearchedLevel = searchedLevel.empty() ? std::string() : atLevel(searchedLevel);
    const std::string searchedLevelFile = (folder.path() / searchedLevel / "glibc-hwcaps" / searchedLevel
        / "libplat_testdep.so").string();
    // Beside the module only in an older subfolder, which the loader searches on some machines;
    // only in the folder it puts in for its library folder's token.
    const auto inSubfolder = [&](const char* module, const std::string& under, const std::string& subfolder) {
        const std::string dependency = (folder.path() / under / subfolder / "libplat_testdep.so").string();
        copy("libplat_testdep.so", dependency);
        return std::pair(copy(module, (folder.path() / under / "needs.so").string()), dependency);
    };
    const auto [byLibToken, libTokenFile] = inSubfolder("plat_testmod_needsdep_lib.so", "lib_token", loaderLibraryFolder());
    // The first folder of its run path holding a link to itself, the second the library.
    const std::string looping = copy("plat_testmod_needsdep_two.so", (folder.path() / "looping/needs.so").string());
    copy("libplat_testdep.so", (folder.path() / "looping/b/libplat_testdep.so").string());
    std::filesystem::create_directories(folder.path() / "looping/a");
    std::filesystem::create_symlink("libplat_testdep.so", folder.path() / "looping/a/libplat_testdep.so");
    // Beside the module, unreadable to the user loading it: another user where that is root, in a
    // folder that user may enter.
    const vnt::test::FolderForAnotherUser shared;
    const uid_t reader = geteuid() == 0 ? 65534 : geteuid();
    const std::string lockedOut = copy("plat_testmod_needsdep.so", (shared.path() / "needs.so").string());
    ASSERT_EQ(::chmod(copy("libplat_testdep.so", (shared.path() / "libplat_testdep.so").string()).c_str(), 0), 0);
    struct Case {
        std::string cause;
        std::string path;
        std::string failing;  // whose calls fail till the first load has failed
        const char* calls;    // which of them (see the helper), "handles": none left
        int err;              // with what
        DWORD code;           // the first load's error
        bool outside = false; // the next load succeeds; else it fails so again
        uid_t user = geteuid(); // who loads it
    };
    std::vector<Case> cases = {
        {"missing", (folder.path() / "none.so").string(), {}, "-", 0, ERROR_MOD_NOT_FOUND},
        {"no module", std::string(VNT_SOURCE_TESTS) + "/modules/strings.txt", {}, "-", 0, ERROR_BAD_EXE_FORMAT},
        {"another machine", other, {}, "-", 0, ERROR_BAD_EXE_FORMAT},
        {"program headers past any file's end", far, {}, "-", 0, ERROR_BAD_EXE_FORMAT},
        // A closing dot keeps a name without extension from standing for one with ".so".
        {"a program", (bin / "plat_testprog_pie.").string(), {}, "-", 0, ERROR_BAD_EXE_FORMAT},
        {"a module barred from loading at run time", (bin / "plat_testmod_nodlopen.so").string(), {}, "-", 0,
            ERROR_BAD_EXE_FORMAT},
        {"a thread-local block too large to bind", (bin / "plat_testmod_static_tls.so").string(), {}, "-", 0,
            ERROR_BAD_EXE_FORMAT},
        {"a symbol missing", (bin / "plat_testmod_unresolved.so").string(), {}, "-", 0, ERROR_PROC_NOT_FOUND},
        {"a module it needs in no folder searched", alone, {}, "-", 0, ERROR_MOD_NOT_FOUND},
        {"a module it needs, needing one found by the run path of the first alone", byRunPath, {}, "-", 0,
            ERROR_MOD_NOT_FOUND},
        {"a module it needs at a processor level the loader does not search", unsearchedLevel, {}, "-", 0,
            ERROR_MOD_NOT_FOUND},
        {"a module it needs that its user may not read", lockedOut, {}, "-", 0, ERROR_ACCESS_DENIED, false, reader},
        {"a module barred from the system's folders needing a library there alone",
            (bin / "plat_testmod_nodefaultlib.so").string(), {}, "-", 0, ERROR_MOD_NOT_FOUND},
        {"a module it needs beyond a link looping in its run path", looping, {}, "-", 0, ERROR_MOD_NOT_FOUND},
        {"no file handle left", fresh, {}, "handles", 0, ERROR_TOO_MANY_OPEN_FILES, true},
        {"its file out of view", fresh, fresh, "os", EIO, ERROR_IO_DEVICE, true},
        {"its mapping refused", fresh, fresh, "m", ENOMEM, ERROR_NOT_ENOUGH_MEMORY, true},
        {"a module it needs, no file handle left", needing, needed, "o", EMFILE, ERROR_TOO_MANY_OPEN_FILES, true},
        {"a module it needs, an I/O error", needing, needed, "o", EIO, ERROR_IO_DEVICE, true},
        {"a module it needs, not to be read", needing, needed, "o", EACCES, ERROR_OPEN_FAILED, true},
        {"a module it needs, no memory left", needing, needed, "o", ENOMEM, ERROR_NOT_ENOUGH_MEMORY, true},
        {"a module it needs, a stale share", needing, needed, "o", ESTALE, VNT_ERROR_ERRNO_BASE + ESTALE, true},
        {"a module needed by one it needs, found by the older form of search path inherited, not opened",
            byOldPath, inherited, "o", EACCES, ERROR_OPEN_FAILED, true},
        {"a module it needs at a processor level the loader searches, not opened", atSearchedLevel,
            searchedLevelFile, "o", EACCES, ERROR_OPEN_FAILED, true},
        {"a module it needs in the folder of the run path's library token, not opened", byLibToken, libTokenFile,
            "o", EACCES, ERROR_OPEN_FAILED, true},
    };
    // Where the loader does not search the subfolder, the module it needs is in no folder searched.
    const std::vector<std::string> searchedOlder = searchedSubfolders("Legacy HWCAP subdirectories");
    for (const char* subfolder : {"tls", "x86_64", "haswell", "avx512_1"}) {
        const bool searched = std::find(searchedOlder.begin(), searchedOlder.end(), subfolder) != searchedOlder.end();
        const auto [module, dependency] = inSubfolder("plat_testmod_needsdep.so", std::string("older_") + subfolder, subfolder);
        cases.push_back({std::string("a module it needs in the older subfolder ") + subfolder + ", not opened", module,
            dependency, "o", EACCES, searched ? DWORD(ERROR_OPEN_FAILED) : DWORD(ERROR_MOD_NOT_FOUND), searched});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        if (c.path.empty())
            continue; // a processor level the loader searches, where it names none
        // In a process of its own: the faults are the whole process's, and last.
        HelperProcess helper(
            "load_fault", {c.path, c.failing, c.calls, std::to_string(c.err), std::to_string(c.user)});
        const std::string answer = helper.line();
        const int status = helper.wait();
        if (status == 77)
            GTEST_SKIP() << "the kernel offers no filter of system calls that a process answers";
        ASSERT_EQ(status, 0) << answer;
        const std::string expected = std::to_string(c.code) + " " + std::to_string(c.outside ? DWORD(0) : c.code);
        EXPECT_EQ(answer, expected) << "the first load's error, then the next load's";
    }
    if (searchedLevel.empty())
        GTEST_SKIP() << "the loader names no processor level it searches: a module there was not tried";
}

// The loader's account of a load tells of the search for a name by its trace, and how it ended by
// its list: a file its cache named was tried where the loader took it or went on past it, and an
// account cut short does not tell how the search ended.
TEST(Module, TheLoaderTellsTheFilesItTriedForAName)
{
    const std::string opening = "  77:\tfind library=libplat_testdep.so [0]; searching\n";
    const std::string runPath = "  77:\t search path=/m/a:/m/b\t\t(RUNPATH from file /m/needs.so)\n"
                                "  77:\t  trying file=/m/a/libplat_testdep.so\n";
    const std::string cache = "  77:\t search cache=/etc/ld.so.cache\n"
                              "  77:\t  trying file=/lib/libplat_testdep.so\n";
    const std::string system = "  77:\t search path=/usr/lib\t\t(system search path)\n"
                               "  77:\t  trying file=/usr/lib/libplat_testdep.so\n";
    const std::string end = "  77:\t\n";
    const std::string another = "  77:\tfind library=libother.so [0]; searching\n" + cache + end;
    const std::string notFound = "\tlibplat_testdep.so => not found\n";
    const std::string found = "\tlibplat_testdep.so => /lib/libplat_testdep.so (0x00007f0000000000)\n";
    const std::string first = "/m/a/libplat_testdep.so";
    using Files = std::vector<std::string>;
    const struct {
        const char* account;
        std::string text;
        plat::TracedSearch::Outcome outcome;
        Files files;
    } cases[] = {
        {"found in the cache", opening + runPath + cache + end + found, plat::TracedSearch::Found,
            {first, "/lib/libplat_testdep.so"}},
        {"gone past the cache", another + opening + runPath + cache + system + end + notFound,
            plat::TracedSearch::NotFound, {first, "/lib/libplat_testdep.so", "/usr/lib/libplat_testdep.so"}},
        {"the cache's file passed over", opening + runPath + cache + end + notFound, plat::TracedSearch::NotFound,
            {first}},
        {"cut short", opening + runPath + notFound, plat::TracedSearch::Untold, {first}},
        {"cut short by another search", opening + runPath + another + notFound, plat::TracedSearch::Untold, {first}},
        {"another name's search alone", another + notFound, plat::TracedSearch::Untold, {}},
        {"no list", opening + runPath + end, plat::TracedSearch::Untold, {first}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account);
        const plat::TracedSearch search = plat::readTracedSearch(c.text, "libplat_testdep.so");
        EXPECT_EQ(search.outcome, c.outcome);
        EXPECT_EQ(search.files, c.files);
    }
}

// A module that a load needs and the loader found nowhere is named with the files it tried for it
// that were not there, the one beside the module that its run path names among them: once one of
// them is, the next load finds it. No other failure names any, nor a load that succeeds.
TEST(Module, AModuleNeededAndFoundNowhereNamesTheFilesTriedForIt)
{
    vnt::test::TempFolder folder("module_searched");
    const std::filesystem::path bin = VNT_BIN_DIR;
    const std::string needing = (folder.path() / "needs.so").string();
    std::filesystem::copy_file(bin / "plat_testmod_needsdep.so", needing);
    const std::string beside = std::filesystem::canonical(folder.path()).string() + "/libplat_testdep.so";
    const struct {
        const char* load;
        std::string path;
        bool searched;
    } loads[] = {
        {"the module it needs missing", needing, true},
        {"the module itself missing", (folder.path() / "none.so").string(), false},
        {"a module file that is no module", std::string(VNT_SOURCE_TESTS) + "/modules/strings.txt", false},
    };
    for (const auto& l : loads) {
        SCOPED_TRACE(l.load);
        ASSERT_EQ(LoadLibraryA(l.path.c_str()), nullptr);
        const std::vector<std::string> searched = plat::lastModuleLoadSearched();
        EXPECT_EQ(std::find(searched.begin(), searched.end(), beside) != searched.end(), l.searched)
            << ::testing::PrintToString(searched);
        if (!l.searched) {
            EXPECT_TRUE(searched.empty()) << ::testing::PrintToString(searched);
        }
        for (const std::string& file : searched)
            EXPECT_FALSE(std::filesystem::exists(file)) << file;
    }
    std::filesystem::copy_file(bin / "libplat_testdep.so", beside);
    HMODULE module = LoadLibraryA(needing.c_str());
    ASSERT_NE(module, nullptr) << "the module it needs put back";
    EXPECT_TRUE(plat::lastModuleLoadSearched().empty());
    FreeLibrary(module);
}

// The children of this process, running or ended and not yet reaped.
std::vector<pid_t> ownChildren()
{
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // "pid (command) state ppid ...": the command may hold spaces and brackets.
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(line.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        fields >> state >> parent;
        if (parent == getpid())
            children.push_back(pid_t(std::stoi(name)));
    }
    return children;
}

// The loader asked for its account of a failed load (which files it tried for a module the load
// needs) and not answering, as one searching a folder on a share that stopped answering does, is
// given up at the bound, whether it keeps its output open or closed it and does not end: it is
// ended and reaped, and the failure is one the account did not settle, a passing one.
TEST(Module, ALoaderThatDoesNotTellItsAccountIsGivenUpAtTheBound)
{
    vnt::test::TempFolder folder("module_silent_loader");
    const std::string needing = (folder.path() / "needs.so").string();
    std::filesystem::copy_file(std::filesystem::path(VNT_BIN_DIR) / "plat_testmod_needsdep.so", needing);
    const DWORD boundMs = 500 * DWORD(testsupport::timeFactor());
    vntTestSetLoaderAccount(VNT_BIN_DIR "/plat_silent_loader", boundMs);
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "its output closed" : "its output open");
        if (closed)
            ::setenv("VNT_SILENT_CLOSED", "1", 1);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(LoadLibraryA(needing.c_str()), nullptr);
        const DWORD err = GetLastError();
        const auto waited = std::chrono::steady_clock::now() - start;
        ::unsetenv("VNT_SILENT_CLOSED");
        EXPECT_EQ(err, DWORD(ERROR_OPEN_FAILED));
        EXPECT_GE(waited, std::chrono::milliseconds(boundMs)) << "given up before the bound";
        EXPECT_TRUE(plat::lastModuleLoadSearched().empty());
        EXPECT_EQ(ownChildren(), std::vector<pid_t>{}) << "the loader's process is left";
    }
    vntTestSetLoaderAccount(nullptr, 0);
    EXPECT_EQ(LoadLibraryA(needing.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND)) << "the system loader's account, back";
}

TEST(Module, DataFileLoadRunsNothing)
{
    unsetenv("VNT_TESTMOD_LOADED");
    HMODULE data = LoadLibraryExA(kVersionedFile.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::getenv("VNT_TESTMOD_LOADED"), nullptr);
    EXPECT_EQ(GetProcAddress(data, "vntTestAnswer"), nullptr);
    EXPECT_EQ(GetModuleHandleA("plat_testmod_versioned"), nullptr);
    EXPECT_TRUE(FreeLibrary(data));
    EXPECT_FALSE(FreeLibrary(data));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    const std::string text = std::string(VNT_SOURCE_TESTS) + "/modules/strings.txt";
    EXPECT_EQ(LoadLibraryExA(text.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT));
    EXPECT_EQ(LoadLibraryA(text.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT));
}

// A module whose static destructor frees the module itself stays mapped while that destructor
// runs at the process's exit, however the exit comes; a free before the exit unloads it.
TEST(Module, AModuleFreedByItsOwnDestructorAtExitStaysUntilItIsDone)
{
    for (const char* mode : {"main", "thread", "freed"}) {
        SCOPED_TRACE(mode);
        const std::string command = std::string("'" VNT_BIN_DIR "/plat_helper_module_exit' ") + mode + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[256];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        const int status = pclose(pipe);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "; output:\n" << output;
        EXPECT_EQ(WEXITSTATUS(status), 0) << output;
        EXPECT_EQ(output, "loaded 5\nfreed 1, still running\n");
    }
}

} // namespace
