/*
 * Windows-style path calls on top of POSIX: the current folder, full and short path names, the
 * temp folder, temp file names, and a windows and system folder made under the data folder. The
 * calls turn the caller's path into a native one with nativePath and hand their text to answerText
 * for the caller's buffer. fullPathOf, splitAt and folderOf only work on strings and never touch
 * the file system.
 */
#include "kernel/FileObject.h"
#include "kernel/TextCopy.h"

#include "plat/errors.h"
#include "plat/file.h"
#include "plat/folders.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string currentFolder()
{
    std::vector<char> buffer(PATH_MAX);
    // getcwd fails with ERANGE while the buffer is too small, so the buffer doubles until the path
    // fits. Any other failure gives an empty string and leaves errno for the caller, which
    // GetCurrentDirectoryA reads.
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

} // namespace

namespace plat {

std::string fullPathOf(const std::string& path)
{
    // A relative path is joined to the current folder; an empty path reads its terminating null
    // here and so is taken as relative.
    std::string joined = path[0] == '/' ? path : currentFolder() + "/" + path;
    bool trailing = joined.size() > 1 && joined.back() == '/';
    std::vector<std::string> parts;
    // Empty and "." parts are dropped, and ".." drops the part before it. Example: "/a/./b/../c/"
    // keeps a and c and ends as "/a/c/". A ".." at the root is ignored, so "/../x" becomes "/x".
    for (std::string& part : splitAt(joined, '/')) {
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
    }
    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    // With no parts left the answer is the root "/".
    if (result.empty() || trailing)
        result += "/";
    return result;
}

// Empty parts are kept: "a//b" splits into "a", "" and "b", and an empty text gives one empty
// part.
std::vector<std::string> splitAt(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    // "file" gives "", "/x" gives "/", and "/a/b" gives "/a".
    return slash == std::string::npos ? std::string() : slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace plat

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer)
{
    std::string folder = currentFolder();
    if (folder.empty()) {
        vntSetLastErrorFromErrno(errno);
        return 0;
    }
    return plat::answerText(folder, lpBuffer, nBufferLength);
}

BOOL SetCurrentDirectoryA(LPCSTR lpPathName)
{
    std::string path;
    if (!plat::nativePath(lpPathName, path))
        return FALSE;
    if (::chdir(path.c_str()) != 0) {
        if (errno == ENOENT)
            plat::setMissingError(path);
        else if (errno == ENOTDIR)
            SetLastError(ERROR_DIRECTORY);
        else
            vntSetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart)
{
    std::string path;
    if (!plat::nativePath(lpFileName, path))
        return 0;
    std::string full = plat::fullPathOf(path);
    DWORD answer = plat::answerText(full, lpBuffer, nBufferLength);
    if (lpFilePart) {
        *lpFilePart = nullptr;
        // The file part is set only when the whole path fit in the buffer and it names no folder;
        // it points just past the last slash in the caller's buffer.
        if (answer == full.size() && full.back() != '/')
            *lpFilePart = lpBuffer + full.find_last_of('/') + 1;
    }
    return answer;
}

DWORD GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer)
{
    std::string path;
    if (!lpszLongPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!plat::nativePath(lpszLongPath, path))
        return 0;
    struct stat st;
    // stat only checks that the path exists; the answer is the native path itself, unshortened.
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            plat::setMissingError(path);
        else
            vntSetLastErrorFromErrno(errno);
        return 0;
    }
    return plat::answerText(path, lpszShortPath, cchBuffer);
}

DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer)
{
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is used only when it is absolute; the answer always ends with a slash.
    std::string folder = tmp && tmp[0] == '/' ? tmp : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return plat::answerText(folder, lpBuffer, nBufferLength);
}

UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName)
{
    std::string folder;
    if (!lpTempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!plat::nativePath(lpPathName, folder))
        return 0;
    if (folder.back() != '/')
        folder += '/';
    // Only the first three characters of the prefix go into the name.
    std::string prefix = lpPrefixString ? std::string(lpPrefixString).substr(0, 3) : std::string();

    auto nameFor = [&](UINT number) {
        char hex[8];
        // The low 16 bits in upper-case hex, so 0x12345 gives "2345".
        std::snprintf(hex, sizeof hex, "%X", number & 0xFFFFu);
        return folder + prefix + hex + ".TMP";
    };
    auto answer = [&](const std::string& name, UINT number) -> UINT {
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
        return number;
    };
    // A given number only builds the name: no file is made and the folder is not checked.
    if (uUnique != 0)
        return answer(nameFor(uUnique), uUnique & 0xFFFFu);

    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return 0;
    }
    // The search starts from a number mixed from the process id and the time, then steps through
    // the 16-bit numbers, skipping 0.
    UINT number = UINT((uint32_t(::getpid()) * 2654435761u + uint32_t(std::time(nullptr))) & 0xFFFFu);
    for (UINT tries = 0; tries < 0xFFFFu; ++tries, number = (number + 1) & 0xFFFFu) {
        if (number == 0)
            continue;
        std::string name = nameFor(number);
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        // O_EXCL makes taking a name atomic: EEXIST means another file has it and the next number
        // is tried. The winner is left on disk, empty.
        int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return answer(name, number);
        }
        if (errno != EEXIST) {
            vntSetLastErrorFromErrno(errno);
            return 0;
        }
    }
    // Every number tried was already in use.
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

namespace plat {

std::string windowsFolder()
{
    std::string data = vantrelFolder(Folder::Data);
    if (data.empty())
        return {};
    std::string folder = data + "/windows";
    // EEXIST is accepted, so later calls reuse the folder.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        vntSetLastErrorFromErrno(errno);
        return {};
    }
    return folder;
}

} // namespace plat

namespace {
UINT answerFolder(const std::string& folder, LPSTR lpBuffer, UINT uSize)
{
    // An empty folder means windowsFolder has already set the last error.
    if (folder.empty())
        return 0;
    return plat::answerText(folder, lpBuffer, uSize);
}
} // namespace

UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize)
{
    return answerFolder(plat::windowsFolder(), lpBuffer, uSize);
}

UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize)
{
    std::string windows = plat::windowsFolder();
    if (windows.empty())
        return 0;
    std::string system = windows + "/system32";
    // system32 is made inside the windows folder in the same way.
    if (::mkdir(system.c_str(), 0700) != 0 && errno != EEXIST) {
        vntSetLastErrorFromErrno(errno);
        return 0;
    }
    return answerFolder(system, lpBuffer, uSize);
}
