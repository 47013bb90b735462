#include "picFileLooks.h"

#include "picMainWnd.h"

#include "gui/picWorkerLook.h"

#include "vbDnSourceLook.h"
#include "vbException.h"
#include "vbFileTools.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The paths remembered; typed paths add one for each key.
constexpr size_t kMostRemembered = 1024;

inline constexpr IID IID_picFileLook =
    VNT_GUID(0x2F6B8C41, 0x7D05, 0x4A93, 0xB1, 0x6E, 0x48, 0xD2, 0x0C, 0x95, 0x3A, 0x17);

using LookRef = vbRefPtr<IvbDnObject, &IID_IvbDnObject>;

// Who waits for the look at a path: nodes' checks, which never give it up, and pages' typed
// paths, each of which gives up only its own ask. A check of a path that a page has typed is that
// page's check of its text, and goes with the typing.
struct Askers {
    bool checked = false;
    std::vector<const picFileLooks::Typed*> typed;
};

// Never destroyed: a look held by its file may end during the process's end, or never.
struct Looks {
    std::mutex lock;
    std::condition_variable idle;
    std::unordered_map<std::string, picFileLooks::Seen> seen;
    // The look asked in each folder, until it ends, is given up or is dropped by the centre. A
    // folder has one at a time: on a share that stopped answering, every look at a file of the
    // folder waits, and each would hold a worker of its own.
    std::unordered_map<std::string, LookRef> asked;
    // The paths of each folder to look at once the folder's look has ended, in the order asked:
    // none is lost, so that whoever asked for it hears what it found.
    std::unordered_map<std::string, std::deque<std::string>> next;
    // The askers of each path asked or queued, until its look ends or nobody waits for it.
    std::unordered_map<std::string, Askers> askers;
};

std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Asks the centre for a look made by startLook; a look is cheap, and one at a file that answers
// never waits for a worker that one which does not answer holds.
void askLook(const LookRef& look);

Looks& looks()
{
    static auto* all = new Looks();
    return *all;
}

// Whether a file is at the path, found on a download worker.
class FileLook : public picWorkerLook {
public:
    explicit FileLook(const std::string& path) : picWorkerLook(path.c_str()), m_path(path), m_folder(folderOf(path)) {}

    const std::string& Path() const { return m_path; }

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
        // Under the centre's lock, which asks for no further look: the folder's next one is left
        // to the next ask too.
        if (op == vbDnNoOp)
            GiveUp(false);
    }

    // A look that has not started never will, and leaves its path to the next ask; the folder's
    // next look is asked in its place, or left to the next ask as well. A look given up by its
    // last asker stays if another has asked for it since.
    void GiveUp(bool askNext) { leaveUnstarted(askNext, askNext); }

    // The centre ends a look it never ran when it fails the operation before its start (the
    // worker's stop, asked by the centre's end, comes between its take and its run): the folder's
    // paths asked after it would otherwise wait for it for good.
    void EndDnOp(bool take) override
    {
        picWorkerLook::EndDnOp(take);
        if (!take)
            leaveUnstarted(true, false);
    }

private:
    // Unless the look has started, or stays for another asker when keptForAskers.
    void leaveUnstarted(bool askNext, bool keptForAskers)
    {
        LookRef left;
        LookRef following;
        {
            std::lock_guard<std::mutex> hold(looks().lock);
            if (m_started || (keptForAskers && looks().askers.contains(m_path)))
                return;
            m_given = true;
            left = leave(askNext ? &following : nullptr);
        }
        looks().idle.notify_all();
        askLook(following);
    }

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
        LookRef following;
        bool changed = false;
        {
            std::lock_guard<std::mutex> hold(all.lock);
            left = leave(&following);
            if (all.seen.size() >= kMostRemembered)
                all.seen.clear();
            picFileLooks::Seen& kept = all.seen[m_path];
            changed = kept != seen;
            kept = seen;
        }
        all.idle.notify_all();
        askLook(following);
        if (changed)
            picNotifyMainFilesLooked();
    }

    // Takes the look out of the asked ones (the looks' lock held), and starts the folder's next
    // one, which the caller asks for, or forgets it without following; the caller lets go of the
    // look once the lock is left.
    LookRef leave(LookRef* following);

    const std::string m_path;
    const std::string m_folder;
    // Under the looks' lock.
    bool m_started = false;
    bool m_given = false;
};

// The look at path, made the asked one of its folder (the looks' lock held).
LookRef startLook(Looks& all, const std::string& path)
{
    auto* made = new FileLook(path);
    made->Create();
    LookRef look = static_cast<IvbDnObject*>(made);
    made->Release();
    all.asked[folderOf(path)] = look;
    return look;
}

LookRef FileLook::leave(LookRef* following)
{
    Looks& all = looks();
    const auto mine = all.asked.find(m_folder);
    if (mine == all.asked.end() || mine->second.Get() != this)
        return LookRef();
    LookRef left = mine->second;
    all.asked.erase(mine);
    all.askers.erase(m_path);
    if (const auto next = all.next.find(m_folder); next != all.next.end()) {
        if (following) {
            *following = startLook(all, next->second.front());
            next->second.pop_front();
        } else {
            for (const std::string& path : next->second)
                all.askers.erase(path);
        }
        if (!following || next->second.empty())
            all.next.erase(next);
    }
    return left;
}

// The asker of path noted (the looks' lock held); null: a node's check.
void noteAsker(Looks& all, const std::string& path, const picFileLooks::Typed* typed)
{
    Askers& askers = all.askers[path];
    if (!typed)
        askers.checked = askers.checked || askers.typed.empty();
    else if (std::find(askers.typed.begin(), askers.typed.end(), typed) == askers.typed.end())
        askers.typed.push_back(typed);
}

// The typed asker of path gone (the looks' lock held): whether nobody waits for its look any more.
bool dropAsker(Looks& all, const std::string& path, const picFileLooks::Typed* typed)
{
    const auto found = all.askers.find(path);
    if (found == all.askers.end())
        return true;
    std::erase(found->second.typed, typed);
    if (found->second.checked || !found->second.typed.empty())
        return false;
    all.askers.erase(found);
    return true;
}

void askLook(const LookRef& look)
{
    if (look.IsNull())
        return;
    // Outside the looks' lock: the centre tells a look that it drops under its own.
    try {
        vbDnAsk(look.Get(), vbDnLoad, nullptr, vbDnPriorityFast3, false);
    } catch (CException* e) {
        // No centre to take it (the process ends): the next ask looks again.
        e->Delete();
        static_cast<FileLook*>(look.Get())->GiveUp(false);
    }
}

} // namespace

picFileLooks::Seen picFileLooks::Look(const vbString& path) { return ask(path, nullptr); }

picFileLooks::Seen picFileLooks::ask(const vbString& path, const Typed* typed)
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
        const std::string folder = folderOf(key);
        if (const auto asked = all.asked.find(folder); asked != all.asked.end()) {
            if (static_cast<FileLook*>(asked->second.Get())->Path() != key) {
                std::deque<std::string>& waiting = all.next[folder];
                if (std::find(waiting.begin(), waiting.end(), key) == waiting.end())
                    waiting.push_back(key);
            }
            noteAsker(all, key, typed);
            return seen;
        }
        look = startLook(all, key);
        noteAsker(all, key, typed);
    }
    askLook(look);
    return seen;
}

bool picFileLooks::WaitIdle(DWORD ms)
{
    Looks& all = looks();
    std::unique_lock<std::mutex> hold(all.lock);
    return all.idle.wait_for(hold, std::chrono::milliseconds(ms), [&all] { return all.asked.empty(); });
}

void picFileLooks::giveUp(const vbString& path, const Typed* typed)
{
    const std::string key(path.c_str());
    const std::string folder = folderOf(key);
    Looks& all = looks();
    LookRef look;
    {
        std::lock_guard<std::mutex> hold(all.lock);
        if (!dropAsker(all, key, typed))
            return;
        if (const auto next = all.next.find(folder); next != all.next.end()) {
            if (const auto waiting = std::find(next->second.begin(), next->second.end(), key);
                waiting != next->second.end()) {
                next->second.erase(waiting);
                if (next->second.empty())
                    all.next.erase(next);
                return;
            }
        }
        const auto asked = all.asked.find(folder);
        if (asked == all.asked.end() || static_cast<FileLook*>(asked->second.Get())->Path() != key)
            return;
        look = asked->second;
    }
    static_cast<FileLook*>(look.Get())->GiveUp(true);
}

bool picFileLooks::Typed::Waits(const vbString& path)
{
    if (path != m_path && !m_path.IsEmpty())
        giveUp(m_path, this);
    m_path = path;
    return !path.IsEmpty() && ask(path, this) == Seen::Unknown;
}
