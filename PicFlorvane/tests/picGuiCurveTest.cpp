/*
 * Drives a picGuiCurve editor through headless mouse input, timer ticks and menu commands, then
 * checks its points, states, cursors, pixels and owner notifications. The fixture is also the
 * curve's owner, and its callbacks fill the counters and records that the tests read. Helpers move
 * between pixels and per cent with picCurveGeometry against the editor's current PlotBox, so a
 * moved box changes what they return. Most steps end with advance(1000) so the next click is never
 * paired with the last into a double click. As the tests show, state 1 is the work area's frame, 4
 * the plot box and 8 a held point.
 */
#include "picGuiCurve.h"

#include "curve/picCurveGeometry.h"

#include "GuiTestBed.h"
#include "LogFileReader.h"

#include "vbExceptionEngine.h"

#include "plat/mouse.h"
#include "plat/msgbox.h"

#include <string>
#include <utility>
#include <vector>

namespace {

class picGuiCurveTest : public gui::test::GuiTestBed, public sIpicCurveOwner {
protected:
    void SetUp() override
    {
        GuiTestBed::SetUp();
        // Passing this fixture as owner routes every curve notification into the members below.
        curve = std::make_unique<picGuiCurve>(this);
        curve->Create(&window->container, CRect(0, 0, 400, 300), true, true);
        pump();
        // Far from everything, and no double click with what comes next.
        moveTo(390, 290);
        advance(1000);
    }
    void TearDown() override
    {
        // The curve, and with it its window, goes before the test bed's container is torn down.
        curve.reset();
        GuiTestBed::TearDown();
    }

    void OnCurveRefresh(picGuiCurve*) override { }
    // Positions are kept in the order they were told.
    void OnCurvePosition(picGuiCurve*, double x, double y) override { positions.emplace_back(x, y); }
    void OnCurveMouseOut(picGuiCurve*) override { ++mouseOuts; }
    // Keeps the window and point of the last context-menu request; tests set menuWnd back to null
    // after reading it.
    void OnCurveContextMenu(picGuiCurve*, CWnd* wnd, CPoint at) override
    {
        menuWnd = wnd;
        menuAt = at;
    }
    void OnCurveImageLoaded(picGuiCurve*) override { }
    void OnCurvePointsChanged(picGuiCurve*) override { ++pointChanges; }
    void OnCurveFrameChanged(picGuiCurve*) override { ++frameChanges; }

    const picCurveEditor& editor() const { return curve->GetEditor(); }
    // Returns a snapshot by value, so it shows the points as they were at the moment of the call.
    picCurveData data() const { return curve->GetCurve().Snapshot(); }

    void doubleClick(CPoint at)
    {
        // Clicks go to screen coordinates: kLeft and kTop turn a client point into one. The
        // advance afterwards keeps a later click from pairing with these two.
        plat::headless::click(kLeft + at.x, kTop + at.y);
        plat::headless::click(kLeft + at.x, kTop + at.y);
        pump();
        advance(1000);
    }
    void press(CPoint at)
    {
        // Moving first lets the editor see the hover state at that point before the button goes
        // down.
        moveTo(at.x, at.y);
        plat::headless::mouseButton(0, true);
        pump();
    }
    void release()
    {
        plat::headless::mouseButton(0, false);
        pump();
    }
    // An x of the plot box whose per cent maps back onto it exactly, from x on.
    CPoint exactPoint(int x, int y) const
    {
        const CRect& p = editor().PlotBox();
        // Steps x and y together by one pixel until a pixel-to-per-cent-to-pixel round trip lands
        // on the same pixel; starting at (60, 250), it tries (60, 250), then (61, 251), and so on.
        for (;; ++x) {
            double px = 0, py = 0;
            picCurveGeometry::pixelToPercent(p, CPoint(x, y), &px, &py);
            if (picCurveGeometry::percentToPixel(p, px, py) == CPoint(x, y))
                return CPoint(x, y);
            ++y;
        }
    }
    // Maps the headless current cursor to a system cursor id, such as 32512 for the arrow.
    static int cursorId() { return plat::headless::systemCursorId(plat::headless::currentCursor()); }
    // Presses at from and drags one pixel at a time, first up or down to to's row, then along it:
    // every column on the way is crossed exactly. Not released.
    void dragByPixels(CPoint from, CPoint to)
    {
        press(from);
        // The vertical leg comes first, so the horizontal leg crosses each column on the target
        // row.
        for (int y = from.y; y != to.y; y += to.y > from.y ? 1 : -1)
            moveTo(from.x, y);
        for (int x = from.x; x != to.x; x += to.x > from.x ? 1 : -1)
            moveTo(x, to.y);
        // Both loops stop one pixel short, so this last move lands exactly on the target.
        moveTo(to.x, to.y);
    }
    picCurvePoint percentAt(CPoint pixel) const
    {
        picCurvePoint p;
        picCurveGeometry::pixelToPercent(editor().PlotBox(), pixel, &p.x, &p.y);
        return p;
    }
    CPoint pixelOf(const picCurvePoint& p) const
    {
        return picCurveGeometry::percentToPixel(editor().PlotBox(), p.x, p.y);
    }

    std::unique_ptr<picGuiCurve> curve;
    std::vector<std::pair<double, double>> positions;
    int mouseOuts = 0;
    int pointChanges = 0;
    int frameChanges = 0;
    CWnd* menuWnd = nullptr;
    CPoint menuAt;
};

TEST_F(picGuiCurveTest, EdgesShowTheSizingCursorsOfTheDefaultProcedure)
{
    const CRect w = editor().WorkArea();
    const CRect p = editor().PlotBox();
    ASSERT_FALSE(p.IsRectEmpty());
    struct Case {
        CPoint at;
        int state;
        int cursor;
    };
    // Cursor ids are the standard system ones; the two plot box corners show the same diagonal
    // cursor.
    const Case cases[] = {
        {{w.left, w.top + 100}, 1, 32644},   // IDC_SIZEWE
        {{w.left + 100, w.bottom}, 1, 32645}, // IDC_SIZENS
        {{p.right, p.top}, 4, 32643},         // IDC_SIZENESW
        {{p.left + 20, p.top + 20}, 4, 32512}, // inside: the box's arrow
        {{p.left, p.bottom}, 4, 32643},
    };
    for (const Case& c : cases) {
        moveTo(c.at.x, c.at.y);
        EXPECT_EQ(editor().State(), c.state) << c.at.x << "," << c.at.y;
        EXPECT_EQ(cursorId(), c.cursor) << c.at.x << "," << c.at.y;
    }
    moveTo(w.left, w.top + 100);
    // The hovered left frame is painted 0xEE2200 at mid-height, and moving off it repaints it
    // black.
    EXPECT_EQ(pixel(*curve, w.left, w.top + 50), COLORREF(0xEE2200)) << "the hovered frame";
    moveTo(w.left + 5, w.top + 5);
    EXPECT_EQ(pixel(*curve, w.left, w.top + 50), COLORREF(0)) << "a new state repaints";
}

TEST_F(picGuiCurveTest, DoubleClicksAddOrReplaceAndDraggingMerges)
{
    const CRect p = editor().PlotBox();
    const CPoint a = exactPoint(p.left + 20, p.bottom - 30);
    doubleClick(a);
    // A second double click on the same x, 40 pixels higher, replaces the point instead of adding
    // one.
    doubleClick(CPoint(a.x, a.y - 40));
    picCurveData d = data();
    ASSERT_EQ(d.points.size(), 1u) << "one x, one point";
    EXPECT_EQ(picCurveGeometry::percentToPixel(p, d.points[0].x, d.points[0].y), CPoint(a.x, a.y - 40));
    // The first point also sets the size reference.
    EXPECT_TRUE(d.hasSizeRef);

    const CPoint b = exactPoint(a.x + 60, a.y);
    doubleClick(b);
    ASSERT_EQ(data().points.size(), 2u);
    press(CPoint(a.x, a.y - 40));
    EXPECT_EQ(editor().State(), 8);
    positions.clear();
    // While dragging, the reported position is the dragged point's per cent, equal to its stored
    // x.
    moveTo(b.x - 5, b.y - 20);
    ASSERT_FALSE(positions.empty());
    EXPECT_DOUBLE_EQ(positions.back().first, data().points[0].x) << "axes 0..100: values are per cent";
    moveTo(b.x, b.y - 20);
    // Passing over b's column during the drag keeps both points; only the release decides.
    EXPECT_EQ(data().points.size(), 2u) << "over the other point's x the drag merges nothing";
    // Released on b's column, the two points merge into one at b's x with the dragged height.
    release();
    d = data();
    ASSERT_EQ(d.points.size(), 1u) << "dropped on the other point's x";
    EXPECT_EQ(picCurveGeometry::percentToPixel(editor().PlotBox(), d.points[0].x, d.points[0].y),
        CPoint(b.x, b.y - 20));
}

// A point dragged over the columns of others leaves them as they are; only a release on another
// point's exact column merges the two, that point taking the dragged one's height. Released out of
// the editor, the point stays 3 pixels inside the work area's frame.
TEST_F(picGuiCurveTest, ADraggedPointPassesOthersAndMergesOnlyWhereReleased)
{
    const CRect p = editor().PlotBox();
    const CRect w = editor().WorkArea();
    const CPoint a = exactPoint(p.left + 40, p.bottom - 40);
    const CPoint b = exactPoint(a.x + 60, p.bottom - 120);
    const CPoint c = exactPoint(b.x + 60, p.bottom - 60);
    struct Case {
        const char* what;
        CPoint to;
        std::vector<CPoint> after; // by their pixels, left to right
    };
    // After-lists hold pixels from left to right. A drop at x -30 lands at w.left + 3. The
    // lower-right drop lands at w.right - 4 and w.bottom - 4, three in from the last column
    // w.right - 1 and the last row w.bottom - 1.
    const Case cases[] = {
        {"past one", {(a.x + b.x) / 2, c.y - 10}, {a, {(a.x + b.x) / 2, c.y - 10}, b}},
        {"past two", {a.x - 20, c.y + 10}, {{a.x - 20, c.y + 10}, a, b}},
        {"past two, out of the editor", {-30, c.y}, {{w.left + 3, c.y}, a, b}},
        {"out below and right", {450, 340}, {a, b, {w.right - 4, w.bottom - 4}}},
        {"onto the other's column", {b.x, b.y - 30}, {a, {b.x, b.y - 30}}},
    };
    for (const Case& k : cases) {
        // Each case starts again from the same three points a, b and c.
        curve->GetCurve().Edit([](picCurveData& d) { d.points.clear(); });
        for (CPoint at : {a, b, c})
            doubleClick(at);
        ASSERT_EQ(data().points.size(), 3u) << k.what;
        // Reset so that exactly one notification per drag can be checked.
        pointChanges = 0;
        dragByPixels(c, k.to);
        release();
        std::vector<picCurvePoint> expected;
        for (CPoint at : k.after)
            expected.push_back(percentAt(at));
        // Expected pixels are turned into per cent so they compare with the stored points exactly.
        EXPECT_EQ(data().points, expected) << k.what;
        EXPECT_EQ(pointChanges, 1) << k.what;
        advance(1000);
    }
}

// However far out of the window a point is dropped, it is drawn, the mouse finds it there, and
// the menu's "Delete selected curve point" deletes it.
TEST_F(picGuiCurveTest, APointDroppedOutOfTheWindowCanBeSeenTakenAndDeleted)
{
    const CRect p = editor().PlotBox();
    const CPoint a = exactPoint(p.left + 40, p.bottom - 40);
    const CPoint b = exactPoint(a.x + 80, p.bottom - 80);
    // The three drops fall above and left of the window, below it, and right of it.
    for (CPoint out : {CPoint(-60, -60), CPoint(200, 500), CPoint(900, 150)}) {
        curve->GetCurve().Edit([](picCurveData& d) { d.points.clear(); });
        doubleClick(a);
        doubleClick(b);
        press(b);
        ASSERT_EQ(editor().State(), 8);
        moveTo(out.x, out.y);
        release();
        advance(1000);
        ASSERT_EQ(data().points.size(), 2u);
        // Points are read left to right: a drop left of the window lands before a, the other drops
        // after it.
        const CPoint at = pixelOf(data().points[out.x < 0 ? 0 : 1]);
        EXPECT_TRUE(editor().WorkArea().PtInRect(at)) << out.x << "," << out.y;
        pump();
        for (int side : {-2, 2}) {
            // Two pixels either side of the centre lie on the point's square, in either of the two
            // frame colours accepted here.
            const COLORREF frame = pixel(*curve, at.x + side, at.y);
            EXPECT_TRUE(frame == 0x22EE00 || frame == 0xEE2200) << "its square is drawn: " << std::hex << frame;
        }

        moveTo(at.x, at.y);
        ASSERT_EQ(editor().State(), 8) << out.x << "," << out.y;
        const int selected = editor().Selected();
        // The third argument 1 clicks the right button, which asks the owner for the context menu.
        plat::headless::click(kLeft + at.x, kTop + at.y, 1);
        pump();
        EXPECT_EQ(menuWnd, curve.get()) << "the right button asks for the menu";
        vbString markup;
        curve->AppendMenuMarkup(markup);
        vbString item;
        // The menu item carries the selected point's index as its tag, and the command takes the
        // same tag to delete that point.
        item.Format("<item name='CurveDeletePt' text='Delete selected curve point' tag='%d'/>", selected);
        EXPECT_NE(std::string(markup).find(std::string(item)), std::string::npos);
        vbString tag;
        tag.Format("%d", selected);
        EXPECT_TRUE(curve->OnMenuCommand("CurveDeletePt", tag));
        ASSERT_EQ(data().points.size(), 1u);
        EXPECT_EQ(data().points[0], percentAt(a)) << "the other point stays";
        menuWnd = nullptr;
        advance(1000);
    }
}

// The owner hears of every change of the points, of a drag once it ends, and of nothing that
// leaves them as they are; positions stand only while the mouse is in the plot box.
TEST_F(picGuiCurveTest, TheOwnerHearsOfChangedPointsAndOfPositionsInThePlot)
{
    const CRect p = editor().PlotBox();
    const CPoint a = exactPoint(p.left + 40, p.bottom - 40);
    doubleClick(a);
    EXPECT_EQ(pointChanges, 1) << "a point added";
    frameChanges = 0;

    // A press inside the plot box, away from any point, takes state 4 and moves the box rather
    // than the points.
    press(CPoint(p.left + 120, p.top + 20));
    ASSERT_EQ(editor().State(), 4);
    moveTo(p.left + 130, p.top + 30);
    release();
    EXPECT_EQ(pointChanges, 1) << "the plot box moved: the points stay";
    EXPECT_GT(frameChanges, 0) << "but the box as stored moved";
    const int frames = frameChanges;
    advance(1000);

    const CRect moved = editor().PlotBox();
    const CPoint at = picCurveGeometry::percentToPixel(moved, data().points[0].x, data().points[0].y);
    press(at);
    ASSERT_EQ(editor().State(), 8);
    moveTo(at.x + 20, at.y - 20);
    // A drag in progress sends no point notification; one comes only on release.
    EXPECT_EQ(pointChanges, 1) << "not while the point is dragged";
    release();
    EXPECT_EQ(pointChanges, 2) << "once the drag ends";
    EXPECT_EQ(frameChanges, frames);

    plat::resetMessageBoxPolicy();
    plat::setMessageBoxAnswer(IDYES);
    // The exception engine gets the application as its context only for these two commands, and
    // loses it right after.
    g_vbExceptionEngine.SetContext(&window->app);
    EXPECT_TRUE(curve->OnMenuCommand("CurveDeleteAll", nullptr));
    // The second DeleteAll finds no points, still returns true, and sends no notification, so the
    // count rises by one only.
    EXPECT_TRUE(curve->OnMenuCommand("CurveDeleteAll", nullptr));
    g_vbExceptionEngine.SetContext(nullptr);
    plat::resetMessageBoxPolicy();
    EXPECT_EQ(pointChanges, 3) << "every point deleted, then none";

    positions.clear();
    mouseOuts = 0;
    moveTo(moved.left + 10, moved.top + 10);
    EXPECT_EQ(positions.size(), 1u);
    // Eight pixels left of the box is outside it: no position, and a single mouse-out instead.
    moveTo(moved.left - 8, moved.top + 10);
    EXPECT_EQ(positions.size(), 1u) << "outside the plot box: no position";
    EXPECT_EQ(mouseOuts, 1) << "the position told before no longer stands";
    moveTo(moved.left - 9, moved.top + 10);
    EXPECT_EQ(mouseOuts, 1) << "told once";
}

TEST_F(picGuiCurveTest, AHeldBorderZoomsAtMostTenPixelsPerTick)
{
    const CRect w = editor().WorkArea();
    press(CPoint(w.left + 100, w.top));
    ASSERT_EQ(editor().State(), 1);
    // Twelve pixels above the work area, the held top border keeps zooming on each timer tick.
    moveTo(w.left + 100, w.top - 12); // outside the work area, above its top
    double height = data().sizeRefY;
    int steps = 0;
    for (int tick = 0; tick < 6; ++tick) {
        const int before = editor().WorkArea().Height();
        advance(60);
        const double now = data().sizeRefY;
        if (now != height) {
            ++steps;
            // Each step grows the height by at most 10 pixels, so a 200 pixel work area gives a
            // ratio of 210 / 200 = 1.05.
            EXPECT_NEAR(now / height, double(before + 10) / before, 1e-12) << "at most 10 pixels a tick";
        }
        height = now;
    }
    EXPECT_GE(steps, 4) << "held outside, it keeps zooming";
    release();
    EXPECT_TRUE(data().hasSizeRef);
}

// A drag holds the mouse from the press to the release, out of the editor and its window too:
// a point goes on following it, a held border goes on zooming, and the release there ends the
// drag and lets the mouse go. A capture another window takes ends the drag where it stands.
TEST_F(picGuiCurveTest, ADragHoldsTheMouseTillItsReleaseOrALostCapture)
{
    const CRect p = editor().PlotBox();
    const CPoint a = exactPoint(p.left + 40, p.bottom - 40);
    doubleClick(a);
    pointChanges = 0;
    press(a);
    ASSERT_EQ(editor().State(), 8);
    // Dragged left of the window, the point keeps following the mouse and gets a negative per cent
    // x.
    moveTo(-30, a.y); // left of the window: over no window at all
    EXPECT_TRUE(editor().IsDragging()) << "leaving the editor ends no drag";
    EXPECT_LT(data().points[0].x, 0) << "the point follows the mouse out";
    release();
    EXPECT_FALSE(editor().IsDragging());
    EXPECT_EQ(pointChanges, 1) << "told once the drag ends";
    EXPECT_EQ(GetCapture(), nullptr) << "released out of the editor, the mouse is let go";

    const CRect w = editor().WorkArea();
    press(CPoint(w.left + 100, w.top));
    ASSERT_EQ(editor().State(), 1);
    moveTo(w.left + 100, -40); // above the window
    const double before = data().sizeRefY;
    advance(60);
    EXPECT_GT(data().sizeRefY, before) << "held out of the editor, the border goes on zooming";
    release();
    const double released = data().sizeRefY;
    // Further ticks after the release leave the size reference unchanged.
    advance(240);
    EXPECT_EQ(data().sizeRefY, released) << "the release stopped the zoom";
    EXPECT_EQ(GetCapture(), nullptr);

    advance(1000);
    const CPoint b = exactPoint(p.left + 80, p.bottom - 60);
    doubleClick(b);
    const CPoint at = picCurveGeometry::percentToPixel(editor().PlotBox(), data().points.back().x,
        data().points.back().y);
    pointChanges = 0;
    press(at);
    ASSERT_EQ(editor().State(), 8);
    moveTo(at.x + 10, at.y - 10);
    const picCurveData dragged = data();
    // Handing the capture to the test window ends the drag at once, with a single notification.
    SetCapture(window->GetSafeHwnd());
    pump();
    EXPECT_FALSE(editor().IsDragging()) << "the capture went to another window";
    EXPECT_EQ(pointChanges, 1);
    moveTo(at.x + 30, at.y - 30);
    release();
    // Later moves and the release no longer touch the point, which stays where the capture was
    // lost.
    EXPECT_EQ(data().points, dragged.points) << "the point stays where the drag ended";
    EXPECT_EQ(pointChanges, 1);
    ReleaseCapture();
}

TEST_F(picGuiCurveTest, MenuCommandsQuestionsAndTheOwner)
{
    g_vbExceptionEngine.SetContext(&window->app);
    plat::resetMessageBoxPolicy();
    const CRect p = editor().PlotBox();
    doubleClick(CPoint(p.left + 30, p.top + 30));
    vbString markup;
    curve->AppendMenuMarkup(markup);
    EXPECT_NE(std::string(markup).find("CurveResetAll"), std::string::npos);

    plat::setMessageBoxAnswer(IDNO);
    EXPECT_TRUE(curve->OnMenuCommand("CurveDeleteAll", nullptr));
    EXPECT_EQ(data().points.size(), 1u) << "answered No";
    auto boxes = plat::messageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Do you want to delete all curve points ?");
    // 0x24 is MB_YESNO | MB_ICONQUESTION.
    EXPECT_EQ(boxes[0].type, 0x24u);
    // An unknown command is not handled and returns false.
    EXPECT_FALSE(curve->OnMenuCommand("Foo", nullptr));

    plat::setMessageBoxAnswer(IDYES);
    frameChanges = 0;
    // Answered Yes, the reset clears the points and resets the box too, with one frame
    // notification.
    EXPECT_TRUE(curve->OnMenuCommand("CurveResetAll", nullptr));
    EXPECT_EQ(frameChanges, 1) << "the box is reset too";
    markup = "";
    curve->AppendMenuMarkup(markup);
    EXPECT_EQ(std::string(markup), "") << "no points and no size reference: no items";
    // A second reset finds nothing to reset and sends no frame notification.
    EXPECT_TRUE(curve->OnMenuCommand("CurveResetAll", nullptr));
    EXPECT_EQ(frameChanges, 1) << "nothing left to reset";
    g_vbExceptionEngine.SetContext(nullptr);

    // The context-menu message passes its screen point through to the owner unchanged.
    curve->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(curve->GetSafeHwnd()), MAKELPARAM(150, 160));
    EXPECT_EQ(menuWnd, curve.get());
    EXPECT_EQ(menuAt, CPoint(150, 160));
}

// Printing holds the display lock: the failure goes to the log instead of a box.
TEST_F(picGuiCurveTest, PrintClientWithoutDeviceContextIsReported)
{
    // The message returns 0 when printing fails.
    EXPECT_EQ(curve->SendMessage(WM_PRINTCLIENT, 0, PRF_CLIENT), 0);
    EXPECT_NE(readLogFile().find("picGuiCurve::WM_PRINTCLIENT failure"), std::string::npos);
}

} // namespace
