// A library of the tests' own between a test module and the library it needs in turn; it names no
// search path of its own.

extern "C" int vntTestDependency();

extern "C" __attribute__((visibility("default"))) int vntTestMiddle() { return vntTestDependency() + 2; }
