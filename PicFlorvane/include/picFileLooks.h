#pragma once

// Whether the files that nodes name exist, as a worker last found them. The window's thread never
// looks at such a file itself: on a share whose server stopped answering, a look at a file's
// metadata waits as long as a read does, and would hold the window with it. A look runs on a thread
// of its own, one at a time per path and up to 32 at once, so that looks that never answer hold
// only themselves; the main window is told when a look finds otherwise than the one before, and
// shows its page again.

#include "vbString.h"

#include "plat/types.h"

class picFileLooks {
public:
    enum class Seen { Unknown, Present, Absent };

    // What the last look at path found: a file that exists (not a folder), none, or Unknown
    // before a look has ended. Asks a new look unless one is under way. An empty path is absent.
    static Seen Look(const vbString& path);
    // The looks that have waited on their files for a second or more: the end leaves them behind.
    static int Stalled();
    // Waits up to ms until no look is under way; false when one still is.
    static bool WaitIdle(DWORD ms);
};
