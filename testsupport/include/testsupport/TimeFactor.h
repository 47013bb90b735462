#pragma once

// How many times slower than a quiet machine this run may be. A time limit of a test is a guard
// against a hang, never a measure of speed: its quiet value times this factor, so that a busy
// machine makes a test slower and never fails it. ./build.sh test and tsan choose it from the
// machine's load when they start, and a person may set it, in the build's VNT_TIME_FACTOR (1 to
// 1000), which ctest gives each test program in its environment; 1 when unset.

#include <chrono>
#include <cstdint>

namespace testsupport {

int timeFactor();

// A hang guard's quiet limit, on this machine.
template <class Rep, class Period>
std::chrono::duration<Rep, Period> scaled(std::chrono::duration<Rep, Period> limit)
{
    return limit * timeFactor();
}

// The same in milliseconds, as the platform's waits take a limit.
inline std::uint32_t scaledMs(std::uint32_t limitMs)
{
    return limitMs * std::uint32_t(timeFactor());
}

} // namespace testsupport
