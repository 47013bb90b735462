#pragma once

// A worker of the download centre waiting on its source: an open or a read that a hung share, a
// named pipe without a writer or a dead peer may never answer. The wait counts from the last byte
// that came: each piece a read brings starts it anew, so that the centre's watch finds only a
// source that gives no byte for its stall time, and lets further workers start beside the worker
// it holds.

#include "vbDnCenter.h"

#include "plat/file.h"

class vbDnSourceWait {
public:
    // Marks the calling thread's wait when it is a worker of the centre serving a task and not
    // waiting already (a nested open or read belongs to the outer wait).
    vbDnSourceWait();
    ~vbDnSourceWait();
    vbDnSourceWait(const vbDnSourceWait&) = delete;
    vbDnSourceWait& operator=(const vbDnSourceWait&) = delete;

    // The calling thread serves a task as worker th, for the life of the object: each piece its
    // reads bring starts its wait anew, and a read of a worker asked to stop ends at its next
    // piece instead of filling its whole buffer from a slow source.
    class Serving final : public plat::ReadWatcher {
    public:
        explicit Serving(vbDnCenter::Thread* th);
        ~Serving();
        Serving(const Serving&) = delete;
        Serving& operator=(const Serving&) = delete;

        bool pieceCame() override;

    private:
        vbDnCenter::Thread* m_pThread;
        vbDnCenter::Thread* m_previous;
        plat::ReadWatcher* m_previousWatcher;
    };

    // The calling worker's wait is set aside while it runs an object's own command, which waits
    // on other workers rather than on a source; it starts anew after.
    class Aside {
    public:
        Aside();
        ~Aside();
        Aside(const Aside&) = delete;
        Aside& operator=(const Aside&) = delete;

    private:
        vbDnCenter::Thread* m_pThread = nullptr;
    };

private:
    // The wait of th ends (-1) or starts anew (now); a stalled one tells the centre it answered.
    // Answers whether th was waiting.
    static bool restart(vbDnCenter::Thread* th, bool end);
    static bool stopAsked(vbDnCenter::Thread* th);
    static void resume(vbDnCenter::Thread* th);

    vbDnCenter::Thread* m_pThread = nullptr;
};
