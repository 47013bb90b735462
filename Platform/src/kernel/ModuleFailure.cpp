#include "kernel/ModuleFailure.h"

#include "kernel/ModuleLook.h"
#include "kernel/TestHooks.h"

#include "plat/errors.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#if defined(__x86_64__) && __has_include(<sys/platform/x86.h>)
// The C library's header answers in C's _Bool, which g++ takes in C++ and clang does not.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#endif

namespace plat {

namespace {

constexpr off_t kMaxCacheFile = 64 << 20;
// The system's steady clock, which no test replaces: the loader's account is bounded in real time.
using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;
// How long the loader's account may take: many times what a load's trace takes on a busy machine.
constexpr std::chrono::milliseconds kLoaderAccountBound{5000};
// Far more than the loader tells of any load, which bounds what a tree gone wrong makes it tell.
constexpr size_t kMaxLoaderAccount = 16 << 20;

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

FileLook lookAtOpen(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return {FileLook::Unseen, errno};
    if (!S_ISREG(st.st_mode))
        return {FileLook::Foreign};
    const FileByteSource source(fd);
    switch (lookAtModuleBytes(source)) {
    case ModuleBytes::Sound: return {FileLook::Sound};
    case ModuleBytes::Foreign: return {FileLook::Foreign};
    case ModuleBytes::Unread: break;
    }
    return readFailure(source.error());
}

// Looks at path as the loader would take it: a readable regular file holding a shared object of
// this machine that can be mapped.
FileLook lookAt(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return openFailure(errno);
    const FileLook look = lookAtOpen(fd);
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

// The processor levels whose subfolders ("glibc-hwcaps/<level>") the loader searches in each
// folder, best first. They are worked out from the processor features that the C library found
// usable at this process's start, the very record the loader chose its levels from (with any the
// user's tunables masked), each level needing those of the processor's ABI for it and every level
// below. Where no levels are known none is taken: a module found at one alone is then put down to
// the file, which ends retrying rather than retrying without end.
const std::vector<std::string>& processorLevels()
{
    static const std::vector<std::string> levels = [] {
        std::vector<std::string> usable;
#if defined(__x86_64__) && __has_include(<sys/platform/x86.h>)
        const struct {
            const char* name;
            std::vector<unsigned> features;
        } kLevels[] = {
            {"x86-64-v2", {x86_cpu_CMPXCHG16B, x86_cpu_LAHF64_SAHF64, x86_cpu_POPCNT, x86_cpu_SSE3, x86_cpu_SSE4_1,
                              x86_cpu_SSE4_2, x86_cpu_SSSE3}},
            {"x86-64-v3", {x86_cpu_AVX, x86_cpu_AVX2, x86_cpu_BMI1, x86_cpu_BMI2, x86_cpu_F16C, x86_cpu_FMA, x86_cpu_LZCNT,
                              x86_cpu_MOVBE, x86_cpu_OSXSAVE}},
            {"x86-64-v4", {x86_cpu_AVX512F, x86_cpu_AVX512BW, x86_cpu_AVX512CD, x86_cpu_AVX512DQ, x86_cpu_AVX512VL}},
        };
        for (const auto& level : kLevels) {
            if (!std::all_of(level.features.begin(), level.features.end(), x86_cpu_active))
                break;
            usable.insert(usable.begin(), level.name);
        }
#endif
        return usable;
    }();
    return levels;
}

// Where the loader looks for a module name that the system searches for: the folders it searches
// for every module, and its cache.
struct LoaderSearch {
    std::vector<std::string> folders;
    std::string cache;
};

LoaderSearch loaderSearch()
{
    LoaderSearch search;
    addLoaderFolders(search.folders);
    search.cache = loaderCache();
    return search;
}

// The files the loader tries for a module name that the system searches for: in each of its
// folders, the subfolders of the processor levels it searches, then the folder itself; then those
// its cache lists.
std::vector<std::string> filesFor(const std::string& name, const LoaderSearch& loader)
{
    std::vector<std::string> files;
    for (const std::string& folder : loader.folders) {
        for (const std::string& level : processorLevels())
            files.push_back(folder + "/glibc-hwcaps/" + level + "/" + name);
        files.push_back(folder + "/" + name);
    }
    addCachedFiles(loader.cache, name, files);
    return files;
}

// Whether the permissions of path keep this process from reading it, as they kept the loader.
bool readingRefused(const std::string& path)
{
    return ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM);
}

// A module name the loader could not load, from what the files it tried show: a module there that
// it did not open (what kept it may pass); one that this user may not read, which the loader
// passes over and names no more; else none, and absent holds the files tried that are not there.
DWORD searchedFilesFailure(const std::vector<std::string>& files, std::vector<std::string>& absent)
{
    bool refused = false;
    for (const std::string& file : files) {
        const FileLook look = lookAt(file);
        if (look.kind == FileLook::Unseen)
            return moduleSystemError(look.err);
        if (look.kind == FileLook::Sound || (look.kind == FileLook::Unreadable && !readingRefused(file)))
            return ERROR_OPEN_FAILED;
        refused = refused || look.kind == FileLook::Unreadable;
        if (look.kind == FileLook::Absent)
            absent.push_back(file);
    }
    return refused ? ERROR_ACCESS_DENIED : ERROR_MOD_NOT_FOUND;
}

// The bound of the wait for the loader's account: a test's, else the platform's own.
std::chrono::milliseconds loaderAccountBound()
{
    const uint32_t ms = testLoaderAccountBoundMs();
    return ms ? std::chrono::milliseconds(ms) : kLoaderAccountBound;
}

// The system loader's path: the program's interpreter, which this process was started by.
std::string loaderPath()
{
    Dl_info info;
    const auto base = reinterpret_cast<void*>(getauxval(AT_BASE));
    return base && dladdr(base, &info) && info.dli_fname ? info.dli_fname : "";
}

// This process's environment for the loader to trace a load in, listing what it brings in
// without running it; none of the settings that would change what it tells, or where.
std::vector<std::string> traceEnvironment()
{
    std::vector<std::string> environment{"LD_TRACE_LOADED_OBJECTS=1", "LD_DEBUG=libs"};
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!text.starts_with("LD_TRACE") && !text.starts_with("LD_DEBUG") && !text.starts_with("LD_WARN")
            && !text.starts_with("LD_VERBOSE") && !text.starts_with("LD_BIND_NOW"))
            environment.push_back(text);
    }
    return environment;
}

// Whether fd has something to give (its end, an error) before deadline.
bool readyBy(int fd, Deadline deadline)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd wanted{fd, POLLIN, 0};
        const int n = ::poll(&wanted, 1, int(std::clamp<decltype(left)>(left, 0, INT_MAX)));
        if (n > 0 || (n < 0 && errno != EINTR))
            return true;
        if (n == 0 && left <= 0)
            return false;
    }
}

// Reads all that fd gives before deadline, as far as kMaxLoaderAccount; false when it could not.
bool readAll(int fd, std::string& text, Deadline deadline)
{
    char buffer[16384];
    for (;;) {
        if (!readyBy(fd, deadline))
            return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        if (text.size() + size_t(n) > kMaxLoaderAccount)
            return false;
        text.append(buffer, size_t(n));
    }
}

// Reaps child once it has ended, ending it first where it has not by deadline (or where its end
// cannot be waited for with a bound).
void reap(pid_t child, Deadline deadline)
{
    const int ended = int(::syscall(SYS_pidfd_open, child, 0));
    if (ended < 0 || !readyBy(ended, deadline))
        ::kill(child, SIGKILL);
    if (ended >= 0)
        ::close(ended);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The system loader's account of a load of module, from a process of its own that loads it by
// the loader's own rules without running it, in this process's environment; err: the system
// error that kept it from being told. A process that has not told all by the bound (a folder it
// searches on a share that stopped answering) is ended, its account untold; so is one that told
// all and has not ended by then.
bool loaderAccount(const std::string& module, std::string& account, int& err)
{
    const std::string loader = testLoaderAccountProgram(loaderPath());
    if (loader.empty())
        return false;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        err = errno;
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
    // A path the loader cannot take for one of its options.
    const std::string file = module.starts_with("/") ? module : "./" + module;
    std::vector<std::string> environment = traceEnvironment();
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(loader.c_str()), const_cast<char*>(file.c_str()), nullptr};
    pid_t child = -1;
    const Deadline deadline = Clock::now() + loaderAccountBound();
    err = posix_spawn(&child, loader.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    const bool told = !err && readAll(ends[0], account, deadline);
    ::close(ends[0]);
    if (!err)
        reap(child, told ? deadline : Clock::now());
    return told;
}

// A module name that a module of a load needs and the loader could not load, as the loader tells
// of looking for it anew, which its own rules govern (the folders of each module's search paths,
// their subfolders and tokens, what a module bars, where it gives up), in a process of its own.
// The files it tried show what kept it; but a module it finds now was kept from it by a passing
// cause, whatever they show. Whatever the account does not settle is a passing cause too: it ends
// in no lasting refusal of a module the next load may take, not even where the loader could not
// be asked.
DWORD neededModuleFailure(const std::string& name, const std::string& module, std::vector<std::string>& absent)
{
    std::string account;
    int err = 0;
    if (!loaderAccount(module, account, err))
        return err ? moduleSystemError(err) : ERROR_OPEN_FAILED;
    const TracedSearch search = readTracedSearch(account, name);
    const DWORD shown = searchedFilesFailure(search.files, absent);
    const bool lasting = shown == ERROR_MOD_NOT_FOUND || shown == ERROR_ACCESS_DENIED;
    return lasting && search.outcome != TracedSearch::NotFound ? DWORD(ERROR_OPEN_FAILED) : shown;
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

DWORD moduleSystemError(int err) { return vntWin32ErrorFromErrno(err); }

DWORD moduleFileError(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        return S_ISREG(st.st_mode) ? ERROR_SUCCESS : ERROR_MOD_NOT_FOUND;
    const FileLook look = openFailure(errno);
    return look.kind == FileLook::Unseen ? moduleSystemError(look.err) : ERROR_MOD_NOT_FOUND;
}

DWORD moduleLoadFailure(const std::string& message, const std::string& path, bool system,
    std::vector<std::string>& searched)
{
    searched.clear();
    const int err = loaderErrno(message);
    if (!fileMayExplain(err))
        return moduleSystemError(err);
    const std::string module = namedModule(message, path);
    if (module.find('/') == std::string::npos) {
        const DWORD failure = system ? searchedFilesFailure(filesFor(module, loaderSearch()), searched)
                                     : neededModuleFailure(module, path, searched);
        if (failure != DWORD(ERROR_MOD_NOT_FOUND))
            searched.clear();
        return failure;
    }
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
