/*
 * Starts and stops engines linked in a centre's doubly linked list, always under the centre's
 * critical section. start brings up an engine's deps depth first and only then calls onStart. stop
 * first stops every listed engine that names this one in its deps, then calls onStop. A start/stop
 * stack keeps the engine at each level to catch cycles and to dump the chain on failure.
 * Lock/Unlock count users, which make an unforced stop refuse; retryStop repeats refused stops,
 * pumping messages between tries, forcing them and finally timing out.
 */
#include "vbEngine.h"

#include "engines/vbEngineLook.h"
#include "engines/vbEngineWait.h"
#include "threads/vbThreadNap.h"
#include "vbException.h"
#include "vbExceptionReport.h"
#include "vbLog.h"
#include "vbMsg.h"
#include "vbObjects.h"

#include "plat/thread.h"

#include <atomic>
#include <chrono>
#include <thread>

// Interface id for which GetInterface answers the engine itself.
const IID IID_vbEngine = {0x5B6F3237, 0x5A39, 0x46E5, {0xA8, 0xA7, 0xA8, 0x8C, 0xA0, 0xF9, 0xFE, 0x0F}};

namespace {

// Refusals of one engine before the stop is forced, and again before it times out.
constexpr int kMaxRefusals = 50;

// Must run inside a catch handler: traceEngineFailure rethrows the exception being handled.
void traceCurrent() noexcept { vbImpl::traceEngineFailure(); }

// An engine's count of users: taken under the centre's lock, let go of without it.
std::atomic_ref<int> users(int& count) { return std::atomic_ref<int>(count); }

} // namespace

void vbImpl::traceEngineFailure() noexcept
{
    // A bare throw with no exception being handled calls std::terminate, so this is only reached
    // from handlers.
    try {
        throw;
    } catch (CException* e) {
        vbTraceException(e, true, "vbEngine", 0);
    } catch (...) {
        vbTraceException(nullptr, false, "vbEngine", 0);
    }
}

void vbImpl::engineSleep(uint64_t newsBefore)
{
    // Naps with a limit of 100, waking early once stopNewsCount differs from the value the caller
    // took before its attempt.
    napUntil(100, [newsBefore] { return stopNewsCount() != newsBefore; });
}

bool vbImpl::engineWaitPump(uint64_t newsBefore)
{
    // No event waiting: naps and answers false. Otherwise drains every waiting event and answers
    // true without napping, so the caller retries at once.
    if (!vbDoOneEvent(nullptr)) {
        engineSleep(newsBefore);
        return false;
    }
    while (vbDoOneEvent(nullptr)) {
    }
    return true;
}

// --- start/stop stack ---

void vbEngineStartStopStack::SetLevel(vbEngine* engine, int level)
{
    // Level L sits in slot L+1 of the 1-based array, and slots 1..L hold the chain above it.
    // Example: slots [A,B]; SetLevel(A,2) finds A in slot 1 and throws, while SetLevel(C,2) stores
    // C in slot 3.
    const int known = m_engines.GetLength() < level ? m_engines.GetLength() : level;
    for (int i = 1; i <= known; ++i)
        if (m_engines[i] == engine)
            throw new vbEsys(true, "vbEngineStartStopStack::SetLevel(%s,level=%d) : recursive start/stop call in infinite loop !!",
                engine->GetLabelPtr(), level);
    // Deeper slots left by an earlier branch stay, but the check above never reads past slot L, so
    // they do no harm.
    if (m_engines.GetLength() < level + 1)
        m_engines.SetLength(level + 1);
    m_engines[level + 1] = engine;
}

void vbEngineStartStopStack::DumpStack(int level) const
{
    const char* lead = "  >> vbEngineStartStopStack::DumpStack(int level = ";
    // A failure at the root arrives as level -1, because callers dump level - 1.
    if (level < 0) {
        vbRelOutput(vbStringFormat("%s%d) : %s", lead, level,
                        m_bStart ? "Start stack : ROOT, stack empty" : "Stop stack : ROOT, stack empty"),
            true);
        return;
    }
    const int count = m_engines.GetLength();
    // Clamped to the deepest slot stored, so a level past the end prints what exists.
    if (level >= count)
        level = count - 1;
    const int blanks = 2 * level + 1;
    vbString indent(' ', blanks < 1 ? 0 : blanks);
    vbRelOutput(indent + vbStringFormat("%s%d) : %s", lead, level, m_bStart ? "Start stack : <<" : "Stop stack : <<"),
        true);
    for (int i = 0; i <= level; ++i) {
        const vbEngine* e = m_engines[i + 1];
        vbRelOutput(indent + vbStringFormat("      - vbEngineStartStopStack, level = %d : %s", i,
                                 e ? e->GetLabelPtr() : "(null)"),
            true);
    }
}

// --- engine ---

vbEngine::vbEngine(vbEngineCenter* pCenter, vbEngineStartMode mode, const char* label, const vbEngineDeps& deps)
    : m_pCenter(pCenter ? pCenter : &g_vbEngineCenter)
{
    // Throws before taking the lock when the centre is not ready; a null centre means the global
    // one.
    m_pCenter->CheckReady();
    vbSectLock lock(&m_pCenter->m_lock);
    m_cLock = 0;
    vbImpl::setShared(m_bStarted, false);
    m_bStopped = true;
    m_bLinked = false;
    // m_self == this is what IsReady tests; the destructor clears it so a dead engine reads as not
    // ready.
    m_self = this;
    m_mode = mode;
    m_deps = deps;
    m_label = label ? label : "";
    // Linking clears the centre's m_bAllStarted, so its next Start walks the list again and can
    // start this engine.
    centerLink();
}

vbEngine::vbEngine(vbEngineStartMode mode, const char* label, const vbEngineDeps& deps)
    : vbEngine(&g_vbEngineCenter, mode, label, deps)
{
}

vbEngine::~vbEngine()
{
    // Failures while unlinking are traced and never leave the destructor.
    try {
        vbSectLock lock(&m_pCenter->m_lock);
        centerUnlink();
    } catch (...) {
        traceCurrent();
    }
    m_self = nullptr;
}

bool vbEngine::GetInterface(const GUID& iid, const void** ppv) const
{
    return const_cast<vbEngine*>(this)->GetInterface(iid, const_cast<void**>(ppv));
}

bool vbEngine::GetInterface(const GUID& iid, void** ppv)
{
    // Any other id answers false and leaves *ppv as it was.
    if (iid == IID_sIvbLock) {
        *ppv = static_cast<sIvbLock*>(this);
        return true;
    }
    if (iid == IID_vbEngine) {
        *ppv = this;
        return true;
    }
    if (iid == IID_sIvbBase) {
        *ppv = static_cast<sIvbBase*>(this);
        return true;
    }
    return false;
}

void vbEngine::onStart() { vbPurecall(); }

bool vbEngine::onStop(bool) { vbPurecall(); }

bool vbEngine::onCanStop() const { return true; }

void vbEngine::centerLink()
{
    // Linking is idempotent and pushes at the head, so the list runs newest first.
    if (m_bLinked)
        return;
    m_pPrev = nullptr;
    m_pNext = m_pCenter->m_pFirst;
    if (m_pNext)
        m_pNext->m_pPrev = this;
    m_pCenter->m_pFirst = this;
    m_pCenter->m_bAllStarted = false;
    m_bLinked = true;
}

void vbEngine::centerUnlink()
{
    if (!m_bLinked)
        return;
    if (m_pPrev)
        m_pPrev->m_pNext = m_pNext;
    else
        m_pCenter->m_pFirst = m_pNext;
    if (m_pNext)
        m_pNext->m_pPrev = m_pPrev;
    m_pNext = m_pPrev = nullptr;
    m_bLinked = false;
}

bool vbEngine::IsReady() const { return m_self == this && m_bLinked; }

void vbEngine::CheckReady() const
{
    if (m_self != this)
        throw new vbEsys("vbEngine : not ready");
    if (!m_bLinked)
        throw new vbEsys(true, "vbEngine(%s) : not ready", m_label);
}

// The check made without the lock: ready, started and centre in use, each read atomically through
// lookShared.
bool vbEngine::isNowStarted() const
{
    return IsReady() && vbImpl::lookShared(m_bStarted) && vbImpl::lookShared(m_pCenter->m_cUse) > 0;
}

bool vbEngine::IsNowStarted(vbLock* pLock) const
{
    if (!IsReady())
        return false;
    // The centre's lock is tried in turns, giving up once the engine no longer runs: a stop
    // holds that lock while it removes callbacks and closes threads, and those may be the very
    // callers that would otherwise wait here for it.
    CCriticalSection& centre = m_pCenter->m_lock;
    // Lock(0) only tries. Each failure looks again without the lock and then sleeps 200
    // microseconds.
    while (!centre.Lock(0)) {
        if (!isNowStarted())
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    struct Leave {
        CCriticalSection& sect;
        ~Leave() { sect.Unlock(); }
    } leave{centre};
    // Checked again under the lock because the first look may be stale. pLock must not be null
    // here, unlike in IsStarted.
    if (!m_bStarted || m_pCenter->m_cUse <= 0)
        return false;
    pLock->Lock(this);
    return true;
}

bool vbEngine::IsStarted(vbLock* pLock) const
{
    if (!IsReady())
        return false;
    vbSectLock lock(&m_pCenter->m_lock);
    // An on-demand engine counts as started before it runs, since Lock starts it.
    if (!m_bStarted && m_mode != vbEngineStartOnDemand)
        return false;
    if (pLock)
        pLock->Lock(this);
    return true;
}

void vbEngine::Lock() const
{
    CheckReady();
    vbSectLock lock(&m_pCenter->m_lock);
    if (!m_bStarted) {
        if (m_mode == vbEngineStartOnDemand)
            const_cast<vbEngine*>(this)->Start();
        if (!m_bStarted)
            throw new vbEsys(true, "vbEngine(%s) : not started", m_label);
    }
    // Taken under the centre's lock, which a stop holds while it reads the count, so no user is
    // added halfway through a stop's check.
    users(m_cLock).fetch_add(1);
}

void vbEngine::Unlock() const
{
    // Without the centre's lock: a stop holds it while it waits for other threads, and those may
    // let go of an engine on their way (a trace reads the exception switches under a lock that
    // the stop waits for).
    users(m_cLock).fetch_sub(1);
}

void vbEngine::SetStartMode(vbEngineStartMode mode)
{
    CheckReady();
    {
        vbSectLock lock(&m_pCenter->m_lock);
        m_mode = mode;
    }
    // Disabling also stops the engine, with Stop's retries and its possible time-out error.
    if (mode == vbEngineStartDisabled)
        Stop();
}

vbEngineStartMode vbEngine::GetStartMode() const
{
    CheckReady();
    vbSectLock lock(&m_pCenter->m_lock);
    return m_mode;
}

bool vbEngine::CanStop() const
{
    CheckReady();
    vbSectLock lock(&m_pCenter->m_lock);
    if (users(m_cLock).load() > 0)
        return false;
    return m_bStarted ? onCanStop() : true;
}

bool vbEngine::IsUsed(const vbEngine* engine) const
{
    // Only direct deps count; m_deps is 1-based.
    for (int i = 1; i <= m_deps.GetSize(); ++i)
        if (m_deps[i] == engine)
            return true;
    return false;
}

void vbEngine::start(vbEngineStartStopStack* stack, int level)
{
    // An engine already started returns at once, so a dep shared by several engines starts once.
    if (m_bStarted)
        return;
    try {
        if (m_mode == vbEngineStartDisabled)
            throw new vbEsys(true, "vbEngine(%s)::start() : this engine is disabled", m_label);
        // Readiness and the explicit-mode refusal apply only to deps (level > 0): Start checks
        // readiness itself, and an explicit engine may be started directly.
        if (level > 0) {
            CheckReady();
            if (m_mode == vbEngineStartExplicit)
                throw new vbEsys(true,
                    "vbEngine(%s)::start() : this engine is not started, and is to start manually/explicitly", m_label);
        }
        stack->SetLevel(this, level);
    } catch (...) {
        stack->DumpStack(level - 1);
        throw;
    }
    // A dep that fails propagates its exception, leaving this engine unstarted; deps started
    // before it stay running.
    for (int i = 1; i <= m_deps.GetSize(); ++i)
        if (vbEngine* dep = m_deps[i])
            dep->start(stack, level + 1);
    try {
        onStart();
    } catch (...) {
        stack->DumpStack(level);
        throw;
    }
    // Marked started only after onStart returns.
    vbImpl::setShared(m_bStarted, true);
    m_bStopped = false;
}

// bForce is shared by reference through the whole recursion. Without it, users or a false
// onCanStop refuse the stop.
bool vbEngine::stop(vbEngineStartStopStack* stack, int level, bool& bForce)
{
    if (m_bStopped)
        return true;
    if (!bForce) {
        if (users(m_cLock).load() > 0)
            return false;
        if (m_bStarted && !onCanStop())
            return false;
    }
    try {
        stack->SetLevel(this, level);
    } catch (...) {
        stack->DumpStack(level - 1);
        throw;
    }
    // A refusal by any user ends the whole stop and leaves this engine running, though users
    // stopped so far stay stopped.
    for (vbEngine* e = m_pCenter->m_pFirst; e; e = e->m_pNext)
        if (e != this && e->IsUsed(this) && !e->stop(stack, level + 1, bForce))
            return false;

    // Cleared before onStop, so unlocked looks already see the engine as not started and the
    // centre's next Start walks again.
    m_pCenter->m_bAllStarted = false;
    vbImpl::setShared(m_bStarted, false);
    // Counts the stops in progress on the centre for as long as onStop runs, throw included.
    struct Stopping {
        std::atomic<int>& count;
        explicit Stopping(std::atomic<int>& c) : count(c) { ++count; }
        ~Stopping() { --count; }
    } stopping(m_pCenter->m_stopping);
    bool stopped = true;
    // While the centre is used and the engine not disabled, onStop is never forced and its
    // exceptions propagate. In both branches the first engine of the recursion to get here clears
    // bForce, so only it gets onStop(true) and engines checked after it are checked unforced.
    if (m_pCenter->m_cUse > 0 && m_mode != vbEngineStartDisabled) {
        bForce = false;
        try {
            stopped = onStop(false);
        } catch (...) {
            stack->DumpStack(level);
            throw;
        }
    } else {
        const bool force = bForce;
        bForce = false;
        try {
            stopped = onStop(force);
        } catch (...) {
            // Nobody uses the centre any more (or the engine is going): the failure is traced and
            // the engine counts as stopped.
            stack->DumpStack(level);
            traceCurrent();
            stopped = true;
        }
    }
    // A false onStop leaves the engine not started but not stopped, so the next stop calls onStop
    // again.
    if (!stopped)
        return false;
    m_bStopped = true;
    return true;
}

void vbEngine::Start()
{
    // Fast path without the lock: an engine already started needs nothing.
    if (m_bStarted)
        return;
    CheckReady();
    vbSectLock lock(&m_pCenter->m_lock);
    if (m_pCenter->m_cUse < 1)
        throw new vbEsys(true, "vbEngine(%s)::Start() : engine center is not in use !", m_label);
    vbEngineStartStopStack stack(true);
    start(&stack, 0);
}

// Unforced refusals run to 51, then the stop is forced and the count restarts at 1; with forced
// set, 50 more refusals throw. The first threshold throws at once instead when bAlwaysForce is
// false and the centre is still used.
void vbEngine::retryStop(vbSectLock& lock, bool bAlwaysForce, const char* timeoutText)
{
    CCriticalSection* sect = &m_pCenter->m_lock;
    int refusals = 0;
    bool forced = false;
    for (;;) {
        bool force = forced;
        // Taken before the attempt, so news that comes during it ends the nap early.
        const uint64_t news = vbImpl::stopNewsCount();
        vbEngineStartStopStack stack(false);
        if (stop(&stack, 0, force))
            return;
        if (++refusals > kMaxRefusals) {
            if (forced || (!bAlwaysForce && m_pCenter->m_cUse > 0))
                throw new vbEsys(true, vbHR_ENGINE_TIMEOUT, "vbEngine(%s)%s", m_label, timeoutText);
            forced = true;
            refusals = 1;
        }
        // The lock is released while pumping and napping so that the threads the engine waits for
        // can run.
        lock.Unlock();
        if (vbImpl::engineWaitPump(news)) {
            // The messages may have been what the engine waited for.
            lock.Lock(sect);
            bool again = forced;
            vbEngineStartStopStack retry(false);
            // This immediate retry after pumping adds no refusal.
            if (stop(&retry, 0, again))
                return;
            lock.Unlock();
        }
        vbImpl::engineSleep(news);
        lock.Lock(sect);
    }
}

void vbEngine::Stop()
{
    CheckReady();
    vbSectLock lock(&m_pCenter->m_lock);
    // Forced only once nobody uses the centre.
    retryStop(lock, false, "::Stop() : timeout, can't stop this engine");
}

bool vbEngine::TryStop()
{
    CheckReady();
    vbSectLock lock(&m_pCenter->m_lock);
    bool force = false;
    vbEngineStartStopStack stack(false);
    // One unforced attempt, no waiting.
    return stop(&stack, 0, force);
}

void vbEngine::Destroy()
{
    // Taken inside the try so that a centre that is not ready is traced rather than thrown.
    vbSectLock lock;
    try {
        m_pCenter->CheckReady();
        lock.Lock(&m_pCenter->m_lock);
        // Disabled first: later starts throw, and stop takes its forcing branch, which traces
        // onStop failures.
        m_mode = vbEngineStartDisabled;
        if (m_bStopped)
            return;
    } catch (...) {
        traceCurrent();
        return;
    }
    try {
        retryStop(lock, true, "::Destroy() : timeout, can't stop this engine !");
    } catch (...) {
        traceCurrent();
        // If the exception left retryStop while the lock was released, it is taken again; the
        // engine is then counted as stopped whatever happened.
        if (!lock.IsLocked())
            lock.Lock(&m_pCenter->m_lock);
        vbImpl::setShared(m_bStarted, false);
        m_bStopped = true;
    }
}
