// The icon holder: a download pointer with the wanted size, a callback and the animation phase.

#include "vbIcon.h"

#include "plat/resource.h"

namespace {

vbString resUrl(const char* name, HMODULE module) { return vbMakeResUrl(name, nullptr, module); }

} // namespace

// Holds only a size and a load callback. The URL is empty until a Set or SetUrl call.
vbIconPart::vbIconPart(vbWholeKey key, sIvbIconLoaded* cb, const CSize& size)
    : vbDnPtrPart(key, vbString(), vbIconObject::MakeKey(size.cx, size.cy)), m_size(size), m_pCb(cb)
{
}

vbIconPart::vbIconPart(vbWholeKey key, UINT id, const CSize& size, HMODULE module, vbDnPriority priority)
    : vbIconPart(key, MAKEINTRESOURCE(id), size, module, priority)
{
}

vbIconPart::vbIconPart(vbWholeKey key, const char* name, const CSize& size, HMODULE module, vbDnPriority priority)
    : vbDnPtrPart(key, resUrl(name, module), vbIconObject::MakeKey(size.cx, size.cy)), m_size(size),
      m_firstPriority(priority)
{
}

// Copies the download pointer and the size only. The callback is not taken from other.
vbIconPart::vbIconPart(vbWholeKey key, const vbIconPart& other) : vbDnPtrPart(key, other), m_size(other.m_size) {}

vbIconPart& vbIconPart::operator=(const vbIconPart& other)
{
    if (this != &other) {
        vbDnPtrPart::operator=(other);
        m_size = other.m_size;
        // The animation starts again from frame 0, and the copied URL is loaded at priority 1. The
        // callback is kept.
        resetPhase();
        AskLoad(vbDnPriority1);
    }
    return *this;
}

void vbIconPart::whole()
{
    vbDnPtrPart::whole();
    // The first load uses the priority given to the by-name constructor.
    AskLoad(m_firstPriority);
}

bool vbIconPart::operator==(const vbIconPart& other) const
{
    // Two holders match when the URL and the size match. The callback and the animation phase are
    // ignored.
    return GetUrl() == other.GetUrl() && m_size == other.m_size;
}

void vbIconPart::resetPhase()
{
    m_firstFrame = -1;
    m_lastStep = 0;
    m_frame = 0;
}

bool vbIconPart::setUrlSize(const vbString& url, const CSize& size, vbDnPriority priority)
{
    // When SetUrlKey answers false, the size is left unchanged and nothing is asked. The answer is
    // whether the current object is loaded.
    if (!SetUrlKey(url, vbIconObject::MakeKey(size.cx, size.cy)))
        return IsLoaded();
    m_size = size;
    return AskLoad(priority);
}

bool vbIconPart::Set(const vbIconPart& other, const CSize& size)
{
    *this = other;
    // The same size only asks the copied object to load. A different size unlinks, keeps the URL
    // and rekeys it for the new size.
    if (size == m_size)
        return AskLoad(vbDnPriority1);
    Unlink();
    SetUrlKey(GetUrl(), vbIconObject::MakeKey(size.cx, size.cy));
    m_size = size;
    return AskLoad(vbDnPriority1);
}

bool vbIconPart::Set(UINT id, const CSize& size, HMODULE module, vbDnPriority priority)
{
    return Set(MAKEINTRESOURCE(id), size, module, priority);
}

bool vbIconPart::Set(const char* name, const CSize& size, HMODULE module, vbDnPriority priority)
{
    return setUrlSize(resUrl(name, module), size, priority);
}

// Both these overloads keep the current size.
bool vbIconPart::Set(UINT id, HMODULE module, vbDnPriority priority) { return Set(MAKEINTRESOURCE(id), m_size, module, priority); }

bool vbIconPart::Set(const char* name, HMODULE module, vbDnPriority priority) { return Set(name, m_size, module, priority); }

bool vbIconPart::SetUrl(const vbString& url, vbDnPriority priority) { return setUrlSize(url, m_size, priority); }

bool vbIconPart::SetUrl(const vbString& url, const CSize& size, vbDnPriority priority)
{
    return setUrlSize(url, size, priority);
}

bool vbIconPart::SetSize(const CSize& size, vbDnPriority priority) { return setUrlSize(GetUrl(), size, priority); }

vbIconPart::operator HICON() const { return Get() ? Get()->GetHandle() : nullptr; }

bool vbIconPart::IsValid() const { return Get() && Get()->IsValid(); }

bool vbIconPart::IsAnimated() const { return Get() && Get()->IsAnimated(); }

vbIconPart& vbIconPart::WaitLoad(int timeOutMs, vbDnPriority)
{
    // The priority argument is ignored.
    vbDnPtrPart::WaitLoad(timeOutMs);
    return *this;
}

bool vbIconPart::DrawIcon(HDC hdc, const RECT& rect, WORD step, HBRUSH brush, int flags)
{
    vbIconObject* obj = Get();
    if (!obj)
        return false;
    // The frame advances once per new step value. For example, steps 5, 5, 6 advance it once, on
    // 6. Without an object, nothing changes.
    if (step != m_lastStep)
        ++m_frame;
    const bool drawn = obj->DrawIcon(hdc, rect, m_frame, m_firstFrame, brush, flags);
    m_lastStep = step;
    return drawn;
}

void vbIconPart::SetIconLoadedCB(sIvbIconLoaded* cb)
{
    // The object signals its holders under its pointer lock.
    vbPtrLock lock;
    // Without an object, the callback is swapped without any lock.
    if (vbIconObject* obj = Get())
        lock.Lock(static_cast<vbObject*>(obj));
    m_pCb = cb;
}

void vbIconPart::onSignal(int signal)
{
    // The base handles the signal first, then the callback, if any, is told.
    vbDnPtrPart::onSignal(signal);
    // Made only as a vbIcon.
    if (m_pCb)
        m_pCb->onIconLoaded(static_cast<vbIcon*>(this));
}

void vbIconPart::onLink()
{
    vbDnPtrPart::onLink();
    // A newly linked object starts its animation from frame 0.
    resetPhase();
}
