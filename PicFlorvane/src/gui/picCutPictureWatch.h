#pragma once

// Pictures read cut short from a plain file, or failed on its bytes. A copy that pauses for longer
// than a load waits for it (a slow share, a stick that flushes) goes on after its picture was
// read, and nobody asks for the picture again while its page shows it. So while someone uses such
// a picture (a page shows it, an assembly awaits it), a download worker looks at its file every
// second and reads it again once it changed. A look costs a stat, never a read: a file that
// stands still is read once. The watch lets go of a picture that nobody uses any more, or that is
// no longer cut short.

class picGuiImageObject;

class picCutPictureWatch {
public:
    // Watches picture unless it is watched already. Called without the picture's lock: the watch
    // takes its own lock, then the picture's.
    static void Watch(picGuiImageObject* picture);
};
