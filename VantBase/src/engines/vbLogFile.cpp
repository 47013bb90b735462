#include "vbLogFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Records kept through a shortage that lasts: past this, the process has more to fear than lost
// lines, and memory is not spent on them.
constexpr size_t kKeptLimit = 256 * 1024;

bool outOfHandles(int error) { return error == EMFILE || error == ENFILE; }

// A log that the disk had no room for, made by the record that failed, is not left behind empty.
void removeIfEmpty(const std::string& path)
{
    std::error_code error;
    if (std::filesystem::file_size(path, error) == 0 && !error)
        std::filesystem::remove(path, error);
}

} // namespace

vbLogFile& vbLogFile::Get()
{
    static vbLogFile& file = *[] {
        auto* made = new vbLogFile();
        // Registered with the first record, so run after what ends later than it and logs as it
        // goes; a process killed at once keeps nothing.
        std::atexit([] { Get().WriteKept(); });
        return made;
    }();
    return file;
}

void vbLogFile::Append(const std::string& path, std::string record)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Records kept for a file that the log no longer names go to their own file first.
    if (!m_kept.empty() && m_keptPath != path && hold(m_keptPath)) {
        write(m_keptPath, m_kept);
        m_kept.clear();
    }
    if (!hold(path)) {
        if (outOfHandles(errno))
            keep(path, record);
        return;
    }
    if (m_keptPath == path)
        record.insert(0, m_kept);
    m_kept.clear();
    write(path, record);
}

void vbLogFile::WriteKept()
{
    std::unique_lock<std::mutex> lock(m_lock, std::try_to_lock);
    if (!lock.owns_lock() || m_kept.empty() || !hold(m_keptPath))
        return;
    write(m_keptPath, m_kept);
    m_kept.clear();
}

bool vbLogFile::hold(const std::string& path)
{
    struct stat now;
    const bool same = m_fd >= 0 && m_path == path && ::stat(path.c_str(), &now) == 0 && now.st_dev == m_device
        && now.st_ino == m_inode;
    if (same)
        return true;
    // Given back first: the handle it frees may be the only one left for the file now there.
    release();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat opened;
    if (::fstat(fd, &opened) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    m_device = opened.st_dev;
    m_inode = opened.st_ino;
    return true;
}

void vbLogFile::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

void vbLogFile::write(const std::string& path, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(m_fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The file may go with the record: the next one opens the file then there.
            release();
            removeIfEmpty(path);
            return;
        }
        done += static_cast<size_t>(n);
    }
}

void vbLogFile::keep(const std::string& path, const std::string& record)
{
    if (m_keptPath != path) {
        m_kept.clear();
        m_keptPath = path;
    }
    if (m_kept.size() + record.size() <= kKeptLimit)
        m_kept += record;
}
