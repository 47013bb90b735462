// A module that needs a library of the tests' own, which the loader finds beside it.

extern "C" int vntTestDependency();

extern "C" __attribute__((visibility("default"))) int vntTestNeedsDependency() { return vntTestDependency() + 1; }
