/*
 * Checks the platform's version-record functions against modules built next to the tests: one with
 * a record, one without, a text file, a missing file and the project's own libraries. A record is
 * read from the file without loading it. When the process has run out of file handles, a module
 * that is already loaded shows its record from memory. NoFileHandles causes that shortage for the
 * span of a scope and undoes it when destroyed, so checks wait until it is gone.
 */
#include "plat/errors.h"
#include "plat/module.h"
#include "plat/version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kVersioned = std::string(VNT_BIN_DIR) + "/plat_testmod_versioned.so";
const std::string kPlain = std::string(VNT_BIN_DIR) + "/plat_testmod_plain.so";

TEST(VersionRecord, ReadFromTheFileWithoutLoadingIt)
{
    // Cleared first, so its absence afterwards shows the module was not loaded by reading its
    // record.
    unsetenv("VNT_TESTMOD_LOADED");
    // Seeded with a non-zero value to show that the call writes 0 into it.
    DWORD handle = 99;
    DWORD size = GetFileVersionInfoSizeA(kVersioned.c_str(), &handle);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(handle, 0u);
    // uint64_t storage keeps the block 8-byte aligned, and size / 8 + 1 words always cover size
    // bytes.
    std::vector<uint64_t> storage(size / 8 + 1);
    void* block = storage.data();
    // One byte short fails with ERROR_INSUFFICIENT_BUFFER.
    EXPECT_FALSE(GetFileVersionInfoA(kVersioned.c_str(), 0, size - 1, block));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_TRUE(GetFileVersionInfoA(kVersioned.c_str(), 0, size, block));
    EXPECT_EQ(std::getenv("VNT_TESTMOD_LOADED"), nullptr);
    EXPECT_EQ(GetModuleHandleA(kVersioned.c_str()), nullptr);

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block, "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00030004u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00050001u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x0000006Cu);
    EXPECT_EQ(fixed->dwFileType, VFT_DLL);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(block, "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    EXPECT_EQ(length, 4u);
    // Language and code page; written together in hex they form the 040904E4 key used below.
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04E4);

    struct {
        const char* key;
        const char* value;
    } strings[] = {{"ProductName", "Vantrel Test Module"}, {"productversion", "5.1.0.108"},
        {"FileVersion", "1.2.3.4"}, {"CompanyName", "KVX"}, {"OriginalFilename", "plat_testmod_versioned.so"},
        {"InternalName", "Vantrel Test Module"}, {"FileDescription", "Vantrel Test Module"}};
    // Lookup ignores case, as "productversion" shows, and length counts the terminating nul.
    for (const auto& s : strings) {
        char* text = nullptr;
        std::string key = std::string("\\StringFileInfo\\040904E4\\") + s.key;
        ASSERT_TRUE(VerQueryValueA(block, key.c_str(), reinterpret_cast<void**>(&text), &length)) << s.key;
        EXPECT_STREQ(text, s.value);
        EXPECT_EQ(length, std::string(s.value).size() + 1);
    }
    void* none;
    // A string the record lacks fails and sets length to 0.
    EXPECT_FALSE(VerQueryValueA(block, "\\StringFileInfo\\040904E4\\Comments", &none, &length));
    EXPECT_EQ(length, 0u);
}

TEST(VersionRecord, FilesWithoutOneHaveNone)
{
    const std::string plainText = std::string(VNT_SOURCE_TESTS) + "/modules/strings.txt";
    // A module built without a record and a plain text file both answer 0 with
    // ERROR_RESOURCE_TYPE_NOT_FOUND.
    for (const std::string& file : {kPlain, plainText}) {
        SetLastError(0);
        EXPECT_EQ(GetFileVersionInfoSizeA(file.c_str(), nullptr), 0u) << file;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND)) << file;
    }
    EXPECT_EQ(GetFileVersionInfoSizeA((std::string(VNT_BIN_DIR) + "/missing.so").c_str(), nullptr), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

// While it lives, the process has no file handle left: its limit lowered, every handle below the
// limit taken.
class NoFileHandles {
public:
    NoFileHandles()
    {
        if (getrlimit(RLIMIT_NOFILE, &m_saved) != 0)
            return;
        // Lowers the soft limit to at most 256, keeping the hard limit, so the descriptors run out
        // after few opens.
        const rlimit few{std::min<rlim_t>(m_saved.rlim_cur, 256), m_saved.rlim_max};
        if (setrlimit(RLIMIT_NOFILE, &few) != 0)
            return;
        // Opens /dev/null until open fails; made is true only when the failure came from running
        // out of descriptors, and stays false if either rlimit call failed.
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            m_fillers.push_back(fd);
        m_made = errno == EMFILE;
    }
    ~NoFileHandles()
    {
        for (int fd : m_fillers)
            close(fd);
        // Descriptors are closed before the saved limit is restored.
        setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    NoFileHandles(const NoFileHandles&) = delete;
    NoFileHandles& operator=(const NoFileHandles&) = delete;

    bool made() const { return m_made; }

private:
    rlimit m_saved{};
    std::vector<int> m_fillers;
    bool m_made = false;
};

// With no file handle left, a module that is loaded shows the record of its file from its memory;
// a file that no loaded module came from shows none then.
TEST(VersionRecord, ALoadedModuleShowsItsRecordWithNoFileHandleLeft)
{
    // Has a record but is never loaded here, so once the handles are gone its file cannot be
    // opened.
    const std::string unloaded = std::string(VNT_BIN_DIR) + "/plat_testmod_inproc_v2.so";
    HMODULE module = LoadLibraryA(kVersioned.c_str());
    ASSERT_NE(module, nullptr);
    const DWORD size = GetFileVersionInfoSizeA(kVersioned.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    ASSERT_GT(GetFileVersionInfoSizeA(unloaded.c_str(), nullptr), 0u);
    std::vector<uint8_t> fromFile(size), inShortage(size);
    ASSERT_TRUE(GetFileVersionInfoA(kVersioned.c_str(), 0, size, fromFile.data()));
    bool made;
    DWORD sizeInShortage, unloadedSize, unloadedError;
    BOOL read;
    {
        // Nothing is checked before the handles are back: a failure is reported through them.
        const NoFileHandles none;
        made = none.made();
        sizeInShortage = GetFileVersionInfoSizeA(kVersioned.c_str(), nullptr);
        read = GetFileVersionInfoA(kVersioned.c_str(), 0, size, inShortage.data());
        unloadedSize = GetFileVersionInfoSizeA(unloaded.c_str(), nullptr);
        unloadedError = GetLastError();
    }
    EXPECT_TRUE(FreeLibrary(module));
    // The module is freed before any skip, so it never stays loaded.
    if (!made)
        GTEST_SKIP() << "the process's file handles cannot be run out of here";
    EXPECT_EQ(sizeInShortage, size);
    EXPECT_TRUE(read);
    EXPECT_EQ(inShortage, fromFile);
    EXPECT_EQ(unloadedSize, 0u);
    EXPECT_EQ(unloadedError, DWORD(ERROR_TOO_MANY_OPEN_FILES));
}

TEST(VersionRecord, LibrariesCarryTheirNames)
{
    const struct {
        const char* file;
        const char* product;
    } libraries[] = {{"libVnt05bas.so", "VantBase"}, {"libVnt05sui.so", "VantSgui"}, {"libVnt05pic.so", "VantPicture"}};
    for (const auto& library : libraries) {
        std::string path = std::string(VNT_BIN_DIR) + "/" + library.file;
        DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
        // Libraries missing from this build are passed over; any other failure fails the test.
        if (size == 0 && GetLastError() == DWORD(ERROR_FILE_NOT_FOUND))
            continue; // not built with the platform's tests
        ASSERT_GT(size, 0u) << path;
        std::vector<uint64_t> storage(size / 8 + 1);
        ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, storage.data()));
        char* name = nullptr;
        UINT length;
        ASSERT_TRUE(VerQueryValueA(storage.data(), "\\StringFileInfo\\040904E4\\ProductName",
            reinterpret_cast<void**>(&name), &length));
        EXPECT_STREQ(name, library.product);
        VS_FIXEDFILEINFO* fixed = nullptr;
        ASSERT_TRUE(VerQueryValueA(storage.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
        EXPECT_EQ(fixed->dwProductVersionMS, 0x00050001u);
        EXPECT_EQ(fixed->dwProductVersionLS, 108u);
    }
}

} // namespace
