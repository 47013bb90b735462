#pragma once

// A download's look at its source that may never answer: a look at a file's metadata on a share
// whose server stopped answering waits as long as an open or a read of it.

#include "vbExport.h"

#include <functional>

// Runs look on the calling thread. On a worker of the download centre serving a task, the time it
// takes counts as a wait on the task's source, as an open or a read does: the centre finds it when
// it lasts, starts further workers beside it, and its end leaves it behind.
VBAPI void vbDnLookAtSource(const std::function<void()>& look);
