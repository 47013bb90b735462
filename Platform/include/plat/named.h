#pragma once

// What a program learns and asks of the named objects (mutexes, events, semaphores, mappings)
// beyond the Windows calls: each is a file in the runtime folder (plat/folders.h), whose making
// takes the folder's names lock, the file ".names.lock" there.

#include "plat/api.h"
#include "plat/types.h"

#include <string>

namespace plat {

// The named object that the last making of one in this process failed to make: its name (or
// ".names.lock" when the names lock could not be had), the folder it was to be made in, and the
// last error its making set. An empty name when that making succeeded, or none was tried.
struct NamedObjectNotMade {
    std::string name;
    std::string folder;
    DWORD error = 0;
};
PLATAPI NamedObjectNotMade lastNamedObjectNotMade();

// For a process that ends at once (_exit), whose objects are never closed: removes the file of each
// named object that this process alone holds, as the close of its last handle would, and lets go of
// the others, so that the last of their other holders removes them as it closes them. A thread of
// the process held in the kernel (a look at a share whose server hangs) keeps its open files, and
// with them its hold on these, past its end. The objects go on working in this process until it
// ends; another process that makes one of these names afterwards makes a new object.
PLATAPI void letGoOfNamedObjects();

// Removes the files of the named objects whose names begin with namePrefix that no process holds
// any more: their holders ended without closing them (killed), and a name made after a process
// (its pid) is never made again, which would have started its file afresh. A file that a process
// holds stays, whatever process its name tells of. Answers how many went. The prefix is matched
// on the files' names, which keep only the first 120 characters of a long name.
PLATAPI int removeUnheldNamedObjects(const char* namePrefix);

// Removes the runtime folder's names lock when the folder holds nothing else: no named object of
// any process is left there.
PLATAPI void removeUnusedNamesLock();

} // namespace plat
