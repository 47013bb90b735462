/*
 * Tests guiBox by creating boxes in a headless window, changing their text, picture, shadow,
 * orientation, size or hosted container, and reading the pixels or messages that result.
 * GuiBoxTest builds every box through addBox with a white background, black text and the 7 x 13
 * "Test" font, so pixel positions can be worked out from cell sizes. The fixture owns the boxes in
 * a vector and destroys them before the base fixture's TearDown. extentOf measures where one
 * colour lies in a window. Each test calls pump() after a change, so paint and resize messages are
 * handled before anything is read.
 */
#include "guiBox.h"

#include "DrawingBed.h"
#include "GuiTestBed.h"

#include "plat/headless.h"
#include "plat/resource.h"
#include "plat/window.h"
#include "TestColours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using gui::test::DrawingBed;
using gui::test::GuiTestBed;
using gui::test::MessageCounter;
using gui::test::TestControl;


// The box of pixels of one colour in a window's client area.
struct Extent {
    // Starts inverted, with left and top huge and right and bottom at -1, so the first matching
    // pixel sets all four through std::min/std::max; a count of 0 means no pixel matched and the
    // bounds are meaningless.
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    int count = 0;
};

// Scans every client pixel through the headless platform, in client coordinates rather than the
// parent's, and widens the extent around each pixel exactly equal to color.
Extent extentOf(const CWnd& wnd, COLORREF color)
{
    CRect client;
    wnd.GetClientRect(&client);
    Extent e;
    for (int y = 0; y < client.Height(); ++y)
        for (int x = 0; x < client.Width(); ++x)
            if (plat::headless::windowPixel(wnd.GetSafeHwnd(), x, y) == color) {
                e.left = std::min(e.left, x);
                e.top = std::min(e.top, y);
                e.right = std::max(e.right, x);
                e.bottom = std::max(e.bottom, y);
                ++e.count;
            }
    return e;
}

class GuiBoxTest : public GuiTestBed {
protected:
    void TearDown() override
    {
        // The boxes were created inside window->container, so they are destroyed before the base
        // fixture's TearDown runs.
        boxes.clear();
        GuiTestBed::TearDown();
    }

    // A frameless white box with black text in the test font.
    guiBox& addBox(const RECT& r, bool enabled = true)
    {
        // The boxes are held by unique_ptr, so the references handed to tests stay valid when the
        // vector grows.
        boxes.push_back(std::make_unique<guiBox>());
        guiBox& box = *boxes.back();
        // The style is set before Create so the first paint already uses it; with border style 0
        // the inner rectangle starts at the client origin, which the tests' pixel arithmetic
        // assumes.
        box.tcSetBorderStyle(0);
        box.tcSetBackColor(kWhite);
        box.tcSetTextColor(kBlack);
        box.tcGetFont().SetAll("Test", -13, false, false, false, false);
        box.Create(&window->container, r, true, enabled);
        // Lets creation and the first paint finish, so later message counts and pixel reads start
        // from a drawn box.
        pump();
        return box;
    }

    std::vector<std::unique_ptr<guiBox>> boxes;
};

TEST_F(GuiBoxTest, TextChangeRepaintsOnlyWhenItChangesAndNoPictureIsSet)
{
    guiBox& box = addBox(CRect(10, 10, 110, 40));
    // Counting starts after creation, so the creation paint is not included.
    MessageCounter counter(box.GetSafeHwnd());
    box.tcSetText("one");
    pump();
    // Setting the same caption again must not invalidate: only the first tcSetText produces a
    // WM_PAINT.
    box.tcSetText("one");
    pump();
    EXPECT_EQ(counter.count(WM_PAINT), 1);
    EXPECT_EQ(box.tcGetCaption(), "one");

    // While a picture is set, a text change does not repaint; the second counted paint comes from
    // setting the picture.
    box.tcSetPicture(LoadPictureFromRes("corners", "PICTURE", true));
    pump();
    box.tcSetText("two");
    pump();
    EXPECT_EQ(counter.count(WM_PAINT), 2) << "only the picture's repaint";
}

TEST_F(GuiBoxTest, WindowStyleKeepsOnlyVisibility)
{
    // The box is created with enabled false, yet the window is enabled; its style is the same
    // value a visible, enabled guiButton gets.
    guiBox& box = addBox(CRect(10, 10, 60, 40), false);
    EXPECT_TRUE(box.IsWindowEnabled());
    EXPECT_EQ(box.GetStyle(), 0x56000000u);
}

TEST_F(GuiBoxTest, TextIsCentredAndClampedToTheInnerTopLeft)
{
    // "AB": 14 x 13 in a 100 x 33 box: 43 px free left, 10 above; glyphs fill rows 2-9 and
    // columns 1-5 of each 7 x 13 cell.
    guiBox& centred = addBox(CRect(10, 10, 110, 43));
    centred.tcSetText("AB");
    // No room left to wrap in (4 px less the margin): one line, larger than the box both ways.
    guiBox& small = addBox(CRect(10, 60, 14, 70));
    small.tcSetText("AB");
    pump();

    // Worked numbers: left = 43 free px + glyph column 1 = 44; right = second cell start 43 + 7 +
    // its last glyph column 5 = 55; top = 10 free px + glyph row 2 = 12.
    const Extent c = extentOf(centred, kBlack);
    EXPECT_EQ(c.left, 43 + 1);
    EXPECT_EQ(c.top, 10 + 2);
    EXPECT_EQ(c.right, 43 + 7 + 5);
    const Extent w = extentOf(small, kBlack);
    // With the text pinned at 0,0, the first black pixel is simply the glyph offset inside the
    // first cell: column 1, row 2.
    EXPECT_EQ(w.left, 1);
    EXPECT_EQ(w.top, 2);
}

TEST_F(GuiBoxTest, VerticalTextRisesInAColumn)
{
    // The box is 40 x 100, so the text runs along the 100 px height.
    guiBox& box = addBox(CRect(10, 10, 50, 110));
    box.tcSetText("ABCD");
    box.SetTextVert(true);
    pump();
    const Extent e = extentOf(box, kBlack);
    ASSERT_GT(e.count, 0);
    // 28 px of text along a 100 px column, 8 px of glyph across it.
    EXPECT_EQ(e.bottom - e.top + 1, 28 - 2);
    EXPECT_EQ(e.right - e.left + 1, 8);
    // The column is centred along the box height, so the ink's midpoint lies within 3 px of 50.
    EXPECT_NEAR((e.top + e.bottom) / 2, 50, 3);
    EXPECT_TRUE(box.GetTextVert());
}

TEST_F(GuiBoxTest, ShadowColourAddsShadowPixels)
{
    guiBox& box = addBox(CRect(10, 10, 110, 40));
    box.tcSetText("AB");
    pump();
    // No red pixels exist until a shadow colour is set.
    EXPECT_EQ(extentOf(box, kRed).count, 0);
    box.SetTextShadowColor(vbColor(kRed));
    pump();
    const Extent shadow = extentOf(box, kRed);
    const Extent text = extentOf(box, kBlack);
    EXPECT_GT(shadow.count, 0);
    // The shadow is the same text offset one pixel right and down, so its extent ends one pixel
    // past the text's on both axes.
    EXPECT_EQ(shadow.right, text.right + 1);
    EXPECT_EQ(shadow.bottom, text.bottom + 1);
}

TEST_F(GuiBoxTest, PictureFillsTheInnerRectangle)
{
    // The 40 x 20 box holds the picture stretched to its inner rectangle; each check samples one
    // pixel in from a corner of the client.
    guiBox& box = addBox(CRect(10, 10, 50, 30));
    box.tcSetPicture(LoadPictureFromRes("corners", "PICTURE", true));
    pump();
    EXPECT_TRUE(box.tcGetPicture().IsValid());
    EXPECT_EQ(pixel(box, 1, 1), RGB(255, 0, 0));
    EXPECT_EQ(pixel(box, 38, 1), RGB(0, 255, 0));
    EXPECT_EQ(pixel(box, 1, 18), RGB(0, 0, 255));
    EXPECT_EQ(pixel(box, 38, 18), kWhite);
}

// Bound into guiRESIZECB as an object and a member function; it keeps the last rectangle it was
// passed.
struct ResizeTarget : vbBase {
    void onResize(const CRect& r) { inner = r; }
    CRect inner;
};

TEST_F(GuiBoxTest, ResizeCallbackGetsTheInnerRectangle)
{
    guiBox& box = addBox(CRect(10, 10, 60, 40));
    // The border is turned on after creation, so the inner rectangle given to the callback is
    // smaller than the client area.
    box.tcSetBorderStyle(1);
    ResizeTarget target;
    box.tcGetResizeCB() = guiRESIZECB(&target, &ResizeTarget::onResize);
    // Resizes to 120 x 70 in place; the callback fires during resize handling, and with the border
    // the inner width falls between 100 and 120.
    box.SetWindowPos(nullptr, 0, 0, 120, 70, SWP_NOMOVE | SWP_NOZORDER);
    pump();
    EXPECT_EQ(target.inner, box.tcGetClientRect());
    EXPECT_LT(target.inner.Width(), 120);
    EXPECT_GT(target.inner.Width(), 100);
}

TEST_F(GuiBoxTest, AssociatedContainerIsPrintedAndClearedWithTheBox)
{
    guiBox& box = addBox(CRect(10, 10, 110, 110));
    // The hosted container has the box as its parent window; once it is associated, controls
    // created in it become children of the box's HWND.
    guiContainer hosted(&box, nullptr, nullptr);
    box.SetAssociatedContainer(&hosted);
    TestControl child;
    child.Create(&hosted, CRect(5, 5, 25, 25), true, true);
    pump();
    EXPECT_EQ(GetParent(child.GetSafeHwnd()), box.GetSafeHwnd());

    DrawingBed bed(100, 100);
    const int before = child.prints;
    guiDrawInfo info(1);
    // Printing the box into an off-screen DC also prints the hosted child once, counted through
    // child.prints.
    box.tcPrint(&info, CDC::FromHandle(bed.dc), false);
    EXPECT_EQ(child.prints, before + 1);

    // Destroying the box empties the associated container and destroys the child's window, so
    // hosted and child can leave scope afterwards without a live HWND.
    box.DestroyWindow();
    pump();
    EXPECT_EQ(hosted.GetLength(), 0);
    EXPECT_EQ(child.GetSafeHwnd(), nullptr);
}

} // namespace
