// The heap interface, the named heap base and the two low-level heaps.

#include "vbHeap.h"

#include "plat/errors.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

// Interface id that vbBaseHeap::GetInterface compares against to hand out its sIvbHeap face.
const IID IID_sIvbHeap = {0xFFE49FAC, 0xA819, 0x41E8, {0xBE, 0xAA, 0x3E, 0x60, 0x5B, 0x67, 0x71, 0xE0}};

// --- sIvbHeap: unimplemented operations report the purecall error ---

void* sIvbHeap::Alloc(int, vbAllocMode) { vbPurecall(); }
void* sIvbHeap::ReAlloc(void*, int, vbAllocMode) { vbPurecall(); }
void sIvbHeap::Free(void*) { vbPurecall(); }
void sIvbHeap::Clear() { vbPurecall(); }
int sIvbHeap::GetSize(void*) const { vbPurecall(); }
int64_t sIvbHeap::GetSize() const { vbPurecall(); }
bool sIvbHeap::IsValid(void*) const { vbPurecall(); }
bool sIvbHeap::IsValid() const { vbPurecall(); }
bool sIvbHeap::Compact() { vbPurecall(); }
void sIvbHeap::DebugDump() const { vbPurecall(); }
void sIvbHeap::SetCleanerFct(vbBase*, vbHeapCleanerFct) { vbPurecall(); }
bool sIvbHeap::RequestCleanerToFreeBytes(int) { vbPurecall(); }

// --- vbBaseHeap ---

vbBaseHeap::vbBaseHeap(const char* name)
{
    // A null or empty name becomes "No name". Passing the name through "%s" keeps any percent sign
    // in it literal, and snprintf cuts the name to the size of m_name and always ends it with a
    // null.
    std::snprintf(m_name, sizeof m_name, "%s", name && *name ? name : "No name");
}

vbBaseHeap::~vbBaseHeap() = default;

// Any plain new expression for this class throws E_FAIL, so a heap has to live as a static, local
// or member object.
void* vbBaseHeap::operator new(size_t)
{
    vbImpl::throwSys(E_FAIL, "Do not use operator void *vbBaseHeap::operator new(unsigned int sz) !");
}

bool vbBaseHeap::GetInterface(const GUID& iid, const void** ppv) const
{
    return const_cast<vbBaseHeap*>(this)->GetInterface(iid, const_cast<void**>(ppv));
}

bool vbBaseHeap::GetInterface(const GUID& iid, void** ppv)
{
    // Only IID_sIvbHeap is answered here; every other id falls through to vbBase's lookup.
    if (iid == IID_sIvbHeap) {
        *ppv = static_cast<sIvbHeap*>(this);
        return true;
    }
    return vbBase::GetInterface(iid, ppv);
}

void vbBaseHeap::SetCleanerFct(vbBase* obj, vbHeapCleanerFct fct)
{
    // RequestCleanerToFreeBytes calls the cleaner only when the object and the member function are
    // both set, so a null for either turns the cleaner off.
    m_cleanerObj = obj;
    m_cleanerFct = fct;
}

bool vbBaseHeap::RequestCleanerToFreeBytes(int cByte)
{
    // Compacting comes first, and when it succeeds the cleaner is never asked. Otherwise the
    // cleaner's answer is returned as is, or false when none is set.
    if (Compact())
        return true;
    if (m_cleanerObj && m_cleanerFct)
        return (m_cleanerObj->*m_cleanerFct)(cByte);
    return false;
}

void vbBaseHeap::SetName(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // Unlike the constructor, the argument here is a format: the caller's arguments are formatted
    // into m_name, cut to its size.
    std::vsnprintf(m_name, sizeof m_name, fmt, args);
    va_end(args);
}

// --- vbllCrtHeap ---

vbllCrtHeap::vbllCrtHeap(bool, vbCtorMode mode)
{
    // The bool is not used. With any mode other than vbCtorCreate, Create must be called first,
    // because Alloc, ReAlloc and Free throw until then.
    if (mode == vbCtorCreate)
        Create();
}

vbllCrtHeap::~vbllCrtHeap() = default;

void* vbllCrtHeap::operator new(size_t)
{
    vbImpl::throwSys(E_FAIL, "Do not use operator void *vbllCrtHeap::operator new(unsigned int sz) !");
}

void vbllCrtHeap::Create() { m_bCreated = true; }

// Only the flag and the count are reset; blocks still handed out stay with the C runtime and are
// not freed here.
void vbllCrtHeap::Destroy()
{
    m_bCreated = false;
    m_cAlloc = 0;
}

void* vbllCrtHeap::Alloc(int cByte, vbOpMode mode)
{
    if (!m_bCreated)
        vbImpl::throwSys(E_FAIL, "vbllCrtHeap()::Alloc() : heap not created");
    // A size below 1 throws whatever the mode. Only a malloc failure follows the mode: it throws
    // with vbOpThrow and otherwise returns null.
    if (cByte < 1)
        vbImpl::throwSys(E_FAIL, "vbllCrtHeap()::Alloc(cByte=%d) : size to allocate is invalid", cByte);
    void* p = std::malloc(static_cast<size_t>(cByte));
    if (!p) {
        if (mode == vbOpThrow)
            vbImpl::throwSys(E_OUTOFMEMORY, "vbllCrtHeap()::Alloc(cByte=%d) : malloc failure", cByte);
        return nullptr;
    }
    // m_cAlloc counts live blocks. Alloc and a ReAlloc from null add one, and Free of a non-null
    // block takes one away.
    ++m_cAlloc;
    return p;
}

void* vbllCrtHeap::ReAlloc(void* p, int cByte, vbOpMode mode)
{
    if (!m_bCreated)
        vbImpl::throwSys(E_FAIL, "vbllCrtHeap()::ReAlloc() : heap not created");
    if (cByte < 1)
        vbImpl::throwSys(E_FAIL, "vbllCrtHeap()::ReAlloc(cByte=%d) : size to allocate is invalid", cByte);
    void* q = std::realloc(p, static_cast<size_t>(cByte));
    if (!q) {
        if (mode == vbOpThrow)
            vbImpl::throwSys(E_OUTOFMEMORY, "vbllCrtHeap()::ReAlloc(cByte=%d) : realloc failure", cByte);
        return nullptr;
    }
    // A null p makes this an allocation, so it counts as a new block. Moving an existing block
    // leaves the count unchanged, and on failure realloc leaves p valid.
    if (!p)
        ++m_cAlloc;
    return q;
}

void vbllCrtHeap::Free(void* p)
{
    if (!m_bCreated)
        vbImpl::throwSys(E_FAIL, "vbllCrtHeap()::Free() : heap not created");
    if (p) {
        std::free(p);
        --m_cAlloc;
    }
}

// --- vbllSysHeap ---

// Every block carries the links of the heap's block list, so that Destroy can give back what is
// left as a private system heap would; 16 bytes keep the caller's bytes 16-byte aligned.
// A multiple of 16 bytes: the block behind it stays aligned as malloc aligns the node.
struct alignas(16) vbllSysHeap::Node {
    // prev and next link the heap's live blocks, headed by m_first and newest first; prev is null
    // for the head.
    Node* prev;
    Node* next;
    // The size the caller asked for, without the node. takeKept matches it exactly, and release
    // weighs it against the kept-bytes budget.
    int64_t bytes;
};

namespace {
// A lock that is only taken when the heap serializes itself.
class OptionalLock {
public:
    // With on false no mutex is kept, so an unserialized heap never locks.
    OptionalLock(std::mutex& m, bool on) : m_m(on ? &m : nullptr)
    {
        if (m_m)
            m_m->lock();
    }
    ~OptionalLock()
    {
        if (m_m)
            m_m->unlock();
    }
    OptionalLock(const OptionalLock&) = delete;
    OptionalLock& operator=(const OptionalLock&) = delete;

private:
    std::mutex* m_m;
};
} // namespace

vbllSysHeap::vbllSysHeap(bool serialize, vbCtorMode mode) : m_bSerialize(serialize)
{
    if (mode == vbCtorCreate)
        Create();
}

vbllSysHeap::~vbllSysHeap() { Destroy(); }

void* vbllSysHeap::operator new(size_t)
{
    vbImpl::throwSys(E_FAIL, "Do not use operator void *vbllSysHeap::operator new(unsigned int sz) !");
}

void vbllSysHeap::Create()
{
    OptionalLock lock(m_lock, m_bSerialize);
    // A second Create on a live heap returns without resetting the list, so blocks already handed
    // out stay tracked.
    if (m_bCreated)
        return;
    m_cAlloc = 0;
    m_first = nullptr;
    m_bCreated = true;
}

void vbllSysHeap::Destroy()
{
    OptionalLock lock(m_lock, m_bSerialize);
    // Live blocks and kept blocks both go back to free, so every pointer a caller still holds is
    // invalid afterwards.
    Node* n = m_first;
    while (n) {
        Node* next = n->next;
        std::free(n);
        n = next;
    }
    for (Node* kept : m_kept)
        std::free(kept);
    m_kept.clear();
    m_keptBytes = 0;
    m_first = nullptr;
    m_cAlloc = 0;
    m_bCreated = false;
}

void vbllSysHeap::link(Node* n)
{
    n->prev = nullptr;
    n->next = m_first;
    if (m_first)
        m_first->prev = n;
    m_first = n;
}

// A head node has no prev, so m_first moves to its successor. n's own links are left stale until
// link overwrites them.
void vbllSysHeap::unlink(Node* n)
{
    if (n->prev)
        n->prev->next = n->next;
    else
        m_first = n->next;
    if (n->next)
        n->next->prev = n->prev;
}

void* vbllSysHeap::Alloc(int64_t cByte, vbOpMode mode)
{
    OptionalLock lock(m_lock, m_bSerialize);
    if (!m_bCreated)
        vbImpl::throwSys(E_FAIL, "vbllSysHeap()::Alloc() : heap not created");
    if (cByte < 1)
        vbImpl::throwSys(E_FAIL, "vbllSysHeap()::Alloc(cByte=%lld) : size to allocate is invalid",
            static_cast<long long>(cByte));
    // A kept block of exactly this size is reused first. Only when none matches is a new node
    // allocated, with room for the header plus cByte.
    Node* n = takeKept(cByte);
    if (!n)
        n = static_cast<Node*>(std::malloc(sizeof(Node) + static_cast<size_t>(cByte)));
    if (!n) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        if (mode == vbOpThrow)
            vbImpl::throwSys(HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY),
                "vbllSysHeap()::Alloc(cByte=%lld) : HeapAlloc failure", static_cast<long long>(cByte));
        return nullptr;
    }
    n->bytes = cByte;
    link(n);
    ++m_cAlloc;
    // The caller gets the address just past the node. Free and ReAlloc step back one Node to find
    // it, so only pointers from this heap may be passed to them.
    return n + 1;
}

vbllSysHeap::Node* vbllSysHeap::takeKept(int64_t cByte)
{
    // The search runs from the most recently kept block backwards, and std::next(it).base() gives
    // the forward iterator of the same element for erase. Example: with kept sizes 64, 128, 64 and
    // cByte 64, the last 64 is taken.
    for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
        Node* n = *it;
        if (n->bytes == cByte) {
            m_kept.erase(std::next(it).base());
            m_keptBytes -= cByte;
            return n;
        }
    }
    return nullptr;
}

void vbllSysHeap::release(Node* n)
{
    // A block is kept only when it is at least kKeptFrom bytes and the kept total stays within
    // kKeptBytes. Otherwise, or when the vector cannot grow, it is freed.
    if (n->bytes >= kKeptFrom && m_keptBytes + n->bytes <= kKeptBytes) {
        try {
            m_kept.push_back(n);
            m_keptBytes += n->bytes;
            return;
        } catch (const std::bad_alloc&) {
        }
    }
    std::free(n);
}

void* vbllSysHeap::ReAlloc(void* p, int64_t cByte, vbOpMode mode)
{
    // A null pointer goes to Alloc before the lock is taken, since Alloc locks the same
    // non-recursive mutex itself.
    if (!p)
        return Alloc(cByte, mode);
    OptionalLock lock(m_lock, m_bSerialize);
    if (!m_bCreated)
        vbImpl::throwSys(E_FAIL, "vbllSysHeap()::ReAlloc() : heap not created");
    if (cByte < 1)
        vbImpl::throwSys(E_FAIL, "vbllSysHeap()::ReAlloc(cByte=%lld) : size to allocate is invalid",
            static_cast<long long>(cByte));
    Node* old = static_cast<Node*>(p) - 1;
    // The node leaves the list before realloc may move it, so no neighbour points at a freed
    // address. If realloc fails, the old block is intact and is linked back.
    unlink(old);
    auto* n = static_cast<Node*>(std::realloc(old, sizeof(Node) + static_cast<size_t>(cByte)));
    if (!n) {
        link(old);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        if (mode == vbOpThrow)
            vbImpl::throwSys(HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY),
                "vbllSysHeap()::ReAlloc(cByte=%lld) : HeapReAlloc failure", static_cast<long long>(cByte));
        return nullptr;
    }
    // The count stays as it was, because one block replaced another; a resized block never passes
    // through the kept list.
    n->bytes = cByte;
    link(n);
    return n + 1;
}

void vbllSysHeap::Free(void* p)
{
    OptionalLock lock(m_lock, m_bSerialize);
    if (!m_bCreated)
        vbImpl::throwSys(E_FAIL, "vbllSysHeap()::Free() : heap not created");
    if (!p)
        return;
    Node* n = static_cast<Node*>(p) - 1;
    unlink(n);
    release(n);
    --m_cAlloc;
}
