#pragma once

// A source file that an assembly could not read, awaited until a load of it ends with a picture,
// whoever asked for that load (the image's page, a view, another project). Every load of a file
// that gives a picture is counted per file; an awaited file's arrival asks the main window for a
// re-assembly pass, in which the project that awaits it finds it arrived.

#include "picGuiImageObject.h"

#include "vbString.h"

#include <cstdint>
#include <mutex>

class picAwaitedSource {
public:
    picAwaitedSource() = default;
    ~picAwaitedSource();
    picAwaitedSource(const picAwaitedSource&) = delete;
    picAwaitedSource& operator=(const picAwaitedSource&) = delete;

    // Awaits url in place of what was awaited before. seen: ArrivalsOf(url) before the read that
    // failed; a picture that arrived since is told at once. The picture read is used meanwhile:
    // one cut short by a copy that paused is read again, when the copy goes on, for the awaiting
    // assembly too.
    void Await(const vbString& url, uint64_t seen, const picGuiImagePtr& picture);
    void Clear();
    // A picture of the awaited file arrived since the failed read.
    bool HasArrived() const;

    // The loads of url that ended with a picture so far.
    static uint64_t ArrivalsOf(const vbString& url);
    // A load of url ended with a picture: counted, and told to the main window when awaited.
    static void Arrived(const vbString& url);

private:
    void clear();

    vbString m_url;
    uint64_t m_seen = 0;
    // Apart from the table's lock: letting go of a picture may end it.
    std::mutex m_pictureLock;
    picGuiImagePtr m_picture;
};
