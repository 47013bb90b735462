// What a failed module load reads from outside: a module's headers and program headers, as found
// in any folder the loader searches, the loader's cache, and the loader's account of a search,
// which names files from any module's search path. The input is tried as each.

#include "kernel/ModuleLook.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    plat::MemoryByteSource source(data, size);
    plat::lookAtModuleBytes(source);

    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> files;
    plat::addCachedFiles(text, "libplugin.so.1", files);

    plat::readTracedSearch(text, "libplugin.so.1");
    return 0;
}
