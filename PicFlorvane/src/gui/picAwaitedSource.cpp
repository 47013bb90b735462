#include "picAwaitedSource.h"

#include "picMainWnd.h"

#include <map>
#include <mutex>

namespace {

struct FileArrivals {
    uint64_t count = 0;
    int awaiting = 0;
};

// Guards the table and every awaiting object's fields: a project is read by the GUI thread and
// the assembly's worker, the table by every loading thread.
std::mutex g_lock;

std::map<vbString, FileArrivals>& table()
{
    static auto* arrivals = new std::map<vbString, FileArrivals>();
    return *arrivals;
}

} // namespace

picAwaitedSource::~picAwaitedSource() { Clear(); }

void picAwaitedSource::Await(const vbString& url, uint64_t seen, const picGuiImagePtr& picture)
{
    {
        std::lock_guard lock(m_pictureLock);
        // The base's copy: the pointer tells this object, not the assembly's, of a read anew.
        static_cast<picGuiImagePtr::Base&>(m_picture) = picture;
    }
    bool arrived = false;
    {
        std::lock_guard lock(g_lock);
        clear();
        m_url = url;
        m_seen = seen;
        FileArrivals& file = table()[url];
        ++file.awaiting;
        arrived = file.count != seen;
    }
    // A read anew that began before the pointer took the picture told nobody here.
    const picGuiImageObject* object = picture.Get();
    if (object && (object->IsDnOpAsked() || object->IsDnOpInWork()))
        onImageComing(nullptr);
    else if (arrived)
        picNotifyMainChange();
}

void picAwaitedSource::onImageComing(picGuiImagePtr*)
{
    {
        std::lock_guard lock(g_lock);
        if (m_url.IsEmpty())
            return;
        m_coming = true;
    }
    picNotifyMainChange();
}

void picAwaitedSource::Clear()
{
    {
        std::lock_guard lock(g_lock);
        clear();
    }
    std::lock_guard lock(m_pictureLock);
    m_picture.Unlink();
}

void picAwaitedSource::clear()
{
    if (m_url.IsEmpty())
        return;
    auto found = table().find(m_url);
    if (found != table().end())
        --found->second.awaiting;
    m_url.Empty();
    m_coming = false;
}

bool picAwaitedSource::HasArrived() const
{
    std::lock_guard lock(g_lock);
    if (m_url.IsEmpty())
        return false;
    if (m_coming)
        return true;
    auto found = table().find(m_url);
    return found != table().end() && found->second.count != m_seen;
}

uint64_t picAwaitedSource::ArrivalsOf(const vbString& url)
{
    std::lock_guard lock(g_lock);
    auto found = table().find(url);
    return found == table().end() ? 0 : found->second.count;
}

void picAwaitedSource::Arrived(const vbString& url)
{
    bool awaited = false;
    {
        std::lock_guard lock(g_lock);
        FileArrivals& file = table()[url];
        ++file.count;
        awaited = file.awaiting > 0;
    }
    if (awaited)
        picNotifyMainChange();
}
