/*
 * Implements file mappings over memory and file descriptors. CreateFileMappingA builds a
 * MappingObject, either unnamed (an anonymous memfd or a fresh descriptor of a regular file) or
 * named through findOrMakeNamed and a shared header, and stores it in the kernel handle table.
 * MapViewOfFileEx mmaps a range of that object's descriptor and records the view in an
 * address-keyed map, where each entry holds the mapping alive past the closing of its handle.
 * UnmapViewOfFile and FlushViewOfFile find views through that map, and every access to it is taken
 * under viewsMutex.
 */
#include "kernel/FileObject.h"
#include "kernel/FileSpace.h"
#include "kernel/NamedObjects.h"

#include "plat/errors.h"
#include "plat/mapping.h"
#include "security/SecurityMode.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// View offsets and fixed base addresses must be multiples of 64 KiB. For example, offset 0x10000
// is accepted, while 0x1000 fails with ERROR_MAPPED_ALIGNMENT.
constexpr uint64_t kGranularity = 65536;

// The object behind a mapping handle: a descriptor of the data, where they start in it and how
// far the mapping reaches. Named ones keep their name held.
class MappingObject final : public KernelObject, public SecuredObject {
public:
    MappingObject(int fd, off_t dataOffset, uint64_t size, bool writable, std::shared_ptr<NameHold> hold)
        : m_fd(fd), m_dataOffset(dataOffset), m_size(size), m_writable(writable), m_hold(std::move(hold))
    {
    }
    // The object owns m_fd and closes it here. The name hold goes when its last shared_ptr does.
    ~MappingObject() override { ::close(m_fd); }

    // Security is checked against the name file's descriptor when the mapping is named, and
    // against the data descriptor otherwise.
    int securityFd() const override { return m_hold ? m_hold->fd() : m_fd; }

    int fd() const { return m_fd; }
    off_t dataOffset() const { return m_dataOffset; }
    uint64_t size() const { return m_size; }
    bool writable() const { return m_writable; }

private:
    int m_fd;
    // For a named anonymous mapping this is kSharedDataOffset, where the data follow the header in
    // the name file. In every other case it is 0.
    off_t m_dataOffset;
    uint64_t m_size;
    bool m_writable;
    std::shared_ptr<NameHold> m_hold;
};

struct View {
    size_t length;
    std::shared_ptr<MappingObject> mapping; // a view keeps its mapping alive
};

std::mutex& viewsMutex()
{
    // Allocated with new and never deleted, so the object is not destroyed during static
    // destruction at exit.
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::map<uintptr_t, View>& views()
{
    static auto* map = new std::map<uintptr_t, View>;
    return *map;
}

// The last error is set only when a handle was made. A name that already existed still gives a
// handle, with ERROR_ALREADY_EXISTS.
HANDLE handleFor(std::shared_ptr<KernelObject> object, bool existed)
{
    HANDLE handle = kernelHandles().insert(std::move(object));
    if (handle)
        SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

// The file behind a file handle as a descriptor of our own, with its size.
int fileFor(HANDLE file, bool writable, uint64_t& fileSize)
{
    int source = fileDescriptorOf(file);
    if (source < 0)
        return -1;
    struct stat st;
    // Only regular files can back a mapping. Pipes, devices and folders are refused.
    if (fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    fileSize = uint64_t(st.st_size);
    // Reopened rather than duplicated, so the mapping has exactly the access it asks for.
    std::string self = "/proc/self/fd/" + std::to_string(source);
    int fd = ::open(self.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        vntSetLastErrorFromErrno(errno);
    return fd;
}

// A writable mapping has its file's blocks for all it reaches, holes included, and grows the file to
// its size; a read-only one cannot reach past the end.
bool fitFile(int fd, uint64_t fileSize, uint64_t size, bool writable)
{
    // A writable mapping reserves [0, size) and grows a shorter file. A read-only one must fit: a
    // 4096-byte file with size 8192 fails with ERROR_NOT_ENOUGH_MEMORY.
    if (writable)
        return reserveFileSpace(fd, 0, size);
    if (size <= fileSize)
        return true;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
}

std::shared_ptr<MappingObject> unnamedMapping(HANDLE hFile, uint64_t size, bool writable)
{
    int fd;
    if (hFile == INVALID_HANDLE_VALUE) {
        // Without a file, the data live in an anonymous memory file whose ftruncate to size gives
        // zeroed bytes. CreateFileMappingA has already refused a size of 0 here.
        fd = memfd_create("vnt-mapping", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, off_t(size)) != 0) {
            vntSetLastErrorFromErrno(errno);
            if (fd >= 0)
                ::close(fd);
            return nullptr;
        }
    } else {
        uint64_t fileSize = 0;
        fd = fileFor(hFile, writable, fileSize);
        if (fd < 0)
            return nullptr;
        // A size of 0 means the whole file, so an empty file fails with ERROR_FILE_INVALID. When
        // fitFile fails instead, it has set the error itself.
        if (size == 0)
            size = fileSize;
        if (size == 0 || !fitFile(fd, fileSize, size, writable)) {
            if (size == 0)
                SetLastError(ERROR_FILE_INVALID);
            ::close(fd);
            return nullptr;
        }
    }
    return std::make_shared<MappingObject>(fd, 0, size, writable, nullptr);
}

// A process's mapping object for a held name: its own descriptor of the data.
std::shared_ptr<KernelObject> mappingFromHold(std::shared_ptr<NameHold> hold)
{
    // The header was filled by whichever process created the name.
    const auto& m = hold->header().u.mapping;
    uint64_t size = m.size;
    bool writable = m.writable != 0;
    int fd;
    off_t offset = 0;
    if (m.fileBacked) {
        char path[sizeof m.path];
        std::memcpy(path, m.path, sizeof path);
        path[sizeof path - 1] = 0; // written by another process: never trusted to end
        // Another process named it: a FIFO or device must not block or take the terminal.
        fd = ::open(path, (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        struct stat st;
        if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd);
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        // O_NONBLOCK only guarded the open. It is cleared so later I/O on the regular file behaves
        // normally.
        if (fd >= 0)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    } else {
        // The data of an anonymous named mapping sit in the name file itself, past the header at
        // kSharedDataOffset.
        fd = ::dup(hold->fd());
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        offset = kSharedDataOffset;
    }
    if (fd < 0) {
        vntSetLastErrorFromErrno(errno);
        return nullptr;
    }
    struct stat st;
    // The file must hold offset + size bytes. A size of 0 is also taken as damage, since a creator
    // always records a nonzero size.
    if (fstat(fd, &st) != 0 || size == 0 || uint64_t(st.st_size) < size + uint64_t(offset)) {
        ::close(fd);
        SetLastError(ERROR_INVALID_HANDLE); // a damaged or shrunk name file
        return nullptr;
    }
    return std::make_shared<MappingObject>(fd, offset, size, writable, std::move(hold));
}

std::shared_ptr<KernelObject> namedMapping(HANDLE hFile, uint64_t size, bool writable, LPCSTR name,
    const SECURITY_ATTRIBUTES* sa, bool& existed)
{
    // Records the mapping in the shared header. Anonymous data get space reserved in the name
    // file. A file-backed mapping is recorded by the file's path, read back through /proc/self/fd,
    // which mappingFromHold in other processes reopens.
    auto init = [&](SharedHeader& header, int fd) {
        auto& m = header.u.mapping;
        m.writable = writable;
        if (hFile == INVALID_HANDLE_VALUE) {
            m.size = size;
            return reserveFileSpace(fd, kSharedDataOffset, size);
        }
        uint64_t fileSize = 0;
        int file = fileFor(hFile, writable, fileSize);
        if (file < 0)
            return false;
        bool ok = true;
        char path[PATH_MAX];
        std::string self = "/proc/self/fd/" + std::to_string(file);
        ssize_t length = readlink(self.c_str(), path, sizeof path - 1);
        if (size == 0)
            size = fileSize;
        if (size == 0) {
            SetLastError(ERROR_FILE_INVALID);
            ok = false;
        } else if (length <= 0 || size_t(length) >= sizeof m.path) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            ok = false;
        } else {
            ok = fitFile(file, fileSize, size, writable);
        }
        ::close(file);
        if (ok) {
            m.size = size;
            m.fileBacked = 1;
            std::memcpy(m.path, path, size_t(length));
        }
        return ok;
    };
    // Passing true lets the name be created, with permission bits derived from the security
    // attributes.
    return findOrMakeNamed(NamedKind::Mapping, name, true, modeFromSecurityAttributes(sa), init, mappingFromHold,
        existed);
}

} // namespace

} // namespace plat

using namespace plat;

HANDLE CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect,
    DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName)
{
    // Only the low byte carries the page protection, and higher flag bits are ignored.
    // PAGE_WRITECOPY yields a read-only mapping whose views can still be copy-on-write.
    DWORD protect = flProtect & 0xFF;
    if (protect != PAGE_READONLY && protect != PAGE_READWRITE && protect != PAGE_WRITECOPY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool writable = protect == PAGE_READWRITE;
    // For example, high 1 and low 0 give 4 GiB.
    const uint64_t size = uint64_t(dwMaximumSizeHigh) << 32 | dwMaximumSizeLow;
    if (hFile == INVALID_HANDLE_VALUE && size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A null or empty name makes an unnamed, process-local mapping.
    if (!lpName || !*lpName) {
        auto mapping = unnamedMapping(hFile, size, writable);
        return mapping ? handleFor(std::move(mapping), false) : nullptr;
    }
    bool existed = false;
    auto mapping = namedMapping(hFile, size, writable, lpName, lpFileMappingAttributes, existed);
    return mapping ? handleFor(std::move(mapping), existed) : nullptr;
}

HANDLE OpenFileMappingA(DWORD, BOOL, LPCSTR lpName)
{
    bool existed = false;
    // The access and inherit arguments are not used, and false forbids creating the name. Whether
    // views may write depends on the writable flag stored by the creator.
    auto mapping = findOrMakeNamed(NamedKind::Mapping, lpName, false, 0600, {}, mappingFromHold, existed);
    return mapping ? handleFor(std::move(mapping), false) : nullptr;
}

LPVOID MapViewOfFileEx(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
    DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap, LPVOID lpBaseAddress)
{
    auto mapping = kernelHandles().lookupAs<MappingObject>(hFileMappingObject);
    if (!mapping)
        return nullptr;
    const uint64_t offset = uint64_t(dwFileOffsetHigh) << 32 | dwFileOffsetLow;
    if (offset % kGranularity != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    // The offset must lie inside the mapping and the byte count must fit after it. With size
    // 0x20000 and offset 0x10000, a count of 0x10001 fails with ERROR_ACCESS_DENIED.
    if (offset >= mapping->size() || dwNumberOfBytesToMap > mapping->size() - offset) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // A count of 0 maps from the offset to the mapping's end.
    const size_t length = dwNumberOfBytesToMap ? dwNumberOfBytesToMap : size_t(mapping->size() - offset);
    // FILE_MAP_COPY without FILE_MAP_WRITE gives private writable pages, allowed even on a
    // read-only mapping. FILE_MAP_WRITE on a read-only mapping is refused.
    const bool copy = (dwDesiredAccess & FILE_MAP_COPY) && !(dwDesiredAccess & FILE_MAP_WRITE);
    const bool write = (dwDesiredAccess & FILE_MAP_WRITE) || copy;
    if (write && !mapping->writable() && !copy) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    int flags = copy ? MAP_PRIVATE : MAP_SHARED;
    if (lpBaseAddress) {
        if (reinterpret_cast<uintptr_t>(lpBaseAddress) % kGranularity != 0) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return nullptr;
        }
        // MAP_FIXED_NOREPLACE fails instead of replacing pages already mapped there. Kernels that
        // treat it as a hint may place the view elsewhere, which the address check below catches.
        flags |= MAP_FIXED_NOREPLACE;
    }
    void* address = mmap(lpBaseAddress, length, PROT_READ | (write ? PROT_WRITE : 0), flags, mapping->fd(),
        off_t(uint64_t(mapping->dataOffset()) + offset));
    if (address == MAP_FAILED || (lpBaseAddress && address != lpBaseAddress)) {
        if (address != MAP_FAILED)
            munmap(address, length);
        SetLastError(lpBaseAddress ? ERROR_INVALID_ADDRESS : vntWin32ErrorFromErrno(errno));
        return nullptr;
    }
    std::lock_guard lock(viewsMutex());
    // The entry holds the mapping, so closing its handle does not end the views.
    views()[reinterpret_cast<uintptr_t>(address)] = View{length, std::move(mapping)};
    return address;
}

LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
    DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap)
{
    return MapViewOfFileEx(hFileMappingObject, dwDesiredAccess, dwFileOffsetHigh, dwFileOffsetLow,
        dwNumberOfBytesToMap, nullptr);
}

BOOL UnmapViewOfFile(LPCVOID lpBaseAddress)
{
    View view;
    {
        std::lock_guard lock(viewsMutex());
        auto it = views().find(reinterpret_cast<uintptr_t>(lpBaseAddress));
        if (it == views().end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        // The entry is moved out under the lock, and munmap and any release of the mapping happen
        // after the lock is dropped.
        view = std::move(it->second);
        views().erase(it);
    }
    munmap(const_cast<LPVOID>(lpBaseAddress), view.length);
    return TRUE; // the mapping goes with the view if nothing else holds it
}

BOOL FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T dwNumberOfBytesToFlush)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(lpBaseAddress);
    uintptr_t start, end;
    {
        std::lock_guard lock(viewsMutex());
        // upper_bound and one step back give the last view starting at or before the address. An
        // address inside a view is therefore accepted, not just its base.
        auto it = views().upper_bound(address);
        if (it == views().begin()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        --it;
        end = it->first + it->second.length;
        if (address >= end) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        // A count of 0, or one running past the view, flushes to the view's end.
        if (dwNumberOfBytesToFlush != 0 && dwNumberOfBytesToFlush < end - address)
            end = address + dwNumberOfBytesToFlush;
        const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
        // msync needs a page-aligned start. With 4096-byte pages, 0x70001234 becomes 0x70001000.
        start = address & ~(page - 1);
    }
    if (msync(reinterpret_cast<void*>(start), end - start, MS_SYNC) != 0) {
        vntSetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

SIZE_T vntMappedViewCount()
{
    std::lock_guard lock(viewsMutex());
    // This is the number of views mapped and not yet unmapped.
    return views().size();
}
