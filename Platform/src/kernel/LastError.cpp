/*
 * Keeps the last-error code per thread and turns errno values into the system's error codes, so
 * code that calls the C library can report failures the way the Windows-style functions do.
 * vntSetLastErrorFromErrno combines the two steps: it maps an errno and stores the result where
 * GetLastError reads it.
 */
#include "plat/errors.h"

#include <cerrno>

namespace {
// thread_local gives each thread its own code, so one thread's SetLastError never changes what
// another thread reads. Each thread starts at ERROR_SUCCESS.
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD code) { t_lastError = code; }

DWORD vntWin32ErrorFromErrno(int err, DWORD existsCode)
{
    // Several errno values share one code: EACCES, EPERM, EROFS and EISDIR all report
    // ERROR_ACCESS_DENIED.
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    // The caller chooses the code for EEXIST, because the right report depends on the operation
    // that found the existing object.
    case EEXIST: return existsCode;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBUSY: return ERROR_BUSY;
    // EAGAIN is reported as a lock violation.
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENOSYS:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EIO: return ERROR_IO_DEVICE;
    case ENODEV: return ERROR_BAD_UNIT;
    case ECONNABORTED: return ERROR_CONNECTION_ABORTED;
    // Every errno value is below 4096.
    default: return DWORD(VNT_ERROR_ERRNO_BASE) + (DWORD(err) & 0xFFFu);
    }
}

// Returns the same code it stores, so callers can both set it and branch on it in one step.
DWORD vntSetLastErrorFromErrno(int err, DWORD existsCode)
{
    DWORD code = vntWin32ErrorFromErrno(err, existsCode);
    SetLastError(code);
    return code;
}
