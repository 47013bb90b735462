/*
 * Turns mouse, timer, menu and tool-tip events on a curve box into edits of the locked curve. Each
 * handler returns effect bits (repaint, new cursor code, timer start or stop, frame or points
 * changed) for the window to act on. Layout must run first: it places the work area, the
 * background image and the plot in pixels, and those rectangles drive Find, which both the hit
 * test and the tool tip use. A drag starts with ButtonDown on the last hit, goes on through
 * MouseMove (or TimerStep for the work area's borders) and ends with ButtonUp or StopDrag. Image
 * and axis bounds are stored as reference values and turned back into pixels by each layout.
 */
#include "picCurveEditor.h"

#include "curve/picCurveGeometry.h"

#include "vbExceptionReport.h"

#include "plat/mouse.h"
#include "plat/msgbox.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

using namespace picCurveGeometry;

namespace {

constexpr int kPointHalf = 2; // a point is a 5 x 5 square around its pixel

// HTLEFT through HTBOTTOMRIGHT are the border and corner codes of a Windows hit test; HTCLIENT is
// not among them.
bool isEdge(int code) { return code >= HTLEFT && code <= HTBOTTOMRIGHT; }

// Its edges included: the axes are drawn on them.
bool insidePlot(const CRect& plot, CPoint point)
{
    // Unlike CRect::PtInRect, the right and bottom edges count as inside; an empty plot holds no
    // point.
    return !plot.IsRectEmpty() && point.x >= plot.left && point.x <= plot.right && point.y >= plot.top
        && point.y <= plot.bottom;
}

// Reference bounds of a group, in the order left, right, top, bottom.
struct Bounds {
    // Points at the group's kept flag and its four values inside a picCurveData, so that one piece
    // of code serves both the image and the axes.
    bool* flag;
    double* v[4];
};

Bounds imageBounds(picCurveData& d)
{
    return {&d.hasImageBounds, {&d.minImageX, &d.maxImageX, &d.minImageY, &d.maxImageY}};
}

Bounds axisBounds(picCurveData& d)
{
    return {&d.hasAxisBounds, {&d.minAxisX, &d.maxAxisX, &d.minAxisY, &d.maxAxisY}};
}

CRect boundsToPixels(const CRect& w, const picCurveData& d, const Bounds& b)
{
    return refToPixels(w, d, *b.v[0], *b.v[1], *b.v[2], *b.v[3]);
}

void pixelsToBounds(const CRect& w, const picCurveData& d, const CRect& r, const Bounds& b)
{
    pixelsToRef(w, d, r, b.v[0], b.v[1], b.v[2], b.v[3]);
}

// A fitted rectangle's bounds become the group's; kept for good only with a size reference.
CRect placeGroup(const CRect& w, const CRect& inner, picCurveData& d, const Bounds& b, int margin, double ax,
    double ay)
{
    // Bounds already kept are only turned back into pixels within the current work area.
    if (*b.flag)
        return boundsToPixels(w, d, b);
    // Otherwise a rectangle with the ax:ay aspect is fitted into inner with the given margin, and
    // its reference values are written. Without a size reference the flag stays false and the next
    // layout fits it again. An empty fit changes nothing.
    CRect fitted = fitAspect(inner, margin, ax, ay);
    if (fitted.IsRectEmpty())
        return CRect();
    pixelsToBounds(w, d, fitted, b);
    *b.flag = d.hasSizeRef;
    return fitted;
}

const char* const kTipAddPoint = "To add a curve point, double click at desired position.";

// inside is true when the hit code is HTCLIENT: the inside texts describe moves and double clicks,
// the others describe border drags. Every other state gets the point's text.
const char* tipText(int state, bool inside)
{
    switch (state) {
    case kWorkArea:
        return inside ? kTipAddPoint
                      : "To resize or zoom work area, drag borders (in blue): stay clicked on borders, and move mouse.";
    case kImage:
        return inside ? "To add a curve point, double click at desired position.\nTo move background image, drag "
                        "image (in blue): stay clicked inside image, and move mouse."
                      : "To resize background image, drag borders (in blue): stay clicked on borders, and move mouse.";
    case kAxes:
        return inside ? "To add a curve point, double click at desired position.\nTo move axis, drag them (in "
                        "blue): stay clicked inside axis, and move mouse."
                      : "To resize axis, drag them (in blue): stay clicked on axis, and move mouse.";
    default:
        return "To move this curve point, drag point (in blue): stay clicked inside point, and move mouse.";
    }
}

} // namespace

bool picCurveEditor::SetAxesRange(double xmin, double xmax, double ymin, double ymax)
{
    // True only when a value changed, since Edit hands back the lambda's result.
    return m_curve.Edit([&](picCurveData& d) {
        if (d.xmin == xmin && d.xmax == xmax && d.ymin == ymin && d.ymax == ymax)
            return false;
        d.xmin = xmin;
        d.xmax = xmax;
        d.ymin = ymin;
        d.ymax = ymax;
        return true;
    });
}

unsigned picCurveEditor::Layout(const CRect& r, CSize imageSize)
{
    const unsigned effects = m_curve.Edit([&](picCurveData& d) -> unsigned {
        const bool wasKept[2] = {d.hasImageBounds, d.hasAxisBounds};
        if (d.hasSizeRef) {
            // With a size reference the work area keeps its aspect. Without one, it takes the
            // window less 10 pixels on each side, and that size becomes the reference without
            // being flagged: r 0,0,400,300 gives work 10,10,390,290 and a reference of 380 by 280.
            m_work = fitAspect(r, 20, d.sizeRefX, d.sizeRefY);
        } else {
            m_work = r;
            m_work.DeflateRect(10, 10);
            if (!m_work.IsRectEmpty()) {
                d.sizeRefX = m_work.Width();
                d.sizeRefY = m_work.Height();
            }
        }
        // Both rectangles are cleared first, so an empty work area or an image with no size leaves
        // them empty, and Find then skips them.
        m_image = m_plot = CRect();
        if (m_work.IsRectEmpty())
            return kNothing;
        if (imageSize.cx > 0 && imageSize.cy > 0)
            m_image = placeGroup(m_work, r, d, imageBounds(d), 30, imageSize.cx, imageSize.cy);
        // The plot takes the aspect of the axis range, with a 50-pixel margin against the image's
        // 30.
        m_plot = placeGroup(m_work, r, d, axisBounds(d), 50, d.xmax - d.xmin, d.ymax - d.ymin);
        // A flag can only go from false to true in placeGroup, so kFrameChanged means a group's
        // bounds became kept during this layout.
        return d.hasImageBounds != wasKept[0] || d.hasAxisBounds != wasKept[1] ? kFrameChanged : kNothing;
    });
    // After dragBounds moved a group, the rectangle it was dragged from is now laid out at its new
    // place. Moving the drag's start to the last mouse position keeps the same distance from being
    // applied a second time on the next move.
    if (m_reanchor) {
        m_dragStart = m_lastMouse;
        m_reanchor = false;
    }
    return effects;
}

picCurveEditor::Hit picCurveEditor::Find(CPoint point) const
{
    Hit hit;
    // The image and the plot are tested only inside the work area's client part, but points are
    // tested wherever the plot exists.
    hit.workArea = hitRect(m_work, point, false);
    int image = kNoHit;
    int plot = kNoHit;
    if (hit.workArea == HTCLIENT) {
        if (!m_image.IsRectEmpty())
            image = hitRect(m_image, point, false);
        if (!m_plot.IsRectEmpty())
            plot = hitRect(m_plot, point, true);
    }
    if (!m_plot.IsRectEmpty()) {
        hit.point = m_curve.Read([&](const picCurveData& d) {
            // The first point within two pixels on both axes wins, in index order; -1 means none.
            for (size_t i = 0; i < d.points.size(); ++i) {
                CPoint at = percentToPixel(m_plot, d.points[i].x, d.points[i].y);
                if (std::abs(point.x - at.x) <= kPointHalf && std::abs(point.y - at.y) <= kPointHalf)
                    return int(i) + 1;
            }
            return -1;
        });
    }
    // The order of priority is a point, then a work-area border, then the axes, then the image;
    // with no hit, the state is left as it was.
    if (hit.point > 0)
        hit.state = kPoint, hit.code = HTCLIENT;
    else if (isEdge(hit.workArea))
        hit.state = kWorkArea, hit.code = hit.workArea;
    else if (plot != kNoHit)
        hit.state = kAxes, hit.code = plot;
    else if (image != kNoHit)
        hit.state = kImage, hit.code = image;
    return hit;
}

bool picCurveEditor::OnEdge() const { return isEdge(m_hit.code); }

int picCurveEditor::HitTest(CPoint point, unsigned* effects)
{
    *effects = kNothing;
    // During a drag the code from its start is kept, so the cursor does not change while the mouse
    // crosses other parts.
    if (m_dragging)
        return m_hit.code;
    Hit hit = Find(point);
    // With no part hit, the work area's own code still sets the cursor.
    if (hit.state == kNone)
        hit.code = hit.workArea;
    // kNewCode asks for a new cursor and kRepaint for a new highlight.
    if (hit.code != m_hit.code)
        *effects |= kNewCode;
    if (hit.state != m_hit.state)
        *effects |= kRepaint;
    m_hit = hit;
    // A point stays selected once the mouse leaves it, so that the action menu can still offer it.
    if (hit.point > 0)
        m_selected = hit.point;
    return hit.code;
}

unsigned picCurveEditor::ButtonDown(CPoint point)
{
    // A press on nothing ends any drag still marked and stops the timer.
    if (m_hit.state == kNone)
        return StopDrag();
    m_dragging = true;
    m_dragStart = m_lastMouse = point;
    m_reanchor = false;
    m_pointMoved = false;
    if (m_hit.state == kPoint) {
        CPoint at = m_curve.Read([&](const picCurveData& d) {
            // The points as they were at the press are kept, and every step of the drag starts
            // again from them. m_selected is valid here, because the kPoint state came from a
            // HitTest that set it.
            m_dragBase = d.points;
            const picCurvePoint& p = d.points[size_t(m_selected - 1)];
            return percentToPixel(m_plot, p.x, p.y);
        });
        m_dragIndex = m_selected;
        // The offset from the mouse to the point's pixel keeps the point from jumping onto the
        // cursor when the drag starts.
        m_offset = at - point;
    }
    // A border drag of the work area is applied by TimerStep, not by MouseMove, so it goes on
    // while the mouse is held still.
    return m_hit.state == kWorkArea ? kStartTimer : kStopTimer;
}

unsigned picCurveEditor::MouseMove(CPoint point, bool* report, double* x, double* y)
{
    unsigned effects = kNothing;
    if (m_dragging) {
        // Image and axis drags keep the mouse inside the work area.
        m_lastMouse = heldMouse(point);
        if (m_hit.state != kWorkArea)
            effects = applyDrag(false);
    }
    *report = !(m_dragging && m_hit.state != kPoint) && insidePlot(m_plot, point);
    if (*report) {
        m_curve.Read([&](const picCurveData& d) {
            CPoint at = point;
            // While a point is hit, the reported value is that point's own value, not the mouse's.
            if (m_hit.state == kPoint && m_selected > 0 && m_selected <= int(d.points.size()))
                at = percentToPixel(m_plot, d.points[size_t(m_selected - 1)].x, d.points[size_t(m_selected - 1)].y);
            pixelToValue(m_plot, d, at, x, y);
        });
    }
    return effects;
}

unsigned picCurveEditor::TimerStep()
{
    return m_dragging && m_hit.state == kWorkArea ? applyDrag(false) : kNothing;
}

unsigned picCurveEditor::ButtonUp(CPoint point)
{
    if (!m_dragging)
        return kNothing;
    m_lastMouse = heldMouse(point);
    // Only this release step may merge the point into another point's column, which the moving
    // steps never do.
    return applyDrag(true) | StopDrag();
}

unsigned picCurveEditor::StopDrag()
{
    // Only a point drag that changed the points reports kPointsChanged.
    const bool moved = m_dragging && m_pointMoved;
    m_dragging = m_pointMoved = false;
    m_dragBase.clear();
    m_dragIndex = -1;
    return kStopTimer | (moved ? kPointsChanged : kNothing);
}

CPoint picCurveEditor::heldMouse(CPoint point) const
{
    return m_hit.state == kImage || m_hit.state == kAxes ? holdInside(m_work, point) : point;
}

unsigned picCurveEditor::applyDrag(bool release)
{
    return m_curve.Edit([&](picCurveData& d) -> unsigned {
        if (m_hit.state == kPoint)
            return dragPoint(d, release);
        if (m_hit.state == kWorkArea)
            return dragBorder(d);
        return dragBounds(d);
    });
}

unsigned picCurveEditor::dragPoint(picCurveData& d, bool release)
{
    if (m_plot.IsRectEmpty() || m_dragIndex < 1 || m_dragIndex > int(m_dragBase.size()))
        return kNothing;
    double x = 0, y = 0;
    pixelToPercent(m_plot, holdInside(m_work, m_lastMouse + m_offset), &x, &y);
    // The list goes back to the points at the press, and the shown list is kept aside. Each step
    // is one MovePoint from the press state, so crossing other points on the way never reorders or
    // merges them for good. Example: for x 10, 20, 30, dragging point 1 to x 25 shows 20, 25, 30
    // and selects 2, while m_dragIndex stays 1.
    std::vector<picCurvePoint> shown = std::exchange(d.points, m_dragBase);
    // Passing over another point's column on the way merges nothing: the point waits where it
    // was until the mouse leaves that column, and only a release there merges the two.
    const int other = d.FindX(x, nullptr);
    if (!release && other && other != m_dragIndex) {
        d.points = std::move(shown);
        return kNothing;
    }
    m_selected = d.MovePoint(m_dragIndex, x, y);
    // Stays true once any step has changed the list, even if the point is later dragged back.
    m_pointMoved = m_pointMoved || d.points != shown;
    // The size reference that Layout set becomes kept once a point is edited.
    d.hasSizeRef = true;
    return kRepaint;
}

unsigned picCurveEditor::dragBorder(picCurveData& d)
{
    // The delta is measured from the press, not from the last step, and each step changes the
    // width and height by at most kZoomStep pixels, so a long pull resizes in steps.
    CRect asked = dragRect(m_work, m_hit.code, m_lastMouse - m_dragStart);
    const int width = std::clamp(asked.Width(), m_work.Width() - kZoomStep, m_work.Width() + kZoomStep);
    const int height = std::clamp(asked.Height(), m_work.Height() - kZoomStep, m_work.Height() + kZoomStep);
    if (!isAcceptable(CRect(0, 0, width, height)))
        return kNothing;
    const bool changed = !d.hasSizeRef || width != m_work.Width() || height != m_work.Height();
    // Both reference values scale by the ratio of the new size to the current one: a width of 380
    // pixels grown to 400 multiplies sizeRefX by 400/380.
    d.sizeRefX *= double(width) / m_work.Width();
    d.sizeRefY *= double(height) / m_work.Height();
    d.hasSizeRef = true;
    return kRepaint | (changed ? kFrameChanged : kNothing);
}

unsigned picCurveEditor::dragBounds(picCurveData& d)
{
    // The delta applies to the rectangle as last laid out; m_reanchor makes the next Layout
    // measure later deltas from the current mouse.
    const CRect& from = m_hit.state == kImage ? m_image : m_plot;
    CRect moved = dragRect(from, m_hit.code, m_lastMouse - m_dragStart);
    if (!isAcceptable(moved))
        return kNothing;
    Bounds b = m_hit.state == kImage ? imageBounds(d) : axisBounds(d);
    // This also counts as a frame change when the bounds or the size reference were not yet kept,
    // since they become kept here.
    const bool changed = !*b.flag || !d.hasSizeRef || moved != from;
    pixelsToBounds(m_work, d, moved, b);
    *b.flag = true;
    d.hasSizeRef = true;
    m_reanchor = true;
    return kRepaint | (changed ? kFrameChanged : kNothing);
}

unsigned picCurveEditor::DoubleClick(CPoint point)
{
    if (m_plot.IsRectEmpty())
        return kNothing;
    m_curve.Edit([&](picCurveData& d) {
        double x = 0, y = 0;
        pixelToPercent(m_plot, point, &x, &y);
        // A point at an existing x only has its y replaced, yet kPointsChanged is returned either
        // way.
        d.AddPoint(x, y);
        d.hasSizeRef = true;
    });
    return kRepaint | kPointsChanged;
}

void picCurveEditor::AppendMenuMarkup(vbString& markup) const
{
    const vbString before = markup;
    m_curve.Read([&](const picCurveData& d) {
        // The point offered is recorded, so that a command without a tag deletes the point the
        // menu showed even if the selection has moved since.
        m_offered = m_selected > 0 && m_selected <= int(d.points.size()) ? m_selected : -1;
        if (m_offered > 0) {
            vbString item;
            item.Format("\n<item name='CurveDeletePt' text='Delete selected curve point' tag='%d'/>", m_offered);
            markup += item;
        }
        if (!d.points.empty())
            markup += "\n<item name='CurveDeleteAll' text='Delete all curve points'/>";
        if (d.hasSizeRef)
            markup += "\n<item name='CurveResetAll' text='Reset curve box'/>";
    });
    // The separator is added only when at least one item was.
    if (markup.GetLength() != before.GetLength())
        markup += "\n<sep/>";
}

bool picCurveEditor::RunMenuCommand(const char* name, const char* tag, HWND window, unsigned* effects)
{
    *effects = kNothing;
    const vbString command = name ? name : "";
    bool removed = false;
    bool reset = false;
    if (command == "CurveDeletePt") {
        // The tag holds the index written into the item; without a tag, the offered point is used.
        // A tag that is not a number gives 0, which DeletePoint rejects.
        const int index = tag ? std::atoi(tag) : m_offered;
        removed = m_curve.Edit([&](picCurveData& d) { return d.DeletePoint(index); });
    } else if (command == "CurveDeleteAll") {
        if (vbMBox(window, "Do you want to delete all curve points ?", "Question", MB_YESNO | MB_ICONQUESTION)
            == IDYES)
            removed = m_curve.Edit([](picCurveData& d) { return !std::exchange(d.points, {}).empty(); });
    } else if (command == "CurveResetAll") {
        if (vbMBox(window, "Do you want to delete all curve points, and reset all preferences ?", "Question",
                MB_YESNO | MB_ICONQUESTION)
            == IDYES)
            removed = m_curve.Edit([&](picCurveData& d) {
                // A reset with no points still reports kFrameChanged when any flag was set, but no
                // kPointsChanged.
                reset = d.hasSizeRef || d.hasAxisBounds || d.hasImageBounds;
                d.hasSizeRef = d.hasAxisBounds = d.hasImageBounds = false;
                return !std::exchange(d.points, {}).empty();
            });
    } else {
        // Names not handled here return false, so the caller can handle them.
        return false;
    }
    if (removed) {
        // Points were removed, so neither the selection nor the offered point is kept.
        m_selected = m_offered = -1;
        *effects |= kPointsChanged;
    }
    if (reset)
        *effects |= kFrameChanged;
    return true;
}

bool picCurveEditor::ToolTip(CPoint point, vbString* text, int* id) const
{
    // During a drag the tip text is emptied, with id 0.
    if (m_dragging) {
        *text = "";
        *id = 0;
        return true;
    }
    Hit hit = Find(point);
    // Inside the work area with nothing else hit, the work area's inside tip is given.
    if (hit.state == kNone && hit.workArea == HTCLIENT)
        hit.state = kWorkArea, hit.code = HTCLIENT;
    // Outside every part there is no tip, with id -1. Otherwise the id puts the state in the high
    // 16 bits and the hit code in the low 16, so a change of either gives a new id.
    if (hit.state == kNone) {
        *id = -1;
        return false;
    }
    *text = tipText(hit.state, hit.code == HTCLIENT);
    *id = (hit.state << 16) | (hit.code & 0xFFFF);
    return true;
}
