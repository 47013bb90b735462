#include "picAwaitedSource.h"

#include "picMainWnd.h"

#include <map>
#include <mutex>
#include <vector>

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
    bool arrived = false;
    {
        std::lock_guard lock(g_lock);
        clearUrl();
        m_url = url;
        m_seen = seen;
        FileArrivals& file = table()[url];
        ++file.awaiting;
        arrived = file.count != seen;
    }
    if (!hold(picture, nullptr) && arrived)
        picNotifyMainChange();
}

void picAwaitedSource::Follow(const picGuiImagePtr& picture, const picImagePtr& used) { hold(picture, &used); }

bool picAwaitedSource::hold(const picGuiImagePtr& picture, const picImagePtr* used)
{
    {
        std::lock_guard lock(m_pictureLock);
        // The base's copy: the pointer tells this object, not the assembly's, of a read anew.
        static_cast<picGuiImagePtr::Base&>(m_pictures.emplace_back(static_cast<cbIpicImageLoaded*>(this))) = picture;
    }
    {
        std::lock_guard lock(g_lock);
        m_holding = true;
    }
    // A read anew that began before the pointer took the picture told nobody here, and one that
    // has ended since left another picture than the one used.
    const picGuiImageObject* object = picture.Get();
    const bool anew = object
        && (object->IsDnOpAsked() || object->IsDnOpInWork() || (used && object->GetImage() != *used));
    if (anew)
        onImageComing(nullptr);
    return anew;
}

void picAwaitedSource::onImageComing(picGuiImagePtr*)
{
    {
        std::lock_guard lock(g_lock);
        if (!m_holding)
            return;
        m_coming = true;
    }
    picNotifyMainChange();
}

void picAwaitedSource::Clear()
{
    {
        std::lock_guard lock(g_lock);
        clearUrl();
        m_holding = false;
        m_coming = false;
    }
    std::lock_guard lock(m_pictureLock);
    m_pictures.clear();
}

void picAwaitedSource::clearUrl()
{
    if (m_url.IsEmpty())
        return;
    auto found = table().find(m_url);
    if (found != table().end())
        --found->second.awaiting;
    m_url.Empty();
}

void picAwaitedSource::LookAnew()
{
    std::vector<vbRefPtr<picGuiImageObject, &IID_picGuiImageObject>> held;
    {
        std::lock_guard lock(m_pictureLock);
        for (const picGuiImagePtr& picture : m_pictures)
            if (picture.Get())
                held.emplace_back(picture.Get());
    }
    // Outside the lock: the look may tell of a read anew at once.
    for (const auto& picture : held)
        picture->LookAnew(vbDnPriority1);
}

bool picAwaitedSource::HasArrived() const
{
    std::lock_guard lock(g_lock);
    if (m_coming)
        return true;
    if (m_url.IsEmpty())
        return false;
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
