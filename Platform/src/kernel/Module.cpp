/*
 * Implements Windows-style module functions on top of the dynamic loader, along with lookups of a
 * module's resource table by the resource code. A module handle is the address where the module's
 * file is mapped, found by walking the loaded modules with dl_iterate_phdr on each call. A module
 * opened as a data file instead gets the address of a heap DataModule with its low bit set. A
 * process-wide Registry, guarded by its mutex, counts the loads of each mapped module and owns the
 * data modules; each FreeLibrary call undoes one load. Once exit has begun, freeing a module no
 * longer unmaps it.
 */
#include "kernel/ElfNote.h"
#include "kernel/FileObject.h"
#include "kernel/ModuleFailure.h"
#include "kernel/ModuleTable.h"
#include "kernel/TestHooks.h"
#include "image/ImageLoading.h"

#include "plat/errors.h"
#include "plat/module.h"

#include <atomic>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <memory>
#include <mutex>
#include <strings.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// A snapshot of one loaded module. base is the handle value; phdr points at program headers inside
// the mapped image; bias is the loader's offset that is added to each segment's p_vaddr.
struct ModuleInfo {
    uintptr_t base = 0;
    std::string path;
    bool program = false;
    const ElfW(Phdr)* phdr = nullptr;
    int phnum = 0;
    uintptr_t bias = 0;
};

std::string programPath()
{
    char buffer[PATH_MAX];
    // readlink writes no terminating NUL, so its length n builds the string. A failure gives an
    // empty path, which programFolder then turns into an empty folder.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return std::string(buffer, size_t(n));
}

std::string programFolder()
{
    std::string path = programPath();
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::vector<ModuleInfo> loadedModules()
{
    // Built afresh on every call, so a module loaded or unloaded by another thread shows up on the
    // next call.
    std::vector<ModuleInfo> modules;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto& list = *static_cast<std::vector<ModuleInfo>*>(data);
            ModuleInfo module;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type == PT_LOAD) {
                    // The base is the address of the file's first byte. With bias 0x7f0000000000
                    // and a first PT_LOAD at p_vaddr 0x1000 and p_offset 0x1000, base is
                    // 0x7f0000000000. This is the same value dladdr reports as dli_fbase, which
                    // GetProcAddress compares against.
                    module.base = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr - info->dlpi_phdr[i].p_offset;
                    break;
                }
            }
            module.program = list.empty(); // the loader lists the program first
            module.path = info->dlpi_name ? info->dlpi_name : "";
            module.phdr = info->dlpi_phdr;
            module.phnum = info->dlpi_phnum;
            module.bias = info->dlpi_addr;
            list.push_back(module);
            return 0;
        },
        &modules);
    if (!modules.empty())
        modules[0].path = programPath();
    return modules;
}

// The module's file as GetModuleFileNameA names it.
std::string filePathOf(const ModuleInfo& module)
{
    // A relative name, as the loader may record it, is made absolute with plat::fullPathOf.
    return module.path[0] == '/' ? module.path : plat::fullPathOf(module.path);
}

// A note of a loaded module, in its memory.
bool noteInMemory(const ModuleInfo& module, const char* name, const uint8_t*& desc, size_t& size)
{
    for (int i = 0; i < module.phnum; ++i) {
        const ElfW(Phdr)& program = module.phdr[i];
        if (program.p_type != PT_NOTE)
            continue;
        // Notes are read from the mapped segment at bias plus p_vaddr, so no file access is
        // needed.
        const uint8_t* segment = reinterpret_cast<const uint8_t*>(module.bias + program.p_vaddr);
        if (plat::findNoteInSegment(segment, program.p_memsz, program.p_align, name, desc, size))
            return true;
    }
    return false;
}

bool findModule(HMODULE handle, ModuleInfo& out)
{
    for (const ModuleInfo& module : loadedModules()) {
        // A null handle selects the program itself; any other handle must equal a module's base
        // exactly.
        if (handle ? module.base == reinterpret_cast<uintptr_t>(handle) : module.program) {
            out = module;
            return true;
        }
    }
    return false;
}

bool endsWithNoCase(const std::string& text, const char* tail)
{
    size_t n = std::strlen(tail);
    return text.size() >= n && ::strcasecmp(text.c_str() + text.size() - n, tail) == 0;
}

std::string baseName(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file names a module name may stand for, most likely first.
std::vector<std::string> fileNamesFor(const std::string& name)
{
    // Examples: "foo.dll" gives "foo.so" and "libfoo.so", "foo." gives "foo" and "libfoo", "foo"
    // gives "foo.so" and "libfoo.so", and "dir/foo.dll" gives only "dir/foo.so". The ".dll" test
    // ignores case, so "FOO.DLL" becomes "FOO.so".
    std::string file = name;
    std::string last = baseName(file);
    if (endsWithNoCase(file, ".dll"))
        file = file.substr(0, file.size() - 4) + ".so";
    else if (!last.empty() && last.back() == '.')
        file.pop_back();
    else if (last.find('.') == std::string::npos)
        file += ".so";
    std::vector<std::string> names{file};
    // The "lib" prefix is tried only for bare names, since prefixing a path with a directory would
    // name the wrong file.
    if (file.find('/') == std::string::npos)
        names.push_back("lib" + file);
    return names;
}

// Modules loaded as data files: only their resources, read from the file.
struct DataModule {
    std::string path;
    std::vector<uint8_t> resources;
    bool hasResources = false;
};

// dl is the loader handle from dlopen, and count is the number of LoadLibrary calls not yet
// matched by FreeLibrary. When count returns to zero the entry is erased.
struct Loaded {
    void* dl = nullptr;
    int count = 0;
};

// Never destroyed: modules may be freed by other libraries' static destructors.
struct Registry {
    std::mutex mutex;
    std::map<uintptr_t, Loaded> loaded;                        // base -> loader handle and loads
    std::map<uintptr_t, std::unique_ptr<DataModule>> dataModules; // handle value -> module
};
Registry& registry()
{
    // Heap-allocated and never deleted, so no static destructor runs on it at exit.
    static Registry* instance = new Registry;
    return *instance;
}

// Once the process has begun to exit, FreeLibrary keeps modules mapped, as Windows' loader does:
// the static destructors that run then may free the very module whose code is running.
std::atomic<bool> g_exiting{false};

void markExiting() { g_exiting.store(true); }

// exit() destroys the calling thread's thread-local objects before any exit handler or static
// destructor runs. The main thread's sentinel so marks the start of an exit from main (a return
// from main included), whatever was registered to run at exit and whenever.
struct ExitSentinel {
    ~ExitSentinel() { markExiting(); }
};

// Runs when this library is loaded. The tid equal to pid test identifies the main thread, the only
// thread whose thread-local destructors mark the start of a process exit.
[[gnu::constructor]] void armExitSentinel()
{
    if (::syscall(SYS_gettid) != ::getpid())
        return; // loaded by a thread whose end is no exit
    // Touching the thread_local constructs it, and that registers its destructor for when this
    // thread ends.
    thread_local ExitSentinel sentinel;
}

// A module's static destructors are registered while it loads and run at exit before anything
// registered earlier. A handler registered after each load therefore runs before them even when
// another thread than the main one calls exit.
void markExitingBeforeModuleEnds() { std::atexit(markExiting); }

// Pointer values below 0x10000 count as integer names, and GetProcAddress refuses them.
bool isIntegerName(LPCSTR name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }

// Module bases and heap DataModule addresses both have bit 0 clear, so a set bit 0 marks a handle
// from loadDataModule.
bool isDataHandle(HMODULE handle) { return (reinterpret_cast<uintptr_t>(handle) & 1) != 0; }

// Reads the registry's maps without locking them; callers hold registry().mutex.
DataModule* dataModule(HMODULE handle)
{
    auto it = registry().dataModules.find(reinterpret_cast<uintptr_t>(handle));
    return it == registry().dataModules.end() ? nullptr : it->second.get();
}

// The file a LoadLibrary name resolves to; empty (ERROR_MOD_NOT_FOUND, or the system error that
// kept a file from view) when there is none, in which case a bare name may still be known to the
// system loader (system set true).
std::string resolve(LPCSTR name, bool& system)
{
    // For a name with a '/', only the first candidate file is checked. A bare name is looked up in
    // the program's folder, candidate by candidate. "foo.dll" tries "<folder>/foo.so" and then
    // "<folder>/libfoo.so", and finally returns "foo.so" with system set.
    system = false;
    std::string path;
    if (!plat::nativePath(name, path))
        return {};
    std::vector<std::string> names = fileNamesFor(path);
    if (path.find('/') != std::string::npos) {
        const DWORD err = plat::moduleFileError(names[0]);
        if (err == ERROR_SUCCESS)
            return names[0][0] == '/' ? names[0] : plat::fullPathOf(names[0]);
        SetLastError(err);
        return {};
    }
    std::string folder = programFolder();
    for (const std::string& file : names) {
        // Without a known program folder, every candidate counts as not found, so the name goes
        // straight to the system loader.
        const DWORD err = folder.empty() ? DWORD(ERROR_MOD_NOT_FOUND) : plat::moduleFileError(folder + "/" + file);
        if (err == ERROR_SUCCESS)
            return folder + "/" + file;
        // Any error other than "not found" (a denied or unreadable file, for instance) ends the
        // search at that file instead of trying the next name.
        if (err != DWORD(ERROR_MOD_NOT_FOUND)) {
            SetLastError(err);
            return {};
        }
    }
    system = true;
    return names[0];
}

HMODULE baseOfLoaderHandle(void* dl)
{
    link_map* map = nullptr;
    Dl_info info;
    // The link map's dynamic section lies inside the module, so dladdr on it yields the file base
    // that loadedModules reports as base.
    if (dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || !map || !dladdr(map->l_ld, &info))
        return nullptr;
    return reinterpret_cast<HMODULE>(info.dli_fbase);
}

// The loader's wording of this thread's last failed load and the places searched for it, both
// passed to plat::moduleLoadFailure. They are cleared at the start of each LoadLibraryA or
// LoadLibraryExA call.
thread_local std::string t_loadWords;
thread_local std::vector<std::string> t_loadSearched;

HMODULE loadModule(LPCSTR name)
{
    bool system;
    std::string path = resolve(name, system);
    if (path.empty())
        return nullptr;
    // Asking for the program file returns the program's own handle rather than opening the
    // executable a second time.
    if (path == programPath())
        return GetModuleHandleA(nullptr);
    void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A system name such as "foo.so" is retried as "libfoo.so". The size check holds only for
    // names without a '/'.
    if (!dl && system && fileNamesFor(path).size() > 1)
        dl = dlopen(("lib" + path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        const char* why = dlerror();
        t_loadWords = why ? why : "";
        SetLastError(plat::moduleLoadFailure(t_loadWords, path, system, t_loadSearched));
        return nullptr;
    }
    HMODULE module = baseOfLoaderHandle(dl);
    // When no base can be found, the dlopen reference just taken is dropped again so that it does
    // not leak.
    if (!module) {
        dlclose(dl);
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    // Every load holds one reference of the system loader, which the matching FreeLibrary drops.
    bool first;
    {
        std::lock_guard lock(registry().mutex);
        // Every load of the same base shares one entry, and dl is overwritten with the latest
        // handle. The loader's handle for a module is the same on each dlopen, so one dlclose per
        // count suffices.
        Loaded& loaded = registry().loaded[reinterpret_cast<uintptr_t>(module)];
        loaded.dl = dl;
        first = loaded.count++ == 0;
    }
    // Registering after the module's dlopen places this exit handler after the module's static
    // destructors, so it runs before them. A module that is fully freed and later loaded again
    // registers another handler.
    if (first)
        markExitingBeforeModuleEnds();
    return module;
}

HMODULE loadDataModule(LPCSTR name)
{
    bool system;
    std::string path = resolve(name, system);
    if (path.empty())
        return nullptr;
    // A name only the system loader might know has no file to read resources from.
    if (system) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // A module that is running already is handed out as it is.
    for (const ModuleInfo& module : loadedModules()) {
        // The returned handle is the module's base, which moves its load count up so that
        // FreeLibrary later balances it.
        if (!module.program && module.path == path)
            return loadModule(path.c_str());
    }
    auto data = std::make_unique<DataModule>();
    data->path = path;
    data->hasResources = plat::readElfNoteFromFile(path, plat::kResourceNote, data->resources);
    // A file without a resource note is still opened, as a module with no resources. Any other
    // failure from readElfNoteFromFile ends the load.
    if (!data->hasResources && GetLastError() != DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND))
        return nullptr;
    // Uses the DataModule's own address with bit 0 set. The unique_ptr stored under this key keeps
    // that address valid until FreeLibrary.
    uintptr_t handle = reinterpret_cast<uintptr_t>(data.get()) | 1;
    std::lock_guard lock(registry().mutex);
    registry().dataModules[handle] = std::move(data);
    return reinterpret_cast<HMODULE>(handle);
}

bool nameMatches(const ModuleInfo& module, const std::string& wanted)
{
    // Names containing a '/' compare as full paths, including their ".so" and "lib" candidates.
    // Bare names compare case-insensitively against the module's file name: "foo" matches a module
    // file "libfoo.so" through its candidate "libfoo.so".
    if (wanted.find('/') != std::string::npos) {
        std::string full = wanted[0] == '/' ? wanted : plat::fullPathOf(wanted);
        for (const std::string& file : fileNamesFor(full))
            if (file == module.path)
                return true;
        return full == module.path;
    }
    std::string file = baseName(module.path);
    if (::strcasecmp(file.c_str(), wanted.c_str()) == 0)
        return true;
    for (const std::string& candidate : fileNamesFor(wanted))
        if (::strcasecmp(file.c_str(), candidate.c_str()) == 0)
            return true;
    return false;
}

} // namespace

namespace plat {

std::string lastModuleLoadWords() { return t_loadWords; }

std::vector<std::string> lastModuleLoadSearched() { return t_loadSearched; }

bool moduleResourceTable(HMODULE module, const uint8_t*& table, size_t& size)
{
    // For data modules the table points into the DataModule's vector, which stays valid until
    // FreeLibrary releases that handle.
    if (isDataHandle(module)) {
        std::lock_guard lock(registry().mutex);
        DataModule* data = dataModule(module);
        if (!data) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        if (!data->hasResources) {
            SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
            return false;
        }
        table = data->resources.data();
        size = data->resources.size();
        return true;
    }
    ModuleInfo info;
    if (!findModule(module, info)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return false;
    }
    // For mapped modules the table points into the module's memory and stays valid while the
    // module remains loaded.
    if (noteInMemory(info, kResourceNote, table, size))
        return true;
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
}

bool loadedModuleNote(const std::string& path, const char* name, std::vector<uint8_t>& desc)
{
    for (const ModuleInfo& module : loadedModules()) {
        const uint8_t* found;
        size_t size;
        // path must equal the module's path as made absolute by filePathOf. The note's bytes are
        // copied out, so desc stays valid after the module is unloaded.
        if (!module.path.empty() && filePathOf(module) == path && noteInMemory(module, name, found, size)) {
            desc.assign(found, found + size);
            return true;
        }
    }
    return false;
}

} // namespace plat

HMODULE LoadLibraryA(LPCSTR lpLibFileName)
{
    t_loadWords.clear();
    t_loadSearched.clear();
    // Only LoadLibraryA consults the test hook; a nonzero code from it becomes the load's failure
    // without touching the loader.
    if (const DWORD failure = lpLibFileName ? plat::testFailLibraryLoad(lpLibFileName) : 0) {
        SetLastError(failure);
        return nullptr;
    }
    return loadModule(lpLibFileName);
}

HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE /*hFile*/, DWORD dwFlags)
{
    t_loadWords.clear();
    t_loadSearched.clear();
    // A data-file load never runs the module's code, unless the module is already running.
    if (dwFlags & LOAD_LIBRARY_AS_DATAFILE)
        return loadDataModule(lpLibFileName);
    return loadModule(lpLibFileName);
}

BOOL FreeLibrary(HMODULE hLibModule)
{
    uintptr_t key = reinterpret_cast<uintptr_t>(hLibModule);
    std::unique_ptr<DataModule> dropped;
    void* dl = nullptr;
    bool unloaded = false;
    {
        std::lock_guard lock(registry().mutex);
        // A data module's entry leaves the registry at once. The unique_ptr in dropped keeps it
        // alive until this function returns.
        if (isDataHandle(hLibModule)) {
            auto it = registry().dataModules.find(key);
            if (it == registry().dataModules.end()) {
                SetLastError(ERROR_INVALID_HANDLE);
                return FALSE;
            }
            dropped = std::move(it->second);
            registry().dataModules.erase(it);
        } else if (auto it = registry().loaded.find(key); it != registry().loaded.end()) {
            dl = it->second.dl;
            unloaded = --it->second.count == 0;
            if (unloaded)
                registry().loaded.erase(it);
        }
    }
    // A module's shared images go with its last reference.
    if (dropped || unloaded)
        plat::image::releaseModuleImages(hLibModule);
    if (dropped)
        return TRUE;
    if (dl) {
        // During exit the module stays mapped, but its registry entry is already gone.
        if (!g_exiting.load())
            dlclose(dl);
        return TRUE;
    }
    // The program and the modules it was linked with stay; freeing them changes nothing.
    ModuleInfo info;
    // A handle that matches no loaded module, or a null handle, is rejected. The program and
    // modules it was linked with, which have no registry entry, report success.
    if (!hLibModule || !findModule(hLibModule, info)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    // Data modules have no code to find symbols in, and integer names are refused.
    if (!lpProcName || isIntegerName(lpProcName) || isDataHandle(hModule)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    ModuleInfo info;
    if (!findModule(hModule, info)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // RTLD_NOLOAD only yields a handle for a module that is already loaded, so the lookup cannot
    // load anything new. dlopen of null gives the program's handle. The reference taken here is
    // dropped again right after dlsym.
    void* dl = info.program ? dlopen(nullptr, RTLD_LAZY) : dlopen(info.path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!dl) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* symbol = dlsym(dl, lpProcName);
    dlclose(dl);
    // The loader also searches the modules this one uses; only its own symbols count.
    Dl_info where;
    // A symbol defined in a module this one depends on has a different dli_fbase and is reported
    // as not found.
    if (!symbol || !dladdr(symbol, &where) || reinterpret_cast<uintptr_t>(where.dli_fbase) != info.base) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleHandleA(LPCSTR lpModuleName)
{
    std::string wanted;
    // A name that plat::nativePath rejects returns null at once, without this function setting an
    // error of its own.
    if (lpModuleName && !plat::nativePath(lpModuleName, wanted))
        return nullptr;
    for (const ModuleInfo& module : loadedModules()) {
        // The first module that matches wins, in the loader's order, with the program first.
        // Modules without a recorded path are skipped. No load count changes, so the handle needs
        // no FreeLibrary.
        if (lpModuleName ? (!module.path.empty() && nameMatches(module, wanted)) : module.program)
            return reinterpret_cast<HMODULE>(module.base);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

BOOL GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule)
{
    if (!phModule) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *phModule = nullptr;
    // With this flag, lpModuleName is an address inside the wanted module rather than a name. The
    // handle is the base of the file containing that address.
    if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
        Dl_info info;
        if (!dladdr(lpModuleName, &info) || !info.dli_fbase) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return FALSE;
        }
        *phModule = reinterpret_cast<HMODULE>(info.dli_fbase);
        return TRUE;
    }
    *phModule = GetModuleHandleA(lpModuleName);
    return *phModule ? TRUE : FALSE;
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize)
{
    std::string path;
    if (isDataHandle(hModule)) {
        std::lock_guard lock(registry().mutex);
        DataModule* data = dataModule(hModule);
        if (data)
            path = data->path;
    } else {
        ModuleInfo info;
        if (findModule(hModule, info))
            path = filePathOf(info);
    }
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A path of nSize characters or more is cut to nSize - 1 characters plus a NUL. With nSize 5
    // and "/a/b/c", the buffer gets "/a/b" and the function returns 5 with
    // ERROR_INSUFFICIENT_BUFFER set.
    if (path.size() >= nSize) {
        std::memcpy(lpFilename, path.data(), nSize - 1);
        lpFilename[nSize - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::memcpy(lpFilename, path.c_str(), path.size() + 1);
    // The count excludes the NUL that was copied with the path.
    return DWORD(path.size());
}
