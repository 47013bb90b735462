#pragma once

// A mkdtemp pattern for a folder that a test must make outside its TMPDIR (in /tmp or /dev/shm):
// its name carries the run's mark (VNT_TEST_RUN, which ./build.sh test sets), by which the run
// finds what its tests left there among what other runs on the machine made at the same time.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

inline std::string markedPattern(const std::filesystem::path& place, const std::string& stem)
{
    // Appended piece by piece: GCC 12 warns of an overlap (-Wrestrict) that is not there in
    // "-" + std::string(run), inlined at -O2 and above.
    std::string name = stem;
    const char* run = std::getenv("VNT_TEST_RUN");
    if (run && *run)
        name.append("-").append(run);
    return (place / name.append("-XXXXXX")).string();
}

} // namespace testsupport
