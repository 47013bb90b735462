// SIGTERM, SIGINT and SIGHUP as a quit of the program's message loop. A signal handler may do next to
// nothing: it writes to a pipe, and a thread of ours that waits on the pipe posts the quit as any
// thread posts a message, waking the loop through the ordinary path of every display back end.

#include "TerminationSignals.h"
#include "UiCore.h"

#include "plat/errors.h"
#include "plat/message.h"
#include "plat/termination.h"
#include "plat/testhooks.h"
#include "plat/thread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};
std::atomic<DWORD> g_thread{0};

// A program started through nohup keeps running when its terminal goes: a SIGHUP ignored when the
// signals are taken stays ignored. Set before the handlers that read it are set.
bool g_hangupIgnored = false;

void setAction(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        if (signal != SIGHUP || !g_hangupIgnored)
            sigaction(signal, &action, nullptr);
}

bool ignored(int signal)
{
    struct sigaction now {};
    return sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// A terminal's closing sends SIGHUP twice within milliseconds (the kernel's and the shell's), and a
// person may press Ctrl+C again at once: a signal this soon after the first is the same request.
// One later than this means that the orderly end hangs, and ends the process.
constexpr DWORD kForcedEndAfterMs = 5000;
std::atomic<DWORD> g_forcedEndAfterMs{kForcedEndAfterMs};
// When the first signal asked the end, in milliseconds of the monotonic clock; 0 until it has.
std::atomic<int64_t> g_askedAtMs{0};

int64_t monotonicMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::max<int64_t>(int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000, 1);
}

void takeDefaultAction(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// The system's own way for the signal: the process ends as killed by it once the handler returns.
void endAtOnce(int signal)
{
    takeDefaultAction(signal);
    raise(signal);
}

extern "C" void onTermination(int signal)
{
    const int saved = errno;
    const int64_t now = monotonicMs();
    int64_t askedAt = 0;
    if (g_askedAtMs.compare_exchange_strong(askedAt, now)) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    } else if (now - askedAt >= int64_t(g_forcedEndAfterMs.load())) {
        endAtOnce(signal);
    }
    errno = saved;
}

std::atomic<bool> g_ending{false};

bool runsExecutable(long pid, const char* executable, size_t length)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%ld/exe", pid);
    char path[PATH_MAX];
    const ssize_t n = ::readlink(link, path, sizeof path);
    return n > 0 && size_t(n) == length && std::memcmp(path, executable, length) == 0;
}

// A message box on the desktop runs in a copy of this program that the thread forked and that
// runs nothing else; no quit reaches it, so it goes, and the thread's box answers as Escape would.
void endDesktopBoxes(DWORD thread)
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self);
    if (length <= 0)
        return;
    char file[64];
    std::snprintf(file, sizeof file, "/proc/self/task/%u/children", unsigned(thread));
    const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char list[4096];
    const ssize_t got = ::read(fd, list, sizeof list - 1);
    ::close(fd);
    list[got > 0 ? got : 0] = '\0';
    char* at = list;
    for (char* end = at;; at = end) {
        const long pid = std::strtol(at, &end, 10);
        if (end == at)
            break;
        if (pid > 0 && runsExecutable(pid, self, size_t(length)))
            ::kill(pid_t(pid), SIGKILL);
    }
}

void postQuit()
{
    g_ending.store(true);
    const DWORD thread = g_thread.load();
    // A flooded queue refuses posts for a moment; the quit must still come.
    while (!PostThreadMessageA(thread, WM_QUIT, 0, 0) && GetLastError() == DWORD(ERROR_NOT_ENOUGH_QUOTA))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A box asked from now on answers without showing; one open now goes.
    endDesktopBoxes(thread);
}

// Lives as long as the process: the signals may be taken again after a test gave them back.
void postQuitOnSignals()
{
    for (;;) {
        char byte;
        const ssize_t got = ::read(g_pipe[0], &byte, 1);
        if (got == 1)
            postQuit();
        else if (got == 0 || errno != EINTR)
            return;
    }
}

} // namespace

bool plat::ui::endingOnSignal() { return g_ending.load(); }

BOOL vntQuitOnTerminationSignals()
{
    // The thread's queue exists from now on. Made without a look at the desktop, which would choose
    // the display before the program has read whether it is to run without one.
    plat::ui::currentQueue();
    g_thread.store(GetCurrentThreadId());
    if (g_pipe[0] < 0) {
        if (::pipe2(g_pipe, O_CLOEXEC) != 0) {
            vntSetLastErrorFromErrno(errno);
            return FALSE;
        }
        // The thread starts with the signals blocked, and the kernel gives them to the others:
        // ThreadSanitizer runs a handler at once only in a call it sees as one that blocks, and
        // holds one that comes during this thread's read until the read ends, which only the
        // handler's byte would end.
        sigset_t signals, before;
        sigemptyset(&signals);
        for (int signal : kSignals)
            sigaddset(&signals, signal);
        pthread_sigmask(SIG_BLOCK, &signals, &before);
        std::thread(postQuitOnSignals).detach();
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    g_hangupIgnored = ignored(SIGHUP); // never by this code: it takes SIGHUP or leaves it alone
    setAction(onTermination);
    // A background job of a shell without job control, or a service, starts with SIGQUIT ignored;
    // Ctrl+\ and kill -QUIT must end it all the same.
    takeDefaultAction(SIGQUIT);
    return TRUE;
}

void vntTestSetForcedEndAfterMs(DWORD ms) { g_forcedEndAfterMs.store(ms ? ms : kForcedEndAfterMs); }

void vntTestStopQuitOnTerminationSignals()
{
    setAction(SIG_DFL);
    g_thread.store(0);
    g_ending.store(false);
    g_askedAtMs.store(0);
}
