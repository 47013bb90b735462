/*
 * Keeps an RGB light filter node: a background image path and four bound strings (band pass
 * minimum and maximum, transmittance minimum and maximum), read under the node's lock, plus a
 * curve editor whose axes follow the bounds. picLightFilterGraph is the editor's owner and turns
 * its callbacks into status text, menu opening and change notices on the filter. Loading from a
 * key, copying another filter and the page's edits all store values through setStored and then
 * reapply the bounds to the graph. When the curve's points or the filter's text change, image
 * holders anywhere in the tree that use this filter have their work touched.
 */
#include "picLightFilter.h"

#include "picFileLooks.h"
#include "picFilterDirectory.h"
#include "picImageHolder.h"
#include "picMainWnd.h"
#include "picNumberText.h"

#include "vbException.h"
#include "vbExceptionReport.h"
#include "vbRegKey.h"

#include "plat/msgbox.h"

namespace {

// Indexes 0 and 1 are wavelengths and 2 and 3 percentages; applyBounds, the page's bound edits and
// these registry value names all rely on this order.
const char* const kBoundNames[4] = {"BandpassMin", "BandpassMax", "TransmitMin", "TransmitMax"};
const char* const kBoundDefaults[4] = {"400nm", "750nm", "0%", "100%"};

} // namespace

// --- the editor's owner face ---

void picLightFilterGraph::OnCurveRefresh(picGuiCurve*)
{
    picNotifyPageOwner(&m_filter);
}

// Shows the cursor's graph coordinates while the mouse moves; leaving the graph puts the regular
// status text back.
void picLightFilterGraph::OnCurvePosition(picGuiCurve*, double x, double y)
{
    m_filter.setStatus("Position: " + picFormatNumber(x) + "nm, " + picFormatNumber(y) + "%");
}

void picLightFilterGraph::OnCurveMouseOut(picGuiCurve*) { m_filter.setStatus(m_filter.statusText()); }

void picLightFilterGraph::OnCurveContextMenu(picGuiCurve*, CWnd*, CPoint)
{
    // With neither a page owner nor a global main window, no menu is shown.
    if (sIpicMainWnd* wnd = m_filter.mainWnd())
        wnd->openNodeMenu(&m_filter, nullptr);
}

// Told on the loading thread, which holds the picture while it tells: the page's status, which
// reads the picture, is set again by the window's thread when it refreshes the page.
void picLightFilterGraph::OnCurveImageLoaded(picGuiCurve* curve) { OnCurveRefresh(curve); }

// Moving points changes what the filter does, so besides the stored-change notice the holders
// using it get new work; a frame change only tells of a stored change.
void picLightFilterGraph::OnCurvePointsChanged(picGuiCurve*)
{
    m_filter.TellStoredChange();
    m_filter.touchUsers(m_filter.mainWnd());
}

void picLightFilterGraph::OnCurveFrameChanged(picGuiCurve*) { m_filter.TellStoredChange(); }

// --- the node ---

void picLightFilter::New(picNodePtr* out)
{
    // Create is called last, once *out holds the node.
    auto* filter = new picLightFilter;
    *out = filter;
    filter->Release();
    filter->Create();
}

// The bounds start from their defaults, and ApplyGraphBounds sets the graph's axes from them
// before any key is loaded.
picLightFilter::picLightFilter() : m_graph(*this), m_curve(&m_graph)
{
    for (int i = 0; i < 4; ++i)
        m_bounds[i] = kBoundDefaults[i];
    SetName(MakeId("flt-"));
    SetText("New RGB filter");
    SetIcon("res:filter");
    SetHint("Filter to use in RGB assembly projects");
    SetVisible(true);
    SetType(guiNodeType_Item);
    ApplyGraphBounds();
}

picLightFilter::~picLightFilter() = default;

bool picLightFilter::GetInterface(const GUID& iid, void** ppv)
{
    // Hands out the picNode base pointer; CopyValues casts it back through picNode* to reach the
    // filter, so both sides must use that same base.
    if (iid == IID_IpicLightFilter) {
        *ppv = static_cast<picNode*>(this);
        return true;
    }
    return Base::GetInterface(iid, ppv);
}

vbString picLightFilter::GetFilePath() const
{
    vbSectLock lock(m_pLock);
    return m_path;
}

vbString picLightFilter::GetBound(int i) const
{
    vbSectLock lock(m_pLock);
    return m_bounds[i];
}

// Each value goes through setStored; the graph's axes are reapplied afterwards from all four
// bounds together.
void picLightFilter::setPathAndBounds(const vbString& path, const vbString (&bounds)[4])
{
    setStored(m_path, path);
    for (int i = 0; i < 4; ++i)
        setStored(m_bounds[i], bounds[i]);
    ApplyGraphBounds();
}

bool picLightFilter::CreateChildOfType(const vbString& type, picNodePtr*, bool bThrow)
{
    // A filter takes no children: with bThrow the caller gets a vbEapp naming the type, otherwise
    // just false.
    if (bThrow)
        throw new vbEapp("In RGB filter, can't create node of type: " + type + ", type is unknown or has no meaning here");
    return false;
}

void picLightFilter::CollectFilters(picFilterList& list) { picInsertFilter(list, this); }

void picLightFilter::LoadValues(vbRegKey& key)
{
    Base::LoadValues(key);
    LoadFilterValues(key);
}

void picLightFilter::SaveValues(vbRegKey& key)
{
    Base::SaveValues(key);
    SaveFilterValues(key);
}

void picLightFilter::LoadFilterValues(vbRegKey& key)
{
    // Whether 'Checked' exists decides between a check node and a plain item, matching
    // SaveFilterValues, which writes the value only for check nodes.
    if (key.ValueExists("Checked")) {
        SetType(guiNodeType_Check);
        SetChecked(key.GetValue("Checked").GetAsLong() != 0);
    } else {
        SetType(guiNodeType_Item);
    }
    const vbString path = key.GetValue("Path").GetAsString();
    vbString bounds[4];
    for (int i = 0; i < 4; ++i)
        bounds[i] = key.GetValue(kBoundNames[i]).GetAsString();
    setPathAndBounds(path, bounds);
    // The curve's own values come from the same key, after path and bounds are applied.
    m_curve.GetCurve().LoadFromRegKey(key);
}

void picLightFilter::SaveFilterValues(vbRegKey& key)
{
    if (GetType() == guiNodeType_Check) {
        vbVariant checked;
        checked.SetAsLong(IsChecked() ? 1 : 0);
        key.SetValue("Checked", checked);
    }
    key.SetValue("Path", vbVariant(GetFilePath()));
    for (int i = 0; i < 4; ++i)
        key.SetValue(kBoundNames[i], vbVariant(GetBound(i)));
    m_curve.GetCurve().SaveToRegKey(key);
}

void picLightFilter::CopyValues(picNode* source)
{
    void* face = nullptr;
    // The interface check comes before Base::CopyValues, so a null or foreign source throws before
    // anything here changes.
    if (!source || !source->GetInterface(IID_IpicLightFilter, &face))
        throw new vbEsys(E_NOINTERFACE, "picLightFilter::CopyValues() : source is not a light filter");
    auto* from = static_cast<picLightFilter*>(static_cast<picNode*>(face));
    // Base::CopyValues sets the text to the source's text with ' (COPY)' added.
    Base::CopyValues(source);
    SetType(from->GetType());
    SetChecked(from->IsChecked());
    const vbString path = from->GetFilePath();
    vbString bounds[4];
    for (int i = 0; i < 4; ++i)
        bounds[i] = from->GetBound(i);
    setPathAndBounds(path, bounds);
    m_curve.GetCurve().CopyCurve(from->m_curve.GetCurve());
}

void picLightFilter::GetMenuMarkup(sIpicMainWnd* wnd, vbString& markup)
{
    m_curve.AppendMenuMarkup(markup);
    AppendSharedMenu(wnd, markup);
    // Curve items come first in the menu, then the shared items, then Delete after a separator.
    markup += "\n<sep/>\n<item name='Delete' icon='res:delete' icon='res:delete' text='Delete filter'/>";
}

void picLightFilter::OnMenuCommand(sIpicMainWnd* wnd, const vbString& command)
{
    // The curve gets the first chance at each command; only 'Delete' is handled here, after asking
    // the user, and every other command goes to the base.
    if (m_curve.OnMenuCommand(command, nullptr))
        return;
    if (command != "Delete") {
        Base::OnMenuCommand(wnd, command);
        return;
    }
    deleteAfterQuestion(wnd, "Do you want to delete filter '" + GetText() + "' ?");
}

void picLightFilter::OnTextChanged()
{
    // With no page owner nothing is told; otherwise the window's filter list is invalidated and
    // the holders using this filter get new work.
    sIpicMainWnd* wnd = GetPageOwner();
    if (!wnd)
        return;
    wnd->invalidateFilterList();
    touchUsers(wnd);
}

sIpicMainWnd* picLightFilter::mainWnd() const
{
    sIpicMainWnd* wnd = GetPageOwner();
    // Falls back to the global main window when no page owns this node.
    return wnd ? wnd : picGetMainWnd();
}

void picLightFilter::touchUsers(sIpicMainWnd* wnd)
{
    if (wnd)
        touchWorkOf(wnd, users(wnd));
}

void picLightFilter::CollectRemovalWork(sIpicMainWnd* wnd, std::vector<picNodePtr>& out)
{
    // Removing the filter adds every holder that uses it to the caller's work list.
    const std::vector<picNodePtr> found = users(wnd);
    out.insert(out.end(), found.begin(), found.end());
}

std::vector<picNodePtr> picLightFilter::users(sIpicMainWnd* wnd)
{
    // Climbs to the tree's top so holders anywhere in the project are searched, not only those
    // under this node.
    guiTreeNodePtr top(this);
    for (guiTreeNodePtr parent; top->GetParent(1, &parent);)
        top = parent;
    std::vector<picNodePtr> found;
    collectUsers(wnd, top, found);
    return found;
}

void picLightFilter::collectUsers(sIpicMainWnd* wnd, guiTreeNode* under, std::vector<picNodePtr>& found)
{
    guiTreeNodePtr child;
    // Depth-first, with children numbered from 1; a holder is recorded before its own children are
    // searched, and nodes that are not holders are still descended into.
    for (int i = 1; under->GetChild(i, &child); ++i) {
        picImageHolderQIPtr holder(static_cast<IguiTreeNode*>(child.Get()), false);
        if (holder && static_cast<picImageHolder*>(holder.Get())->UsesFilter(wnd, this))
            found.emplace_back(holder.Get());
        collectUsers(wnd, child, found);
    }
}

bool picLightFilter::IsPathValid(const vbString& path)
{
    // An empty path is valid and means no background; any other path is valid unless picFileLooks
    // reports it absent.
    return path.IsEmpty() || picFileLooks::Look(path) != picFileLooks::Seen::Absent;
}

void picLightFilter::OnPathButton()
{
    sIpicMainWnd* wnd = mainWnd();
    vbString path = GetFilePath();
    // A missing window or a cancelled choice leaves the path unchanged.
    if (!wnd || !wnd->chooseImageToOpen(path, "Choose a background image to assist you in drawing the graph of your light filter"))
        return;
    setStored(m_path, path);
    // The edit is updated only once the page has created it.
    if (m_editPath.tcGetHwnd())
        m_editPath.tcSetText(path);
    ReloadBackground();
    // A picture loaded already (a source's file) arrives with no load to tell of it.
    setStatus(statusText());
}

void picLightFilter::ReloadBackground()
{
    const vbString path = GetFilePath();
    // Nothing happens before the curve's window exists or while the path names an absent file.
    if (!m_curve.GetSafeHwnd() || !IsPathValid(path))
        return;
    // m_loadedPath remembers the last path sent to the curve, so a repeated call with the same
    // path only repaints; a new path first clears the picture, then requests the new one.
    if (path.IsEmpty()) {
        m_loadedPath = "";
        m_curve.SetPictureUrl("", vbDnPriority1);
    } else if (path != m_loadedPath) {
        m_curve.SetPictureUrl("", vbDnPriority1);
        m_loadedPath = path;
        m_curve.SetPictureUrl(path, vbDnPriority1);
    }
    m_curve.Invalidate(FALSE);
}

void picLightFilter::ApplyGraphBounds() { applyBounds(); }

bool picLightFilter::applyBounds()
{
    double values[4];
    for (int i = 0; i < 4; ++i) {
        const vbString bound = GetBound(i);
        // Indexes below 2 parse as wavelengths, the rest as percentages; a single bound that fails
        // to parse returns false and leaves the axes as they were.
        const bool parsed = i < 2 ? parseWavelength(bound, &values[i]) : parsePercent(bound, &values[i]);
        if (!parsed)
            return false;
    }
    return m_curve.SetAxesRange(values[0], values[1], values[2], values[3]);
}
