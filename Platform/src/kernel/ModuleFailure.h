#pragma once

// Internal to the platform library: why the system loader refused a module. Its message names a
// system error only where it met one last: none where it could not map a module or would not take
// one (a program, a module barred from loading at run time), and "no such file" for a module it
// needs whose file it found but could not open. So the files it names are
// looked at after the failure, and a failure is put down to a file only where that file shows it.

#include "plat/types.h"

#include <string>
#include <vector>

namespace plat {

// The Win32 error of a failed load of path (system: a bare name the system loader searched for)
// from the loader's message. The file's own causes are ERROR_MOD_NOT_FOUND (the module, or one it
// needs, is in no folder the loader searches for it), ERROR_ACCESS_DENIED (the module, or one it
// needs, may not be read by this user), ERROR_BAD_EXE_FORMAT (no shared object of this machine, or
// one it may not load) and ERROR_PROC_NOT_FOUND (a symbol, or a version of one, that it needs is
// missing). Every other error names a cause outside the files, which may be gone at the next load:
// no file handle or memory left, an I/O error, a module it needs there but not opened.
// Where it is ERROR_MOD_NOT_FOUND for a module name that the loader searched for (a module that the
// one loaded needs, or path itself), searched holds the files it tried that were not there: the
// name is found once one of them is; else searched is empty.
DWORD moduleLoadFailure(const std::string& message, const std::string& path, bool system,
    std::vector<std::string>& searched);

// ERROR_SUCCESS when path names a regular file; else ERROR_MOD_NOT_FOUND when nothing there may
// be read as one, or the error of what kept it from view (an I/O error, no memory left).
DWORD moduleFileError(const std::string& path);

// The Win32 error of a system error met while loading a module.
DWORD moduleSystemError(int err);

} // namespace plat
