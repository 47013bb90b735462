// The dialog manager: dialogs made from templates, their default procedure, keyboard navigation
// and the modal loop.

#include "DialogTemplate.h"
#include "input/Input.h"

#include "plat/dialog.h"
#include "plat/errors.h"
#include "plat/focus.h"
#include "plat/gdi.h"
#include "plat/keyboard.h"
#include "plat/resource.h"
#include "plat/sysmetrics.h"
#include "plat/system.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

using namespace plat::dialog;

namespace {

const char kDialogClass[] = "#32770";
// The most an Indirect template is read for: its size is not given.
constexpr size_t kIndirectLimit = 0x10000;

// Per-dialog state kept beside the window. Lookups for a window that is not in the table read the
// defaults: no procedure, base units of 1, and ended taken as true by dialogEnded.
struct DialogState {
    DLGPROC proc = nullptr;
    HFONT font = nullptr;
    bool ownsFont = false;
    int baseX = 1, baseY = 1;
    bool hasDefId = false;
    WORD defId = 0;
    HWND lastFocus = nullptr;
    bool ended = false;
    INT_PTR result = 0;
};

struct DialogTable {
    std::mutex mutex;
    std::unordered_map<HWND, DialogState> states;
};

// Allocated once and never deleted, so lookups made during static destruction still find a live
// table.
DialogTable& dialogs()
{
    static DialogTable* table = new DialogTable;
    return *table;
}

// Runs f on a dialog's state under the table's lock; false when hwnd is no dialog.
template <class F>
bool withState(HWND hwnd, F f)
{
    // f runs with the lock held, so it must not call anything that takes this lock again:
    // std::mutex is not recursive.
    std::lock_guard lock(dialogs().mutex);
    auto it = dialogs().states.find(hwnd);
    if (it == dialogs().states.end())
        return false;
    f(it->second);
    return true;
}

DialogState stateOf(HWND hwnd)
{
    // The state is returned as a copy, so the caller reads it without holding the lock.
    DialogState copy;
    withState(hwnd, [&](DialogState& s) { copy = s; });
    return copy;
}

void ensureDialogClass()
{
    static std::once_flag once;
    // Registered once for the process, on first use from any thread; DLGWINDOWEXTRA reserves the
    // window words that DWLP_MSGRESULT uses.
    std::call_once(once, [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefDlgProcA;
        wc.cbWndExtra = DLGWINDOWEXTRA;
        wc.lpszClassName = kDialogClass;
        RegisterClassExA(&wc);
    });
}

// The dialog base units of a font: the rounded average width of the letters and the height.
void baseUnits(HFONT font, int& baseX, int& baseY)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32A(dc, kLetters, 52, &size);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    // Example: 52 letters measuring 390 pixels give (390 + 26) / 52 = 8, rounding the average of
    // 7.5 up. Both units are at least 1 even for a font that measures nothing.
    baseX = std::max(1, int((size.cx + 26) / 52));
    baseY = std::max(1, int(tm.tmHeight));
}

RECT toPixels(int baseX, int baseY, short x, short y, short cx, short cy)
{
    // A horizontal dialog unit is a quarter of baseX and a vertical one an eighth of baseY.
    // Example: baseX 8, baseY 16, x 10 and y 20 give left 20 and top 40.
    const int left = MulDiv(x, baseX, 4), top = MulDiv(y, baseY, 8);
    return {left, top, left + MulDiv(cx, baseX, 4), top + MulDiv(cy, baseY, 8)};
}

std::string fieldText(const NameOrOrdinal& field)
{
    // An ordinal in a text field becomes "#" followed by its number; 101 gives "#101".
    return field.isOrdinal ? std::string("#").append(std::to_string(field.ordinal)) : field.name;
}

// A class field as CreateWindowExA takes it; null for an unknown ordinal.
LPCSTR className(const NameOrOrdinal& field, const char* fallback)
{
    // ordinalClassName answers null for an ordinal it does not know. For items the fallback is
    // null, so an empty class name fails the dialog too.
    if (field.isOrdinal)
        return ordinalClassName(field.ordinal);
    return field.name.empty() ? fallback : field.name.c_str();
}

bool isDefaultButton(LPCSTR cls, DWORD style)
{
    // Only the low four style bits name a button's kind, and 1 is the default push button.
    return cls && strcasecmp(cls, "Button") == 0 && (style & 0x0F) == 1; // BS_DEFPUSHBUTTON
}

HWND failCreation(HWND hDlg)
{
    // Destroying the dialog sends WM_NCDESTROY through DefDlgProcA, which drops its state and
    // deletes a font made for it.
    if (hDlg)
        DestroyWindow(hDlg);
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
}

// Makes the dialog's client area the template's size, whatever frame its style gives it.
void fitClient(HWND hDlg, int width, int height)
{
    RECT window, client;
    GetWindowRect(hDlg, &window);
    GetClientRect(hDlg, &client);
    // Example: a window 310 wide with a client 300 wide has a frame of 10, so a 200-pixel template
    // becomes a 210-pixel window.
    const int frameX = (window.right - window.left) - client.right;
    const int frameY = (window.bottom - window.top) - client.bottom;
    SetWindowPos(hDlg, nullptr, 0, 0, width + frameX, height + frameY,
        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Over the owner (else the screen), and kept on the screen so that an owner near its edge does
// not put the dialog's buttons out of reach.
void centre(HWND hDlg, HWND owner)
{
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    RECT area{0, 0, screenW, screenH};
    if (owner)
        GetWindowRect(owner, &area);
    RECT rc;
    GetWindowRect(hDlg, &rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // Example: a screen 1920 wide, an owner from 1800 to 2000 and a dialog 400 wide give 1800 +
    // (200 - 400) / 2 = 1700, clamped to 1920 - 400 = 1520. A dialog wider than the screen goes to
    // 0.
    const int left = std::clamp<int>(area.left + (area.right - area.left - w) / 2, 0, std::max(0, screenW - w));
    const int top = std::clamp<int>(area.top + (area.bottom - area.top - h) / 2, 0, std::max(0, screenH - h));
    SetWindowPos(hDlg, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool createControls(HWND hDlg, HINSTANCE instance, const DialogTemplate& t, const DialogState& state)
{
    // Controls are made in template order, which controlsOf later reads back as the tab and group
    // order.
    for (const DialogItem& item : t.items) {
        LPCSTR cls = className(item.windowClass, nullptr);
        if (!cls)
            return false;
        const RECT rc = toPixels(state.baseX, state.baseY, item.x, item.y, item.cx, item.cy);
        const std::string text = fieldText(item.text);
        HWND control = CreateWindowExA(item.exStyle, cls, text.c_str(), item.style | WS_CHILD, rc.left, rc.top,
            rc.right - rc.left, rc.bottom - rc.top, hDlg, reinterpret_cast<HMENU>(UINT_PTR(item.id)), instance,
            item.creationData.empty() ? nullptr : const_cast<BYTE*>(item.creationData.data()));
        // A control's creation can destroy the dialog, so the dialog is checked after each
        // control.
        if (!control || !IsWindow(hDlg))
            return false;
        SendMessageA(control, WM_SETFONT, WPARAM(state.font), FALSE);
        // Recorded in the shared state, not in the local copy; when several default push buttons
        // exist, the last one made is the default.
        if (isDefaultButton(cls, item.style))
            withState(hDlg, [&](DialogState& s) { s.hasDefId = true, s.defId = WORD(item.id); });
    }
    return true;
}

HWND createDialog(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param)
{
    ensureDialogClass();
    DialogState state;
    state.proc = proc;
    if (t.style & DS_SETFONT) {
        // Points become pixels at 96 per inch, negated to ask for a character height: 8 points
        // give -MulDiv(8, 96, 72) = -11.
        state.font = CreateFontA(-MulDiv(t.pointSize, 96, 72), 0, 0, 0, t.weight, t.italic, 0, 0, t.charset, 0, 0,
            0, 0, t.face.c_str());
        // Only a font made here is deleted with the dialog; the stock SYSTEM_FONT fallback is not.
        state.ownsFont = state.font != nullptr;
    }
    if (!state.font)
        state.font = HFONT(GetStockObject(SYSTEM_FONT));
    baseUnits(state.font, state.baseX, state.baseY);

    LPCSTR cls = className(t.windowClass, kDialogClass);
    const bool child = (t.style & WS_CHILD) != 0;
    RECT rc = toPixels(state.baseX, state.baseY, t.x, t.y, t.cx, t.cy);
    if (!child && owner) { // a top-level dialog is placed from its owner's client origin
        POINT origin{0, 0};
        ClientToScreen(owner, &origin);
        OffsetRect(&rc, origin.x, origin.y);
    }
    // The template's WS_VISIBLE is held back until the controls exist and WM_INITDIALOG has run.
    HWND hDlg = cls ? CreateWindowExA(t.exStyle, cls, t.caption.c_str(), t.style & ~WS_VISIBLE, rc.left, rc.top,
                          rc.right - rc.left, rc.bottom - rc.top, owner, nullptr, instance, nullptr)
                    : nullptr;
    if (!hDlg) {
        if (state.ownsFont)
            DeleteObject(state.font);
        return failCreation(nullptr);
    }
    {
        // Until the state is stored, DefDlgProcA finds no procedure for the window, so messages it
        // receives during CreateWindowExA get only the default handling. From here on, the
        // controls' creation and WM_INITDIALOG reach the dialog procedure.
        std::lock_guard lock(dialogs().mutex);
        dialogs().states[hDlg] = state;
    }
    fitClient(hDlg, rc.right - rc.left, rc.bottom - rc.top);
    // failCreation destroys the dialog, whose WM_NCDESTROY drops the state and the owned font; a
    // dialog already destroyed by a control's creation is only reported.
    if (!createControls(hDlg, instance, t, state))
        return failCreation(IsWindow(hDlg) ? hDlg : nullptr);

    // lastFocus starts at the first tab stop so that a first activation focuses it. A nonzero
    // answer to WM_INITDIALOG asks for that focus; zero leaves the focus to the procedure.
    HWND first = GetNextDlgTabItem(hDlg, nullptr, FALSE);
    withState(hDlg, [&](DialogState& s) { s.lastFocus = first; });
    if (SendMessageA(hDlg, WM_INITDIALOG, WPARAM(first), param) && first && IsWindow(first))
        SetFocus(first);
    // The procedure may destroy the dialog during WM_INITDIALOG, and creation then answers null.
    if (!IsWindow(hDlg))
        return nullptr;
    // Centring comes after WM_INITDIALOG, so a size the procedure set counts; a child dialog is
    // centred on the screen's area, not its owner's.
    if (t.style & DS_CENTER)
        centre(hDlg, child ? nullptr : owner);
    if (t.style & WS_VISIBLE) {
        ShowWindow(hDlg, SW_SHOWNORMAL);
        if (t.style & DS_SETFOREGROUND)
            SetForegroundWindow(hDlg);
    }
    return hDlg;
}

HWND createFromBytes(HINSTANCE instance, const BYTE* data, size_t size, HWND owner, DLGPROC proc, LPARAM param)
{
    // Bytes that do not parse as a template fail with ERROR_INVALID_DATA before any window exists.
    auto t = parseTemplate(data, size);
    if (!t) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return createDialog(instance, *t, owner, proc, param);
}

// The template of a resource, with its size.
const BYTE* findTemplate(HINSTANCE instance, LPCSTR name, size_t& size)
{
    HRSRC res = FindResourceA(instance, name, RT_DIALOG);
    HGLOBAL loaded = res ? LoadResource(instance, res) : nullptr;
    const BYTE* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    // SizeofResource bounds the parser to the resource's own bytes.
    size = data ? SizeofResource(instance, res) : 0;
    return data;
}

// Messages whose answer is the dialog procedure's own rather than DWLP_MSGRESULT.
bool answersDirectly(UINT msg)
{
    // For every other message, a procedure that answers TRUE puts its real result in
    // DWLP_MSGRESULT.
    return (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) || msg == WM_INITDIALOG || msg == WM_QUERYDRAGICON;
}

// The control that had the focus, else the first that takes it; a dialog without one takes the
// keys itself, so that Escape reaches it as its cancel.
void restoreFocus(HWND hDlg)
{
    HWND target = stateOf(hDlg).lastFocus;
    // A remembered control that has since been destroyed or moved out of the dialog is passed
    // over.
    if (!target || !IsChild(hDlg, target))
        target = GetNextDlgTabItem(hDlg, nullptr, FALSE);
    if (!target)
        target = hDlg;
    // Without this check, focusing the dialog itself would send it WM_SETFOCUS, which calls
    // restoreFocus again, over and over.
    if (GetFocus() != target)
        SetFocus(target);
}

LRESULT eraseBackground(HWND hDlg, HDC hdc)
{
    // The dialog procedure can supply a background brush through WM_CTLCOLORDLG; null falls back
    // to the button face colour. TRUE tells the caller the background is erased.
    HBRUSH brush = HBRUSH(SendMessageA(hDlg, WM_CTLCOLORDLG, WPARAM(hdc), LPARAM(hDlg)));
    if (!brush)
        brush = GetSysColorBrush(COLOR_BTNFACE);
    RECT rc;
    GetClientRect(hDlg, &rc);
    FillRect(hdc, &rc, brush);
    return TRUE;
}

void sendCommand(HWND hDlg, int id)
{
    HWND control = nullptr;
    // lParam carries the last child found with that id, or null when none has it.
    for (HWND c = GetWindow(hDlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (GetDlgCtrlID(c) == id)
            control = c;
    SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(id, 0), LPARAM(control));
}

LRESULT dialogDefault(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_ERASEBKGND: return eraseBackground(hDlg, HDC(wParam));
    // WM_CLOSE becomes the IDCANCEL command, and the default handling does nothing with
    // WM_COMMAND, so only the procedure's handling of IDCANCEL ends the dialog.
    case WM_CLOSE: sendCommand(hDlg, IDCANCEL); return 0;
    case DM_GETDEFID: {
        const DialogState s = stateOf(hDlg);
        // Example: default id 1 reads as MAKELONG(1, DC_HASDEFID); 0 means there is no default
        // button.
        return s.hasDefId ? LRESULT(MAKELONG(s.defId, DC_HASDEFID)) : 0;
    }
    case DM_SETDEFID:
        // Answers TRUE for a dialog in the table and FALSE otherwise.
        return withState(hDlg, [&](DialogState& s) { s.hasDefId = true, s.defId = WORD(wParam); });
    case WM_ACTIVATE:
        // Leaving remembers the focused control and coming back restores it, so switching away and
        // back keeps the focus on the same control.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(hDlg, focus))
                withState(hDlg, [&](DialogState& s) { s.lastFocus = focus; });
        } else {
            restoreFocus(hDlg);
        }
        return 0;
    case WM_SETFOCUS: restoreFocus(hDlg); return 0;
    case WM_GETFONT: return LRESULT(stateOf(hDlg).font);
    case WM_NCDESTROY: {
        DialogState gone;
        {
            // The state is dropped with the window, and a font made from the template is deleted
            // once the lock is released.
            std::lock_guard lock(dialogs().mutex);
            auto it = dialogs().states.find(hDlg);
            if (it != dialogs().states.end()) {
                gone = it->second;
                dialogs().states.erase(it);
            }
        }
        if (gone.ownsFont)
            DeleteObject(gone.font);
        return DefWindowProcA(hDlg, msg, wParam, lParam);
    }
    default: return DefWindowProcA(hDlg, msg, wParam, lParam);
    }
}

// A dialog's direct children, in the order they were made.
std::vector<HWND> controlsOf(HWND hDlg)
{
    std::vector<HWND> out;
    for (HWND c = GetWindow(hDlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        out.push_back(c);
    return out;
}

bool canTakeFocus(HWND control)
{
    const DWORD style = DWORD(GetWindowLongPtrA(control, GWL_STYLE));
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// The next candidate in [first, last) after position from, walking forward or back and wrapping.
HWND nextAmong(const std::vector<HWND>& list, size_t first, size_t last, ptrdiff_t from, bool back,
    bool (*candidate)(HWND))
{
    const ptrdiff_t n = ptrdiff_t(last - first);
    for (ptrdiff_t step = 1; step <= n; ++step) {
        // C++ % keeps the sign of the dividend, so a negative offset is brought back by adding n.
        // Example: five controls, first 0, last 5. From -1 going forward, 0 is tried first; from 0
        // going back, (0 - 1) % 5 = -1 becomes 4. When n is 0 nothing is tried and the answer is
        // null.
        const ptrdiff_t offset = ((from - ptrdiff_t(first)) + (back ? -step : step)) % n;
        HWND c = list[first + size_t(offset < 0 ? offset + n : offset)];
        if (candidate(c))
            return c;
    }
    return nullptr;
}

bool isTabStop(HWND c) { return canTakeFocus(c) && (GetWindowLongPtrA(c, GWL_STYLE) & WS_TABSTOP); }

bool hasGroup(HWND c) { return (GetWindowLongPtrA(c, GWL_STYLE) & WS_GROUP) != 0; }

int defaultCommand(HWND hDlg, HWND focus)
{
    // The focused push button wins, then the dialog's default id, then IDOK.
    const LRESULT code = focus ? SendMessageA(focus, WM_GETDLGCODE, 0, 0) : 0;
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))
        return GetDlgCtrlID(focus);
    const LRESULT def = SendMessageA(hDlg, DM_GETDEFID, 0, 0);
    return HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
}

bool moveFocus(HWND next)
{
    // Answers true even when there is no target, so the key is used up and does not reach the
    // control.
    if (next)
        SetFocus(next);
    return true;
}

// The dialog keys of a key press; false when the control wants the key itself.
bool dialogKey(HWND hDlg, const MSG& msg)
{
    HWND focus = GetFocus();
    // The key's own window is asked what it wants, while the focus is what moves; DLGC_WANTALLKEYS
    // leaves every one of these keys to the control.
    const LRESULT code = SendMessageA(msg.hwnd, WM_GETDLGCODE, msg.wParam, LPARAM(&msg));
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (msg.wParam) {
    case VK_TAB:
        if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS))
            return false;
        return moveFocus(GetNextDlgTabItem(hDlg, focus, shift));
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        if (code & (DLGC_WANTARROWS | DLGC_WANTALLKEYS))
            return false;
        // Left and Up move back within the group, Right and Down move forward.
        return moveFocus(GetNextDlgGroupItem(hDlg, focus, msg.wParam == VK_LEFT || msg.wParam == VK_UP));
    case VK_RETURN:
        if (code & DLGC_WANTALLKEYS)
            return false;
        sendCommand(hDlg, defaultCommand(hDlg, focus));
        return true;
    case VK_ESCAPE:
        if (code & DLGC_WANTALLKEYS)
            return false;
        sendCommand(hDlg, IDCANCEL);
        return true;
    default: return false;
    }
}

bool dialogEnded(HWND hDlg)
{
    // A dialog that is no longer in the table counts as ended, so a destroyed dialog ends its
    // loop.
    bool ended = true;
    withState(hDlg, [&](DialogState& s) { ended = s.ended; });
    return ended;
}

// The modal loop of DialogBox: until EndDialog; a WM_QUIT ends it with -1 and is posted again.
INT_PTR runModal(HWND hDlg, HWND owner, bool idleMessages)
{
    MSG msg;
    while (!dialogEnded(hDlg)) {
        // WM_ENTERIDLE is sent only when the queue is empty, before GetMessageA waits.
        if (idleMessages && owner && !PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE))
            SendMessageA(owner, WM_ENTERIDLE, 0, LPARAM(hDlg));
        // The owner's WM_ENTERIDLE handler may have ended the dialog.
        if (dialogEnded(hDlg))
            break;
        // WM_QUIT is posted again so that the loops outside this one end too.
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            PostQuitMessage(int(msg.wParam));
            return -1;
        }
        // IsDialogMessageA itself dispatches every message of the dialog and its controls; only
        // other windows' messages are translated and dispatched here.
        if (!IsDialogMessageA(hDlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // A dialog destroyed without EndDialog answers -1.
    return IsWindow(hDlg) ? stateOf(hDlg).result : -1;
}

INT_PTR dialogBox(HWND hDlg, HWND owner)
{
    if (!hDlg)
        return -1;
    // An owner that was disabled before the call stays disabled afterwards.
    const bool reenable = owner && IsWindowEnabled(owner);
    if (reenable)
        EnableWindow(owner, FALSE);
    plat::input::setModal(hDlg, true);
    // The template's own WS_VISIBLE may already have shown the dialog.
    if (!IsWindowVisible(hDlg))
        ShowWindow(hDlg, SW_SHOWNORMAL);
    const bool idle = !(GetWindowLongPtrA(hDlg, GWL_STYLE) & DS_NOIDLEMSG);
    const INT_PTR result = runModal(hDlg, owner, idle);
    plat::input::setModal(hDlg, false);
    if (reenable)
        EnableWindow(owner, TRUE);
    // The owner is enabled and activated before the dialog goes; the dialog is destroyed even when
    // a WM_QUIT ended the loop.
    if (owner)
        SetActiveWindow(owner);
    DestroyWindow(hDlg);
    return result;
}

} // namespace

HWND CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
    LPARAM dwInitParam)
{
    size_t size = 0;
    // When the template is not found, no dialog is made.
    const BYTE* data = findTemplate(hInstance, lpTemplateName, size);
    if (!data)
        return nullptr;
    return createFromBytes(hInstance, data, size, hWndParent, lpDialogFunc, dwInitParam);
}

HWND CreateDialogIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA lpTemplate, HWND hWndParent,
    DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
    // The caller gives no size, so the parser is bounded only by kIndirectLimit.
    return createFromBytes(hInstance, reinterpret_cast<const BYTE*>(lpTemplate), kIndirectLimit, hWndParent,
        lpDialogFunc, dwInitParam);
}

INT_PTR DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
    LPARAM dwInitParam)
{
    // A failed creation gives -1 through dialogBox's check for null.
    return dialogBox(CreateDialogParamA(hInstance, lpTemplateName, hWndParent, lpDialogFunc, dwInitParam), hWndParent);
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA hDialogTemplate, HWND hWndParent,
    DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
    return dialogBox(CreateDialogIndirectParamA(hInstance, hDialogTemplate, hWndParent, lpDialogFunc, dwInitParam),
        hWndParent);
}

BOOL EndDialog(HWND hDlg, INT_PTR nResult)
{
    // EndDialog only marks the dialog: the modal loop sees the mark and dialogBox destroys the
    // window, while a modeless dialog stays until something destroys it.
    if (!withState(hDlg, [&](DialogState& s) { s.ended = true, s.result = nResult; })) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    PostMessageA(hDlg, WM_NULL, 0, 0); // wakes a modal loop waiting for input
    return TRUE;
}

LRESULT CALLBACK DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (DLGPROC proc = stateOf(hDlg).proc) {
        // DWLP_MSGRESULT is reset before each call so that a result left from an earlier message
        // is not returned for this one.
        SetWindowLongPtrA(hDlg, DWLP_MSGRESULT, 0);
        const INT_PTR handled = proc(hDlg, Msg, wParam, lParam);
        // A procedure that answers FALSE leaves the message to the default handling below.
        if (handled)
            return answersDirectly(Msg) ? LRESULT(handled) : GetWindowLongPtrA(hDlg, DWLP_MSGRESULT);
    }
    return dialogDefault(hDlg, Msg, wParam, lParam);
}

HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious)
{
    const std::vector<HWND> controls = controlsOf(hDlg);
    if (controls.empty())
        return nullptr;
    auto at = std::find(controls.begin(), controls.end(), hCtl);
    // With no current control the walk starts just outside the list: at -1 going forward, so the
    // first control is tried first, and past the end going back, so the last one is.
    const ptrdiff_t from = at == controls.end() ? (bPrevious ? ptrdiff_t(controls.size()) : -1) : at - controls.begin();
    HWND next = nextAmong(controls, 0, controls.size(), from, bPrevious, isTabStop);
    // When no control can take the focus, hCtl comes back, null included.
    return next ? next : hCtl;
}

HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious)
{
    const std::vector<HWND> controls = controlsOf(hDlg);
    auto at = std::find(controls.begin(), controls.end(), hCtl);
    if (at == controls.end())
        return GetNextDlgTabItem(hDlg, nullptr, bPrevious);
    const size_t pos = size_t(at - controls.begin());
    // A group runs from the nearest control at or before hCtl that has WS_GROUP to just before the
    // next control that has it. Example: the styles G, -, -, G, - with hCtl at 2 give the group
    // from 0 to 2.
    size_t first = pos, last = pos + 1;
    while (first > 0 && !hasGroup(controls[first]))
        --first;
    while (last < controls.size() && !hasGroup(controls[last]))
        ++last;
    // Within a group only visibility and enabled state count; WS_TABSTOP does not. Example: a
    // group from 2 to 4 with hCtl at 3 going forward tries 2 first, wrapping, then 3 itself.
    HWND next = nextAmong(controls, first, last, ptrdiff_t(pos), bPrevious, [](HWND c) { return canTakeFocus(c); });
    return next ? next : hCtl;
}

BOOL IsDialogMessageA(HWND hDlg, LPMSG lpMsg)
{
    // Messages for windows outside the dialog are left to the caller.
    if (!lpMsg || !hDlg || (lpMsg->hwnd != hDlg && !IsChild(hDlg, lpMsg->hwnd)))
        return FALSE;
    // Only WM_KEYDOWN is examined for dialog keys. Every other message of the dialog, and keys the
    // control wants, are translated and dispatched here, so TRUE means the caller must not
    // dispatch the message again.
    if (lpMsg->message == WM_KEYDOWN && dialogKey(hDlg, *lpMsg))
        return TRUE;
    TranslateMessage(lpMsg);
    DispatchMessageA(lpMsg);
    return TRUE;
}

BOOL MapDialogRect(HWND hDlg, LPRECT lpRect)
{
    // The same conversion as the template's: a quarter of baseX across and an eighth of baseY
    // down.
    DialogState state;
    if (!lpRect || !withState(hDlg, [&](DialogState& s) { state = s; })) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *lpRect = {MulDiv(lpRect->left, state.baseX, 4), MulDiv(lpRect->top, state.baseY, 8),
        MulDiv(lpRect->right, state.baseX, 4), MulDiv(lpRect->bottom, state.baseY, 8)};
    return TRUE;
}
