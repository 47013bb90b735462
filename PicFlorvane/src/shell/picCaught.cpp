/*
 * Helpers to be called only inside a catch handler: each rethrows the exception being handled with
 * a bare throw, sorts it into an exception object pointer or anything else, and then shows,
 * traces, describes or tests it. Called with no exception in flight, the rethrow ends the program.
 */
#include "picCaught.h"

#include "vbExceptionReport.h"

void picShowCaught(const char* source, int line)
{
    try {
        throw;
    } catch (CException* e) {
        vbShowException(e, true, source, line);
    } catch (...) {
        vbShowException(nullptr, false, source, line);
    }
}

void picTraceCaught(const char* source, int line)
{
    try {
        throw;
    } catch (CException* e) {
        vbTraceException(e, true, source, line);
    } catch (...) {
        vbTraceException(nullptr, false, source, line);
    }
}

vbString picCaughtMessage()
{
    try {
        throw;
    } catch (CException* e) {
        return vbGetMsg(e, true);
    } catch (...) {
        return "unknown exception";
    }
}

vbString picCaughtMessageWithReason()
{
    vbString text = picCaughtMessage();
    const vbString reason = picCaughtReason();
    if (!reason.IsEmpty())
        text += vbString(": ") + reason;
    return text;
}

vbString picCaughtReason()
{
    try {
        throw;
    } catch (CException* e) {
        // Only errors of the Win32 facility carry a system reason; any other exception, of either
        // kind, gives an empty string.
        if (HRESULT_FACILITY(vbGetHR(e)) == FACILITY_WIN32)
            return vbGetHRmsg(e);
    } catch (...) {
    }
    return vbString();
}

bool picCaughtWin32Error(DWORD error)
{
    try {
        throw;
    } catch (CException* e) {
        // True only when the exception's HRESULT equals the Win32 code wrapped as an HRESULT;
        // other exceptions answer false.
        return vbGetHR(e) == HRESULT_FROM_WIN32(error);
    } catch (...) {
    }
    return false;
}

bool picCaughtFullDisk() { return picCaughtWin32Error(ERROR_DISK_FULL); }

bool picCaughtRegistryIoFailure() { return picCaughtWin32Error(ERROR_REGISTRY_IO_FAILED); }
