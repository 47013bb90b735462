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
    const char* run = std::getenv("VNT_TEST_RUN");
    return (place / (stem + (run && *run ? "-" + std::string(run) : std::string()) + "-XXXXXX")).string();
}

} // namespace testsupport
