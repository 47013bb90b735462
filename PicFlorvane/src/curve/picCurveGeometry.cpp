/*
 * Pure pixel arithmetic for the curve editor. It fits a centred rectangle of a given aspect, maps
 * between a work area's reference units and pixels, and maps between a plot box's per-cent or axis
 * values and pixels, with y growing upward from the box's bottom. It also hit-tests, holds and
 * drag-resizes rectangles. Nothing is shared between calls: each function reads only its arguments
 * and the picCurveData fields it is given. Pixel results are truncated toward zero, so a value
 * mapped to pixels and back can drift by up to one pixel's worth.
 */
#include "curve/picCurveGeometry.h"

#include "plat/mouse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace picCurveGeometry {

// Example: area (0,0,200,100), margin 0, aspect 4:3. Width-first gives h = 150, which exceeds 100,
// so h = 100 and w = 133.33. The offsets are trunc(0) = 0 for top and trunc(33.33) = 33 for left,
// giving (33,0,166,100).
CRect fitAspect(const CRect& area, int margin, double ax, double ay)
{
    const double aw = area.Width() - margin;
    const double ah = area.Height() - margin;
    // The negated comparisons also turn away NaN aspects, which would pass a plain `<= 0` test.
    if (!(ax > 0) || !(ay > 0) || aw <= 0 || ah <= 0)
        return CRect();
    double w = aw;
    double h = aw * ay / ax;
    if (h > ah) {
        h = ah;
        w = ah * ax / ay;
    }
    // Centring uses the whole area rather than the area less the margin, so the margin is split
    // evenly between opposite sides.
    const int top = int(std::trunc((area.Height() - h) * 0.5 + area.top));
    const int left = int(std::trunc((area.Width() - w) * 0.5 + area.left));
    return CRect(left, top, int(std::trunc(w + left)), int(std::trunc(h + top)));
}

CRect refToPixels(const CRect& w, const picCurveData& c, double left, double right, double top, double bottom)
{
    // Each reference value scales by the work area's pixel size over the reference size. Example:
    // width 400, sizeRefX 1000 and r = 250 give w.left + 100.
    auto px = [&](double r) { return w.left + int(std::trunc(w.Width() * r / c.sizeRefX)); };
    auto py = [&](double r) { return w.top + int(std::trunc(w.Height() * r / c.sizeRefY)); };
    return CRect(px(left), py(top), px(right), py(bottom));
}

void pixelsToRef(const CRect& w, const picCurveData& c, const CRect& r, double* left, double* right, double* top,
    double* bottom)
{
    // This is the inverse of refToPixels but without truncation, so it returns fractional
    // reference values.
    auto rx = [&](int px) { return double(px - w.left) * c.sizeRefX / w.Width(); };
    auto ry = [&](int py) { return double(py - w.top) * c.sizeRefY / w.Height(); };
    *left = rx(r.left);
    *right = rx(r.right);
    *top = ry(r.top);
    *bottom = ry(r.bottom);
}

CPoint percentToPixel(const CRect& p, double x, double y)
{
    // Per cent y counts up from p.bottom. Example: a box 300 wide and 200 high with (50, 25) gives
    // (left + 150, bottom - 50).
    return CPoint(p.left + int(std::trunc(p.Width() * x * 0.01)), p.bottom - int(std::trunc(p.Height() * y * 0.01)));
}

void pixelToPercent(const CRect& p, CPoint pixel, double* x, double* y)
{
    *x = double(pixel.x - p.left) * 100 / p.Width();
    *y = double(p.bottom - pixel.y) * 100 / p.Height();
}

// Same orientation as pixelToPercent: p.left maps to xmin and p.bottom maps to ymin, interpolated
// linearly to the far edges.
void pixelToValue(const CRect& p, const picCurveData& c, CPoint pixel, double* x, double* y)
{
    *x = c.xmin + (c.xmax - c.xmin) * (pixel.x - p.left) / p.Width();
    *y = c.ymin + (p.bottom - pixel.y) * (c.ymax - c.ymin) / p.Height();
}

namespace {

// Top or bottom is tested first so that corners win over plain sides. When a narrow rectangle puts
// a point near both left and right, left is chosen.
int edgeCode(bool left, bool right, bool top, bool bottom)
{
    if (top)
        return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (bottom)
        return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    return left ? HTLEFT : right ? HTRIGHT : HTCLIENT;
}

} // namespace

// "inside" is r grown by kGrip on every side. Outside it, extendedEdges still catches a point on
// an edge's extended line. Example: r (10,10,110,60) and point (11,200) give HTLEFT, or kNoHit
// without the flag. Ties resolve left, right, top, then bottom.
int hitRect(const CRect& r, CPoint point, bool extendedEdges)
{
    const bool left = std::abs(point.x - r.left) <= kGrip;
    const bool right = std::abs(point.x - r.right) <= kGrip;
    const bool top = std::abs(point.y - r.top) <= kGrip;
    const bool bottom = std::abs(point.y - r.bottom) <= kGrip;
    const bool inside = point.x >= r.left - kGrip && point.x <= r.right + kGrip && point.y >= r.top - kGrip
        && point.y <= r.bottom + kGrip;
    if (inside)
        return edgeCode(left, right, top, bottom);
    if (extendedEdges && (left || right || top || bottom))
        return left ? HTLEFT : right ? HTRIGHT : top ? HTTOP : HTBOTTOM;
    return kNoHit;
}

CPoint holdInside(const CRect& w, CPoint p)
{
    constexpr int kInset = kGrip + 1;
    // Written out rather than std::clamp: a work area too small for the inset must not invert
    // the bounds.
    auto hold = [](int v, int low, int high) { return std::max(low, std::min(v, high)); };
    // Example: a work area (0,0,100,80) holds x to 3..96 and y to 3..76.
    return CPoint(hold(p.x, w.left + kInset, w.right - 1 - kInset), hold(p.y, w.top + kInset, w.bottom - 1 - kInset));
}

// Codes other than HTCLIENT and the eight edge codes return r unchanged. Edges are moved without
// normalising, so a resize can make left pass right; the resulting negative width then fails
// isAcceptable.
CRect dragRect(const CRect& r, int code, CSize delta)
{
    CRect moved = r;
    if (code == HTCLIENT) {
        moved.OffsetRect(delta);
        return moved;
    }
    if (code == HTLEFT || code == HTTOPLEFT || code == HTBOTTOMLEFT)
        moved.left += delta.cx;
    if (code == HTRIGHT || code == HTTOPRIGHT || code == HTBOTTOMRIGHT)
        moved.right += delta.cx;
    if (code == HTTOP || code == HTTOPLEFT || code == HTTOPRIGHT)
        moved.top += delta.cy;
    if (code == HTBOTTOM || code == HTBOTTOMLEFT || code == HTBOTTOMRIGHT)
        moved.bottom += delta.cy;
    return moved;
}

bool isAcceptable(const CRect& r)
{
    // Both sides must lie between kMinSide and kMaxSide inclusive; a negative width or height
    // fails the lower bound.
    return r.Width() >= kMinSide && r.Height() >= kMinSide && r.Width() <= kMaxSide && r.Height() <= kMaxSide;
}

} // namespace picCurveGeometry
