// The download centre's watch over its workers' sources: a worker whose source has given no byte
// for two seconds (a hung share, a named pipe without a writer) counts as in a long task, so that
// the other requests get workers of their own instead of queueing behind it.

#include "vbDnCenter.h"

#include "download/vbDnCenterParts.h"
#include "vbExceptionReport.h"
#include "vbLog.h"

#include <chrono>
#include <memory>

namespace {

constexpr auto kWatchStep = std::chrono::milliseconds(250);

} // namespace

void vbDnCenter::watchStart()
{
    unsigned round = 0;
    {
        std::lock_guard lock(m_watchMutex);
        if (m_bWatchOn)
            return;
        m_bWatchOn = true;
        round = ++m_watchRound;
    }
    // The watch before may still be in its last pass, waiting for the engines' lock held here.
    auto before = std::make_shared<std::thread>(std::move(m_watch));
    try {
        m_watch = std::thread([this, round, before] {
            if (before->joinable())
                before->join();
            watchRun(round);
        });
    } catch (...) {
        m_watch = std::move(*before);
        std::lock_guard lock(m_watchMutex);
        m_bWatchOn = false;
        throw;
    }
}

void vbDnCenter::watchStop()
{
    {
        std::lock_guard lock(m_watchMutex);
        m_bWatchOn = false;
    }
    m_watchWake.notify_all();
}

void vbDnCenter::watchEnd()
{
    watchStop();
    if (m_watch.joinable())
        m_watch.join();
}

void vbDnCenter::watchRun(unsigned round)
{
    for (;;) {
        {
            std::unique_lock lock(m_watchMutex);
            const auto ended = [this, round] { return !m_bWatchOn || m_watchRound != round; };
            if (m_watchWake.wait_for(lock, kWatchStep, ended))
                return;
        }
        try {
            watchPass();
        } catch (CException* e) {
            vbTraceException(e, true, __FILE__, __LINE__);
        } catch (...) {
            vbImpl::reportCurrent(false, __FILE__, __LINE__);
        }
    }
}

void vbDnCenter::watchPass()
{
    const int64_t now = vbDnCenterParts::now();
    vbSectLock lock(&m_sect);
    LONG lifted = 0;
    for (const ThreadRec& rec : m_threads) {
        if (rec.free || !rec.thread)
            continue;
        std::atomic<int64_t>& since = rec.thread->m_sourceWaitSince;
        int64_t began = since.load();
        if (began >= 0 && now - began >= kStallAfter && since.compare_exchange_strong(began, Thread::kStalled))
            ++m_stalledCnt;
        else if (began != Thread::kStalled)
            continue;
        // A worker stalled while the bound was reached is counted once another has answered.
        if (rec.thread->m_bLifted)
            continue;
        if (m_liftedCnt >= kStalledLiftMax) {
            if (!m_bLiftFullTold)
                vbRelOutput(vbString("vbDnCenter : ") + vbString(m_stalledCnt) +
                        " workers wait on sources that do not answer, and the " + vbString(kStalledLiftMax) +
                        " that may start beside them all have: no further worker starts until one answers",
                    true);
            m_bLiftFullTold = true;
            continue;
        }
        rec.thread->m_bLifted = true;
        ++m_liftedCnt;
        ++m_longTaskCnt;
        ++lifted;
    }
    size_t queued = queuedCount();
    for (; lifted > 0 && queued > 0; --lifted, --queued) {
        taskNew(vbDnPriority1, lock);
        lock.Lock(&m_sect);
    }
}

void vbDnCenter::stallEnded(Thread* th)
{
    vbSectLock lock(&m_sect);
    --m_stalledCnt;
    // The bound is crossed anew only once the stalled workers have come down to it.
    if (m_stalledCnt <= kStalledLiftMax)
        m_bLiftFullTold = false;
    if (!th->m_bLifted)
        return;
    th->m_bLifted = false;
    --m_liftedCnt;
    --m_longTaskCnt;
}
