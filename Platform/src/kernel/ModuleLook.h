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

// With folders, the search path the module names (its run path, else the older form, with the
// folder of path, the module's absolute path, for $ORIGIN) is added to them.
PLATAPI ModuleBytes lookAtModuleBytes(const ByteSource& source, const std::string& path,
    std::vector<std::string>* folders = nullptr);

// The files the loader's cache (the bytes of its file) lists for a module name.
PLATAPI void addCachedFiles(const std::string& cache, const std::string& name, std::vector<std::string>& files);

} // namespace plat
