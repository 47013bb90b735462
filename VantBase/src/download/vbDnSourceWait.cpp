#include "download/vbDnSourceWait.h"

#include "download/vbDnCenterParts.h"

namespace {

thread_local vbDnCenter::Thread* t_serving = nullptr;

} // namespace

vbDnSourceWait::Serving::Serving(vbDnCenter::Thread* th) : m_previous(t_serving) { t_serving = th; }

vbDnSourceWait::Serving::~Serving() { t_serving = m_previous; }

vbDnSourceWait::vbDnSourceWait()
{
    vbDnCenter::Thread* th = t_serving;
    int64_t idle = -1;
    if (th && th->m_sourceWaitSince.compare_exchange_strong(idle, vbDnCenterParts::now()))
        m_pThread = th;
}

vbDnSourceWait::~vbDnSourceWait()
{
    if (!m_pThread)
        return;
    // The watch marks a wait only by exchanging its start: one of the two sees the other's mark.
    if (m_pThread->m_sourceWaitSince.exchange(-1) == vbDnCenter::Thread::kStalled)
        m_pThread->m_pCenter->stallEnded(m_pThread);
}
