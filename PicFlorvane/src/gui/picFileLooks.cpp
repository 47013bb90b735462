#include "picFileLooks.h"

#include "picMainWnd.h"

#include "vbFileTools.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace {

using Clock = std::chrono::steady_clock;

// Past these, looks that never answer would hold threads without end.
constexpr size_t kMostLooks = 32;
// The paths remembered; typed paths add one for each key.
constexpr size_t kMostRemembered = 1024;
constexpr auto kStallAfter = std::chrono::seconds(1);

// Never destroyed: a look held by its file may end during the process's end, or never.
struct Looks {
    std::mutex lock;
    std::condition_variable idle;
    std::unordered_map<std::string, picFileLooks::Seen> seen;
    std::unordered_map<std::string, Clock::time_point> running;
};

Looks& looks()
{
    static auto* all = new Looks();
    return *all;
}

void lookAt(const std::string& path)
{
    const picFileLooks::Seen found =
        vbFileExists(path.c_str()) ? picFileLooks::Seen::Present : picFileLooks::Seen::Absent;
    Looks& all = looks();
    bool changed = false;
    {
        std::lock_guard<std::mutex> hold(all.lock);
        all.running.erase(path);
        if (all.seen.size() >= kMostRemembered)
            all.seen.clear();
        picFileLooks::Seen& kept = all.seen[path];
        changed = kept != found;
        kept = found;
    }
    all.idle.notify_all();
    if (changed)
        picNotifyMainFilesLooked();
}

} // namespace

picFileLooks::Seen picFileLooks::Look(const vbString& path)
{
    if (path.IsEmpty())
        return Seen::Absent;
    const std::string key(path.c_str());
    Looks& all = looks();
    std::lock_guard<std::mutex> hold(all.lock);
    const auto known = all.seen.find(key);
    const Seen seen = known == all.seen.end() ? Seen::Unknown : known->second;
    if (all.running.count(key) || all.running.size() >= kMostLooks)
        return seen;
    try {
        std::thread([key] { lookAt(key); }).detach();
        all.running.emplace(key, Clock::now());
    } catch (const std::system_error&) {
        // No thread to spare: the next ask looks again.
    }
    return seen;
}

int picFileLooks::Stalled()
{
    Looks& all = looks();
    std::lock_guard<std::mutex> hold(all.lock);
    const auto now = Clock::now();
    int stalled = 0;
    for (const auto& [path, since] : all.running)
        stalled += now - since >= kStallAfter;
    return stalled;
}

bool picFileLooks::WaitIdle(DWORD ms)
{
    Looks& all = looks();
    std::unique_lock<std::mutex> hold(all.lock);
    return all.idle.wait_for(hold, std::chrono::milliseconds(ms), [&all] { return all.running.empty(); });
}
