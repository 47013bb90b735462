/*
 * A window control that hosts a picCurveEditor. It turns window messages into editor calls, and
 * each call returns a set of effect bits that apply() carries out: starting or stopping the repeat
 * timer, invalidating, and telling the owner the points or frame changed. Painting first lays the
 * editor out against the framed client area and the picture's size. It then draws the work area,
 * image, axes and curve in colours picked from the editor's hover state. Capture is taken when a
 * drag starts and released when it ends, unless the framework's hover tracking still holds it. The
 * owner also hears of the pointer's axis position and of its leaving.
 */
#include "picGuiCurve.h"

#include "picCaught.h"

#include "curve/picCurveGeometry.h"

#include "vbEngine.h"
#include "vbExceptionReport.h"
#include "vbMsg.h"
#include "vbWinClass.h"

#include "plat/gdi.h"
#include "plat/mouse.h"
#include "plat/window.h"

#include <vector>

namespace {

vbWinClass& curveClass()
{
    // Function-local static, so the class object is built once, on first use.
    static vbWinClass cls("KVX Vantrel picGuiCurve", 0x2B, DefWindowProcA, vbEngineDeps());
    return cls;
}

constexpr const char kSource[] = "picGuiCurve";
constexpr COLORREF kHovered = 0xEE2200;
constexpr COLORREF kPlain = 0;
constexpr COLORREF kCurve = 0x22EE00;
constexpr COLORREF kImageArea = 0xFFFFFF;


// Gives an empty size when no picture is loaded or its bitmap size cannot be read, so Layout then
// sees a zero picture size.
CSize pictureSize(picGuiImagePtr& picture)
{
    picSize size;
    picGuiImageObject* object = picture.IsLoaded() ? picture.Get() : nullptr;
    if (!object || !object->GetBitmapSize(&size))
        return CSize();
    return CSize(size.cx, size.cy);
}

} // namespace

// The timer event delivers kTimerMsg to this control, and handleMessage routes that message to the
// editor's TimerStep.
picGuiCurve::picGuiCurve(sIpicCurveOwner* owner)
    : picGuiBox(nullptr), m_pOwner(owner), m_timer(60), m_timerEvent(this, kTimerMsg)
{
    m_timerEvent.SetMinTime(0);
}

picGuiCurve::~picGuiCurve()
{
    // Stopped before the members go away, so no kTimerMsg can reach a half-destroyed control.
    m_timerEvent.Stop(true);
}

bool picGuiCurve::SetAxesRange(double xmin, double xmax, double ymin, double ymax)
{
    // A rejected range changes nothing and repaints nothing. Invalidation needs a window, since
    // the range may be set before creation.
    if (!m_editor.SetAxesRange(xmin, xmax, ymin, ymax))
        return false;
    if (GetSafeHwnd())
        Invalidate(TRUE);
    return true;
}

bool picGuiCurve::OnMenuCommand(const char* name, const char* tag)
{
    unsigned effects = 0;
    if (!m_editor.RunMenuCommand(name, tag, GetSafeHwnd(), &effects))
        return false;
    // A handled command always repaints, on top of whatever effects the editor reported.
    apply(effects | picCurveEditor::kRepaint);
    return true;
}

// The box's window styles, in a class of its own.
BOOL picGuiCurve::PreCreateWindow(CREATESTRUCTA& cs)
{
    // Exceptions are not let out of the window-creation path: they are reported and creation is
    // refused.
    try {
        if (!picGuiBox::PreCreateWindow(cs))
            return FALSE;
        curveClass().InitCs(cs);
        return TRUE;
    } catch (...) {
        picShowCaught(kSource, __LINE__);
        return FALSE;
    }
}

// The container gives a control its own cursor; on an edge the editor asks the default
// procedure for the sizing cursor of its code instead.
LRESULT picGuiCurve::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_SETCURSOR && HWND(wParam) == GetSafeHwnd() && m_editor.OnEdge()) {
        // The high word of lParam carries the mouse message. The WM_SETCURSOR posted from
        // WM_NCHITTEST has lParam 0, so WM_MOUSEMOVE is put in its place, and the editor's hit
        // code in the low word chooses the sizing cursor.
        const UINT mouse = HIWORD(lParam) ? HIWORD(lParam) : WM_MOUSEMOVE;
        return DefWindowProcA(GetSafeHwnd(), WM_SETCURSOR, wParam, MAKELPARAM(m_editor.Code() & 0xFFFF, mouse));
    }
    return picGuiBox::WindowProc(msg, wParam, lParam);
}

bool picGuiCurve::onWindowProc(UINT& msg, WPARAM& wParam, LPARAM& lParam, LRESULT& result)
{
    // Any exception while handling is reported, and the message counts as handled with result 0.
    try {
        if (handleMessage(msg, wParam, lParam, result))
            return true;
    } catch (...) {
        picShowCaught(kSource, __LINE__);
        result = 0;
        return true;
    }
    return picGuiBox::onWindowProc(msg, wParam, lParam, result);
}

bool picGuiCurve::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // For WM_NCHITTEST and WM_CONTEXTMENU lParam holds screen coordinates; for the button and move
    // messages it holds client coordinates.
    result = 0;
    const CPoint point(lParam);
    switch (msg) {
    case WM_PAINT: {
        CPaintDC dc(this);
        ClientPrint(nullptr, &dc);
        return true;
    }
    case WM_PRINTCLIENT: {
        // wParam carries the target HDC. A null handle throws, and onWindowProc catches and
        // reports it.
        CDC* dc = wParam ? CDC::FromHandle(reinterpret_cast<HDC>(wParam)) : nullptr;
        if (!dc)
            throw new vbEsys(E_FAIL, "picGuiCurve::WM_PRINTCLIENT failure");
        guiDrawInfo info(1);
        ClientPrint(&info, dc);
        return true;
    }
    case WM_SIZE:
        // Default sizing runs first, then the editor is laid out again so its rectangles match the
        // new client size before onResized runs.
        result = classWindowProc(msg, wParam, lParam);
        layout(nullptr, nullptr);
        onResized();
        return true;
    case WM_NCHITTEST: {
        CPoint client = point;
        ScreenToClient(&client);
        unsigned effects = 0;
        const int code = m_editor.HitTest(client, &effects);
        // When the editor's hit code changes, a cursor update is posted so the cursor shape
        // follows without waiting for another message.
        if (effects & picCurveEditor::kNewCode)
            vbPostMessage(GetSafeHwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(GetSafeHwnd()), 0);
        apply(effects);
        // -2 is kNoHit: the point is left to default processing.
        if (code == -2)
            return false;
        // Edges stay client messages: the editor drags them itself.
        result = HTCLIENT;
        return true;
    }
    case WM_LBUTTONDOWN: {
        result = classWindowProc(msg, wParam, lParam);
        const bool wasDragging = m_editor.IsDragging();
        // The editor starts a press only when wParam reports the left button held; otherwise any
        // running drag is ended.
        apply((wParam & MK_LBUTTON) ? m_editor.ButtonDown(point) : m_editor.StopDrag());
        // Capture is taken only when the press began a drag, so moves and the release outside the
        // window still arrive here.
        if (m_editor.IsDragging())
            tcSetCapture();
        afterDrag(wasDragging);
        return true;
    }
    case WM_MOUSEMOVE: {
        bool report = false;
        double x = 0, y = 0;
        // The editor says whether the pointer's position should be reported and gives its axis
        // values; reportPosition turns that into a position or a single mouse-out.
        apply(m_editor.MouseMove(point, &report, &x, &y));
        reportPosition(report, x, y);
        return true;
    }
    case kTimerMsg:
        apply(m_editor.TimerStep());
        return true;
    case WM_LBUTTONUP: {
        const bool wasDragging = m_editor.IsDragging();
        apply(m_editor.ButtonUp(point));
        afterDrag(wasDragging);
        return true;
    }
    case WM_CAPTURECHANGED:
        // Taken by another window (a box opening, a menu): the drag ends where it stands.
        if (m_editor.IsDragging() && reinterpret_cast<HWND>(lParam) != GetSafeHwnd()) {
            apply(m_editor.StopDrag());
            afterDrag(true);
        }
        // Returning false lets the base class see the capture change as well.
        return false;
    case WM_LBUTTONDBLCLK:
        apply(m_editor.DoubleClick(point));
        return true;
    case WM_CONTEXTMENU:
        if (m_pOwner)
            m_pOwner->OnCurveContextMenu(this, this, point);
        return true;
    default:
        return false;
    }
}

// Start is tested before stop, so a set carrying both bits leaves the timer stopped. Invalidation
// does not erase, because paintWork fills the background itself.
void picGuiCurve::apply(unsigned effects)
{
    if (effects & picCurveEditor::kStartTimer)
        m_timerEvent.StartExt(&m_timer, true);
    if (effects & picCurveEditor::kStopTimer)
        m_timerEvent.Stop(true);
    if ((effects & picCurveEditor::kRepaint) && GetSafeHwnd())
        Invalidate(FALSE);
    if ((effects & picCurveEditor::kPointsChanged) && m_pOwner)
        m_pOwner->OnCurvePointsChanged(this);
    if ((effects & picCurveEditor::kFrameChanged) && m_pOwner)
        m_pOwner->OnCurveFrameChanged(this);
}

// m_positionShown makes OnCurveMouseOut go out once per exit instead of on every move that has
// nothing to report.
void picGuiCurve::reportPosition(bool report, double x, double y)
{
    if (report) {
        m_positionShown = true;
        if (m_pOwner)
            m_pOwner->OnCurvePosition(this, x, y);
        return;
    }
    if (!m_positionShown)
        return;
    m_positionShown = false;
    if (m_pOwner)
        m_pOwner->OnCurveMouseOut(this);
}

// Called both on WM_SIZE with no DC and before each paint, so the editor always works from the
// current inner rectangle and picture size.
CRect picGuiCurve::layout(guiDrawInfo* info, CDC* dc)
{
    const CRect inner = drawFrame(info, dc);
    apply(m_editor.Layout(inner, pictureSize(GetPicture())));
    return inner;
}

void picGuiCurve::ClientPrint(guiDrawInfo* info, CDC* dc)
{
    const CRect inner = layout(info, dc);
    // The saved state undoes paintWork's clip region before the text is printed over the whole
    // inner area. It is restored on exceptions too.
    const int saved = dc->SaveDC();
    try {
        paintWork(info, *dc, inner);
    } catch (...) {
        dc->RestoreDC(saved);
        throw;
    }
    dc->RestoreDC(saved);
    if (!tcGetText().IsEmpty())
        printText(*dc, inner);
}

void picGuiCurve::paintWork(guiDrawInfo* info, CDC& dc, const CRect& inner)
{
    tcGetBackSurface().Fill(dc.GetSafeHdc(), inner, nullptr);
    const CRect& work = m_editor.WorkArea();
    // A work area 2 pixels wide or less has no interior once its 1-pixel frame is deflated away,
    // so only the background is drawn.
    if (work.Width() <= 2)
        return;
    CBrush frame(m_editor.State() == picCurveGeometry::kWorkArea ? kHovered : kPlain);
    dc.FrameRect(&work, &frame);
    CRect inside = work;
    inside.DeflateRect(1, 1);
    // Clipping to the interior keeps the image, axes and curve off the frame.
    dc.IntersectClipRect(&inside);
    dc.FillSolidRect(&inside, kImageArea);
    paintImage(info, dc);
    paintAxes(dc);
    paintCurve(dc);
}

void picGuiCurve::paintImage(guiDrawInfo* info, CDC& dc)
{
    const CRect& image = m_editor.ImageRect();
    picGuiImageObject* object = GetPicture().IsLoaded() ? GetPicture().Get() : nullptr;
    // The hover frame is drawn only when the image was actually rendered.
    if (image.IsRectEmpty() || !object
        || !object->Render(info, &dc, image.left, image.top, image.Width(), image.Height(), 0, 0, -1, -1))
        return;
    if (m_editor.State() == picCurveGeometry::kImage) {
        CBrush frame(kHovered);
        dc.FrameRect(&image, &frame);
    }
}

void picGuiCurve::paintAxes(CDC& dc)
{
    const CRect& plot = m_editor.PlotBox();
    const CRect& work = m_editor.WorkArea();
    // Thick solid lines at the plot's bottom and left mark the axes; dash-dot lines mark its top
    // and right. Each line spans the whole work area.
    if (plot.Width() <= 0)
        return;
    const COLORREF colour = m_editor.State() == picCurveGeometry::kAxes ? kHovered : kPlain;
    CPen thick(PS_SOLID, 3, colour);
    CPen thin(PS_DASHDOT, 1, colour);
    CPen* previous = dc.SelectObject(&thick);
    dc.MoveTo(work.left, plot.bottom);
    dc.LineTo(work.right, plot.bottom);
    dc.MoveTo(plot.left, work.top);
    dc.LineTo(plot.left, work.bottom);
    dc.SelectObject(&thin);
    dc.MoveTo(work.left, plot.top);
    dc.LineTo(work.right, plot.top);
    dc.MoveTo(plot.right, work.top);
    dc.LineTo(plot.right, work.bottom);
    dc.SelectObject(previous);
}

void picGuiCurve::paintCurve(CDC& dc)
{
    const CRect& plot = m_editor.PlotBox();
    if (plot.IsRectEmpty())
        return;
    // Points are stored in per cent of the plot box. They are converted inside the Read callback
    // and the pixels returned, so drawing happens after the read ends.
    std::vector<POINT> pixels = GetCurve().Read([&](const picCurveData& d) {
        std::vector<POINT> out;
        out.reserve(d.points.size());
        for (const picCurvePoint& p : d.points)
            out.push_back(picCurveGeometry::percentToPixel(plot, p.x, p.y));
        return out;
    });
    if (pixels.empty())
        return;
    CPen pen(PS_SOLID, 1, kCurve);
    CPen* previous = dc.SelectObject(&pen);
    // Polyline needs two points; a single point gets only its square.
    if (pixels.size() > 1)
        dc.Polyline(pixels.data(), int(pixels.size()));
    dc.SelectObject(previous);
    CBrush plain(kCurve);
    CBrush hovered(kHovered);
    const bool pointHovered = m_editor.State() == picCurveGeometry::kPoint;
    for (size_t i = 0; i < pixels.size(); ++i) {
        // 5×5 square centred on the point, since the right and bottom edges are exclusive.
        // Selected() is 1-based, hence the i + 1.
        const CRect square(pixels[i].x - 2, pixels[i].y - 2, pixels[i].x + 3, pixels[i].y + 3);
        dc.FrameRect(&square, pointHovered && int(i) + 1 == m_editor.Selected() ? &hovered : &plain);
    }
}

vbString picGuiCurve::tcNeedToolTip(const CPoint& point, bool* track, int* id)
{
    vbString text;
    int tipId = -1;
    // The editor's tip takes precedence and is tracked. Otherwise id is reset to -1 before the
    // base class is asked.
    if (m_editor.ToolTip(point, &text, &tipId)) {
        if (id)
            *id = tipId;
        if (track)
            *track = true;
        return text;
    }
    if (id)
        *id = -1;
    return picGuiBox::tcNeedToolTip(point, track, id);
}

void picGuiCurve::tcOnDestroy()
{
    // Stopped here as well as in the destructor, because the window can be destroyed before the
    // object is.
    m_timerEvent.Stop(true);
    picGuiBox::tcOnDestroy();
}

void picGuiCurve::tcReleaseCapture()
{
    // Capture stays held through a drag; afterDrag releases it when the drag ends.
    if (!m_editor.IsDragging())
        picGuiBox::tcReleaseCapture();
}

// While a drag runs the editor is told of the mouse leaving and keeps it; the drag's end lets
// it go.
void picGuiCurve::tcOnMouseOut()
{
    if (!m_editor.IsDragging())
        mouseLeft();
}

void picGuiCurve::afterDrag(bool wasDragging)
{
    // Acts only on the change from dragging to not dragging.
    if (!wasDragging || m_editor.IsDragging())
        return;
    guiApp* app = GetApp(false);
    // The framework's tracking holds the capture while the mouse is over the editor.
    if (app && app->GetCtrlMouseOn() == this)
        return;
    // Releases capture and sends the mouse-out that tcOnMouseOut held back during the drag.
    tcReleaseCapture();
    mouseLeft();
}

void picGuiCurve::mouseLeft()
{
    picGuiBox::tcOnMouseOut();
    // Cleared so the next reportPosition starts from a clean state.
    m_positionShown = false;
    if (m_pOwner)
        m_pOwner->OnCurveMouseOut(this);
}

void picGuiCurve::onImageLoaded(picGuiImagePtr*)
{
    // The loaded image changes both what is drawn and the picture size passed to Layout, so the
    // control repaints before the owner is told.
    repaint();
    if (m_pOwner)
        m_pOwner->OnCurveImageLoaded(this);
}
