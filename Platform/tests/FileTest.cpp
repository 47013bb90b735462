/*
 * Checks the plat layer's Win32 file calls on a POSIX file system under the test home. These cover
 * wildcard matching, errors for missing paths with their message text, creation dispositions and
 * the last errors they leave, and reads, seeks and truncation. They also cover a per-thread read
 * watcher fed by a FIFO, file times, delete-on-close, attributes, copy, move and folder calls,
 * search order, and full and temporary path names. Two helpers give the test home as a string and
 * write a whole file in one step.
 */
#include "kernel/FileObject.h"

#include "plat/errors.h"
#include "plat/file.h"
#include "plat/handles.h"

#include "testsupport/TestHome.h"
#include "testsupport/TimeFactor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The test home as a plain string, so paths can be joined with either '/' or '\\'.
std::string home() { return vnt::test::testHome().string(); }

// The temporary stream truncates any old content and closes at the end of the statement, so the
// file is complete on return.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(FileWildcards, WindowsRules)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // Matching ignores case, and '?' takes exactly one character. '*.*' also matches names without
    // a dot, as 'README', and 'data.*' against 'data', show.
    const Case cases[] = {
        {"*.*", "README", true},
        {"*.*", "a.b", true},
        {"*", "a.b.c", true},
        {"a?c", "abc", true},
        {"a?c", "ABC", true},
        {"a?c", "ac", false},
        {"a?c", "abcd", false},
        {"*.jpg", "X.JPG", true},
        {"*.jpg", "x.jpeg", false},
        {"*.jpg", "jpg", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"data.*", "data", true},
        {"readme", "README", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::wildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
}

TEST(File, MissingFileAndFolderGiveTheirErrors)
{
    SetLastError(0);
    // A missing file in an existing folder fails with ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(CreateFileA((home() + "/missing.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                  nullptr),
        INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

    char* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER, the call stores a pointer to a new buffer through its
    // buffer argument, hence the cast of &text. LocalFree gives the buffer back and returns null
    // on success.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, GetLastError(), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "The system cannot find the file specified.\r\n");
    // The returned length counts the text without its terminating null.
    EXPECT_EQ(length, std::strlen(text));
    EXPECT_EQ(LocalFree(text), nullptr);

    // A missing folder, a drive-letter path and the empty path all give ERROR_PATH_NOT_FOUND, not
    // file-not-found.
    const std::string paths[] = {home() + "/nofolder/x.txt", "C:\\Windows\\win.ini", ""};
    for (const std::string& path : paths) {
        EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND)) << path;
    }
    EXPECT_EQ(GetFileAttributesA((home() + "/missing").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(File, DispositionsReportExistingFiles)
{
    std::string path = home() + "\\f.bin"; // the backslash becomes a separator
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // A create that made a new file leaves ERROR_SUCCESS as the last error.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, "hello", 5, &written, nullptr));
    EXPECT_EQ(written, 5u);
    // fileDescriptorOf gives the POSIX descriptor behind a live file handle, and -1 once the
    // handle is closed.
    EXPECT_GE(plat::fileDescriptorOf(h), 0);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(plat::fileDescriptorOf(h), -1);

    // CREATE_NEW on an existing name fails with ERROR_FILE_EXISTS.
    EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));

    h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // OPEN_ALWAYS and CREATE_ALWAYS both succeed on an existing file but report it with
    // ERROR_ALREADY_EXISTS.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(GetFileSize(h, nullptr), 5u);
    // Starting at 7 shows that a refused write still sets the written count to zero.
    DWORD written2 = 7;
    EXPECT_FALSE(WriteFile(h, "x", 1, &written2, nullptr)); // opened for reading only
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(written2, 0u);
    CloseHandle(h);

    h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(GetFileSize(h, nullptr), 0u); // truncated
    CloseHandle(h);

    // TRUNCATE_EXISTING asked with GENERIC_READ alone fails with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // Opening a folder as a file is refused with ERROR_ACCESS_DENIED.
    EXPECT_EQ(CreateFileA(home().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST(File, ReadSeekAndTruncate)
{
    std::string path = home() + "/data.bin";
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));

    // Moving -4 from the end of 10 bytes lands at offset 6, so the next read asking for 16 bytes
    // gets only '6789'.
    EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);
    char buffer[16] = {};
    EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(n, 4u);
    EXPECT_STREQ(buffer, "6789");
    EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr)); // end of file: success, nothing read
    EXPECT_EQ(n, 0u);

    // From offset 10, a move of -20 would reach -10, so the call fails with ERROR_NEGATIVE_SEEK.
    EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));

    // The 64-bit form carries the high part both ways.
    LONG high = 1;
    // With high = 1 the target is (1 << 32) + 16 = 4294967312. The low part, 16, is the return
    // value, and 1 is written back to high.
    EXPECT_EQ(SetFilePointer(h, 16, &high, FILE_BEGIN), 16u);
    EXPECT_EQ(high, 1);
    LARGE_INTEGER where;
    where.QuadPart = 0;
    LARGE_INTEGER now;
    // A zero move from FILE_CURRENT reads the 64-bit pointer back, past the 10-byte end.
    EXPECT_TRUE(SetFilePointerEx(h, where, &now, FILE_CURRENT));
    EXPECT_EQ(now.QuadPart, (1LL << 32) + 16);

    where.QuadPart = 3;
    // Setting the end at offset 3 cuts the file to '012'.
    EXPECT_TRUE(SetFilePointerEx(h, where, nullptr, FILE_BEGIN));
    EXPECT_TRUE(SetEndOfFile(h));
    LARGE_INTEGER size;
    EXPECT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 3);

    // The OVERLAPPED offset starts the read at byte 1, so 8 bytes asked of a 3-byte file give the
    // 2 that remain: '12'.
    OVERLAPPED at{};
    at.Offset = 1;
    EXPECT_TRUE(ReadFile(h, buffer, 8, &n, &at));
    EXPECT_EQ(std::string(buffer, n), "12");
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_TRUE(CloseHandle(h));
    // After CloseHandle the same handle value is refused with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(ReadFile(h, buffer, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

// A thread's read watcher hears of each piece that a read of a slow file brings, and may end the
// read with what it has; a thread without one reads the whole count.
TEST(File, AReadTellsTheThreadsWatcherOfEachPiece)
{
    // pieceCame counts each piece and returns true while the read should go on. It returns false
    // on the piece that brings the count to stopAt.
    struct Watcher : plat::ReadWatcher {
        bool pieceCame() override { return ++pieces < stopAt; }
        std::atomic<int> pieces{0};
        int stopAt = 0;
    };
    // stopAt 2 ends the read on its second piece, and 1000 is never reached in three pieces.
    for (const int stopAt : {2, 1000}) {
        SCOPED_TRACE(stopAt);
        const std::string path = home() + "/pieces" + std::to_string(stopAt);
        // A FIFO makes the read slow, since bytes arrive only as the writer thread sends them.
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        Watcher watcher;
        watcher.stopAt = stopAt;
        std::atomic<bool> readEnded{false};
        // Each piece once the last was taken (or a while has passed), so that each read of the
        // file brings one.
        std::thread writer([&] {
            // Opening the FIFO for writing waits until the reader below opens it.
            const int fd = ::open(path.c_str(), O_WRONLY);
            for (int piece = 1; piece <= 3; ++piece) {
                EXPECT_EQ(::write(fd, "abcd", 4), 4);
                // Each wait is bounded by a deadline, and readEnded stops it early, so the writer
                // can't hang once the read is over.
                const auto until = std::chrono::steady_clock::now() + testsupport::scaled(std::chrono::seconds(5));
                while (watcher.pieces < piece && !readEnded && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ::close(fd);
        });
        HANDLE read = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(read, INVALID_HANDLE_VALUE);
        // setReadWatcher installs this thread's watcher and returns the one it replaces: none
        // here, and this watcher when cleared after the read.
        EXPECT_EQ(plat::setReadWatcher(&watcher), nullptr);
        char buffer[64];
        DWORD got = 0;
        // One ReadFile of up to 64 bytes, while the FIFO delivers 4 bytes at a time.
        EXPECT_TRUE(ReadFile(read, buffer, sizeof buffer, &got, nullptr));
        readEnded = true;
        EXPECT_EQ(plat::setReadWatcher(nullptr), &watcher);
        writer.join();
        // With stopAt 2, the count goes 1 (go on) then 2 (stop), giving 2 pieces and 8 bytes. With
        // 1000, all 3 pieces and 12 bytes arrive, and the read ends when the writer closes.
        EXPECT_EQ(watcher.pieces, stopAt == 2 ? 2 : 3);
        EXPECT_EQ(got, stopAt == 2 ? 8u : 12u);
        CloseHandle(read);
    }
}

TEST(File, TimesRoundTrip)
{
    std::string path = home() + "/t.bin";
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Only the last-write time is set, and both halves must come back unchanged.
    FILETIME written{0x12345670u, 0x01D00000u};
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &written));
    FILETIME back{};
    EXPECT_TRUE(GetFileTime(h, nullptr, nullptr, &back));
    EXPECT_EQ(back.dwLowDateTime, written.dwLowDateTime);
    EXPECT_EQ(back.dwHighDateTime, written.dwHighDateTime);
    CloseHandle(h);
}

TEST(File, DeleteOnCloseRemovesTheFile)
{
    std::string path = home() + "/gone.tmp";
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
    CloseHandle(h);
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);

    // A file that took the name meanwhile is not the one to delete.
    h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::string moved = home() + "/moved.tmp";
    // The open file is renamed and a new file takes its old name; closing the handle must not
    // remove that new file.
    ASSERT_TRUE(MoveFileA(path.c_str(), moved.c_str()));
    writeText(path, "new");
    CloseHandle(h);
    EXPECT_EQ(GetFileAttributesA(path.c_str()), DWORD(FILE_ATTRIBUTE_NORMAL));
}

TEST(File, Attributes)
{
    writeText(home() + "/plain.txt", "x");
    // A leading dot in the name reads as FILE_ATTRIBUTE_HIDDEN.
    writeText(home() + "/.hidden", "x");
    ASSERT_TRUE(CreateDirectoryA((home() + "/sub").c_str(), nullptr));
    EXPECT_EQ(GetFileAttributesA((home() + "/plain.txt").c_str()), DWORD(FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesA((home() + "/.hidden").c_str()), DWORD(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetFileAttributesA((home() + "/sub").c_str()), DWORD(FILE_ATTRIBUTE_DIRECTORY));

    std::string plain = home() + "/plain.txt";
    EXPECT_TRUE(SetFileAttributesA(plain.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesA(plain.c_str()), DWORD(FILE_ATTRIBUTE_READONLY));
    // Read-only holds even for a user the file system would let write.
    EXPECT_EQ(CreateFileA(plain.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // Delete is refused too while the read-only attribute is set, and it succeeds once the
    // attribute is cleared.
    EXPECT_FALSE(DeleteFileA(plain.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(SetFileAttributesA(plain.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileA(plain.c_str()));

    WIN32_FILE_ATTRIBUTE_DATA data{};
    // GetFileExInfoStandard also reports the size, here 1 byte.
    EXPECT_TRUE(GetFileAttributesExA((home() + "/.hidden").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 1u);
}

TEST(File, CopyMoveDeleteAndFolders)
{
    std::string a = home() + "/a.txt", b = home() + "/b.txt", c = home() + "/c.txt";
    writeText(a, "alpha");
    writeText(b, "beta");
    // bFailIfExists TRUE refuses an existing target with ERROR_FILE_EXISTS, while FALSE overwrites
    // it.
    EXPECT_FALSE(CopyFileA(a.c_str(), b.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    EXPECT_TRUE(CopyFileA(a.c_str(), c.c_str(), TRUE));
    EXPECT_TRUE(CopyFileA(a.c_str(), b.c_str(), FALSE));
    std::ifstream in(b);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "alpha");

    // MoveFileA won't replace b and reports ERROR_ALREADY_EXISTS, while MOVEFILE_REPLACE_EXISTING
    // does replace it.
    EXPECT_FALSE(MoveFileA(a.c_str(), b.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(MoveFileExA(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetFileAttributesA(a.c_str()), INVALID_FILE_ATTRIBUTES);
    // c moves to a's freed name, so c no longer exists to delete.
    EXPECT_TRUE(MoveFileA(c.c_str(), a.c_str()));
    EXPECT_FALSE(DeleteFileA(c.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

    std::string folder = home() + "/dir";
    EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // Only one level is made, so a missing parent gives ERROR_PATH_NOT_FOUND.
    EXPECT_FALSE(CreateDirectoryA((home() + "/no/dir").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    writeText(folder + "/inside", "");
    // A folder that still holds a file can't be removed and gives ERROR_DIR_NOT_EMPTY.
    EXPECT_FALSE(RemoveDirectoryA(folder.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
    EXPECT_TRUE(DeleteFileA((folder + "/inside").c_str()));
    EXPECT_TRUE(RemoveDirectoryA(folder.c_str()));
}

TEST(File, FindListsMatchesInOrder)
{
    for (const char* name : {"b.JPG", "a.jpg", "c.png", "README"})
        writeText(home() + "/" + name, "12345");
    WIN32_FIND_DATAA data;
    // The pattern matches without regard to case, and results come sorted, so 'a.jpg' precedes
    // 'b.JPG' though it was written after it.
    HANDLE find = FindFirstFileA((home() + "\\*.jpg").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    std::vector<std::string> names{data.cFileName};
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.dwFileAttributes, DWORD(FILE_ATTRIBUTE_NORMAL));
    while (FindNextFileA(find, &data))
        names.push_back(data.cFileName);
    // The end of the list shows as FindNextFileA failing with ERROR_NO_MORE_FILES.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(find));
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.JPG"}));

    // '*.*' lists '.' and '..' first, then the names sorted without regard to case, which puts
    // README after c.png.
    find = FindFirstFileA((home() + "/*.*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    names = {data.cFileName};
    while (FindNextFileA(find, &data))
        names.push_back(data.cFileName);
    FindClose(find);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.jpg", "b.JPG", "c.png", "README"}));

    // No match in an existing folder gives ERROR_FILE_NOT_FOUND, while a missing folder gives
    // ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(FindFirstFileA((home() + "/*.gif").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFileA((home() + "/none/*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST(File, FullPathsAndTempNames)
{
    char before[MAX_PATH];
    // The current folder is saved so the test can restore it at the end.
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, before), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(home().c_str()));
    char buffer[MAX_PATH];
    char* part = nullptr;
    // 'x' and '..' cancel and '.' drops out, giving cwd + '/y/z.txt' with '/' separators. part
    // points at the final name.
    DWORD length = GetFullPathNameA("x\\..\\y\\.\\z.txt", MAX_PATH, buffer, &part);
    char cwd[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, cwd), 0u);
    EXPECT_EQ(std::string(buffer), std::string(cwd) + "/y/z.txt");
    EXPECT_EQ(length, std::strlen(buffer));
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(part, "z.txt");
    // Given a 2-byte buffer, the call returns the size needed: cwd length plus '/abc' (4) plus the
    // null, which is strlen(cwd) + 5.
    EXPECT_EQ(GetFullPathNameA("abc", 2, buffer, nullptr), std::strlen(cwd) + 5); // size needed
    EXPECT_FALSE(SetCurrentDirectoryA((home() + "/missing").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(SetCurrentDirectoryA(before));

    DWORD tempLength = GetTempPathA(MAX_PATH, buffer);
    ASSERT_GT(tempLength, 0u);
    EXPECT_EQ(buffer[tempLength - 1], '/');

    // Unique 0 makes the call pick a number and create the empty file. Only the prefix's first
    // three characters, 'vbt', are used, and the number is written in hex.
    UINT number = GetTempFileNameA(home().c_str(), "vbtemp", 0, buffer);
    ASSERT_NE(number, 0u);
    char expected[MAX_PATH];
    std::snprintf(expected, sizeof expected, "%s/vbt%X.TMP", home().c_str(), number);
    EXPECT_STREQ(buffer, expected);
    EXPECT_EQ(GetFileAttributesA(buffer), DWORD(FILE_ATTRIBUTE_NORMAL)); // created, empty
    // A given unique number is returned as is, and the name is 'x' followed by its hex digits.
    EXPECT_EQ(GetTempFileNameA(home().c_str(), "x", 0x1AB, buffer), 0x1ABu);
    EXPECT_EQ(std::string(buffer), home() + "/x1AB.TMP");
    EXPECT_EQ(GetFileAttributesA(buffer), INVALID_FILE_ATTRIBUTES); // a given number creates nothing

    // The short name equals the long name, and the return value is its length.
    EXPECT_EQ(GetShortPathNameA(expected, buffer, MAX_PATH), std::strlen(expected));
    EXPECT_STREQ(buffer, expected);
}

} // namespace
