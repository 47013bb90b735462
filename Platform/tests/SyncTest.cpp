/*
 * Exercises the platform's Win32-style synchronisation layer: mutex ownership and abandonment,
 * manual- and auto-reset events and pulses, semaphores, waits on several objects, critical
 * sections, interlocked operations, and waits under a manual test clock. The small routines taking
 * an LPVOID are CreateThread entry points. runOn runs one of them to completion on a fresh thread
 * and returns its exit code, so a test can see how an object looks from another thread. While a
 * ManualClock is alive, timed waits follow its time rather than real time, and tests call
 * waitUntilBlocked before acting so the waiters are really parked.
 */
#include "plat/errors.h"
#include "plat/process_ids.h"
#include "plat/handles.h"
#include "plat/interlocked.h"
#include "plat/sync.h"
#include "plat/thread.h"
#include "plat/time.h"
#include "testsupport/ManualClock.h"
#include "testsupport/TimeFactor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Takes the mutex passed in and returns without releasing it, so the mutex is left abandoned when
// the thread ends.
DWORD takeAndEnd(LPVOID mutex)
{
    WaitForSingleObject(static_cast<HANDLE>(mutex), INFINITE);
    return 0; // ends holding it
}

TEST(Mutex, OwnerThatEndsHoldingItLeavesItAbandoned)
{
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, takeAndEnd, mutex, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    // The owner has ended, so this wait gets the mutex but answers WAIT_ABANDONED rather than
    // WAIT_OBJECT_0; the time-out only bounds a hang.
    EXPECT_EQ(WaitForSingleObject(mutex, testsupport::scaledMs(1000)), WAIT_ABANDONED);
    // Taken over: now an ordinary, recursive mutex of this thread.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    // Two acquisitions, the abandoned one and the recursive one, need two releases; a third finds
    // this thread no longer owns it and fails with ERROR_NOT_OWNER.
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));
    CloseHandle(thread);
    CloseHandle(mutex);
}

// The zero time-out makes it answer at once with WAIT_OBJECT_0 or WAIT_TIMEOUT, and that answer
// becomes the thread's exit code.
DWORD tryTake(LPVOID mutex) { return WaitForSingleObject(static_cast<HANDLE>(mutex), 0); }

// Exit code 0 means the release succeeded; any other value is the error the release left.
DWORD tryRelease(LPVOID mutex) { return ReleaseMutex(static_cast<HANDLE>(mutex)) ? 0 : GetLastError(); }

// Starts the routine on a new thread, waits for it to end, and returns its exit code; the thread
// handle is closed before returning.
DWORD runOn(LPTHREAD_START_ROUTINE routine, HANDLE object)
{
    HANDLE thread = CreateThread(nullptr, 0, routine, object, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return code;
}

TEST(Mutex, ThreadsNotMadeByCreateThreadAbandonTheirsToo)
{
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE self = nullptr;
    // A std::thread does not go through CreateThread; it takes the mutex and duplicates a handle
    // to itself so the test can still wait on it after join.
    std::thread other([&] {
        WaitForSingleObject(mutex, INFINITE);
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
            DUPLICATE_SAME_ACCESS);
    });
    other.join();
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(WaitForSingleObject(self, 0), WAIT_OBJECT_0); // its handle is signalled too
    // The std::thread ended holding the mutex, so it is abandoned just as with a CreateThread
    // thread; the release below gives it up again.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED);
    ReleaseMutex(mutex);
    CloseHandle(self);
    CloseHandle(mutex);
}

TEST(Mutex, InitialOwnerHoldsItAgainstOtherThreads)
{
    HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
    // Another thread can neither take nor release a mutex created with this thread as its initial
    // owner.
    EXPECT_EQ(runOn(tryTake, mutex), WAIT_TIMEOUT);
    EXPECT_EQ(runOn(tryRelease, mutex), DWORD(ERROR_NOT_OWNER));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(runOn(tryTake, mutex), WAIT_OBJECT_0); // that thread ends holding it
    // Taking it back from the thread that ended holding it reports abandonment.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

TEST(Event, ResetModesAndInitialStates)
{
    // Each row gives a reset mode, an initial state, and the answers expected from two immediate
    // waits. An auto-reset event is consumed by the first successful wait; a manual-reset one
    // stays signalled.
    struct Case {
        BOOL manual, initial;
        DWORD first, second;
    } cases[] = {
        {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "manual " << c.manual << " initial " << c.initial);
        HANDLE event = CreateEventA(nullptr, c.manual, c.initial, nullptr);
        EXPECT_EQ(WaitForSingleObject(event, 0), c.first);
        EXPECT_EQ(WaitForSingleObject(event, 0), c.second);
        EXPECT_TRUE(SetEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
        // After SetEvent the first wait succeeds in either mode; only a manual-reset event still
        // answers the second.
        EXPECT_EQ(WaitForSingleObject(event, 0), c.manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
        EXPECT_TRUE(ResetEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
        CloseHandle(event);
    }
}

// Waits up to 10000 of the clock's milliseconds; since the clock stands still this never times
// out, and the result becomes the exit code checked after the pulse.
DWORD waitForPulse(LPVOID event) { return WaitForSingleObject(static_cast<HANDLE>(event), 10000); }

TEST(Event, PulseReleasesTheWaitingThreadsAndLeavesItReset)
{
    // The clock stands still, so the waiters never time out, and it tells when both wait.
    vnt::test::ManualClock clock;
    for (BOOL manual : {TRUE, FALSE}) {
        SCOPED_TRACE(manual ? "manual reset" : "auto reset");
        HANDLE event = CreateEventA(nullptr, manual, FALSE, nullptr);
        HANDLE threads[2];
        for (HANDLE& t : threads)
            t = CreateThread(nullptr, 0, waitForPulse, event, 0, nullptr);
        // A pulse only frees threads already waiting, so the test holds off until the clock counts
        // two blocked waits.
        ASSERT_TRUE(clock.waitUntilBlocked(2));
        EXPECT_TRUE(PulseEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT); // not left signalled
        if (manual) {
            // A manual-reset pulse frees every current waiter, so both threads end.
            EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, INFINITE), WAIT_OBJECT_0);
        } else {
            // Exactly one is released.
            DWORD first = WaitForMultipleObjects(2, threads, FALSE, INFINITE);
            ASSERT_LT(first, WAIT_OBJECT_0 + 2);
            // WAIT_OBJECT_0 is 0, so first is the index 0 or 1, and 1 - first picks the thread
            // still waiting.
            HANDLE other = threads[1 - first];
            // Leaves time for the other thread to end if the pulse had freed it too, so the check
            // that follows means something.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_TIMEOUT);
            // Frees the remaining waiter, so both threads exit with WAIT_OBJECT_0.
            SetEvent(event);
            EXPECT_EQ(WaitForSingleObject(other, INFINITE), WAIT_OBJECT_0);
        }
        for (HANDLE t : threads) {
            DWORD code;
            GetExitCodeThread(t, &code);
            EXPECT_EQ(code, WAIT_OBJECT_0);
            CloseHandle(t);
        }
        CloseHandle(event);
    }
}

TEST(Semaphore, CountsAndPreviousCount)
{
    // The count starts at 1, with a maximum of 3.
    HANDLE sem = CreateSemaphoreA(nullptr, 1, 3, nullptr);
    EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_TIMEOUT);
    LONG previous = -1;
    // The count goes from 0 to 2, and previous receives the count as it was before the release.
    EXPECT_TRUE(ReleaseSemaphore(sem, 2, &previous));
    EXPECT_EQ(previous, 0);
    // 2 + 2 would exceed the maximum of 3, so this release fails and the count stays 2; the next
    // release of 1 brings it to 3 and reports 2.
    EXPECT_FALSE(ReleaseSemaphore(sem, 2, &previous));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TOO_MANY_POSTS));
    EXPECT_TRUE(ReleaseSemaphore(sem, 1, &previous));
    EXPECT_EQ(previous, 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_TIMEOUT);
    CloseHandle(sem);
    // An initial count above the maximum yields no handle.
    EXPECT_EQ(CreateSemaphoreA(nullptr, 4, 3, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

struct SetLater {
    HANDLE event;
};

// Sleeps 30 ms before setting the event, giving the main thread time to block in its wait first.
DWORD setAfterAWhile(LPVOID event)
{
    Sleep(30);
    SetEvent(static_cast<HANDLE>(event));
    return 0;
}

TEST(Wait, AnyAnswersTheIndexOfTheSignalledObject)
{
    HANDLE events[2] = {CreateEventA(nullptr, FALSE, FALSE, nullptr), CreateEventA(nullptr, FALSE, FALSE, nullptr)};
    HANDLE thread = CreateThread(nullptr, 0, setAfterAWhile, events[1], 0, nullptr);
    // Only events[1] is set, so the answer is WAIT_OBJECT_0 + 1.
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, testsupport::scaledMs(10000)), WAIT_OBJECT_0 + 1);
    WaitForSingleObject(thread, INFINITE);
    // Both signalled: the lowest index wins and only that one is consumed.
    SetEvent(events[0]);
    SetEvent(events[1]);
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_OBJECT_0);
    // The previous wait consumed the auto-reset events[0], so the still-signalled events[1] is
    // reported now.
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    for (HANDLE h : {events[0], events[1], thread})
        CloseHandle(h);
}

TEST(Wait, AllTakesEverythingAtOnceOrNothing)
{
    HANDLE sem = CreateSemaphoreA(nullptr, 1, 1, nullptr);
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE both[2] = {sem, event};
    // The event is unset, so the wait for all times out even though the semaphore is available.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0); // not taken by the failed wait
    ReleaseSemaphore(sem, 1, nullptr);
    SetEvent(event);
    // Both are ready now, and the one wait takes the semaphore's count and resets the auto-reset
    // event together, as the two time-outs that follow show.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

    HANDLE twice[2] = {event, event};
    // The same handle twice in a wait for all is rejected as an invalid parameter.
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    CloseHandle(sem);
    CloseHandle(event);
}

TEST(Wait, AbandonedMutexAmongOthersAnswersItsIndex)
{
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, takeAndEnd, mutex, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    HANDLE objects[2] = {event, mutex};
    // Only the mutex is ready, and it is abandoned, so the answer is WAIT_ABANDONED_0 plus its
    // index 1.
    EXPECT_EQ(WaitForMultipleObjects(2, objects, FALSE, 0), WAIT_ABANDONED_0 + 1);
    for (HANDLE h : {event, mutex, thread})
        CloseHandle(h);
}

TEST(Wait, BadArgumentsFail)
{
    HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    // A made-up handle value; with it in the array the wait fails with ERROR_INVALID_HANDLE even
    // though the event beside it is signalled.
    HANDLE bad[2] = {event, reinterpret_cast<HANDLE>(0x1234)};
    EXPECT_EQ(WaitForMultipleObjects(2, bad, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // A count of zero fails as an invalid parameter.
    EXPECT_EQ(WaitForMultipleObjects(0, bad, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    HANDLE many[MAXIMUM_WAIT_OBJECTS + 1];
    for (HANDLE& h : many)
        h = event;
    // One more than MAXIMUM_WAIT_OBJECTS fails; the error code is not checked here.
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, many, FALSE, 0), WAIT_FAILED);
    CloseHandle(event);
    // Once closed, the value no longer names an object.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(Wait, TimeOutUnderTheManualClockTakesNoRealTime)
{
    // Under this clock, the 60000 ms time-out and the 120000 ms Sleep take no real time, while
    // GetTickCount moves by exactly those amounts: 60000, then 60000 + 120000 = 180000.
    vnt::test::ManualClock clock(true);
    HANDLE events[2] = {CreateEventA(nullptr, FALSE, FALSE, nullptr), CreateEventA(nullptr, FALSE, FALSE, nullptr)};
    auto start = std::chrono::steady_clock::now();
    DWORD before = GetTickCount();
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 60000), WAIT_TIMEOUT);
    EXPECT_EQ(GetTickCount() - before, 60000u);
    Sleep(120000);
    EXPECT_EQ(GetTickCount() - before, 180000u);
    // Five seconds of real time bounds both.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    CloseHandle(events[0]);
    CloseHandle(events[1]);
}

// The parameter block for timedWait: which event to wait on and for how many milliseconds.
struct TimedWait {
    HANDLE event;
    DWORD timeout;
};

DWORD timedWait(LPVOID param)
{
    auto* w = static_cast<TimedWait*>(param);
    return WaitForSingleObject(w->event, w->timeout);
}

TEST(Wait, AdvancingTheClockEndsTheWaitsThatAreDue)
{
    vnt::test::ManualClock clock;
    // Both threads wait on one manual-reset event, with time-outs of 1000 and 5000 clock
    // milliseconds.
    TimedWait shortWait{CreateEventA(nullptr, TRUE, FALSE, nullptr), 1000};
    TimedWait longWait{shortWait.event, 5000};
    HANDLE first = CreateThread(nullptr, 0, timedWait, &shortWait, 0, nullptr);
    HANDLE second = CreateThread(nullptr, 0, timedWait, &longWait, 0, nullptr);
    ASSERT_TRUE(clock.waitUntilBlocked(2));
    // Real time passing means nothing to them; the clock's time does.
    clock.advance(999);
    // Real time in which the first thread would end if 999 were already due; it must not be.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);
    // At 1000 the short wait is due, so only the first thread ends, with WAIT_TIMEOUT, while the
    // long wait still has 4000 to go.
    clock.advance(1);
    HANDLE both[2] = {first, second};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(first, &code);
    EXPECT_EQ(code, WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
    // Setting the event ends the long wait with WAIT_OBJECT_0 rather than a time-out.
    SetEvent(longWait.event);
    EXPECT_EQ(WaitForSingleObject(second, INFINITE), WAIT_OBJECT_0);
    GetExitCodeThread(second, &code);
    EXPECT_EQ(code, WAIT_OBJECT_0);
    for (HANDLE h : {first, second, shortWait.event})
        CloseHandle(h);
}

TEST(Wait, WaitsOutliveTheManualClockThatStartedThem)
{
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD result = 0;
    std::thread waiter;
    {
        vnt::test::ManualClock clock;
        // The wait begins under a clock that never advances, and the clock is destroyed while the
        // wait is pending; join would hang if the wait stayed tied to it.
        waiter = std::thread([&] { result = WaitForSingleObject(event, 100); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Back on the real clock, the wait ends by its time-out in real time.
    waiter.join();
    EXPECT_EQ(result, WAIT_TIMEOUT);
    CloseHandle(event);
}

// State shared by the hammer threads; counter is only touched inside cs.
struct Shared {
    CRITICAL_SECTION cs;
    long counter = 0;
};

// Adds 1 to counter 20000 times inside a critical section entered twice. The read and the write
// are separate steps, so updates would be lost if entry were not exclusive.
DWORD hammer(LPVOID param)
{
    auto* s = static_cast<Shared*>(param);
    for (int i = 0; i < 20000; ++i) {
        EnterCriticalSection(&s->cs);
        EnterCriticalSection(&s->cs); // recursive
        long seen = s->counter;
        s->counter = seen + 1;
        LeaveCriticalSection(&s->cs);
        LeaveCriticalSection(&s->cs);
    }
    return 0;
}

// Returns TryEnterCriticalSection's answer as the exit code: 1 when it entered, 0 when another
// thread holds the section.
DWORD tryEnterElsewhere(LPVOID cs)
{
    return TryEnterCriticalSection(static_cast<LPCRITICAL_SECTION>(cs));
}

// Atomic because the handler runs asynchronously on the waiter's thread while the main thread
// polls it.
std::atomic<int> g_signalsHandled{0};

extern "C" void countSignal(int) { g_signalsHandled.fetch_add(1); }

// The state letter of a thread of this process ('S' while it sleeps in a wait).
char threadState(pid_t tid)
{
    // In a stat line the state letter follows the command name in parentheses, and the name may
    // itself hold spaces or ')'. So the last ')' is found and the letter two characters past it is
    // taken; '?' means the line was missing or cut short.
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name = line.rfind(')');
    return name == std::string::npos || name + 2 >= line.size() ? '?' : line[name + 2];
}

// A termination signal must reach a program whose threads all wait: its handler runs while the
// thread it came to still waits, in every build, ThreadSanitizer's too (which runs a handler
// only once the thread is in a call it sees).
TEST(Wait, ASignalReachesAThreadBlockedInAWait)
{
    // SA_RESTART lets the interrupted wait resume after the handler; before keeps the old
    // disposition so it can be restored at the end.
    struct sigaction action {}, before {};
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    g_signalsHandled = 0;
    ASSERT_EQ(sigaction(SIGUSR2, &action, &before), 0);
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<pid_t> waiterId{0};
    std::thread waiter([&] {
        waiterId = gettid();
        WaitForSingleObject(event, INFINITE);
    });
    // Spins until the waiter has stored its id and the kernel shows it sleeping, so the signal
    // arrives while it is blocked in the wait.
    while (waiterId == 0 || threadState(waiterId) != 'S')
        std::this_thread::yield();
    pthread_kill(waiter.native_handle(), SIGUSR2);
    // A bounded wait for the handler. The event is only set afterwards, so a handler held back
    // until the wait ends leaves the count at 0 here.
    const auto giveUp = std::chrono::steady_clock::now() + testsupport::scaled(std::chrono::seconds(20));
    while (g_signalsHandled == 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    EXPECT_EQ(g_signalsHandled, 1) << "the handler waited for the wait to end";
    SetEvent(event);
    waiter.join();
    CloseHandle(event);
    sigaction(SIGUSR2, &before, nullptr);
}

TEST(CriticalSection, RecursiveAndExclusive)
{
    // Four threads each add 20000, so the total must come to exactly 80000.
    Shared s;
    InitializeCriticalSection(&s.cs);
    HANDLE threads[4];
    for (HANDLE& t : threads)
        t = CreateThread(nullptr, 0, hammer, &s, 0, nullptr);
    EXPECT_EQ(WaitForMultipleObjects(4, threads, TRUE, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(s.counter, 4 * 20000);

    EnterCriticalSection(&s.cs);
    // The owning thread may enter again without blocking, and now holds the section twice.
    EXPECT_TRUE(TryEnterCriticalSection(&s.cs));
    // Another thread cannot enter while the section is held.
    EXPECT_EQ(runOn(tryEnterElsewhere, &s.cs), 0u);
    LeaveCriticalSection(&s.cs);
    EXPECT_EQ(runOn(tryEnterElsewhere, &s.cs), 0u); // still held once
    LeaveCriticalSection(&s.cs);
    EXPECT_EQ(runOn(tryEnterElsewhere, &s.cs), 1u); // that thread ends holding it; nothing to check
    for (HANDLE t : threads)
        CloseHandle(t);
}

TEST(Interlocked, AnswersFollowTheirConventions)
{
    LONG volatile value = 5;
    // Increment and decrement answer the new value, while ExchangeAdd and Exchange answer the old
    // one.
    EXPECT_EQ(InterlockedIncrement(&value), 6);
    EXPECT_EQ(InterlockedDecrement(&value), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&value, 10), 5);
    EXPECT_EQ(value, 15);
    EXPECT_EQ(InterlockedExchange(&value, -1), 15);
    // CompareExchange answers the prior value whether or not it swapped; the value changes only
    // when it matched the comparand.
    EXPECT_EQ(InterlockedCompareExchange(&value, 9, 0), -1); // no match: unchanged
    EXPECT_EQ(value, -1);
    EXPECT_EQ(InterlockedCompareExchange(&value, 9, -1), -1);
    EXPECT_EQ(value, 9);
    int a = 0, b = 0;
    PVOID volatile p = &a;
    EXPECT_EQ(InterlockedExchangePointer(&p, &b), &a);
    // The comparand &a does not match the current &b, so p is left alone.
    EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &a), &b);
    EXPECT_EQ(p, &b);
    EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &b), &b);
    EXPECT_EQ(p, &a);
}

} // namespace
