// What a failed module load reads from outside files: a module's headers, program headers,
// dynamic section and search path, as found in any folder the loader searches, and the loader's
// cache. The input is tried as both.

#include "kernel/ModuleLook.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    plat::MemoryByteSource source(data, size);
    plat::ModuleLinks links;
    // In a folder named as a token is, which its search path's tokens must not be read in.
    const plat::ModuleBytes look = plat::lookAtModuleBytes(source, "/plugins/$ORIGIN/module.so", &links);
    if (look != plat::ModuleBytes::Sound && (!links.needed.empty() || !links.runPath.empty() || !links.oldPath.empty()))
        __builtin_trap(); // what a module names is read from a whole module alone

    const std::string cache(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> files;
    plat::addCachedFiles(cache, "libplugin.so.1", files);
    return 0;
}
