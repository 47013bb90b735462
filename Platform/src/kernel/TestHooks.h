#pragma once

// The platform's side of plat/testhooks.h.

#include "kernel/Waitable.h"

#include <string>

namespace plat {

// Whether CreateThread is to fail now (consumes one armed failure).
bool testFailThreadCreation();

// Under waitLock(), for a wait that has just taken object: whether to report it abandoned
// (consumes one armed abandonment).
bool testForcedAbandon(const Waitable* object);

// Whether SetTimer is to fail now (consumes one armed failure).
bool testFailTimer();
// SetClipboardData fails with ERROR_NOT_ENOUGH_MEMORY while failures are armed.
bool testFailClipboardData();

// The slice of pumping waits a test set, or 0 for the platform's own.
uint32_t testPumpSliceMs();

// The system error LoadLibraryA of name is to fail with (counted), or 0.
DWORD testFailLibraryLoad(const char* name);

// The program a test set to give the loader's account in place of loader, else loader; and the
// bound a test set on the wait for it, else 0.
std::string testLoaderAccountProgram(const std::string& loader);
uint32_t testLoaderAccountBoundMs();

} // namespace plat
