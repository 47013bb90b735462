#include "testsupport/TimeFactor.h"

#include <cstdlib>

namespace testsupport {

int timeFactor()
{
    static const int factor = [] {
        const char* set = std::getenv("VNT_TIME_FACTOR");
        char* end = nullptr;
        const long value = set ? std::strtol(set, &end, 10) : 1;
        // Anything but a whole number from 1 up is a mistake in the setting: the quiet limits stand.
        return set && *set && *end == '\0' && value >= 1 && value <= 1000 ? int(value) : 1;
    }();
    return factor;
}

} // namespace testsupport
