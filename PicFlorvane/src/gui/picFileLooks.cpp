#include "picFileLooks.h"

#include "picMainWnd.h"

#include "gui/picWorkerLook.h"

#include "vbDnSourceLook.h"
#include "vbException.h"
#include "vbFileTools.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

// The paths remembered; typed paths add one for each key.
constexpr size_t kMostRemembered = 1024;

inline constexpr IID IID_picFileLook =
    VNT_GUID(0x2F6B8C41, 0x7D05, 0x4A93, 0xB1, 0x6E, 0x48, 0xD2, 0x0C, 0x95, 0x3A, 0x17);

using LookRef = vbRefPtr<IvbDnObject, &IID_IvbDnObject>;

// Never destroyed: a look held by its file may end during the process's end, or never.
struct Looks {
    std::mutex lock;
    std::condition_variable idle;
    std::unordered_map<std::string, picFileLooks::Seen> seen;
    // The look asked for each path, until it ends, is given up or is dropped by the centre.
    std::unordered_map<std::string, LookRef> asked;
};

Looks& looks()
{
    static auto* all = new Looks();
    return *all;
}

// Whether a file is at the path, found on a download worker.
class FileLook : public picWorkerLook {
public:
    explicit FileLook(const std::string& path) : picWorkerLook(path.c_str()), m_path(path) {}

    const GUID& GetClsId() const override { return IID_picFileLook; }

    bool DoDnOp(vbDnData*, vbDnOp op, const vbString&) override
    {
        if (op != vbDnLoad || !start())
            return true;
        bool present = false;
        vbDnLookAtSource([&] { present = vbFileExists(m_path.c_str()); });
        found(present ? picFileLooks::Seen::Present : picFileLooks::Seen::Absent);
        return true;
    }

    // The centre drops a request it will not serve (it stops): the next ask looks again.
    void SetDnOpAsked(vbDnOp op) override
    {
        picWorkerLook::SetDnOpAsked(op);
        if (op == vbDnNoOp)
            GiveUp();
    }

    // A look that has not started never will, and leaves its path to the next ask.
    void GiveUp()
    {
        LookRef left;
        {
            std::lock_guard<std::mutex> hold(looks().lock);
            if (m_started)
                return;
            m_given = true;
            left = leave();
        }
        looks().idle.notify_all();
    }

private:
    // False for a look given up before a worker took it.
    bool start()
    {
        std::lock_guard<std::mutex> hold(looks().lock);
        m_started = !m_given;
        return m_started;
    }

    void found(picFileLooks::Seen seen)
    {
        Looks& all = looks();
        LookRef left;
        bool changed = false;
        {
            std::lock_guard<std::mutex> hold(all.lock);
            left = leave();
            if (all.seen.size() >= kMostRemembered)
                all.seen.clear();
            picFileLooks::Seen& kept = all.seen[m_path];
            changed = kept != seen;
            kept = seen;
        }
        all.idle.notify_all();
        if (changed)
            picNotifyMainFilesLooked();
    }

    // Takes the look out of the asked ones (the looks' lock held), unless another was asked for
    // its path since; the caller lets go of it once the lock is left.
    LookRef leave()
    {
        Looks& all = looks();
        LookRef left;
        if (const auto mine = all.asked.find(m_path); mine != all.asked.end() && mine->second.Get() == this) {
            left = mine->second;
            all.asked.erase(mine);
        }
        return left;
    }

    const std::string m_path;
    // Under the looks' lock.
    bool m_started = false;
    bool m_given = false;
};

} // namespace

picFileLooks::Seen picFileLooks::Look(const vbString& path)
{
    if (path.IsEmpty())
        return Seen::Absent;
    const std::string key(path.c_str());
    Looks& all = looks();
    LookRef look;
    Seen seen = Seen::Unknown;
    {
        std::lock_guard<std::mutex> hold(all.lock);
        if (const auto known = all.seen.find(key); known != all.seen.end())
            seen = known->second;
        if (all.asked.count(key))
            return seen;
        auto* made = new FileLook(key);
        made->Create();
        look = static_cast<IvbDnObject*>(made);
        made->Release();
        all.asked.emplace(key, look);
    }
    // Outside the lock: the centre tells a look that it drops under its own.
    try {
        vbDnAsk(look.Get(), vbDnLoad, nullptr, vbDnPriority3, false);
    } catch (CException* e) {
        // No centre to take it (the process ends): the next ask looks again.
        e->Delete();
        static_cast<FileLook*>(look.Get())->GiveUp();
    }
    return seen;
}

bool picFileLooks::WaitIdle(DWORD ms)
{
    Looks& all = looks();
    std::unique_lock<std::mutex> hold(all.lock);
    return all.idle.wait_for(hold, std::chrono::milliseconds(ms), [&all] { return all.asked.empty(); });
}

void picFileLooks::giveUp(const vbString& path)
{
    LookRef look;
    {
        std::lock_guard<std::mutex> hold(looks().lock);
        const auto asked = looks().asked.find(path.c_str());
        if (asked == looks().asked.end())
            return;
        look = asked->second;
    }
    static_cast<FileLook*>(look.Get())->GiveUp();
}

bool picFileLooks::Typed::Waits(const vbString& path)
{
    if (path != m_path && !m_path.IsEmpty())
        giveUp(m_path);
    m_path = path;
    return !path.IsEmpty() && Look(path) == Seen::Unknown;
}
