// A shared library of the tests' own that a test module needs, for loads that fail on it.

extern "C" __attribute__((visibility("default"))) int vntTestDependency() { return 5; }
