#include "testsupport/TimeFactor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testsupport {

int timeFactor()
{
    static const int factor = [] {
        const char* set = std::getenv("VNT_TIME_FACTOR");
        if (!set || !*set)
            return 1;
        // The build's configuration and ./build.sh refuse anything else; set by hand, a mistake
        // leaves the quiet limits, and says so.
        const bool whole = std::strspn(set, "0123456789") == std::strlen(set) && std::strlen(set) <= 4;
        const int value = whole ? std::atoi(set) : 0;
        if (value >= 1 && value <= 1000)
            return value;
        std::fprintf(stderr, "VNT_TIME_FACTOR \"%s\" is not a whole number from 1 to 1000: the limits stay quiet ones\n", set);
        return 1;
    }();
    return factor;
}

} // namespace testsupport
