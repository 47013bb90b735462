/*
 * Wraps the standard edit control in the control template. It sets the creation styles and a
 * sunken edge, sends every window message through the shared wrapper, and answers selection,
 * length-limit and password queries by sending edit messages. A flag is raised on left button down
 * and lowered on button up or when capture passes to another window. While it is raised the
 * template may not release capture, so a mouse drag selection keeps going. For a read-only edit,
 * the tool tip shows the edit's own text when that text is too wide to fit.
 */
#include "guiMsEdit.h"
#include "guiToolTip.h"

// Explicit instantiation, so the template's members for CEdit are generated in this unit.
template class TControlTemplate<CEdit>;

guiMsEdit::guiMsEdit() = default;
guiMsEdit::~guiMsEdit() = default;

int guiMsEdit::tcGetCreationStyle() { return WS_TABSTOP | ES_NOHIDESEL | ES_AUTOHSCROLL; }

BOOL guiMsEdit::PreCreateWindow(CREATESTRUCTA& cs)
{
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
    layoutPreCreate(cs);
    return CEdit::PreCreateWindow(cs);
}

LRESULT guiMsEdit::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return wrapperWindowProc(msg, wParam, lParam, "guiMsEdit", __LINE__);
}

LRESULT guiMsEdit::classWindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Capture taken by another window also ends the drag; a capture change that names this edit
    // itself leaves the flag raised.
    if (msg == WM_LBUTTONDOWN)
        m_bSelecting = true;
    else if (msg == WM_LBUTTONUP || (msg == WM_CAPTURECHANGED && reinterpret_cast<HWND>(lParam) != m_hWnd))
        m_bSelecting = false;
    return TControlTemplate<CEdit>::classWindowProc(msg, wParam, lParam);
}

void guiMsEdit::tcReleaseCapture()
{
    // During a drag selection the built-in edit holds the mouse capture itself, and releasing it
    // here would cut the drag short.
    if (!m_bSelecting)
        TControlTemplate<CEdit>::tcReleaseCapture();
}

bool guiMsEdit::selection(int& start, int& end)
{
    // EM_GETSEL packs the start into the low word and the end into the high word; a result of -1
    // is treated as no selection, and the outputs are then left untouched.
    const LRESULT answer = SendMessage(EM_GETSEL, 0, 0);
    if (static_cast<int32_t>(answer) == -1)
        return false;
    start = LOWORD(answer);
    end = HIWORD(answer);
    return true;
}

void guiMsEdit::select(int start, int end)
{
    // The caret is scrolled into view after the range is set, so the new selection is visible.
    SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
    SendMessage(EM_SCROLLCARET, 0, 0);
}

int guiMsEdit::tcGetSelStart()
{
    int start = 0;
    int end = 0;
    return selection(start, end) ? start : 0;
}

int guiMsEdit::tcGetSelLength()
{
    int start = 0;
    int end = 0;
    return selection(start, end) ? end - start : 0;
}

void guiMsEdit::tcSetSelStart(int start)
{
    // The current length is kept: with a 3-character selection, moving the start to 5 selects
    // 5..8.
    select(start, start + tcGetSelLength());
}

void guiMsEdit::tcSetSelLength(int length)
{
    // The start is kept: with the start at 2, a length of 4 selects 2..6.
    const int start = tcGetSelStart();
    select(start, start + length);
}

void guiMsEdit::tcSelClear() { SendMessage(WM_CLEAR, 0, 0); }
void guiMsEdit::tcSetMaxLength(int length) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(length), 0); }
int guiMsEdit::tcGetMaxLength() { return static_cast<int>(SendMessage(EM_GETLIMITTEXT, 0, 0)); }
// Only the low byte of the password character is tested; any nonzero value means the text is
// masked.
bool guiMsEdit::tcIsTextProtected() { return (SendMessage(EM_GETPASSWORDCHAR, 0, 0) & 0xFF) != 0; }

bool guiMsEdit::tcOnCommand(UINT, LRESULT& result)
{
    // If the edit callback does not take the command, false lets the default handling run; a taken
    // command answers 0.
    if (!m_editCB.Call(*this))
        return false;
    result = 0;
    return true;
}

vbString guiMsEdit::tcNeedToolTip(const CPoint&, bool* track, int*)
{
    // The text may change while the mouse rests on it.
    if (track)
        *track = true;
    // With no window, or for an editable field, the control's set tip is shown; only a read-only
    // edit offers its own text.
    if (!GetSafeHwnd() || !(GetStyle() & ES_READONLY))
        return tcGetToolTip();
    const vbString text = tcGetText();
    CRect client;
    GetClientRect(&client);
    // Measured in the font the built-in edit draws with, which keeps a pixel of margin on each side.
    CClientDC dc(this);
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT, 0, 0));
    if (!font)
        font = GetStockObject(DEFAULT_GUI_FONT);
    const HGDIOBJ previous = ::SelectObject(dc.GetSafeHdc(), font);
    SIZE size{};
    ::GetTextExtentPoint32A(dc.GetSafeHdc(), text.c_str(), text.GetLength(), &size);
    ::SelectObject(dc.GetSafeHdc(), previous);
    // The width available for text is the client width less the two margin pixels; the measured
    // width, that limit and the set tip go to guiCutTextTip.
    return guiCutTextTip(text, size.cx, client.Width() - 2, tcGetToolTip());
}
