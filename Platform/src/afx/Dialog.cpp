// The framework's dialog: made from a template resource with its object attached, the modal
// loop, and data exchange.

#include "input/Input.h"

#include "plat/afxwin.h"
#include "plat/dialog.h"
#include "plat/resource.h"

// The message map sends the IDOK and IDCANCEL commands to the overridable OnOK and OnCancel.
IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

namespace {

// The dialog procedure of framework dialogs: WM_INITDIALOG goes to OnInitDialog, everything
// else has passed through the object's maps already.
INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT msg, WPARAM, LPARAM)
{
    if (msg != WM_INITDIALOG)
        return FALSE;
    // The object is found through the permanent handle map, which relies on the creation hook in
    // CreateFromTemplate having attached the window. A window of another class answers TRUE, which
    // lets the dialog manager focus its first control.
    CDialog* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hwnd));
    return dialog ? dialog->OnInitDialog() : TRUE;
}

// Climbs past child windows so that the owner disabled and reactivated around a modal dialog is a
// top-level window rather than a control inside one; null stays null.
HWND topLevelOf(HWND hwnd)
{
    while (hwnd && (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD))
        hwnd = GetParent(hwnd);
    return hwnd;
}

} // namespace

CDialog::CDialog() : m_lpszTemplateName(nullptr), m_pParentWnd(nullptr), m_nModalResult(-1) {}

CDialog::CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd), m_nModalResult(-1)
{
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : CDialog(MAKEINTRESOURCEA(nIDTemplate), pParentWnd) {}

CDialog::~CDialog() = default;

// The template is looked up in the module that AfxFindResourceHandle picks. The dialog counts as
// made only when the hook attached the very window that was created to this object.
BOOL CDialog::CreateFromTemplate(HWND hWndOwner)
{
    HINSTANCE instance = AfxFindResourceHandle(m_lpszTemplateName, RT_DIALOG);
    HRSRC res = FindResourceA(instance, m_lpszTemplateName, RT_DIALOG);
    HGLOBAL loaded = res ? LoadResource(instance, res) : nullptr;
    auto* tmpl = loaded ? static_cast<LPCDLGTEMPLATEA>(LockResource(loaded)) : nullptr;
    if (!tmpl)
        return FALSE;
    // The hook is armed only around this one creation, so windows made after it returns are not
    // attached to this object.
    AfxHookWindowCreate(this);
    HWND hwnd = CreateDialogIndirectParamA(instance, tmpl, hWndOwner, AfxDlgProc, 0);
    AfxUnhookWindowCreate();
    return hwnd != nullptr && m_hWnd == hwnd;
}

INT_PTR CDialog::DoModal()
{
    // The owner is the given parent, else the main window, raised to its top-level window; a
    // disabled owner stays disabled, because only an owner that was enabled is enabled again.
    HWND owner = topLevelOf(m_pParentWnd ? m_pParentWnd->m_hWnd : AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr);
    const bool reenable = owner && ::IsWindowEnabled(owner);
    if (reenable)
        ::EnableWindow(owner, FALSE);
    m_nModalResult = -1;
    if (CreateFromTemplate(owner)) {
        // DS_NOIDLEMSG in the template stops WM_ENTERIDLE; a template without WS_VISIBLE is shown
        // the first time the loop finds the queue empty.
        DWORD flags = (GetStyle() & DS_NOIDLEMSG) ? MLF_NOIDLEMSG : 0;
        if (!IsWindowVisible())
            flags |= MLF_SHOWONIDLE;
        plat::input::setModal(m_hWnd, true);
        RunModalLoop(flags);
        plat::input::setModal(m_hWnd, false);
        // m_hWnd is null when the window was destroyed during the loop; otherwise the window is
        // hidden without activating anything, before the owner is enabled and activated.
        if (m_hWnd)
            SetWindowPos(nullptr, 0, 0, 0, 0,
                SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    }
    if (reenable)
        ::EnableWindow(owner, TRUE);
    if (owner)
        ::SetActiveWindow(owner);
    DestroyWindow();
    // The answer is -1 when the template could not be made, when a WM_QUIT ended the loop, or when
    // the window went away without EndDialog; otherwise it is the value given to EndDialog.
    return m_nModalResult;
}

BOOL CDialog::Create(LPCSTR lpszTemplateName, CWnd* pParentWnd)
{
    m_lpszTemplateName = lpszTemplateName;
    m_pParentWnd = pParentWnd;
    return CreateFromTemplate(pParentWnd ? pParentWnd->m_hWnd : nullptr);
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) { return Create(MAKEINTRESOURCEA(nIDTemplate), pParentWnd); }

// Ends the framework's own loop when one runs, and also marks the dialog ended for the dialog
// manager, whose DialogBox loop checks that mark instead.
void CDialog::EndDialog(int nResult)
{
    if (m_inModalLoop)
        EndModalLoop(nResult);
    ::EndDialog(m_hWnd, nResult);
}

int CDialog::RunModalLoop(DWORD dwFlags)
{
    // Idle work runs once per received message: idle is cleared after one pass and set again only
    // after a message has been dispatched.
    m_inModalLoop = true;
    HWND owner = ::GetParent(m_hWnd);
    bool idle = true;
    MSG msg;
    while (ContinueModal()) {
        while (idle && !PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if ((dwFlags & MLF_SHOWONIDLE) && !IsWindowVisible()) {
                ShowWindow(SW_SHOWNORMAL);
                UpdateWindow();
            }
            if (!(dwFlags & MLF_NOIDLEMSG) && owner)
                ::SendMessageA(owner, WM_ENTERIDLE, 0, LPARAM(m_hWnd));
            idle = false;
        }
        // Showing the window, or the owner's WM_ENTERIDLE handler, may already have ended the
        // dialog.
        if (!ContinueModal())
            break;
        // WM_QUIT is posted again so that the loops outside this one end too, and the dialog
        // answers -1.
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            PostQuitMessage(int(msg.wParam));
            m_nModalResult = -1;
            break;
        }
        // A modeless window's keys (a view beside this dialog) go through its own translation.
        if (!WalkPreTranslateTree(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        idle = true;
    }
    m_inModalLoop = false;
    return m_nModalResult;
}

// Also false once the window has been destroyed, so a dialog destroyed without EndDialog still
// ends the loop.
BOOL CDialog::ContinueModal() { return m_inModalLoop && m_hWnd && IsWindow(m_hWnd); }

void CDialog::EndModalLoop(int nResult)
{
    // The result is kept even when no loop runs; the posted WM_NULL makes a waiting GetMessageA
    // return, so ContinueModal is checked again.
    m_nModalResult = nResult;
    if (m_inModalLoop) {
        m_inModalLoop = false;
        ::PostMessageA(m_hWnd, WM_NULL, 0, 0); // wakes the loop
    }
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    // Answers TRUE in every case, so OnOK always ends the dialog after the exchange.
    DoDataExchange(&dx);
    return TRUE;
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    // Only keys go to the dialog manager, because IsDialogMessageA dispatches every message of the
    // dialog itself and would answer TRUE for all of them.
    return pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && IsDialogMessageA(m_hWnd, pMsg);
}

BOOL CDialog::OnInitDialog()
{
    // Fills the controls from the members; TRUE lets the dialog manager focus the first tab stop.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnCmdMsg(UINT nID, int nCode, LPARAM lParam, LRESULT* pResult)
{
    if (CWnd::OnCmdMsg(nID, nCode, lParam, pResult))
        return TRUE;
    // Commands that the window's own maps leave unhandled go on to the application object.
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, lParam, pResult);
}
