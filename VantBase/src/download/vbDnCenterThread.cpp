// A worker of the download centre: its loop, one task on its session, and what each kind of
// failure means for the task (a later try, a try at a plug-in change, or the failure stored in
// the object and signalled to its pointers).

#include "vbDnCenter.h"

#include "download/vbDnCenterParts.h"
#include "download/vbDnSourceWait.h"
#include "threads/vbThreadNap.h"
#include "vbDnPlugin.h"
#include "vbException.h"
#include "vbExceptionReport.h"
#include "vbHotPlug.h"
#include "vbLog.h"

#include <cinttypes>
#include <cstdio>

namespace {

constexpr DWORD kSessionRetrySleep = 200;

vbString hexPtr(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIXPTR, reinterpret_cast<uintptr_t>(p));
    return vbString(text);
}

} // namespace

// The number is the record's index plus one; threadStarted and threadStopped use it to find the
// record again.
vbDnCenter::Thread::Thread(vbDnCenter* center, int number)
    : vbThread("Download Center Thread no " + vbString(number)), m_number(number), m_pCenter(center),
      m_evWake(true, nullptr, vbEventAutoReset)
{
}

vbDnCenter::Thread::~Thread() = default;

// Each run gets a fresh session and a reset close flag, wake event, idle start and task mark. The
// session is destroyed whether threadRun returns or throws.
DWORD vbDnCenter::Thread::onRun(sIvbThread*)
{
    {
        vbSectLock lock(&m_sect);
        m_session = std::make_unique<vbDnSession>();
        // A record's thread object serves run after run: a close asked of the last run, after
        // it had stopped waiting, must not wake this one out of its first wait.
        m_bCloseAsked = false;
        m_evWake.Unset();
        m_lastActivity = -1;
        m_bRanTask = false;
    }
    try {
        m_pCenter->threadRun(this);
    } catch (...) {
        m_session->Destroy();
        throw;
    }
    m_session->Destroy();
    return 0;
}

void vbDnCenter::Thread::onClose(sIvbThread*) { AskStop(); }

// Setting the wake event makes a worker parked in threadWaitForNewTask return true with no object,
// and its next loop sees IsClosing. The session is destroyed under the thread's lock, so a run
// starting in onRun cannot swap it in between.
void vbDnCenter::Thread::AskStop()
{
    {
        vbSectLock lock(&m_sect);
        m_bCloseAsked = true;
        if (m_session)
            m_session->Destroy();
    }
    m_evWake.Set();
}

void vbDnCenter::Thread::onStart(sIvbThread* thread)
{
    vbThread::onStart(thread);
    {
        vbSectLock lock(&m_sect);
        m_pRunning = thread;
    }
    m_pCenter->threadStarted(this);
}

// A stop for a thread other than the one onStart recorded is only logged and passed through.
// Incrementing m_stoppingCnt before the base stop keeps waitWorkersEnded waiting until
// threadStopped has run, including for records that no longer count in m_threadCnt.
DWORD vbDnCenter::Thread::onStop(sIvbThread* thread, DWORD exitCode)
{
    {
        vbSectLock lock(&m_sect);
        if (thread != m_pRunning) {
            vbRelOutput(vbString("vbDnCenter::Thread::onStop(") + vbString(static_cast<unsigned long>(exitCode)) +
                    ") : thread cb attached to another thread (stopped=" + hexPtr(thread) + ", actual=" +
                    hexPtr(m_pRunning) + ")",
                true);
            return exitCode;
        }
        m_pRunning = nullptr;
    }
    // The thread base lets go of the thread first, so that a new start of this record makes a
    // new thread.
    m_pCenter->threadStopping();
    exitCode = vbThread::onStop(thread, exitCode);
    if (void (*hook)() = m_pCenter->m_workerStopHook.load())
        hook();
    m_pCenter->threadStopped(this);
    return exitCode;
}

// Called before each idle wait: a cache clean that is not forced. It always returns true, so the
// wait always follows.
bool vbDnCenter::Thread::onIdle()
{
    m_pCenter->cacheClean(false);
    return true;
}

bool vbDnCenter::Thread::IsClosing()
{
    vbSectLock lock(&m_sect);
    return m_bCloseAsked || IsCloseAsked();
}

void vbDnCenter::threadStarted(Thread* th)
{
    vbSectLock lock(&m_sect);
    ThreadRec& rec = m_threads[static_cast<size_t>(th->GetNumber() - 1)];
    rec.starting = false;
    rec.free = false;
    // Counted here, not after the creation returns: a worker beyond the maximum may serve its
    // fast request and end before its creator runs again.
    if (m_threadPeak < m_threadCnt)
        m_threadPeak = m_threadCnt;
}

void vbDnCenter::threadStopping()
{
    vbSectLock lock(&m_sect);
    ++m_stoppingCnt;
}

// Only a record that was in use and past its start is counted down. creationFailed already counted
// down and freed a record whose start failed. Setting m_bThinToken lets one worker beyond its
// limits end at its next check. That worker clears the token as it ends, so workers end one at a
// time.
void vbDnCenter::threadStopped(Thread* th)
{
    vbSectLock lock(&m_sect);
    --m_stoppingCnt;
    ThreadRec& rec = m_threads[static_cast<size_t>(th->GetNumber() - 1)];
    if (!rec.free && !rec.starting) {
        --m_threadCnt;
        ++m_threadDone;
    }
    rec.free = true;
    rec.starting = false;
    rec.leaving = false;
    m_bThinToken = true;
}

// Polls in naps of at most 100 ms until no worker counts and none is between threadStopping and
// threadStopped. It returns false once the tick count reaches until.
bool vbDnCenter::waitWorkersEnded(int64_t until)
{
    constexpr DWORD kStep = 100;
    const auto ended = [this] {
        vbSectLock lock(&m_sect);
        return m_threadCnt < 1 && m_stoppingCnt < 1;
    };
    // A worker's end wakes the nap (its thread's state changes once its stop has returned).
    while (!ended()) {
        if (vbDnCenterParts::now() >= until)
            return false;
        vbImpl::napUntil(kStep, ended);
    }
    return true;
}

// A true return with a null object means a wake without a task (timeout or the wake event). The
// worker then judges its idle time. Example: with m_threadMin 2, five working, m_threadTimeOut
// 60000 and 70000 ms idle, a worker holding the token ends.
void vbDnCenter::threadRun(Thread* th)
{
    for (;;) {
        ObjRef obj;
        vbDnPriority prio = vbDnPriority0;
        vbDnOp op = vbDnNoOp;
        if (!threadWaitForNewTask(th, &obj, &prio, &op))
            return;
        const int64_t now = vbDnCenterParts::now();
        // The idle time runs from the first wake of the run when no task has been taken yet, and
        // otherwise from the last task.
        if (th->m_lastActivity == -1)
            th->m_lastActivity = now;
        if (!obj.IsNull()) {
            th->m_lastActivity = now;
            th->m_bRanTask = true;
            threadRunTask(th, obj, prio, op);
            continue;
        }
        const int64_t idle = now - th->m_lastActivity;
        vbSectLock lock(&m_sect);
        const LONG working = workingCount();
        if (m_bThinToken && working > m_threadMin &&
            ((m_threadMaxTimeOut > 0 && m_threadMaxTimeOut < working) || idle > m_threadTimeOut)) {
            m_bThinToken = false;
            return;
        }
        // The session is closed only if this run has served a task and the worker has idled longer
        // than m_sessionTimeOut. It is closed again on each later idle wake while that holds.
        const bool closeSession = th->m_bRanTask && idle > m_sessionTimeOut;
        lock.Unlock();
        if (closeSession)
            th->GetSession()->Close();
    }
}

// The plug generations are read before the operation, so a hot-plug failure can tell whether a
// registration or plug change came during it.
void vbDnCenter::threadRunTask(Thread* th, const ObjRef& obj, vbDnPriority prio, vbDnOp op)
{
    LONG gen = 0;
    LONG regGen = 0;
    {
        vbSectLock lock(&m_sect);
        gen = m_plugGen;
        regGen = m_regGen;
    }
    const vbString url = obj->GetDnUrl(nullptr);
    const vbString ctx = "url='" + url + "'";
    const bool load = op == vbDnLoad;
    vbDnSession* session = th->GetSession();
    try {
        bool done = false;
        {
            vbDnSourceWait::Serving serving(th);
            vbDnData data(static_cast<sIvbDnCenter*>(this), static_cast<sIvbDnSession*>(session));
            done = session->DoDnOp(&data, op, url, obj);
        }
        // Signal codes are 0 for a load that did something and -1 for one that did not; for a
        // write they are 5 and -2.
        load ? obj->SetLoadedFlag() : obj->SetWrittenFlag();
        obj->EndDnOp(false);
        obj->SignalPtr(load ? (done ? 0 : -1) : (done ? 5 : -2));
        {
            vbSectLock lock(&m_sect);
            ++m_opDone;
        }
        taskDoneSignal();
    } catch (vbEhotPlug* e) {
        e->AddCtx(ctx);
        vbTraceException(e, false, __FILE__, __LINE__);
        // Only a plug-in changed since the operation began may serve it now: a registration
        // came meanwhile, or an update still runs. The plug-in's own load for this very
        // operation changed nothing it had not looked at.
        bool plugNoted = false;
        bool retry = false;
        // With the top bit of the mode set, the failure is final whatever the plug state.
        if (!(e->GetMode() & 0x80000000u)) {
            const bool updating = g_vbHotPlugCenter.GetInUpdateCnt() > 0;
            vbSectLock lock(&m_sect);
            plugNoted = regGen != m_regGen;
            retry = plugNoted || updating;
        }
        if (!retry) {
            failEnd(obj, op, e);
            e->Delete();
        } else {
            const bool dlg = IsDlgUseLocked();
            vbSectLock lock(&m_sect);
            const bool accepted = obj->TakeRetryLater(dlg);
            const vbString msg = accepted ? vbString() : vbGetMsg(e, true);
            e->Delete();
            // The retry delay is slept only when no fast request waits, so queued fast work is not
            // held up by this worker.
            if (fastListsEmpty()) {
                lock.Unlock();
                vbMsgSleep(static_cast<DWORD>(obj->GetRetryDelay(dlg)));
                lock.Lock(&m_sect);
            }
            if (accepted) {
                // The task goes to a not-ready list only when no registration was noted and
                // m_plugGen has not moved. taskRetryNotReady moves it back when m_plugGen changes.
                // Otherwise it goes to an ordinary slow list at once.
                requeue(obj, prio, !plugNoted && gen == m_plugGen, lock);
            } else {
                lock.Unlock();
                giveUp(obj, op, "Can't download '" + url + "' : Too many tries (hot plug system) :\n" + msg);
            }
        }
    } catch (vbEdnRetryLater* e) {
        e->AddCtx(ctx);
        vbTraceException(e, false, __FILE__, __LINE__);
        // The sleep is the longer of this timeout and the object's retry delay. For example, t 500
        // and delay 2000 sleep 2000 ms.
        const int t = e->GetTimeOut();
        const bool dlg = IsDlgUseLocked();
        vbSectLock lock(&m_sect);
        if (obj->TakeRetryLater(dlg)) {
            requeue(obj, prio, false, lock);
            m_evNewTask.Set();
        } else {
            const vbString msg = vbGetMsg(e, true);
            lock.Unlock();
            giveUp(obj, op, "Can't download '" + url + "' : Too many tries :\n" + msg);
            lock.Lock(&m_sect);
        }
        e->Delete();
        if (fastListsEmpty()) {
            lock.Unlock();
            const int delay = obj->GetRetryDelay(dlg);
            vbMsgSleep(static_cast<DWORD>(t > delay ? t : delay));
        }
    } catch (vbEdnRetrySession* e) {
        e->AddCtx(ctx);
        vbTraceException(e, false, __FILE__, __LINE__);
        // Unlike a retry-later, this sleeps even with fast requests queued, and the retry count is
        // taken without the dialog flag. A timeout of zero or less falls back to
        // kSessionRetrySleep.
        const int t = e->GetTimeOut();
        vbSectLock lock(&m_sect);
        if (obj->TakeRetryLater(false)) {
            requeue(obj, prio, false, lock);
            m_evNewTask.Set();
            lock.Unlock();
        } else {
            const vbString msg = vbGetMsg(e, true);
            lock.Unlock();
            giveUp(obj, op, "Can't download '" + url + "' : Too many tries :\n" + msg);
        }
        e->Delete();
        vbMsgSleep(t > 0 ? static_cast<DWORD>(t) : kSessionRetrySleep);
    } catch (CException* e) {
        // The exception object is stored via failEnd; the catch-all below stores a null error.
        failEnd(obj, op, e);
        vbTraceException(e, true, __FILE__, __LINE__);
    } catch (...) {
        failEnd(obj, op, nullptr);
    }
    taskDoneSignal();
}

// The first error stored on the object stays; a later one is dropped.
void vbDnCenter::failEnd(IvbDnObject* obj, vbDnOp op, CException* e)
{
    if (!obj->HasDnError())
        obj->SetDnError(e);
    endFailed(obj, op);
}

// A given-up task carries kTimeOut as its code, with the text built from the last exception's
// message.
void vbDnCenter::giveUp(IvbDnObject* obj, vbDnOp op, const vbString& text)
{
    if (!obj->HasDnError())
        obj->SetDnError(static_cast<ULONG>(vbDnCenterParts::kTimeOut), text);
    endFailed(obj, op);
}

// These are the same signal codes a finished but unsuccessful operation gives, so pointers see one
// outcome for both.
void vbDnCenter::endFailed(IvbDnObject* obj, vbDnOp op)
{
    const bool load = op == vbDnLoad;
    load ? obj->SetLoadedFlag() : obj->SetWrittenFlag();
    obj->EndDnOp(false);
    obj->SignalPtr(load ? -1 : -2);
    taskDoneSignal();
}

// Parity is kept: odd goes to vbDnWaitPlug3 or vbDnPriority1, even to vbDnWaitPlug2 or
// vbDnPriority0. If the add throws, the asked operation is cleared so the object is left with no
// asked operation.
void vbDnCenter::requeue(IvbDnObject* obj, vbDnPriority prio, bool waitPlug, vbSectLock& lock)
{
    const bool odd = (prio & 1) != 0;
    const vbDnPriority again = odd ? (waitPlug ? vbDnWaitPlug3 : vbDnPriority1) : (waitPlug ? vbDnWaitPlug2 : vbDnPriority0);
    try {
        taskAdd(obj, again, lock);
    } catch (...) {
        obj->SetDnOpAsked(vbDnNoOp);
        throw;
    }
}

// These are the two lists a worker takes from before it checks whether to thin out.
bool vbDnCenter::fastListsEmpty() const { return m_lists[kList3].empty() && m_lists[kList2].empty(); }

// Only the four ready lists count. Tasks waiting for a plug-in change do not justify waking
// another worker.
size_t vbDnCenter::queuedCount() const
{
    size_t queued = 0;
    for (int list : {kList3, kList2, kList1, kList0})
        queued += m_lists[list].size();
    return queued;
}
