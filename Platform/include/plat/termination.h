#pragma once

// The end of the program that the system asks for: the desktop session's end (SIGTERM), or Ctrl+C
// (SIGINT) in the terminal that started it or that terminal's closing (SIGHUP).

#include "plat/api.h"
#include "plat/types.h"

// From now on SIGTERM, SIGINT and SIGHUP post WM_QUIT (code 0) to the calling thread, so that its
// modal loops end from the innermost outward and its message loop after them: the program ends as
// the closing of its windows ends it. More such signals within 5 seconds of the first change nothing
// (a terminal's closing sends SIGHUP twice); one after that ends the process at once, as killed by
// it, for an end that hangs. SIGQUIT takes the system's action, even where the process was started
// ignoring it: it always ends the process at once. A SIGHUP that the process ignores at the call (a
// start through nohup) stays ignored. FALSE with the last error when the signals cannot be taken.
PLATAPI BOOL vntQuitOnTerminationSignals();
