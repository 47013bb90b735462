#include "gui/picIncompletePictureWatch.h"

#include "picGuiImageObject.h"

#include "vbDnCenter.h"
#include "vbException.h"
#include "vbExceptionReport.h"
#include "vbSync.h"

#include <atomic>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Soon after a file comes, and no cost worth counting for a stat on a worker.
constexpr DWORD kLookEveryMs = 1000;

using Watched = vbObsPtr<picGuiImageObject, &IID_picGuiImageObject>;

std::atomic<picIncompletePictureWatch::LookedWholeHook> g_lookedWhole{nullptr};
using PictureRef = vbRefPtr<picGuiImageObject, &IID_picGuiImageObject>;

// The thread runs while a picture is watched; the platform clock times it, as it does the loads'
// waits for a file to stand still.
class Watch {
public:
    Watch() : m_end(true, nullptr, vbEventManualReset) { m_end.SetTimeOut(kLookEveryMs); }
    ~Watch()
    {
        try {
            m_end.Set();
            if (m_thread.joinable())
                m_thread.join();
        } catch (...) {
            vbImpl::reportCurrent(false, __FILE__, __LINE__);
        }
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    void add(picGuiImageObject* picture)
    {
        std::thread ended;
        {
            std::lock_guard lock(m_lock);
            for (Watched& watched : m_watched)
                if (watched.HasObject(static_cast<vbObject*>(picture)))
                    return;
            m_watched.emplace_back(picture, false);
            if (m_running)
                return;
            m_running = true;
            // A thread that found nothing more to watch has left its loop: only its end is left.
            ended = std::move(m_thread);
            m_thread = std::thread([this] { run(); });
        }
        if (ended.joinable())
            ended.join();
    }

private:
    void run()
    {
        std::vector<PictureRef> due;
        while (!m_end.Wait(nullptr) && take(&due)) {
            for (const PictureRef& picture : due)
                look(picture);
            // The last reference may go here: not under the watch's lock.
            due.clear();
        }
    }

    // The pictures still used; false, the thread ending, when none is.
    bool take(std::vector<PictureRef>* due)
    {
        std::list<Watched> unused;
        std::lock_guard lock(m_lock);
        for (auto it = m_watched.begin(); it != m_watched.end();) {
            PictureRef picture;
            if (it->GetRefPtr(&picture)) {
                due->push_back(picture);
                ++it;
            } else {
                unused.splice(unused.end(), m_watched, it++);
            }
        }
        m_running = !m_watched.empty();
        return m_running;
    }

    void look(const PictureRef& picture)
    {
        try {
            // A look asked for is queued only while the centre works.
            vbLock use;
            if (!g_vbDnCenter.IsNowStarted(&use))
                return;
            // A load at work (one the watch asked for, say) tells at its end what the picture is,
            // and a look still waiting (a share that does not answer) is not joined by another.
            if (picture->IsDnOpAsked() || picture->IsDnOpInWork() || picture->IsLooking())
                return;
            if (picture->IsIncomplete()) {
                picture->LookForChange(vbDnPriority1);
                return;
            }
            if (const picIncompletePictureWatch::LookedWholeHook hook = g_lookedWhole.load())
                hook(picture.Get());
            drop(picture);
        } catch (CException* e) {
            vbTraceException(e, true, "PicGui", __LINE__);
        } catch (...) {
            vbImpl::reportCurrent(false, __FILE__, __LINE__);
        }
    }

    // Read whole: a load that ends incomplete again is watched anew. One may have ended since the
    // look and found the picture still listed, so a picture incomplete now stays; one that ends
    // after the drop adds it again.
    void drop(const PictureRef& picture)
    {
        std::list<Watched> dropped;
        std::lock_guard lock(m_lock);
        if (picture->IsIncomplete())
            return;
        for (auto it = m_watched.begin(); it != m_watched.end(); ++it) {
            if (it->HasObject(static_cast<vbObject*>(picture.Get()))) {
                dropped.splice(dropped.end(), m_watched, it);
                return;
            }
        }
    }

    std::mutex m_lock;
    std::list<Watched> m_watched;
    std::thread m_thread;
    bool m_running = false;
    vbEvent m_end;
};

Watch& watch()
{
    static Watch all;
    return all;
}

} // namespace

void picIncompletePictureWatch::Watch(picGuiImageObject* picture) { watch().add(picture); }

void picIncompletePictureWatch::SetLookedWholeHook(LookedWholeHook hook) { g_lookedWhole.store(hook); }
