// A window that holds the mouse capture from a left press to the left release, as a control does
// while a person drags: "Vantrel capture check", a 320 x 200 client area, grey until the first
// press, red once it is pressed, blue once the drag moves on after its first move showed a tip
// ("Vantrel capture check tip", an owned popup that never activates, as a control's readout), and
// green once the release came back to it. Ends with status 0 once the window is closed.

#include "HelperClass.h"

#include "plat/gdi.h"
#include "plat/message.h"
#include "plat/mouse.h"
#include "plat/paint.h"
#include "plat/window.h"

#include <cstdio>

namespace {

enum class State { Idle, Held, Moved, Released };
State g_state = State::Idle;
HWND g_tip = nullptr;

void show(HWND hwnd, State state)
{
    g_state = state;
    InvalidateRect(hwnd, nullptr, TRUE);
}

void paint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const COLORREF colour = g_state == State::Held ? RGB(200, 0, 0)
        : g_state == State::Moved                   ? RGB(0, 0, 200)
        : g_state == State::Released                ? RGB(0, 200, 0)
                                                    : RGB(128, 128, 128);
    HBRUSH brush = CreateSolidBrush(colour);
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: paint(hwnd); return 0;
    case WM_LBUTTONDOWN:
        SetCapture(hwnd);
        show(hwnd, State::Held);
        return 0;
    case WM_MOUSEMOVE:
        if (GetCapture() != hwnd)
            return 0;
        if (IsWindowVisible(g_tip))
            show(hwnd, State::Moved);
        else
            ShowWindow(g_tip, SW_SHOWNOACTIVATE);
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == hwnd) {
            ReleaseCapture();
            ShowWindow(g_tip, SW_HIDE);
            show(hwnd, State::Released);
        }
        return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace

int main()
{
    const char* windowClass = registerHelperClass("VantrelCaptureCheck", windowProc);
    const char* tipClass =
        registerHelperClass("VantrelCaptureTip", DefWindowProcA, HBRUSH(GetStockObject(WHITE_BRUSH)));
    HWND hwnd = CreateWindowExA(0, windowClass, "Vantrel capture check", WS_OVERLAPPEDWINDOW, 100, 100, 320,
        200, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd) {
        std::fprintf(stderr, "desktop_capture: no window\n");
        return 1;
    }
    g_tip = CreateWindowExA(WS_EX_TOOLWINDOW, tipClass, "Vantrel capture check tip", WS_POPUP, 300, 330,
        80, 20, hwnd, nullptr, nullptr, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return int(m.wParam);
}
