/*
 * Checks the platform's system message texts from three sides: FormatMessageA on its own,
 * vntFormatSystemText, which fills inserts of a text shown by its code alone, and
 * vntWin32ErrorFromErrno, which turns an errno into the Win32 code whose text the other two give.
 * systemMessage fetches a text through an allocated buffer and hands back the returned character
 * count as well. The tests pin exact texts, the CR LF every text ends with, the empty result and
 * last error of an unknown code, and the caller-buffer and insert handling.
 */
#include "plat/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Returns the system text for id with inserts left as they are, and stores FormatMessageA's count
// of characters written in result; a failed call yields an empty string.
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
    // Win32 codes and common HRESULTs, each of which must have a text.
    const DWORD ids[] = {2, 3, 5, 6, 8, 18, 32, 80, 87, 122, 145, 183, 259, 1008, 1444, 1460, DWORD(E_FAIL),
        DWORD(E_NOTIMPL), DWORD(E_NOINTERFACE), DWORD(E_POINTER), DWORD(E_ABORT), DWORD(E_UNEXPECTED)};
    for (DWORD id : ids) {
        DWORD length = 0;
        std::string text = systemMessage(id, length);
        // Asserting more than two characters keeps the substr below from running past the start on
        // a short or empty text.
        ASSERT_GT(text.size(), 2u) << id;
        // The returned count must equal the characters actually written, without the terminator.
        EXPECT_EQ(length, text.size()) << id;
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << id;
    }
    // Exact texts; with inserts ignored, the %1 of ERROR_BAD_EXE_FORMAT stays literal.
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
        // Only the text is checked here; the count is not.
        DWORD length;
        EXPECT_EQ(systemMessage(t.id, length), t.text);
    }
}

// HRESULTs of the Win32 facility, a bare facility code and an unknown number get no text, unlike
// their plain Win32 code.
TEST(FormatMessage, Win32FacilityHresultsHaveNoText)
{
    for (DWORD id : {0x80070002u, 0x00070002u, DWORD(E_OUTOFMEMORY), 0x12345u}) {
        // Cleared first so the check below proves the call itself set ERROR_MR_MID_NOT_FOUND.
        SetLastError(0);
        // Preset to a nonzero value so the check proves a failure writes 0.
        DWORD length = 99;
        EXPECT_EQ(systemMessage(id, length), "") << std::hex << id;
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_MR_MID_NOT_FOUND));
    }
}

TEST(FormatMessage, CallerBufferAndInserts)
{
    // Eight characters cannot hold the text of code 2, so the call fails instead of truncating.
    char small[8];
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 2, 0, small,
                  sizeof small, nullptr),
        0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));

    char buffer[64];
    // With FORMAT_MESSAGE_ARGUMENT_ARRAY, %1 takes the string pointer and %2!d! prints 42 as a
    // decimal.
    DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>("file.txt"), 42};
    // %b becomes a space, %% a percent sign and %n CR LF: "file.txt has 42 bytes%" is 22
    // characters, plus 2 for the line break gives the 24 checked below.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, "%1 has%b%2!d! bytes%%%n",
        0, 0, buffer, sizeof buffer, args);
    EXPECT_STREQ(buffer, "file.txt has 42 bytes%\r\n");
    EXPECT_EQ(n, 24u);
    // Ignoring inserts copies %1 through unchanged, even from a caller's string.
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
        // The allocating form stores the new buffer's address through the pointer argument and
        // returns the length of the text.
        const DWORD n =
            vntFormatSystemText(FORMAT_MESSAGE_ALLOCATE_BUFFER, t.id, reinterpret_cast<LPSTR>(&allocated), 0);
        EXPECT_EQ(std::string(allocated ? allocated : ""), t.text);
        EXPECT_EQ(n, std::strlen(t.text));
        LocalFree(allocated);
        char buffer[128];
        // The same text must come out in a caller's buffer; asserting the count first keeps a
        // failed call from being read as an unset buffer.
        ASSERT_GT(vntFormatSystemText(0, t.id, buffer, sizeof buffer), 0u);
        EXPECT_STREQ(buffer, t.text);
    }
}

// Each system error reads as its cause: the Win32 error of its meaning, else the system's own
// words for it, and never another error's words.
TEST(LastError, ErrnoMapsToTheErrorOfItsMeaningOrItsOwnWords)
{
    // Code for an errno with no Win32 error of its meaning: the base plus the errno, whose text is
    // the system's own string with CR LF added.
    const auto own = [](int err) { return DWORD(VNT_ERROR_ERRNO_BASE + err); };
    const struct {
        int err;
        DWORD code;
        const char* text;
    } cases[] = {
        {EIO, ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error.\r\n"},
        {ESTALE, own(ESTALE), "Stale file handle\r\n"},
        {ENOTCONN, own(ENOTCONN), "Transport endpoint is not connected\r\n"},
        {ECONNABORTED, ERROR_CONNECTION_ABORTED, "The network connection was aborted by the local system.\r\n"},
        {ENXIO, own(ENXIO), "No such device or address\r\n"},
        {ENODEV, ERROR_BAD_UNIT, "The system cannot find the device specified.\r\n"},
        {EOVERFLOW, own(EOVERFLOW), "Value too large for defined data type\r\n"},
        {EINTR, own(EINTR), "Interrupted system call\r\n"},
        {ELOOP, ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system.\r\n"},
        {EXDEV, ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive.\r\n"},
        {EMFILE, ERROR_TOO_MANY_OPEN_FILES, "The process has too many files open.\r\n"},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY, "Not enough memory is available to process this command.\r\n"},
        {EACCES, ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
        {EPERM, ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
        {ENOENT, ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
        {ENOTDIR, ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.\r\n"},
        {EBADF, ERROR_INVALID_HANDLE, "The handle is invalid.\r\n"},
        {EINVAL, ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
        {ENOSPC, ERROR_DISK_FULL, "There is not enough space on the disk.\r\n"},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long.\r\n"},
        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY, "The directory is not empty.\r\n"},
    };
    for (const auto& c : cases) {
        // strerrorname_np gives the errno's symbolic name, so a failure names the case.
        SCOPED_TRACE(strerrorname_np(c.err));
        EXPECT_EQ(vntWin32ErrorFromErrno(c.err), c.code);
        DWORD length;
        EXPECT_EQ(systemMessage(c.code, length), c.text);
        // Shown by its code alone, as an HRESULT's low 16 bits give it.
        EXPECT_EQ(systemMessage(HRESULT_CODE(HRESULT_FROM_WIN32(c.code)), length), c.text);
    }
    // EEXIST maps to 80 by default; a second argument picks ERROR_ALREADY_EXISTS (183) instead.
    EXPECT_EQ(vntWin32ErrorFromErrno(EEXIST), 80u);
    EXPECT_EQ(vntWin32ErrorFromErrno(EEXIST, ERROR_ALREADY_EXISTS), 183u);
    // Sweeps every errno number below 4096 that has a name; none may fall back to
    // ERROR_INVALID_FUNCTION, and each code must have more text than a line break.
    for (int err = 1; err < 4096; ++err) {
        if (!strerrorname_np(err))
            continue; // no system error
        SCOPED_TRACE(strerrorname_np(err));
        DWORD length = 0;
        EXPECT_NE(vntWin32ErrorFromErrno(err), DWORD(ERROR_INVALID_FUNCTION));
        EXPECT_GT(systemMessage(vntWin32ErrorFromErrno(err), length).size(), 2u);
    }
}

} // namespace
