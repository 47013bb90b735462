#pragma once

// A source file that an assembly could not read, awaited until a load of it ends with a picture,
// whoever asked for that load (the image's page, a view, another project). Every load of a file
// that gives a picture is counted per file; an awaited file's arrival asks the main window for a
// re-assembly pass, in which the project that awaits it finds it arrived. So does a read anew of
// the picture held (a copy that went on): the project is made again, and waits for that read.

#include "picGuiImageObject.h"

#include "vbString.h"

#include <cstdint>
#include <mutex>

class picAwaitedSource : private cbIpicImageLoaded {
public:
    picAwaitedSource() : m_picture(this) {}
    ~picAwaitedSource();
    picAwaitedSource(const picAwaitedSource&) = delete;
    picAwaitedSource& operator=(const picAwaitedSource&) = delete;

    // Awaits url in place of what was awaited before. seen: ArrivalsOf(url) before the read that
    // failed; a picture that arrived since is told at once. The picture read is used meanwhile:
    // one cut short by a copy that paused is read again, when the copy goes on, for the awaiting
    // assembly too; such a read, begun already or later, is told as an arrival is.
    void Await(const vbString& url, uint64_t seen, const picGuiImagePtr& picture);
    void Clear();
    // A picture of the awaited file arrived since the failed read, or the picture held is being
    // read anew: an assembly made now waits for that read.
    bool HasArrived() const;

    // The loads of url that ended with a picture so far.
    static uint64_t ArrivalsOf(const vbString& url);
    // A load of url ended with a picture: counted, and told to the main window when awaited.
    static void Arrived(const vbString& url);

private:
    void clear();
    // Arrivals are counted per file, whoever loads it (Arrived).
    void onImageLoaded(picGuiImagePtr*) override {}
    // The picture held is let go of for a read anew: told on the loading thread.
    void onImageComing(picGuiImagePtr*) override;

    vbString m_url;
    uint64_t m_seen = 0;
    // The picture held is being read anew.
    bool m_coming = false;
    // Apart from the table's lock: letting go of a picture may end it, and the picture tells its
    // news under its own lock.
    std::mutex m_pictureLock;
    picGuiImagePtr m_picture;
};
