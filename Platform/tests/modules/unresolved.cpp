// A module that needs a symbol nothing gives, for the module tests' failed loads.

extern "C" int vntTestNowhere();

extern "C" __attribute__((visibility("default"))) int vntTestUnresolved() { return vntTestNowhere(); }
