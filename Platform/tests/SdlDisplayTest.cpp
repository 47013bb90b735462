// The desktop back end on SDL's dummy video driver, driven by events pushed into SDL's queue.

#include "UiTestSupport.h"

#include "gdi/Icon.h"
#include "sdl/SdlDisplay.h"
#include "sdl/SdlKeys.h"
#include "sdl/SdlMessageBox.h"

#include "plat/clipboard.h"
#include "plat/controls.h"
#include "plat/focus.h"
#include "plat/gdi.h"
#include "plat/globalmem.h"
#include "plat/headless.h"
#include "plat/caret.h"
#include "plat/cursor.h"
#include "plat/keyboard.h"
#include "plat/mouse.h"
#include "plat/msgbox.h"
#include "plat/paint.h"
#include "plat/sysmetrics.h"
#include "plat/testhooks.h"
#include "plat/thread.h"
#include "plat/window.h"
#include "testsupport/ManualClock.h"

#include <gtest/gtest.h>

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstring>
#include <thread>

using vnt::test::LoggingProc;
using vnt::test::messageLog;
using vnt::test::ScopedClass;

namespace {

// Checks that windowsKeyOf turns an SDL key into a Windows virtual key, scan code and extended
// flag. The virtual key follows the layout's keycode, so the key in the Y place still gives 'Z',
// while the scan code follows the physical place (0x2C). Keypad 7 gives VK_NUMPAD7 only with
// KMOD_NUM set; without it the key gives VK_HOME with the same scan 0x47. It is not marked
// extended, which is how it differs from the separate Home key.
TEST(SdlKeys, MapsKeysByLayoutOrPlace)
{
    // One expected translation: the SDL keycode, scancode and modifier state go in, and the
    // Windows triple should come out.
    struct Case {
        SDL_Keycode key;
        SDL_Scancode scancode;
        Uint16 mod;
        UINT vk, scan;
        bool extended;
    } cases[] = {
        {SDLK_a, SDL_SCANCODE_A, 0, 'A', 0x1E, false},
        {SDLK_z, SDL_SCANCODE_Y, 0, 'Z', 0x2C, false}, // a German layout: the key says Z
        {SDLK_7, SDL_SCANCODE_7, 0, '7', 0x08, false},
        {SDLK_F5, SDL_SCANCODE_F5, 0, VK_F5, 0x3F, false},
        {SDLK_HOME, SDL_SCANCODE_HOME, 0, VK_HOME, 0x47, true},
        {SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM, VK_NUMPAD7, 0x47, false},
        {SDLK_KP_7, SDL_SCANCODE_KP_7, 0, VK_HOME, 0x47, false},
        {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, 0, VK_DELETE, 0x53, false},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0, VK_RETURN, 0x1C, true},
        {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, 0, VK_DIVIDE, 0x35, true},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0, VK_CONTROL, 0x1D, true},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0, VK_SHIFT, 0x2A, false},
        {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 0, VK_SHIFT, 0x36, false},
        {SDLK_MODE, SDL_SCANCODE_MODE, 0, VK_MENU, 0x38, true}, // AltGr
        {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 0, VK_OEM_1, 0x27, false},
        {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 0, VK_OEM_7, 0x28, false},
        {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, 0, VK_OEM_4, 0x1A, false},
    };
    // Each expectation is labelled with the scancode's name so that a failing row of the table can
    // be found.
    for (const Case& c : cases) {
        const plat::sdl::WindowsKey k = plat::sdl::windowsKeyOf(c.key, c.scancode, c.mod);
        EXPECT_EQ(k.vk, c.vk) << SDL_GetScancodeName(c.scancode);
        EXPECT_EQ(k.scan, c.scan) << SDL_GetScancodeName(c.scancode);
        EXPECT_EQ(k.extended, c.extended) << SDL_GetScancodeName(c.scancode);
    }
    // A key SDL cannot name gives virtual key 0 rather than some guessed key.
    EXPECT_EQ(plat::sdl::windowsKeyOf(SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0).vk, 0u);
}

// Checks the buttons, default (returnId) and Escape answer (escapeId) that messageBoxLayout builds
// for each MB_ type. MB_DEFBUTTONn picks the nth button, and when the box has fewer than n buttons
// the first one is taken. The expected escapeId is 0 for abort/retry/ignore, which has no Cancel
// button.
TEST(SdlMessageBox, ButtonsDefaultsAndEscapePerType)
{
    // One box type with its button ids in order and the two ids it should answer with.
    struct Case {
        UINT type;
        std::vector<int> ids;
        int returnId, escapeId;
    } cases[] = {
        {MB_OK, {IDOK}, IDOK, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE, 0},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, {IDYES, IDNO, IDCANCEL}, IDNO, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, {IDYES, IDNO}, IDYES, IDNO},
        {MB_YESNO | MB_DEFBUTTON3, {IDYES, IDNO}, IDYES, IDNO}, // no third button: the first
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL},
        {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, IDCANCEL, IDCANCEL},
    };
    // The button ids are gathered into a vector so that their order is checked in one comparison;
    // the type is printed in hex on failure.
    for (const Case& c : cases) {
        const plat::sdl::MessageBoxLayout layout = plat::sdl::messageBoxLayout(c.type);
        std::vector<int> ids;
        for (const auto& b : layout.buttons)
            ids.push_back(b.id);
        EXPECT_EQ(ids, c.ids) << std::hex << c.type;
        EXPECT_EQ(layout.returnId, c.returnId) << std::hex << c.type;
        EXPECT_EQ(layout.escapeId, c.escapeId) << std::hex << c.type;
    }
}

// Checks wrapForMessageBox at a width of 10. A line breaks at its last space that keeps it within
// 10 characters, and a line of exactly 10 is allowed ("three four" stays whole). "exactly ten" is
// 11, so it breaks. A word longer than the width is never split, an existing newline starts a
// fresh count, and a trailing space stays on the last line.
TEST(SdlMessageBox, LongLinesBreakAtSpacesAndLongWordsStayWhole)
{
    struct Case {
        const char* text;
        const char* wrapped;
    } cases[] = {
        {"short text", "short text"},
        {"one two three four", "one two\nthree four"},
        {"exactly ten", "exactly\nten"},
        {"line one\nline two is long", "line one\nline two\nis long"},
        {"/a/path/longer/than/ten then", "/a/path/longer/than/ten\nthen"},
        {"ends with a space ", "ends with\na space "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::sdl::wrapForMessageBox(c.text, 10), c.wrapped) << c.text;
}

// Each test runs with the SDL display switched on and an empty message log. Every window made
// through make() is destroyed in TearDown before the display is switched off again.
class SdlDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ASSERT stops the test at once if the SDL display cannot be switched on, so no test runs
        // against another back end.
        ASSERT_TRUE(vntTestUseSdlDisplay(TRUE));
        messageLog().clear();
    }
    void TearDown() override
    {
        for (HWND hwnd : m_windows)
            DestroyWindow(hwnd);
        // Pumping after the destroys lets the display handle what they queued before it is
        // switched off.
        plat::headless::pumpUntilIdle();
        EXPECT_TRUE(vntTestUseSdlDisplay(FALSE));
    }

    // Creates a window of the fixture's logging class and records it for TearDown. It uses EXPECT
    // rather than ASSERT because gtest's ASSERT macros need a function that returns void.
    HWND make(DWORD style, DWORD exStyle, int x, int y, int cx, int cy, HWND owner = nullptr)
    {
        HWND hwnd = CreateWindowExA(exStyle, m_class.name(), "sdl test", style, x, y, cx, cy, owner, nullptr,
            nullptr, nullptr);
        EXPECT_NE(hwnd, nullptr);
        m_windows.push_back(hwnd);
        return hwnd;
    }
    // The SDL window behind an HWND. The tests expect null before the first showing, for
    // message-only windows and after a destroy.
    static SDL_Window* sdlOf(HWND hwnd) { return plat::sdl::sdlDisplay()->sdlWindowOf(hwnd); }
    // Paints a rectangle through a window DC and frees the brush and the DC, leaving the back end
    // to carry the pixels to the SDL surface on a later pump.
    static void fill(HWND hwnd, const RECT& r, COLORREF color)
    {
        HDC dc = GetDC(hwnd);
        HBRUSH brush = CreateSolidBrush(color);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        ReleaseDC(hwnd, dc);
    }
    // A pixel of the window's SDL surface: what the desktop was given.
    static COLORREF shownPixel(HWND hwnd, int x, int y)
    {
        // Reads four bytes per pixel, stepping rows by the surface pitch. With a pitch of p, pixel
        // (5,5) starts at byte 5p + 20. SDL_GetRGB then decodes the value in the surface's own
        // format.
        SDL_Surface* s = SDL_GetWindowSurface(sdlOf(hwnd));
        Uint8 cr, cg, cb;
        const Uint32 v = *reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4);
        SDL_GetRGB(v, s->format, &cr, &cg, &cb);
        return RGB(cr, cg, cb);
    }
    // Queues a window event addressed by SDL window ID, so the HWND must already have an SDL
    // window (it must have been shown). data1 and data2 carry the new size for SIZE_CHANGED.
    static void pushWindowEvent(HWND hwnd, Uint8 event, int a = 0, int b = 0)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(sdlOf(hwnd));
        e.window.event = event;
        e.window.data1 = a;
        e.window.data2 = b;
        SDL_PushEvent(&e);
    }
    // Queues a key event whose pressed or released state follows its type.
    static void pushKey(Uint32 type, SDL_Keycode key, SDL_Scancode scancode)
    {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = scancode;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }
    // The event is zeroed first and the copy stops one byte short, so the text always ends in a
    // terminator.
    static void pushText(const char* text)
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
        SDL_PushEvent(&e);
    }

    // The white class brush is why any pixel that was never painted reads as white on the SDL
    // surface.
    ScopedClass m_class{"SdlDisplayTest", LoggingProc, 0, 0, HBRUSH(GetStockObject(WHITE_BRUSH))};
    std::vector<HWND> m_windows;
};

TEST_F(SdlDisplayTest, WindowFlagsFollowStyles)
{
    HWND main = make(WS_OVERLAPPEDWINDOW, 0, 10, 10, 200, 100);
    HWND fixed = make(WS_CAPTION | WS_SYSMENU, 0, 10, 10, 200, 100);
    HWND tip = make(WS_POPUP, WS_EX_TOOLWINDOW, 10, 10, 50, 20);
    HWND list = make(WS_POPUP | WS_BORDER, 0, 10, 10, 50, 20, main);
    HWND splash = make(WS_POPUP, 0, 10, 10, 50, 20);
    // A message-only window (HWND_MESSAGE parent), which should never get an SDL window.
    HWND message = CreateWindowExA(0, m_class.name(), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    m_windows.push_back(message);

    // On the desktop from its first showing on (most lists never drop down); gone with its window.
    for (HWND hwnd : {main, fixed, tip, list, splash})
        EXPECT_EQ(sdlOf(hwnd), nullptr);
    // SW_SHOWNOACTIVATE shows every window without moving activation. This first showing is what
    // gives each one its SDL window.
    for (HWND hwnd : {main, fixed, tip, list, splash})
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    // The full set of flags for a popup that acts like a menu or tip: no border, on top, off the
    // taskbar.
    const Uint32 popup = SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_POPUP_MENU;
    EXPECT_TRUE(SDL_GetWindowFlags(sdlOf(main)) & SDL_WINDOW_RESIZABLE);
    EXPECT_FALSE(SDL_GetWindowFlags(sdlOf(main)) & SDL_WINDOW_BORDERLESS);
    EXPECT_FALSE(SDL_GetWindowFlags(sdlOf(fixed)) & (SDL_WINDOW_RESIZABLE | SDL_WINDOW_BORDERLESS));
    EXPECT_EQ(SDL_GetWindowFlags(sdlOf(tip)) & popup, popup);
    EXPECT_EQ(SDL_GetWindowFlags(sdlOf(list)) & popup, popup); // a border is no caption
    // An unowned plain popup (a splash) gets only the borderless flag, not the menu-like ones.
    EXPECT_EQ(SDL_GetWindowFlags(sdlOf(splash)) & popup, Uint32(SDL_WINDOW_BORDERLESS));
    EXPECT_EQ(sdlOf(message), nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(sdlOf(main)) & SDL_WINDOW_SHOWN);
    ShowWindow(main, SW_HIDE);
    EXPECT_TRUE(SDL_GetWindowFlags(sdlOf(main)) & SDL_WINDOW_HIDDEN);
    // WS_VISIBLE at creation shows the SDL window at once, without a ShowWindow call.
    HWND visible = make(WS_POPUP | WS_VISIBLE, 0, 10, 10, 50, 20, main);
    EXPECT_TRUE(SDL_GetWindowFlags(sdlOf(visible)) & SDL_WINDOW_SHOWN);
    // Destroying the HWND drops its SDL window, so sdlOf gives null again.
    DestroyWindow(tip);
    EXPECT_EQ(sdlOf(tip), nullptr);
}

// An owned popup's SDL window is hidden and kept when the popup is destroyed. The next owned popup
// takes it over, moved and sized to the new one's rectangle (30,40 and 60x70 here).
TEST_F(SdlDisplayTest, APopupsWindowServesTheNextPopupOfItsKind)
{
    HWND main = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 10, 10, 200, 100);
    HWND list = make(WS_POPUP | WS_BORDER | WS_VISIBLE, 0, 10, 10, 50, 20, main);
    // Keeps the SDL window pointer so it can be compared after its HWND is gone.
    SDL_Window* kept = sdlOf(list);
    DestroyWindow(list);
    EXPECT_TRUE(SDL_GetWindowFlags(kept) & SDL_WINDOW_HIDDEN);

    HWND menu = make(WS_POPUP | WS_VISIBLE, 0, 30, 40, 60, 70, main);
    EXPECT_EQ(sdlOf(menu), kept);
    int x, y, cx, cy;
    SDL_GetWindowPosition(kept, &x, &y);
    SDL_GetWindowSize(kept, &cx, &cy);
    // Position and size are compared as one vector so that a failure shows all four numbers.
    EXPECT_EQ((std::vector<int>{x, y, cx, cy}), (std::vector<int>{30, 40, 60, 70}));
    EXPECT_TRUE(SDL_GetWindowFlags(kept) & SDL_WINDOW_SHOWN);

    // Another kind (an unowned popup, a captioned window) is made anew and not kept.
    DestroyWindow(menu);
    HWND splash = make(WS_POPUP | WS_VISIBLE, 0, 10, 10, 50, 20);
    EXPECT_NE(sdlOf(splash), kept);
    // The SDL window ID is compared rather than the pointer, since a new SDL window could be
    // allocated at the address of the freed one.
    const Uint32 mainId = SDL_GetWindowID(sdlOf(main));
    DestroyWindow(main);
    HWND view = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 10, 10, 200, 100);
    EXPECT_NE(SDL_GetWindowID(sdlOf(view)), mainId);
}

TEST_F(SdlDisplayTest, GeometryGoesBothWaysWithoutEcho)
{
    HWND hwnd = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 100, 50, 200, 100);
    int x, y, cx, cy;
    // MoveWindow passes both the position and the size on to the SDL window.
    MoveWindow(hwnd, 120, 60, 240, 110, TRUE);
    SDL_GetWindowPosition(sdlOf(hwnd), &x, &y);
    SDL_GetWindowSize(sdlOf(hwnd), &cx, &cy);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 60);
    EXPECT_EQ(cx, 240);
    EXPECT_EQ(cy, 110);

    // The desktop resized it (the dummy driver keeps what the window was told last).
    SDL_SetWindowSize(sdlOf(hwnd), 300, 200);
    // The log is cleared so that only the WM_SIZE caused by the desktop's event is counted.
    messageLog().clear();
    pushWindowEvent(hwnd, SDL_WINDOWEVENT_SIZE_CHANGED, 300, 200);
    plat::headless::pumpUntilIdle();
    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 200);
    // Exactly one WM_SIZE: taking on the desktop's size does not send it back and raise a second
    // one.
    EXPECT_EQ(messageLog().numbers({WM_SIZE}).size(), 1u);

    // Left to the desktop: centred on the screen, as SDL places it, and both agree.
    HWND placed = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, CW_USEDEFAULT, 0, 200, 100);
    RECT r;
    GetWindowRect(placed, &r);
    SDL_GetWindowPosition(sdlOf(placed), &x, &y);
    EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 200) / 2);
    EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - 100) / 2);
    EXPECT_EQ(x, r.left);
    EXPECT_EQ(y, r.top);
}

TEST_F(SdlDisplayTest, StatesAndTitleFollowTheWindow)
{
    HWND hwnd = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 0, 200, 100);
    // The pump handles creation's queued work first; sizeKinds clears the log anyway before each
    // step.
    plat::headless::pumpUntilIdle();
    // Returns the wParam of every WM_SIZE logged since the last call, then clears the log.
    auto sizeKinds = [] {
        std::vector<WPARAM> kinds;
        for (const auto& m : messageLog().entries())
            if (m.msg == WM_SIZE)
                kinds.push_back(m.wParam);
        messageLog().clear();
        return kinds;
    };
    using Kinds = std::vector<WPARAM>;

    // The desktop's word: minimised, back (to maximised, as it was), restored.
    const struct {
        Uint8 event;
        Kinds sizes;
        bool iconic;
    } desktop[] = {
        {SDL_WINDOWEVENT_MAXIMIZED, Kinds{SIZE_MAXIMIZED}, false},
        {SDL_WINDOWEVENT_MAXIMIZED, Kinds{}, false}, // no news
        {SDL_WINDOWEVENT_MINIMIZED, Kinds{SIZE_MINIMIZED}, true},
        {SDL_WINDOWEVENT_RESTORED, Kinds{SIZE_MAXIMIZED}, false},
        {SDL_WINDOWEVENT_RESTORED, Kinds{SIZE_RESTORED}, false},
    };
    messageLog().clear();
    for (const auto& step : desktop) {
        pushWindowEvent(hwnd, step.event);
        plat::headless::pumpUntilIdle();
        EXPECT_EQ(sizeKinds(), step.sizes) << int(step.event);
        EXPECT_EQ(bool(IsIconic(hwnd)), step.iconic) << int(step.event);
        // A minimised window stays shown to SDL; minimising never hides it.
        EXPECT_FALSE(SDL_GetWindowFlags(sdlOf(hwnd)) & SDL_WINDOW_HIDDEN);
    }

    // The program's word, the same states.
    const struct {
        int command;
        Kinds sizes;
    } program[] = {
        {SW_SHOWMAXIMIZED, Kinds{SIZE_MAXIMIZED}},
        {SW_MINIMIZE, Kinds{SIZE_MINIMIZED}},
        {SW_RESTORE, Kinds{SIZE_MAXIMIZED}},
        {SW_RESTORE, Kinds{SIZE_RESTORED}},
        {SW_SHOWMAXIMIZED, Kinds{SIZE_MAXIMIZED}},
        {SW_SHOWNORMAL, Kinds{SIZE_RESTORED}},
    };
    // ShowWindow sends WM_SIZE right away, so the program's steps need no pump between them.
    for (const auto& step : program) {
        ShowWindow(hwnd, step.command);
        EXPECT_EQ(sizeKinds(), step.sizes) << step.command;
    }

    EXPECT_STREQ(SDL_GetWindowTitle(sdlOf(hwnd)), "sdl test");
    // The title goes to SDL as the same UTF-8 bytes.
    SetWindowTextA(hwnd, "Bild \xC3\xBC");
    EXPECT_STREQ(SDL_GetWindowTitle(sdlOf(hwnd)), "Bild \xC3\xBC");
}

TEST_F(SdlDisplayTest, MouseKeysAndTextBecomeMessages)
{
    HWND hwnd = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 100, 50, 200, 100);
    SetFocus(hwnd);
    plat::headless::pumpUntilIdle();
    // Puts the SDL window at 100,50 so that screen points come from a known origin: motion at
    // 10,20 should give a message point of 110,70.
    SDL_SetWindowPosition(sdlOf(hwnd), 100, 50);

    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(sdlOf(hwnd));
    e.motion.x = 10;
    e.motion.y = 20;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = 1;
    SDL_PushEvent(&e);
    // The same wheel event again with its direction flipped, which should turn +120 into -120.
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_MOUSEWHEEL;
    // The first half notch gives no message. The second completes the notch and gives one
    // WM_MOUSEWHEEL of 120, so three wheel messages are expected in all.
    e.wheel.preciseY = 0.5f; // a touchpad: two halves make one notch
    SDL_PushEvent(&e);
    SDL_PushEvent(&e);
    // A click in a popup's own SDL window reaches the popup.
    HWND popup = make(WS_POPUP | WS_VISIBLE, 0, 300, 200, 50, 20, hwnd);
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = SDL_GetWindowID(sdlOf(popup));
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 5;
    e.button.y = 6;
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);

    std::vector<MSG> seen;
    MSG msg;
    // Takes every queued message and records it before dispatch. TranslateMessage is called as a
    // real loop would call it.
    auto drain = [&] {
        seen.clear();
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            seen.push_back(msg);
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    };
    drain();
    std::vector<MSG> moves, wheels, clicks;
    for (const MSG& m : seen) {
        // Only moves to the main window are counted.
        if (m.message == WM_MOUSEMOVE && m.hwnd == hwnd)
            moves.push_back(m);
        if (m.message == WM_MOUSEWHEEL)
            wheels.push_back(m);
        if (m.message == WM_LBUTTONDOWN)
            clicks.push_back(m);
    }
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].hwnd, popup);
    EXPECT_EQ(clicks[0].lParam, MAKELPARAM(5, 6));
    POINT pt;
    GetCursorPos(&pt);
    EXPECT_EQ(pt.x, 305);
    EXPECT_EQ(pt.y, 206);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(LOWORD(moves[0].lParam), 10);
    EXPECT_EQ(HIWORD(moves[0].lParam), 20);
    EXPECT_EQ(moves[0].pt.x, 110);
    EXPECT_EQ(moves[0].pt.y, 70);
    ASSERT_EQ(wheels.size(), 3u);
    EXPECT_EQ(short(HIWORD(wheels[0].wParam)), 120);
    EXPECT_EQ(short(HIWORD(wheels[1].wParam)), -120);
    EXPECT_EQ(short(HIWORD(wheels[2].wParam)), 120);

    // A key with its text: the text rides with the key, one WM_CHAR per UTF-8 byte.
    pushKey(SDL_KEYDOWN, SDLK_e, SDL_SCANCODE_E);
    pushText("\xC3\xA9");
    pushKey(SDL_KEYUP, SDLK_e, SDL_SCANCODE_E);
    // Text with no key event of its own should still become a WM_CHAR, after the key's WM_KEYUP.
    pushText("x"); // an input method's text, without a key
    messageLog().clear();
    drain();
    std::vector<std::pair<UINT, WPARAM>> keys;
    for (const auto& m : messageLog().entries())
        if (m.msg == WM_KEYDOWN || m.msg == WM_KEYUP || m.msg == WM_CHAR)
            keys.emplace_back(m.msg, m.wParam);
    const std::vector<std::pair<UINT, WPARAM>> expected{
        {WM_KEYDOWN, 'E'}, {WM_CHAR, 0xC3}, {WM_CHAR, 0xA9}, {WM_KEYUP, 'E'}, {WM_CHAR, 'x'}};
    EXPECT_EQ(keys, expected);
}

// SDL keeps one point for all of its windows and can name the window under the pointer with the
// point it had in another (a tip hidden while a click on it was on its way): a mouse event made of
// an X event takes the place on the screen that the server gave with it. One made of no pointer
// event of the server keeps the point in the window it names.
TEST_F(SdlDisplayTest, AMouseEventTakesTheServersPlaceOnTheScreen)
{
    HWND hwnd = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 100, 50, 200, 100);
    plat::headless::pumpUntilIdle();
    SDL_SetWindowPosition(sdlOf(hwnd), 100, 50);
    const Uint32 id = SDL_GetWindowID(sdlOf(hwnd));
    // Queues an SDL_SYSWMEVENT that wraps an X event, with the root coordinates filled in for the
    // pointer event types. A KeyPress carries no root point.
    auto pushX = [](int type, int x, int y) {
        SDL_SysWMmsg msg{};
        msg.subsystem = SDL_SYSWM_X11;
        XEvent& event = msg.msg.x11.event;
        event.type = type;
        if (type == MotionNotify)
            event.xmotion.x_root = x, event.xmotion.y_root = y;
        else if (type == ButtonPress || type == ButtonRelease)
            event.xbutton.x_root = x, event.xbutton.y_root = y;
        else if (type == EnterNotify || type == LeaveNotify)
            event.xcrossing.x_root = x, event.xcrossing.y_root = y;
        SDL_Event e{};
        e.type = SDL_SYSWMEVENT;
        e.syswm.msg = &msg;
        SDL_PushEvent(&e);
    };
    struct Case {
        const char* what;
        int xType;
        Uint32 sdlType;
        UINT message;
        POINT expected;
    };
    const Case cases[] = {
        {"a move as the pointer crossed into the window", EnterNotify, SDL_MOUSEMOTION, WM_MOUSEMOVE, {131, 76}},
        {"a move as it left a tip", LeaveNotify, SDL_MOUSEMOTION, WM_MOUSEMOVE, {131, 76}},
        {"a move", MotionNotify, SDL_MOUSEMOTION, WM_MOUSEMOVE, {132, 77}},
        {"a press", ButtonPress, SDL_MOUSEBUTTONDOWN, WM_LBUTTONDOWN, {133, 78}},
        {"a release", ButtonRelease, SDL_MOUSEBUTTONUP, WM_LBUTTONUP, {134, 79}},
        {"a move of no pointer event", KeyPress, SDL_MOUSEMOTION, WM_MOUSEMOVE, {140, 67}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The X event goes first and SDL's mouse event of the same point after it, as SDL delivers
        // them.
        pushX(c.xType, c.expected.x, c.expected.y);
        SDL_Event e{};
        e.type = c.sdlType;
        // What SDL made of it: the point the pointer had in the tip, in the main window.
        if (c.sdlType == SDL_MOUSEMOTION) {
            e.motion.windowID = id;
            e.motion.x = 40, e.motion.y = 17;
        } else {
            e.button.windowID = id;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = c.sdlType == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = 40, e.button.y = 17;
        }
        SDL_PushEvent(&e);
        bool told = false;
        MSG msg;
        // Every queued message is searched for the expected one. Its lParam must be the server's
        // point less the window origin; for 131,76 that is 31,26, not SDL's 40,17.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            told |= msg.hwnd == hwnd && msg.message == c.message && msg.pt.x == c.expected.x &&
                msg.pt.y == c.expected.y && msg.lParam == MAKELPARAM(c.expected.x - 100, c.expected.y - 50);
            DispatchMessageA(&msg);
        }
        EXPECT_TRUE(told) << "the window was not told of the point";
        POINT cursor;
        GetCursorPos(&cursor);
        EXPECT_EQ(cursor.x, c.expected.x);
        EXPECT_EQ(cursor.y, c.expected.y);
    }
}

TEST_F(SdlDisplayTest, FocusLostCancelsModesAndReleasesKeys)
{
    HWND hwnd = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 0, 200, 100);
    SetFocus(hwnd);
    // Capture and a held Ctrl are what a real loss of focus has to undo.
    SetCapture(hwnd);
    pushKey(SDL_KEYDOWN, SDLK_LCTRL, SDL_SCANCODE_LCTRL);
    plat::headless::pumpUntilIdle();
    ASSERT_LT(GetKeyState(VK_CONTROL), 0);

    // Focus moving between our own windows in one pump is no loss, nor is it when a popup (a
    // menu) takes the focus, as SDL gives it where no window manager runs; the popup stays
    // inactive.
    HWND menu = make(WS_POPUP | WS_VISIBLE, 0, 10, 10, 50, 20, hwnd);
    plat::headless::pumpUntilIdle();
    // Focus lost and regained within one pump, whether by the main window or by its menu popup.
    // Neither should raise WM_CANCELMODE or WM_ACTIVATE, Ctrl stays down, and the main window
    // stays active.
    for (HWND gaining : {hwnd, menu}) {
        messageLog().clear();
        pushWindowEvent(hwnd, SDL_WINDOWEVENT_FOCUS_LOST);
        pushWindowEvent(gaining, SDL_WINDOWEVENT_FOCUS_GAINED);
        plat::headless::pumpUntilIdle();
        EXPECT_TRUE(messageLog().numbers({WM_CANCELMODE, WM_ACTIVATE}).empty());
        EXPECT_LT(GetKeyState(VK_CONTROL), 0);
        EXPECT_EQ(GetActiveWindow(), hwnd);
    }
    pushWindowEvent(menu, SDL_WINDOWEVENT_FOCUS_LOST); // the menu went: no loss either
    pushWindowEvent(hwnd, SDL_WINDOWEVENT_FOCUS_GAINED);
    plat::headless::pumpUntilIdle();
    EXPECT_TRUE(messageLog().numbers({WM_CANCELMODE}).empty());

    // A loss with no gain after it is real. It should send one WM_CANCELMODE and release Ctrl in
    // both the queued and the async key state.
    pushWindowEvent(hwnd, SDL_WINDOWEVENT_FOCUS_LOST);
    plat::headless::pumpUntilIdle();
    EXPECT_EQ(messageLog().numbers({WM_CANCELMODE}).size(), 1u);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
    EXPECT_GE(GetAsyncKeyState(VK_CONTROL), 0);
    ReleaseCapture();
}

TEST_F(SdlDisplayTest, PointerLeavingUnderCaptureIsOneMove)
{
    HWND hwnd = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 100, 50, 200, 100);
    // The pump lets the cursor move reach SDL, so SDL_GetGlobalMouseState reads the point that a
    // leave under capture should report.
    SetCursorPos(150, 80);
    plat::headless::pumpUntilIdle();
    int x, y;
    SDL_GetGlobalMouseState(&x, &y);
    // Pumps, then returns the number of WM_MOUSEMOVE messages logged and clears the log.
    auto moves = [] {
        plat::headless::pumpUntilIdle();
        const size_t n = messageLog().numbers({WM_MOUSEMOVE}).size();
        messageLog().clear();
        return n;
    };
    messageLog().clear();
    pushWindowEvent(hwnd, SDL_WINDOWEVENT_LEAVE);
    EXPECT_EQ(moves(), 0u) << "no capture: nothing watches the pointer";

    SetCapture(hwnd);
    // A leave followed by an enter in the same pump means the pointer moved onto another of our
    // windows, so no move is made.
    pushWindowEvent(hwnd, SDL_WINDOWEVENT_LEAVE);
    pushWindowEvent(hwnd, SDL_WINDOWEVENT_ENTER);
    EXPECT_EQ(moves(), 0u) << "it went from one of our windows to another";

    // A leave with no enter after it under capture makes one move to the point SDL reports.
    pushWindowEvent(hwnd, SDL_WINDOWEVENT_LEAVE);
    EXPECT_EQ(moves(), 1u);
    POINT pt;
    GetCursorPos(&pt);
    EXPECT_EQ(pt.x, x);
    EXPECT_EQ(pt.y, y);
    ReleaseCapture();
}

TEST_F(SdlDisplayTest, CloseEventClosesTheWindow)
{
    HWND hwnd = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 0, 200, 100);
    SDL_Window* window = sdlOf(hwnd);
    const Uint32 id = SDL_GetWindowID(window);
    // The SDL close request becomes WM_CLOSE. The window is then destroyed and its SDL ID no
    // longer resolves.
    pushWindowEvent(hwnd, SDL_WINDOWEVENT_CLOSE);
    plat::headless::pumpUntilIdle();
    EXPECT_EQ(messageLog().numbers({WM_CLOSE}).size(), 1u);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
}

TEST_F(SdlDisplayTest, PresentsWhatWasPainted)
{
    HWND hwnd = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 0, 64, 32);
    plat::headless::pumpUntilIdle();
    // The fill goes into the window's DC; the pump is what carries it to the SDL surface.
    fill(hwnd, RECT{4, 4, 20, 12}, RGB(255, 0, 0));
    plat::headless::pumpUntilIdle();
    EXPECT_EQ(shownPixel(hwnd, 5, 5), RGB(255, 0, 0));
    EXPECT_EQ(shownPixel(hwnd, 30, 20), RGB(255, 255, 255));
}

TEST_F(SdlDisplayTest, CaretBlinksInvertedOverTheCopyOnly)
{
    // The manual clock drives the caret's blink timer, so blink phases change only when the test
    // advances it.
    vnt::test::ManualClock clock;
    HWND hwnd = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 0, 64, 32);
    plat::headless::pumpUntilIdle();
    // A 2x10 caret at 5,5 covers x 5 to 6 and y 5 to 14, so (6,14) is its last pixel and (7,6)
    // lies just outside it.
    ASSERT_TRUE(CreateCaret(hwnd, nullptr, 2, 10));
    SetCaretPos(5, 5);
    ShowCaret(hwnd);
    plat::headless::pumpUntilIdle();
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    EXPECT_EQ(shownPixel(hwnd, 6, 14), black);
    EXPECT_EQ(shownPixel(hwnd, 7, 6), white) << "two pixels wide";
    HDC dc = GetDC(hwnd);
    // The caret is inverted over the surface copy only; the window's own pixels stay white.
    EXPECT_EQ(GetPixel(dc, 6, 14), white) << "never drawn into the window";
    ReleaseDC(hwnd, dc);

    const UINT blink = GetCaretBlinkTime();
    clock.advance(blink);
    plat::headless::pumpUntilIdle();
    EXPECT_EQ(shownPixel(hwnd, 6, 6), white) << "off";
    clock.advance(blink);
    plat::headless::pumpUntilIdle();
    EXPECT_EQ(shownPixel(hwnd, 6, 6), black) << "on again";

    // Moved in its off phase: shown at once, in its new place only.
    clock.advance(blink);
    plat::headless::pumpUntilIdle();
    // Moved while in its off phase, the caret is drawn at once at 20,5, and nothing is left at
    // 5,5.
    SetCaretPos(20, 5);
    plat::headless::pumpUntilIdle();
    EXPECT_EQ(shownPixel(hwnd, 20, 5), black);
    EXPECT_EQ(shownPixel(hwnd, 5, 5), white);

    // A paint under it keeps it inverted over the new pixels.
    fill(hwnd, RECT{0, 0, 64, 32}, RGB(255, 0, 0));
    plat::headless::pumpUntilIdle();
    // Inverting red gives cyan (0,255,255) inside the caret, while 22,14 is outside it and stays
    // red.
    EXPECT_EQ(shownPixel(hwnd, 21, 14), RGB(0, 255, 255));
    EXPECT_EQ(shownPixel(hwnd, 22, 14), RGB(255, 0, 0));

    HideCaret(hwnd);
    plat::headless::pumpUntilIdle();
    EXPECT_EQ(shownPixel(hwnd, 20, 5), RGB(255, 0, 0));
    DestroyCaret();
}

TEST_F(SdlDisplayTest, ALockedWindowIsNotPresented)
{
    HWND hwnd = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 0, 64, 32);
    plat::headless::pumpUntilIdle();
    fill(hwnd, RECT{0, 0, 8, 8}, RGB(0, 0, 255));
    // While the window is locked, the pump leaves its blue fill off the surface, which still shows
    // the white it had.
    ASSERT_TRUE(LockWindowUpdate(hwnd));
    plat::headless::pumpUntilIdle();
    EXPECT_EQ(shownPixel(hwnd, 0, 0), RGB(255, 255, 255)) << "held";
    ASSERT_TRUE(LockWindowUpdate(nullptr));
    plat::headless::pumpUntilIdle();
    HDC dc = GetDC(hwnd);
    EXPECT_EQ(shownPixel(hwnd, 0, 0), GetPixel(dc, 0, 0)) << "shown once unlocked";
    ReleaseDC(hwnd, dc);
}

TEST_F(SdlDisplayTest, AnimatedCursorStepsAndGoesWithItsHandle)
{
    vnt::test::ManualClock clock;
    make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 0, 64, 32);
    plat::gdi::IconRecord record;
    record.isIcon = false;
    // Three 2x2 frames of solid colour, each with an all-zero mask.
    for (uint32_t c : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu})
        record.frames.push_back(plat::gdi::IconFrame{2, 2, std::vector<uint32_t>(4, c), std::vector<uint8_t>(4, 0), true});
    // The sequence plays frames 0, 2, 1, and cursorStep reports the place in this sequence. One
    // cycle lasts 100 + 200 + 100 = 400 ms.
    record.sequence = {0, 2, 1};
    record.rates = {6, 12, 6}; // 100, 200 and 100 ms
    HCURSOR cursor = plat::gdi::makeIcon(record);
    ASSERT_NE(cursor, nullptr);
    auto* desktop = plat::sdl::sdlDisplay();

    SetCursor(cursor);
    plat::headless::pumpUntilIdle();
    EXPECT_TRUE(desktop->keepsCursorFor(cursor));
    const struct {
        uint64_t advance;
        size_t step;
    } steps[] = {{99, 0}, {1, 1}, {199, 1}, {1, 2}, {100, 0}, {400 * 10 + 250, 1}};
    for (const auto& s : steps) {
        clock.advance(s.advance);
        plat::headless::pumpUntilIdle();
        EXPECT_EQ(desktop->cursorStep(), s.step) << s.advance;
    }
    SetCursor(cursor); // again, as with every move: the animation goes on
    plat::headless::pumpUntilIdle();
    EXPECT_EQ(desktop->cursorStep(), 1u);

    // Switching to the arrow first takes the animated cursor out of use before it is destroyed.
    // After that the desktop keeps nothing for its handle.
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    ASSERT_TRUE(DestroyCursor(cursor));
    EXPECT_FALSE(desktop->keepsCursorFor(cursor));
}

TEST_F(SdlDisplayTest, AStreamOfMessagesDoesNotFreezeTheScreen)
{
    HWND hwnd = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 0, 64, 32);
    plat::headless::pumpUntilIdle();
    fill(hwnd, RECT{0, 0, 8, 8}, RGB(0, 0, 255));
    // The thread is never idle: a message always waits when it looks.
    std::this_thread::sleep_for(std::chrono::milliseconds(110));
    PostMessageA(hwnd, WM_APP, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
    EXPECT_EQ(shownPixel(hwnd, 0, 0), RGB(0, 0, 255));
}

TEST_F(SdlDisplayTest, AnotherThreadsPostEndsTheWait)
{
    // The pump's own bound a minute long: a post that only that bound noticed would take that long.
    vntTestSetPumpSliceMs(60000);
    struct Restore {
        // The destructor puts the slice back on every exit, including an ASSERT failure's early
        // return.
        ~Restore() { vntTestSetPumpSliceMs(0); }
    } restore;
    HWND hwnd = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 0, 64, 32);
    plat::headless::pumpUntilIdle();
    const auto start = std::chrono::steady_clock::now();
    // Another thread posts 20 ms in, while the main thread is blocked in GetMessageA.
    std::thread poster([hwnd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostMessageA(hwnd, WM_APP, 0, 0);
    });
    MSG msg;
    do
        ASSERT_GT(GetMessageA(&msg, nullptr, 0, 0), 0);
    while (msg.message != WM_APP);
    poster.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST_F(SdlDisplayTest, ClipboardTextReachesTheDesktop)
{
    HWND hwnd = make(WS_OVERLAPPEDWINDOW, 0, 0, 0, 64, 32);
    auto publish = [&](const char* bytes) {
        ASSERT_TRUE(OpenClipboard(hwnd));
        EmptyClipboard();
        // The memory holds the bytes and their terminator, as CF_TEXT expects.
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, std::strlen(bytes) + 1);
        std::memcpy(GlobalLock(mem), bytes, std::strlen(bytes) + 1);
        GlobalUnlock(mem);
        SetClipboardData(CF_TEXT, mem);
        CloseClipboard();
    };
    // Copies SDL's clipboard text and frees SDL's buffer; null gives an empty string.
    auto desktopText = [] {
        char* text = SDL_GetClipboardText();
        std::string copy = text ? text : "";
        SDL_free(text);
        return copy;
    };
    // 0xFF is never valid UTF-8 and the trailing 0xC3 is cut short, so each becomes U+FFFD (EF BF
    // BD).
    publish("a\xFF\xC3");
    EXPECT_EQ(desktopText(), "a\xEF\xBF\xBD\xEF\xBF\xBD"); // stray bytes as U+FFFD
    publish("abc");
    EXPECT_EQ(desktopText(), "abc");

    // Another program copied: its text is what CF_TEXT holds now.
    SDL_SetClipboardText("from elsewhere");
    // The update event is what makes the back end read SDL's clipboard text into CF_TEXT.
    SDL_Event e{};
    e.type = SDL_CLIPBOARDUPDATE;
    SDL_PushEvent(&e);
    plat::headless::pumpUntilIdle();
    ASSERT_TRUE(OpenClipboard(hwnd));
    HANDLE data = GetClipboardData(CF_TEXT);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(data)), "from elsewhere");
    GlobalUnlock(data);
    CloseClipboard();
}

} // namespace
