#pragma once

// Internal to the platform library: what a module handle names.

#include "plat/types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// The resource table of a module (loaded, or loaded as a data file; null names the program).
// False with ERROR_RESOURCE_DATA_NOT_FOUND when it has none, ERROR_INVALID_HANDLE (or
// ERROR_MOD_NOT_FOUND) when the handle names no module.
bool moduleResourceTable(HMODULE module, const uint8_t*& table, size_t& size);

// The note name of a module loaded from the file path (as GetModuleFileNameA names it), read from
// its memory: false, the last error as it was, when no such module has it.
bool loadedModuleNote(const std::string& path, const char* name, std::vector<uint8_t>& desc);

} // namespace plat
