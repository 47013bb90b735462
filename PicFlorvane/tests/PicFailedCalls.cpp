/*
 * Makes the process's own open, read and close fail on one watched path with a chosen errno, for
 * tests. A FailedCalls object sets the path and turns on g_watching. open counts every open of
 * that path and fails it while Open is armed. Otherwise it records the descriptor with half the
 * file's size and turns on g_tracking. Tracked reads, while Read is armed, are cut short at half
 * the file and then fail. close drops the record. All of this state sits in one mutex-guarded
 * Failing, which the destructor clears.
 */
#include "PicFailedCalls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <mutex>
#include <optional>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Opened {
    int fd;
    size_t given;
    // Half the size at open, rounded down: a 7-byte file gives 3.
    size_t half;
};

struct Failing {
    std::mutex lock;
    std::string path;
    std::optional<pic::test::FailedCalls::Call> call;
    int error = 0;
    int opens = 0;
    std::vector<Opened> opened;
};

Failing& failing()
{
    // A function-local static is built on first use, even when open runs before other static
    // objects exist.
    static Failing state;
    return state;
}

// Read without the lock: every call of the process passes here, and nearly all of them on
// nothing the tests watch.
std::atomic<bool> g_watching{false};
// Set once a descriptor of the path is recorded; until then read and close skip the lock and the
// search.
std::atomic<bool> g_tracking{false};

std::vector<Opened>::iterator openedOf(Failing& state, int fd)
{
    return std::find_if(state.opened.begin(), state.opened.end(), [fd](const Opened& o) { return o.fd == fd; });
}

} // namespace

namespace pic::test {

FailedCalls::FailedCalls(const std::string& path)
{
    std::lock_guard lock(failing().lock);
    failing().path = path;
    failing().opens = 0;
    g_watching = true;
}

FailedCalls::~FailedCalls()
{
    std::lock_guard lock(failing().lock);
    g_watching = false;
    g_tracking = false;
    failing().path.clear();
    failing().opened.clear();
    failing().call.reset();
}

void FailedCalls::fail(Call call, int error)
{
    std::lock_guard lock(failing().lock);
    failing().call = call;
    failing().error = error;
}

void FailedCalls::answer()
{
    std::lock_guard lock(failing().lock);
    failing().call.reset();
}

int FailedCalls::opens() const
{
    std::lock_guard lock(failing().lock);
    return failing().opens;
}

} // namespace pic::test

using pic::test::FailedCalls;

// The platform library opens and reads files through these; the program's own symbols are
// otherwise hidden from it.
extern "C" __attribute__((visibility("default"))) int open(const char* path, int flags, ...)
{
    using Open = int (*)(const char*, int, ...);
    // RTLD_NEXT finds the definition after this one, so the wrapper never calls itself.
    static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    mode_t mode = 0;
    // A third argument exists only with O_CREAT or O_TMPFILE. O_TMPFILE spans several bits, so all
    // of them must match.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (!g_watching)
        return real(path, flags, mode);
    Failing& state = failing();
    {
        std::lock_guard lock(state.lock);
        // Only the exact same string counts; another spelling of the file passes through.
        if (state.path != path)
            return real(path, flags, mode);
        ++state.opens;
        if (state.call == FailedCalls::Call::Open) {
            errno = state.error;
            return -1;
        }
    }
    const int fd = real(path, flags, mode);
    struct stat st {};
    // A failed open or fstat is returned as it came, untracked.
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return fd;
    std::lock_guard lock(state.lock);
    state.opened.push_back({fd, 0, static_cast<size_t>(st.st_size) / 2});
    g_tracking = true;
    return fd;
}

extern "C" __attribute__((visibility("default"))) ssize_t read(int fd, void* buffer, size_t count)
{
    using Read = ssize_t (*)(int, void*, size_t);
    static const Read real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    if (!g_tracking)
        return real(fd, buffer, count);
    Failing& state = failing();
    {
        std::lock_guard lock(state.lock);
        const auto opened = openedOf(state, fd);
        if (opened == state.opened.end())
            return real(fd, buffer, count);
        if (state.call == FailedCalls::Call::Read) {
            // With half 3: asking for 10 at given 0 reads 3. Any read at given 3 then fails.
            if (opened->given >= opened->half) {
                errno = state.error;
                return -1;
            }
            count = std::min(count, opened->half - opened->given);
        }
    }
    const ssize_t n = real(fd, buffer, count);
    std::lock_guard lock(state.lock);
    // Searched again under the lock, since a close on another thread may have erased the record
    // meanwhile.
    if (const auto opened = openedOf(state, fd); n > 0 && opened != state.opened.end())
        opened->given += static_cast<size_t>(n);
    return n;
}

extern "C" __attribute__((visibility("default"))) int close(int fd)
{
    using Close = int (*)(int);
    static const Close real = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
    if (g_tracking) {
        Failing& state = failing();
        std::lock_guard lock(state.lock);
        // Dropped before the real close, so a later descriptor with the same number starts
        // untracked.
        if (const auto opened = openedOf(state, fd); opened != state.opened.end())
            state.opened.erase(opened);
    }
    return real(fd);
}
