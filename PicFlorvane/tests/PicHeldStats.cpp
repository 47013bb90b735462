/*
 * Makes the test program's stat and statx calls wait while a path holding a set name is held. Both
 * replacements pass the path to waitIfHeld before calling the real function. HeldStats sets the
 * name and its creating thread as holder, and answer clears the name to release waiters. All of
 * this state sits in one struct guarded by one mutex.
 */
#include "PicHeldStats.h"
#include "testsupport/TimeFactor.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <dlfcn.h>
#include <sys/stat.h>

namespace {

struct HeldShare {
    std::mutex lock;
    std::condition_variable answered;
    std::condition_variable held;
    std::string name;
    std::thread::id holder;
    bool holderLooked = false;
    int waiting = 0;
};

HeldShare& heldShare()
{
    // Never deleted, so stat calls made while statics are destroyed still find it.
    static auto* share = new HeldShare();
    return *share;
}

void waitIfHeld(const char* path)
{
    HeldShare& share = heldShare();
    std::unique_lock lock(share.lock);
    // An empty name means nothing is held, and a null path always passes.
    if (share.name.empty() || !path || !std::strstr(path, share.name.c_str()))
        return;
    // The holder is let through and noted rather than blocked.
    if (std::this_thread::get_id() == share.holder) {
        share.holderLooked = true;
        return;
    }
    ++share.waiting;
    // Wakes awaitWaiting so it rechecks the count.
    share.held.notify_all();
    share.answered.wait(lock, [&] { return share.name.empty(); });
    --share.waiting;
}

} // namespace

namespace pic::test {

HeldStats::HeldStats(const std::string& name)
{
    std::lock_guard lock(heldShare().lock);
    heldShare().name = name;
    heldShare().holder = std::this_thread::get_id();
    heldShare().holderLooked = false;
}

void HeldStats::answer()
{
    std::lock_guard lock(heldShare().lock);
    heldShare().name.clear();
    heldShare().answered.notify_all();
}

bool HeldStats::awaitWaiting(int count)
{
    HeldShare& share = heldShare();
    std::unique_lock lock(share.lock);
    // The limit is scaled by the run's time factor. The result is false if fewer than count
    // threads wait when the limit runs out.
    return share.held.wait_for(lock, testsupport::scaled(std::chrono::seconds(30)), [&] { return share.waiting >= count; });
}

bool HeldStats::holderLooked()
{
    std::lock_guard lock(heldShare().lock);
    return heldShare().holderLooked;
}

} // namespace pic::test

// Every stat of the test program passes here, and every statx (a file's attributes): one of a
// held path waits for the share.
extern "C" int stat(const char* path, struct stat* out)
{
    using Stat = int (*)(const char*, struct stat*);
    // RTLD_NEXT finds the next definition after this one, resolved once on the first call.
    static const Stat real = reinterpret_cast<Stat>(dlsym(RTLD_NEXT, "stat"));
    waitIfHeld(path);
    return real(path, out);
}

// Seen by the platform library: the program's own symbols are otherwise hidden from it.
extern "C" __attribute__((visibility("default"))) int statx(int dir, const char* path, int flags, unsigned int mask, struct statx* out)
{
    using Statx = int (*)(int, const char*, int, unsigned int, struct statx*);
    static const Statx real = reinterpret_cast<Statx>(dlsym(RTLD_NEXT, "statx"));
    waitIfHeld(path);
    return real(dir, path, flags, mask, out);
}
