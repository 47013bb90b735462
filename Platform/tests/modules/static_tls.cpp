// A module whose thread-local block is bound to the start of every thread, and far larger than
// the room a process keeps there for modules loaded later: the loader refuses it at every load.

__attribute__((tls_model("initial-exec"))) thread_local char t_block[1 << 20];

extern "C" __attribute__((visibility("default"))) char* vntTestStaticTls() { return t_block; }
