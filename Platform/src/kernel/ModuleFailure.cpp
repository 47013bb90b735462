#include "kernel/ModuleFailure.h"

#include "kernel/ModuleLook.h"

#include "plat/errors.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {

constexpr off_t kMaxCacheFile = 64 << 20;

// What a file shows when looked at: err is the system error that kept it from view (Unseen).
struct FileLook {
    enum Kind { Sound, Absent, Unreadable, Foreign, Unseen } kind;
    int err = 0;
};

FileLook openFailure(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return {FileLook::Absent};
    case EACCES:
    case EPERM: return {FileLook::Unreadable};
    default: return {FileLook::Unseen, err};
    }
}

// A read of a regular file that came short of what its header promised: the file's own where the
// file ended (no error) or where the header gave an offset past any file's end, which pread
// refuses as invalid; else the system's.
FileLook readFailure(int err)
{
    return err && err != EINVAL ? FileLook{FileLook::Unseen, err} : FileLook{FileLook::Foreign};
}

FileLook lookAtOpen(int fd, const std::string& path, std::vector<std::string>* folders)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return {FileLook::Unseen, errno};
    if (!S_ISREG(st.st_mode))
        return {FileLook::Foreign};
    const FileByteSource source(fd);
    switch (lookAtModuleBytes(source, path, folders)) {
    case ModuleBytes::Sound: return {FileLook::Sound};
    case ModuleBytes::Foreign: return {FileLook::Foreign};
    case ModuleBytes::Unread: break;
    }
    return readFailure(source.error());
}

// Looks at path as the loader would take it: a readable regular file holding a shared object of
// this machine that can be mapped. With folders, the module's own search path is added to them.
FileLook lookAt(const std::string& path, std::vector<std::string>* folders = nullptr)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return openFailure(errno);
    const FileLook look = lookAtOpen(fd, path, folders);
    ::close(fd);
    return look;
}

// The bytes of the loader's cache; none when it cannot be read whole.
std::string loaderCache()
{
    std::string cache;
    const int fd = ::open("/etc/ld.so.cache", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return cache;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size < kMaxCacheFile) {
        cache.resize(size_t(st.st_size));
        if (!FileByteSource(fd).read(0, cache.data(), cache.size()))
            cache.clear();
    }
    ::close(fd);
    return cache;
}

// The loader's own folders: those of LD_LIBRARY_PATH as it read it, then the system's (and the
// program's search path of the older form, which every module inherits), as the loader lists
// them for the C library, which names no search path of its own.
void addLoaderFolders(std::vector<std::string>& folders)
{
    void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    Dl_serinfo size;
    if (!libc || dlinfo(libc, RTLD_DI_SERINFOSIZE, &size) != 0) {
        if (libc)
            dlclose(libc);
        return;
    }
    std::vector<unsigned char> buffer(size.dls_size);
    auto* info = reinterpret_cast<Dl_serinfo*>(buffer.data());
    *info = size;
    if (dlinfo(libc, RTLD_DI_SERINFO, info) == 0)
        for (unsigned i = 0; i < info->dls_cnt; ++i)
            folders.push_back(info->dls_serpath[i].dls_name);
    dlclose(libc);
}

// The files a module name stands for in a folder: the file of that name, and the same in each
// of the folder's subfolders for processor levels.
void addFilesIn(const std::string& folder, const std::string& name, std::vector<std::string>& files)
{
    files.push_back(folder + "/" + name);
    const std::string levels = folder + "/glibc-hwcaps";
    DIR* dir = ::opendir(levels.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.')
            files.push_back(levels + "/" + entry->d_name + "/" + name);
    ::closedir(dir);
}

// A module name the loader looked for and did not load (one that module needs, or a bare name
// of its own): absent unless some folder it searches holds a module of that name, whatever kept
// the loader from opening it then.
DWORD searchFailure(const std::string& name, const std::string& module)
{
    std::vector<std::string> folders;
    if (!module.empty())
        lookAt(module, &folders);
    addLoaderFolders(folders);
    std::vector<std::string> files;
    for (const std::string& folder : folders)
        addFilesIn(folder, name, files);
    addCachedFiles(loaderCache(), name, files);
    for (const std::string& file : files) {
        const FileLook look = lookAt(file);
        if (look.kind == FileLook::Unseen)
            return moduleSystemError(look.err);
        if (look.kind == FileLook::Sound || look.kind == FileLook::Unreadable)
            return ERROR_OPEN_FAILED;
    }
    return ERROR_MOD_NOT_FOUND;
}

// The system error the loader met, which it names last in its message ("...: Too many open
// files"); 0 when it names none.
int loaderErrno(const std::string& why)
{
    const size_t colon = why.rfind(": ");
    if (colon == std::string::npos)
        return 0;
    const std::string tail = why.substr(colon + 2);
    for (int err = 1; err < 256; ++err)
        if (const char* text = strerrordesc_np(err); text && tail == text)
            return err;
    return 0;
}

// Errors a file may answer to being opened and read as a module; any other is the system's.
bool fileMayExplain(int err)
{
    switch (err) {
    case 0:
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case EACCES:
    case EPERM:
    case ENOEXEC:
    case EISDIR:
    case ELIBBAD:
    case EINVAL: return true; // a read at an offset past any file's end
    default: return false;
    }
}

// The loader's message begins with the module it could not take, by path when it found its file.
std::string namedModule(const std::string& why, const std::string& path)
{
    if (why.compare(0, path.size() + 2, path + ": ") == 0)
        return path;
    const size_t colon = why.find(": ");
    return colon == std::string::npos ? path : why.substr(0, colon);
}

// The loader's texts for a mapping of a module refused, for which it names no system error.
bool mappingRefused(const std::string& why)
{
    return why.find("failed to map segment from shared object") != std::string::npos
        || why.find("cannot map zero-fill pages") != std::string::npos;
}

bool missingSymbol(const std::string& why)
{
    return why.find("undefined symbol: ") != std::string::npos
        || (why.find("version `") != std::string::npos && why.find("' not found") != std::string::npos);
}

} // namespace

DWORD moduleSystemError(int err)
{
    switch (err) {
    case EIO: return ERROR_IO_DEVICE;
    case EINTR: return ERROR_OPERATION_ABORTED;
    default: return vntWin32ErrorFromErrno(err);
    }
}

DWORD moduleFileError(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        return S_ISREG(st.st_mode) ? ERROR_SUCCESS : ERROR_MOD_NOT_FOUND;
    const FileLook look = openFailure(errno);
    return look.kind == FileLook::Unseen ? moduleSystemError(look.err) : ERROR_MOD_NOT_FOUND;
}

DWORD moduleLoadFailure(const std::string& message, const std::string& path, bool system)
{
    const int err = loaderErrno(message);
    if (!fileMayExplain(err))
        return moduleSystemError(err);
    const std::string module = namedModule(message, path);
    if (module.find('/') == std::string::npos)
        return searchFailure(module, system ? std::string() : path);
    const FileLook look = lookAt(module);
    switch (look.kind) {
    case FileLook::Absent: return ERROR_MOD_NOT_FOUND;
    case FileLook::Unreadable: return ERROR_ACCESS_DENIED;
    case FileLook::Foreign: return ERROR_BAD_EXE_FORMAT;
    case FileLook::Unseen: return moduleSystemError(look.err);
    case FileLook::Sound: break;
    }
    if (missingSymbol(message))
        return ERROR_PROC_NOT_FOUND;
    if (err == ENOEXEC || err == EISDIR || err == ELIBBAD)
        return ERROR_BAD_EXE_FORMAT;
    // A whole module of this machine: a system error the loader met then (its file not opened, no
    // memory for its records) was the system's, as is a mapping refused; what it refused with no
    // error of the system's is the file's and fails so again (a program, a module barred from
    // loading at run time, a thread-local block larger than the room every thread keeps for it).
    if (err)
        return ERROR_OPEN_FAILED;
    return mappingRefused(message) ? ERROR_NOT_ENOUGH_MEMORY : ERROR_BAD_EXE_FORMAT;
}

} // namespace plat
