// The download centre as an engine: its faces, its start and stop, the requests (ask, wait,
// cancel), the parked pointers, the settings and the counters. Task lists and workers are in
// vbDnCenterTasks.cpp and vbDnCenterThread.cpp, the cache and the dialog state in
// vbDnCenterCache.cpp.

#include "vbDnCenter.h"

#include "download/vbDnCenterParts.h"
#include "vbDnPlugin.h"
#include "vbException.h"
#include "vbExceptionReport.h"
#include "vbLog.h"
#include "vbHotPlug.h"
#include "vbThread.h"

#include "plat/thread.h"
#include "plat/time.h"

#include <limits>

const IID IID_vbDnCenter = {0x74C1C7F0, 0xEE3E, 0x4695, {0xAA, 0xA4, 0x24, 0x08, 0xDE, 0x70, 0x06, 0xDA}};

namespace {

// How long a wait for an operation's end goes before its caller looks at the object again.
constexpr DWORD kDoneStep = 2000;

vbEngineDeps centerDeps(const vbEngineDeps& deps)
{
    vbEngine* const first[] = {&g_vbThreadCenter};
    vbEngineDeps all;
    all.Init(first, 1);
    all.Add(deps.GetItems(), deps.GetSize());
    return all;
}

} // namespace

vbDnCenter::vbDnCenter(const char* label, const vbEngineDeps& deps)
    : vbEngine(vbEngineStartOnDemand, label, centerDeps(deps))
{
}

vbDnCenter::~vbDnCenter()
{
    stopForGood();
    endWorkers(std::numeric_limits<int64_t>::max());
    for (ThreadRec& rec : m_threads) {
        delete rec.thread;
        rec.thread = nullptr;
    }
    cacheClear();
}

// Which ends reach the wait for the workers with one busy. The program's end does not when it is
// the engines' last user: endDownloads stops the centre first, or ends the process at once and
// leaves behind the workers that did not stop. The process's end does otherwise: a test
// program's or a plug-in host's, whose last use of the engines forced their stop beside the
// worker, and the program's while an object of it or a plug-in's module still holds a use. The
// program's centre ends here at the library's unload, and so does a test's own centre that the
// test ends. Here the wait is bounded as the program's end bounds a stopped download.
bool vbDnCenter::End()
{
    stopForGood();
    if (endWorkers(vbDnCenterParts::now() + kStallAfter + kEndMargin))
        return true;
    LONG left = 0;
    {
        vbSectLock lock(&m_sect);
        left = m_threadCnt;
    }
    vbRelOutput(vbString("vbDnCenter::End() : ") + vbString(left) + " worker(s) not ended " +
            vbString(static_cast<LONG>((kStallAfter + kEndMargin) / 1000)) + " seconds after the stop are left behind",
        true);
    return false;
}

void vbDnCenter::stopForGood()
{
    {
        vbSectLock lock(&m_sect);
        m_bEnding = true;
    }
    Destroy();
    watchEnd();
}

bool vbDnCenter::endWorkers(int64_t until)
{
    // A worker that a forced stop let go of is no longer its thread base's: it ends when its task
    // does, and tells the centre so. Its record and the centre stay until it has.
    if (!waitWorkersEnded(until))
        return false;
    for (ThreadRec& rec : m_threads)
        if (rec.thread && !endWorker(rec.thread, until))
            return false;
    return true;
}

bool vbDnCenter::endWorker(Thread* th, int64_t until)
{
    // The wait for a worker gives up after about two seconds, and one still being made then (the
    // watch may make one after a forced stop) starts later: its object goes only once it is gone.
    for (bool told = false;; told = true) {
        try {
            th->Destroy();
            return true;
        } catch (CException* e) {
            if (told)
                e->Delete();
            else
                vbTraceException(e, true, __FILE__, __LINE__);
        } catch (...) {
            vbImpl::reportCurrent(false, __FILE__, __LINE__);
            return true;
        }
        if (vbDnCenterParts::now() >= until)
            return false;
    }
}

bool vbDnCenter::GetInterface(const GUID& iid, const void** ppv) const
{
    return const_cast<vbDnCenter*>(this)->GetInterface(iid, const_cast<void**>(ppv));
}

bool vbDnCenter::GetInterface(const GUID& iid, void** ppv)
{
    if (iid == IID_sIvbDnCenter) {
        *ppv = static_cast<sIvbDnCenter*>(this);
        return true;
    }
    if (iid == IID_sIvbDlgCtx) {
        *ppv = static_cast<sIvbDlgCtx*>(this);
        return true;
    }
    if (iid == IID_vbDnCenter) {
        *ppv = this;
        return true;
    }
    return vbEngine::GetInterface(iid, ppv);
}

// --- start and stop ---

void vbDnCenter::onStart()
{
    if (m_evNewTask.IsEmpty())
        m_evNewTask.Create(nullptr, nullptr, vbEventAutoReset);
    if (m_evTaskDone.IsEmpty())
        m_evTaskDone.Create(nullptr, nullptr, vbEventManualReset);
    if (!m_plugCb)
        m_plugCb = std::make_unique<vbHotPlugCb>(static_cast<sIvbHotPlugCb*>(this), nullptr, false, vbPlugUpdateCaps(0));
    g_vbHotPlugCenter.AddPluginCb(static_cast<IvbHotPlugCb*>(*m_plugCb));
    watchStart();
    {
        vbSectLock lock(&m_sect);
        m_bThinToken = true;
        m_bStopping = false;
    }
    // Each parked request on its own: one that fails is traced and the others still run.
    while (sIvbDnPtr* p = takeParked()) {
        try {
            askOp(p, vbDnLoad, vbDnPriority3, false, true);
        } catch (CException* e) {
            vbTraceException(e, true, __FILE__, __LINE__);
        } catch (...) {
            vbImpl::reportCurrent(false, __FILE__, __LINE__);
        }
        parkedAsked();
    }
    vbSectLock lock(&m_sect);
    m_bSorted = false;
}

bool vbDnCenter::onStop(bool bForce)
{
    askStop();
    vbSectLock lock(&m_sect);
    const bool workersLeft = m_threadCnt > 0;
    // A refused stop leaves the watch on: a worker still busy may yet wait on a source that does
    // not answer, and whoever tries the stop again learns it from the watch.
    if (!bForce && !m_bEnding && workersLeft) {
        lock.Unlock();
        resumeServing();
        return false;
    }
    lock.Unlock();
    watchStop();
    if (m_plugCb)
        m_plugCb->Destroy();
    lock.Lock(&m_sect);
    // The workers a forced stop leaves still wait on the events and fill the cache: they stay
    // until the workers end, at a later stop or with the centre.
    if (workersLeft)
        return true;
    m_evNewTask.Destroy();
    m_evTaskDone.Destroy();
    cacheClear();
    m_waitingCnt = 0;
    m_waitingClaimed = 0;
    m_threadCnt = 0;
    // Records whose thread objects remain keep them: a forced stop's workers end with the centre.
    for (ThreadRec& rec : m_threads) {
        rec.free = true;
        rec.starting = false;
    }
    return true;
}

void vbDnCenter::askStop()
{
    {
        vbSectLock lock(&m_sect);
        m_bStopping = true;
    }
    taskClear();
    threadClear();
}

void vbDnCenter::resumeServing()
{
    vbSectLock lock(&m_sect);
    m_bStopping = false;
    for (size_t queued = queuedCount(); queued > 0; --queued) {
        taskNew(vbDnPriority1, lock);
        lock.Lock(&m_sect);
    }
}

LONG vbDnCenter::StopForEnd(DWORD waitMs)
{
    if (!isNowStarted())
        return 0;
    LONG left = 0;
    // No worker busy: the engines' own stop ends the centre, as any other.
    if (awaitWorkers(vbDnCenterParts::now() + waitMs, false, &left))
        return left;
    askStop();
    awaitWorkers(vbDnCenterParts::now() + kStallAfter + kEndMargin, true, &left);
    // What may still refuse (a user of the engine) is the engine centre's own stop to wait for.
    if (left > 0 || !TryStop()) {
        // Not stopped, the centre goes on serving whoever still asks; the workers asked to stop
        // end at their next look at the queue.
        resumeServing();
    }
    return left;
}

bool vbDnCenter::awaitWorkers(int64_t until, bool stopping, LONG* left)
{
    constexpr DWORD kLook = 50;
    for (;;) {
        {
            vbSectLock lock(&m_sect);
            *left = stopping ? m_threadCnt : m_threadCnt - m_waitingCnt;
            if (*left <= m_stalledCnt)
                return true;
        }
        if (vbDnCenterParts::now() >= until)
            return false;
        Sleep(kLook);
    }
}

void vbDnCenter::SetTaskTakenHook(void (*hook)()) { m_taskTakenHook.store(hook); }

void vbDnCenter::SetWorkerStopHook(void (*hook)()) { m_workerStopHook.store(hook); }

// --- parked pointers ---

bool vbDnCenter::ParkPtr(sIvbDnPtr* p)
{
    vbSectLock lock(centerLock());
    if (GetCenter()->GetUseCount() >= 1)
        return false;
    std::lock_guard<std::mutex> parkLock(m_parkMutex);
    unpark(p);
    p->SetParkedNext(m_pParked);
    m_pParked = p;
    return true;
}

void vbDnCenter::UnparkPtr(sIvbDnPtr* p)
{
    std::unique_lock<std::mutex> lock(m_parkMutex);
    unpark(p);
    // The centre's start asks this very pointer's load now, on another thread: the pointer stays
    // until the ask has linked it, then lets go as of any object. Its own ask letting go of it
    // (a callback that names another URL) goes on.
    if (m_pAsking != p || m_askingThread == std::this_thread::get_id())
        return;
    if (auto hook = m_parkedWaitHook.load())
        hook();
    m_parkedAsked.wait(lock, [this, p] { return m_pAsking != p; });
}

sIvbDnPtr* vbDnCenter::takeParked()
{
    std::lock_guard<std::mutex> lock(m_parkMutex);
    sIvbDnPtr* p = m_pParked;
    if (p) {
        m_pParked = p->GetParkedNext();
        m_pAsking = p;
        m_askingThread = std::this_thread::get_id();
    }
    return p;
}

void vbDnCenter::parkedAsked()
{
    {
        std::lock_guard<std::mutex> lock(m_parkMutex);
        m_pAsking = nullptr;
        m_askingThread = std::thread::id();
    }
    m_parkedAsked.notify_all();
}

void vbDnCenter::SetParkedWaitHook(void (*hook)()) { m_parkedWaitHook.store(hook); }

void vbDnCenter::unpark(sIvbDnPtr* p)
{
    sIvbDnPtr* prev = nullptr;
    for (sIvbDnPtr* q = m_pParked; q;) {
        // Reading a link clears it: every link but p's is written back.
        sIvbDnPtr* next = q->GetParkedNext();
        if (q == p) {
            if (prev)
                prev->SetParkedNext(next);
            else
                m_pParked = next;
            return;
        }
        q->SetParkedNext(next);
        prev = q;
        q = next;
    }
}

// --- requests ---

namespace {

[[noreturn]] void throwNoOp() { throw new vbEsys("vbDnCenter::AskOp() op is noop !"); }

void checkAllowed(sIvbDnInfo* info, vbDnOp op, const vbString& url)
{
    if (op == vbDnLoad) {
        if (!info->IsLoadable())
            throw new vbEdn("vbDnCenter::AskOp(op=vbDnLoad,url=" + url + "), object is not loadable !");
    } else if (!info->IsWritable()) {
        throw new vbEdn("vbDnCenter::AskOp(op=vbDnWrite,url=" + url + "), object is not writable !");
    }
}

[[noreturn]] void throwEmptyUrl() { throw new vbEdn(vbString("vbDnCenter::AskOp(), object with empty url !")); }

} // namespace

bool vbDnCenter::AskOp(IvbDnObject* obj, vbDnOp op, const char* url, vbDnPriority prio, bool pump)
{
    if (op == vbDnNoOp)
        throwNoOp();
    const bool urlGiven = url && *url;
    vbLock use(static_cast<const sIvbLock*>(this));
    vbSectLock lock(&m_sect);
    sIvbDnInfo* info = vbDnCenterParts::infoOf(obj);
    const vbString theUrl = urlGiven ? vbString(url) : info->GetUrl();
    checkAllowed(info, op, theUrl);
    if (!urlGiven) {
        if (theUrl.IsEmpty())
            throwEmptyUrl();
        if (op == vbDnLoad ? info->IsLoaded() : info->IsWritten()) {
            cacheAdd(obj, &lock, false);
            return true;
        }
    }
    if (obj->IsDnOpInWork()) {
        // Without a new URL the running operation serves the request.
        if (!urlGiven)
            return false;
        obj->StopDnOp();
        lock.Unlock();
        waitNotInWork(obj, pump, "vbDnCenter::AskOp()");
        lock.Lock(&m_sect);
    }
    bool add = true;
    if (obj->IsDnOpAsked())
        taskRemove(obj, &add, prio);
    if (urlGiven)
        obj->SetUrl(theUrl);
    cacheAdd(obj, &lock, urlGiven);
    obj->SetDnOpAsked(op);
    if (add)
        taskAdd(obj, prio, lock);
    taskNew(prio, lock);
    return false;
}

bool vbDnCenter::AskOp(sIvbDnPtr* p, vbDnOp op, vbDnPriority prio, bool pump, bool cacheCheck)
{
    vbLock use(static_cast<const sIvbLock*>(this));
    return askOp(p, op, prio, pump, cacheCheck);
}

bool vbDnCenter::askOp(sIvbDnPtr* p, vbDnOp op, vbDnPriority prio, bool pump, bool cacheCheck)
{
    if (op == vbDnNoOp)
        throwNoOp();
    vbSectLock lock(&m_sect);
    if (!cacheCheck || p->IsCacheable()) {
        ObjRef found;
        if (cacheFind(p->GetClsId(), p->GetUrl(), p->GetKey(), &found, cacheCheck)) {
            lock.Unlock();
            void* face = nullptr;
            if (!p->GetInterface(IID_sIvbPtr, &face) || !face)
                vbImpl::throwSys(E_NOINTERFACE, "vbDnCenter::AskOp() : pointer without interface sIvbPtr");
            found->AddPtr(static_cast<sIvbPtr*>(face), true);
            return AskOp(found, op, nullptr, prio, pump);
        }
    }
    IvbDnObject* obj = p->CreateObject();
    sIvbDnInfo* info = vbDnCenterParts::infoOf(obj);
    const vbString url = info->GetUrl();
    if (url.IsEmpty())
        throwEmptyUrl();
    checkAllowed(info, op, url);
    cacheAdd(obj, &lock, false);
    obj->SetDnOpAsked(op);
    taskAdd(obj, prio, lock);
    taskNew(prio, lock);
    return false;
}

vbDnCenter::DoneWatch::DoneWatch(vbDnCenter& center) : m_center(center)
{
    vbSectLock lock(&m_center.m_sect);
    m_center.m_doneWaiters.push_back(&m_wake);
}

vbDnCenter::DoneWatch::~DoneWatch()
{
    vbSectLock lock(&m_center.m_sect);
    std::erase(m_center.m_doneWaiters, &m_wake);
}

void vbDnCenter::DoneWatch::wait(DWORD ms, bool pump)
{
    HANDLE handle = m_wake.GetHandle();
    vbWait(static_cast<LONG>(ms), &handle, 1, pump);
}

void vbDnCenter::taskDoneSignal()
{
    {
        vbSectLock lock(&m_sect);
        for (vbEvent* wake : m_doneWaiters)
            wake->Set();
    }
    m_evTaskDone.Pulse();
}

void vbDnCenter::waitNotInWork(IvbDnObject* obj, bool pump, const char* who)
{
    const DWORD start = GetTickCount();
    DoneWatch done(*this);
    while (obj->IsDnOpInWork()) {
        if (GetTickCount() - start > 30000)
            throw new vbEdn(vbDnCenterParts::kTimeOut, vbString(who) + " : abort time out");
        done.wait(kDoneStep, pump);
    }
}

bool vbDnCenter::WaitOp(IvbDnObject* obj, vbDnOp op, int timeOutMs, bool pump)
{
    const DWORD timeOut = timeOutMs == 0 ? 60000 : static_cast<DWORD>(timeOutMs);
    vbLock use(static_cast<const sIvbLock*>(this));
    if (op == vbDnLoad)
        AskOp(obj, vbDnLoad, nullptr, vbDnPriorityFast3, false);
    sIvbDnInfo* info = vbDnCenterParts::infoOf(obj);
    const DWORD start = GetTickCount();
    DoneWatch done(*this);
    for (;;) {
        {
            vbSectLock lock(&m_sect);
            if (obj->IsDnOpStopped())
                return false;
            // An operation asked or running decides; the flags of an earlier one do not.
            if (!obj->IsDnOpAsked() && !obj->IsDnOpInWork())
                return op == vbDnLoad ? info->IsLoaded() : info->IsWritten();
        }
        if (GetTickCount() - start > timeOut)
            throw new vbEdn(vbDnCenterParts::kTimeOut, vbString("vbDnCenter::WaitOp() : time out"));
        done.wait(kDoneStep, pump);
    }
}

bool vbDnCenter::CancelOp(IvbDnObject* obj, vbDnOp op, bool pump)
{
    if (!isNowStarted())
        return false;
    vbSectLock lock(&m_sect);
    bool stopped = false;
    if (obj->IsDnOpInWork() && (op == vbDnNoOp || obj->GetDnOpInWork() == op)) {
        obj->StopDnOp();
        stopped = true;
        lock.Unlock();
        waitNotInWork(obj, pump, "vbDnCenter::CancelOp()");
        lock.Lock(&m_sect);
    }
    if (obj->IsDnOpAsked() && (op == vbDnNoOp || obj->GetDnOpAsked() == op)) {
        taskRemove(obj, nullptr, vbDnPriority1);
        obj->SetDnOpAsked(vbDnNoOp);
        if (!stopped)
            obj->StopDnOp();
        stopped = true;
    }
    for (vbEvent* wake : m_doneWaiters)
        wake->Set();
    m_evTaskDone.Set();
    return stopped;
}

// --- settings and counters ---

namespace {

LONG atLeast(LONG v, LONG min, LONG fallback) { return v < min ? fallback : v; }

} // namespace

#define VB_DN_SETTING(Name, field, min, fallback, sect) \
    void vbDnCenter::Set##Name(LONG v) \
    { \
        vbSectLock lock(&sect); \
        field = atLeast(v, min, fallback); \
    } \
    LONG vbDnCenter::Get##Name() const \
    { \
        vbSectLock lock(&sect); \
        return field; \
    }

VB_DN_SETTING(ThreadMax, m_threadMax, 0, 4, m_sect)
VB_DN_SETTING(ThreadMin, m_threadMin, 1, 1, m_sect)
VB_DN_SETTING(ThreadMaxWithTimeOut, m_threadMaxTimeOut, 0, 0, m_sect)
VB_DN_SETTING(ThreadTimeOut, m_threadTimeOut, 1, 600000, m_sect)
VB_DN_SETTING(SessionTimeOut, m_sessionTimeOut, 1, 300000, m_sect)
VB_DN_SETTING(CacheSizeMax, m_cacheSizeMax, 8192, 0x40000, m_sect)
VB_DN_SETTING(ObjNotUsedTimeOut, m_objNotUsedTimeOut, 1, 600000, m_sect)
VB_DN_SETTING(CacheCleanTimeOut, m_cleanTimeOut, 1, 60000, m_dlgSect)

#define VB_DN_COUNTER(Name, field) \
    LONG vbDnCenter::Get##Name() const \
    { \
        vbSectLock lock(&m_sect); \
        return field; \
    }

VB_DN_COUNTER(ThreadLongTaskCount, m_longTaskCnt)
VB_DN_COUNTER(ThreadStalledCount, m_stalledCnt)
VB_DN_COUNTER(ThreadCount, m_threadCnt)
VB_DN_COUNTER(ThreadPeakCount, m_threadPeak)
VB_DN_COUNTER(ThreadDoneCount, m_threadDone)
VB_DN_COUNTER(ThreadWaitingCount, m_waitingCnt)
VB_DN_COUNTER(OpDoneCount, m_opDone)
VB_DN_COUNTER(CacheSize, m_cacheSize)
VB_DN_COUNTER(CacheSizePeak, m_cacheSizePeak)
VB_DN_COUNTER(CacheSizeDone, m_cacheSizeDone)
VB_DN_COUNTER(CacheObjCount, m_cacheObjCnt)
VB_DN_COUNTER(CacheObjPeakCount, m_cacheObjPeak)
VB_DN_COUNTER(CacheObjDoneCount, m_cacheObjDone)

LONG vbDnCenter::GetOpWaitingCount() const
{
    if (!isNowStarted())
        return 0;
    vbSectLock lock(&m_sect);
    LONG n = 0;
    for (const TaskList& list : m_lists)
        n += static_cast<LONG>(list.size());
    return n;
}

LONG vbDnCenter::GetOpWaitingLockedCount() const
{
    if (!isNowStarted())
        return 0;
    vbSectLock lock(&m_sect);
    return static_cast<LONG>(m_lists[kList2].size() + m_lists[kList0].size() + m_lists[kListNotReadyEven].size());
}

LONG vbDnCenter::GetOpWaitingNotReadyCount() const
{
    if (!isNowStarted())
        return 0;
    vbSectLock lock(&m_sect);
    return static_cast<LONG>(m_lists[kListNotReadyOdd].size() + m_lists[kListNotReadyEven].size());
}

void vbDnCenter::ResetPerfStats()
{
    vbSectLock lock(&m_sect);
    m_threadPeak = 0;
    m_threadDone = 0;
    m_opDone = 0;
    m_cacheSizePeak = 0;
    m_cacheSizeDone = 0;
    m_cacheObjPeak = 0;
    m_cacheObjDone = 0;
}

HANDLE vbDnCenter::GetEvTaskDone() const { return m_evTaskDone.GetHandle(); }

void vbDnCenter::LongTaskLock()
{
    vbSectLock lock(&m_sect);
    ++m_longTaskCnt;
}

void vbDnCenter::LongTaskUnlock()
{
    vbSectLock lock(&m_sect);
    --m_longTaskCnt;
}

// --- plug-in callbacks ---

namespace {

void tracePlug(const char* call)
{
    if (vbHotPlugTraceLevel() > 0)
        vbRelOutput(vbString("HOTPLUG: ") + call + " called", true);
}

} // namespace

vbPlugUpdateCaps vbDnCenter::onGetPluginCaps(vbHotPlugCb*, IvbHotPlugger*, vbSectLock&) { return vbPlugUpdateCaps(0); }

void vbDnCenter::onUnloadPluginAsked(vbHotPlugCb*, IvbHotPlugger*, bool, vbSectLock&) {}

void vbDnCenter::onLoadPluginAsked(vbHotPlugCb*, IvbHotPlugger*, bool bAlone, vbSectLock&)
{
    tracePlug("vbDnCenter::onLoadPluginAsked()");
    // A module loaded by its record comes alone, and so does a configuration reading that
    // changed nothing; the registrations' news comes to every host.
    plugChanged(!bAlone);
}

vbPlugUpdateCaps vbDnCenter::onError(vbHotPlugCb*, IvbHotPlugger*, bool, LONG, const vbString&, vbSectLock&)
{
    tracePlug("vbDnCenter::onError()");
    plugChanged(false);
    return vbPlugUpdateCaps(0);
}

void vbDnCenter::onProgress(vbHotPlugCb*, IvbHotPlugger*, ULONG, ULONG, vbPlugStatus, const vbString&, vbSectLock&) {}

void vbDnCenter::plugChanged(bool registration)
{
    {
        vbSectLock lock(&m_sect);
        ++m_plugGen;
        m_regGen += registration;
    }
    if (!m_evNewTask.IsEmpty())
        m_evNewTask.Set();
}
