#include "plat/errors.h"
#include "plat/module.h"
#include "plat/testhooks.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>

namespace {

const std::string kVersionedFile = std::string(VNT_BIN_DIR) + "/plat_testmod_versioned.so";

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

// A failed load names its cause: what the module's file explains (missing, no module, a module of
// another machine, a symbol it needs missing) apart from what the process lacked at the time.
TEST(Module, AFailedLoadNamesItsCause)
{
    vnt::test::TempFolder folder("module_failures");
    const std::filesystem::path plain = std::string(VNT_BIN_DIR) + "/plat_testmod_plain.so";
    // A module never loaded in this process: the loader opens its file.
    const std::string fresh = (folder.path() / "fresh.so").string();
    std::filesystem::copy_file(plain, fresh, std::filesystem::copy_options::overwrite_existing);
    const std::string other = (folder.path() / "other_machine.so").string();
    std::filesystem::copy_file(plain, other, std::filesystem::copy_options::overwrite_existing);
    {
        std::fstream file(other, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(18); // e_machine: 40, a 32-bit ARM's
        file.write("\x28\x00", 2);
    }
    struct Case {
        const char* cause;
        std::string path;
        bool noHandleLeft;
        DWORD code;
    } cases[] = {
        {"missing", (folder.path() / "none.so").string(), false, ERROR_MOD_NOT_FOUND},
        {"no module", std::string(VNT_SOURCE_TESTS) + "/modules/strings.txt", false, ERROR_BAD_EXE_FORMAT},
        {"another machine", other, false, ERROR_BAD_EXE_FORMAT},
        {"a symbol missing", std::string(VNT_BIN_DIR) + "/plat_testmod_unresolved.so", false, ERROR_PROC_NOT_FOUND},
        {"no file handle left", fresh, true, ERROR_TOO_MANY_OPEN_FILES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        // In a child of its own: the handle shortage is the whole process's.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (c.noHandleLeft) {
                const rlimit few{64, 64};
                setrlimit(RLIMIT_NOFILE, &few);
                while (open("/dev/null", O_RDONLY) >= 0) {
                }
            }
            SetLastError(0);
            HMODULE module = LoadLibraryA(c.path.c_str());
            _exit(module ? 255 : int(GetLastError() & 0xFF));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(DWORD(WEXITSTATUS(status)), c.code & 0xFF);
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
