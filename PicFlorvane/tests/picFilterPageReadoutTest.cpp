// The light filter's page in the real main window: its position readout and the points a double
// click makes agree while the progress strip gains and loses rows, and the readout shows values
// only while the mouse is in the plot; a drag of its curve editor holds the mouse till the release.

#include "PicMainBed.h"
#include "PicTreeRows.h"

#include "picLightFilter.h"
#include "picNumberText.h"

#include "curve/picCurveGeometry.h"

#include "guiMsEdit.h"
#include "guiProgress.h"

#include "plat/headless.h"
#include "plat/mouse.h"

#include <cmath>
#include <functional>
#include <string>

using namespace pic::test;

namespace {

// {5A1C2E47-8B0D-4F61-9C3A-2E7D41B09F16}
constexpr GUID kRowId = {0x5A1C2E47, 0x8B0D, 0x4F61, {0x9C, 0x3A, 0x2E, 0x7D, 0x41, 0xB0, 0x9F, 0x16}};

class PicFilterPageReadout : public PicMainBed {
protected:
    static guiMsEdit* statusEdit(ScriptedMain& d)
    {
        HWND box = d.GetPropertyBox().tcGetHwnd();
        for (HWND hwnd = GetWindow(box, GW_CHILD); hwnd; hwnd = GetWindow(hwnd, GW_HWNDNEXT))
            if (auto* edit = dynamic_cast<guiMsEdit*>(CWnd::FromHandlePermanent(hwnd)))
                if (std::string(edit->tcGetToolTip()) == "Light filter status")
                    return edit;
        ADD_FAILURE() << "no status";
        return nullptr;
    }
    static CRect screenRect(CWnd& wnd)
    {
        CRect r;
        wnd.GetWindowRect(&r);
        return r;
    }
    // Runs body on the page of a new light filter under the projects list.
    void onNewFilterPage(const std::function<void(ScriptedMain&, picLightFilter*)>& body)
    {
        run([&](ScriptedMain& d) {
            picNodePtr made;
            picLightFilter::New(&made);
            auto* filter = static_cast<picLightFilter*>(made.Get());
            attach(projects.Get(), filter);
            d.showNode(filter);
            pump();
            body(d, filter);
            projects->ClearChildren();
            return true;
        });
    }
    // The readout of a point of the curve: its values on the filter's axes.
    static std::string readoutOf(const picCurveData& d, const picCurvePoint& p)
    {
        const double x = d.xmin + (d.xmax - d.xmin) * p.x / 100;
        const double y = d.ymin + (d.ymax - d.ymin) * p.y / 100;
        return "Position: " + std::string(picFormatNumber(x) + "nm, " + picFormatNumber(y) + "%");
    }
};

// The mouse rests on the plot, the readout tells its values, a strip row comes or goes, and a
// double click on the same spot makes the point that the readout told.
TEST_F(PicFilterPageReadout, ADoubleClickPlacesThePointTheReadoutShowedWhileStripRowsComeAndGo)
{
    onNewFilterPage([&](ScriptedMain& d, picLightFilter* filter) {
        guiMsEdit* status = statusEdit(d);
        ASSERT_NE(status, nullptr);
        picGuiCurve& curve = filter->GetCurveEditor();
        guiProgress& strip = *d.getProgress();
        guiHotPlugCbPtr row;
        strip.GetPlugCb(true, &row, kRowId, "Assembly of a test", vbPlugUpdateAllow);

        const struct {
            const char* what;
            double x, y;
            std::function<void()> change;
        } steps[] = {
            {"a row comes", 30, 40, [&] { row->OnLoadPluginAsked(nullptr, false); }},
            {"the row goes", 70, 80, [&] { strip.HidePlugCb(kRowId); }},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.what);
            const CRect editor = screenRect(curve);
            CPoint at = picCurveGeometry::percentToPixel(curve.GetEditor().PlotBox(), step.x, step.y);
            curve.ClientToScreen(&at);
            plat::headless::mouseMove(at.x, at.y);
            pump();
            const std::string readout(status->tcGetText());
            ASSERT_EQ(readout.rfind("Position: ", 0), 0u) << readout;

            const bool stripShown = strip.tcGetVisible();
            step.change();
            pump();
            EXPECT_EQ(strip.tcGetVisible(), stripShown) << "the strip keeps its height on a filter's page";
            EXPECT_EQ(screenRect(curve), editor) << "the editor keeps its box";

            const size_t before = curve.GetCurve().Snapshot().points.size();
            plat::headless::click(at.x, at.y);
            plat::headless::click(at.x, at.y);
            pump();
            const picCurveData data = curve.GetCurve().Snapshot();
            ASSERT_EQ(data.points.size(), before + 1);
            const picCurvePoint* added = nullptr;
            for (const picCurvePoint& p : data.points)
                if (!added || std::abs(p.x - step.x) < std::abs(added->x - step.x))
                    added = &p;
            EXPECT_EQ(readoutOf(data, *added), readout);

            // The page of another node gives the strip the height it asked for meanwhile.
            d.showNode(projects.Get());
            pump();
            EXPECT_NE(strip.tcGetVisible(), stripShown) << "its row " << (stripShown ? "went" : "came");
            d.showNode(filter);
            pump();
        }

        // Outside the plot, in the work area, no value stands.
        const CRect plot = curve.GetEditor().PlotBox();
        CPoint outside(plot.left - 6, plot.top - 6);
        ASSERT_TRUE(curve.GetEditor().WorkArea().PtInRect(outside));
        curve.ClientToScreen(&outside);
        CPoint inside(plot.left + 10, plot.bottom - 10);
        curve.ClientToScreen(&inside);
        plat::headless::mouseMove(inside.x, inside.y);
        pump();
        EXPECT_EQ(std::string(status->tcGetText()).rfind("Position: ", 0), 0u);
        plat::headless::mouseMove(outside.x, outside.y);
        pump();
        EXPECT_EQ(std::string(status->tcGetText()), "No background image...");
    });
}

// A point dragged out of the editor, across the window, and released over another node's row:
// the release ends the drag in the editor, the tree hears nothing of it, and the filter's page
// stays. The next click on that row is the tree's again.
TEST_F(PicFilterPageReadout, ADragReleasedOverTheTreeEndsInTheEditor)
{
    onNewFilterPage([&](ScriptedMain& d, picLightFilter* filter) {
        picGuiCurve& curve = filter->GetCurveEditor();
        CPoint at = picCurveGeometry::percentToPixel(curve.GetEditor().PlotBox(), 60, 50);
        curve.ClientToScreen(&at);
        plat::headless::click(at.x, at.y);
        plat::headless::click(at.x, at.y);
        pump();
        ASSERT_EQ(curve.GetCurve().Snapshot().points.size(), 1u);
        const CPoint row = placedTreeItemPoint(&d, projects.Get());
        ASSERT_NE(row.x, -1) << "no row of the projects list";
        const CRect editor = screenRect(curve);
        ASSERT_LT(row.x, editor.left) << "the tree lies left of the editor";

        gui::test::MessageCounter tree(d.GetTree().tcGetHwnd());
        plat::headless::mouseMove(at.x, at.y);
        pump();
        plat::headless::mouseButton(0, true);
        pump();
        ASSERT_TRUE(curve.GetEditor().IsDragging());
        for (const CPoint step : {CPoint(editor.left - 4, at.y), CPoint(row.x, at.y), row}) {
            plat::headless::mouseMove(step.x, step.y);
            pump();
        }
        EXPECT_TRUE(curve.GetEditor().IsDragging()) << "out of the editor the drag goes on";
        plat::headless::mouseButton(0, false);
        pump();

        EXPECT_FALSE(curve.GetEditor().IsDragging());
        EXPECT_EQ(tree.count(WM_MOUSEMOVE) + tree.count(WM_LBUTTONUP), 0) << "the tree heard the drag";
        picNodePtr shown;
        ASSERT_TRUE(d.GetShownNode(&shown));
        EXPECT_EQ(shown.Get(), static_cast<picNode*>(filter)) << "the page switched away";
        const picCurveData data = curve.GetCurve().Snapshot();
        ASSERT_EQ(data.points.size(), 1u);
        EXPECT_LT(data.points[0].x, 0) << "the point followed the mouse out of the plot";
        EXPECT_NE(GetCapture(), curve.GetSafeHwnd()) << "the editor kept the mouse";

        plat::headless::click(row.x, row.y);
        pump();
        ASSERT_TRUE(d.GetShownNode(&shown));
        EXPECT_EQ(shown.Get(), static_cast<picNode*>(projects.Get()));
    });
}

// A point taken from the curve's menu as a person takes it: a right click on the point, the mouse
// to "Delete selected curve point", a click. On its way the mouse may pass over another point
// beside the menu: the point the menu offered is the one deleted. A point stays selected once the
// mouse has left it, so that the Actions menu offers it too.
TEST_F(PicFilterPageReadout, TheMenusDeleteTakesThePointItOffered)
{
    onNewFilterPage([&](ScriptedMain& d, picLightFilter* filter) {
        picGuiCurve& curve = filter->GetCurveEditor();
        const auto screenPoint = [&](double x, double y) {
            CPoint at = picCurveGeometry::percentToPixel(curve.GetEditor().PlotBox(), x, y);
            curve.ClientToScreen(&at);
            return at;
        };
        const auto place = [&](CPoint at) {
            plat::headless::click(at.x, at.y);
            plat::headless::click(at.x, at.y);
            pump();
        };
        // The other point lies left of and above the one offered: the popup opens right of and
        // below the mouse, and leaves it in sight.
        const CPoint offered = screenPoint(50, 60), passed = screenPoint(40, 75);
        place(offered);
        place(passed);
        ASSERT_EQ(curve.GetCurve().Snapshot().points.size(), 2u);
        const picCurvePoint kept = curve.GetCurve().Snapshot().points[0];

        plat::headless::mouseMove(offered.x, offered.y);
        pump();
        plat::headless::click(offered.x, offered.y, 1);
        pump();
        ASSERT_TRUE(d.GetActionButton().IsPopupOpen());
        const CPoint firstItem(offered.x + 20, offered.y + 10);
        for (const CPoint step : {passed, CPoint(offered.x - 10, offered.y - 10), firstItem, firstItem + CSize(2, 0)}) {
            plat::headless::mouseMove(step.x, step.y);
            pump();
        }
        ASSERT_TRUE(d.GetActionButton().IsPopupOpen());
        guiTreeNodeRef item;
        ASSERT_TRUE(d.GetActionButton().GetSelected(&item, nullptr));
        ASSERT_EQ(std::string(item->GetName()), "CurveDeletePt");
        plat::headless::click(firstItem.x, firstItem.y);
        plat::headless::pumpUntilIdle();
        const picCurveData left = curve.GetCurve().Snapshot();
        ASSERT_EQ(left.points.size(), 1u);
        EXPECT_EQ(left.points[0], kept) << "the other point is gone";

        // Hovered, then left for the Actions button: the point is still offered there.
        const CPoint last = screenPoint(left.points[0].x, left.points[0].y);
        plat::headless::mouseMove(last.x, last.y);
        pump();
        plat::headless::mouseMove(last.x - 60, last.y - 60);
        pump();
        EXPECT_EQ(curve.GetEditor().Selected(), 1);
        vbString markup;
        curve.AppendMenuMarkup(markup);
        EXPECT_NE(std::string(markup).find("text='Delete selected curve point' tag='1'"), std::string::npos) << markup;
    });
}

} // namespace
