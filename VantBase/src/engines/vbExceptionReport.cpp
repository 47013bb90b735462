// Showing and tracing caught exceptions. Both offer the exception to the calling thread's
// exception context first; without a context that can show, a shown exception only writes its
// block to the log, marked "(Can't show MBox) ".

#include "vbExceptionReport.h"

#include "vbException.h"
#include "vbExceptionEngine.h"
#include "vbLog.h"
#include "vbVersion.h"

#include "plat/errors.h"
#include "plat/message.h"
#include "plat/msgbox.h"

#include <cstring>

namespace {

// The defaults stand for null and non-vbEbase exceptions: logged, with no context text.
struct ReportInfo {
    vbString title;
    DWORD mode = 16;
    bool logged = true;
    vbString ctx;
};

// Three cases: null, a foreign MFC exception, or a vbEbase, which supplies its own title, mode and
// logging choice. Only a vbEadv adds context text.
ReportInfo describe(CException* e)
{
    ReportInfo info;
    if (!e) {
        info.title = "System exception";
    } else if (!e->IsKindOf(RUNTIME_CLASS(vbEbase))) {
        info.title = "MFC system error";
    } else {
        vbEbase* be = static_cast<vbEbase*>(e);
        info.title = be->GetMBoxTitle();
        info.mode = be->GetMBoxMode();
        info.logged = be->IsToWriteOnLogFile();
        if (e->IsKindOf(RUNTIME_CLASS(vbEadv)))
            info.ctx = static_cast<vbEadv*>(e)->GetCtxString();
    }
    return info;
}

// The context's title, else the program's product name and version.
vbString applicationTitle(sIvbExceptionCtx* ctx)
{
    vbString title;
    if (ctx && ctx->GetAppTitle(&title))
        return title;
    return vbGetProductName(nullptr, true);
}

// Runs a context's unlock at the end of a scope; a failing unlock has nowhere to go.
template <class F>
class OnScopeExit {
public:
    // Holds a copy of the callable; copying is deleted so the unlock runs exactly once.
    explicit OnScopeExit(F f) : m_f(f) { }
    // Runs the callable during scope exit, even while another exception unwinds, so anything it
    // throws is swallowed here.
    ~OnScopeExit()
    {
        try {
            m_f();
        } catch (CException* e) {
            e->Delete();
        } catch (...) {
        }
    }
    OnScopeExit(const OnScopeExit&) = delete;
    OnScopeExit& operator=(const OnScopeExit&) = delete;

private:
    F m_f;
};

// Writes "file(line): " only for a non-empty file; for example, "a.cpp" and 12 give "a.cpp(12): ".
void appendSource(vbString& block, const char* file, int line)
{
    if (file && *file) {
        block += file;
        block += '(';
        block += vbString(line);
        block += "): ";
    }
}

// Empty context text adds nothing, not even the header.
void appendContext(vbString& block, const vbString& ctx)
{
    if (!ctx.IsEmpty()) {
        block += "\n -> Context:\n";
        block += ctx;
    }
}

// Deletes only when the caller handed ownership and there is an exception.
void deleteException(CException* e, bool bDelete)
{
    if (bDelete && e)
        e->Delete();
}

// FormatErr may leave the text empty; vbGetHRmsg relies on that to try narrower codes.
vbString systemText(DWORD code)
{
    vbString text;
    text.FormatErr(code);
    return text;
}

} // namespace

// Null gives E_POINTER. Foreign exceptions take COleException::Process with the top bit forced, so
// the result is always a failure code. For example, 5 becomes 0x80000005.
HRESULT vbGetHR(CException* e)
{
    if (!e)
        return E_POINTER;
    if (e->IsKindOf(RUNTIME_CLASS(vbEbase)))
        return static_cast<vbEbase*>(e)->GetHR();
    return static_cast<HRESULT>(static_cast<DWORD>(COleException::Process(e)) | 0x80000000u);
}

// Checks the whole code against two values and, separately, its low 16 bits against two more, so a
// matching low word from any facility counts.
bool vbIsOutOfMemory(CException* e)
{
    const HRESULT hr = vbGetHR(e);
    const unsigned low = static_cast<unsigned>(hr) & 0xFFFFu;
    return hr == static_cast<HRESULT>(0x8007000Eu) || hr == static_cast<HRESULT>(0x80030008u) || low == 14 || low == 8;
}

// For foreign exceptions this matches vbGetHRfacCode's value, narrowed to a WORD.
WORD vbGetHRcode(CException* e)
{
    if (!e)
        return 0x4003;
    if (e->IsKindOf(RUNTIME_CLASS(vbEbase)))
        return static_cast<vbEbase*>(e)->GetHRcode();
    return static_cast<WORD>(COleException::Process(e) & 0xFFFF);
}

DWORD vbGetHRfacCode(CException* e)
{
    if (!e)
        return 0x4003;
    if (e->IsKindOf(RUNTIME_CLASS(vbEbase)))
        return static_cast<vbEbase*>(e)->GetHRfacCode();
    return static_cast<DWORD>(COleException::Process(e)) & 0xFFFFu;
}

// A foreign exception gives its MFC message, read into a zeroed buffer, so it is empty if nothing
// is written. A vbEbase gets a code tail unless bNoErrCode is set or the code is E_FAIL or 0. For
// example, 0x80070005 with text X adds "\n\n[error code: 80070005 - X]".
vbString vbGetMsg(CException* e, bool bNoErrCode)
{
    if (!e)
        return vbString("Unknown type exception !");
    if (!e->IsKindOf(RUNTIME_CLASS(vbEbase))) {
        if (e->IsKindOf(RUNTIME_CLASS(CMemoryException)))
            return vbString("Not enough memory");
        char buf[512] = {};
        e->GetErrorMessage(buf, sizeof buf, nullptr);
        return vbString(buf);
    }
    vbEbase* be = static_cast<vbEbase*>(e);
    vbString msg(be->GetMsg());
    if (bNoErrCode)
        return msg;
    HRESULT hr = be->GetRealHR();
    if (hr != E_FAIL && hr != 0) {
        vbString tail;
        if (const char* sys = be->GetHRmsg())
            tail.Format("\n\n[error code: %08X - %s]", static_cast<DWORD>(hr), sys);
        else
            tail.Format("\n\n[error code: %08X ???]", static_cast<DWORD>(hr));
        msg += tail;
    }
    return msg;
}

// The system words go in parentheses only when the code is meaningful and the text is non-empty.
vbString vbGetMsgWithCause(CException* e)
{
    const vbString msg = vbGetMsg(e, true);
    if (!e || !e->IsKindOf(RUNTIME_CLASS(vbEbase)))
        return msg;
    const vbEbase* be = static_cast<vbEbase*>(e);
    const HRESULT hr = be->GetRealHR();
    const char* words = hr != E_FAIL && hr != 0 ? be->GetHRmsg() : nullptr;
    return words && *words ? msg + " (" + words + ")" : msg;
}

// Foreign or null exceptions try the full code, then the code with its top three bits cleared,
// then the low word. For example, 0x80070005, then 0x00070005, then 0x0005.
vbString vbGetHRmsg(CException* e)
{
    if (e && e->IsKindOf(RUNTIME_CLASS(vbEbase))) {
        const char* sys = static_cast<vbEbase*>(e)->GetHRmsg();
        return vbString(sys);
    }
    DWORD hr = static_cast<DWORD>(vbGetHR(e));
    vbString text = systemText(hr);
    if (text.IsEmpty())
        text = systemText(hr & 0x1FFFFFFFu);
    if (text.IsEmpty())
        text = systemText(hr & 0xFFFFu);
    return text;
}

// Returns the box result, or 0 when no box is shown. Ownership of e under bDelete is honoured at
// the end, even after an inner exception.
int vbShowException(CException* e, bool bDelete, const char* file, int line, const char* textBefore,
    const char* textAfter, DWORD type)
{
    int result = 0;
    try {
        sIvbExceptionCtx* ctx = g_vbExceptionEngine.GetContext();
        HWND parent = nullptr;
        if (ctx) {
            // This return skips deleteException, so a context that handles the exception also owns
            // deleting it.
            if (ctx->ExceptionShow(e, bDelete, file, line, textBefore, textAfter, type, &result))
                return result;
            parent = ctx->GetDlgParentHwnd();
        }
        vbString message = vbGetMsg(e, false);
        ReportInfo info = describe(e);
        vbString appTitle = applicationTitle(ctx);
        const bool canShow = ctx && ctx->CanShowDlg();
        // A block is written when the exception asks for logging or no box can show. It reaches
        // the file only when logged, since vbRelOutput writes nothing to a file otherwise.
        if (info.logged || !canShow) {
            MessageBeep(0x40);
            vbString block("<<EXCEPTION ! mbtrace");
            block += vbString('-', 99);
            block += "<<\n";
            appendSource(block, file, line);
            if (!canShow)
                block += "(Can't show MBox) ";
            block += info.title;
            if (!appTitle.IsEmpty()) {
                block += " / ";
                block += appTitle;
            }
            block += ": ";
            block += message;
            appendContext(block, info.ctx);
            block += "\n>>mbtrace";
            block += vbString('-', 111);
            block += ">>";
            vbRelOutput(block, info.logged);
        }
        if (canShow) {
            // The lock is held across the box; the unlock runs even if vbMBox throws.
            ctx->LockExceptionDlg();
            OnScopeExit unlock([ctx] { ctx->UnlockExceptionDlg(); });
            vbString title = info.title + " !";
            // The caller's texts go before and after the message, a blank line apart.
            if (textBefore)
                message = vbString(textBefore) + "\n\n" + message;
            if (textAfter) {
                message += "\n\n";
                message += textAfter;
            }
            // The caller's type bits are combined with the exception's own mode.
            result = vbMBox(parent, message, title, info.mode | type);
        }
    } catch (CException* inner) {
        inner->Delete();
    } catch (...) {
    }
    deleteException(e, bDelete);
    return result;
}

// A non-logged exception is just deleted. In the trace block, the application title comes before
// the exception title, the reverse of the shown form.
void vbTraceException(CException* e, bool bDelete, const char* file, int line)
{
    try {
        sIvbExceptionCtx* ctx = g_vbExceptionEngine.GetContext();
        // A context that handles the trace takes over deleting e.
        if (ctx && ctx->ExceptionTrace(e, bDelete, file, line))
            return;
        ReportInfo info = describe(e);
        if (!info.logged) {
            deleteException(e, bDelete);
            return;
        }
        vbString appTitle = applicationTitle(ctx);
        vbString message = vbGetMsg(e, false);
        vbString block("<<EXCEPTION !trace");
        block += vbString('-', 102);
        block += "<<\n";
        appendSource(block, file, line);
        if (!appTitle.IsEmpty()) {
            block += appTitle;
            block += " / ";
        }
        block += info.title;
        block += ": ";
        block += message;
        appendContext(block, info.ctx);
        block += "\n>>trace";
        block += vbString('-', 113);
        block += ">>";
        vbRelOutput(block, true);
    } catch (CException* inner) {
        inner->Delete();
    } catch (...) {
    }
    deleteException(e, bDelete);
}

// Without a context, or with display locked, the box is only logged and 0 is returned. A context's
// ShowMBox may take the whole call.
int vbMBox(HWND hParent, const vbString& text, const vbString& title, DWORD type)
{
    sIvbExceptionCtx* ctx = g_vbExceptionEngine.GetContext();
    if (!ctx || ctx->IsDlgDispLocked()) {
        MessageBeep(0x40);
        vbRelOutput(vbString("VantBase / MBox display forbidden: ") + title + " / " + text, true);
        return 0;
    }
    int result = 0;
    if (ctx->ShowMBox(hParent, text, title, type, &result))
        return result;

    // Use is locked before display; the unlocks run in reverse order because the later OnScopeExit
    // is destroyed first.
    ctx->dlgUseLock();
    OnScopeExit useUnlock([ctx] { ctx->dlgUseUnlock(); });
    ctx->dlgDispLock();
    OnScopeExit dispUnlock([ctx] { ctx->dlgDispUnlock(); });
    vbString appTitle = applicationTitle(ctx);
    // For example, title "Error !" and application "Tool" give "Error ! / Tool". An empty caption
    // is passed as null.
    vbString caption;
    if (appTitle.IsEmpty())
        caption = title;
    else if (title.IsEmpty())
        caption = appTitle;
    else
        caption = title + " / " + appTitle;

    // Saved so the caller sees the same extra info after the box's message loop has run.
    const LPARAM extra = GetMessageExtraInfo();
    // A pending quit would end the box at once: it is taken out and posted again afterwards.
    MSG quit;
    const bool hadQuit = PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
    result = MessageBoxA(hParent, text.c_str(), caption.IsEmpty() ? nullptr : caption.c_str(), type);
    // Reposted with its original exit code.
    if (hadQuit)
        PostQuitMessage(static_cast<int>(quit.wParam));
    SetMessageExtraInfo(extra);
    return result;
}
