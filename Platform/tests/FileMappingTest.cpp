/*
 * Checks file mappings through the Win32 calls the plat layer answers. Views of a disk file read
 * and write the file's bytes. Mapping past the end grows the file, while an empty file given no
 * size is refused. Paging-file mappings need a size and share memory only through the same handle
 * or a shared name, and a second create by name answers the existing object. The last test fills a
 * small tmpfs and expects every object backed by a mapped file to be refused with ERROR_DISK_FULL,
 * then made once room returns.
 */
#include "plat/errors.h"
#include "plat/file.h"
#include "plat/handles.h"
#include "plat/mapping.h"
#include "plat/sync.h"
#include "testsupport/SmallDisk.h"
#include "testsupport/TestHome.h"
#include "testsupport/UserNamespace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(FileMapping, ViewsOfAFileReadAndWriteIt)
{
    std::string path = (vnt::test::testHome() / "data.bin").string();
    {
        std::ofstream out(path, std::ios::binary);
        // Three 64 KB blocks of 'a' with a 'b' at 65536, the first byte of the second block, so a
        // view starting at offset 65536 begins on it.
        std::string bytes(3 * 65536, 'a');
        bytes[65536] = 'b';
        out << bytes;
    }
    // Share mode 0 opens the file exclusively, and the handle needs both read and write access for
    // a PAGE_READWRITE mapping.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // A size of 0,0 maps the file at its current size, 3 * 65536 = 196608 bytes.
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);

    // Offset 4096 is page aligned but not a multiple of the 65536 granularity, so the view is
    // refused with ERROR_MAPPED_ALIGNMENT.
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 4096, 16), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MAPPED_ALIGNMENT));
    // An offset equal to the file's size leaves nothing for a length-0 view to cover, so this view
    // fails as well.
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 3 * 65536, 0), nullptr);

    // Length 0 maps from the offset to the end of the mapping, here the last two blocks.
    auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 65536, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view[0], 'b');
    // This is file byte 65537, which the std::ifstream check at the end reads back.
    view[1] = 'c';
    // A flush of length 0 covers the view from its start to its end.
    EXPECT_TRUE(FlushViewOfFile(view, 0));
    EXPECT_TRUE(UnmapViewOfFile(view));
    // The address no longer holds a view, so a second unmap fails with ERROR_INVALID_ADDRESS.
    EXPECT_FALSE(UnmapViewOfFile(view));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ADDRESS));
    CloseHandle(mapping);
    CloseHandle(file);

    // The file is read back through the C++ library, outside the mapping layer, so the 'c' shows
    // the write reached the file itself.
    std::ifstream in(path, std::ios::binary);
    in.seekg(65537);
    EXPECT_EQ(in.get(), 'c');
}

TEST(FileMapping, MappingPastTheEndGrowsTheFileAndEmptyFilesAreRefused)
{
    std::string path = (vnt::test::testHome() / "grow.bin").string();
    // CREATE_ALWAYS leaves a zero-length file.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Size 0,0 on a zero-length file leaves nothing to map, so the call is refused with
    // ERROR_FILE_INVALID.
    EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_INVALID));
    // An explicit size of 100000 on the empty file extends it to that length, as GetFileSize
    // shows. The name lets OpenFileMappingA reach the same mapping.
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, 100000, "vnt.mapping.grow");
    ASSERT_NE(mapping, nullptr);
    DWORD high = 0;
    EXPECT_EQ(GetFileSize(file, &high), 100000u);
    auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    view[99999] = 'z';
    // A second handle by name reaches the same file.
    HANDLE named = OpenFileMappingA(FILE_MAP_READ, FALSE, "vnt.mapping.grow");
    ASSERT_NE(named, nullptr);
    // 65536 is the only aligned offset above zero within 100000 bytes, so index 99999 - 65536 =
    // 34463 of this view is file byte 99999.
    auto* read = static_cast<const char*>(MapViewOfFile(named, FILE_MAP_READ, 0, 65536, 0));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read[99999 - 65536], 'z');
    UnmapViewOfFile(read);
    UnmapViewOfFile(view);
    for (HANDLE h : {named, mapping, file})
        CloseHandle(h);
}

TEST(FileMapping, PagingFileMappingsNeedASizeAndStayPrivateWithoutAName)
{
    // A paging-file mapping has no file to take a size from, so a zero size fails with
    // ERROR_INVALID_PARAMETER.
    EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // Two unnamed mappings of one 64 KB block each; without a name, nothing links them.
    HANDLE a = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536, nullptr);
    HANDLE b = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536, nullptr);
    auto* va = static_cast<char*>(MapViewOfFile(a, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    auto* vb = static_cast<char*>(MapViewOfFile(b, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_TRUE(va && vb);
    va[0] = 1;
    // Fresh pages read as zero, and the write through a's view did not reach b's.
    EXPECT_EQ(vb[0], 0);
    // A second view of the same mapping shares its memory.
    auto* again = static_cast<char*>(MapViewOfFile(a, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    EXPECT_EQ(again[0], 1);
    for (void* v : {static_cast<void*>(va), static_cast<void*>(vb), static_cast<void*>(again)})
        UnmapViewOfFile(v);
    CloseHandle(a);
    CloseHandle(b);
}

TEST(FileMapping, SecondCreateByNameAnswersTheExistingMapping)
{
    HANDLE first = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536, "vnt.mapping.twice");
    // The second create with the same name returns a handle rather than failing, and marks it with
    // ERROR_ALREADY_EXISTS.
    HANDLE second = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536, "vnt.mapping.twice");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // A name held by a mapping can't be taken by an event, and the refusal comes as
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, "vnt.mapping.twice"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    CloseHandle(first);
    CloseHandle(second);
}

// Every object that lives in a mapped file is refused on a full disk with ERROR_DISK_FULL, where
// the first write to a page the disk could not give would end the process with SIGBUS; the
// refusals leave nothing behind, and with room made the same calls make new objects.
TEST(FileMapping, OnAFullDiskEveryMappedObjectIsRefusedWithDiskFull)
{
    // A 1536k tmpfs; when it can't be mounted, the test reruns in a user namespace or skips with
    // the reason.
    vnt::test::SmallDisk disk("small", "1536k");
    if (!disk.mounted())
        VNT_RUN_IN_USER_NAMESPACE_OR_SKIP("mounting a tmpfs needs root: " + disk.whyNot());
    // Points VANTREL_HOME at the small disk for the test and restores the test home on scope exit,
    // even after a failed ASSERT. This puts the runtime folder, whose files back the named
    // objects, on the disk that gets filled.
    struct Home {
        explicit Home(const std::string& folder) { setenv("VANTREL_HOME", folder.c_str(), 1); }
        ~Home() { setenv("VANTREL_HOME", vnt::test::testHome().c_str(), 1); }
    } home(disk.path().string());
    auto open = [&](const char* name) {
        return CreateFileA((disk.path() / name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
            FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE empty = open("empty.bin");
    HANDLE holed = open("holed.bin");
    ASSERT_NE(empty, INVALID_HANDLE_VALUE);
    ASSERT_NE(holed, INVALID_HANDLE_VALUE);
    // Setting the end at 65536 without writing gives the holed file its length.
    ASSERT_NE(SetFilePointer(holed, 65536, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    ASSERT_TRUE(SetEndOfFile(holed)); // a hole of 64 KB: no block of it is on the disk
    // This runs before the disk is filled, so that making the folder itself is not what the full
    // disk refuses.
    CloseHandle(CreateEventA(nullptr, TRUE, FALSE, "vnt.full.first")); // the runtime folder exists

    // Each maker builds one kind of object. The list runs twice: once on the full disk and once
    // after it is emptied.
    const std::vector<std::pair<const char*, std::function<HANDLE()>>> makers = {
        {"named event", [] { return CreateEventA(nullptr, TRUE, FALSE, "vnt.full.event"); }},
        {"named mutex", [] { return CreateMutexA(nullptr, FALSE, "vnt.full.mutex"); }},
        {"named semaphore", [] { return CreateSemaphoreA(nullptr, 1, 1, "vnt.full.semaphore"); }},
        {"named mapping on the paging file",
            [] { return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536, "vnt.full.paging"); }},
        {"mapping past a file's end", [&] { return CreateFileMappingA(empty, nullptr, PAGE_READWRITE, 0, 65536, nullptr); }},
        {"named mapping past a file's end",
            [&] { return CreateFileMappingA(empty, nullptr, PAGE_READWRITE, 0, 65536, "vnt.full.file"); }},
        {"writable mapping of a file with a hole",
            [&] { return CreateFileMappingA(holed, nullptr, PAGE_READWRITE, 0, 0, nullptr); }},
    };
    ASSERT_TRUE(disk.fill());
    for (const auto& [what, make] : makers) {
        SCOPED_TRACE(what);
        // Clearing the error first means the ERROR_DISK_FULL check can only pass if this call set
        // it.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(make(), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
    }

    // With the room back, the same calls must now succeed.
    disk.empty();
    for (const auto& [what, make] : makers) {
        SCOPED_TRACE(what);
        HANDLE made = make();
        ASSERT_NE(made, nullptr) << GetLastError();
        // No ERROR_ALREADY_EXISTS here shows that the refused calls left no named object behind.
        EXPECT_NE(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
        // Writing byte 65535 touches the last page of the 64 KB view, which the disk must now
        // supply. Any handle that gives no view skips the write.
        if (auto* view = static_cast<char*>(MapViewOfFile(made, FILE_MAP_WRITE, 0, 0, 0))) {
            view[65535] = 'z';
            UnmapViewOfFile(view);
        }
        CloseHandle(made);
    }
    CloseHandle(empty);
    CloseHandle(holed);
}

} // namespace
