#pragma once

// Internal to the platform library: a module file and the loader's cache read, from their bytes,
// as the system loader would take them, and the loader's own account of a search. Each comes from
// or names any folder of a search path, so every offset, count and size they give is checked
// before it is used.

#include "kernel/ElfNote.h"

#include <string>
#include <vector>

namespace plat {

// What a module's bytes show: a shared object of this machine that the loader can map, no such
// object, or a read of the source that failed inside what its header promised.
enum class ModuleBytes { Sound, Foreign, Unread };

PLATAPI ModuleBytes lookAtModuleBytes(const ByteSource& source);

// What the system loader's own account of a load says of its search for a module name: its
// trace of each search ("LD_DEBUG=libs") and then its list of the modules the load brings in.
struct TracedSearch {
    // Untold: the account holds no whole search for the name, or does not say how it ended.
    enum Outcome { Untold, Found, NotFound } outcome = Untold;
    std::vector<std::string> files; // those it tried to open, in its order (Untold: as far as told)
};

PLATAPI TracedSearch readTracedSearch(const std::string& account, const std::string& name);

// The files the loader's cache (the bytes of its file) lists for a module name.
PLATAPI void addCachedFiles(const std::string& cache, const std::string& name, std::vector<std::string>& files);

} // namespace plat
