/*
 * Implements the centre's per-module record: counting records live in the centre, registering
 * callbacks, reacting to a changed module registration, and the plain getters. Mutable state is
 * read and written under the centre lock, which is released before any callback is called, so a
 * listener can call back into the record. CheckPluginPath marks the record in update, tells every
 * listener to unload, takes the newly registered path and re-sorts the centre, then tells every
 * listener to load. Each change of the update flags is followed by updateBusyState, so the
 * centre's in-update count follows them. Public members first throw through checkDestroyed once
 * destruction has begun.
 */
#include "hotplug/vbHotPlugger.h"

#include "hotplug/vbHotPlugTrace.h"

#include "vbException.h"
#include "vbExceptionReport.h"

namespace {

// These broadcast adapters pass false, while AddPluginCb and tellLoadAlone pass true when they
// tell a single callback.
void tellUnload(IvbHotPlugCb* cb, IvbHotPlugger* plugger) { cb->OnUnloadPluginAsked(plugger, false); }
void tellLoad(IvbHotPlugCb* cb, IvbHotPlugger* plugger) { cb->OnLoadPluginAsked(plugger, false); }

} // namespace

vbHotPlugCenter::Plugger::Plugger(vbHotPlugCenter* centre, const vbString& modulePath, const GUID& clsid)
    : m_centre(centre), m_modulePath(modulePath), m_clsid(clsid)
{
    {
        vbSectLock lock(centreLock());
        // Decremented only by the destructor, under the same lock.
        ++m_centre->m_livePluggers;
    }
    vbHotPlugTrace(1, "vbHotPlugCenter::Plugger::Plugger(" + modulePath + ", id=" + vbString(clsid, true) + ") added");
}

vbHotPlugCenter::Plugger::~Plugger()
{
    // A record that outlives its centre (static destruction) leaves it alone.
    if (!m_centre->IsReady())
        return;
    // CbAddHold waits out any callback walk before the list is emptied. An exception is traced so
    // that the count below is still decremented.
    try {
        CbAddHold add(this);
        vbSectLock lock(centreLock());
        m_callbacks.Empty();
    } catch (CException* e) {
        vbTraceException(e, true, "vbHotPlug", __LINE__);
    }
    vbSectLock lock(centreLock());
    --m_centre->m_livePluggers;
    // With m_bDestroyed set, updateBusyState gives back a busy count still held and never takes a
    // new one.
    m_bDestroyed = true;
    updateBusyState();
}

void vbHotPlugCenter::Plugger::updateBusyState()
{
    // Idle means checked and in no update. For example, CheckPluginPath sets both update flags, so
    // idle is false and the count is taken once. Clearing the flags makes the record idle, and the
    // count is released once.
    const bool idle = m_bChecked && !m_bInUpdate && !m_bExternalUpdate;
    // m_bBusyCounted pairs each mainLockInUpdate with exactly one mainUnlockInUpdate, however
    // often this is called.
    if ((m_bDestroyed || idle) && m_bBusyCounted) {
        m_bBusyCounted = false;
        m_centre->mainUnlockInUpdate();
    } else if (!m_bDestroyed && !idle && !m_bBusyCounted) {
        m_bBusyCounted = true;
        m_centre->mainLockInUpdate();
    }
}

// --- the update decision ---

int vbHotPlugCenter::Plugger::tellLoadAlone(IvbHotPlugCb* cb, vbSectLock& lock)
{
    // With a null cb, nothing is told and the lock stays held. The answer is 0 in both cases.
    if (cb) {
        vbHotPlugAddCb(m_callbacks, cb);
        m_pFactory.Release();
        lock.Unlock();
        cb->OnLoadPluginAsked(this, true);
    }
    return 0;
}

void vbHotPlugCenter::Plugger::AddPluginCb(IvbHotPlugCb* cb)
{
    checkDestroyed("AddPluginCb");
    CbAddHold add(this);
    vbSectLock lock(centreLock());
    vbHotPlugAddCb(m_callbacks, cb);
    // The flag is read under the lock and the callback is called after the lock is released. A
    // callback added during an update is told to unload at once instead of loading.
    const bool bInUpdate = m_bInUpdate;
    lock.Unlock();
    if (bInUpdate)
        cb->OnUnloadPluginAsked(this, true);
    else
        cb->OnLoadPluginAsked(this, true);
}

void vbHotPlugCenter::Plugger::CheckPluginPath(bool bFileChanged)
{
    // A running update (own download or another party's) brings its own module path.
    vbSectLock lock(centreLock());
    if (m_bInUpdate)
        return;
    const vbString path = vbGetModulePath(m_clsid);
    // Paths are compared without regard to case.
    const bool samePath = vbSortStringNC(path, m_modulePath) == 0;
    if (samePath && !bFileChanged)
        return;
    vbHotPlugTrace(1, "vbHotPlugCenter::Plugger::CheckPluginPath(" + vbString(m_clsid, true) + ", " + m_modulePath +
            (samePath ? ") : module file registered again" : ") : module path has changed new path='" + path + "'"));
    // The flags are set before the lock is released, so AddPluginCb callers and a second
    // CheckPluginPath see the update at once.
    m_bExternalUpdate = true;
    m_bInUpdate = true;
    updateBusyState();
    lock.Unlock();
    // The update state ends whatever happens: a record left in it would refuse every load.
    struct EndUpdate {
        Plugger* p;
        ~EndUpdate()
        {
            vbSectLock lock(p->centreLock());
            p->m_bExternalUpdate = false;
            p->m_bInUpdate = false;
            p->updateBusyState();
        }
    } endUpdate{this};
    // tellAll may throw through checkDestroyed. EndUpdate's destructor still clears the flags in
    // that case.
    tellAll("CheckPluginPath", tellUnload);
    lock.Lock(centreLock());
    m_modulePath = path;
    // The centre is re-sorted because the record's path has just changed.
    m_centre->sortPlugPath();
    lock.Unlock();
    tellAll("CheckPluginPath", tellLoad);
}

void vbHotPlugCenter::Plugger::tellAll(const char* member,
    const std::function<void(IvbHotPlugCb* cb, IvbHotPlugger* plugger)>& tell)
{
    // Held for both lists, so no callback is added or removed during the whole walk.
    CbCallHold calls(this);
    for (vbHotPlugCbArray* list : {&m_callbacks, &m_centre->m_callbacks}) {
        vbSectLock lock(centreLock());
        // Indexes start at 1. The length is read again under the lock on each pass, so entries
        // added or removed between calls are followed.
        for (int i = 1; i <= list->GetLength(); ++i) {
            vbHotPlugCbPtr cb;
            if (!vbHotPlugGetCb(*list, i, &cb))
                continue;
            // The lock is released around each call, so a callback may call back into the record
            // or the centre.
            lock.Unlock();
            try {
                tell(cb, this);
            } catch (CException* e) {
                vbTraceException(e, true, "vbHotPlug", __LINE__);
            }
            // Raises the "destroyed plug" error, and ends the walk, when a callback destroyed the
            // record.
            checkDestroyed(member);
            lock.Lock(centreLock());
        }
    }
}

bool vbHotPlugCenter::Plugger::HasPlugType(const vbString& plugType)
{
    checkDestroyed("HasPlugType");
    vbSectLock lock(centreLock());
    // A linear, case-insensitive search with 1-based indexes.
    for (int i = 1; i <= m_plugTypes.GetLength(); ++i) {
        if (vbSortStringNC(m_plugTypes[i], plugType) == 0)
            return true;
    }
    return false;
}

// --- IvbHotPlugger ---

bool vbHotPlugCenter::Plugger::IsExternalUpdate() const
{
    checkDestroyed("IsExternalUpdate");
    vbSectLock lock(centreLock());
    return m_bExternalUpdate;
}

bool vbHotPlugCenter::Plugger::IsUpdate() const
{
    checkDestroyed("IsUpdate");
    vbSectLock lock(centreLock());
    return m_bInUpdate;
}

const GUID& vbHotPlugCenter::Plugger::GetClsId() const
{
    // The class id is read without the centre lock.
    checkDestroyed("GetClsId");
    return m_clsid;
}

vbString vbHotPlugCenter::Plugger::GetModulePath() const
{
    checkDestroyed("GetModulePath");
    vbSectLock lock(centreLock());
    return m_modulePath;
}
