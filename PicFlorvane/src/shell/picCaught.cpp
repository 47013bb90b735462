#include "picCaught.h"

#include "vbExceptionReport.h"

namespace {

bool caughtWin32Error(DWORD error)
{
    try {
        throw;
    } catch (CException* e) {
        return vbGetHR(e) == HRESULT_FROM_WIN32(error);
    } catch (...) {
    }
    return false;
}

} // namespace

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
    try {
        throw;
    } catch (CException* e) {
        const HRESULT hr = vbGetHR(e);
        const vbString reason = HRESULT_FACILITY(hr) == FACILITY_WIN32 ? vbGetHRmsg(e) : vbString();
        if (!reason.IsEmpty())
            text += vbString(": ") + reason;
    } catch (...) {
    }
    return text;
}

bool picCaughtFullDisk() { return caughtWin32Error(ERROR_DISK_FULL); }

bool picCaughtRegistryIoFailure() { return caughtWin32Error(ERROR_REGISTRY_IO_FAILED); }
