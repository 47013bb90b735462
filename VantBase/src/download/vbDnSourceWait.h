#pragma once

// A worker of the download centre waiting on its source: an open or a read that a hung share, a
// named pipe without a writer or a dead peer may never answer. The centre's watch finds such a
// wait when it lasts, and lets further workers start beside the worker it holds.

#include "vbDnCenter.h"

class vbDnSourceWait {
public:
    // Marks the calling thread's wait when it is a worker of the centre serving a task and not
    // waiting already (a nested open or read belongs to the outer wait).
    vbDnSourceWait();
    ~vbDnSourceWait();
    vbDnSourceWait(const vbDnSourceWait&) = delete;
    vbDnSourceWait& operator=(const vbDnSourceWait&) = delete;

    // The calling thread serves a task as worker th, for the life of the object.
    class Serving {
    public:
        explicit Serving(vbDnCenter::Thread* th);
        ~Serving();
        Serving(const Serving&) = delete;
        Serving& operator=(const Serving&) = delete;

    private:
        vbDnCenter::Thread* m_previous;
    };

private:
    vbDnCenter::Thread* m_pThread = nullptr;
};
