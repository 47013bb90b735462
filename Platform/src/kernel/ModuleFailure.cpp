#include "kernel/ModuleFailure.h"

#include "kernel/ElfNote.h"

#include "plat/errors.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {

constexpr unsigned kMaxProgramHeaders = 4096;
constexpr unsigned kMaxDynamicEntries = 65536;
constexpr size_t kMaxPathText = 4096;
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

// A read that came short of what the header promised: the file's own (errno 0) or the system's.
FileLook readFailure()
{
    return errno && errno != EISDIR ? FileLook{FileLook::Unseen, errno} : FileLook{FileLook::Foreign};
}

uint16_t nativeMachine()
{
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&moduleSystemError), &info) || !info.dli_fbase)
        return EM_NONE;
    return static_cast<const ElfW(Ehdr)*>(info.dli_fbase)->e_machine;
}

bool ownHeader(const ElfW(Ehdr)& header)
{
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64
        && header.e_ident[EI_DATA] == ELFDATA2LSB && header.e_ident[EI_VERSION] == EV_CURRENT
        && (header.e_ident[EI_OSABI] == ELFOSABI_SYSV || header.e_ident[EI_OSABI] == ELFOSABI_GNU)
        && header.e_type == ET_DYN && header.e_machine == nativeMachine() && header.e_phentsize == sizeof(ElfW(Phdr))
        && header.e_phnum > 0 && header.e_phnum <= kMaxProgramHeaders;
}

// The loader maps each loadable segment at its offset's place in a page and needs the dynamic
// section: a module that breaks either is refused whatever the system has.
bool mappable(const std::vector<ElfW(Phdr)>& programs)
{
    const uint64_t page = uint64_t(::sysconf(_SC_PAGESIZE));
    bool load = false;
    bool dynamic = false;
    for (const ElfW(Phdr)& program : programs) {
        if (program.p_type == PT_DYNAMIC)
            dynamic = true;
        if (program.p_type != PT_LOAD)
            continue;
        load = true;
        if (program.p_filesz > program.p_memsz || (program.p_vaddr - program.p_offset) % page != 0)
            return false;
    }
    return load && dynamic;
}

// Where the module's bytes at a run-time address lie in its file.
bool fileOffset(const std::vector<ElfW(Phdr)>& programs, uint64_t address, uint64_t& offset)
{
    for (const ElfW(Phdr)& program : programs) {
        if (program.p_type == PT_LOAD && address >= program.p_vaddr && address - program.p_vaddr < program.p_filesz) {
            offset = program.p_offset + (address - program.p_vaddr);
            return true;
        }
    }
    return false;
}

std::string readText(const ByteSource& source, uint64_t offset)
{
    std::string text;
    char c;
    while (text.size() < kMaxPathText && source.read(offset + text.size(), &c, 1) && c)
        text += c;
    return text;
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The folders of a search path the module names (its run path, or its older form when it has
// none), with the module's own folder for $ORIGIN; an entry naming another token is skipped.
void addRunPath(const std::string& list, const std::string& module, std::vector<std::string>& folders)
{
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string folder = list.substr(start, end - start);
        start = end + 1;
        for (const char* origin : {"${ORIGIN}", "$ORIGIN"})
            for (size_t at; (at = folder.find(origin)) != std::string::npos;)
                folder.replace(at, std::strlen(origin), folderOf(module));
        if (!folder.empty() && folder.find('$') == std::string::npos)
            folders.push_back(folder);
    }
}

void readRunPath(const ByteSource& source, const std::vector<ElfW(Phdr)>& programs, const std::string& module,
    std::vector<std::string>& folders)
{
    uint64_t strings = 0;
    bool hasStrings = false;
    // Offsets in the string table; the run path wins over the older form.
    uint64_t runPath = 0;
    uint64_t oldPath = 0;
    bool hasRunPath = false;
    bool hasOldPath = false;
    for (const ElfW(Phdr)& program : programs) {
        if (program.p_type != PT_DYNAMIC)
            continue;
        for (unsigned i = 0; i < kMaxDynamicEntries && (i + 1) * sizeof(ElfW(Dyn)) <= program.p_filesz; ++i) {
            ElfW(Dyn) entry;
            if (!source.read(program.p_offset + i * sizeof entry, &entry, sizeof entry) || entry.d_tag == DT_NULL)
                break;
            if (entry.d_tag == DT_STRTAB)
                hasStrings = fileOffset(programs, entry.d_un.d_ptr, strings);
            else if (entry.d_tag == DT_RUNPATH) {
                hasRunPath = true;
                runPath = entry.d_un.d_val;
            } else if (entry.d_tag == DT_RPATH) {
                hasOldPath = true;
                oldPath = entry.d_un.d_val;
            }
        }
    }
    if (hasStrings && (hasRunPath || hasOldPath))
        addRunPath(readText(source, strings + (hasRunPath ? runPath : oldPath)), module, folders);
}

FileLook lookAtOpen(int fd, const std::string& path, std::vector<std::string>* folders)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return {FileLook::Unseen, errno};
    if (!S_ISREG(st.st_mode))
        return {FileLook::Foreign};
    FileByteSource source(fd);
    ElfW(Ehdr) header;
    if (!source.read(0, &header, sizeof header))
        return readFailure();
    if (!ownHeader(header))
        return {FileLook::Foreign};
    std::vector<ElfW(Phdr)> programs(header.e_phnum);
    if (!source.read(header.e_phoff, programs.data(), programs.size() * sizeof(ElfW(Phdr))))
        return readFailure();
    if (!mappable(programs))
        return {FileLook::Foreign};
    if (folders)
        readRunPath(source, programs, path, *folders);
    return {FileLook::Sound};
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

// The files the loader's cache lists for a module name.
void addCachedFiles(const std::string& name, std::vector<std::string>& files)
{
    static const char kMagic[] = "glibc-ld.so.cache1.1";
    constexpr size_t kHeader = 48;
    constexpr size_t kEntry = 24;
    const int fd = ::open("/etc/ld.so.cache", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    std::string cache;
    if (::fstat(fd, &st) == 0 && st.st_size > off_t(kHeader) && st.st_size < kMaxCacheFile) {
        cache.resize(size_t(st.st_size));
        if (!FileByteSource(fd).read(0, cache.data(), cache.size()))
            cache.clear();
    }
    ::close(fd);
    if (cache.size() < kHeader || cache.compare(0, sizeof kMagic - 1, kMagic) != 0)
        return;
    uint32_t count;
    std::memcpy(&count, cache.data() + 20, sizeof count);
    for (size_t i = 0; i < count && kHeader + (i + 1) * kEntry <= cache.size(); ++i) {
        uint32_t key, value;
        std::memcpy(&key, cache.data() + kHeader + i * kEntry + 4, sizeof key);
        std::memcpy(&value, cache.data() + kHeader + i * kEntry + 8, sizeof value);
        if (key < cache.size() && value < cache.size() && std::strcmp(cache.c_str() + key, name.c_str()) == 0)
            files.push_back(cache.c_str() + value);
    }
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
    addCachedFiles(name, files);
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
    case ELIBBAD: return true;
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
    // A whole module of this machine: what kept the loader from it then (a mapping refused, no
    // memory for its records, its file not opened) was the system's.
    return err ? ERROR_OPEN_FAILED : ERROR_NOT_ENOUGH_MEMORY;
}

} // namespace plat
