/*
 * Shows a popup hint window for the control under the mouse. Controls report hovering through
 * SetCtrl, RemoveCtrl and UpdateTip. askToolTip asks the current control for its text and id and
 * records which control it last asked. update sizes the window to the wrapped text, places it
 * under the cursor and shows it without activating it. The first appearance waits for the delay
 * message from m_timerEvent; while the tip is visible, a change of control or text redraws it at
 * once.
 */
#include "guiToolTip.h"

#include "vbEngine.h"
#include "vbExceptionReport.h"
#include "vbWinClass.h"

#include "plat/cursor.h"
#include "plat/gdi.h"
#include "plat/mouse.h"
#include "plat/paint.h"
#include "plat/region.h"
#include "plat/sysmetrics.h"
#include "plat/window.h"

#include <algorithm>

namespace {

// A tip shows names as they were typed (a project called "A&B"): no ampersand marks a letter.
constexpr UINT kTextFormat = DT_WORDBREAK | DT_NOPREFIX;

vbWinClass& toolTipClass()
{
    static vbWinClass cls("KVX Vantrel guiToolTip", 0x23, DefWindowProcA, vbEngineDeps());
    return cls;
}

// How far below the cursor's position its image ends, from the hot spot of the current cursor.
int cursorDrop()
{
    const int height = GetSystemMetrics(SM_CYCURSOR);
    ICONINFO info{};
    HCURSOR cursor = GetCursor();
    // Without a cursor, or when its icon info cannot be read, half the system cursor height is
    // used.
    if (!cursor || !GetIconInfo(cursor, &info))
        return height / 2;
    // GetIconInfo hands back mask and colour bitmaps that the caller owns, so both are deleted
    // here before any return.
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.fIcon || info.yHotspot == 0)
        return height / 2;
    // The cursor image reaches this far below the hot spot: with a height of 32 and a hot spot at
    // y 4, the drop is 28.
    return height - static_cast<int>(info.yHotspot);
}

} // namespace

guiToolTip::guiToolTip() : m_timerEvent(this, kDelayMsg)
{
    m_timerEvent.SetMinTime(300);
    tcSetBorderStyle(1);
    tcSetAppearStyle(2);
    setFrameWidth(4);
    tcGetBackSurface().SetColor(0x80000018, false);
    tcSetTextColor(vbColor(0x80000017));
    tcGetFont().SetSize(-10, false);
}

// The window goes first, then the container is told so it drops its pointer. Exceptions are
// reported rather than let out of the destructor.
guiToolTip::~guiToolTip()
{
    try {
        if (GetSafeHwnd())
            DestroyWindow();
        if (guiContainer* container = tcGetContainer())
            container->ToolTipDestroyed(this);
    } catch (CException* e) {
        vbShowException(e, true, __FILE__, __LINE__);
    }
}

BOOL guiToolTip::PreCreateWindow(CREATESTRUCTA& cs)
{
    try {
        toolTipClass().InitCs(cs);
        // Of the caller's styles only WS_VISIBLE survives; the tip is always a popup.
        cs.style = (cs.style & WS_VISIBLE) | WS_POPUP;
        return TRUE;
    } catch (CException* e) {
        vbShowException(e, true, __FILE__, __LINE__);
        return FALSE;
    }
}

bool guiToolTip::onWindowProc(UINT& msg, WPARAM& wParam, LPARAM& lParam, LRESULT& result)
{
    switch (msg) {
    // The delay has elapsed. SetCtrl usually asked already, so askToolTip often returns false
    // here, but update still shows the m_text gathered then.
    case kDelayMsg:
        m_timerEvent.Stop(true);
        askToolTip(false);
        update();
        result = 0;
        return true;
    case WM_CREATE:
    case WM_SIZE:
        // The default handling runs first so the client size is final when the rounded region is
        // cut.
        result = classWindowProc(msg, wParam, lParam);
        setRegion();
        return true;
    case WM_ERASEBKGND:
        result = eraseBackground(reinterpret_cast<HDC>(wParam));
        return true;
    case WM_PAINT: {
        CPaintDC dc(this);
        ClientPrint(nullptr, &dc);
        result = 0;
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// The controls' side.

bool guiToolTip::SetCtrl(TControl* control, const CPoint& point)
{
    // A control with no window or no tool tip is refused and changes nothing. A null control is
    // accepted and clears the current one.
    if (control && (!control->tcGetHwnd() || !control->tcHasToolTip()))
        return false;
    m_pCurrent = control;
    m_point = point;
    // While disabled, only the control and point are kept, for tcSetEnabled to resume with.
    if (!m_bEnabled)
        return true;
    // A visible tip follows the mouse at once. A hidden one starts the delay only when the new
    // control gave different text or id.
    if (IsWindowVisible()) {
        if (askToolTip(false))
            update();
    } else if (m_pCurrent && askToolTip(false)) {
        m_timerEvent.Start(&g_guiTimer);
    }
    return true;
}

void guiToolTip::RemoveCtrl(TControl* control)
{
    bool known = false;
    // Both pointers are cleared so neither keeps a removed control. With no current control the
    // ask yields empty text, and update then hides the tip.
    if (m_pLastAsked == control) {
        m_pLastAsked = nullptr;
        known = true;
    }
    if (m_pCurrent == control) {
        m_pCurrent = nullptr;
        known = true;
    }
    if (known && m_bEnabled && askToolTip(false))
        update();
}

void guiToolTip::ResetTip()
{
    m_timerEvent.Stop(true);
    m_pCurrent = nullptr;
    m_pLastAsked = nullptr;
    m_text.Empty();
    // With empty text and id -1, a later ask with no control sees no change.
    m_tipId = -1;
    hide();
}

void guiToolTip::HideTip()
{
    m_timerEvent.Stop(true);
    // The unforced ask keeps m_pLastAsked in step with the current control; the tip is hidden
    // whatever it returns.
    askToolTip(false);
    hide();
}

void guiToolTip::UpdateTip(TControl* control)
{
    // Only the current, still valid control may refresh its tip. The forced ask skips the
    // same-control shortcut in askToolTip.
    if (!m_bEnabled || !control || control != m_pCurrent || !control->tcGetHwnd() || !control->tcHasToolTip())
        return;
    if (askToolTip(true) && IsWindowVisible())
        update();
}

void guiToolTip::ForeGroundTip()
{
    if (IsWindowVisible())
        tcBringToTop();
}

// ---------------------------------------------------------------------------------------------
// Control operations.

void guiToolTip::tcSetText(const vbString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    if (IsWindowVisible())
        update();
}

// SW_SHOWNA shows the tip without taking activation from the window under it.
void guiToolTip::tcSetVisible(bool visible) { ShowWindow(visible ? SW_SHOWNA : SW_HIDE); }

void guiToolTip::tcSetEnabled(bool enabled)
{
    m_bEnabled = enabled;
    if (enabled) {
        if (m_pCurrent)
            m_timerEvent.Start(&g_guiTimer);
        return;
    }
    // Disabling clears like ResetTip but keeps m_pCurrent, so enabling again restarts the delay
    // for the same control.
    m_timerEvent.Stop(true);
    m_pLastAsked = nullptr;
    m_text.Empty();
    m_tipId = -1;
    hide();
}

void guiToolTip::tcOnDestroy()
{
    if (guiContainer* container = tcGetContainer())
        container->ToolTipDestroyed(this);
    m_timerEvent.Stop(true);
}

void guiToolTip::onFontChanged(guiFont*)
{
    if (IsWindowVisible())
        update();
}

// ---------------------------------------------------------------------------------------------
// Asking, placing and drawing.

bool guiToolTip::askToolTip(bool force)
{
    // Returns true only when text or id changed. The same control is asked again only when it set
    // m_bAskAgain on its last answer; the flag is cleared before asking so each answer decides
    // anew.
    if (!force && m_pCurrent == m_pLastAsked && !m_bAskAgain)
        return false;
    m_bAskAgain = false;
    int id = -1;
    const vbString text = m_pCurrent ? m_pCurrent->tcNeedToolTip(m_point, &m_bAskAgain, &id) : vbString();
    m_pLastAsked = m_pCurrent;
    if (text == m_text && id == m_tipId)
        return false;
    m_text = text;
    m_tipId = id;
    return true;
}

void guiToolTip::hide()
{
    if (GetSafeHwnd())
        ShowWindow(SW_HIDE);
}

CSize guiToolTip::tipSize()
{
    // Drawing the frame with no DC around a 200 by 100 rectangle measures its inset: an inner
    // rectangle of 190 by 90 means the frame takes 10 by 10.
    CRect frame(0, 0, 200, 100);
    guiDrawFrame(nullptr, nullptr, nullptr, &frame, tcGetAppearStyle(), tcGetBorderStyle(), frameWidth());
    const CSize frameSpace(200 - frame.Width(), 100 - frame.Height());
    CClientDC dc(this);
    CFont* previous = dc.SelectObject(static_cast<CFont*>(tcGetFont()));
    CRect text(0, 0, m_maxWidth - frameSpace.cx, 0);
    // DT_CALCRECT with word breaks wraps the text within the given width and returns the height it
    // needs. The flags match ClientPrint so measuring and drawing wrap alike.
    dc.DrawText(m_text, m_text.GetLength(), &text, DT_CALCRECT | kTextFormat);
    dc.SelectObject(previous);
    return CSize(text.Width() + frameSpace.cx, text.Height() + frameSpace.cy);
}

void guiToolTip::update()
{
    if (!m_bEnabled || m_text.IsEmpty()) {
        hide();
        return;
    }
    // The tip is hidden before it is measured and moved, then shown again at its new place.
    hide();
    const CSize size = tipSize();
    HDC screen = ::GetDC(nullptr);
    const int screenWidth = GetDeviceCaps(screen, HORZRES);
    const int screenHeight = GetDeviceCaps(screen, VERTRES);
    ::ReleaseDC(nullptr, screen);
    if (screenWidth <= 0 || screenHeight <= 0)
        return;
    CPoint cursor;
    GetCursorPos(&cursor);
    int left = cursor.x;
    // Placed one pixel below the cursor image. With the cursor at y 500, a drop of 28, a tip
    // height of 40 and a screen height of 560, 529 + 40 exceeds 560, so the tip goes above the
    // cursor at 459.
    int top = cursor.y + cursorDrop() + 1;
    if (top + size.cy > screenHeight)
        top = cursor.y - size.cy - 1;
    if (left + size.cx > screenWidth)
        left = screenWidth - size.cx;
    SetWindowPos(nullptr, left, top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(SW_SHOWNA);
}

void guiToolTip::setRegion()
{
    CRect client;
    GetClientRect(&client);
    // The corner diameter is twice the frame width plus one, 9 for the width of 4 set in the
    // constructor, and never more than the client size.
    const int corner = std::min({frameWidth() * 2 + 1, client.Width(), client.Height()});
    // CreateRoundRectRgn leaves out the right and bottom edges, hence the +1. The window takes
    // ownership of the region.
    SetWindowRgn(GetSafeHwnd(), CreateRoundRectRgn(0, 0, client.Width() + 1, client.Height() + 1, corner, corner), TRUE);
}

bool guiToolTip::eraseBackground(HDC dc)
{
    // Returning true reports the background as erased even when nothing is filled, so no default
    // erase runs.
    if (guiNoErase(tcGetAppearStyle(), tcGetBorderStyle()))
        return true;
    CRect clip;
    const int kind = GetClipBox(dc, &clip);
    // A failed clip query falls back to the whole client area; an empty clip needs no fill.
    if (kind == ERROR)
        GetClientRect(&clip);
    if (kind != NULLREGION)
        tcGetBackSurface().Fill(dc, clip, nullptr);
    return true;
}

void guiToolTip::ClientPrint(guiDrawInfo* info, CDC* dc)
{
    const COLORREF back = static_cast<DWORD>(tcGetBackSurface().GetColor());
    // The background colour and a brush of it are selected so the frame is drawn in the tip's
    // colour.
    const COLORREF previousBack = dc->SetBkColor(back);
    CBrush brush(back);
    CBrush* previousBrush = dc->SelectObject(&brush);
    CRect inner;
    guiDrawFrame(info, this, dc, &inner, tcGetAppearStyle(), tcGetBorderStyle(), frameWidth());
    CFont* previousFont = dc->SelectObject(static_cast<CFont*>(tcGetFont()));
    const COLORREF previousText = dc->SetTextColor(static_cast<DWORD>(tcGetTextColor()));
    dc->DrawText(m_text, m_text.GetLength(), &inner, DT_CENTER | kTextFormat);
    // Everything is restored in reverse order, so the local brush is no longer selected when it is
    // destroyed.
    dc->SetTextColor(previousText);
    dc->SelectObject(previousFont);
    dc->SelectObject(previousBrush);
    dc->SetBkColor(previousBack);
}

vbString guiCutTextTip(const vbString& text, int width, int room, const vbString& ownTip)
{
    // A text wider than its room (200 against 150) becomes the tip itself; otherwise the control's
    // own tip is used.
    return width > room ? text : ownTip;
}
