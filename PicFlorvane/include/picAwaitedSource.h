#pragma once

// The sources of a project's last assembly, whose news makes the project again. A source file that
// the assembly could not read is awaited until a load of it ends with a picture, whoever asked for
// that load (the image's page, a view, another project). Every load of a file that gives its
// picture whole is counted per file; an awaited file's arrival asks the main window for a
// re-assembly pass, in which the project that awaits it finds it arrived. So does a read anew of
// any picture held, the ones the assembly used and the one it could not (a file replaced, a copy
// that went on): the project is made again from what the read gives, and waits for that read.

#include "picGuiImageObject.h"

#include "vbString.h"

#include <cstdint>
#include <list>
#include <mutex>

class picAwaitedSource : private cbIpicImageLoaded {
public:
    picAwaitedSource() = default;
    ~picAwaitedSource();
    picAwaitedSource(const picAwaitedSource&) = delete;
    picAwaitedSource& operator=(const picAwaitedSource&) = delete;

    // Awaits url in place of what was awaited before. seen: ArrivalsOf(url) before the read that
    // failed; a picture that arrived since is told at once. The picture read is used meanwhile:
    // one cut short by a copy that paused is read again, when the copy goes on, for the awaiting
    // assembly too; such a read, begun already or later, is told as an arrival is.
    void Await(const vbString& url, uint64_t seen, const picGuiImagePtr& picture);
    // A source read, whose picture used was the assembly's: a read anew of it, begun already or
    // later, is told as an arrival is.
    void Follow(const picGuiImagePtr& picture, const picImagePtr& used);
    // Neither the awaited file nor any picture held any more.
    void Clear();
    // A picture of the awaited file arrived since the failed read, or a picture held is being
    // read anew: an assembly made now waits for that read.
    bool HasArrived() const;
    // The files of the pictures held are looked at on a worker, as a page that shows them has
    // them looked at: a file replaced or put back is read anew.
    void LookAnew();

    // The loads of url that ended with its picture whole so far.
    static uint64_t ArrivalsOf(const vbString& url);
    // A load of url ended with its picture whole: counted, and told to the main window when
    // awaited.
    static void Arrived(const vbString& url);

private:
    // The awaited file given up (the table's lock held).
    void clearUrl();
    // picture held, its reads anew told from now on; one begun already, or one that has left
    // another picture than used (when given), is told at once. True when one was told.
    bool hold(const picGuiImagePtr& picture, const picImagePtr* used);
    // Arrivals are counted per file, whoever loads it (Arrived).
    void onImageLoaded(picGuiImagePtr*) override {}
    // A picture held is let go of for a read anew: told on the loading thread.
    void onImageComing(picGuiImagePtr*) override;

    vbString m_url;
    uint64_t m_seen = 0;
    // Pictures are held, whose reads anew are told.
    bool m_holding = false;
    // A picture held is being read anew.
    bool m_coming = false;
    // Apart from the table's lock: letting go of a picture may end it, and the picture tells its
    // news under its own lock.
    std::mutex m_pictureLock;
    std::list<picGuiImagePtr> m_pictures;
};
