#include "plat/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

std::string systemMessage(DWORD id, DWORD& result)
{
    char* text = nullptr;
    result = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, id, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string out = text ? text : "";
    LocalFree(text);
    return out;
}

TEST(FormatMessage, FixedTextsEndWithLineBreak)
{
    const DWORD ids[] = {2, 3, 5, 6, 8, 18, 32, 80, 87, 122, 145, 183, 259, 1008, 1444, 1460, DWORD(E_FAIL),
        DWORD(E_NOTIMPL), DWORD(E_NOINTERFACE), DWORD(E_POINTER), DWORD(E_ABORT), DWORD(E_UNEXPECTED)};
    for (DWORD id : ids) {
        DWORD length = 0;
        std::string text = systemMessage(id, length);
        ASSERT_GT(text.size(), 2u) << id;
        EXPECT_EQ(length, text.size()) << id;
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << id;
    }
    const struct {
        DWORD id;
        const char* text;
    } texts[] = {
        {5, "Access is denied.\r\n"},
        {DWORD(E_FAIL), "Unspecified error\r\n"},
        {ERROR_TOO_MANY_OPEN_FILES, "The process has too many files open.\r\n"},
        {ERROR_BAD_EXE_FORMAT, "%1 is not a valid shared object for this machine.\r\n"},
        // Running out of memory says memory, not "storage", which reads as disk space.
        {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory is available to process this command.\r\n"},
        {ERROR_OUTOFMEMORY, "Not enough memory is available to complete this operation.\r\n"},
    };
    for (const auto& t : texts) {
        DWORD length;
        EXPECT_EQ(systemMessage(t.id, length), t.text);
    }
}

TEST(FormatMessage, Win32FacilityHresultsHaveNoText)
{
    for (DWORD id : {0x80070002u, 0x00070002u, DWORD(E_OUTOFMEMORY), 0x12345u}) {
        SetLastError(0);
        DWORD length = 99;
        EXPECT_EQ(systemMessage(id, length), "") << std::hex << id;
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_MR_MID_NOT_FOUND));
    }
}

TEST(FormatMessage, CallerBufferAndInserts)
{
    char small[8];
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 2, 0, small,
                  sizeof small, nullptr),
        0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));

    char buffer[64];
    DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>("file.txt"), 42};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, "%1 has%b%2!d! bytes%%%n",
        0, 0, buffer, sizeof buffer, args);
    EXPECT_STREQ(buffer, "file.txt has 42 bytes%\r\n");
    EXPECT_EQ(n, 24u);
    FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, "%1 stays", 0, 0, buffer,
        sizeof buffer, nullptr);
    EXPECT_STREQ(buffer, "%1 stays");
}

// A text shown by its code alone reads whole: its insert names the file the failure is about. The
// inserts of a text about a message text missing (its number, its message file) are not the file's.
TEST(FormatMessage, ATextShownByItsCodeAloneHasItsInsertsFilled)
{
    const struct {
        DWORD id;
        const char* text;
    } texts[] = {
        {ERROR_BAD_EXE_FORMAT, "The file is not a valid shared object for this machine.\r\n"},
        {DWORD(STG_E_FILENOTFOUND), "The file could not be found.\r\n"},
        {5, "Access is denied.\r\n"},
        {ERROR_MR_MID_NOT_FOUND,
            "The system cannot find message text for message number 0x%1 in the message file for %2.\r\n"},
    };
    for (const auto& t : texts) {
        char* allocated = nullptr;
        const DWORD n =
            vntFormatSystemText(FORMAT_MESSAGE_ALLOCATE_BUFFER, t.id, reinterpret_cast<LPSTR>(&allocated), 0);
        EXPECT_EQ(std::string(allocated ? allocated : ""), t.text);
        EXPECT_EQ(n, std::strlen(t.text));
        LocalFree(allocated);
        char buffer[128];
        ASSERT_GT(vntFormatSystemText(0, t.id, buffer, sizeof buffer), 0u);
        EXPECT_STREQ(buffer, t.text);
    }
}

TEST(LastError, ErrnoMapsToWin32Numbers)
{
    struct Case {
        int err;
        DWORD code;
    };
    const Case cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {EPERM, 5}, {EBADF, 6}, {ENOMEM, 8},
        {EINVAL, 87}, {ENOSPC, 112}, {ENAMETOOLONG, 206}, {ENOTEMPTY, 145}};
    for (const Case& c : cases)
        EXPECT_EQ(vntWin32ErrorFromErrno(c.err), c.code) << c.err;
    EXPECT_EQ(vntWin32ErrorFromErrno(EEXIST), 80u);
    EXPECT_EQ(vntWin32ErrorFromErrno(EEXIST, ERROR_ALREADY_EXISTS), 183u);
}

} // namespace
