/*
 * Lets tests arm failures and overrides that the platform's code asks about. The vnt* setters at
 * the end arm them, and the plat::test* queries read them or use them up. Thread, timer and
 * clipboard failures are plain counters, and each query takes one. Library-load failures are kept
 * by name, ignoring case, and each one counts its hits. Forced abandonments are kept per mutex
 * object under waitLock(). The loader's account program sits behind its own mutex.
 */
#include "kernel/TestHooks.h"

#include "kernel/SyncObjects.h"
#include "plat/errors.h"
#include "plat/testhooks.h"

#include <strings.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace plat {

namespace {

std::atomic<DWORD> g_threadFailures{0};
std::atomic<DWORD> g_timerFailures{0};
std::atomic<DWORD> g_clipboardDataFailures{0};
std::atomic<uint32_t> g_pumpSliceMs{0};
std::atomic<uint32_t> g_loaderAccountBoundMs{0};

struct LoaderAccount {
    std::mutex mutex;
    std::string program;
};

LoaderAccount& loaderAccount()
{
    // Allocated and never destroyed, so it still works for calls made while statics are torn down
    // at exit.
    static auto* account = new LoaderAccount;
    return *account;
}

// Takes one armed failure of counter, if any.
bool consumeFailure(std::atomic<DWORD>& counter)
{
    // A failed compare_exchange_weak reloads left, so the loop retries with the current count. It
    // stops at zero, so the counter never wraps below it.
    DWORD left = counter.load();
    while (left > 0)
        if (counter.compare_exchange_weak(left, left - 1))
            return true;
    return false;
}

// Under waitLock(). Keyed by address: an entry is consumed by the waits on its object, and
// tests disarm what they armed before the object goes.
std::map<const Waitable*, DWORD>& forcedAbandons()
{
    static auto* map = new std::map<const Waitable*, DWORD>;
    return *map;
}

struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const { return ::strcasecmp(a.c_str(), b.c_str()) < 0; }
};

struct FailedLoad {
    DWORD error = 0;
    DWORD failed = 0;
};

struct FailedLoads {
    std::mutex mutex;
    std::map<std::string, FailedLoad, NoCaseLess> names;
};

FailedLoads& failedLoads()
{
    static auto* loads = new FailedLoads;
    return *loads;
}

} // namespace

DWORD testFailLibraryLoad(const char* name)
{
    FailedLoads& loads = failedLoads();
    std::lock_guard lock(loads.mutex);
    // Skips building a std::string from name when nothing is armed, which is the usual case.
    if (loads.names.empty())
        return 0;
    auto it = loads.names.find(name);
    if (it == loads.names.end())
        return 0;
    // The hits counted here are what vntTestFailLibraryLoadWith returns to the test.
    ++it->second.failed;
    return it->second.error;
}

bool testFailThreadCreation() { return consumeFailure(g_threadFailures); }

bool testFailTimer() { return consumeFailure(g_timerFailures); }

bool testFailClipboardData() { return consumeFailure(g_clipboardDataFailures); }

uint32_t testPumpSliceMs() { return g_pumpSliceMs.load(); }

std::string testLoaderAccountProgram(const std::string& loader)
{
    std::lock_guard lock(loaderAccount().mutex);
    return loaderAccount().program.empty() ? loader : loaderAccount().program;
}

uint32_t testLoaderAccountBoundMs() { return g_loaderAccountBoundMs.load(); }

bool testForcedAbandon(const Waitable* object)
{
    // Caller holds waitLock(), which also guards the map's writer below.
    auto& map = forcedAbandons();
    if (map.empty())
        return false;
    auto it = map.find(object);
    if (it == map.end())
        return false;
    // Erasing at zero keeps the empty() fast path true once every armed abandonment is used.
    if (--it->second == 0)
        map.erase(it);
    return true;
}

} // namespace plat

void vntTestFailNextThreadCreations(DWORD count) { plat::g_threadFailures.store(count); }

void vntTestFailNextTimers(DWORD count) { plat::g_timerFailures.store(count); }

void vntTestFailNextClipboardData(DWORD count) { plat::g_clipboardDataFailures.store(count); }

void vntTestSetPumpSliceMs(DWORD ms) { plat::g_pumpSliceMs.store(ms); }

void vntTestSetLoaderAccount(LPCSTR program, DWORD ms)
{
    {
        std::lock_guard lock(plat::loaderAccount().mutex);
        // A null program stores an empty string, which makes testLoaderAccountProgram return the
        // loader unchanged.
        plat::loaderAccount().program = program ? program : "";
    }
    plat::g_loaderAccountBoundMs.store(ms);
}

// fail FALSE passes error 0, which disarms the name.
void vntTestFailLibraryLoad(LPCSTR name, BOOL fail) { vntTestFailLibraryLoadWith(name, fail ? ERROR_MOD_NOT_FOUND : 0); }

DWORD vntTestFailLibraryLoadWith(LPCSTR name, DWORD error)
{
    plat::FailedLoads& loads = plat::failedLoads();
    std::lock_guard lock(loads.mutex);
    auto it = loads.names.find(name);
    // Returns the hits counted before this change. For example, after arming, two failed loads and
    // then error 0, it returns 2 and drops the entry.
    const DWORD failed = it == loads.names.end() ? 0 : it->second.failed;
    if (error == 0) {
        if (it != loads.names.end())
            loads.names.erase(it);
    } else if (it == loads.names.end()) {
        loads.names[name].error = error;
    } else {
        it->second.error = error;
    }
    return failed;
}

BOOL vntTestAbandonNextWaits(HANDLE hMutex, DWORD count)
{
    // The handle is resolved before waitLock() is taken. A handle that is unknown or not a mutex
    // yields FALSE.
    auto mutex = plat::kernelHandles().lookupAs<plat::MutexBase>(hMutex);
    if (!mutex)
        return FALSE;
    std::lock_guard lock(plat::waitLock());
    if (count == 0)
        plat::forcedAbandons().erase(mutex.get());
    else
        plat::forcedAbandons()[mutex.get()] = count;
    return TRUE;
}
