/*
 * Tests of how the headless platform routes synthetic mouse input. Each test builds an
 * InputRecorder and its windows, then drives moves, presses and keys through plat::headless. It
 * pumps the queue and reads back the recorded messages with rec.only or rec.numbers. Clearing
 * rec.seen before the action and pumping before the check keeps earlier messages out of the
 * counts. The tests cover capture, double clicks, hit codes, pass-through windows, click
 * activation, cursor position, move coalescing, window regions and delivery to the thread that
 * owns a window.
 */
#include "InputTestSupport.h"

#include "plat/paint.h"
#include "plat/region.h"
#include "testsupport/ManualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using plat::headless::click;
using plat::headless::mouseMove;
using vnt::test::InputRecorder;
using vnt::test::Seen;

namespace {

// Under capture every move goes to a, even over other windows, in a's client coordinates: (205, 5)
// minus a's origin (10, 10) gives (195, -5), and (250, 50) gives 240. Each move yields a hit test
// and a move, so two moves give four messages and no WM_SETCURSOR.
TEST(Mouse, CaptureTakesEveryMoveAsClientMessages)
{
    InputRecorder rec;
    HWND top = rec.window(RECT{0, 0, 400, 200});
    HWND a = rec.window(RECT{10, 10, 110, 110}, top);
    HWND b = rec.window(RECT{200, 10, 300, 110}, top);
    SetActiveWindow(top);
    EXPECT_EQ(SetCapture(a), nullptr);
    EXPECT_EQ(GetCapture(), a);
    rec.seen.clear();
    mouseMove(205, 5); // over top, right of and above a
    rec.pump();
    mouseMove(250, 50); // over b
    rec.pump();
    auto moves = rec.only({WM_MOUSEMOVE, WM_NCHITTEST, WM_SETCURSOR});
    ASSERT_EQ(moves.size(), 4u);
    for (const Seen& s : moves)
        EXPECT_EQ(s.hwnd, a);
    EXPECT_EQ(moves[0].msg, UINT(WM_NCHITTEST));
    EXPECT_EQ(moves[1].msg, UINT(WM_MOUSEMOVE));
    EXPECT_EQ(GET_X_LPARAM(moves[1].lParam), 195);
    EXPECT_EQ(GET_Y_LPARAM(moves[1].lParam), -5);
    EXPECT_EQ(GET_X_LPARAM(moves[3].lParam), 240);
    // The point lies in b, so WindowFromPoint does not follow the capture.
    EXPECT_EQ(WindowFromPoint(POINT{250, 50}), b);

    rec.seen.clear();
    // SetCapture returns the holder it replaces, and that holder is told by WM_CAPTURECHANGED with
    // the new holder in lParam.
    EXPECT_EQ(SetCapture(b), a);
    auto changed = rec.only({WM_CAPTURECHANGED});
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].hwnd, a);
    EXPECT_EQ(changed[0].lParam, LPARAM(b));
    rec.seen.clear();
    // A release tells the holder with a zero lParam, since no window takes the capture.
    EXPECT_TRUE(ReleaseCapture());
    changed = rec.only({WM_CAPTURECHANGED});
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].hwnd, b);
    EXPECT_EQ(changed[0].lParam, 0);
    EXPECT_EQ(GetCapture(), nullptr);

    SetCapture(b);
    // Destroying the holder ends the capture.
    DestroyWindow(b);
    EXPECT_EQ(GetCapture(), nullptr);
}

// A double click needs a class that asks for one, a short gap and a near point. Only the second
// press of a pair becomes WM_LBUTTONDBLCLK, so a third press counts as a fresh WM_LBUTTONDOWN.
TEST(Mouse, DoubleClicks)
{
    struct Case {
        const char* name;
        const char* cls;
        uint64_t gapMs;
        int dx;
        int clicks;
        std::vector<UINT> expected;
    } cases[] = {
        {"quick and close", InputRecorder::kDoubleClicks, 200, 1, 2,
            {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
        {"too slow", InputRecorder::kDoubleClicks, 600, 1, 2,
            {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {"too far", InputRecorder::kDoubleClicks, 200, 5, 2,
            {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {"class without double clicks", InputRecorder::kPlain, 200, 1, 2,
            {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {"a third starts over", InputRecorder::kDoubleClicks, 200, 0, 3,
            {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
    };
    // The clock is shared by all cases and moved only by hand, so each click's time is set
    // exactly.
    vnt::test::ManualClock clock;
    for (const Case& c : cases) {
        InputRecorder rec;
        HWND hwnd = rec.window(RECT{0, 0, 100, 100}, nullptr, 0, 0, c.cls);
        SetActiveWindow(hwnd);
        // A second between cases keeps a case's first click from pairing with the previous case's
        // last one.
        clock.advance(1000);
        for (int i = 0; i < c.clicks; ++i) {
            if (i)
                clock.advance(c.gapMs);
            // Each click lies dx further right: in "too far" the presses land at x 50 and 55.
            click(50 + i * c.dx, 50, 0);
            rec.pump(); // events take the time they are given
        }
        EXPECT_EQ(rec.numbers({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}), c.expected) << c.name;
        auto buttons = rec.only({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
        // The first press, plain or double, carries the left button in wParam.
        EXPECT_EQ(buttons[0].wParam, WPARAM(MK_LBUTTON)) << c.name;
    }
}

// WM_SETCURSOR carries the window under the pointer in wParam, and in lParam the hit code in the
// low word and the triggering message in the high word. The move's lParam packs (30, 40) as 30 |
// 40 << 16.
TEST(Mouse, SetCursorCarriesTheHitCodeAndTheMouseMessage)
{
    InputRecorder rec;
    HWND hwnd = rec.window(RECT{0, 0, 100, 100});
    SetActiveWindow(hwnd);
    rec.seen.clear();
    mouseMove(30, 40);
    rec.pump();
    auto seen = rec.only({WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(GET_X_LPARAM(seen[0].lParam), 30);
    EXPECT_EQ(seen[1].wParam, WPARAM(hwnd));
    EXPECT_EQ(seen[1].lParam, LPARAM(HTCLIENT | WM_MOUSEMOVE << 16));
    EXPECT_EQ(seen[2].lParam, LPARAM(30 | 40 << 16));
}

// Answering the hit test with any border code from HTLEFT to HTBOTTOMRIGHT turns moves and presses
// into their non-client forms, with the code in wParam.
TEST(Mouse, OtherHitCodesGiveNonClientMessages)
{
    InputRecorder rec;
    HWND hwnd = rec.window(RECT{0, 0, 100, 100});
    SetActiveWindow(hwnd);
    for (LRESULT hit = HTLEFT; hit <= HTBOTTOMRIGHT; ++hit) {
        rec.answer(hwnd, WM_NCHITTEST, hit);
        rec.seen.clear();
        // The hit code doubles as x, and the click lands at y 8 rather than 7, so each step moves
        // the pointer. The click thus brings its own WM_NCMOUSEMOVE, giving two in the expected
        // list.
        mouseMove(int(hit), 7);
        rec.pump();
        click(int(hit), 8);
        rec.pump();
        EXPECT_EQ(rec.numbers({WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_NCMOUSEMOVE, WM_NCLBUTTONDOWN, WM_NCLBUTTONUP}),
            (std::vector<UINT>{WM_NCMOUSEMOVE, WM_NCMOUSEMOVE, WM_NCLBUTTONDOWN, WM_NCLBUTTONUP}))
            << hit;
        auto nc = rec.only({WM_NCMOUSEMOVE});
        ASSERT_FALSE(nc.empty());
        EXPECT_EQ(nc[0].wParam, WPARAM(hit));
        EXPECT_EQ(nc[0].lParam, LPARAM(int(hit) | 7 << 16));
    }
}

// An HTTRANSPARENT answer passes the point to the window below, and a disabled child passes it to
// its parent.
TEST(Mouse, TransparentWindowsAndDisabledChildrenPassThePointOn)
{
    InputRecorder rec;
    HWND top = rec.window(RECT{0, 0, 300, 300});
    HWND glass = rec.window(RECT{0, 0, 100, 100}, top); // above low, made before it
    HWND low = rec.window(RECT{0, 0, 100, 100}, top);
    HWND off = rec.window(RECT{150, 150, 200, 200}, top, WS_DISABLED);
    SetActiveWindow(top);
    rec.answer(glass, WM_NCHITTEST, HTTRANSPARENT);
    rec.seen.clear();
    click(50, 50);
    click(160, 160);
    rec.pump();
    auto downs = rec.only({WM_LBUTTONDOWN});
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].hwnd, low);
    EXPECT_EQ(downs[1].hwnd, top);
    // The press at (160, 160) reaches top with top's client coordinates, the same as the screen's
    // since top sits at the origin.
    EXPECT_EQ(downs[1].lParam, LPARAM(160 | 160 << 16));
    EXPECT_EQ(WindowFromPoint(POINT{160, 160}), top);
    EXPECT_EQ(WindowFromPoint(POINT{50, 50}), glass); // no hit test asked
    (void)off;

    // A disabled top-level window takes no input and lets none through; the search of
    // WindowFromPoint passes it by.
    HWND blocked = rec.window(RECT{250, 250, 350, 350}, nullptr, WS_DISABLED);
    // The click lands only in the disabled top-level window's area beyond top (300..350), so
    // nothing receives it.
    rec.seen.clear();
    click(260, 260);
    rec.pump();
    EXPECT_TRUE(rec.only({WM_LBUTTONDOWN, WM_NCHITTEST}).empty());
    EXPECT_EQ(WindowFromPoint(POINT{260, 260}), top);
    (void)blocked;
}

// The WM_MOUSEACTIVATE answer decides separately whether the window activates and whether the
// press is delivered.
TEST(Mouse, AClickActivatesUnlessTheWindowEatsIt)
{
    InputRecorder rec;
    HWND first = rec.window(RECT{0, 0, 100, 100});
    HWND second = rec.window(RECT{200, 0, 300, 100});
    SetActiveWindow(first);
    struct Case {
        LRESULT answer;
        bool activates;
        bool clickArrives;
    } cases[] = {
        {MA_ACTIVATE, true, true},
        {MA_ACTIVATEANDEAT, true, false},
        {MA_NOACTIVATE, false, true},
        {MA_NOACTIVATEANDEAT, false, false},
    };
    for (const Case& c : cases) {
        // Each case starts with first active, so the click on second is always a change of
        // activation.
        SetActiveWindow(first);
        rec.answer(second, WM_MOUSEACTIVATE, c.answer);
        rec.seen.clear();
        click(250, 50);
        rec.pump();
        EXPECT_EQ(GetActiveWindow() == second, c.activates) << c.answer;
        EXPECT_EQ(!rec.only({WM_LBUTTONDOWN}).empty(), c.clickArrives) << c.answer;
        auto asked = rec.only({WM_MOUSEACTIVATE});
        ASSERT_EQ(asked.size(), 1u);
        // The activation query carries the hit code and the pressing message, packed like
        // WM_SETCURSOR's lParam.
        EXPECT_EQ(asked[0].lParam, LPARAM(HTCLIENT | WM_LBUTTONDOWN << 16));
        if (c.activates) {
            auto activation = rec.only({WM_ACTIVATE});
            // Two WM_ACTIVATE messages are seen, one for the window losing activation and one for
            // second. The second one carries WA_CLICKACTIVE.
            ASSERT_EQ(activation.size(), 2u);
            EXPECT_EQ(LOWORD(activation[1].wParam), WA_CLICKACTIVE);
        }
    }
}

// Controls that track the pointer over them hold the capture while it is there, also in a window
// that is not active: a press on one still activates its window, and the next key goes there. A
// captured press activates the window it lands in, as a window manager's click does: a click in
// another window closes the active window's open drop-down list, which holds the capture, and the
// next key goes to the window clicked. A press on a popup that never activates activates nothing.
TEST(Mouse, AClickOnTheCaptureHolderActivatesItsWindowForTheKeys)
{
    InputRecorder rec;
    HWND first = rec.window(RECT{0, 0, 100, 100});
    HWND second = rec.window(RECT{200, 0, 300, 100});
    HWND tracker = rec.window(RECT{10, 10, 60, 60}, second);
    HWND list = rec.window(RECT{70, 70, 90, 90}, first);
    // The popup is told never to activate. In the "on a popup" case, first stays active after the
    // popup takes the press.
    HWND popup = rec.window(RECT{400, 0, 450, 50}, first, WS_POPUP, WS_EX_TOOLWINDOW);
    rec.answer(popup, WM_MOUSEACTIVATE, MA_NOACTIVATEANDEAT);
    struct Case {
        const char* name;
        HWND capture;
        POINT at;
        HWND clicked; // the window whose WM_LBUTTONDOWN the click is
        HWND active; // after the click, and the key's window
    } cases[] = {
        {"no capture", nullptr, {220, 20}, tracker, second},
        {"on the tracker", tracker, {220, 20}, tracker, second},
        {"elsewhere", tracker, {50, 50}, tracker, first},
        {"in another window", list, {220, 20}, list, second},
        {"on a popup", popup, {420, 20}, popup, first},
    };
    for (const Case& c : cases) {
        SetActiveWindow(first);
        if (c.capture)
            SetCapture(c.capture);
        rec.seen.clear();
        click(int(c.at.x), int(c.at.y));
        rec.pump();
        // The capture is dropped before the key, so the key shows which window activation left in
        // charge. The next case also starts without capture.
        ReleaseCapture();
        plat::headless::keyPress(VK_ESCAPE);
        rec.pump();
        auto clicks = rec.only({WM_LBUTTONDOWN});
        ASSERT_EQ(clicks.size(), 1u) << c.name;
        EXPECT_EQ(clicks[0].hwnd, c.clicked) << c.name;
        EXPECT_EQ(GetActiveWindow(), c.active) << c.name;
        auto keys = rec.only({WM_KEYDOWN});
        ASSERT_EQ(keys.size(), 1u) << c.name;
        EXPECT_EQ(keys[0].hwnd, c.active) << c.name;
    }
}

TEST(Mouse, CursorPositionAndSetCursorPos)
{
    InputRecorder rec;
    HWND hwnd = rec.window(RECT{0, 0, 100, 100});
    SetActiveWindow(hwnd);
    rec.seen.clear();
    // Setting the position also queues one WM_MOUSEMOVE at that point.
    EXPECT_TRUE(SetCursorPos(12, 34));
    POINT pt{};
    EXPECT_TRUE(GetCursorPos(&pt));
    EXPECT_EQ(pt.x, 12);
    EXPECT_EQ(pt.y, 34);
    rec.pump();
    auto moves = rec.only({WM_MOUSEMOVE});
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].lParam, LPARAM(12 | 34 << 16));

    // The keys and buttons held come along in wParam.
    rec.seen.clear();
    plat::headless::key(VK_SHIFT, true);
    plat::headless::key(VK_CONTROL, true);
    // Button 1 shows as MK_RBUTTON in wParam.
    plat::headless::mouseButton(1, true);
    mouseMove(13, 34);
    // The button and keys are let go before the pump, yet the move still reports them. The state
    // is taken when the move is made, not when it is read.
    plat::headless::mouseButton(1, false);
    plat::headless::key(VK_CONTROL, false);
    plat::headless::key(VK_SHIFT, false);
    rec.pump();
    moves = rec.only({WM_MOUSEMOVE});
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].wParam, WPARAM(MK_SHIFT | MK_CONTROL | MK_RBUTTON));
}

TEST(Mouse, PendingMovesToOneWindowCoalesce)
{
    InputRecorder rec;
    HWND hwnd = rec.window(RECT{0, 0, 100, 100});
    SetActiveWindow(hwnd);
    rec.seen.clear();
    // Five moves queued before one pump merge into a single move at the last point, (5, 5).
    for (int x = 1; x <= 5; ++x)
        mouseMove(x, x);
    rec.pump();
    auto moves = rec.only({WM_MOUSEMOVE});
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].lParam, LPARAM(5 | 5 << 16));
}

TEST(Mouse, ARoundWindowRegionLetsTheCornersThrough)
{
    InputRecorder rec;
    HWND below = rec.window(RECT{0, 0, 100, 100});
    // round is made after below and lies above it. The elliptical region leaves the corner point
    // (3, 3) outside round, while (50, 50) falls inside it.
    HWND round = rec.window(RECT{0, 0, 100, 100});
    SetWindowRgn(round, CreateEllipticRgn(0, 0, 100, 100), FALSE);
    SetActiveWindow(below);
    rec.seen.clear();
    click(3, 3);
    click(50, 50);
    rec.pump();
    auto downs = rec.only({WM_LBUTTONDOWN});
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].hwnd, below);
    EXPECT_EQ(downs[1].hwnd, round);
    EXPECT_EQ(WindowFromPoint(POINT{3, 3}), below);
}

TEST(Mouse, TheDefaultHitTestTellsClientFromBorder)
{
    InputRecorder rec;
    // With WS_BORDER, the outermost pixel on each side is border: (10, 10) and (109, 50) hit
    // HTBORDER, while (11, 11) is already client. The right edge 110 is exclusive.
    HWND hwnd = rec.window(RECT{10, 10, 110, 110}, nullptr, WS_BORDER);
    SetActiveWindow(hwnd);
    struct Case {
        POINT at;
        UINT msg;
        WPARAM hit;
    } cases[] = {
        {{10, 10}, WM_NCMOUSEMOVE, HTBORDER},
        {{109, 50}, WM_NCMOUSEMOVE, HTBORDER},
        {{11, 11}, WM_MOUSEMOVE, 0},
    };
    for (const Case& c : cases) {
        rec.seen.clear();
        mouseMove(c.at.x, c.at.y);
        rec.pump();
        auto moves = rec.only({WM_MOUSEMOVE, WM_NCMOUSEMOVE});
        ASSERT_EQ(moves.size(), 1u) << c.at.x;
        EXPECT_EQ(moves[0].msg, c.msg) << c.at.x;
        EXPECT_EQ(moves[0].wParam, c.hit) << c.at.x;
    }
    // A point outside the window gets HTNOWHERE from the default hit test.
    EXPECT_EQ(SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM(500, 500)), HTNOWHERE);
}

// Points to the test's POINT and is set before the worker starts. The window procedure on the
// worker thread writes the click into it.
std::atomic<POINT*> g_workerClick{nullptr};

LRESULT CALLBACK workerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_LBUTTONDOWN) {
        *g_workerClick.load() = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Ending the worker's message loop lets the test's join return.
        PostQuitMessage(0);
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST(Mouse, EventsGoToTheThreadThatOwnsTheWindow)
{
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = workerProc;
    wc.lpszClassName = "Mouse Worker Window";
    ASSERT_NE(RegisterClassExA(&wc), 0);
    POINT clicked{-1, -1};
    g_workerClick = &clicked;
    std::promise<HWND> made;
    std::thread worker([&] {
        HWND hwnd = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 600, 500, 50, 50, nullptr,
            nullptr, nullptr, nullptr);
        made.set_value(hwnd);
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0)
            DispatchMessageA(&msg);
        DestroyWindow(hwnd);
    });
    // The click waits until the worker's window exists, or it would land where no window is.
    ASSERT_NE(made.get_future().get(), nullptr);
    // (610, 520) lies inside the window at (600, 500). The press reaches it in client coordinates
    // as (10, 20), and only through the worker's own loop.
    click(610, 520);
    worker.join();
    EXPECT_EQ(clicked.x, 10);
    EXPECT_EQ(clicked.y, 20);
    // Frees the class name so a later registration under it can succeed.
    UnregisterClassA(wc.lpszClassName, nullptr);
}

} // namespace
