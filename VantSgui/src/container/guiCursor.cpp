/*
 * Wraps a Windows cursor handle in a downloadable object and gives callers a part that points at
 * one. guiCursorObject loads its HCURSOR from a module resource or from a file, and remembers
 * whether the handle is shared, so that only unshared handles are destroyed with the object.
 * guiCursorPart refers to such an object through a URL. Set and SetUrl build a resource URL and
 * ask for a load, while the id and name constructors only keep a pending name. The HICON
 * conversion resolves that pending name synchronously through loadNow when nothing is loaded yet,
 * and onSignal forwards completion to an optional callback.
 */
#include "guiCursor.h"

#include "guiBase.h"

#include "vbDnTempFile.h"

#include "plat/afxdll.h"
#include "plat/cursor.h"
#include "plat/resource.h"

const IID IID_guiCursorObject = {0x368F6B0E, 0x56F8, 0x4A72, {0x9A, 0x2E, 0xD6, 0x3E, 0xBC, 0x9A, 0xED, 0x39}};

void cbIguiCursorLoaded::onCursorLoaded(guiCursor*) { guiPurecall(); }

namespace {

HINSTANCE currentInstance() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }

} // namespace

// ---------------------------------------------------------------------------------------------

guiCursorObject::guiCursorObject(const vbString& url, int64_t key)
    : vbDnFileObject(url, key, "guiCursorObject", "Cursor", "a cursor file")
{
}

guiCursorObject::~guiCursorObject()
{
    // A handle loaded with LR_SHARED belongs to the system, so only handles this object loaded
    // unshared are destroyed.
    if (m_hCursor && !m_bShared)
        DestroyCursor(m_hCursor);
}

// Answers its own IID with itself and leaves every other IID to vbDnFileObject.
bool guiCursorObject::GetInterface(const GUID& iid, void** ppv)
{
    if (iid == IID_guiCursorObject) {
        *ppv = this;
        return true;
    }
    return vbDnFileObject::GetInterface(iid, ppv);
}

const GUID& guiCursorObject::GetClsId() const { return IID_guiCursorObject; }

// The cache is given a fixed 1024 bytes whatever the cursor's real size.
DWORD guiCursorObject::GetMemSizeForCache() const { return 1024; }

const char* guiCursorObject::GetDefaultResType() const { return RT_GROUP_CURSOR; }

// Only the default resource type is accepted: any non-null type fails at once. A null module or
// the current module instance loads with LR_SHARED, and any other module loads unshared.
bool guiCursorObject::LoadFromRes(vbDnData*, const char* name, const char* type, HINSTANCE module)
{
    if (type)
        return false;
    const bool shared = !module || module == currentInstance();
    auto handle = static_cast<HCURSOR>(
        LoadImageA(module, name, IMAGE_CURSOR, 0, 0, shared ? LR_SHARED | LR_DEFAULTSIZE : LR_DEFAULTSIZE));
    if (!handle)
        return false;
    m_hCursor = handle;
    m_bShared = shared;
    m_bAnimated = false;
    return true;
}

// A file-loaded cursor is never shared, and its animated flag comes from the path alone, through
// vbDnTempFile::IsAniPath.
bool guiCursorObject::LoadFromFile(vbDnData*, const vbString& path)
{
    auto handle = static_cast<HCURSOR>(LoadImageA(nullptr, path.c_str(), IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
    if (!handle)
        return false;
    m_hCursor = handle;
    m_bShared = false;
    m_bAnimated = vbDnTempFile::IsAniPath(path);
    return true;
}


// Before IsLoaded is true this returns null even when m_hCursor is already set.
HCURSOR guiCursorObject::GetHandle() const { return IsLoaded() ? m_hCursor : nullptr; }

bool guiCursorObject::IsValid() const { return GetHandle() != nullptr; }

// ---------------------------------------------------------------------------------------------

guiCursorPart::guiCursorPart(vbWholeKey key, cbIguiCursorLoaded* cb) : vbDnPtrPart(key), m_pCb(cb) {}

// The id and name constructors start no load; the name waits in m_pPending until loadNow resolves
// it.
guiCursorPart::guiCursorPart(vbWholeKey key, unsigned int id) : vbDnPtrPart(key) { setPending(MAKEINTRESOURCE(id)); }

guiCursorPart::guiCursorPart(vbWholeKey key, const char* name) : vbDnPtrPart(key) { setPending(name); }

guiCursorPart::guiCursorPart(vbWholeKey key, const guiCursorPart& other) : vbDnPtrPart(key, other) {}

// Copying a part also asks for its load at priority 1.
guiCursorPart& guiCursorPart::operator=(const guiCursorPart& other)
{
    vbDnPtrPart::operator=(other);
    AskLoad(vbDnPriority1);
    return *this;
}

// Only a copy has a URL by now.
void guiCursorPart::whole()
{
    vbDnPtrPart::whole();
    AskLoad(vbDnPriority1);
}

void guiCursorPart::setPending(const char* name)
{
    // A string name is copied into m_pendingName so the pointer outlives the caller's buffer; an
    // integer resource id is not a real string and is kept as the pointer value itself.
    if (name && !IS_INTRESOURCE(name)) {
        m_pendingName = name;
        m_pPending = m_pendingName.c_str();
    } else {
        m_pPending = name;
    }
}

void guiCursorPart::Set(unsigned int id, HINSTANCE module, vbDnPriority prio) { Set(MAKEINTRESOURCE(id), module, prio); }

void guiCursorPart::Set(const char* name, HINSTANCE module, vbDnPriority prio)
{
    SetUrl(vbMakeResUrl(name, nullptr, module), prio);
}

void guiCursorPart::SetUrl(const vbString& url, vbDnPriority prio)
{
    if (SetUrlKey(url, GetKey()))
        AskLoad(prio);
}

guiCursorPart::operator HICON() const
{
    // With nothing loaded, the pending name is loaded here on the calling thread; with no pending
    // name the result is null.
    if (!Get() && !const_cast<guiCursorPart*>(this)->loadNow())
        return nullptr;
    return Get() ? Get()->GetHandle() : nullptr;
}

bool guiCursorPart::IsValid() const { return Get() && Get()->IsValid(); }

bool guiCursorPart::IsAnimated() const { return Get() && Get()->IsAnimated(); }

// The priority argument is ignored.
guiCursorPart& guiCursorPart::WaitLoad(int timeout, vbDnPriority)
{
    vbDnPtrPart::WaitLoad(timeout);
    return *this;
}

void guiCursorPart::onSignal(int code)
{
    vbDnPtrPart::onSignal(code);
    // Made only as a guiCursor.
    if (m_pCb)
        m_pCb->onCursorLoaded(static_cast<guiCursor*>(this));
}

// Tries the current module instance first, then a null module. If both fail, an E_FAIL error is
// recorded, but the object is still marked loaded and the pending name is cleared, so a later
// conversion does not retry.
bool guiCursorPart::loadNow()
{
    if (!m_pPending)
        return false;
    SetUrlKey(vbMakeResUrl(m_pPending, nullptr, nullptr), GetKey());
    CreateObject();
    guiCursorObject* obj = Get();
    if (!obj->LoadFromRes(nullptr, m_pPending, nullptr, currentInstance())
        && !obj->LoadFromRes(nullptr, m_pPending, nullptr, nullptr))
        obj->SetDnError(E_FAIL, vbString("guiCursor resource ") + GetUrl() + " not found");
    obj->SetLoadedFlag();
    m_pPending = nullptr;
    m_pendingName.Empty();
    return true;
}
