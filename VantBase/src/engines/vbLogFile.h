#pragma once

// The file the release log appends to. Its descriptor is held from one record to the next, so
// that a process with no file handle left goes on logging; a record that finds none at all for
// want of handles (the first of a file, or one after the file was removed) is kept, and written
// ahead of the next record that finds one, or at the process's end (its return from main, an exit
// on any thread, the end that a termination signal asks) when no record follows. The records of
// every thread go out one at a time, each in one append to the file's end, where other processes
// append theirs.

#include <mutex>
#include <string>
#include <sys/types.h>

class vbLogFile {
public:
    // The process's one log file. It is never destroyed: static objects log as they are.
    static vbLogFile& Get();

    // Appends record to the file at path, made when missing. Never reports a failure: a record
    // that cannot be written for any other reason than a shortage of handles is lost.
    void Append(const std::string& path, std::string record);
    // Writes the records kept for want of handles, when a handle can be had now. A writer at work
    // meanwhile writes them ahead of its own record: it is not waited for, nor is a write that
    // hangs on its file.
    void WriteKept();

private:
    vbLogFile() = default;

    // The descriptor of the file now at path, opened unless the one held is it; false when
    // none can be had.
    bool hold(const std::string& path);
    void release();
    // Writes text through the held descriptor.
    void write(const std::string& path, const std::string& text);
    void keep(const std::string& path, const std::string& record);

    std::mutex m_lock;
    int m_fd = -1;
    std::string m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    // Records kept for want of handles, and the file they belong to.
    std::string m_kept;
    std::string m_keptPath;
};
