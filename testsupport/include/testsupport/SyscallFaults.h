#pragma once

// For a helper process of a test: the calls of its main thread on one file (or on every file) fail
// with a chosen system error while armed, as a failing disk, a stale share, a process out of
// handles or memory would make them fail, whichever code makes them (the system loader's own
// included); every other call goes on. A kernel filter hands each open, status and mapping call
// to a thread of the process that answers it. The filter stays until the process ends: only a
// helper sets it.
//
// The answering thread runs while the filtered one may hold any lock (the allocator's, the
// loader's): it calls nothing that allocates or takes one. It reads the caller's path through the
// kernel, as a supervisor in another process would: the caller wrote it before the kernel stopped
// it in the call, an order that a race checker watching this process's memory cannot see.

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

class SyscallFaults {
public:
    static constexpr unsigned Open = 1, Status = 2, Map = 4;

    // False where the kernel offers no such filter.
    bool start()
    {
        int ready[2];
        if (pipe(ready) != 0)
            return false;
        m_ready = ready[0];
        pthread_t thread;
        // Started before the filter, the thread is not filtered itself.
        if (pthread_create(&thread, nullptr, &SyscallFaults::answer, this) != 0)
            return false;
        pthread_detach(thread);
        sock_filter code[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 3, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_newfstatat, 2, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_mmap, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
        };
        sock_fprog program{sizeof code / sizeof code[0], code};
        int listener = -1;
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
            listener = int(syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
        const bool started = write(ready[1], &listener, sizeof listener) == sizeof listener && listener >= 0;
        close(ready[1]);
        return started;
    }

    // From now on the calls named in calls on path (as the caller names it; a mapping by the
    // file's full path; null: every file) fail with err; 0 lets every call go on.
    void fail(const char* path, unsigned calls, int err)
    {
        m_err.store(0);
        m_path.store(path);
        m_calls.store(calls);
        m_err.store(err);
    }

private:
    static void* answer(void* self)
    {
        auto* faults = static_cast<SyscallFaults*>(self);
        int listener = -1;
        if (read(faults->m_ready, &listener, sizeof listener) != sizeof listener || listener < 0)
            return nullptr;
        for (;;) {
            seccomp_notif call;
            std::memset(&call, 0, sizeof call);
            if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0) {
                if (errno == EINTR)
                    continue;
                return nullptr;
            }
            seccomp_notif_resp reply;
            std::memset(&reply, 0, sizeof reply);
            reply.id = call.id;
            if (const int err = faults->failing(call.data))
                reply.error = -err;
            else
                reply.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &reply);
        }
    }

    // The error the call is to fail with, 0 to let it go on.
    int failing(const seccomp_data& call) const
    {
        const int err = m_err.load();
        if (!err)
            return 0;
        const char* const failingPath = m_path.load();
        const unsigned calls = m_calls.load();
        if (call.nr == SYS_mmap) {
            const int fd = int(call.args[4]);
            char link[64];
            char target[4096];
            if (!(calls & Map) || fd < 0 || std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd) <= 0)
                return 0;
            const ssize_t n = readlink(link, target, sizeof target - 1);
            if (n <= 0)
                return 0;
            target[n] = '\0';
            return !failingPath || std::strcmp(target, failingPath) == 0 ? err : 0;
        }
        const unsigned kind = call.nr == SYS_openat ? Open : Status;
        return (calls & kind) && (!failingPath || callerNames(call.args[1], failingPath)) ? err : 0;
    }

    // Whether the caller's string at address is path. Only as many bytes as path and its end
    // are read: a shorter string that ends where its memory does reads short, and differs.
    static bool callerNames(__u64 address, const char* path)
    {
        char bytes[4096];
        const size_t size = std::strlen(path) + 1;
        if (!address || size > sizeof bytes)
            return false;
        iovec local{bytes, size};
        iovec remote{reinterpret_cast<void*>(address), size};
        return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == ssize_t(size)
            && std::memcmp(bytes, path, size) == 0;
    }

    int m_ready = -1;
    std::atomic<const char*> m_path{""};
    std::atomic<unsigned> m_calls{0};
    std::atomic<int> m_err{0};
};
