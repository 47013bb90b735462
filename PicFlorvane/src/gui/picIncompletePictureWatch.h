#pragma once

// The files of pictures that their last read did not give whole, whatever kept them from it: a
// file missing or unreadable, empty, refused by the plug-in as its bytes came or at their end, or
// read only in part. A copy may bring the file later (one that pauses for longer than a load waits
// for it, one that gives its file its whole size first and writes it in place, one that renames
// its file into place), or a change of mode make it readable, and nobody asks for the picture
// again while a page shows it. So while someone uses such a picture (a page or a view shows it, an
// assembly awaits it), a download worker looks at its path every second, and the picture is read
// again once the file has changed and then stood still. A look costs a stat, never a read: a file
// that stands as it was read is read once. A look that waits on a share that no longer answers
// holds only itself: the picture's next look is asked once it has answered. The watch lets go of
// a picture that nobody uses any more, or that a read gave whole.

class picGuiImageObject;

class picIncompletePictureWatch {
public:
    // Watches picture unless it is watched already. Called without the picture's lock: the watch
    // takes its own lock, then the picture's.
    static void Watch(picGuiImageObject* picture);

    // For tests: called on the watch's thread between its look at a picture found whole and its
    // drop of it, where a load may end incomplete; null, the default, calls nothing.
    using LookedWholeHook = void (*)(picGuiImageObject* picture);
    static void SetLookedWholeHook(LookedWholeHook hook);
};
