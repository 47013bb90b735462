#pragma once

// A share whose server stopped answering, for the tests of what never waits on it: the test
// program's stat of a path that holds the held name waits until the share answers again, on
// whatever thread makes it.

#include <string>

namespace pic::test {

// Holds the stats of every path holding name for the life of the object.
class HeldStats {
public:
    explicit HeldStats(const std::string& name);
    ~HeldStats() { answer(); }
    HeldStats(const HeldStats&) = delete;
    HeldStats& operator=(const HeldStats&) = delete;

    void answer();
    // Waits until a stat of the name waits.
    bool awaitWaiting();
};

} // namespace pic::test
