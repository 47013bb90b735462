// A module that needs a library of the tests' own, which needs another in turn.

extern "C" int vntTestMiddle();

extern "C" __attribute__((visibility("default"))) int vntTestNeedsMiddle() { return vntTestMiddle() + 1; }
