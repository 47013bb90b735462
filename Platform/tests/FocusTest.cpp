/*
 * Checks focus, activation and input routing in the headless window layer through an
 * InputRecorder. The recorder makes windows by rectangle and parent, pumps queued input, and keeps
 * received messages in seen, which only and numbers filter. Tests clear seen before the step they
 * check and drive input with plat::headless clicks, moves, wheel turns and key presses. The checks
 * cover the order and parameters of focus messages, and activation on focus, show, hide, disable
 * and destroy. They also cover tool-window popups, wheel and context-menu messages passing to
 * parents, and Alt-key commands.
 */
#include "InputTestSupport.h"

#include <gtest/gtest.h>

using vnt::test::InputRecorder;
using vnt::test::Seen;

namespace {

TEST(Focus, KillFocusNamesTheNewWindowBeforeSetFocusNamesTheOld)
{
    InputRecorder rec;
    HWND top = rec.window(RECT{0, 0, 200, 200});
    HWND a = rec.window(RECT{0, 0, 50, 50}, top);
    HWND b = rec.window(RECT{60, 0, 110, 50}, top);
    SetFocus(a);
    // Clearing seen here means only the messages from the switch below are counted.
    rec.seen.clear();
    // SetFocus returns the window that held the focus before.
    EXPECT_EQ(SetFocus(b), a);
    EXPECT_EQ(GetFocus(), b);
    // The old window's WM_KILLFOCUS comes first and names the new one in wParam; then the new
    // window's WM_SETFOCUS names the old one.
    auto focus = rec.only({WM_KILLFOCUS, WM_SETFOCUS});
    ASSERT_EQ(focus.size(), 2u);
    EXPECT_EQ(focus[0].msg, UINT(WM_KILLFOCUS));
    EXPECT_EQ(focus[0].hwnd, a);
    EXPECT_EQ(focus[0].wParam, WPARAM(b));
    EXPECT_EQ(focus[1].msg, UINT(WM_SETFOCUS));
    EXPECT_EQ(focus[1].hwnd, b);
    EXPECT_EQ(focus[1].wParam, WPARAM(a));

    EXPECT_EQ(SetFocus(nullptr), b);
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST(Focus, FocusIntoAnInactiveWindowActivatesIt)
{
    InputRecorder rec;
    HWND first = rec.window(RECT{0, 0, 100, 100});
    HWND second = rec.window(RECT{200, 0, 300, 100});
    HWND child = rec.window(RECT{0, 0, 10, 10}, second);
    SetActiveWindow(first);
    rec.seen.clear();
    // Focusing a child of an inactive top-level window first activates that top-level window.
    SetFocus(child);
    EXPECT_EQ(GetActiveWindow(), second);
    EXPECT_EQ(GetForegroundWindow(), second);
    EXPECT_EQ(GetFocus(), child);
    auto activation = rec.only({WM_ACTIVATE});
    // first gets WA_INACTIVE with lParam naming second, then second gets WA_ACTIVE naming first.
    ASSERT_EQ(activation.size(), 2u);
    EXPECT_EQ(activation[0].hwnd, first);
    EXPECT_EQ(LOWORD(activation[0].wParam), WA_INACTIVE);
    EXPECT_EQ(activation[0].lParam, LPARAM(second));
    EXPECT_EQ(activation[1].hwnd, second);
    EXPECT_EQ(LOWORD(activation[1].wParam), WA_ACTIVE);
    EXPECT_EQ(activation[1].lParam, LPARAM(first));
}

TEST(Focus, ActivationFocusesTheWindowUnlessTheFocusIsInside)
{
    InputRecorder rec;
    HWND first = rec.window(RECT{0, 0, 100, 100});
    HWND second = rec.window(RECT{200, 0, 300, 100});
    HWND child = rec.window(RECT{0, 0, 10, 10}, first);
    SetActiveWindow(second);
    // Activation alone gives the focus to the window activated.
    EXPECT_EQ(GetFocus(), second);
    // Focusing first's child also activates first.
    SetFocus(child);
    SetActiveWindow(second);
    EXPECT_EQ(GetFocus(), second); // left the window that lost the activation
    EXPECT_EQ(SetActiveWindow(child), second); // a child stands for its top-level window
    EXPECT_EQ(GetActiveWindow(), first);
    // Focus goes to first itself, because the focus had already left it.
    EXPECT_EQ(GetFocus(), first);
}

TEST(Focus, ToolWindowPopupsNeverActivate)
{
    InputRecorder rec;
    HWND owner = rec.window(RECT{0, 0, 100, 100});
    SetActiveWindow(owner);
    // An owned WS_EX_TOOLWINDOW popup placed at screen (300,300).
    HWND popup = CreateWindowExA(WS_EX_TOOLWINDOW, InputRecorder::kPlain, "", WS_POPUP | WS_VISIBLE, 300, 300, 100,
        100, owner, nullptr, nullptr, nullptr);
    ASSERT_NE(popup, nullptr);
    HWND inside = rec.window(RECT{0, 0, 50, 50}, popup);

    // A click on the popup's child: asked, the popup answers "no activation"; the child takes the
    // focus and the owner stays active.
    rec.seen.clear();
    // The point (310,310) falls in the popup and in its child, which covers the popup's own
    // (0,0)-(50,50).
    plat::headless::click(310, 310);
    rec.pump();
    auto asked = rec.only({WM_MOUSEACTIVATE});
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].hwnd, inside);
    // WM_MOUSEACTIVATE goes to the clicked child, with wParam naming its top-level window, the
    // popup.
    EXPECT_EQ(asked[0].wParam, WPARAM(popup));
    EXPECT_EQ(rec.numbers({WM_LBUTTONDOWN, WM_LBUTTONUP}), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    SetFocus(inside);
    EXPECT_EQ(GetFocus(), inside);
    EXPECT_EQ(GetActiveWindow(), owner);
    // Activating the popup changes nothing and returns the still-active owner; SetForegroundWindow
    // on it fails.
    EXPECT_EQ(SetActiveWindow(popup), owner);
    EXPECT_EQ(GetActiveWindow(), owner);
    EXPECT_FALSE(SetForegroundWindow(popup));
    DestroyWindow(popup);
    // The focused child goes with its popup, leaving no focus.
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST(Focus, DestroyingTheActiveWindowActivatesItsOwner)
{
    InputRecorder rec;
    HWND owner = rec.window(RECT{0, 0, 100, 100});
    // other is a second top-level window that activation must not pick when owned is destroyed.
    HWND other = rec.window(RECT{200, 0, 300, 100});
    HWND owned = CreateWindowExA(0, InputRecorder::kPlain, "", WS_POPUP | WS_VISIBLE, 0, 200, 50, 50, owner, nullptr,
        nullptr, nullptr);
    HWND field = rec.window(RECT{0, 0, 10, 10}, owned);
    // Focusing the owned popup's field activates the popup.
    SetFocus(field);
    ASSERT_EQ(GetActiveWindow(), owned);
    rec.seen.clear();
    DestroyWindow(owned);
    // With the active owned window destroyed, activation and focus pass to its owner.
    EXPECT_EQ(GetActiveWindow(), owner);
    EXPECT_EQ(GetFocus(), owner);
    // The focus left the field before it went.
    auto kill = rec.only({WM_KILLFOCUS});
    ASSERT_FALSE(kill.empty());
    EXPECT_EQ(kill[0].hwnd, field);
    (void)other;
}

TEST(Focus, TheWheelReachesTheFocusWindowAndDefaultsToTheParent)
{
    InputRecorder rec;
    HWND top = rec.window(RECT{0, 0, 100, 100});
    HWND child = rec.window(RECT{0, 0, 50, 50}, top);
    SetFocus(child);
    // With the pointer over no window, the wheel message goes to the focus window. The second
    // WM_MOUSEWHEEL is the same turn passed on to top.
    plat::headless::mouseMove(400, 400); // over no window
    plat::headless::wheel(-WHEEL_DELTA);
    rec.pump();
    auto wheel = rec.only({WM_MOUSEWHEEL});
    ASSERT_EQ(wheel.size(), 2u);
    EXPECT_EQ(wheel[0].hwnd, child);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[0].wParam), -WHEEL_DELTA);
    // lParam carries the screen x of the pointer, 400.
    EXPECT_EQ(GET_X_LPARAM(wheel[0].lParam), 400);
    EXPECT_EQ(wheel[1].hwnd, top);
}

TEST(Focus, RightButtonUpAndTheKeyboardAskForTheContextMenu)
{
    InputRecorder rec;
    HWND top = rec.window(RECT{100, 100, 300, 300});
    HWND child = rec.window(RECT{10, 10, 60, 60}, top);
    SetFocus(child);
    rec.seen.clear();
    // (120,130) on screen lies in child, which spans (110,110)-(160,160) inside top at (100,100).
    plat::headless::click(120, 130, 1);
    rec.pump();
    auto menu = rec.only({WM_CONTEXTMENU});
    ASSERT_EQ(menu.size(), 2u); // the child's, then its parent's by default
    EXPECT_EQ(menu[0].hwnd, child);
    // wParam names the clicked window, and lParam holds the screen point.
    EXPECT_EQ(menu[0].wParam, WPARAM(child));
    EXPECT_EQ(GET_X_LPARAM(menu[0].lParam), 120);
    EXPECT_EQ(GET_Y_LPARAM(menu[0].lParam), 130);
    EXPECT_EQ(menu[1].hwnd, top);

    rec.seen.clear();
    plat::headless::key(VK_SHIFT, true);
    plat::headless::keyPress(VK_F10);
    plat::headless::key(VK_SHIFT, false);
    plat::headless::keyPress(VK_APPS);
    rec.pump();
    menu = rec.only({WM_CONTEXTMENU});
    // Shift+F10 and the Apps key each give two WM_CONTEXTMENU, child then top, for four in all.
    // The first of each pair carries lParam -1, since no point was clicked.
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[0].lParam, LPARAM(-1));
    EXPECT_EQ(menu[2].lParam, LPARAM(-1));
}

TEST(Focus, AltSpaceAsksForTheSystemMenuAndAltF4Closes)
{
    InputRecorder rec;
    HWND top = rec.window(RECT{0, 0, 100, 100});
    HWND child = rec.window(RECT{0, 0, 50, 50}, top);
    SetFocus(child);
    plat::headless::key(VK_MENU, true);
    plat::headless::keyPress(VK_SPACE);
    rec.pump();
    auto menu = rec.only({WM_SYSCOMMAND});
    ASSERT_EQ(menu.size(), 1u);
    // Alt+Space reaches the top-level window, not the focused child, as SC_KEYMENU.
    EXPECT_EQ(menu[0].hwnd, top);
    EXPECT_EQ(menu[0].wParam, WPARAM(SC_KEYMENU));
    rec.seen.clear();
    // F4 while Alt is still down sends SC_CLOSE, then WM_CLOSE, whose default handling destroys
    // top.
    plat::headless::keyPress(VK_F4);
    plat::headless::key(VK_MENU, false);
    rec.pump();
    auto close = rec.only({WM_SYSCOMMAND, WM_CLOSE});
    ASSERT_EQ(close.size(), 2u);
    EXPECT_EQ(close[0].hwnd, top);
    EXPECT_EQ(close[0].wParam, WPARAM(SC_CLOSE));
    EXPECT_FALSE(IsWindow(top));
}

TEST(Focus, AKeyLetGoWhileNoWindowHadTheKeyboardIsUpForTheNextWindow)
{
    InputRecorder rec;
    HWND top = rec.window(RECT{0, 0, 100, 100});
    SetFocus(top);
    plat::headless::key(VK_MENU, true);
    plat::headless::keyPress(VK_F4);
    rec.pump();
    ASSERT_FALSE(IsWindow(top));
    // Alt goes up only after the window that had the keyboard is gone.
    plat::headless::key(VK_MENU, false);
    rec.pump();

    HWND next = rec.window(RECT{0, 0, 100, 100});
    SetFocus(next);
    // A non-negative state means Alt reads as up for the new window. So Ctrl+C types one WM_CHAR
    // of 3, the control code, and no WM_SYSCHAR.
    EXPECT_GE(GetKeyState(VK_MENU), 0);
    rec.seen.clear();
    plat::headless::key(VK_CONTROL, true);
    plat::headless::keyPress('C');
    plat::headless::key(VK_CONTROL, false);
    rec.pump();
    auto typed = rec.only({WM_CHAR, WM_SYSCHAR});
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0].msg, UINT(WM_CHAR));
    EXPECT_EQ(typed[0].wParam, WPARAM(3));
}

TEST(Focus, ShowingActivatesUnlessAskedNotTo)
{
    InputRecorder rec;
    HWND a = rec.window(RECT{0, 0, 100, 100}, nullptr, 0);
    HWND b = rec.window(RECT{200, 0, 300, 100}, nullptr, 0);
    ShowWindow(a, SW_HIDE);
    ShowWindow(b, SW_HIDE);
    // Start with no active window.
    SetActiveWindow(nullptr);
    struct Case {
        HWND hwnd;
        int show;
        HWND active;
    } cases[] = {
        {a, SW_SHOW, a}, {b, SW_SHOWNA, a}, {b, SW_SHOWNOACTIVATE, a}, {b, SW_SHOWMINNOACTIVE, a},
        {b, SW_RESTORE, b}, {a, SW_SHOWNORMAL, a},
    };
    // SW_SHOWNA, SW_SHOWNOACTIVATE and SW_SHOWMINNOACTIVE show b and leave a active, while
    // SW_RESTORE and SW_SHOWNORMAL activate the window shown.
    for (const Case& c : cases) {
        ShowWindow(c.hwnd, c.show);
        EXPECT_EQ(GetActiveWindow(), c.active) << c.show;
    }
    SetWindowPos(b, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE);
    // SWP_SHOWWINDOW with SWP_NOACTIVATE leaves a active; without that flag, b is activated.
    SetWindowPos(b, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(GetActiveWindow(), a);
    SetWindowPos(b, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(b, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetActiveWindow(), b);
}

TEST(Focus, HidingOrDisablingTakesFocusCaptureAndActivationAway)
{
    InputRecorder rec;
    HWND back = rec.window(RECT{0, 0, 100, 100});
    HWND front = rec.window(RECT{200, 0, 300, 100});
    HWND panel = rec.window(RECT{0, 0, 50, 50}, front);
    HWND field = rec.window(RECT{0, 0, 20, 20}, panel);
    SetFocus(field);
    SetCapture(field);
    ASSERT_EQ(GetActiveWindow(), front);
    // Hiding panel hides the field inside it, so both focus and capture are dropped, while front
    // stays active.
    ShowWindow(panel, SW_HIDE);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetActiveWindow(), front);

    ShowWindow(panel, SW_SHOW);
    SetFocus(field);
    // Disabling a parent of the focused window drops the focus.
    EnableWindow(panel, FALSE);
    EXPECT_EQ(GetFocus(), nullptr);

    // The active window hidden: the thread's topmost visible top-level window takes over.
    ShowWindow(front, SW_HIDE);
    // back is the one other visible top-level window, so it takes both activation and focus.
    EXPECT_EQ(GetActiveWindow(), back);
    EXPECT_EQ(GetFocus(), back);

    // WM_SYSCOMMAND's default handling of SC_MINIMIZE and SC_RESTORE changes the iconic state.
    SendMessageA(back, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(back));
    SendMessageA(back, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(back));
}

} // namespace
