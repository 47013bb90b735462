/* Loaded with LD_PRELOAD into a program under test: a share whose server stopped answering, in
 * user space. Every call that looks at or opens a path under VNT_HELD_PATH (a prefix of the path
 * as the program names it) waits while the file VNT_HELD_FLAG exists, metadata calls included, as
 * calls on such a share wait in the kernel. Removing the flag lets them all go on.
 *
 * With VNT_HELD_LOG set, each call held appends a line to that file: "main" or "thread", the call
 * and its path, so that a test can tell which of the program's threads touched the share.
 *
 * A thread held here is in user space: unlike one held in the kernel by a real share, the end of
 * the process ends it.
 *
 * A disk that fails, likewise: every open of the path VNT_FAILED_PATH (as the program names it)
 * fails with EIO while the file VNT_FAILED_FLAG exists, the file itself whole and readable.
 */
#undef _FORTIFY_SOURCE
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

/* The calls of the shim itself go to the kernel directly: none of them may be held. */
static int flagExists(const char *flag) { return syscall(SYS_faccessat, AT_FDCWD, flag, F_OK, 0) == 0; }

static void note(const char *call, const char *path)
{
    const char *log = getenv("VNT_HELD_LOG");
    if (!log)
        return;
    char line[4200];
    const int onMain = syscall(SYS_gettid) == getpid();
    const int length = snprintf(line, sizeof line, "%s %s %s\n", onMain ? "main" : "thread", call, path);
    const long fd = syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (length > 0)
        syscall(SYS_write, fd, line, length < (int)sizeof line ? length : (int)sizeof line - 1);
    syscall(SYS_close, fd);
}

static void hold(const char *call, const char *path)
{
    const char *prefix = getenv("VNT_HELD_PATH");
    const char *flag = getenv("VNT_HELD_FLAG");
    if (!prefix || !*prefix || !flag || !path || strncmp(path, prefix, strlen(prefix)) != 0 || !flagExists(flag))
        return;
    note(call, path);
    while (flagExists(flag))
        usleep(20000);
}

static int failing(const char *path)
{
    const char *failed = getenv("VNT_FAILED_PATH");
    const char *flag = getenv("VNT_FAILED_FLAG");
    return failed && flag && path && strcmp(path, failed) == 0 && flagExists(flag);
}

static void *next(const char *name)
{
    void *found = dlsym(RTLD_NEXT, name);
    if (!found)
        abort();
    return found;
}

/* A call that takes its path as argument `path`, forwarded to the next definition as is. */
#define HELD(ret, name, params, args)                                                                                 \
    EXPORT ret name params                                                                                            \
    {                                                                                                                 \
        static ret(*real) params;                                                                                     \
        if (!real)                                                                                                    \
            real = (ret(*) params)next(#name);                                                                        \
        hold(#name, path);                                                                                            \
        return real args;                                                                                             \
    }

HELD(int, stat, (const char *path, void *st), (path, st))
HELD(int, lstat, (const char *path, void *st), (path, st))
HELD(int, stat64, (const char *path, void *st), (path, st))
HELD(int, lstat64, (const char *path, void *st), (path, st))
HELD(int, fstatat, (int dir, const char *path, void *st, int flags), (dir, path, st, flags))
HELD(int, fstatat64, (int dir, const char *path, void *st, int flags), (dir, path, st, flags))
HELD(int, statx, (int dir, const char *path, int flags, unsigned mask, void *st), (dir, path, flags, mask, st))
HELD(int, __xstat, (int ver, const char *path, void *st), (ver, path, st))
HELD(int, __lxstat, (int ver, const char *path, void *st), (ver, path, st))
HELD(int, __xstat64, (int ver, const char *path, void *st), (ver, path, st))
HELD(int, __lxstat64, (int ver, const char *path, void *st), (ver, path, st))
HELD(int, __fxstatat, (int ver, int dir, const char *path, void *st, int flags), (ver, dir, path, st, flags))
HELD(int, __fxstatat64, (int ver, int dir, const char *path, void *st, int flags), (ver, dir, path, st, flags))
HELD(int, access, (const char *path, int mode), (path, mode))
HELD(int, euidaccess, (const char *path, int mode), (path, mode))
HELD(int, eaccess, (const char *path, int mode), (path, mode))
HELD(int, faccessat, (int dir, const char *path, int mode, int flags), (dir, path, mode, flags))
HELD(int, creat, (const char *path, mode_t mode), (path, mode))
HELD(int, creat64, (const char *path, mode_t mode), (path, mode))
HELD(FILE *, fopen, (const char *path, const char *mode), (path, mode))
HELD(FILE *, fopen64, (const char *path, const char *mode), (path, mode))
HELD(FILE *, freopen, (const char *path, const char *mode, FILE *stream), (path, mode, stream))
HELD(DIR *, opendir, (const char *path), (path))
HELD(char *, realpath, (const char *path, char *resolved), (path, resolved))
HELD(char *, canonicalize_file_name, (const char *path), (path))
HELD(ssize_t, readlink, (const char *path, char *buffer, size_t size), (path, buffer, size))
HELD(int, __open_2, (const char *path, int flags), (path, flags))
HELD(int, __open64_2, (const char *path, int flags), (path, flags))
HELD(int, __openat_2, (int dir, const char *path, int flags), (dir, path, flags))
HELD(int, __openat64_2, (int dir, const char *path, int flags), (dir, path, flags))

/* The opens take their mode only when they may make a file. */
static mode_t modeOf(int flags, va_list args) { return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0; }

#define HELD_OPEN(name)                                                                                               \
    EXPORT int name(const char *path, int flags, ...)                                                                 \
    {                                                                                                                 \
        static int (*real)(const char *, int, ...);                                                                  \
        if (!real)                                                                                                    \
            real = (int (*)(const char *, int, ...))next(#name);                                                      \
        va_list args;                                                                                                 \
        va_start(args, flags);                                                                                        \
        const mode_t mode = modeOf(flags, args);                                                                      \
        va_end(args);                                                                                                 \
        hold(#name, path);                                                                                            \
        if (failing(path)) {                                                                                          \
            errno = EIO;                                                                                              \
            return -1;                                                                                                \
        }                                                                                                             \
        return real(path, flags, mode);                                                                               \
    }
#define HELD_OPENAT(name)                                                                                             \
    EXPORT int name(int dir, const char *path, int flags, ...)                                                        \
    {                                                                                                                 \
        static int (*real)(int, const char *, int, ...);                                                              \
        if (!real)                                                                                                    \
            real = (int (*)(int, const char *, int, ...))next(#name);                                                 \
        va_list args;                                                                                                 \
        va_start(args, flags);                                                                                        \
        const mode_t mode = modeOf(flags, args);                                                                      \
        va_end(args);                                                                                                 \
        hold(#name, path);                                                                                            \
        if (failing(path)) {                                                                                          \
            errno = EIO;                                                                                              \
            return -1;                                                                                                \
        }                                                                                                             \
        return real(dir, path, flags, mode);                                                                          \
    }

HELD_OPEN(open)
HELD_OPEN(open64)
HELD_OPENAT(openat)
HELD_OPENAT(openat64)
