/*
 * Framework exceptions for out of memory, unsupported operations and COM status codes. Each one
 * writes its message into a caller's buffer. ReportError shows that message, or else a string
 * resource, or else a fixed text, in a message box. COleException::Process turns any of them into
 * an SCODE. The throw helpers throw heap pointers, so the catcher owns the object and lets it go
 * with Delete; the out-of-memory one falls back to a static object that Delete does not free.
 */
#include "plat/afx.h"
#include "plat/errors.h"
#include "plat/msgbox.h"
#include "plat/resource.h"

#include <cstring>
#include <new>

namespace {

// Copies text into a caller's buffer of max bytes, truncated and always terminated.
BOOL copyMessage(const char* text, LPSTR buffer, UINT max, UINT* pnHelpContext)
{
    // The help context is cleared even when there is no buffer. Example: max 4 with "Out of
    // memory." copies "Out" and the terminator.
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (!buffer || max == 0)
        return FALSE;
    size_t n = std::strlen(text);
    if (n > max - 1)
        n = max - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return TRUE;
}

} // namespace

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(COleException, CException)

CException::CException(BOOL bAutoDelete) : m_bAutoDelete(bAutoDelete) {}
CException::~CException() = default;

void CException::Delete()
{
    // Only objects made with bAutoDelete TRUE free themselves; the static reserve of
    // AfxThrowMemoryException is made with FALSE and survives any number of Delete calls.
    if (m_bAutoDelete > 0)
        delete this;
}

BOOL CException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (lpszError && nMaxError > 0)
        *lpszError = '\0';
    // The base class has no message of its own: an empty string and FALSE, which sends ReportError
    // to its fallbacks.
    return FALSE;
}

int CException::ReportError(UINT nType, UINT nMessageID)
{
    char text[512];
    // The object's own message comes first; a string resource is tried only when nMessageID is not
    // 0, and the fixed text only after both fail. The box is given no caption of its own.
    if (!GetErrorMessage(text, sizeof(text), nullptr)) {
        if (nMessageID == 0 || LoadStringA(nullptr, nMessageID, text, sizeof(text)) <= 0)
            copyMessage("No error message is available.", text, sizeof(text), nullptr);
    }
    return MessageBoxA(nullptr, text, nullptr, nType);
}

CMemoryException::CMemoryException(BOOL bAutoDelete) : CException(bAutoDelete) {}
CMemoryException::~CMemoryException() = default;

BOOL CMemoryException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    return copyMessage("Out of memory.", lpszError, nMaxError, pnHelpContext);
}

CNotSupportedException::CNotSupportedException(BOOL bAutoDelete) : CException(bAutoDelete) {}
CNotSupportedException::~CNotSupportedException() = default;

BOOL CNotSupportedException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    return copyMessage("An unsupported operation was attempted.", lpszError, nMaxError, pnHelpContext);
}

COleException::COleException() : m_sc(S_OK) {}
COleException::~COleException() = default;

BOOL COleException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (!lpszError || nMaxError == 0)
        return FALSE;
    *lpszError = '\0';
    // Example: HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), 0x80070002, is looked up first as itself
    // and, when that has no text, as the error 2.
    DWORD n = vntFormatSystemText(0, (DWORD)m_sc, lpszError, nMaxError);
    // A Win32 error wrapped in a status reads as the error itself.
    if (n == 0 && HRESULT_FACILITY(m_sc) == FACILITY_WIN32)
        n = vntFormatSystemText(0, (DWORD)HRESULT_CODE(m_sc), lpszError, nMaxError);
    if (n == 0)
        *lpszError = '\0';
    // When neither lookup finds text the buffer holds an empty string and the answer is FALSE.
    return n > 0 ? TRUE : FALSE;
}

// Maps an exception to the status a COM method returns for it; kinds not listed here, and null,
// give E_UNEXPECTED.
SCODE COleException::Process(const CException* pAnyException)
{
    if (!pAnyException)
        return E_UNEXPECTED;
    if (pAnyException->IsKindOf(RUNTIME_CLASS(COleException)))
        return static_cast<const COleException*>(pAnyException)->m_sc;
    if (pAnyException->IsKindOf(RUNTIME_CLASS(CMemoryException)))
        return E_OUTOFMEMORY;
    if (pAnyException->IsKindOf(RUNTIME_CLASS(CNotSupportedException)))
        return E_NOTIMPL;
    return E_UNEXPECTED;
}

void AfxThrowMemoryException()
{
    // Out of memory is when a new exception object is least likely to fit.
    static CMemoryException s_reserve(FALSE);
    CMemoryException* e = new (std::nothrow) CMemoryException();
    // new(std::nothrow) answers null instead of throwing std::bad_alloc when memory is gone, so
    // the reserve is thrown in its place; Delete leaves the reserve alone.
    throw e ? e : &s_reserve;
}

void AfxThrowNotSupportedException()
{
    // The catcher receives an owning pointer and frees it with Delete.
    throw new CNotSupportedException();
}

void AfxThrowOleException(SCODE sc)
{
    COleException* e = new COleException();
    e->m_sc = sc;
    throw e;
}
