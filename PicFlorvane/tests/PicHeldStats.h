#pragma once

// A share whose server stopped answering, for the tests of what never waits on it: the test
// program's stat of a path that holds the held name waits until the share answers again, on
// whatever thread makes it, but the one that holds the share (the window's, in the tests): that
// one is let through and noted, so that a test says so rather than hangs.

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
    // Waits until count stats of the name wait at once (real time, 30 s at most).
    bool awaitWaiting(int count = 1);
    // The thread that made the object looked at a held path.
    bool holderLooked();
};

} // namespace pic::test
