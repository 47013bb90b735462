#include "kernel/NamedObjects.h"
#include "kernel/FileSpace.h"

#include "plat/errors.h"
#include "plat/folders.h"
#include "plat/named.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr uint32_t kMagic = 0x4A424F4E;

// Serialises this process's use of the names; recursive because dropping an object (and so its
// hold) can happen while a lookup holds it.
std::recursive_mutex& namesMutex()
{
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

struct Entry {
    NamedKind kind;
    std::weak_ptr<KernelObject> object;
};

// This process's live named objects, by folder and name (tests change the folder).
std::map<std::string, Entry>& registry()
{
    static auto* names = new std::map<std::string, Entry>;
    return *names;
}

constexpr const char* kNamesLock = ".names.lock";

// Whether fd is still the file at path: a names lock removed while a process waited for it is
// taken anew.
bool isFileAt(int fd, const std::string& path)
{
    struct stat open {};
    struct stat named {};
    return fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev
        && open.st_ino == named.st_ino;
}

// Excludes other processes from the folder's names while a name is looked up, made or
// removed. Taken under namesMutex(); a thread that holds it already does not take it again.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
    {
        if (t_depth++ > 0)
            return;
        const std::string path = folder + "/" + kNamesLock;
        for (;;) {
            m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            // The folder went with the lock, emptied by a start that failed: it is made again.
            if (m_fd < 0 && errno == ENOENT && ::mkdir(folder.c_str(), 0700) == 0)
                continue;
            if (m_fd < 0) {
                vntSetLastErrorFromErrno(errno);
                return;
            }
            while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
            if (isFileAt(m_fd, path))
                return;
            ::close(m_fd);
        }
    }
    ~FolderLock()
    {
        --t_depth;
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Whether this thread holds the folder's lock (here or further out); the last error says why not.
    bool held() const { return m_fd >= 0 || t_depth > 1; }

private:
    int m_fd = -1;
    static thread_local int t_depth;
};
thread_local int FolderLock::t_depth = 0;

// This process's holds, so that an end at once can still let go of them.
std::set<NameHold*>& holds()
{
    static auto* all = new std::set<NameHold*>;
    return *all;
}

// What the last making of a named object failed to make, under its own lock.
struct LastNotMade {
    std::mutex lock;
    NamedObjectNotMade what;
};

LastNotMade& lastNotMade()
{
    static auto* last = new LastNotMade;
    return *last;
}

uint64_t fnv1a(const std::string& text)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// The name's file in the folder: the user's id and the name, with every byte outside a safe set
// written as %XX; long names are cut and completed with a hash (the header keeps the full name).
std::string fileNameFor(const std::string& name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
            || c == '-') {
            escaped += char(c);
        } else {
            escaped += '%';
            escaped += hex[c >> 4];
            escaped += hex[c & 15];
        }
    }
    if (escaped.size() > 160) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "~%016llx", static_cast<unsigned long long>(fnv1a(name)));
        escaped = escaped.substr(0, 120) + suffix;
    }
    return std::string("n").append(std::to_string(getuid())).append(".").append(escaped);
}

// The names "Global\x" and "Local\x" mean x: all of a user's processes share one namespace.
std::string plainName(const char* name)
{
    std::string text(name);
    for (const char* prefix : {"Global\\", "Local\\"}) {
        size_t length = std::strlen(prefix);
        if (text.compare(0, length, prefix) == 0)
            return text.substr(length);
    }
    return text;
}

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

SharedHeader* mapHeader(int fd)
{
    void* address = mmap(nullptr, sizeof(SharedHeader), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return address == MAP_FAILED ? nullptr : static_cast<SharedHeader*>(address);
}

// What another process wrote is checked before it is trusted.
bool headerNames(const SharedHeader& header, const std::string& name)
{
    return header.magic == kMagic && header.nameLength == name.size() && header.nameLength < sizeof header.name
        && std::memcmp(header.name, name.data(), name.size()) == 0;
}

} // namespace

std::string nameFilePath(const std::string& folder, const char* name)
{
    return folder + "/" + fileNameFor(plainName(name));
}

NameHold::NameHold(int fd, SharedHeader* header, std::string path)
    : m_fd(fd), m_header(header), m_path(std::move(path))
{
    holds().insert(this);
}

NameHold::~NameHold()
{
    std::lock_guard lock(namesMutex());
    holds().erase(this);
    FolderLock folder(folderOf(m_path));
    munmap(m_header, sizeof(SharedHeader));
    // Nobody else holds it: the object ends with this hold.
    if (!m_letGo && flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(m_path.c_str());
    ::close(m_fd);
}

SharedLock::SharedLock(pthread_mutex_t& mutex) : m_mutex(mutex)
{
    if (pthread_mutex_lock(&m_mutex) == EOWNERDEAD)
        pthread_mutex_consistent(&m_mutex); // a holder died: the state it guards is whole words
}

SharedLock::~SharedLock() { pthread_mutex_unlock(&m_mutex); }

void initSharedMutex(pthread_mutex_t& mutex, bool recursive)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    if (recursive)
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

namespace {

// findOrMakeNamed's work; notMade is set to what could not be had when it fails.
std::shared_ptr<KernelObject> findOrMake(NamedKind kind, const char* rawName, bool create, mode_t mode,
    const InitNamed& init, const MakeNamed& make, bool& existed, std::string& notMade)
{
    existed = false;
    if (!rawName || !*rawName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string name = plainName(rawName);
    if (name.empty() || name.size() >= sizeof(SharedHeader::name)) {
        SetLastError(name.empty() ? ERROR_INVALID_NAME : ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    const std::string folder = vantrelFolder(Folder::Runtime, true);
    if (folder.empty())
        return nullptr;

    std::lock_guard lock(namesMutex());
    const std::string key = folder + "/" + name;
    auto& names = registry();
    auto found = names.find(key);
    if (found != names.end()) {
        if (auto alive = found->second.object.lock()) {
            if (found->second.kind != kind) {
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            existed = true;
            return alive;
        }
        names.erase(found);
    }

    FolderLock folderLock(folder);
    if (!folderLock.held()) {
        notMade = kNamesLock;
        return nullptr;
    }
    const std::string path = nameFilePath(folder, rawName);
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), mode);
    if (fd < 0) {
        vntSetLastErrorFromErrno(errno);
        return nullptr;
    }
    const bool fresh = flock(fd, LOCK_EX | LOCK_NB) == 0;
    SharedHeader* header = nullptr;
    auto fail = [&](DWORD error) -> std::shared_ptr<KernelObject> {
        if (header)
            munmap(header, sizeof(SharedHeader));
        if (fresh)
            ::unlink(path.c_str()); // nobody else holds it
        ::close(fd);
        SetLastError(error);
        return nullptr;
    };
    if (fresh) {
        // A new object, or the stale file of one whose holders are all gone.
        if (!create)
            return fail(ERROR_FILE_NOT_FOUND);
        if (ftruncate(fd, 0) != 0 || ftruncate(fd, kSharedDataOffset) != 0 || fchmod(fd, mode) != 0)
            return fail(vntWin32ErrorFromErrno(errno));
        // The header is written by every holder; a mapping reserves its data itself.
        if (!reserveFileSpace(fd, 0, sizeof(SharedHeader)))
            return fail(GetLastError());
        header = mapHeader(fd);
        if (!header)
            return fail(vntWin32ErrorFromErrno(errno));
        header->kind = uint32_t(kind);
        header->nameLength = uint32_t(name.size());
        std::memcpy(header->name, name.data(), name.size());
        initSharedMutex(header->lock, false);
        if (!init(*header, fd))
            return fail(GetLastError());
        header->magic = kMagic;
        flock(fd, LOCK_SH); // under the folder lock, so nobody sees it unheld meanwhile
    } else {
        while (flock(fd, LOCK_SH) != 0 && errno == EINTR) {
        }
        struct stat st;
        if (fstat(fd, &st) != 0 || st.st_size < off_t(sizeof(SharedHeader)))
            return fail(ERROR_INVALID_HANDLE);
        header = mapHeader(fd);
        if (!header)
            return fail(vntWin32ErrorFromErrno(errno));
        if (!headerNames(*header, name) || header->kind != uint32_t(kind))
            return fail(ERROR_INVALID_HANDLE);
    }
    auto object = make(std::make_shared<NameHold>(fd, header, path));
    if (!object)
        return nullptr;
    names[key] = Entry{kind, object};
    existed = !fresh;
    return object;
}

} // namespace

std::shared_ptr<KernelObject> findOrMakeNamed(NamedKind kind, const char* rawName, bool create, mode_t mode,
    const InitNamed& init, const MakeNamed& make, bool& existed)
{
    std::string notMade = rawName ? plainName(rawName) : std::string();
    auto object = findOrMake(kind, rawName, create, mode, init, make, existed, notMade);
    if (!create)
        return object;
    const DWORD error = GetLastError();
    LastNotMade& last = lastNotMade();
    std::lock_guard lock(last.lock);
    last.what = object ? NamedObjectNotMade{} : NamedObjectNotMade{notMade, vantrelFolder(Folder::Runtime, false), error};
    return object;
}

NamedObjectNotMade lastNamedObjectNotMade()
{
    LastNotMade& last = lastNotMade();
    std::lock_guard lock(last.lock);
    return last.what;
}

namespace {

// Lets go of one hold for an end at once, under the folder's lock. Held by another process too, its
// lock goes, so that the last other holder removes the file; held by this process alone, its file
// is removed when removeAlone says so, else it stays held.
void letGoOf(NameHold& hold, bool removeAlone)
{
    FolderLock folder(folderOf(hold.path()));
    if (!folder.held())
        return;
    const bool alone = flock(hold.fd(), LOCK_EX | LOCK_NB) == 0;
    if (alone && !removeAlone) {
        flock(hold.fd(), LOCK_SH | LOCK_NB);
        return;
    }
    if (alone)
        ::unlink(hold.path().c_str());
    else
        flock(hold.fd(), LOCK_UN);
    hold.markLetGo();
}

} // namespace

void letGoOfNamedObjects()
{
    std::lock_guard lock(namesMutex());
    // The objects that others hold go first: a process that waits for this one's end by one that
    // it alone holds (a start that waits for it to go) finds the others let go of by then.
    for (const bool removeAlone : {false, true})
        for (NameHold* hold : holds())
            if (!hold->isLetGo())
                letGoOf(*hold, removeAlone);
}

int removeUnheldNamedObjects(const char* namePrefix)
{
    const std::string folder = vantrelFolder(Folder::Runtime, false);
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        return 0;
    const std::string start = fileNameFor(plainName(namePrefix));
    std::lock_guard lock(namesMutex());
    // Every opening of a name takes this lock first: none can come to hold a file between its
    // check and its removal.
    FolderLock folderLock(folder);
    if (!folderLock.held())
        return 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string path = folder + "/" + entry->d_name;
        if (std::strncmp(entry->d_name, start.c_str(), start.size()) != 0)
            continue;
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Each holder keeps a shared lock, and the kernel dropped those of the processes gone.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

void removeUnusedNamesLock()
{
    const std::string folder = vantrelFolder(Folder::Runtime, false);
    // A folder never made holds no lock, nor gets one here.
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        return;
    std::lock_guard lock(namesMutex());
    FolderLock folderLock(folder);
    if (!folderLock.held())
        return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    bool alone = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        alone = alone && (name == "." || name == ".." || name == kNamesLock);
    }
    ::closedir(dir);
    // Removed while held: a process that waits for it meanwhile takes a new one (FolderLock).
    if (alone)
        ::unlink((folder + "/" + kNamesLock).c_str());
}

} // namespace plat
