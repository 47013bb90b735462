/*
 * Lays out and drives the rows an image holder adds below the base's on its property page: a path
 * edit with a "..." button, a filter-type combo with a filter combo and percent factor per
 * channel, a read-only status line, and a picture preview. Each control is created the first time
 * place meets it and only moved on later layouts, so tool tips and callbacks are set once. The
 * reactions write back through SetPath, SetFilterType and SetChannel and call TouchWork on a
 * change to the work. The preview keeps the path and size it was asked for.
 */
#include "picImageHolder.h"

#include "picMainWnd.h"
#include "picNumberText.h"

#include "guiContainer.h"

#include "plat/controls.h"

namespace {

constexpr int kPathRow = 20;
constexpr int kFilterRow = 24;
constexpr int kStatusRow = 20;
constexpr int kPathButtonWidth = 50;

constexpr DWORD kWindowText = 0x80000008;
constexpr DWORD kWindow = 0x80000005;
constexpr DWORD kButtonFace = 0x8000000F;
constexpr DWORD kRed = 255;

// The channel combos' colours (RGB mode) and their hints.
constexpr DWORD kChannelColours[] = {0x9090DD, 0x90DD90, 0xDD9090};
constexpr DWORD kMonochromeColour = 0x909090;
const char* const kChannelHints[] = {" red filter used to make this image", " green filter used to make this image",
    " blue filter used to make this image"};

// Creates control's window in page at r the first time (answering true), else moves it there.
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

vbString factorText(double factor)
{
    vbString text;
    text.Format("%g%%", factor);
    return text;
}

} // namespace

void picImageHolder::BuildPropertyPage(sIpicMainWnd* wnd, guiContainer* page, CRect& rect, bool relayout)
{
    Base::BuildPropertyPage(wnd, page, rect, relayout);
    // Each row is cut from the top of rect, which moves down by its height, 64 in all, so the
    // caller gets the space left below.
    placePathRow(CRect(rect.left, rect.top, rect.right, rect.top + kPathRow), page);
    rect.top += kPathRow;
    placeFilterRow(wnd, CRect(rect.left, rect.top, rect.right, rect.top + kFilterRow), page);
    rect.top += kFilterRow;
    if (place(m_editStatus, page, CRect(rect.left, rect.top, rect.right, rect.top + kStatusRow))) {
        m_editStatus.tcSetToolTip(GetDisplayName() + " status", false);
        // Read-only rather than disabled: a disabled window takes no mouse, and a status its row
        // cuts is read whole in the row's tool tip (and can be selected and copied).
        m_editStatus.tcGetWnd()->SendMessage(EM_SETREADONLY, TRUE, 0);
    }
    rect.top += kStatusRow;
}

void picImageHolder::placePathRow(const CRect& row, guiContainer* page)
{
    // At a width of 100 the edit and the button get 50 each. Without the button the edit spans the
    // row, the button's rectangle has no width and the button is hidden.
    const bool withButton = row.Width() > 99;
    CRect edit(row);
    if (withButton)
        edit.right -= kPathButtonWidth;
    if (place(m_editPath, page, edit)) {
        showPath(GetFilePath());
        m_editPath.tcSetToolTip(GetDisplayName() + " file path", false);
        m_editPath.tcSetEnabled(IsPathEditable());
        m_editPath.tcSetTextColor(kWindowText);
        m_editPath.tcSetBackColor(IsPathEditable() ? kWindow : kButtonFace);
        m_editPath.OnEditCB() = guiMSEDITCB(this, &picImageHolder::onPathEdit);
    }
    // Run on every layout, not only at creation, so the colours follow the current editability and
    // a typed path that no longer waits is taken.
    settlePath(m_editPath);
    if (place(m_btnPath, page, CRect(edit.right, row.top, row.right, row.bottom))) {
        m_btnPath.tcSetText("...");
        m_btnPath.tcGetFont().SetSize(-11, true);
        m_btnPath.tcSetTextColor(0xFF0000);
        guiSurface& back = m_btnPath.tcGetBackSurface();
        back.SetGradStart(0xFFFFFF, false);
        back.SetGradEnd(0xFACE87, true);
        m_btnPath.OnButtonCB() = guiBUTTONCB(this, &picImageHolder::onPathClick);
    }
    m_btnPath.tcSetVisible(withButton);
}

void picImageHolder::placeFilterRow(sIpicMainWnd* wnd, const CRect& row, guiContainer* page)
{
    const bool rgb = GetFilterType() == kRgb;
    // Example: a 240 wide RGB row gives unit 20, the type combo 0 to 60, and per channel a 40 wide
    // combo and a 20 wide factor (60 to 120, 120 to 180, 180 to 240); a monochrome row of 240
    // gives unit 40, type 0 to 120, combo 120 to 200, factor 200 to 240. The last factor runs to
    // row.right, taking what the integer division left.
    const int unit = row.Width() / (rgb ? 12 : 6);
    CRect r(row.left, row.top, row.left + 3 * unit, row.bottom);
    if (place(m_comboType, page, r)) {
        m_comboType.InsertListItem(-1, "Monochromatic filter");
        m_comboType.InsertListItem(-1, "RGB filters");
        m_comboType.tcSetToolTip(GetDisplayName() + " filter type used to make this image", false);
        m_comboType.OnComboBoxCB() = guiMSCOMBOBOXCB(this, &picImageHolder::onTypeCombo);
    }
    // The list index is the filter type itself, as onTypeCombo reads it back.
    m_comboType.SetListIndex(GetFilterType());
    for (int slot = 0; slot < kChannels; ++slot) {
        const bool shown = rgb || slot == 0;
        const bool last = !rgb || slot == kChannels - 1;
        const CRect combo(r.right, row.top, r.right + 2 * unit, row.bottom);
        const CRect factor(combo.right, row.top, last ? row.right : combo.right + unit, row.bottom);
        r = factor;
        // A hidden channel is moved only if its controls were made before; one never shown is not
        // created.
        if (shown || m_rows[slot].combo.tcGetHwnd())
            placeChannel(wnd, slot + 1, combo, factor, page);
        m_rows[slot].combo.tcSetVisible(shown);
        m_rows[slot].factor.tcSetVisible(shown);
        if (shown)
            showChannelColours(slot, rgb);
    }
}

void picImageHolder::placeChannel(
    sIpicMainWnd* wnd, int channel, const CRect& comboRect, const CRect& factorRect, guiContainer* page)
{
    ChannelRow& row = m_rows[channel - 1];
    if (place(row.combo, page, comboRect)) {
        picChannelFilter filter = GetChannel(channel);
        // fillFilterCombo may change filter, which is stored back; SetChannel tells a change only
        // if its key or factor now differs.
        wnd->fillFilterCombo(row.combo, filter);
        SetChannel(channel, filter);
        row.combo.OnComboBoxCB() = guiMSCOMBOBOXCB(this, &picImageHolder::onChannelCombo);
    }
    if (place(row.factor, page, factorRect)) {
        // factorText formats with %g and a percent sign: 50 shows "50%", 12.5 shows "12.5%".
        row.factor.tcSetText(factorText(GetChannel(channel).GetFactor()));
        row.factor.tcSetTextColor(kWindowText);
        row.factor.tcSetBackColor(kWindow);
        row.factor.OnEditCB() = guiMSEDITCB(this, &picImageHolder::onFactorEdit);
    }
}

void picImageHolder::showChannelColours(int slot, bool rgb)
{
    guiMsComboBox& combo = m_rows[slot].combo;
    combo.tcSetBackColor(rgb ? kChannelColours[slot] : kMonochromeColour);
    combo.tcSetToolTip(GetDisplayName() + (rgb ? kChannelHints[slot] : " monochromatic filter used to make this image"),
        false);
}

int picImageHolder::channelOf(const TControl& control) const
{
    // Either control of a row maps to that row's channel; 0 means neither, and the callers then do
    // nothing.
    for (int slot = 0; slot < kChannels; ++slot)
        if (&control == &m_rows[slot].combo || &control == &m_rows[slot].factor)
            return slot + 1;
    return 0;
}

// --- reactions of the page ---

bool picImageHolder::onPathEdit(guiMsEdit& edit)
{
    const vbString text = edit.tcGetText();
    // The box's other news (its focus) tell no new text.
    if (text != m_pathText)
        m_pathTyped = true;
    // m_pathText is kept even when unchanged, so settlePath reads what the box now shows.
    m_pathText = text;
    settlePath(edit);
    return false;
}

// A path typed into an editable box is taken once a worker has found its file: until then it
// waits (red while the last look found none), and the page, shown again when a look finds
// otherwise, takes it here.
void picImageHolder::settlePath(guiMsEdit& edit)
{
    edit.tcSetBackColor(IsPathEditable() ? kWindow : kButtonFace);
    const vbString text = m_pathText;
    // An empty box drops the typed mark and leaves the stored path as it was.
    if (text.IsEmpty()) {
        m_pathTyped = false;
        return;
    }
    // Whether it waits is asked before whether it is valid: a look that ends in between would
    // otherwise have the path found valid while unknown, and no longer waiting once missing.
    const bool waits = m_pathTyped && IsPathEditable() && m_typedLook.Waits(text);
    if (!IsPathValid(text)) {
        edit.tcSetTextColor(kRed);
        return;
    }
    edit.tcSetTextColor(kWindowText);
    if (waits)
        return;
    // The same path typed again is taken again: a file that could not be read may be back.
    const bool typed = m_pathTyped;
    m_pathTyped = false;
    // Example: the current path typed again has typed set and is stored anew with OnPathChanged;
    // the same path only shown, not typed, returns here.
    if (text == GetFilePath() && !typed)
        return;
    SetPath(text);
    OnPathChanged();
}

void picImageHolder::showPath(const vbString& path)
{
    // Before the edit exists nothing is kept; placePathRow shows the path as it makes the box.
    // Clearing the typed mark keeps a shown path from counting as typed.
    if (!m_editPath.tcGetHwnd())
        return;
    m_pathText = path;
    m_pathTyped = false;
    m_editPath.tcSetText(path);
}

bool picImageHolder::onPathClick(guiButton&)
{
    OnPathButton();
    return true;
}

bool picImageHolder::onTypeCombo(guiMsComboBox& combo)
{
    const int type = combo.GetListIndex();
    // A negative index, with no item chosen, and the type already set are both ignored.
    if (type < 0 || type == GetFilterType())
        return false;
    SetFilterType(type);
    picNotifyPageOwner(this);
    TouchWork(nullptr, false);
    return true;
}

bool picImageHolder::onChannelCombo(guiMsComboBox& combo)
{
    const int channel = channelOf(combo);
    sIpicMainWnd* wnd = GetPageOwner();
    if (!channel || !wnd)
        return false;
    picChannelFilter filter = GetChannel(channel);
    // SetChannel stores whatever readFilterCombo left in filter; only a change it reports touches
    // the work.
    const bool changed = wnd->readFilterCombo(combo, filter);
    SetChannel(channel, filter);
    if (changed)
        TouchWork(nullptr, false);
    return true;
}

bool picImageHolder::onFactorEdit(guiMsEdit& edit)
{
    const int channel = channelOf(edit);
    if (!channel)
        return false;
    edit.tcSetBackColor(kWindow);
    double value = 0;
    // Text that does not parse turns red and stores nothing; an equal value is no change. Every
    // path answers false.
    if (!parsePercent(edit.tcGetText(), &value)) {
        edit.tcSetTextColor(kRed);
        return false;
    }
    edit.tcSetTextColor(kWindowText);
    picChannelFilter filter = GetChannel(channel);
    if (value == filter.GetFactor())
        return false;
    filter.SetFactor(value);
    SetChannel(channel, filter);
    TouchWork(nullptr, false);
    return false;
}

// --- the preview ---

void picImageHolder::placePreview(guiContainer* page, const CRect& rect, const vbString& hint)
{
    if (place(m_preview, page, rect))
        m_preview.tcSetToolTip(hint, false);
}

const picGuiImagePtr* picImageHolder::GetPreviewPicture()
{
    const picGuiImagePtr& picture = m_preview.GetPicture();
    // Null when the preview holds no picture object.
    return picture.Get() ? &picture : nullptr;
}

vbString picImageHolder::WhyNoPicture()
{
    vbString text;
    // Empty when no loaded picture reports an error, otherwise "Load failed: " followed by its
    // text.
    return previewFailure(&text) ? "Load failed: " + text : vbString();
}

bool picImageHolder::previewSize(picSize* size)
{
    picGuiImagePtr& picture = m_preview.GetPicture();
    return picture.IsLoaded() && picture.Get()->GetBitmapSize(size);
}

bool picImageHolder::previewSizeText(vbString* text)
{
    picSize size;
    if (!previewSize(&size))
        return false;
    // Example: "Image size: width=640 pixels, height=480", with the damage text appended when
    // GetDamage is not empty.
    text->Format("Image size: width=%ld pixels, height=%ld", static_cast<long>(size.cx), static_cast<long>(size.cy));
    const vbString damage = m_preview.GetPicture().Get()->GetDamage();
    if (!damage.IsEmpty())
        *text += " (damaged file, shown as far as it could be read: " + damage + ")";
    return true;
}

bool picImageHolder::previewFailure(vbString* text)
{
    picGuiImagePtr& picture = m_preview.GetPicture();
    ULONG hr = 0;
    return picture.IsLoaded() && picture.GetError(hr, *text);
}

bool picImageHolder::previewHas(const vbString& path)
{
    // A picture let go for the file now under the name (a worker found it replaced) is asked
    // anew.
    const picGuiImageObject* picture = m_preview.GetPicture().Get();
    return path == m_previewPath && picture && !picture->IsAbandoned();
}

void picImageHolder::loadPreview(const vbString& path)
{
    if (path.IsEmpty()) {
        emptyPreview();
        return;
    }
    const CRect box = m_preview.tcGetClientRect();
    const CSize size(box.Width(), box.Height());
    // Same path, same box size and a picture held: asked again without emptying. A box resized
    // from 200 by 150 to 300 by 200 empties the preview and asks anew.
    if (path == m_previewPath && size == m_previewSize && m_preview.GetPicture().Get()) {
        // Asked again, as a picture that could not be read is: its file may be back.
        m_preview.SetPictureUrl(path, vbDnPriority1);
        return;
    }
    emptyPreview();
    m_previewPath = path;
    m_previewSize = size;
    m_preview.SetPictureUrl(path, vbDnPriority1);
}

void picImageHolder::emptyPreview()
{
    // Clearing path and size makes the next loadPreview of any path start from an empty preview.
    m_previewPath.Empty();
    m_previewSize = CSize();
    m_preview.SetPictureUrl(vbString(), vbDnPriority1);
}

void picImageHolder::setStatus(const vbString& text)
{
    // An unchanged status is not written again.
    if (m_editStatus.tcGetText() != text)
        m_editStatus.tcSetText(text);
}
