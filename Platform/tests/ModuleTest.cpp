#include "plat/errors.h"
#include "plat/module.h"
#include "plat/testhooks.h"
#include "HelperProcess.h"
#include "kernel/ModuleLook.h"
#include "testsupport/FolderForAnotherUser.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/wait.h>

namespace {

const std::string kVersionedFile = std::string(VNT_BIN_DIR) + "/plat_testmod_versioned.so";

// A processor level whose subfolder ("glibc-hwcaps/<level>") the loader searches, as the loader
// itself lists them; empty where it lists none.
std::string aSearchedProcessorLevel()
{
    Dl_info loader;
    if (!dladdr(reinterpret_cast<void*>(getauxval(AT_BASE)), &loader) || !loader.dli_fname)
        return {};
    FILE* pipe = popen(("'" + std::string(loader.dli_fname) + "' --help").c_str(), "r");
    if (!pipe)
        return {};
    std::string level;
    bool inLevels = false;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        const std::string text = line;
        if (text.starts_with("Subdirectories of glibc-hwcaps"))
            inLevels = true;
        else if (text == "\n")
            inLevels = false;
        else if (inLevels && level.empty() && text.find("(supported, searched)") != std::string::npos)
            level = text.substr(2, text.find(' ', 2) - 2);
    }
    pclose(pipe);
    return level;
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
// and in the subfolders of the processor levels it searches on this machine alone.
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
    // Beside the module, unreadable to the user loading it: another user where that is root, in a
    // folder that user may enter.
    const vnt::test::FolderForAnotherUser shared;
    const uid_t reader = geteuid() == 0 ? 65534 : geteuid();
    const std::string lockedOut = copy("plat_testmod_needsdep.so", (shared.path() / "needs.so").string());
    ASSERT_EQ(::chmod(copy("libplat_testdep.so", (shared.path() / "libplat_testdep.so").string()).c_str(), 0), 0);
    struct Case {
        const char* cause;
        std::string path;
        std::string failing;  // whose calls fail till the first load has failed
        const char* calls;    // which of them (see the helper), "handles": none left
        int err;              // with what
        DWORD code;           // the first load's error
        bool outside = false; // the next load succeeds; else it fails so again
        uid_t user = geteuid(); // who loads it
    } cases[] = {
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
        {"no file handle left", fresh, {}, "handles", 0, ERROR_TOO_MANY_OPEN_FILES, true},
        {"its file out of view", fresh, fresh, "os", EIO, ERROR_IO_DEVICE, true},
        {"its mapping refused", fresh, fresh, "m", ENOMEM, ERROR_NOT_ENOUGH_MEMORY, true},
        {"a module it needs, no file handle left", needing, needed, "o", EMFILE, ERROR_TOO_MANY_OPEN_FILES, true},
        {"a module it needs, an I/O error", needing, needed, "o", EIO, ERROR_IO_DEVICE, true},
        {"a module it needs, not to be read", needing, needed, "o", EACCES, ERROR_OPEN_FAILED, true},
        {"a module it needs, no memory left", needing, needed, "o", ENOMEM, ERROR_NOT_ENOUGH_MEMORY, true},
        {"a module it needs, a stale share", needing, needed, "o", ESTALE, ERROR_INVALID_FUNCTION, true},
        {"a module needed by one it needs, found by the older form of search path inherited, not opened",
            byOldPath, inherited, "o", EACCES, ERROR_OPEN_FAILED, true},
        {"a module it needs at a processor level the loader searches, not opened", atSearchedLevel,
            searchedLevelFile, "o", EACCES, ERROR_OPEN_FAILED, true},
    };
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

// A failed load looks for a missing module in the folders of the run path of the module that needs
// it ("$ORIGIN" for this one), the module's folder put in for the token once, whatever its name.
TEST(Module, TheRunPathOfAModuleIsReadWithItsFolder)
{
    std::ifstream file(std::string(VNT_BIN_DIR) + "/plat_testmod_needsdep.so", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const plat::MemoryByteSource source(bytes.data(), bytes.size());
    for (const std::string folder : {"/plugins", "/", "/plugins/$ORIGIN", "/plugins/${ORIGIN}x"}) {
        SCOPED_TRACE(folder);
        plat::ModuleLinks links;
        ASSERT_EQ(plat::lookAtModuleBytes(source, (folder == "/" ? "" : folder) + "/needs.so", &links),
            plat::ModuleBytes::Sound);
        EXPECT_EQ(links.runPath, std::vector<std::string>{folder});
        EXPECT_NE(std::find(links.needed.begin(), links.needed.end(), "libplat_testdep.so"), links.needed.end());
    }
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
