#pragma once

// Whether the files that nodes name exist, as a download worker last found them. The window's
// thread never looks at such a file itself: on a share whose server stopped answering, a look at a
// file's metadata waits as long as a read does, and would hold the window with it. A look is a
// request to the download centre, one at a time per folder, the folder's other paths looked at
// next in the order asked: a share that stopped answering holds one worker for each of its
// folders that is looked at, however many paths are typed or shown there. The centre tells a look
// that does not answer as it tells such a read, and starts further workers beside it, up to its
// bound, so that it holds only itself; the end counts it with the reads left behind. The main
// window is told when a look finds otherwise than the one before, and shows its page again.

#include "vbString.h"

#include "plat/types.h"

class picFileLooks {
public:
    enum class Seen { Unknown, Present, Absent };

    // What the last look at path found: a file that exists (not a folder), none, or Unknown
    // before a look has ended. Asks a new look unless one is under way in the path's folder, after
    // which it is asked. An empty path is absent.
    static Seen Look(const vbString& path);
    // Waits up to ms until no look is under way; false when one still is.
    static bool WaitIdle(DWORD ms);

    // A path typed into a page's box, which the page takes once a look has found its file: each
    // key makes a new path, and on a share that does not answer each look would hold a worker.
    // The page has one look asked at a time: a path typed anew replaces the one before while that
    // one's look has not started, unless a node's check waits for it too. A look that has started
    // runs on, and holds only itself.
    class Typed {
    public:
        // Whether path must wait to be taken: no look has found yet whether its file is there.
        bool Waits(const vbString& path);

    private:
        vbString m_path;
    };

private:
    // Look for a node's check (typed null) or a page's typed path.
    static Seen ask(const vbString& path, const Typed* typed);
    // The typed path's ask of path is given up: the look, asked and not yet started, goes with
    // it unless another asker waits for it.
    static void giveUp(const vbString& path, const Typed* typed);
};
