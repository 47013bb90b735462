/*
 * Times how long a download-centre worker has waited on its source, through the thread's atomic
 * m_sourceWaitSince: -1 while no wait is marked, otherwise the time of the wait's start or last
 * piece, or kStalled once the centre has marked it. Serving sets the calling thread's worker in a
 * thread_local and installs itself as the platform read watcher; the other classes here act only
 * while one is in place. A vbDnSourceWait claims an unmarked slot and ends the wait on
 * destruction, each piece a read reports stamps it anew, and Aside ends it for a while and then
 * stamps it again.
 */
#include "download/vbDnSourceWait.h"

#include "download/vbDnCenterParts.h"
#include "vbDnPlugin.h"

namespace {

// Worker the calling thread serves as, set only by Serving; null on any other thread, where Aside
// and vbDnSourceWait mark nothing.
thread_local vbDnCenter::Thread* t_serving = nullptr;

} // namespace

// Keeps the outer worker and watcher so that nested Serving objects put them back in reverse order
// of construction.
vbDnSourceWait::Serving::Serving(vbDnCenter::Thread* th)
    : m_pThread(th), m_previous(t_serving), m_previousWatcher(plat::setReadWatcher(this))
{
    t_serving = th;
}

vbDnSourceWait::Serving::~Serving()
{
    t_serving = m_previous;
    plat::setReadWatcher(m_previousWatcher);
}

// restart(false) stamps the start anew only when a wait is marked. Answering true lets the read go
// on, false ends it at this piece.
bool vbDnSourceWait::Serving::pieceCame()
{
    // A read outside a wait on the source (the worker's own files) is left whole.
    return !restart(m_pThread, false) || !stopAsked(m_pThread);
}

vbDnSourceWait::Aside::Aside()
{
    // m_pThread is set only when a wait was marked and ended here, so the destructor stamps again
    // only the wait it set aside.
    if (t_serving && restart(t_serving, true))
        m_pThread = t_serving;
}

vbDnSourceWait::Aside::~Aside()
{
    if (m_pThread)
        resume(m_pThread);
}

vbDnSourceWait::vbDnSourceWait()
{
    vbDnCenter::Thread* th = t_serving;
    int64_t idle = -1;
    // The exchange succeeds only from -1: a nested open or read, or a wait the centre already
    // marked kStalled, leaves m_pThread null and the outer wait untouched.
    if (th && th->m_sourceWaitSince.compare_exchange_strong(idle, vbDnCenterParts::now()))
        m_pThread = th;
}

vbDnSourceWait::~vbDnSourceWait()
{
    if (m_pThread)
        restart(m_pThread, true);
}

bool vbDnSourceWait::restart(vbDnCenter::Thread* th, bool end)
{
    // The watch marks a wait only by exchanging its start: one of the two sees the other's mark.
    std::atomic<int64_t>& since = th->m_sourceWaitSince;
    // On failure compare_exchange_weak reloads began, so each retry checks -1 again. Example:
    // began is kStalled and end is true, so -1 is stored and the centre hears stallEnded.
    int64_t began = since.load();
    do {
        if (began == -1)
            return false;
    } while (!since.compare_exchange_weak(began, end ? -1 : vbDnCenterParts::now()));
    if (began == vbDnCenter::Thread::kStalled)
        th->m_pCenter->stallEnded(th);
    return true;
}

bool vbDnSourceWait::stopAsked(vbDnCenter::Thread* th)
{
    const vbDnSession* session = th->GetSession();
    // A worker without a session is never asked to stop.
    return session && session->ShouldStopDnOp();
}

void vbDnSourceWait::resume(vbDnCenter::Thread* th) { th->m_sourceWaitSince.store(vbDnCenterParts::now()); }
