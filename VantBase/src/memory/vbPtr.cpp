/*
 * Implements the core shared by every observing pointer kind: a pointer holds an IvbObject, the
 * interface it got for m_piid, and its place in the object's doubly linked pointer list. Attaching
 * runs attach, then the object's AddPtr, then _link; detaching runs _unlink, then the object's
 * RemovePtr, then _unlinkFromList. kObsRef and kPtr pointers hold a counted reference from _link
 * until _unlinkFromList. The optional section m_pSect guards reads of m_pObj, and it is never held
 * while the object is called, because the object's lock always comes first.
 */
#include "vbPtr.h"

#include "plat/errors.h"

namespace vbImpl {

// Lets destructors and cleanup paths drop a reference without an exception escaping; the failure
// is reported with the caller's file and line.
void releaseNoThrow(IUnknown* p, const char* file, int line) noexcept
{
    try {
        p->Release();
    } catch (...) {
        reportCurrent(false, file, line);
    }
}

} // namespace vbImpl

// Every kind but kPtr is marked for unlinking when its object is destroyed; the object's
// removeAllPtr reads this through IsToUnlinkOnDestroy.
vbObsPtrCore::vbObsPtrCore(Kind kind, const IID* piid, CCriticalSection* sect)
    : m_pSect(sect), m_piid(piid), m_kind(kind), m_bUnlinkOnDestroy(kind != kPtr)
{
}

const char* vbObsPtrCore::className() const
{
    switch (m_kind) {
    case kObs:
        return "vbObsPtr";
    case kObsRef:
        return "vbObsRefPtr";
    case kObsExt:
        return "vbObsPtrExt";
    case kPtr:
        break;
    }
    return "vbPtr";
}

bool vbObsPtrCore::GetInterface(const GUID& iid, const void** ppv) const
{
    return const_cast<vbObsPtrCore*>(this)->GetInterface(iid, const_cast<void**>(ppv));
}

bool vbObsPtrCore::GetInterface(const GUID& iid, void** ppv)
{
    if (iid == IID_sIvbPtr || iid == IID_sIvbBase) {
        *ppv = static_cast<sIvbPtr*>(this);
        return true;
    }
    if (iid == IID_sIvbLock) {
        *ppv = static_cast<sIvbLock*>(this);
        return true;
    }
    return false;
}

void vbObsPtrCore::Lock() const
{
    if (m_pSect)
        m_pSect->Lock();
}

void vbObsPtrCore::Unlock() const
{
    if (m_pSect)
        m_pSect->Unlock();
}

bool vbObsPtrCore::HasObject(const IvbObject* p)
{
    vbSectLock lock;
    if (m_pSect)
        lock.Lock(m_pSect);
    // A null argument asks whether the pointer is detached.
    if (!p)
        return m_pObj == nullptr;
    return m_pObj == p;
}

bool vbObsPtrCore::IsAttached()
{
    vbSectLock lock;
    if (m_pSect)
        lock.Lock(m_pSect);
    return m_pObj != nullptr;
}

// The reference is taken under the section, so the object cannot go while the caller uses the
// result. The caller must Release it. When detached, null is returned and no reference is taken.
void* vbObsPtrCore::refObserved(IvbObject** pObj)
{
    vbSectLock lock;
    if (m_pSect)
        lock.Lock(m_pSect);
    if (!m_pObj)
        return nullptr;
    m_pObj->AddRef();
    if (pObj)
        *pObj = m_pObj;
    return m_pObs;
}

bool vbObsPtrCore::_unlink(bool bSilent)
{
    if (m_kind == kPtr) {
        // The pointer's own reference keeps the object alive through the call.
        IvbObject* obj = m_pObj;
        if (!obj)
            return false;
        obj->RemovePtr(this, bSilent);
        return true;
    }
    // A counted reference taken under the section, which is left before the object is called:
    // the object's lock always comes before the pointer's.
    IvbObject* obj = nullptr;
    if (!refObserved(&obj))
        return false;
    struct Drop {
        IvbObject* o;
        ~Drop() { vbImpl::releaseNoThrow(o, __FILE__, __LINE__); }
    } drop{obj};
    obj->RemovePtr(this, bSilent);
    return true;
}

sIvbPtr* vbObsPtrCore::_link(IvbObject* obj, sIvbPtr** head)
{
    // Counted kinds take their reference before the interface is queried and give it back on every
    // failure path, so a failed link leaves the count as it found it.
    const bool counted = m_kind == kObsRef || m_kind == kPtr;
    if (counted)
        obj->AddRef();
    void* pv = nullptr;
    bool found = false;
    try {
        found = obj->GetInterface(*m_piid, &pv);
    } catch (...) {
        if (counted)
            obj->Release();
        throw;
    }
    if (!found) {
        if (counted)
            obj->Release();
        vbImpl::throwSys(E_NOINTERFACE, "%s()::_link() : can't get desired interface from pObj", className());
    }
    m_pObs = pv;
    m_pObj = obj;
    m_pPrev = nullptr;
    // The pointer goes in at the head; the previous head is returned.
    sIvbPtr* old = *head;
    // The neighbours by name, as the object does (vbObjects.cpp): their owners may be making or
    // destroying them meanwhile.
    if (old)
        static_cast<vbObsPtrCore*>(old)->vbObsPtrCore::setPrevPtr(this);
    m_pNext = old;
    *head = this;
    return old;
}

void vbObsPtrCore::_unlinkFromList(sIvbPtr** head, vbSectLock* objectLock)
{
    if (m_pNext)
        static_cast<vbObsPtrCore*>(m_pNext)->vbObsPtrCore::setPrevPtr(m_pPrev);
    if (m_pPrev)
        static_cast<vbObsPtrCore*>(m_pPrev)->vbObsPtrCore::setNextPtr(m_pNext);
    else if (*head == this)
        *head = m_pNext;
    // The fields are cleared before the reference is dropped. For counted kinds, the object lock
    // is left first because Release may free the object; a null objectLock means no lock is left.
    IvbObject* obj = m_pObj;
    m_pObs = nullptr;
    m_pObj = nullptr;
    m_pNext = nullptr;
    m_pPrev = nullptr;
    if (m_kind == kObsRef || m_kind == kPtr) {
        // Out of the object's lock before the reference goes: the Release may free the object.
        if (objectLock)
            objectLock->Unlock();
        obj->Release();
    }
}

void vbObsPtrCore::onSignal(int signal)
{
    if (sIvbPtrCb* cb = GetCallback())
        cb->onPtrSignal(this, signal);
}

void vbObsPtrCore::onLink()
{
    if (sIvbPtrCb* cb = GetCallback())
        cb->onPtrLink(this);
}

void vbObsPtrCore::onUnlink()
{
    if (sIvbPtrCb* cb = GetCallback())
        cb->onPtrUnlink(this);
}

void vbObsPtrCore::unlinkForDestroy() noexcept
{
    try {
        _unlink(false);
    } catch (...) {
        vbImpl::reportCurrent(false, __FILE__, __LINE__);
    }
}

void vbObsPtrCore::attach(IvbObject* obj, bool bThrow)
{
    // A null object, or an AddPtr that refuses without throwing, leaves the pointer detached from
    // whatever it held before.
    if (obj && obj->AddPtr(this, bThrow))
        return;
    _unlink(false);
}
