#pragma once

// Counting and observing pointers over the object model.
//
// vbRefPtr / vbRefQIPtr own one COM reference to an interface. The observing pointers attach
// themselves to an object (its AddPtr), hear its signals and are let go of when it is destroyed:
// vbObsPtr and vbObsPtrExt hold no reference (the object may die under them, after which they
// observe nothing), vbObsRefPtr holds one while attached, and vbPtr holds one and stays attached
// through the object's Destroy. All are templates over the interface type T and its GUID; the
// work is done once, out of line, in vbObsPtrCore.
//
// An attached pointer is in its object's list only while its most-derived class is whole. The
// object signals the pointers of its list through their tables, and other walks of the list ask
// them for faces, from any thread; a pointer's table changes as each constructor of its class's
// chain begins and as each destructor ends. So no pointer class attaches itself: the classes of
// the family (vbObsPtrOwned, vbObsPtrExtPart, vbPtrPart and those that extend them) are parts,
// made only as the base of vbWhole<Part>, whose constructor attaches once the part is whole and
// whose destructor lets go before anything of the part goes. A part's constructor takes the key
// that only vbWhole gives, and names what to attach (attachWhenWhole); what else the whole pointer
// does once made, a part does in its own whole(). vbObsPtrExt and vbPtr are the wholes of their
// parts, declared as they are; a class that extends one extends its part and is declared as
// vbWhole of its own part. vbObsPtr and vbObsRefPtr are final classes of their own that keep the
// same order.

#include "vbObjects.h"

#include "plat/com.h"

#include <atomic>
#include <type_traits>
#include <utility>

// --- counted pointers ---

namespace vbImpl {
// Releases p, reporting instead of passing on what it throws.
VBAPI void releaseNoThrow(IUnknown* p, const char* file, int line) noexcept;
// The same for a class with several IUnknown faces (the streams), whose own Release is the one.
template <class T>
    requires(!std::is_convertible_v<T*, IUnknown*>)
void releaseNoThrow(T* p, const char* file, int line) noexcept
{
    try {
        p->Release();
    } catch (...) {
        reportCurrent(false, file, line);
    }
}
} // namespace vbImpl

template <class T, const IID* piid>
class vbRefPtr {
public:
    vbRefPtr() = default;
    vbRefPtr(T* p) : m_pObj(p)
    {
        if (p)
            p->AddRef();
    }
    vbRefPtr(const vbRefPtr& o) : vbRefPtr(o.m_pObj) {}
    ~vbRefPtr()
    {
        if (T* p = m_pObj) {
            m_pObj = nullptr;
            vbImpl::releaseNoThrow(p, __FILE__, __LINE__);
        }
    }

    // The new reference is taken before the old one goes, so assigning a pointer to itself is safe.
    vbRefPtr& operator=(T* p)
    {
        if (p)
            p->AddRef();
        T* old = m_pObj;
        m_pObj = nullptr;
        if (old)
            old->Release();
        m_pObj = p;
        return *this;
    }
    vbRefPtr& operator=(const vbRefPtr& o) { return *this = o.m_pObj; }

    // Clears the pointer and releases what it held; false when it was empty.
    bool Release()
    {
        T* p = m_pObj;
        if (!p)
            return false;
        m_pObj = nullptr;
        p->Release();
        return true;
    }

    // The inner pointer's address, for an out-parameter that a callee fills with a counted
    // reference. Refused when a reference is held, so that none is overwritten.
    T** Addr()
    {
        if (m_pObj)
            vbImpl::throwSys(E_FAIL, "T** vbRefPtr()::Addr(), pointer is not NULL !");
        return &m_pObj;
    }
    void** AddrV()
    {
        if (m_pObj)
            vbImpl::throwSys(E_FAIL, "T** vbRefPtr()::AddrV(), pointer is not NULL !");
        return reinterpret_cast<void**>(&m_pObj);
    }

    T* operator->() const
    {
        if (!m_pObj)
            vbImpl::throwSys(E_FAIL, "T* vbRefPtr()::operator->() const, pointer is NULL !");
        return m_pObj;
    }

    // A new instance of the class, asked for the template's interface.
    HRESULT CreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext)
    {
        if (m_pObj)
            vbImpl::throwSys(E_FAIL, "T** vbRefPtr()::CreateInstance(), pointer is not NULL !");
        HRESULT hr = ::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, *piid, reinterpret_cast<void**>(&m_pObj));
        if (FAILED(hr)) {
            m_pObj = nullptr;
            vbImpl::throwSys(hr,
                "Instruction '::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, *piid, (void**)&m_pObj)' failed !");
        }
        return hr;
    }

    operator T*() const { return m_pObj; }
    T* Get() const { return m_pObj; }
    bool IsNull() const { return m_pObj == nullptr; }

protected:
    T* m_pObj = nullptr;
};

template <class T, const IID* piid>
class vbRefQIPtr : public vbRefPtr<T, piid> {
public:
    vbRefQIPtr() = default;
    vbRefQIPtr(IUnknown* pObj, bool bThrow)
    {
        if (!pObj) {
            if (bThrow)
                vbImpl::throwSys(E_FAIL, "vbRefQIPtr() : pObj == NULL");
            return;
        }
        HRESULT hr = pObj->QueryInterface(*piid, reinterpret_cast<void**>(&this->m_pObj));
        if (FAILED(hr)) {
            this->m_pObj = nullptr;
            if (bThrow)
                vbImpl::throwSys(hr, "Instruction 'pObj->QueryInterface(*piid, (void **)&m_pObj)' failed !");
        }
    }
    using vbRefPtr<T, piid>::operator=;

    T* operator->() const
    {
        if (!this->m_pObj)
            vbImpl::throwSys(E_FAIL, "T* vbRefQIPtr()::operator->() const, pointer is NULL !");
        return this->m_pObj;
    }
};

// --- attached pointers ---

// The shared body of the attached pointers. The observed interface is kept as the object's
// answer to the template's GUID; the object itself as the IvbObject face it linked with.
class VBAPI vbObsPtrCore : public sIvbPtr {
public:
    bool GetInterface(const GUID& iid, const void** ppv) const override;
    bool GetInterface(const GUID& iid, void** ppv) override;
    bool HasObject(const IvbObject* p) override;
    bool _unlink(bool bSilent) override;
    void onSignal(int signal) override;
    void onLink() override;
    void onUnlink() override;
    void setNextPtr(sIvbPtr* p) override { m_pNext = p; }
    void setPrevPtr(sIvbPtr* p) override { m_pPrev = p; }
    sIvbPtr* _link(IvbObject* obj, sIvbPtr** head) override;
    void _unlinkFromList(sIvbPtr** head, vbSectLock* objectLock) override;
    sIvbPtr* GetNextPtr() override { return m_pNext; }
    bool IsToUnlinkOnDestroy() override { return m_bUnlinkOnDestroy; }
    void Lock() const override;
    void Unlock() const override;

    // A counted pointer to the observed object: true while it lives; out is left alone otherwise.
    template <class T, const IID* piid>
    bool GetRefPtr(vbRefPtr<T, piid>* out)
    {
        if (T* p = static_cast<T*>(refObserved(nullptr))) {
            *out = p;
            p->Release();
            return true;
        }
        return false;
    }

    // The receiver of the three notifications; null drops them. It may be set while the object
    // signals from another thread: each notification goes to the receiver of the moment.
    void SetCallback(sIvbPtrCb* cb) { m_pCb.store(cb, std::memory_order_release); }
    sIvbPtrCb* GetCallback() const { return m_pCb.load(std::memory_order_acquire); }
    // Whether an object is attached now.
    bool IsAttached();

protected:
    enum Kind { kObs, kObsRef, kObsExt, kPtr };
    vbObsPtrCore(Kind kind, const IID* piid, CCriticalSection* sect);
    ~vbObsPtrCore() = default;
    vbObsPtrCore(const vbObsPtrCore&) = delete;
    vbObsPtrCore& operator=(const vbObsPtrCore&) = delete;

    // Counted reference to the observed interface (null when none), taken under the section.
    void* refObserved(IvbObject** pObj);
    // The destructors' unlink: reports instead of passing on.
    void unlinkForDestroy() noexcept;
    // Attaches to obj through its AddPtr, or (null, refused) detaches; for assignments.
    void attach(IvbObject* obj, bool bThrow);
    const char* className() const;

    // Names the object that the whole pointer attaches to (null: none), from a part's constructor.
    void attachWhenWhole(IvbObject* obj, bool bThrow)
    {
        m_pWhenWhole = obj;
        m_bWhenWholeThrow = bThrow;
    }
    // The whole pointer is made: it attaches to the object named. A part that does more once made
    // hides this with its own, which calls its base's first.
    void whole()
    {
        if (IvbObject* obj = std::exchange(m_pWhenWhole, nullptr))
            attach(obj, m_bWhenWholeThrow);
    }
    // The whole pointer goes, or its making failed: it lets go first. A part that holds more hides
    // this with its own.
    void letGo() noexcept { unlinkForDestroy(); }

    CCriticalSection* m_pSect;
    void* m_pObs = nullptr;
    IvbObject* m_pObj = nullptr;
    sIvbPtr* m_pNext = nullptr;
    sIvbPtr* m_pPrev = nullptr;
    std::atomic<sIvbPtrCb*> m_pCb{nullptr};
    const IID* m_piid;
    Kind m_kind;
    bool m_bUnlinkOnDestroy;

private:
    IvbObject* m_pWhenWhole = nullptr;
    bool m_bWhenWholeThrow = true;
};

template <class T, const IID* piid>
class vbObsPtr;
template <class T, const IID* piid>
class vbObsRefPtr;

// The proof that a pointer part is made as a whole pointer: only the whole classes give it.
class vbWholeKey {
    vbWholeKey() {}
    template <class P>
    friend class vbWhole;
    template <class T, const IID* piid>
    friend class vbObsPtr;
    template <class T, const IID* piid>
    friend class vbObsRefPtr;
};

// The whole pointer of part P, the only class a pointer part is made as. Made with P's arguments
// (after the key) or as a copy; attached as P's constructors named once P is whole, and let go
// of before P goes.
template <class P>
class vbWhole final : public P {
public:
    template <class... A>
        requires(std::is_constructible_v<P, vbWholeKey, A...> && !(std::is_same_v<std::remove_cvref_t<A>, vbWhole> || ...))
    explicit(sizeof...(A) == 1) vbWhole(A&&... args) : P(vbWholeKey(), std::forward<A>(args)...)
    {
        made();
    }
    vbWhole(const vbWhole& other)
        requires std::is_constructible_v<P, vbWholeKey, const P&>
        : P(vbWholeKey(), other)
    {
        made();
    }
    ~vbWhole() { P::letGo(); }

    using P::operator=;
    vbWhole& operator=(const vbWhole& other) = default;

private:
    void made()
    {
        try {
            P::whole();
        } catch (...) {
            P::letGo();
            throw;
        }
    }
};

// An observing pointer part with its own section, which outlives the whole pointer's unlink.
template <class T, const IID* piid>
class vbObsPtrOwned : public vbObsPtrCore {
public:
    explicit vbObsPtrOwned(vbWholeKey, Kind kind = kObs) : vbObsPtrCore(kind, piid, &m_sect) {}

private:
    CCriticalSection m_sect;
};

// Observes without a reference.
template <class T, const IID* piid>
class vbObsPtr final : public vbObsPtrOwned<T, piid> {
public:
    explicit vbObsPtr(T* p = nullptr, bool bThrow = true) : vbObsPtrOwned<T, piid>(vbWholeKey())
    {
        if (p)
            p->AddPtr(this, bThrow);
    }
    ~vbObsPtr() { this->letGo(); }
};

// Observes with one counted reference while attached.
template <class T, const IID* piid>
class vbObsRefPtr final : public vbObsPtrOwned<T, piid> {
public:
    explicit vbObsRefPtr(T* p = nullptr, bool bThrow = true)
        : vbObsPtrOwned<T, piid>(vbWholeKey(), vbObsPtrCore::kObsRef)
    {
        if (p)
            p->AddPtr(this, bThrow);
    }
    ~vbObsRefPtr() { this->letGo(); }

    // Same identity (IUnknown) as p; with nothing observed, true exactly for null.
    bool IsSameObject(IUnknown* p)
    {
        vbSectLock lock(this->m_pSect);
        if (!this->m_pObs)
            return p == nullptr;
        if (!p)
            return false;
        vbRefQIPtr<IUnknown, &IID_IUnknown> mine(static_cast<T*>(this->m_pObs), false);
        vbRefQIPtr<IUnknown, &IID_IUnknown> other(p, false);
        return mine.Get() == other.Get();
    }
};

// The part of vbObsPtrExt, for classes that extend it: it observes without a reference under its
// owner's section, so that the owner, holding its section, sees a stable pointer.
template <class T, const IID* piid>
class vbObsPtrExtPart : public vbObsPtrCore {
public:
    vbObsPtrExtPart(vbWholeKey, CCriticalSection* ownerSection) : vbObsPtrCore(kObsExt, piid, ownerSection) {}

    // Attaches to p (leaving a previous object silently), or detaches for null or a refusal.
    vbObsPtrExtPart& operator=(T* p)
    {
        attach(p, false);
        return *this;
    }
};

// Observes without a reference under its owner's section; declared as it is, with that section.
template <class T, const IID* piid>
using vbObsPtrExt = vbWhole<vbObsPtrExtPart<T, piid>>;

// The part of vbPtr, for classes that extend it: an attached counted pointer that stays attached
// through the object's Destroy and keeps the object alive until it lets go. A copy shares the
// other's object.
template <class T, const IID* piid>
class vbPtrPart : public vbObsPtrCore {
public:
    explicit vbPtrPart(vbWholeKey) : vbObsPtrCore(kPtr, piid, nullptr) {}
    vbPtrPart(vbWholeKey key, T* p) : vbPtrPart(key) { attachWhenWhole(p, true); }
    vbPtrPart(vbWholeKey key, const vbPtrPart& o) : vbPtrPart(key) { attachWhenWhole(o.m_pObj, true); }

    vbPtrPart& operator=(T* p)
    {
        attach(p, true);
        return *this;
    }
    vbPtrPart& operator=(const vbPtrPart& o)
    {
        if (this != &o)
            attach(o.m_pObj, true);
        return *this;
    }

    T* operator->() const
    {
        if (!m_pObs)
            vbImpl::throwSys(E_FAIL, "T* vbPtr()::operator->() const, pointer is NULL !");
        return static_cast<T*>(m_pObs);
    }
    T* Get() const { return static_cast<T*>(m_pObs); }
};

// Attached counted pointer, declared as it is: empty, on an object or as a copy.
template <class T, const IID* piid>
using vbPtr = vbWhole<vbPtrPart<T, piid>>;
