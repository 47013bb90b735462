/*
 * Tests how the headless window layer paints: invalidations merging into one WM_PAINT and where
 * that paint falls among other messages, clipping by children and upper siblings, window regions,
 * locking, minimising, client edges, erasing, and which thread may use which DC. Every window of
 * the fixture's class is drawn by ColourProc, which logs each paint and erase in the globals and
 * fills the client with the COLORREF kept in GWLP_USERDATA. SetUp clears those logs and notes the
 * live GDI object count. TearDown pumps and checks that the count is back, so each test must
 * delete every brush, pen and bitmap it makes. windowPixel reads results back; the tests expect
 * 0xFFFFFFFF for a hidden window or a point past the client.
 */
#include "UiTestSupport.h"

#include "plat/bitmap.h"
#include "plat/errors.h"
#include "plat/gdi.h"
#include "plat/headless.h"
#include "plat/mouse.h"
#include "plat/paint.h"
#include "plat/region.h"
#include "plat/sync.h"
#include "plat/sysmetrics.h"
#include "plat/thread.h"
#include "plat/timer.h"
#include "testsupport/ManualClock.h"
#include "testsupport/TimeFactor.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <thread>

using plat::headless::pumpUntilIdle;
using plat::headless::windowPixel;
using vnt::test::ScopedClass;

namespace {

// Each window paints its client area in the colour kept in its user data.
std::map<HWND, int> g_paints;
std::vector<UINT> g_order; // WM_PAINT and WM_ERASEBKGND as they come
// fErase of the latest BeginPaint: true when the invalidation asked for an erase.
BOOL g_lastErase = FALSE;
// rcPaint of the latest BeginPaint, the bounds of all the update area gathered into that paint.
RECT g_lastPaintRect{};

// WM_PAINT is logged before BeginPaint, and BeginPaint is where an erase is sent, so g_order shows
// WM_ERASEBKGND after its WM_PAINT.
LRESULT CALLBACK ColourProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PAINT) {
        g_order.push_back(msg);
        ++g_paints[hwnd];
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        g_lastErase = ps.fErase;
        g_lastPaintRect = ps.rcPaint;
        // The brush lives only for this paint, so the fixture's live object count stays level.
        HBRUSH brush = CreateSolidBrush(COLORREF(GetWindowLongPtrA(hwnd, GWLP_USERDATA)));
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(hdc, &client, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (msg == WM_ERASEBKGND)
        g_order.push_back(msg);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Gives the update region's bounding box as an array so EXPECT_EQ can compare all four sides at
// once; an empty region leaves the zeroed RECT. FALSE asks for no erase.
std::array<LONG, 4> updateBounds(HWND hwnd)
{
    RECT r{};
    GetUpdateRect(hwnd, &r, FALSE);
    return {r.left, r.top, r.right, r.bottom};
}

// COLORREF is 0x00BBGGRR, so red sits in the low byte.
constexpr COLORREF kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kGrey = 0x808080, kWhite = 0xFFFFFF;

class Painting : public ::testing::Test {
protected:
    ScopedClass cls{"Colour Class", ColourProc};
    // GDI objects alive before the test, compared again in TearDown.
    int liveAtStart = 0;

    void SetUp() override
    {
        g_paints.clear();
        g_order.clear();
        liveAtStart = vntGdiLiveObjectCount();
    }
    void TearDown() override
    {
        // Pumping first lets queued paints and destruction run before the count is compared.
        pumpUntilIdle();
        EXPECT_EQ(vntGdiLiveObjectCount(), liveAtStart);
    }
    // WS_VISIBLE is always added. The colour is stored right after creation and before the caller
    // pumps, so the first WM_PAINT already fills with it.
    HWND make(const char* cls, DWORD style, const RECT& r, COLORREF colour, HWND parent = nullptr, DWORD exStyle = 0)
    {
        HWND hwnd = CreateWindowExA(exStyle, cls, "", style | WS_VISIBLE, r.left, r.top, r.right - r.left,
            r.bottom - r.top, parent, nullptr, nullptr, nullptr);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, LONG_PTR(colour));
        return hwnd;
    }
    HWND top(const RECT& r, COLORREF colour) { return make(cls.name(), WS_POPUP, r, colour); }
    HWND child(HWND parent, const RECT& r, COLORREF colour) { return make(cls.name(), WS_CHILD, r, colour, parent); }
    // Draws through a plain window DC rather than a paint, which shows how such a DC is clipped. A
    // release returns 1 here.
    static void fill(HWND hwnd, COLORREF colour)
    {
        HDC hdc = GetDC(hwnd);
        RECT client;
        GetClientRect(hwnd, &client);
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(hdc, &client, brush);
        DeleteObject(brush);
        EXPECT_EQ(ReleaseDC(hwnd, hdc), 1);
    }
};

TEST_F(Painting, InvalidationsGatherIntoOnePaintAfterPostedMessagesAndBeforeTimers)
{
    // The manual clock makes the 10 ms timer due by advancing 20 ms, with no real waiting.
    vnt::test::ManualClock clock;
    HWND hwnd = top({0, 0, 100, 100}, kRed);
    pumpUntilIdle();
    g_paints.clear();

    RECT a{10, 10, 20, 20}, b{50, 5, 60, 15}, c{30, 40, 35, 45};
    InvalidateRect(hwnd, &a, FALSE);
    InvalidateRect(hwnd, &b, FALSE);
    InvalidateRect(hwnd, &c, FALSE);
    // Bounds of the three: left min(10,50,30)=10, top min(10,5,40)=5, right max(20,60,35)=60,
    // bottom max(20,15,45)=45.
    EXPECT_EQ(updateBounds(hwnd), (std::array<LONG, 4>{10, 5, 60, 45}));

    PostMessageA(hwnd, WM_USER, 0, 0);
    SetTimer(hwnd, 1, 10, nullptr);
    clock.advance(20);
    std::vector<UINT> taken;
    MSG msg;
    // The size limit stops the loop if messages keep arriving. The timer is killed on its first
    // WM_TIMER, so a repeating timer cannot add more.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && taken.size() < 5) {
        taken.push_back(msg.message);
        DispatchMessageA(&msg);
        if (msg.message == WM_TIMER)
            KillTimer(hwnd, 1);
    }
    // The posted message comes first, then one paint for all three rectangles, then the timer.
    EXPECT_EQ(taken, (std::vector<UINT>{WM_USER, WM_PAINT, WM_TIMER}));
    EXPECT_EQ(g_paints[hwnd], 1);
    EXPECT_EQ(g_lastPaintRect.left, 10);
    EXPECT_EQ(g_lastPaintRect.bottom, 45);
    // The paint validated everything, so no update region is left.
    EXPECT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE));
    DestroyWindow(hwnd);
}

TEST_F(Painting, WindowsClipTheirChildrenAndTheSiblingsAbove)
{
    HWND parent = top({0, 0, 100, 100}, kGrey);
    // A child made later lies below those made before it, for painting, the mouse and GetWindow.
    HWND upper = child(parent, {30, 30, 80, 80}, kGreen);
    HWND lower = child(parent, {10, 10, 50, 50}, kRed);
    pumpUntilIdle();
    EXPECT_EQ(GetWindow(parent, GW_CHILD), upper);
    EXPECT_EQ(GetWindow(upper, GW_HWNDNEXT), lower);
    EXPECT_EQ(GetWindow(lower, GW_HWNDPREV), upper);
    EXPECT_EQ(GetWindow(lower, GW_HWNDFIRST), upper);
    EXPECT_EQ(GetWindow(upper, GW_HWNDLAST), lower);
    // (40,40) lies in both children, where the upper one wins.
    EXPECT_EQ(WindowFromPoint(POINT{40, 40}), upper);
    // (5,5) is the parent alone, (15,15) only the lower child, (40,40) the overlap.
    EXPECT_EQ(windowPixel(parent, 5, 5), kGrey);
    EXPECT_EQ(windowPixel(parent, 15, 15), kRed);
    EXPECT_EQ(windowPixel(parent, 40, 40), kGreen);
    EXPECT_EQ(windowPixel(upper, 0, 0), kGreen);

    fill(lower, kBlue); // spares its parent and the sibling above
    EXPECT_EQ(windowPixel(parent, 15, 15), kBlue);
    EXPECT_EQ(windowPixel(parent, 40, 40), kGreen);
    EXPECT_EQ(windowPixel(parent, 5, 5), kGrey);
    fill(parent, kWhite); // spares the children
    EXPECT_EQ(windowPixel(parent, 5, 5), kWhite);
    EXPECT_EQ(windowPixel(parent, 15, 15), kBlue);
    EXPECT_EQ(windowPixel(parent, 75, 75), kGreen);

    // Parents paint before children; a parent's invalidation does not reach them.
    g_paints.clear();
    InvalidateRect(parent, nullptr, TRUE);
    pumpUntilIdle();
    EXPECT_EQ(g_paints, (std::map<HWND, int>{{parent, 1}}));
    // The parent's repaint is clipped by the lower child, so the child's blue stays.
    EXPECT_EQ(windowPixel(parent, 15, 15), kBlue);

    // Raising lower makes it the first child and puts it on top where the two overlap.
    BringWindowToTop(lower);
    pumpUntilIdle();
    EXPECT_EQ(windowPixel(parent, 40, 40), kRed);
    EXPECT_EQ(GetWindow(parent, GW_CHILD), lower);
    EXPECT_EQ(WindowFromPoint(POINT{40, 40}), lower);
    ShowWindow(upper, SW_HIDE);
    pumpUntilIdle();
    EXPECT_EQ(windowPixel(parent, 75, 75), kGrey); // the parent repainted what the hidden child left
    // A hidden window gives no pixel.
    EXPECT_EQ(windowPixel(upper, 0, 0), 0xFFFFFFFFu);
    DestroyWindow(parent);
}

TEST_F(Painting, AMovedChildUncoversOnlyWhatItLeft)
{
    HWND parent = top({0, 0, 100, 100}, kGrey);
    HWND moving = child(parent, {10, 10, 50, 50}, kRed);
    pumpUntilIdle();
    SetWindowPos(moving, nullptr, 20, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Moving x from 10 to 20 with width 40 takes the old 10..50 to 20..60. The parent gets the
    // strip it left, x 10..20 by y 10..50.
    EXPECT_EQ(updateBounds(parent), (std::array<LONG, 4>{10, 10, 20, 50}));
    pumpUntilIdle();
    EXPECT_EQ(windowPixel(parent, 15, 15), kGrey);
    // (55,15) lies only in the new position.
    EXPECT_EQ(windowPixel(parent, 55, 15), kRed);
    DestroyWindow(parent);
}

TEST_F(Painting, AWindowRegionShapesWhatTheWindowDraws)
{
    HWND parent = top({0, 0, 60, 60}, kGrey);
    HWND round = child(parent, {10, 10, 50, 50}, kRed);
    // The region is in the window's own coordinates, so the ellipse's centre (20,20) is the
    // parent's (30,30). Setting it returns 1.
    EXPECT_EQ(SetWindowRgn(round, CreateEllipticRgn(0, 0, 40, 40), TRUE), 1);
    pumpUntilIdle();
    EXPECT_EQ(windowPixel(parent, 30, 30), kRed);
    EXPECT_EQ(windowPixel(parent, 11, 11), kGrey); // outside the ellipse, in the corner
    DestroyWindow(parent);
}

TEST_F(Painting, InvalidationFromAnotherThreadWakesTheOwner)
{
    HWND hwnd = top({0, 0, 20, 20}, kRed);
    pumpUntilIdle();
    // Nothing is pending yet: the wait with a zero timeout times out.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_PAINT), DWORD(WAIT_TIMEOUT));
    std::thread other([&] {
        // The delay lets the main thread be inside the wait before the invalidation lands.
        Sleep(20);
        InvalidateRect(hwnd, nullptr, TRUE);
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, testsupport::scaledMs(10000), QS_PAINT), DWORD(WAIT_OBJECT_0));
    other.join();
    // The high word shows a paint still pending for this thread.
    EXPECT_EQ(HIWORD(GetQueueStatus(QS_PAINT)), QS_PAINT);
    // The one pending paint is all pumpUntilIdle counts.
    EXPECT_EQ(pumpUntilIdle(), 1);
    DestroyWindow(hwnd);
}

TEST_F(Painting, OwnDcKeepsItsSelectionsOthersStartFresh)
{
    // CS_OWNDC gives each window of this class a DC of its own that keeps its state between GetDC
    // calls.
    ScopedClass own("Own DC Class", DefWindowProcA, 0, CS_OWNDC);
    HWND kept = make(own.name(), WS_POPUP, {0, 0, 10, 10}, 0);
    HWND plain = top({0, 0, 10, 10}, 0);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HPEN dead = CreatePen(PS_SOLID, 1, kBlue);
    DeleteObject(dead);

    HDC first = GetDC(kept);
    SelectObject(first, pen);
    ReleaseDC(kept, first);
    HDC again = GetDC(kept);
    EXPECT_EQ(again, first);
    EXPECT_EQ(GetCurrentObject(again, OBJ_PEN), HGDIOBJ(pen));
    // The pen was deleted before this select, so the select returns nullptr and the current pen is
    // unchanged.
    EXPECT_EQ(SelectObject(again, dead), nullptr); // a dead handle keeps the current pen
    EXPECT_EQ(GetCurrentObject(again, OBJ_PEN), HGDIOBJ(pen));
    // The stock pen goes back in, so the red pen is no longer selected into the kept DC when it is
    // deleted at the end.
    SelectObject(again, GetStockObject(BLACK_PEN));
    ReleaseDC(kept, again);

    HDC fresh = GetDC(plain);
    SelectObject(fresh, pen);
    ReleaseDC(plain, fresh);
    fresh = GetDC(plain);
    // A common DC starts each GetDC with the default black pen, whatever was selected before.
    EXPECT_EQ(GetCurrentObject(fresh, OBJ_PEN), GetStockObject(BLACK_PEN));
    ReleaseDC(plain, fresh);
    DeleteObject(pen);
    DestroyWindow(kept);
    DestroyWindow(plain);
}

TEST_F(Painting, WindowDcsBelongToTheWindowsThreadTheScreenDcToAny)
{
    HWND hwnd = top({0, 0, 10, 10}, kRed);
    // Starts non-null, so the check below sees that the other thread's GetDC really wrote nullptr.
    HDC windowDc = HDC(1);
    DWORD error = 0;
    HDC screen = nullptr;
    int width = 0, released = 0;
    std::thread other([&] {
        // The window belongs to the main thread, so this GetDC fails with ERROR_ACCESS_DENIED,
        // while the screen DC works from any thread.
        windowDc = GetDC(hwnd);
        error = GetLastError();
        screen = GetDC(nullptr);
        width = GetDeviceCaps(screen, HORZRES);
        released = ReleaseDC(nullptr, screen);
    });
    other.join();
    EXPECT_EQ(windowDc, nullptr);
    EXPECT_EQ(error, DWORD(ERROR_ACCESS_DENIED));
    EXPECT_NE(screen, nullptr);
    EXPECT_EQ(width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(released, 1);
    DestroyWindow(hwnd);
}

TEST_F(Painting, ErasingAndTheDefaultProcedure)
{
    // A system colour index plus one as a class brush means that system colour's brush.
    ScopedClass face("Face Class", DefWindowProcA, 0, 0, HBRUSH(COLOR_BTNFACE + 1));
    HWND plain = make(face.name(), WS_POPUP, {0, 0, 10, 10}, 0);
    pumpUntilIdle();
    EXPECT_EQ(windowPixel(plain, 5, 5), GetSysColor(COLOR_BTNFACE));
    // DefWindowProcA answers WM_PRINTCLIENT with 0.
    EXPECT_EQ(SendMessageA(plain, WM_PRINTCLIENT, 0, PRF_CLIENT), 0);

    HWND bare = top({0, 0, 10, 10}, kRed); // no class brush: the default erase answers 0
    pumpUntilIdle();
    InvalidateRect(bare, nullptr, TRUE);
    // Cleared after the invalidation so that only the pump's messages are logged.
    g_order.clear();
    pumpUntilIdle();
    EXPECT_EQ(g_order, (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
    EXPECT_TRUE(g_lastErase);
    // No erase asked: no WM_ERASEBKGND is sent and fErase is false.
    InvalidateRect(bare, nullptr, FALSE);
    g_order.clear();
    pumpUntilIdle();
    EXPECT_EQ(g_order, (std::vector<UINT>{WM_PAINT}));
    EXPECT_FALSE(g_lastErase);
    DestroyWindow(plain);
    DestroyWindow(bare);
}

TEST_F(Painting, GrowthKeepsPixelsUnlessTheClassRedrawsOnResize)
{
    ScopedClass redraws("Redrawing Class", ColourProc, 0, CS_HREDRAW | CS_VREDRAW);
    // Without CS_HREDRAW/CS_VREDRAW only the new area is invalidated when the window grows, so the
    // blue pixel at (2,2) survives. With them the whole client is repainted red. (70,55) lies in
    // the new area in both cases.
    for (bool whole : {false, true}) {
        HWND hwnd = make(whole ? redraws.name() : cls.name(), WS_POPUP, {0, 0, 50, 50}, kRed);
        pumpUntilIdle();
        HDC hdc = GetDC(hwnd);
        SetPixel(hdc, 2, 2, kBlue);
        ReleaseDC(hwnd, hdc);
        SetWindowPos(hwnd, nullptr, 0, 0, 80, 60, SWP_NOMOVE | SWP_NOZORDER);
        pumpUntilIdle();
        EXPECT_EQ(windowPixel(hwnd, 2, 2), whole ? kRed : kBlue) << whole;
        EXPECT_EQ(windowPixel(hwnd, 70, 55), kRed) << whole;
        DestroyWindow(hwnd);
    }
}

TEST_F(Painting, LockedWindowsNeitherPaintNorDraw)
{
    HWND parent = top({0, 0, 40, 40}, kRed);
    HWND inner = child(parent, {0, 0, 10, 10}, kGreen);
    HWND other = top({0, 0, 10, 10}, kRed);
    pumpUntilIdle();
    // Only one window can be locked at a time, so locking another fails while parent is locked.
    EXPECT_TRUE(LockWindowUpdate(parent));
    EXPECT_FALSE(LockWindowUpdate(other));
    g_paints.clear();
    InvalidateRect(parent, nullptr, TRUE);
    pumpUntilIdle();
    // Drawing into a child of the locked window is discarded as well.
    fill(inner, kBlue);
    EXPECT_TRUE(g_paints.empty());
    EXPECT_EQ(windowPixel(inner, 1, 1), kGreen);
    EXPECT_TRUE(LockWindowUpdate(nullptr));
    pumpUntilIdle();
    // Unlocking paints each window of the locked tree once, the child too, though only the parent
    // was invalidated.
    EXPECT_EQ(g_paints[parent], 1);
    EXPECT_EQ(g_paints[inner], 1);
    DestroyWindow(parent);
    DestroyWindow(other);
}

TEST_F(Painting, MinimisedWindowsAreNeverPainted)
{
    HWND hwnd = top({0, 0, 10, 10}, kRed);
    ShowWindow(hwnd, SW_MINIMIZE);
    pumpUntilIdle();
    InvalidateRect(hwnd, nullptr, TRUE);
    // A minimised window gets no paint, so the pump counts nothing.
    EXPECT_EQ(pumpUntilIdle(), 0);
    EXPECT_TRUE(g_paints.empty());
    ShowWindow(hwnd, SW_RESTORE);
    pumpUntilIdle();
    // Restoring brings the one paint.
    EXPECT_EQ(g_paints[hwnd], 1);
    DestroyWindow(hwnd);
}

TEST_F(Painting, ClientEdgeIsDrawnSunkenAroundTheClient)
{
    HWND parent = top({0, 0, 40, 40}, kWhite);
    // WS_EX_CLIENTEDGE takes two pixels from each side: the 20 x 20 window keeps a 16 x 16 client.
    HWND edged = make(cls.name(), WS_CHILD, {10, 10, 30, 30}, kRed, parent, WS_EX_CLIENTEDGE);
    pumpUntilIdle();
    // The outer ring is shadow at the top left and highlight at the bottom right; the inner ring
    // is dark shadow and light. The client starts at (12,12).
    EXPECT_EQ(windowPixel(parent, 10, 10), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(windowPixel(parent, 29, 29), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(windowPixel(parent, 11, 11), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(windowPixel(parent, 28, 28), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(windowPixel(parent, 12, 12), kRed);
    EXPECT_EQ(windowPixel(edged, 0, 0), kRed);
    EXPECT_EQ(windowPixel(edged, 16, 16), 0xFFFFFFFFu); // past its 16 x 16 client area
    DestroyWindow(parent);
}

TEST_F(Painting, CaptureCopiesTheClientArea)
{
    HWND hwnd = top({5, 5, 25, 15}, kBlue);
    pumpUntilIdle();
    HBITMAP copy = plat::headless::captureClient(hwnd);
    ASSERT_NE(copy, nullptr);
    DIBSECTION dib{};
    // captureClient yields a DIB section; GetObjectA fills the whole DIBSECTION.
    ASSERT_EQ(GetObjectA(copy, sizeof dib, &dib), int(sizeof dib));
    // The window spans 5..25 by 5..15, so the copy is 20 x 10.
    EXPECT_EQ(dib.dsBm.bmWidth, 20);
    EXPECT_EQ(dib.dsBm.bmHeight, 10);
    EXPECT_EQ(dib.dsBm.bmBitsPixel, 32);
    const auto* px = static_cast<const uint32_t*>(dib.dsBm.bmBits);
    EXPECT_EQ(px[0] & 0xFFFFFF, 0x0000FFu); // B,G,R,X: blue in the low byte
    // Deleting the copy keeps the fixture's object count level.
    DeleteObject(copy);
    ShowWindow(hwnd, SW_HIDE);
    EXPECT_EQ(windowPixel(hwnd, 1, 1), 0xFFFFFFFFu);
    DestroyWindow(hwnd);
}

} // namespace
