#pragma once

// Where an exception caught with catch (...) ends: shown to the user, or only traced to the log,
// under the source name of the code that caught it. Called inside the catch block.

#include "vbString.h"

void picShowCaught(const char* source, int line);
void picTraceCaught(const char* source, int line);
// The message of the exception being handled, which stays to be shown or traced.
vbString picCaughtMessage();
// The same followed by the system's reason when the system refused something (a full disk, a denied
// access), on one line: what the person who started the program reads on its standard error.
vbString picCaughtMessageWithReason();
// The system's reason alone; empty when the system refused nothing.
vbString picCaughtReason();
// Whether the system refused something with that Win32 error.
bool picCaughtWin32Error(DWORD error);
// Whether the system refused something for want of room on a disk.
bool picCaughtFullDisk();
// Whether the registry could not use its file for a call.
bool picCaughtRegistryIoFailure();
