#pragma once

// Internal to the platform library: a module file and the loader's cache read, from their bytes,
// as the system loader would take them. Both come from any folder of a search path, so every
// offset, count and size they give is checked before it is used.

#include "kernel/ElfNote.h"

#include <string>
#include <vector>

namespace plat {

// What a module's bytes show: a shared object of this machine that the loader can map, no such
// object, or a read of the source that failed inside what its header promised.
enum class ModuleBytes { Sound, Foreign, Unread };

// What a module names for the loader to find the modules it needs, its search paths' folders with
// the module's own folder put in for $ORIGIN.
struct ModuleLinks {
    std::vector<std::string> needed;  // the names of the modules it needs, in its order
    bool hasRunPath = false;          // a run path sets the older form aside, its own and inherited
    std::vector<std::string> runPath; // searched for its own needs alone
    std::vector<std::string> oldPath; // the older form, searched for the modules it brings in too
};

// With links, what the module names is read into them (path: its absolute path).
PLATAPI ModuleBytes lookAtModuleBytes(const ByteSource& source, const std::string& path,
    ModuleLinks* links = nullptr);

// The files the loader's cache (the bytes of its file) lists for a module name.
PLATAPI void addCachedFiles(const std::string& cache, const std::string& name, std::vector<std::string>& files);

} // namespace plat
