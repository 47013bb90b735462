#pragma once

// The download centre: one process-wide engine that runs operations on download objects on a
// pool of worker threads. A request is queued by priority (3, 2, 1, 0 served in that order; 4 and
// 5 the fastest forms of 2 and 3; -1 and -2 wait for a plug-in change); a worker takes it, runs it
// through its download session, retries it when the protocol asks, signals the object's pointers
// and wakes the threads that wait. The objects it served stay in a cache (class, URL and key) so
// that a later request reuses them. Its dialog face tells operations whether a dialog may open.
//
// Locks: the engine's use lock, then the main lock (lists, threads, settings, counters, cache);
// the dialog lock guards the dialog state and the clean time. Neither is held across an
// operation, a wait or a sleep.

#include "vbDnItf.h"
#include "vbEngine.h"
#include "vbHotPlugItf.h"
#include "vbPtr.h"
#include "vbSync.h"
#include "vbThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern VBAPI const IID IID_vbDnCenter;

class vbDnSession;

class VBAPI vbDnCenter : public vbEngine, public sIvbDnCenter, public sIvbHotPlugCb {
public:
    class Thread;
    struct CacheInfo;

    // Depends on the thread centre, then on deps.
    vbDnCenter(const char* label, const vbEngineDeps& deps);
    // Stops the centre and waits for its workers, however long they take: an owner that cannot
    // wait calls End first.
    ~vbDnCenter() override;
    // The centre's end, bounded: stops it without waiting for its workers, then waits for them
    // kStallAfter + kEndMargin ms at the most. Answers whether they all ended, and the centre may
    // go. A worker still busy then (held in the kernel by a source that does not answer, a task
    // that does not look at its stop) is left behind, the log says so, and the centre is the
    // worker's: its owner keeps it, and everything it holds, for as long as the process lives.
    bool End();

    bool GetInterface(const GUID& iid, const void** ppv) const override;
    bool GetInterface(const GUID& iid, void** ppv) override;

    // --- requests ---
    // True when the object already holds the result (nothing queued). url null or empty: the
    // object's own URL.
    bool AskOp(IvbDnObject* obj, vbDnOp op, const char* url, vbDnPriority prio, bool pump);
    // The cached object of the pointer's class, URL and key, or a new one made through it.
    bool AskOp(sIvbDnPtr* p, vbDnOp op, vbDnPriority prio, bool pump, bool cacheCheck);
    // Waits until the operation has run: true when it succeeded. A time-out of 0 is 60000 ms.
    bool WaitOp(IvbDnObject* obj, vbDnOp op, int timeOutMs, bool pump);
    // Stops a running operation and drops an asked one (op 0: any); false when none matched.
    bool CancelOp(IvbDnObject* obj, vbDnOp op, bool pump);

    // A load asked through a pointer before anyone uses the engines waits here until the centre
    // starts: true when p was parked.
    bool ParkPtr(sIvbDnPtr* p);
    // A parked pointer that goes away (or changes what it names) leaves the list. One whose load
    // the centre's start asks at that moment is the centre's until the ask has linked it: the
    // thread letting go of it waits for the ask, which takes the main lock and the object's.
    void UnparkPtr(sIvbDnPtr* p);
    // For tests that let go of a parked pointer while the centre's start asks its load: hook is
    // called on the thread letting go, before it waits for the ask (null: none). The program sets
    // none.
    void SetParkedWaitHook(void (*hook)());

    // --- settings (each clamped as its comment says) ---
    void SetThreadMax(LONG n);             // < 0: 4; 0: no maximum
    void SetThreadMin(LONG n);             // < 1: 1
    void SetThreadMaxWithTimeOut(LONG n);  // < 0: 0; 0: no such limit
    void SetThreadTimeOut(LONG ms);        // < 1: 600000
    void SetSessionTimeOut(LONG ms);       // < 1: 300000
    void SetCacheSizeMax(LONG bytes);      // < 8192: 262144
    void SetObjNotUsedTimeOut(LONG ms);    // < 1: 600000
    void SetCacheCleanTimeOut(LONG ms);    // < 1: 60000
    LONG GetThreadMax() const;
    LONG GetThreadMin() const;
    LONG GetThreadMaxWithTimeOut() const;
    LONG GetThreadTimeOut() const;
    LONG GetSessionTimeOut() const;
    LONG GetCacheSizeMax() const;
    LONG GetObjNotUsedTimeOut() const;
    LONG GetCacheCleanTimeOut() const;

    // --- counters ---
    LONG GetThreadLongTaskCount() const;
    // Workers waiting on a source (an open, a read) that has given no byte for two seconds.
    LONG GetThreadStalledCount() const;
    LONG GetThreadCount() const;
    LONG GetThreadPeakCount() const;
    LONG GetThreadDoneCount() const;
    LONG GetThreadWaitingCount() const;
    LONG GetOpDoneCount() const;
    // 0 unless started: all lists; the even lists (2, 0, -2); the two lists waiting for plug-ins.
    LONG GetOpWaitingCount() const;
    LONG GetOpWaitingLockedCount() const;
    LONG GetOpWaitingNotReadyCount() const;
    LONG GetCacheSize() const;
    LONG GetCacheSizePeak() const;
    LONG GetCacheSizeDone() const;
    LONG GetCacheObjCount() const;
    LONG GetCacheObjPeakCount() const;
    LONG GetCacheObjDoneCount() const;
    void ResetPerfStats();
    // Pulsed after every operation.
    HANDLE GetEvTaskDone() const;
    // Set at every end of an operation, and at a cancel, from its making on: a wait on it misses
    // no end that came after the making, as one on the pulsed event may (the end that came between
    // a look at the object and the wait).
    class VBAPI DoneWatch {
    public:
        explicit DoneWatch(vbDnCenter& center);
        ~DoneWatch();
        DoneWatch(const DoneWatch&) = delete;
        DoneWatch& operator=(const DoneWatch&) = delete;
        // Up to ms for an operation to end; the caller looks at its object again after.
        void wait(DWORD ms, bool pump);

    private:
        vbDnCenter& m_center;
        vbEvent m_wake;
    };

    // A worker inside a long task does not count against the maximum.
    void LongTaskLock() override;
    void LongTaskUnlock() override;
    // A source that gives no byte for two seconds (kStallAfter ms) does not answer: its worker,
    // waiting in an open or a read, counts as in a long task, so that further workers start beside
    // it. A source that gives a byte now and then, however slowly, answers: each piece that comes
    // starts its two seconds anew. Up to kStalledLiftMax such workers start beside those held; a
    // fast request starts a worker beyond the maximum only while fewer than the maximum plus
    // kStalledLiftMax are busy. So at most the maximum plus kStalledLiftMax workers are held by
    // sources that do not answer, for requests of every priority; past that the log says so once,
    // and further requests wait until a source answers.
    static constexpr int64_t kStallAfter = 2000;
    static constexpr LONG kStalledLiftMax = 32;

    // The end of the process's downloads. Gives the workers waitMs to end their tasks (less when
    // none is busy, or every busy one waits on a source that does not answer), then stops the
    // centre: queued requests are dropped, and a read that moves ends at its next piece. A worker
    // whose source then gives no byte for kStallAfter ms cannot be stopped, nor can one that does
    // not look at its stop within kStallAfter + kEndMargin ms. Answers how many workers are still
    // busy, the centre left to them and serving whoever still asks (the process is to end at
    // once: a stop would free what they use), or 0 when none is any more. Takes at most
    // waitMs + kStallAfter + kEndMargin ms.
    LONG StopForEnd(DWORD waitMs);
    static constexpr int64_t kEndMargin = 1000;
    // For tests that hold a worker between its take of a task and the task's run: hook is called
    // on the worker once it has taken a task and left the centre's lock (null: none). The program
    // sets none.
    void SetTaskTakenHook(void (*hook)());
    // For tests that hold a worker at its end, between its thread base's stop and its telling the
    // centre: hook is called on the worker (null: none). The program sets none.
    void SetWorkerStopHook(void (*hook)());

    // --- cache ---
    // The object's entry refreshed (force: entered, and the engine used meanwhile).
    bool UpdateCacheInfo(IvbDnObject* obj, bool force);
    bool RetrieveFromCache(const GUID& clsid, const vbString& url, int64_t key,
        vbRefPtr<IvbDnObject, &IID_IvbDnObject>* out, bool cacheableOnly);
    // Every entry of the class whose URL matches (empty: all; a negative key: URL prefix).
    int RetrieveFromCache(const GUID& clsid, const char* url, int64_t key,
        vbArray<vbRefPtr<IvbDnObject, &IID_IvbDnObject>, 1, 1>* out, bool cacheableOnly);
    bool RemoveFromCache(IvbDnObject* obj);
    int RemoveFromCache(const GUID& clsid, const char* url, int64_t key, bool cacheableOnly);
    // Dialogs go to ctx when set (not owned); without one the centre counts the locks.
    void SetDlgCtx(sIvbDlgCtx* ctx);

    // --- sIvbDlgCtx ---
    // Without a context a second use lock throws vbEdnRetryLater (1000 ms).
    void dlgUseLock() override;
    void dlgUseUnlock() override;
    void dlgDispLock() override;
    void dlgDispUnlock() override;
    bool IsDlgDispLocked() override;
    bool IsDlgUseLocked() override;
    bool CanShowDlg() override;
    HWND GetDlgParentHwnd() override;
    sIvbDlg* CreateDlg(const GUID& iid, HWND hParent) override;

    // --- sIvbHotPlugCb: a plug-in loaded or failed, so operations waiting for one may run ---
    vbPlugUpdateCaps onGetPluginCaps(vbHotPlugCb* holder, IvbHotPlugger* plugger, vbSectLock& lock) override;
    void onUnloadPluginAsked(vbHotPlugCb* holder, IvbHotPlugger* plugger, bool bAlone, vbSectLock& lock) override;
    void onLoadPluginAsked(vbHotPlugCb* holder, IvbHotPlugger* plugger, bool bAlone, vbSectLock& lock) override;
    vbPlugUpdateCaps onError(vbHotPlugCb* holder, IvbHotPlugger* plugger, bool b, LONG hr, const vbString& text,
        vbSectLock& lock) override;
    void onProgress(vbHotPlugCb* holder, IvbHotPlugger* plugger, ULONG progress, ULONG progressMax,
        vbPlugStatus status, const vbString& text, vbSectLock& lock) override;

    // Drops cached objects by age, size and cacheability, at most once per clean time-out unless
    // forced; true when an entry went. Idle workers run it; so does a queue short of memory.
    bool cacheClean(bool force);

protected:
    void onStart() override;
    bool onStop(bool bForce) override;

private:
    friend class Thread;
    friend class vbDnSourceWait;
    class TaskEntryPart;
    using TaskEntry = vbWhole<TaskEntryPart>;
    using TaskList = std::deque<std::unique_ptr<TaskEntry>>;
    using ObjRef = vbRefPtr<IvbDnObject, &IID_IvbDnObject>;
    struct ThreadRec {
        Thread* thread = nullptr;
        bool starting = false;
        bool free = true;
        // Asked to stop: it ends at its next look at its task or at the queue, and takes no
        // further request, so none counts on it.
        bool leaving = false;
    };

    bool askOp(sIvbDnPtr* p, vbDnOp op, vbDnPriority prio, bool pump, bool cacheCheck);
    // The park lock is held.
    void unpark(sIvbDnPtr* p);
    // The next parked pointer, which becomes the one being asked, and the end of its ask.
    sIvbDnPtr* takeParked();
    void parkedAsked();
    // Waits until the object has no operation in work, in steps on the task-done event; more than
    // 30000 ms throws vbEdn "<who> : abort time out".
    void waitNotInWork(IvbDnObject* obj, bool pump, const char* who);
    // An operation ended: wakes every waiter, then pulses the public event.
    void taskDoneSignal();

    // --- task lists (main lock held) ---
    enum { kList0 = 0, kList1 = 1, kList2 = 2, kList3 = 3, kListNotReadyOdd = 4, kListNotReadyEven = 5 };
    // The list of a priority; throws vbEdn "bad priority" for one outside -2..5.
    static int listOf(vbDnPriority prio);
    // The priority whose requests a list keeps as they are.
    static vbDnPriority listPriority(int list);
    // A worker could not be made or started: its record goes back; false when no worker is left
    // (the failure then passes to the caller).
    bool creationFailed(size_t idx);
    // A plug-in changed: operations waiting for one may run. A registration (a module added,
    // removed or replaced) may also read what no plug-in read before; a module's own load,
    // which an idle module's next use makes, reads nothing it did not.
    void plugChanged(bool registration);
    void taskAdd(IvbDnObject* obj, vbDnPriority prio, vbSectLock& lock);
    void taskRemove(IvbDnObject* obj, bool* pAdd, vbDnPriority prio);
    // Starts a worker when the rules allow; leaves the main lock.
    void taskNew(vbDnPriority prio, vbSectLock& lock);
    int taskRetryNotReady();
    void taskClear();
    void threadClear();
    // The next task of list, if any yields a live object with an asked operation.
    bool taskTake(int list, ObjRef* obj, vbDnOp* op);

    // --- workers ---
    bool threadWaitForNewTask(Thread* th, ObjRef* obj, vbDnPriority* prio, vbDnOp* op);
    void threadRun(Thread* th);
    // One task on the worker's session, and what its end or failure means for the object.
    void threadRunTask(Thread* th, const ObjRef& obj, vbDnPriority prio, vbDnOp op);
    // The failure ends: the error stored unless one is, the operation ended, pointers signalled.
    void failEnd(IvbDnObject* obj, vbDnOp op, CException* e);
    void giveUp(IvbDnObject* obj, vbDnOp op, const vbString& text);
    void endFailed(IvbDnObject* obj, vbDnOp op);
    // Queued again by the parity of prio: at wait (-1, -2) or at 1 or 0.
    void requeue(IvbDnObject* obj, vbDnPriority prio, bool waitPlug, vbSectLock& lock);
    void threadStarted(Thread* th);
    // A worker's stop, before its thread base lets go of it (the thread base's wait for its end
    // then ends), and after, when the centre is told.
    void threadStopping();
    void threadStopped(Thread* th);
    // At the centre's end: the stop, which a busy worker does not make it refuse, and the end of
    // the watch.
    void stopForGood();
    // At the centre's end, each until the tick until: whether every worker counted has told its
    // stop, and every worker's thread has gone; whether the workers counted have told it; whether
    // the worker's thread has gone, once closed.
    bool endWorkers(int64_t until);
    bool waitWorkersEnded(int64_t until);
    bool endWorker(Thread* th, int64_t until);
    // Lists 3 and 2 are empty (the main lock is held).
    bool fastListsEmpty() const;
    // The requests queued in lists 3 to 0, those a worker may take now (the main lock is held).
    size_t queuedCount() const;
    // Drops the queued requests and asks every worker to stop, without waiting for any; no worker
    // starts from here on.
    void askStop();
    // A stop that did not come: workers start again, first for what was asked meanwhile.
    void resumeServing();
    // Waits until the workers left (the busy ones, or all when stopping) are those whose source
    // does not answer, or until the tick until; whether they were. left: how many there are.
    bool awaitWorkers(int64_t until, bool stopping, LONG* left);
    // The workers that count against the maximum, and the waiting ones a request may count on:
    // those asked to stop are neither (the main lock is held).
    LONG workingCount() const;
    LONG idleCount() const;

    // --- workers whose source does not answer (vbDnCenterWatch.cpp) ---
    // Both under the engines' lock. The stop only tells the watch to end: a pass may be making
    // a worker, which takes that lock; the next watch waits for that end instead.
    void watchStart();
    void watchStop();
    // With no engine lock held: ends the watch and waits for it.
    void watchEnd();
    void watchRun(unsigned round);
    // Marks the workers whose source wait has lasted and starts workers for the queued tasks.
    void watchPass();
    // The stalled wait of th has answered after all.
    void stallEnded(Thread* th);

    // --- cache (main lock held) ---
    void cacheAdd(IvbDnObject* obj, vbSectLock* lock, bool update);
    bool cacheFind(const GUID& clsid, const vbString& url, int64_t key, ObjRef* out, bool cacheableOnly);
    int cacheFind(const GUID& clsid, const char* url, int64_t key,
        vbArray<vbRefPtr<IvbDnObject, &IID_IvbDnObject>, 1, 1>* out, bool cacheable);
    void cacheClear();
    // After a registration: the entries whose objects failed go, so that a new request tries
    // the plug-ins anew. The others stay: an object at work reads with the plug-in now there, and
    // one that holds its result is not read again (a pipe or a device can be read only once).
    void cacheDropFailed();
    void cacheSort();
    void cacheTouch(CacheInfo* info);
    void cacheUnlink(CacheInfo* info);
    // The entry leaves its slot and is destroyed (the object asked to go or detached).
    void cacheDestroy(CacheInfo* info);
    void cacheDrop(IvbDnObject* obj);

    mutable CCriticalSection m_sect;
    mutable CCriticalSection m_dlgSect;

    LONG m_threadMax = 4;
    LONG m_threadMin = 1;
    LONG m_threadMaxTimeOut = 0;
    LONG m_threadTimeOut = 600000;
    LONG m_sessionTimeOut = 300000;
    LONG m_threadCnt = 0;
    LONG m_waitingCnt = 0;
    // Waiting workers that queued tasks already count on: each stands for one task only, so that
    // requests made together get workers of their own.
    LONG m_waitingClaimed = 0;
    LONG m_threadPeak = 0;
    LONG m_threadDone = 0;
    // Workers between threadStopping and threadStopped.
    LONG m_stoppingCnt = 0;
    LONG m_longTaskCnt = 0;
    LONG m_stalledCnt = 0;
    // The stalled workers counted as long tasks, and whether the log told that no more are (told
    // again only once the stalled workers have come down to the bound).
    LONG m_liftedCnt = 0;
    bool m_bLiftFullTold = false;
    // A stop is under way: no worker starts, and an idle one ends.
    bool m_bStopping = false;
    // The centre's end: its stop is not refused, the end waits for the workers itself.
    bool m_bEnding = false;
    LONG m_opDone = 0;
    bool m_bThinToken = true;
    int64_t m_createFailMark = -1;
    LONG m_plugGen = 0;
    LONG m_plugGenSeen = 0;
    // The registrations' generation, and the one whose failed objects the cache let go.
    LONG m_regGen = 0;
    LONG m_regGenSeen = 0;
    vbEvent m_evNewTask{false};
    vbEvent m_evTaskDone{false};
    // Each thread waiting for an operation's end has its own auto-reset event, registered before it
    // looks at the object: a pulse given between its look and its wait would be lost (under m_sect).
    std::vector<vbEvent*> m_doneWaiters;
    TaskList m_lists[6];
    std::vector<ThreadRec> m_threads;
    // Parked pointers have their own leaf lock: a pointer unlinks itself from destructors that may
    // run under the centre's own locks, where taking the engine centre's lock would invert the order.
    // The pointer whose load the start asks is out of the list and still the centre's: one letting
    // go of it waits on m_parkedAsked until the ask ends.
    std::mutex m_parkMutex;
    std::condition_variable m_parkedAsked;
    sIvbDnPtr* m_pParked = nullptr;
    sIvbDnPtr* m_pAsking = nullptr;
    std::thread::id m_askingThread;
    std::atomic<void (*)()> m_parkedWaitHook{nullptr};
    std::unique_ptr<vbHotPlugCb> m_plugCb;

    std::vector<CacheInfo*> m_cache;
    std::vector<CacheInfo*> m_sorted;
    bool m_bSorted = false;
    CacheInfo* m_pNewest = nullptr;
    CacheInfo* m_pOldest = nullptr;
    LONG m_cacheSize = 0;
    LONG m_cacheSizePeak = 0;
    LONG m_cacheSizeDone = 0;
    LONG m_cacheObjCnt = 0;
    LONG m_cacheObjPeak = 0;
    LONG m_cacheObjDone = 0;
    LONG m_cacheSizeMax = 0x40000;
    LONG m_objNotUsedTimeOut = 600000;
    LONG m_cleanTimeOut = 60000;
    int64_t m_lastClean = -1;
    sIvbDlgCtx* m_pDlgCtx = nullptr;
    LONG m_dlgUse = 0;
    LONG m_dlgDisp = 0;

    std::thread m_watch;
    std::mutex m_watchMutex;
    std::condition_variable m_watchWake;
    // The watches started so far: each runs while its own is the last round and the watch is on.
    unsigned m_watchRound = 0;
    bool m_bWatchOn = false;
    std::atomic<void (*)()> m_taskTakenHook{nullptr};
    std::atomic<void (*)()> m_workerStopHook{nullptr};
};

// One worker of the centre, named "Download Center Thread no <n>", with its session.
class VBAPI vbDnCenter::Thread : public vbThread {
public:
    Thread(vbDnCenter* center, int number);
    ~Thread() override;

    DWORD onRun(sIvbThread* thread) override;
    // A close request: the session is destroyed and the worker woken.
    void onClose(sIvbThread* thread) override;
    // The same without the thread's close: the worker ends at its next look at its task or at
    // the queue, and nobody waits for it.
    void AskStop();
    void onStart(sIvbThread* thread) override;
    DWORD onStop(sIvbThread* thread, DWORD exitCode) override;
    // The idle hook cleans the cache.
    bool onIdle() override;

    int GetNumber() const { return m_number; }
    vbDnSession* GetSession() const { return m_session.get(); }
    HANDLE GetWakeHandle() const { return m_evWake.GetHandle(); }
    bool IsClosing();

private:
    friend class vbDnCenter;
    friend class vbDnSourceWait;
    CCriticalSection m_sect;
    int m_number;
    vbDnCenter* m_pCenter;
    vbEvent m_evWake;
    int64_t m_lastActivity = -1;
    // The tick of the worker's last news from the source it waits on: the start of the wait, or
    // the last piece a read brought (-1: it waits on none; kStalled: the centre's watch found no
    // byte coming for kStallAfter ms); and whether it counts as a long task for it (under the
    // centre's main lock).
    static constexpr int64_t kStalled = -2;
    std::atomic<int64_t> m_sourceWaitSince{-1};
    bool m_bLifted = false;
    // Counted among the waiting workers (under the centre's main lock).
    bool m_bWaiting = false;
    bool m_bRanTask = false;
    bool m_bCloseAsked = false;
    sIvbThread* m_pRunning = nullptr;
    std::unique_ptr<vbDnSession> m_session;
};

// The process's centre. Made at the library's load; at the process's end it ends, and goes
// unless it left workers behind.
extern VBAPI vbDnCenter& g_vbDnCenter;

VBAPI bool vbDnCacheUpdate(IvbDnObject* obj, bool force);
VBAPI bool vbDnCacheRetrieve(const GUID& clsid, const vbString& url, int64_t key,
    vbRefPtr<IvbDnObject, &IID_IvbDnObject>* out, bool cacheableOnly);
VBAPI int vbDnCacheRetrieve(const GUID& clsid, const char* url, int64_t key,
    vbArray<vbRefPtr<IvbDnObject, &IID_IvbDnObject>, 1, 1>* out, bool cacheableOnly);
VBAPI bool vbDnCacheRemove(IvbDnObject* obj);
VBAPI int vbDnCacheRemove(const GUID& clsid, const char* url, int64_t key, bool cacheableOnly);
VBAPI bool vbDnIsDlgUseLocked();
VBAPI bool vbDnIsDlgDispLocked();
