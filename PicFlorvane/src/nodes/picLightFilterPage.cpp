/*
 * Lays out and drives the light filter's property page: a path row with an optional browse button,
 * a row of four bound edits, a disabled status line, and the curve graph filling what remains.
 * Controls are created on the first layout and only moved on later ones, so their text, tooltips
 * and callbacks are set once. Typed paths and bounds are checked as the user edits: text that
 * fails turns red and is not stored, while accepted values go through setStored, then to the
 * background loader or the graph's axes, after which the filter's users are touched.
 */
#include "picLightFilter.h"

#include "picMainWnd.h"
#include "picNumberText.h"

#include "guiContainer.h"

#include "vbFileTools.h"

namespace {

constexpr int kRowHeight = 20;
constexpr int kButtonWidth = 50;
constexpr DWORD kTextColor = 0x80000008;  // the system's window text
constexpr DWORD kWindowColor = 0x80000005; // the system's window
constexpr DWORD kRed = 255;

const char* const kBoundHints[4] = {
    "Light band pass minima or origin for graph (x axis)",
    "Light band pass maxmima for graph (x axis)",
    "Light transmittance minima or origin for graph (y axis)",
    "Light transmittance maxmima for graph (y axis)",
};

// Creates control in page at r the first time, moves it there later; true when created now.
template <class Control>
bool place(Control& control, guiContainer* page, const CRect& r)
{
    if (!control.tcGetHwnd()) {
        control.Create(page, r, true, true);
        return true;
    }
    control.tcSetWindowPos(r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    return false;
}

void setEditLook(guiMsEdit& edit, bool valid)
{
    edit.tcSetTextColor(valid ? kTextColor : kRed);
    edit.tcSetBackColor(kWindowColor);
}

} // namespace

void picLightFilter::BuildPropertyPage(sIpicMainWnd* wnd, guiContainer* page, CRect& rect, bool relayout)
{
    // The base fills its part of the page first and placeControls uses the rect it leaves. The
    // background is reloaded only on a first build, not on relayout, while the status is refreshed
    // every time.
    Base::BuildPropertyPage(wnd, page, rect, relayout);
    placeControls(page, rect);
    const vbString path = GetFilePath();
    if (!relayout && IsPathValid(path))
        ReloadBackground();
    setStatus(statusText());
}

void picLightFilter::placeControls(guiContainer* page, CRect& rect)
{
    const int width = rect.Width();
    // Below 100 pixels wide the browse button is hidden and the path edit takes the whole row.
    const bool withButton = width > 99;

    CRect row(rect.left, rect.top, withButton ? rect.right - kButtonWidth : rect.right, rect.top + kRowHeight);
    if (place(m_editPath, page, row)) {
        m_editPath.tcSetText(GetFilePath());
        m_editPath.tcSetToolTip(GetDisplayName() + " background image path", false);
        setEditLook(m_editPath, true);
        m_editPath.OnEditCB() = guiMSEDITCB(this, &picLightFilter::onPathEdit);
    } else {
        // On relayout the path text is checked again, which is how a typed path that was waiting
        // on its look gets taken.
        onPathEdit(m_editPath);
    }
    if (withButton) {
        if (place(m_btnPath, page, CRect(rect.right - kButtonWidth, row.top, rect.right, row.bottom))) {
            m_btnPath.tcSetText("...");
            m_btnPath.tcGetFont().SetSize(-11, true);
            m_btnPath.tcSetTextColor(0xFF0000);
            guiSurface& back = m_btnPath.tcGetBackSurface();
            back.SetGradStart(0xFFFFFF, false);
            back.SetGradEnd(0xFACE87, true);
            m_btnPath.tcSetToolTip(
                "Choose a background image to assist you in drawing the graph of your light filter", false);
            m_btnPath.OnButtonCB() = guiBUTTONCB(this, &picLightFilter::onPathButton);
        }
        m_btnPath.tcSetVisible(true);
    } else if (m_btnPath.tcGetHwnd()) {
        m_btnPath.tcSetVisible(false);
    }
    row.OffsetRect(0, kRowHeight);

    // Each bound cell is a quarter of the width, the last stretched to the right edge to take the
    // remainder: width 203 gives a quarter of 50, cells starting at offsets 0, 50, 100 and 150,
    // the last one 53 wide.
    const int quarter = width / 4;
    for (int i = 0; i < 4; ++i) {
        const int left = rect.left + i * quarter;
        const CRect cell(left, row.top, i == 3 ? rect.right : left + quarter, row.bottom);
        if (place(m_editBounds[i], page, cell)) {
            m_editBounds[i].tcSetText(GetBound(i));
            m_editBounds[i].tcSetToolTip(kBoundHints[i], false);
            setEditLook(m_editBounds[i], true);
            m_editBounds[i].OnEditCB() = guiMSEDITCB(this, &picLightFilter::onBoundEdit);
        }
    }
    row.OffsetRect(0, kRowHeight);

    row.right = rect.right;
    row.left = rect.left;
    // The status edit is disabled, so it only shows text set through setStatus.
    if (place(m_editStatus, page, row)) {
        m_editStatus.tcSetToolTip(GetDisplayName() + " status", false);
        m_editStatus.tcSetEnabled(false);
    }
    row.OffsetRect(0, kRowHeight);

    // The graph takes what lies below the three 20-pixel rows; if rect is shorter than 60 pixels,
    // bottom is clamped to top and the graph gets zero height. rect.top then tells the caller
    // where this page's content ends.
    const CRect graph(rect.left, row.top, rect.right, std::max(rect.bottom, row.top));
    place(m_curve, page, graph);
    rect.top = graph.bottom;
}

vbString picLightFilter::statusText()
{
    picGuiImagePtr& picture = m_curve.GetPicture();
    picSize size;
    // Gives the loaded picture's size when it can; otherwise the path tells apart having nothing
    // to load from a load still pending.
    if (picture.IsLoaded() && picture.Get() && picture.Get()->GetBitmapSize(&size)) {
        vbString text;
        text.Format("Background image size: width=%ld pixels, height=%ld", long(size.cx), long(size.cy));
        return text;
    }
    return GetFilePath().IsEmpty() ? "No background image..." : "Loading background image...";
}

void picLightFilter::setStatus(const vbString& text)
{
    if (m_editStatus.tcGetHwnd())
        m_editStatus.tcSetText(text);
}

// A path typed is taken once a worker has found its file; until then it waits, and the page,
// shown again when the look ends, takes it.
bool picLightFilter::onPathEdit(guiMsEdit& edit)
{
    const vbString text = edit.tcGetText();
    // Unchanged text does nothing, not even a change of look.
    if (text == GetFilePath())
        return false;
    // Asked before whether it is valid, as the image's page does.
    const bool waits = m_typedLook.Waits(text);
    const bool valid = IsPathValid(text);
    setEditLook(edit, valid);
    // Invalid or still-waiting text is not stored; this callback returns false on every path.
    if (!valid || waits)
        return false;
    setStored(m_path, text);
    ReloadBackground();
    setStatus(statusText());
    return false;
}

// A bound that parses is kept at once, in its normal form; it reaches the graph, and through it
// the results that use the filter, only while the pair it belongs to is in order.
bool picLightFilter::onBoundEdit(guiMsEdit& edit)
{
    // The index comes from the edit's position in m_editBounds, so edit must be one of those four.
    const int i = int(&edit - m_editBounds);
    auto parse = [](int n, const vbString& text, double* value) {
        return n < 2 ? parseWavelength(text, value) : parsePercent(text, value);
    };
    double value = 0;
    if (!parse(i, edit.tcGetText(), &value)) {
        setEditLook(edit, false);
        return false;
    }
    // Stored in normal form: the parsed number formatted again with its unit.
    setStored(m_bounds[i], picFormatNumber(value) + (i < 2 ? "nm" : "%"));
    // i ^ 1 pairs 0 with 1 and 2 with 3. A minimum must lie below its maximum, equal values count
    // as out of order, and a partner that fails to parse counts as in order. Example: with the
    // maximum at 750nm, typing 800 as minimum stores it, but 800 < 750 fails, so the edit turns
    // red and the graph keeps its range.
    const int other = i ^ 1;
    double otherValue = 0;
    const bool ordered = !parse(other, GetBound(other), &otherValue)
        || (i % 2 == 0 ? value < otherValue : otherValue < value);
    setEditLook(edit, ordered);
    // Users are touched only when the graph accepted the new range.
    if (ordered && applyBounds())
        touchUsers(mainWnd());
    return false;
}

bool picLightFilter::onPathButton(guiButton&)
{
    OnPathButton();
    return true;
}
