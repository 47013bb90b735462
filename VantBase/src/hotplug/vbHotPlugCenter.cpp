/*
 * Keeps the process's table of hot-plug records, one per module path, reached by class id through
 * a second sorted table, and passes load and unload requests on to the hosts' callbacks. Table
 * lookups and changes run under m_sect. Most calls out to a record or callback drop that lock
 * first and hold the record or callback through a local reference. While started, the centre
 * listens on the hot-plug data message and a retry timer. On stop it drops retries and callbacks,
 * aborts downloads and lets the records go.
 */
#include "hotplug/vbHotPlugger.h"

#include "vbException.h"
#include "vbExceptionReport.h"

#include "plat/time.h"

#include <cstring>

const IID IID_vbHotPlugCenter = {0xE27BD244, 0xDD27, 0x422E, {0xAF, 0xD3, 0x18, 0x81, 0x82, 0xA4, 0x12, 0x22}};

// Within this file the message is built first and destroyed last; the centre takes its address
// only.
vbExtraDataMsg g_vbHotPlugDataMsg("KVX Vantrel HotPlug Message 2");
vbHotPlugCenter g_vbHotPlugCenter("KVX Vantrel HotPlug Center 2", vbEngineDeps());

// Binds the hold template to mainLockCbAdd and mainUnlockCbAdd; onStop and the list-wide
// AddPluginCb take it before m_sect.
class vbHotPlugCenter::MainCbAddHold
    : public vbHotPlugHold<vbHotPlugCenter, &vbHotPlugCenter::mainLockCbAdd, &vbHotPlugCenter::mainUnlockCbAdd> {
public:
    using vbHotPlugHold::vbHotPlugHold;
};

// The same for mainLockCbCall and mainUnlockCbCall, taken by fireAll only when its caller asks.
class vbHotPlugCenter::MainCbCallHold
    : public vbHotPlugHold<vbHotPlugCenter, &vbHotPlugCenter::mainLockCbCall, &vbHotPlugCenter::mainUnlockCbCall> {
public:
    using vbHotPlugHold::vbHotPlugHold;
};

namespace {

// Puts the message engine and the hot-plug data message ahead of the caller's dependencies, so
// both are dependencies of every centre built this way; two caller entries give a list of four.
vbEngineDeps centreDeps(const vbEngineDeps& deps)
{
    vbEngine* const first[] = {&g_vbVantMsgEngine, &g_vbHotPlugDataMsg};
    vbEngineDeps all;
    all.Init(first, 2);
    all.Add(deps.GetItems(), deps.GetSize());
    return all;
}

// These adapters let fireAll choose the callback method without repeating its loop.
void tellLoad(IvbHotPlugCb* cb, IvbHotPlugger* plugger, bool b) { cb->OnLoadPluginAsked(plugger, b); }
void tellUnload(IvbHotPlugCb* cb, IvbHotPlugger* plugger, bool b) { cb->OnUnloadPluginAsked(plugger, b); }

} // namespace

vbHotPlugCenter::vbHotPlugCenter(const char* label, const vbEngineDeps& deps)
    : vbEngine(vbEngineStartAuto, label, centreDeps(deps))
{
}

vbHotPlugCenter::~vbHotPlugCenter() { Destroy(); }

bool vbHotPlugCenter::GetInterface(const GUID& iid, void** ppv)
{
    if (iid == IID_vbHotPlugCenter) {
        *ppv = this;
        return true;
    }
    return vbEngine::GetInterface(iid, ppv);
}

// --- start and stop ---

void vbHotPlugCenter::onStart()
{
    // The data message reaches onReceiveExternalMsg and the timer runs onRetryTimer; onStop resets
    // both before it aborts downloads and releases records.
    m_dataCb.emplace(48, &g_vbHotPlugDataMsg, vbVANTDATACB(this, &vbHotPlugCenter::onReceiveExternalMsg), true);
    m_retryTimer.emplace(1000, vbVANTTIMERCB(this, &vbHotPlugCenter::onRetryTimer), false);
}

bool vbHotPlugCenter::onStop(bool bForce)
{
    {
        vbSectLock lock(&m_sect);
        m_retries.Empty();
    }
    {
        // The add hold comes before m_sect, the same order AddPluginCb uses.
        MainCbAddHold add(this);
        vbSectLock lock(&m_sect);
        m_callbacks.Empty();
    }
    m_retryTimer.reset();
    m_dataCb.reset();
    stopAllPlugDownload();
    {
        // The records go with the lock released: a last reference runs the record's destructor.
        vbArray<PluggerPtr> pluggers;
        {
            vbSectLock lock(&m_sect);
            pluggers = m_pluggers;
            m_ids.Empty();
            m_pluggers.Empty();
        }
    }
    vbSectLock lock(&m_sect);
    // Without bForce the stop succeeds only when no live plugger remains counted.
    return bForce || m_livePluggers == 0;
}

// --- record lookup ---

int vbHotPlugCenter::sortPlug(const PluggerPtr* a, const PluggerPtr* b)
{
    // Records sort by module path without regard to case; findPlug compares in the same order.
    return vbSortStringNC((*a)->m_modulePath, (*b)->m_modulePath);
}

int vbHotPlugCenter::findPlug(const PluggerPtr* element, const vbString& path)
{
    return vbSortStringNC((*element)->m_modulePath, path);
}

// Class ids sort by their raw bytes; sort and find compare alike, as a sorted lookup needs.
int vbHotPlugCenter::sortPlugId(const PlugId* a, const PlugId* b) { return std::memcmp(&a->clsid, &b->clsid, sizeof(GUID)); }

int vbHotPlugCenter::findPlugId(const PlugId* element, const GUID& clsid)
{
    return std::memcmp(&element->clsid, &clsid, sizeof(GUID));
}

// The caller holds m_sect. Class ids that share a module path share one record: a new clsid whose
// path is already known gets an id entry pointing at the existing record, and only an unknown path
// builds a new one.
vbHotPlugCenter::Plugger* vbHotPlugCenter::getPlugger(const GUID& clsid)
{
    int idPos = 0;
    if (const PlugId* id = m_ids.FindSorted<const GUID&>(clsid, findPlugId, &idPos))
        return id->plugger;
    const vbString path = vbGetModulePath(clsid);
    int pathPos = 1;
    Plugger* plugger = findPlugger(path, &pathPos);
    if (!plugger)
        plugger = newPlugger(path, clsid, pathPos);
    m_ids.Insert(idPos, PlugId{clsid, plugger});
    return plugger;
}

vbHotPlugCenter::Plugger* vbHotPlugCenter::findPlugger(const vbString& path, int* pPos)
{
    *pPos = 1;
    // An empty path matches nothing and leaves position 1, so each clsid without a module path
    // gets a record of its own at the front.
    if (path.IsEmpty())
        return nullptr;
    const PluggerPtr* found = m_pluggers.FindSorted<const vbString&>(path, findPlug, pPos);
    return found ? found->Get() : nullptr;
}

vbHotPlugCenter::Plugger* vbHotPlugCenter::newPlugger(const vbString& path, const GUID& clsid, int pos)
{
    PluggerPtr made;
    made = new Plugger(this, path, clsid);
    made->Release();
    // Create runs once made holds the record, before the record joins the table.
    made->Create();
    m_pluggers.Insert(pos, made);
    return made;
}

void vbHotPlugCenter::sortPlugPath()
{
    vbSectLock lock(&m_sect);
    // Insertion sort over the 1-based array. For paths b, a, c, the pass with i=2 swaps b and a,
    // and i=3 moves nothing. m_ids needs no change, because its entries hold record pointers, not
    // positions.
    for (int i = 2; i <= m_pluggers.GetLength(); ++i) {
        for (int j = i; j > 1 && sortPlug(&m_pluggers[j - 1], &m_pluggers[j]) > 0; --j) {
            PluggerPtr moved = m_pluggers[j];
            m_pluggers[j] = m_pluggers[j - 1];
            m_pluggers[j - 1] = moved;
        }
    }
}

// --- operations ---

vbPlugRet vbHotPlugCenter::PlugTypeStart(const vbString& plugTypeName, IvbHotPlugCb* cb)
{
    // An empty type name selects every record. The result is vbPlugUpdating if any record reported
    // it, else vbPlugReady.
    vbLock use(this);
    vbPlugRet ret = vbPlugReady;
    vbSectLock lock(&m_sect);
    for (int i = 1; i <= m_pluggers.GetLength(); ++i) {
        PluggerPtr plugger = m_pluggers[i];
        if (!plugTypeName.IsEmpty() && !plugger->HasPlugType(plugTypeName))
            continue;
        // UpdateIfAsked runs without m_sect; the local PluggerPtr keeps the record alive if the
        // table drops it meanwhile.
        lock.Unlock();
        if (plugger->UpdateIfAsked(cb, 1) == vbPlugUpdating)
            ret = vbPlugUpdating;
        lock.Lock(&m_sect);
    }
    return ret;
}

vbPlugRet vbHotPlugCenter::LoadPlugin(const GUID& clsid, IvbHotPlugCb* cb)
{
    vbLock use(this);
    PluggerPtr plugger;
    {
        vbSectLock lock(&m_sect);
        plugger = getPlugger(clsid);
    }
    // The record is found or made under the lock, but asked to update outside it.
    return static_cast<vbPlugRet>(plugger->UpdateIfAsked(cb, 1));
}

void vbHotPlugCenter::AddPluginCb(const GUID& clsid, IvbHotPlugCb* cb)
{
    vbLock use(this);
    PluggerPtr plugger;
    {
        vbSectLock lock(&m_sect);
        plugger = getPlugger(clsid);
    }
    plugger->AddPluginCb(cb);
}

void vbHotPlugCenter::AddPluginCb(IvbHotPlugCb* cb)
{
    vbLock use(this);
    MainCbAddHold add(this);
    vbSectLock lock(&m_sect);
    mainCleanCb();
    mainAddCb(cb);
}

void vbHotPlugCenter::mainCleanCb() { vbHotPlugCleanCb(m_callbacks); }

void vbHotPlugCenter::mainAddCb(IvbHotPlugCb* cb) { vbHotPlugAddCb(m_callbacks, cb); }

void vbHotPlugCenter::fireOnLoadPluginAsked(IvbHotPlugger* plugger, bool b, bool bLock)
{
    fireAll(bLock, tellLoad, plugger, b);
}

void vbHotPlugCenter::fireOnUnloadPluginAsked(IvbHotPlugger* plugger, bool b, bool bLock)
{
    fireAll(bLock, tellUnload, plugger, b);
}

void vbHotPlugCenter::fireAll(bool bLock, void (*tell)(IvbHotPlugCb* cb, IvbHotPlugger* plugger, bool b),
    IvbHotPlugger* plugger, bool b)
{
    // Each callback runs without m_sect. An entry that vbHotPlugGetCb cannot give is skipped, and
    // a CException from one callback is traced without stopping the rest.
    MainCbCallHold calls;
    if (bLock)
        calls.Lock(this);
    vbSectLock lock(&m_sect);
    for (int i = 1; i <= m_callbacks.GetLength(); ++i) {
        vbHotPlugCbPtr cb;
        if (!vbHotPlugGetCb(m_callbacks, i, &cb))
            continue;
        lock.Unlock();
        try {
            tell(cb, plugger, b);
        } catch (CException* e) {
            vbTraceException(e, true, "vbHotPlug", __LINE__);
        }
        lock.Lock(&m_sect);
    }
}

void vbHotPlugCenter::CheckPluginPath(const GUID& clsid, bool bFileChanged)
{
    vbLock use(this);
    PluggerPtr plugger;
    {
        vbSectLock lock(&m_sect);
        // Only a clsid already looked up has a record; an unknown one is not created here.
        const PlugId* id = m_ids.FindSorted<const GUID&>(clsid, findPlugId, nullptr);
        if (!id)
            return;
        plugger = id->plugger;
    }
    plugger->CheckPluginPath(bFileChanged);
}

void vbHotPlugCenter::stopAllPlugDownload()
{
    vbSectLock lock(&m_sect);
    for (int i = 1; i <= m_pluggers.GetLength(); ++i) {
        PluggerPtr plugger = m_pluggers[i];
        lock.Unlock();
        plugger->AbortDownload();
        lock.Lock(&m_sect);
    }
}

void vbHotPlugCenter::SetAppliWindow(bool bOffer, HWND hWnd)
{
    // Both accessors check that the engine is ready, then write or read the pair together under
    // m_sect; a null out pointer is skipped.
    CheckReady();
    vbSectLock lock(&m_sect);
    m_bAppliWindow = bOffer;
    m_hAppliWindow = hWnd;
}

void vbHotPlugCenter::GetAppliWindow(bool* pbOffer, HWND* phWnd) const
{
    CheckReady();
    vbSectLock lock(&m_sect);
    if (pbOffer)
        *pbOffer = m_bAppliWindow;
    if (phWnd)
        *phWnd = m_hAppliWindow;
}

// --- counters ---

// Counted under the centre's lock, on the message thread as well as on the caller's.
ULONG vbHotPlugCenter::GetUpdateCnt() const
{
    vbSectLock lock(&m_sect);
    return m_updateCnt;
}

ULONG vbHotPlugCenter::GetInUpdateCnt() const
{
    vbSectLock lock(&m_sect);
    return m_inUpdateCnt;
}

ULONG vbHotPlugCenter::GetInUpdateLastTick() const
{
    vbSectLock lock(&m_sect);
    return m_inUpdateTick;
}

void vbHotPlugCenter::InUpdateTickForce()
{
    vbSectLock lock(&m_sect);
    m_inUpdateTick = GetTickCount();
}

void vbHotPlugCenter::mainLockInUpdate()
{
    // Takes no lock itself. The tick moves on increment and decrement alike, so
    // GetInUpdateLastTick gives the time of the latest change to the count.
    ++m_inUpdateCnt;
    m_inUpdateTick = GetTickCount();
}

void vbHotPlugCenter::mainUnlockInUpdate()
{
    --m_inUpdateCnt;
    m_inUpdateTick = GetTickCount();
}

