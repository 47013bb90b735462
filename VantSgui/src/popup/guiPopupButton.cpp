/*
 * Implements a button that opens a popup tree anchored on the button's own screen rectangle,
 * passes tree settings and event callbacks straight to that popup, and answers the popup as its
 * owner and as a default style source. Two observing pointers watch the root node and the button's
 * resolved style record, and their signals reach post() through Notices. post() sets flags in a
 * Pending record under m_post's lock, so a burst of notices is handled once, in onProcessUpdate,
 * when guiTreeMsgPostedUpdate arrives. Flags set before Create wait in m_pending until Create
 * requests processing. The resolved style feeds the text colour, background, font and icon used
 * for painting, and the root's load and error state pick the icon and the tooltip status.
 */
#include "guiPopupButton.h"

#include "draw/guiTreeDrawPost.h"

#include "vbExceptionReport.h"

#include "plat/afxwin.h"
#include "plat/dialog.h"

#include <utility>

// Hands the notices of one of the button's observing pointers to the button.
class guiPopupButton::Notices final : public sIvbPtrCb {
public:
    using Handler = void (guiPopupButton::*)(int signal);
    // Holds a reference to the button that owns it through a unique_ptr, so it lives no longer
    // than the button.
    Notices(guiPopupButton& button, Handler handler) : m_button(button), m_handler(handler) {}
    // Every signal goes unchanged to the chosen member handler, either rootNotice or aspectNotice.
    void onPtrSignal(sIvbPtr*, int signal) override { (m_button.*m_handler)(signal); }
    // A root coming in is a change of the whole button; a style record coming in is not.
    void onPtrLink(sIvbPtr*) override { (m_button.*m_handler)(kLinked); }
    // Unlinking is ignored; a handler that finds nothing through Peek returns early.
    void onPtrUnlink(sIvbPtr*) override {}

    // rootNotice turns this value into a full update with a new style lookup; aspectNotice acts
    // only on 3 and 4, so it ignores it.
    static constexpr int kLinked = 0x7FFF;

private:
    guiPopupButton& m_button;
    Handler m_handler;
};

// m_root and m_aspect receive raw pointers to their Notices objects; the destructor clears both
// links before the members go.
guiPopupButton::guiPopupButton()
    : m_post(std::make_unique<guiTreeDrawPost>(this)),
      m_popup(nullptr),
      m_rootNotices(std::make_unique<Notices>(*this, &guiPopupButton::rootNotice)),
      // The root reaches the button as one of its style listeners; it shows no node itself.
      m_root(std::make_unique<guiTreeRootLink>(nullptr, this, m_rootNotices.get())),
      m_aspectNotices(std::make_unique<Notices>(*this, &guiPopupButton::aspectNotice)),
      m_aspect(std::make_unique<guiTreeAspectLink>(m_aspectNotices.get())),
      m_aspectEngine(this, nullptr, this),
      m_loadingIconUrl(vbIconHOURGLASS),
      m_loadingIcon(this, CSize(16, 16))
{
    // Makes the button the popup's owner, so the onPopup..., askSetFocus, onChangePopupSize and
    // onItem... methods below answer the popup.
    m_popup.SetTreeMain(this);
}

guiPopupButton::~guiPopupButton()
{
    // The window goes while the whole button still answers its destruction; then nothing may
    // post or call back into a half-destroyed button.
    try {
        if (GetSafeHwnd())
            DestroyWindow();
    } catch (CException* e) {
        // The exception is reported and not rethrown, so the rest of the destructor still runs.
        vbShowException(e, true, __FILE__, __LINE__);
    }
    // Stops m_post only once the window is gone, so no processing is requested for a button that
    // is being torn down.
    m_post->Stop([] {});
    // Clearing both links here stops root and style notices from arriving while members are
    // destroyed.
    m_root->Set(nullptr);
    m_aspect->Set(nullptr);
}

void guiPopupButton::Create(guiContainer* container, const RECT& rect, bool visible, bool enabled)
{
    // The button's own window comes first; the popup is then made hidden with an empty rectangle
    // and gets its place when it opens.
    guiButton::Create(container, rect, visible, enabled);
    m_popup.Create(container, CRect(0, 0, 0, 0), false, true);
    // Notices that came before the window are taken now.
    bool pending = false;
    // Flags are only read under the lock; they are cleared later by onProcessUpdate.
    m_post->Locked([&] {
        const Pending& p = m_pending;
        pending = p.update || p.redraw || p.loaded;
    });
    // The callable is empty because the flags are already set; Request only asks for processing.
    if (pending)
        m_post->Request([] {});
}

// --- root and properties ---

bool guiPopupButton::SetRoot(IguiTreeNode* root)
{
    // The open popup is closed first so it does not keep showing the old tree while the root
    // changes.
    ClosePopup();
    // m_root tracks the same root the popup gets, so its notices and load state drive the button's
    // icon and tooltip.
    m_root->Set(root);
    const bool changed = m_popup.SetRoot(root);
    // The status is refreshed at once rather than waiting for the root to signal.
    updateStatus();
    return changed;
}

bool guiPopupButton::SetRoot(guiTreeDrawType type, IguiTreeNode* root)
{
    ClosePopup();
    m_root->Set(root);
    const bool changed = m_popup.SetRoot(type, root);
    updateStatus();
    return changed;
}

// These accessors pass straight through to the popup, which holds the tree settings.
bool guiPopupButton::GetRoot(guiTreeNodeRef* out) const { return m_popup.GetRoot(out); }
bool guiPopupButton::SetDrawType(guiTreeDrawType type) { return m_popup.SetDrawType(type); }
guiTreeDrawType guiPopupButton::GetDrawType() const { return m_popup.GetDrawType(); }
bool guiPopupButton::SetCheckBoxes(bool on) { return m_popup.SetCheckBoxes(on); }
bool guiPopupButton::HasCheckBoxes() const { return m_popup.HasCheckBoxes(); }
bool guiPopupButton::SetCheckMode(guiNodeCheckMode mode) { return m_popup.SetCheckMode(mode); }
guiNodeCheckMode guiPopupButton::GetCheckMode() const { return m_popup.GetCheckMode(); }
bool guiPopupButton::SetExpandedLevel(int level) { return m_popup.SetExpandedLevel(level); }
int guiPopupButton::GetExpandedLevel() const { return m_popup.GetExpandedLevel(); }
bool guiPopupButton::SetOnlyOneExpanded(bool only) { return m_popup.SetOnlyOneExpanded(only); }
bool guiPopupButton::GetOnlyOneExpanded() const { return m_popup.GetOnlyOneExpanded(); }
bool guiPopupButton::SetMouseTrack(guiMouseTrack track) { return m_popup.SetMouseTrack(track); }
guiMouseTrack guiPopupButton::GetMouseTrack() const { return m_popup.GetMouseTrack(); }
bool guiPopupButton::SetAspectName(const vbString& name) { return m_popup.SetAspectName(name); }
vbString guiPopupButton::GetAspectName() const { return m_popup.GetAspectName(); }
bool guiPopupButton::SetUserCanExpandAll(bool can) { return m_popup.SetUserCanExpandAll(can); }
bool guiPopupButton::GetUserCanExpandAll() const { return m_popup.GetUserCanExpandAll(); }

bool guiPopupButton::GetSelected(guiTreeNodeRef* out, bool* helpPart) const
{
    return m_popup.GetSelected(out, helpPart);
}

// The mask is kept on the button, and an existing draw is asked to rebuild its tree; without a
// draw the mask is only stored.
bool guiPopupButton::SetFilterMask(LONG mask)
{
    if (mask == m_filterMask)
        return false;
    m_filterMask = mask;
    if (sIguiTreeDraw* draw = m_popup.GetDraw())
        draw->UpdateTree(true);
    return true;
}

// An open popup was placed for the old direction, so it is closed before the new one is stored.
void guiPopupButton::SetPopupDir(guiPopupDir dir)
{
    if (dir == m_popupDir)
        return;
    ClosePopup();
    m_popupDir = dir;
}

// onChangePopupSize reads this flag, so an open popup sized under the old rule is closed first.
void guiPopupButton::SetPopupAlign(bool align)
{
    if (align == m_bPopupAlign)
        return;
    ClosePopup();
    m_bPopupAlign = align;
}

// --- the popup ---

void guiPopupButton::screenRect(CRect& rect) { tcGetRect(rect, true); }

// The popup is placed from the same rectangle screenRect returns, in the current direction.
void guiPopupButton::OpenPopup()
{
    CRect anchor;
    screenRect(anchor);
    m_popup.Open(anchor, m_popupDir);
}

// Closes only an open popup, so callers need not check first.
void guiPopupButton::ClosePopup()
{
    if (m_popup.IsOpen())
        m_popup.Close();
}

bool guiPopupButton::IsPopupOpen() const { return m_popup.IsOpen(); }

// A null handle is never a tree child; otherwise the button's own window and the popup's windows
// count.
bool guiPopupButton::IsTreeChild(HWND hwnd) { return hwnd && IsChildCtrl(hwnd, guiTreeRec_Both); }

// The callback lists are the popup's own, so handlers registered through the button live on the
// popup.
guiTREESUBOPCB& guiPopupButton::OnTreeClickCB() { return m_popup.OnTreeClickCB(); }
guiTREESUBOPCB& guiPopupButton::OnTreeDClickCB() { return m_popup.OnTreeDClickCB(); }
guiTREESUBOPCB& guiPopupButton::OnTreeOverCB() { return m_popup.OnTreeOverCB(); }
guiTREESUBOPCB& guiPopupButton::OnTreeSelectCB() { return m_popup.OnTreeSelectCB(); }
guiTREESUBOPCB& guiPopupButton::OnTreeContextMenuCB() { return m_popup.OnTreeContextMenuCB(); }
guiTREEOPCB& guiPopupButton::OnTreeExpandCB() { return m_popup.OnTreeExpandCB(); }
guiTREEOPCB& guiPopupButton::OnTreeCollapseCB() { return m_popup.OnTreeCollapseCB(); }
guiTREEOPCB& guiPopupButton::OnTreeExpandParentCB() { return m_popup.OnTreeExpandParentCB(); }
guiTREEOPCB& guiPopupButton::OnTreeCollapseParentCB() { return m_popup.OnTreeCollapseParentCB(); }
guiTREECHECKCB& guiPopupButton::OnTreeCheckCB() { return m_popup.OnTreeCheckCB(); }
guiTREEPOPUPCB& guiPopupButton::OnTreeCloseCB() { return m_popup.OnTreeCloseCB(); }
guiTREEPOPUPCB& guiPopupButton::OnTreeOpenCB() { return m_popup.OnTreeOpenCB(); }

// --- coalesced updates ---

void guiPopupButton::post(bool Pending::*first, bool Pending::*second)
{
    // Runs under m_post's lock in both branches; second is optional and adds a reset flag, so
    // PostRedrawRec sets redraw and redrawReset together.
    auto record = [&] {
        m_pending.*first = true;
        if (second)
            m_pending.*second = true;
    };
    // Without a window the flags wait for Create.
    if (GetSafeHwnd())
        m_post->Request(record);
    else
        m_post->Locked(record);
}

void guiPopupButton::PostUpdate() { post(&Pending::update, nullptr); }
void guiPopupButton::PostUpdateRec() { post(&Pending::update, &Pending::updateReset); }
void guiPopupButton::PostRedraw() { post(&Pending::redraw, nullptr); }
void guiPopupButton::PostRedrawRec() { post(&Pending::redraw, &Pending::redrawReset); }
void guiPopupButton::PostLoaded() { post(&Pending::loaded, nullptr); }

// Take swaps all flags out in one step, so notices that arrive during processing start a new round
// rather than being lost.
void guiPopupButton::onProcessUpdate()
{
    Pending p;
    if (!m_post->Take([&] { std::swap(p, m_pending); }))
        return;
    // The loaded case redraws only when no update or redraw follows, since those redraw anyway;
    // PostLoaded plus PostRedrawRec gives onLoaded(false) and then onRedraw(true).
    if (p.loaded)
        onLoaded(!p.update && !p.redraw);
    // An update always repaints as well, with its own reset flag for the redraw part.
    if (p.update) {
        onUpdate(p.updateReset);
        onRedraw(p.redrawReset);
    } else if (p.redraw) {
        onRedraw(p.redrawReset);
    }
}

// A root link that Peek finds empty means there is no root left to report on.
void guiPopupButton::rootNotice(int signal)
{
    if (!m_root->Peek())
        return;
    switch (signal) {
    case Notices::kLinked:
        // A new root brings its own style records: the default one is looked up again.
        PostUpdateRec();
        break;
    // 3 is what guiTreeNode::Update signals and 4 what Redraw signals.
    case 3:
        PostUpdate();
        break;
    case 4:
        PostRedraw();
        break;
    // A node signals -1 before its destruction; both 0 and -1 lead to PostLoaded, which rereads
    // the root's load and error state.
    case 0:
    case -1:
        PostLoaded();
        break;
    default:
        break;
    }
}

// Any change in the style record itself resets cached lookups, hence the Rec variants.
void guiPopupButton::aspectNotice(int signal)
{
    if (!m_aspect->Peek())
        return;
    if (signal == 3)
        PostUpdateRec();
    else if (signal == 4)
        PostRedrawRec();
}

void guiPopupButton::onUpdate(bool reset)
{
    // A full reset also drops the resolved style record, so the next lookup searches the names
    // again.
    if (reset)
        resetAspect(true);
    const CSize size = m_aspectEngine.GetSzIcon();
    const vbString& loading = m_aspectEngine.GetLoadingIcon();
    // The loading icon gets a new URL only when the style names a different one; otherwise it is
    // just resized.
    if (loading != m_loadingIcon.GetUrl())
        m_loadingIcon.SetUrl(loading, size, vbDnPriorityFast3);
    else
        m_loadingIcon.SetSize(size, vbDnPriorityFast3);
    // The normal and the selected icons follow the style's icon size.
    Icon().SetSize(size, vbDnPriority1);
    SelIcon().SetSize(size, vbDnPriority1);
}

void guiPopupButton::onRedraw(bool reset)
{
    // Only the engine's cached values are reset here; the resolved style record is kept.
    if (reset)
        resetAspect(false);
    repaintButton();
}

void guiPopupButton::onLoaded(bool redraw)
{
    updateStatus();
    if (redraw)
        onRedraw(false);
}

// With full set, m_bAspectResolved is cleared and m_aspect emptied, so
// GetAspect(guiTreeAspectEngine*) resolves again.
void guiPopupButton::resetAspect(bool full)
{
    m_aspectEngine.Reset();
    if (!full)
        return;
    m_bAspectResolved = false;
    m_aspect->Set(nullptr);
}

void guiPopupButton::updateStatus()
{
    guiTreeNodeRef root;
    // No root counts as loaded with no status, so recupIcon shows the normal icon.
    if (!m_root->Get(&root)) {
        m_status.Empty();
        m_bLoaded = true;
    } else if (!root->IsLoaded()) {
        // While the root loads, recupIcon shows m_loadingIcon and the tooltip shows the loading
        // text.
        m_bLoaded = false;
        m_status = "Loading...";
    } else {
        ULONG code = 0;
        vbString message;
        if (root->GetError(code, message))
            m_status = "Error during download :\n" + message;
        else
            m_status.Empty();
        m_bLoaded = true;
    }
    // The container is asked to refresh the tooltip so the new status shows at once.
    if (guiContainer* container = tcGetContainer())
        container->UpdateToolTip(this);
}

void guiPopupButton::repaintButton()
{
    // Without a window there is nothing to repaint; the background is not erased.
    if (GetSafeHwnd())
        InvalidateRect(nullptr, FALSE);
}

// --- owner of the popup ---

bool guiPopupButton::onItemChecked(bool, sIguiTreeDraw*, IguiTreeNode*, bool*, bool, bool) { return false; }
// Each item hook returns false and uses none of its arguments.
bool guiPopupButton::onItemClicked(bool, sIguiTreeDraw*, IguiTreeNode*, bool, bool) { return false; }
bool guiPopupButton::onItemDClicked(bool, sIguiTreeDraw*, IguiTreeNode*, bool, bool) { return false; }
bool guiPopupButton::onItemSelected(bool, sIguiTreeDraw*, IguiTreeNode*, bool, bool) { return false; }
bool guiPopupButton::onItemOver(bool, sIguiTreeDraw*, IguiTreeNode*, bool, bool) { return false; }
bool guiPopupButton::onItemContextMenu(bool, sIguiTreeDraw*, IguiTreeNode*, bool, bool) { return false; }
bool guiPopupButton::onItemExpanded(bool, sIguiTreeDraw*, IguiTreeNode*, bool) { return false; }
bool guiPopupButton::onItemCollapsed(bool, sIguiTreeDraw*, IguiTreeNode*, bool) { return false; }
bool guiPopupButton::onItemParentExpanded(bool, sIguiTreeDraw*, IguiTreeNode*, bool) { return false; }
bool guiPopupButton::onItemParentCollapsed(bool, sIguiTreeDraw*, IguiTreeNode*, bool) { return false; }

bool guiPopupButton::IsChildCtrl(HWND window, guiTreeRec rec)
{
    // The own window matches first; the popup is then asked with Down only.
    if (window && window == GetSafeHwnd())
        return true;
    if (rec == guiTreeRec_Down || rec == guiTreeRec_Both)
        return m_popup.IsChildCtrl(window, guiTreeRec_Down);
    return false;
}

// When both pointers are given, out becomes the button's screen rectangle; the result is always
// true.
bool guiPopupButton::GetRectPopupChanges(guiPopupTreeCtrl&, const CRect* anchor, CRect* out)
{
    if (anchor && out)
        screenRect(*out);
    return true;
}

bool guiPopupButton::askSetFocus(guiPopupTreeCtrl&)
{
    // The previous focus is stored only when it lies outside the button and the popup, so a second
    // call cannot overwrite it with the button itself.
    const HWND focus = ::GetFocus();
    if (focus != GetSafeHwnd() && !IsTreeChild(focus))
        m_focusBefore = focus;
    // With the focus on the button, keys arrive in onKey, which passes them to the popup.
    SetFocus();
    return true;
}

// A menu passes the keys on while it is open and keeps none: the first key after it closes goes
// where the keys went before, unless the focus has moved on meanwhile (a click elsewhere).
void guiPopupButton::onPopupClosed(guiPopupTreeCtrl&)
{
    m_bPopupOpen = false;
    // exchange clears the stored window, so it is restored at most once per opening.
    const HWND before = std::exchange(m_focusBefore, nullptr);
    // The handle must still be a window, and the focus must still be on the button.
    if (before && ::IsWindow(before) && GetSafeHwnd() && ::GetFocus() == GetSafeHwnd())
        ::SetFocus(before);
    repaintButton();
}

void guiPopupButton::onPopupOpened(guiPopupTreeCtrl&)
{
    // IsClicked and the recup... lookups read this flag, so the button repaints in its open look.
    m_bPopupOpen = true;
    repaintButton();
}

bool guiPopupButton::onSelectLeftChild(guiPopupTreeCtrl&, sIguiTreeDraw* draw)
{
    // Choosing a child with the left button asks the draw to close; draw must not be null.
    draw->AskClose(true);
    return true;
}

bool guiPopupButton::onChangePopupSize(guiPopupDir dir, CRect& rect)
{
    // Returning false leaves the popup's rectangle as the popup made it.
    if (!m_bPopupAlign)
        return false;
    CRect button;
    screenRect(button);
    // For Left or Right with the button at (100,50)-(180,70), the popup takes top 50 and bottom 70
    // and keeps its width; other directions take left 100 and right 180.
    if (dir == guiPopupDir_Left || dir == guiPopupDir_Right) {
        rect.top = button.top;
        rect.bottom = button.bottom;
    } else {
        rect.left = button.left;
        rect.right = button.right;
    }
    return true;
}

// --- style source ---

bool guiPopupButton::GetAspect(guiTreeAspectEngine*, const vbString* names, int count, guiTreeAspectRef* out)
{
    guiTreeNodeRef root;
    if (!m_root->Get(&root))
        return false;
    for (int i = 0; i < count; ++i) {
        if (root->GetAspect(names[i], out))
            return true;
    }
    return false;
}

IguiTreeAspect* guiPopupButton::GetAspect(guiTreeAspectEngine*)
{
    // Resolution runs once; m_bAspectResolved stays set even when nothing matched, so a failed
    // search is not repeated until resetAspect(true).
    if (!m_bAspectResolved) {
        const vbString aspectName = GetAspectName();
        vbString names[3];
        int count = 0;
        // With aspect name "dark" the search order is "popupbtn.dark", then "popupbtn", then the
        // last fallback.
        if (!aspectName.IsEmpty())
            names[count++] = "popupbtn." + aspectName;
        names[count++] = "popupbtn";
        names[count++] = "";
        guiTreeAspectRef found;
        m_aspect->Set(m_aspectEngine.GetAspect(names, count, &found, false) ? found.Get() : nullptr);
        m_bAspectResolved = true;
    }
    return m_aspect->Peek();
}

// A change in the root's style list needs a full update with a new resolution.
void guiPopupButton::onAspectListChange(IguiTreeNode*) { PostUpdateRec(); }

// --- style defaults: the button's own look ---

namespace {

// Lets the const style getters below call the button's non-const accessors.
template <class T>
T& mut(const T& v)
{
    return const_cast<T&>(v);
}

} // namespace

// The size is copied into m_szIcon so a reference can be returned.
const CSize& guiPopupButton::GetSzIcon() const
{
    m_szIcon = mut(*this).Icon().GetSize();
    return m_szIcon;
}

// State variants fall back to one base value; GetOverBack, for example, returns GetSelBack.
const guiFont& guiPopupButton::GetFont() const { return mut(*this).tcGetFont(); }
const guiFont& guiPopupButton::GetSelFont() const { return GetFont(); }
const guiFont& guiPopupButton::GetOverFont() const { return GetFont(); }
const guiFont& guiPopupButton::GetSelOverFont() const { return GetFont(); }
const guiFont& guiPopupButton::GetCaptionFont() const { return GetFont(); }
const guiSurface& guiPopupButton::GetBack() const { return mut(*this).tcGetBackSurface(); }
const guiSurface& guiPopupButton::GetCaptionBack() const { return GetBack(); }
const guiSurface& guiPopupButton::GetSelBack() const { return mut(*this).SelBack(); }
const guiSurface& guiPopupButton::GetOverBack() const { return GetSelBack(); }
const vbColor& guiPopupButton::GetTextColor() const { return mut(*this).tcGetTextColor(); }
const vbColor& guiPopupButton::GetCaptionColor() const { return GetTextColor(); }
const vbColor& guiPopupButton::GetTreeLineColor() const { return GetTextColor(); }
const vbColor& guiPopupButton::GetBtnRectColor() const { return GetTextColor(); }
const vbColor& guiPopupButton::GetBtnTextColor() const { return GetTextColor(); }
const vbColor& guiPopupButton::GetCheckBtnRectColor() const { return GetTextColor(); }
const vbColor& guiPopupButton::GetCheckBtnTextColor() const { return GetTextColor(); }
// Selected and over text colours and shadows come from guiButton's own settings.
const vbColor& guiPopupButton::GetSelTextColor() const { return guiButton::GetSelTextColor(); }
const vbColor& guiPopupButton::GetOverTextColor() const { return guiButton::GetSelTextColor(); }
const vbColor& guiPopupButton::GetTextShadowColor() const { return guiButton::GetTextShadowColor(); }
const vbColor& guiPopupButton::GetCaptionShadowColor() const { return guiButton::GetTextShadowColor(); }
const vbColor& guiPopupButton::GetSelTextShadowColor() const { return guiButton::GetSelTextShadowColor(); }
const vbColor& guiPopupButton::GetOverTextShadowColor() const { return guiButton::GetSelTextShadowColor(); }
const guiCursor& guiPopupButton::GetCursor() const { return mut(*this).tcGetCursor(); }
const guiCursor& guiPopupButton::GetHelpCursor() const { return GetCursor(); }
const guiCursor& guiPopupButton::GetCheckCursor() const { return GetCursor(); }
const guiCursor& guiPopupButton::GetExpCursor() const { return GetCursor(); }

// As a style source the button holds no named records, so every lookup fails.
bool guiPopupButton::GetAspect(const vbString*, int, guiTreeAspectRef*, bool) const { return false; }

// A font the button was never given leaves the state fonts as the styles made them.
void guiPopupButton::FeedSelFont(guiFont& font) const
{
    const guiFont& own = GetFont();
    if (!own.IsEmpty())
        font.SetValids(own, true);
}

void guiPopupButton::FeedOverFont(guiFont& font) const { FeedSelFont(font); }
void guiPopupButton::FeedSelOverFont(guiFont& font) const { FeedSelFont(font); }

// --- the button ---

bool guiPopupButton::IsClicked() { return guiButton::IsClicked() || m_bPopupOpen; }

// The engine takes "disabled" as its first argument; an open popup is drawn as the selected state.
vbColor guiPopupButton::recupTextColor(bool enabled, bool over)
{
    return m_aspectEngine.GetTextColor(!enabled, m_bPopupOpen, over);
}

vbColor guiPopupButton::recupTextShadowColor(bool enabled, bool over)
{
    return m_aspectEngine.GetTextShadowColor(!enabled, m_bPopupOpen, over);
}

// The engine's const references are cast to the mutable ones the base class expects.
guiSurface& guiPopupButton::recupBack(bool over) { return mut(m_aspectEngine.GetBack(m_bPopupOpen, over)); }
guiFont& guiPopupButton::recupFont(bool over) { return mut(m_aspectEngine.GetFont(m_bPopupOpen, over)); }

// While the root loads, the loading icon replaces the normal and selected ones.
vbIcon& guiPopupButton::recupIcon(bool over) { return m_bLoaded ? guiButton::recupIcon(over) : m_loadingIcon; }

// Hovering takes the focus and stops the popup's close timer; auto-open is skipped after a click
// until the pointer has left, because tcOnMouseOut clears m_bClicked.
void guiPopupButton::tcOnMouseOver()
{
    guiButton::tcOnMouseOver();
    SetFocus();
    m_popup.StopCloseTimer();
    if (m_bPopupAuto && !m_bClicked && !m_popup.IsOpen())
        OpenPopup();
}

void guiPopupButton::tcOnMouseOut()
{
    // The popup is not closed at once but after the timer, which tcOnMouseOver stops again.
    m_popup.StartCloseTimer();
    m_bClicked = false;
    guiButton::tcOnMouseOut();
}

vbString guiPopupButton::tcNeedToolTip(const CPoint& point, bool* track, int* delay)
{
    // With the base tip "Save" and status "Loading...", the result is "Save\n\nLoading...".
    vbString tip = guiButton::tcNeedToolTip(point, track, delay);
    if (!m_status.IsEmpty())
        tip += tip.IsEmpty() ? m_status : "\n\n" + m_status;
    return tip;
}

void guiPopupButton::tcOnDestroy()
{
    // The popup is closed and the root dropped before the popup window goes, then the base class
    // finishes.
    ClosePopup();
    m_root->Set(nullptr);
    try {
        if (m_popup.GetSafeHwnd())
            m_popup.DestroyWindow();
    } catch (CException* e) {
        vbShowException(e, true, __FILE__, __LINE__);
    }
    guiButton::tcOnDestroy();
}

bool guiPopupButton::onWindowProc(UINT& msg, WPARAM& wParam, LPARAM& lParam, LRESULT& result)
{
    switch (msg) {
    // Handled cases fall through to result 0 and true.
    case guiTreeMsgPostedUpdate:
        onProcessUpdate();
        break;
    case WM_CHAR:
    case WM_KEYDOWN:
        onKey(msg, wParam);
        break;
    case WM_GETDLGCODE:
        // While the popup is open every key is the menu's: in a dialog the arrows would move the
        // focus away, which closes the popup, Return would run the dialog's default command and
        // Escape its cancel, which ends the dialog under the open menu.
        if (!m_popup.IsOpen())
            return guiButton::onWindowProc(msg, wParam, lParam, result);
        // The default dialog code is kept and all keys are added to it.
        result = classWindowProc(msg, wParam, lParam) | DLGC_WANTALLKEYS;
        return true;
    case WM_MOUSEWHEEL:
        // The wheel is swallowed while the button has the focus.
        result = TRUE;
        return true;
    case WM_LBUTTONDOWN:
        onLButtonDown(msg, wParam, lParam, result);
        break;
    case WM_KILLFOCUS:
        // wParam names the window taking the focus; the popup stays open when the focus moves into
        // it.
        if (!IsTreeChild(reinterpret_cast<HWND>(wParam)))
            ClosePopup();
        return guiButton::onWindowProc(msg, wParam, lParam, result);
    default:
        return guiButton::onWindowProc(msg, wParam, lParam, result);
    }
    result = 0;
    return true;
}

void guiPopupButton::onLButtonDown(UINT& msg, WPARAM& wParam, LPARAM& lParam, LRESULT& result)
{
    // The base class handles the press first, then the popup toggles.
    guiButton::onWindowProc(msg, wParam, lParam, result);
    if (m_popup.IsOpen())
        ClosePopup();
    else
        OpenPopup();
    // Marks the click so hovering does not reopen a popup the click just closed.
    m_bClicked = true;
}

void guiPopupButton::onKey(UINT msg, WPARAM& wParam)
{
    UINT key = static_cast<UINT>(wParam);
    // Any key opens a closed popup and then goes to it, so Down on a closed button opens the menu
    // and moves in it.
    if (!m_popup.IsOpen()) {
        // The character of a Return or Escape that closed the menu comes after its key: it must
        // not open the menu again.
        if (msg == WM_CHAR && key < ' ')
            return;
        OpenPopup();
    }
    if (msg == WM_CHAR)
        m_popup.onChar(key);
    else
        m_popup.onKeyDown(key);
}
