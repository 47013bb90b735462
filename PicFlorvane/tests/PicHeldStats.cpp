#include "PicHeldStats.h"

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
    std::string name;
    int waiting = 0;
};

HeldShare& heldShare()
{
    static auto* share = new HeldShare();
    return *share;
}

} // namespace

namespace pic::test {

HeldStats::HeldStats(const std::string& name)
{
    std::lock_guard lock(heldShare().lock);
    heldShare().name = name;
}

void HeldStats::answer()
{
    std::lock_guard lock(heldShare().lock);
    heldShare().name.clear();
    heldShare().answered.notify_all();
}

bool HeldStats::awaitWaiting()
{
    for (int i = 0; i < 30000; ++i) {
        {
            std::lock_guard lock(heldShare().lock);
            if (heldShare().waiting > 0)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace pic::test

namespace {

void waitIfHeld(const char* path)
{
    HeldShare& share = heldShare();
    std::unique_lock lock(share.lock);
    if (share.name.empty() || !path || !std::strstr(path, share.name.c_str()))
        return;
    ++share.waiting;
    share.answered.wait(lock, [&] { return share.name.empty(); });
    --share.waiting;
}

} // namespace

// Every stat of the test program passes here, and every statx (a file's attributes): one of a
// held path waits for the share.
extern "C" int stat(const char* path, struct stat* out)
{
    using Stat = int (*)(const char*, struct stat*);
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
