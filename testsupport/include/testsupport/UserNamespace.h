#pragma once

// A test that mounts (a small disk it fills) needs root. Where it is not root, the test runs again,
// alone, in a user namespace of its own with a mount namespace of its own, whose root it is and
// where it may mount, where the kernel lets a user make one; only where it does not is the test
// skipped, saying why.

#include <gtest/gtest.h>

#include <string>

namespace vnt::test {

// Runs the running test again by itself, as the root of a new user namespace with mounts of its
// own, and makes its outcome this test's: a failure there fails this test, with that run's output.
// False, with the reason in `whyNot`, where it did not run there: the kernel refuses such a
// namespace, the process is in one already, or the test skipped itself there.
bool ranInUserNamespace(std::string& whyNot);

} // namespace vnt::test

// Ends the test where what it needs of root (`need`, saying what failed) is not there: after its
// run in a user namespace, or skipped with both reasons where it cannot run there.
#define VNT_RUN_IN_USER_NAMESPACE_OR_SKIP(need)                                                        \
    do {                                                                                              \
        std::string vntWhyNot;                                                                         \
        if (!vnt::test::ranInUserNamespace(vntWhyNot))                                                \
            GTEST_SKIP() << (need) << "; " << vntWhyNot;                                              \
        return;                                                                                       \
    } while (false)
