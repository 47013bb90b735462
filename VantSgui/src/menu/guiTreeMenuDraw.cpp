// The menu engine's object: construction and destruction, its style records, the request
// machinery, the posted pass with its commands, and the properties a host sets.

#include "menu/guiTreeMenuDraw.h"
#include "menu/guiTreeMenuItem.h"
#include "menu/guiTreeMenuPopup.h"
#include "tree/guiTreeNodeCopy.h"

#include "vbException.h"

#include "plat/paint.h"
#include "plat/window.h"

#include <cstdlib>
#include <initializer_list>

namespace {

// Sets the high bit over index n: sysColor(15) is 0x8000000F.
constexpr DWORD sysColor(int n) { return 0x80000000u | static_cast<DWORD>(n); }

// The four names a style suffix gives: the popup forms only inside a popup.
void addNames(std::vector<vbString>& names, bool inPopup, const vbString& suffix)
{
    // For the suffix "File" inside a popup the names are "popup.treemenu.File", "popup.File",
    // "treemenu.File" and "File", most specific first. Outside a popup only the last two are
    // added.
    const vbString tail = suffix.IsEmpty() ? vbString() : vbString(".") + suffix;
    if (inPopup) {
        names.push_back(vbString("popup.treemenu") + tail);
        names.push_back(vbString("popup") + tail);
    }
    names.push_back(vbString("treemenu") + tail);
    names.push_back(suffix);
}

} // namespace

// --- the class engine of an item class ---

guiTreeMenuDraw::ClassEngine::ClassEngine(guiTreeMenuDraw* owner, const vbString& name)
    : m_owner(owner), m_name(name), m_engine(this, &owner->m_mainEngine, nullptr),
      m_aspect(static_cast<sIvbPtrCb*>(owner))
{
}

bool guiTreeMenuDraw::ClassEngine::GetAspect(
    guiTreeAspectEngine*, const vbString* names, int count, guiTreeAspectRef* out)
{
    // Class lookups search the root's records through the main engine, so item classes and the
    // menu resolve names the same way.
    return m_owner->GetAspect(&m_owner->m_mainEngine, names, count, out);
}

IguiTreeAspect* guiTreeMenuDraw::ClassEngine::GetAspect(guiTreeAspectEngine*)
{
    // Resolved once, then cached until Reset. The aspect-name form of the class comes before the
    // bare class; when nothing matches, the link is detached and null is returned.
    if (!m_resolved) {
        m_resolved = true;
        std::vector<vbString> names;
        if (!m_owner->m_aspectName.IsEmpty())
            addNames(names, m_owner->m_inPopup, m_owner->m_aspectName + "." + m_name);
        addNames(names, m_owner->m_inPopup, m_name);
        guiTreeAspectRef found;
        const bool ok = m_engine.GetAspect(names.data(), static_cast<int>(names.size()), &found, true);
        m_aspect.Set(ok ? found.Get() : nullptr);
    }
    return m_aspect.Peek();
}

void guiTreeMenuDraw::ClassEngine::onAspectListChange(IguiTreeNode* node) { m_owner->onAspectListChange(node); }

void guiTreeMenuDraw::ClassEngine::Rename(const vbString& name)
{
    m_name = name;
    // The reset makes the next GetAspect resolve with the new name.
    Reset();
}

void guiTreeMenuDraw::ClassEngine::Reset()
{
    m_resolved = false;
    m_engine.Reset();
}

void guiTreeMenuDraw::ClassEngine::Detach()
{
    // The callback goes first so releasing the record sends no notice to the owner.
    m_aspect.SetCallback(nullptr);
    m_aspect.Set(nullptr);
}

// --- item records ---

guiTreeMenuDraw::Item::Item(guiTreeMenuDraw* owner, IguiTreeNode* child)
    : owner(owner), node(child), icon(this, CSize(16, 16)), selIcon(this, CSize(16, 16)),
      helpIcon(this, CSize(16, 16)), selHelpIcon(this, CSize(16, 16)),
      expandParentEvent(child->GetExpandParentEvent()), collapseParentEvent(child->GetCollapseParentEvent())
{
}

guiTreeMenuDraw::Item::~Item()
{
    // A download worker tells of a loaded icon until then; the icons go one after the other.
    for (vbIcon* each : {&icon, &selIcon, &helpIcon, &selHelpIcon})
        each->SetIconLoadedCB(nullptr);
}

unsigned guiTreeMenuDraw::Item::loadedIconGroups() const
{
    // Bit 1 stands for the normal icon pair and bit 2 for the help pair: a valid icon with only a
    // valid selected help icon gives 3.
    return (icon.IsValid() || selIcon.IsValid() ? 1u : 0u) | (helpIcon.IsValid() || selHelpIcon.IsValid() ? 2u : 0u);
}

// True when a loaded group has no bit in measuredIcons: loaded 3 against measured 1 leaves 2, so
// more room is needed.
bool guiTreeMenuDraw::Item::lacksRoom() const { return (loadedIconGroups() & ~measuredIcons) != 0; }

void guiTreeMenuDraw::Item::onIconLoaded(vbIcon*)
{
    // Before the first layout nothing is requested, since that layout measures the icons anyway.
    if (!laidOut)
        return;
    // An icon the layout had no room for widens the icon column or the row.
    if (lacksRoom())
        owner->requestRelayout();
    else
        owner->requestRepaint();
}

void guiTreeMenuDraw::Item::clearPaintFlags()
{
    hasHelp = hasCheck = paintedSel = paintedHelpSel = iconAnimating = helpAnimating = false;
}

// --- the engine ---

guiTreeMenuDraw::guiTreeMenuDraw(CWnd* host, sIguiTreeEvents* events, sIguiTreeAspectEngine* hostEngine, bool inPopup)
    : m_host(host), m_events(events), m_inPopup(inPopup), m_post(host), m_baseEngine(this, nullptr, nullptr),
      m_mainEngine(this, hostEngine, &m_baseEngine), m_mainAspect(static_cast<sIvbPtrCb*>(this)),
      m_root(this, this, static_cast<sIvbPtrCb*>(this)),
      m_loadingIcon(nullptr, CSize(16, 16)), m_timer(host, guiTreeMsgTimer)
{
}

guiTreeMenuDraw::~guiTreeMenuDraw()
{
    try {
        // Notices are cut off before the items and links are torn down, so none reaches an engine
        // being destroyed. Exceptions are reported, not thrown.
        m_root.SetCallback(nullptr);
        m_mainAspect.SetCallback(nullptr);
        for (auto& item : m_items)
            if (item->classEngine)
                item->classEngine->Detach();
        m_items.clear();
    } catch (...) {
        vbShowException(nullptr, "guiTreeMenuDraw");
    }
}

// Matches guiTreeDrawLife::Deleter, turning the stored engine pointer back into this class.
void guiTreeMenuDraw::deleteEngine(void* engine) { delete static_cast<guiTreeMenuDraw*>(engine); }

void guiTreeMenuDraw::Destroy()
{
    // A second Destroy does nothing.
    if (m_life.IsDestroyPending())
        return;
    // Stopping the post clears any recorded requests and blocks new ones, so no more updates are
    // posted to the host.
    m_post.Stop([this] { m_requests = Requests(); });
    stopTimer();
    m_root.SetCallback(nullptr);
    m_root.Set(nullptr);
    m_mainAspect.SetCallback(nullptr);
    m_mainAspect.Set(nullptr);
    for (auto& item : m_items)
        if (item->classEngine)
            item->classEngine->Detach();
    // Code still running inside an active entry now talks to a host that ignores it.
    m_events = &guiTreeSilentEvents();
    // Deleted here only when no entry is active; otherwise the outermost Entry deletes the engine
    // when it unwinds.
    if (m_life.MarkDestroyed())
        delete this;
}

// --- style records ---

IguiTreeAspect* guiTreeMenuDraw::defaultAspect()
{
    // Built on first use and kept in m_defaultAspect, so every later call returns the same record.
    if (!m_defaultAspect) {
        auto* a = new guiTreeAspect();
        m_defaultAspect = a;
        a->Release();
        a->Create();
        a->SetTextColor(vbColor(sysColor(18)), false);
        a->SetSelTextColor(vbColor(sysColor(14)), false);
        a->SetOverTextColor(vbColor(RGB(138, 43, 226)), false);
        a->SetCaptionColor(vbColor(sysColor(9)), false);
        a->SetCaptionShadowColor(vbColor(sysColor(17)), false);
        a->SetBack(guiSurface(nullptr, sysColor(15), vbNULLCOLOR, vbNULLCOLOR, false), false);
        a->SetSelBack(guiSurface(nullptr, sysColor(13), vbNULLCOLOR, vbNULLCOLOR, false), false);
        guiFont normal(nullptr, false);
        normal.SetSize(-12, false);
        a->SetFont(normal, false);
        guiFont sel(nullptr, false);
        sel.SetBold(true, false);
        a->SetSelFont(sel, false);
        guiFont over(nullptr, false);
        over.SetUnderline(true, false);
        a->SetOverFont(over, false);
        guiFont caption(nullptr, false);
        caption.SetBold(true, false);
        caption.SetSize(-14, false);
        a->SetCaptionFont(caption, false);
        a->SetCaptionBack(guiSurface(nullptr, vbNULLCOLOR, sysColor(2), 0, true), false);
        a->SetBtnRectColor(vbColor(sysColor(16)), false);
        a->SetBtnTextColor(vbColor(sysColor(8)), false);
        a->SetCheckBtnRectColor(vbColor(sysColor(8)), false);
        a->SetCheckBtnTextColor(vbColor(sysColor(8)), false);
        a->SetSepHeight(8, false);
        a->SetSpacingHeight(2, false);
        a->SetSzIcon(CSize(16, 16), false);
        a->SetWidthMax(200, false);
        a->SetLoadingIcon(vbIconHOURGLASS, false);
    }
    return m_defaultAspect.Get();
}

std::vector<vbString> guiTreeMenuDraw::mainNames()
{
    // Not in a popup, with aspect name "Big" and children class "Files", the names run
    // "treemenu.Big.Files", "Big.Files", "treemenu.Files", "Files", then, only for an engine
    // without parent, "treemenu.Big", "Big" and "treemenu".
    std::vector<vbString> names;
    guiTreeNodeRef root;
    if (m_root.Get(&root)) {
        const vbString children = guiTreeNodeCopy(root.Get(), &IguiTreeNode::GetChildrenClass);
        if (!children.IsEmpty()) {
            if (!m_aspectName.IsEmpty())
                addNames(names, m_inPopup, m_aspectName + "." + children);
            addNames(names, m_inPopup, children);
        }
    }
    if (!m_mainEngine.HasParent()) {
        if (!m_aspectName.IsEmpty())
            addNames(names, m_inPopup, m_aspectName);
        addNames(names, m_inPopup, vbString());
    }
    return names;
}

bool guiTreeMenuDraw::GetAspect(guiTreeAspectEngine* engine, const vbString* names, int count, guiTreeAspectRef* out)
{
    // The base engine answers only "treemenu.default", and answers it with the built-in record.
    if (engine == &m_baseEngine) {
        for (int i = 0; i < count; ++i)
            if (names[i] == "treemenu.default") {
                if (out)
                    *out = defaultAspect();
                return true;
            }
        return false;
    }
    guiTreeNodeRef root;
    if (!m_root.Get(&root))
        return false;
    guiTreeAspectRef found;
    // The root's records are searched in the order given and the first match wins. With no out
    // pointer, found serves as scratch so the caller only learns whether a match exists.
    for (int i = 0; i < count; ++i)
        if (root->GetAspect(names[i], out ? out : &found))
            return true;
    return false;
}

IguiTreeAspect* guiTreeMenuDraw::GetAspect(guiTreeAspectEngine* engine)
{
    // Any engine other than the base and main engines gets null; class engines resolve their own
    // records.
    if (engine == &m_baseEngine)
        return defaultAspect();
    if (engine != &m_mainEngine)
        return nullptr;
    if (!m_mainResolved) {
        m_mainResolved = true;
        const std::vector<vbString> names = mainNames();
        guiTreeAspectRef found;
        const bool ok = m_mainEngine.GetAspect(
            names.data(), static_cast<int>(names.size()), &found, !m_mainEngine.HasParent());
        m_mainAspect.Set(ok ? found.Get() : nullptr);
    }
    return m_mainAspect.Peek();
}

void guiTreeMenuDraw::onAspectListChange(IguiTreeNode*) { requestFullUpdate(); }

// --- notices of the root and of the style records ---

void guiTreeMenuDraw::onPtrSignal(sIvbPtr* ptr, int signal)
{
    // Root signals: 1 asks for a new layout, 2 for a repaint, and 0 or -1 for fresh status. Any
    // other link is a style record, whose signals 3 and 4 act on the whole menu.
    if (ptr == &m_root) {
        if (signal == 1)
            requestRelayout();
        else if (signal == 2)
            requestRepaint();
        else if (signal == 0 || signal == -1)
            requestStatusRefresh();
        return;
    }
    if (signal == 3)
        requestFullUpdate();
    else if (signal == 4)
        requestFullRepaint();
}

void guiTreeMenuDraw::onPtrLink(sIvbPtr* ptr)
{
    // A newly linked root needs its records resolved again and a new layout.
    if (ptr == &m_root)
        requestFullUpdate();
}

void guiTreeMenuDraw::onPtrUnlink(sIvbPtr* ptr)
{
    // An unlinked root leaves only the status to show.
    if (ptr == &m_root)
        requestStatusOnly();
}

// --- requests ---

void guiTreeMenuDraw::requestRelayout()
{
    m_post.Request([this] {
        m_requests.relayout = true;
        // A layout pass covers the status too, so a pending status-only pass gives way.
        // requestRepaint does not clear the flag, so a repaint recorded after an unlink still ends
        // in the status-only pass.
        m_requests.statusOnly = false;
    });
}

void guiTreeMenuDraw::requestFullUpdate()
{
    m_post.Request([this] {
        m_requests.reloadAspect = m_requests.relayout = true;
        m_requests.statusOnly = false;
    });
}

void guiTreeMenuDraw::requestRepaint()
{
    m_post.Request([this] { m_requests.repaint = true; });
}

void guiTreeMenuDraw::requestFullRepaint()
{
    m_post.Request([this] { m_requests.repaintAll = m_requests.repaint = true; });
}

void guiTreeMenuDraw::requestStatusOnly()
{
    m_post.Request([this] { m_requests.statusOnly = true; });
}

void guiTreeMenuDraw::requestStatusRefresh()
{
    m_post.Request([this] {
        m_requests.statusRefresh = true;
        m_requests.statusOnly = false;
    });
}

void guiTreeMenuDraw::requestPopup(int pos)
{
    // Only the latest position is kept. -1 would mean none, as OnPostedUpdate tests pos >= 0.
    m_post.Request([this, pos] { m_requests.popup = pos; });
}

void guiTreeMenuDraw::queue(Command command)
{
    // The lambda runs inside Request before it returns, so capturing the command by reference
    // holds. Once the post is stopped, the command is dropped.
    m_post.Request([this, &command] {
        // A later select replaces one not carried out yet.
        if (command.cmd == guiTreeCmd_Select)
            std::erase_if(m_requests.commands, [](const Command& c) { return c.cmd == guiTreeCmd_Select; });
        m_requests.commands.push_back(std::move(command));
    });
}

bool guiTreeMenuDraw::PostCmd(guiTree_Cmd cmd, const guiTreeNodeRef* path, int count)
{
    // An empty path is refused. The front of the path is the target and the back is this level's
    // item; each level down drops the back.
    if (count <= 0 || !path)
        return false;
    Command command{cmd, std::vector<guiTreeNodeRef>(path, path + count)};
    queue(std::move(command));
    return true;
}

bool guiTreeMenuDraw::PostCmdNodes(guiTree_Cmd cmd, IguiTreeNode* const* path, int count)
{
    if (count <= 0 || !path)
        return false;
    Command command{cmd, {}};
    for (int i = 0; i < count; ++i)
        command.path.emplace_back(path[i]);
    queue(std::move(command));
    return true;
}

// --- the posted pass ---

void guiTreeMenuDraw::OnPostedUpdate()
{
    // The entry keeps the engine alive through every host callback below, even if one of them
    // destroys it.
    guiTreeDrawLife::Entry entry(m_life);
    if (m_life.IsDestroyPending())
        return;
    Requests r;
    // All recorded requests are taken at once. A message with nothing outstanding, such as a
    // repost already served, does nothing.
    if (!m_post.Take([&] { std::swap(r, m_requests); }))
        return;
    // After an unlink only the status is shown. The layout is forgotten and the host hears the
    // size.
    if (r.statusOnly) {
        refreshStatus();
        m_events->onToolTipChange(this);
        forgetLayout();
        m_events->onSizeChange(this, m_size, &m_treeRect);
        return;
    }
    if (r.statusRefresh) {
        refreshStatus();
        // The host hears of a tool tip change only while the menu has a place on screen.
        if (!m_treeRect.IsRectEmpty())
            m_events->onToolTipChange(this);
    }
    if (r.relayout) {
        // A failed layout ends the pass, and the popup and commands taken with it are dropped.
        if (!relayoutPass(r.reloadAspect, r.repaintAll))
            return;
    } else if (r.repaint) {
        repaint(r.repaintAll);
        m_events->onTreeRootRedraw(this, r.repaintAll);
    }
    // Host callbacks above may have destroyed the engine.
    if (m_life.IsDestroyPending())
        return;
    if (r.popup >= 0)
        openPopup(r.popup);
    std::vector<Command> again;
    for (Command& command : r.commands) {
        if (m_life.IsDestroyPending())
            return;
        execute(command, again);
    }
    // Commands put back are queued after the loop, so they wait for a later post, after the popup
    // opened above.
    for (Command& command : again)
        queue(std::move(command));
}

bool guiTreeMenuDraw::relayoutPass(bool reload, bool repaintAll)
{
    if (!layout(reload)) {
        // When the layout fails, the host is asked to close this control alone, not the whole
        // chain.
        m_events->askCloseCtrl(this, false);
        return false;
    }
    m_events->onTreeRootUpdate(this, reload);
    // Seven pixels are added when any item has a submenu: a widest row of 180 gives 187. Outside a
    // popup, a host limit of 250 then widens it to 250.
    CSize size(m_widest + (m_anySubmenu ? 7 : 0), m_totalHeight);
    // A tree control's rows span its width; a popup's limit is the screen's, which its rows need
    // not fill.
    if (!m_inPopup && m_hostLimit > size.cx)
        size.cx = m_hostLimit;
    repaint(repaintAll);
    if (repaintAll)
        m_events->onTreeRootRedraw(this, true);
    bool sizeAnswer = false;
    // The host hears the size only when it changed. Its answer, or a clamped offset, leads to the
    // offset notice.
    if (size != m_size) {
        m_size = size;
        sizeAnswer = m_events->onSizeChange(this, m_size, &m_treeRect);
    }
    if (!m_treeRect.IsRectEmpty()) {
        CPoint offset = m_offset;
        const bool moved = clampOffset(offset);
        m_offset = offset;
        if (sizeAnswer || moved)
            m_events->askOffsetChange(this, m_offset, m_size, visibleSize());
    }
    // When the host's width limit changed during the pass, another layout is requested.
    if (m_events->GetWidthMax() != m_hostLimit)
        requestRelayout();
    return true;
}

void guiTreeMenuDraw::repaint(bool all)
{
    if (all) {
        // A full repaint resets the main and class engines so their styles are read again, and
        // passes the full redraw on to an open submenu.
        m_mainEngine.Reset();
        for (auto& item : m_items)
            if (item->classEngine)
                item->classEngine->Reset();
    }
    invalidate(m_treeRect);
    if (all)
        if (sIguiTreeDraw* sub = popupDraw())
            sub->Redraw(true);
}

void guiTreeMenuDraw::execute(Command& command, std::vector<Command>& again)
{
    const int count = static_cast<int>(command.path.size());
    IguiTreeNode* target = command.path.front().Get();
    const bool here = count == 1;
    switch (command.cmd) {
    case guiTreeCmd_Unselect:
        // The sign of m_sel is dropped to get its position. Unselect acts only when the selected
        // item is the target.
        if (Item* item = itemAt(std::abs(m_sel)); item && item->node.Get() == target)
            select(0, 0, 0);
        return;
    case guiTreeCmd_EndOver:
        if (Item* item = itemAt(std::abs(m_over)); item && item->node.Get() == target) {
            invalidateItem(std::abs(m_over));
            m_over = 0;
        }
        return;
    // Collapse is accepted but changes nothing.
    case guiTreeCmd_Collapse:
        return;
    case guiTreeCmd_Select:
    case guiTreeCmd_Over:
    case guiTreeCmd_MakeVisible:
        if (here) {
            const int pos = positionOf(target);
            // A target that is not an item of this level is dropped.
            if (pos == 0)
                return;
            if (command.cmd == guiTreeCmd_Select)
                select(pos, 0, 0);
            else if (command.cmd == guiTreeCmd_Over)
                setOver(pos);
            else
                scrollIntoView(pos, false, false);
            return;
        }
        break;
    case guiTreeCmd_Expand:
        break;
    }
    // Down the submenu chain: through the popup that shows the item of this level.
    if (m_treeRect.IsRectEmpty())
        return;
    // The back of the path is this level's item, the one whose submenu leads toward the target.
    IguiTreeNode* item = command.path.back().Get();
    const int pos = positionOf(item);
    if (pos == 0)
        return;
    // When the popup already shows this item's children, the command goes down with its last
    // element removed.
    if (m_popup && guiMenuPopupHasRoot(m_popup, item)) {
        if (sIguiTreeDraw* sub = guiMenuPopupDraw(m_popup))
            sub->PostCmd(command.cmd, command.path.data(), count - 1);
        return;
    }
    // Once again after the popup had its chance to open; a second miss drops the command.
    if (command.requeued)
        return;
    // The popup is asked to open, and the command comes back once after it.
    requestPopup(pos);
    command.requeued = true;
    again.push_back(std::move(command));
}

// --- properties ---

bool guiTreeMenuDraw::SetRoot(IguiTreeNode* node)
{
    guiTreeDrawLife::Entry entry(m_life);
    // Setting the same root again changes nothing and returns false.
    if (m_root.Peek() == node)
        return false;
    guiTreeNodeRef old;
    // An expanded old root is collapsed first, and the host hears whether the root handled it.
    if (m_root.Get(&old) && m_rootExpanded) {
        const bool handled = old->onCollapse(old.Get());
        m_events->onItemCollapsed(false, this, old.Get(), handled);
    }
    m_rootExpanded = false;
    // A zero size makes the next layout report its size to the host as a change.
    m_size = CSize(0, 0);
    m_root.Set(node);
    refreshStatus();
    m_events->onToolTipChange(this);
    return true;
}

bool guiTreeMenuDraw::GetRoot(guiTreeNodeRef* out) { return m_root.Get(out); }

bool guiTreeMenuDraw::SetCheckBoxes(bool on)
{
    if (on == m_checkBoxes)
        return false;
    m_checkBoxes = on;
    // Check boxes change the layout; check mode further down only needs a repaint. Each setter
    // forwards to an open submenu so the chain stays alike.
    requestRelayout();
    if (sIguiTreeDraw* sub = popupDraw())
        sub->SetCheckBoxes(on);
    return true;
}

bool guiTreeMenuDraw::SetCheckMode(guiNodeCheckMode mode)
{
    if (mode == m_checkMode)
        return false;
    m_checkMode = mode;
    requestRepaint();
    if (sIguiTreeDraw* sub = popupDraw())
        sub->SetCheckMode(mode);
    return true;
}

bool guiTreeMenuDraw::SetMouseTrack(guiMouseTrack track)
{
    if (track == m_mouseTrack)
        return false;
    // The hover and the selection are cleared before the mode changes, so none of it carries over
    // from the old mode.
    if (m_over != 0) {
        invalidateItem(std::abs(m_over));
        m_over = 0;
    }
    select(0, 0, 0);
    m_mouseTrack = track;
    if (sIguiTreeDraw* sub = popupDraw())
        sub->SetMouseTrack(track);
    return true;
}

bool guiTreeMenuDraw::SetAspectName(const vbString& name)
{
    if (name == m_aspectName)
        return false;
    m_aspectName = name;
    requestFullUpdate();
    if (sIguiTreeDraw* sub = popupDraw())
        sub->SetAspectName(name);
    return true;
}

void guiTreeMenuDraw::Redraw(bool all)
{
    if (all)
        requestFullRepaint();
    else
        requestRepaint();
}

void guiTreeMenuDraw::UpdateTree(bool all)
{
    if (all)
        requestFullUpdate();
    else
        requestRelayout();
}

bool guiTreeMenuDraw::AskClose(bool wholeChain) { return m_events->askCloseCtrl(this, wholeChain); }

void guiTreeMenuDraw::Hide()
{
    closePopup();
    m_openPopup = 0;
    // An empty tree rectangle marks the menu as hidden. The posted pass skips its tool tip notice
    // and offset, down-chain commands stop, and openPopup refuses.
    m_treeRect.SetRectEmpty();
}

void guiTreeMenuDraw::PaintBack(CDC& dc, const CRect& rect) { GetBack().Fill(dc.GetSafeHdc(), rect, nullptr); }

const guiSurface& guiTreeMenuDraw::GetBack() { return m_mainEngine.GetBack(); }

bool guiTreeMenuDraw::SetOffset(const CPoint& offset, bool repaint)
{
    CPoint clamped = offset;
    // The offset is clamped before it is compared, so an offset that clamps to the current one
    // changes nothing.
    clampOffset(clamped);
    if (clamped == m_offset)
        return false;
    m_offset = clamped;
    if (repaint)
        invalidate(m_treeRect);
    return true;
}

bool guiTreeMenuDraw::SetTreeRect(const CRect& rect, bool repaint)
{
    // An empty rectangle is refused, so hiding goes only through Hide. Returns whether the offset
    // moved after clamping to the new rectangle.
    if (rect == m_treeRect || rect.IsRectEmpty())
        return false;
    m_treeRect = rect;
    const bool moved = SetOffset(m_offset, repaint);
    if (m_events->GetWidthMax() != m_hostLimit)
        requestRelayout();
    return moved;
}

bool guiTreeMenuDraw::IsChildCtrl(HWND window) { return m_popup && guiMenuPopupIsChild(m_popup, window); }

bool guiTreeMenuDraw::IsSelected(IguiTreeNode* node)
{
    const Item* item = itemAt(std::abs(m_sel));
    return item && node && item->node.Get() == node;
}

bool guiTreeMenuDraw::IsOver(IguiTreeNode* node)
{
    const Item* item = itemAt(std::abs(m_over));
    return item && node && item->node.Get() == node;
}

// --- the submenu popup ---

sIguiTreeDraw* guiTreeMenuDraw::popupDraw() const { return m_popup ? guiMenuPopupDraw(m_popup) : nullptr; }

void guiTreeMenuDraw::closePopup()
{
    if (m_popup)
        guiMenuPopupClose(m_popup);
}

void guiTreeMenuDraw::openPopup(int pos)
{
    Item* item = itemAt(pos);
    CRect visible;
    // The popup opens only for a submenu item whose row is at least partly inside the tree
    // rectangle; in any other case an open popup is closed.
    if (!item || m_treeRect.IsRectEmpty() || !item->hasSubmenu ||
        !visible.IntersectRect(toClient(rowRect(*item)), m_treeRect)) {
        closePopup();
        m_openPopup = 0;
        return;
    }
    // The popup is created on first need and reused for later items.
    if (!m_popup)
        m_popup = m_events->createPopupCtrl(&m_mainEngine);
    if (!m_popup) {
        m_openPopup = 0;
        return;
    }
    m_openPopup = pos;
    // The rectangle is converted as two POINTs: left with top, then right with bottom.
    ClientToScreen(m_host->GetSafeHwnd(), reinterpret_cast<POINT*>(&visible.left));
    ClientToScreen(m_host->GetSafeHwnd(), reinterpret_cast<POINT*>(&visible.right));
    const guiTreeDrawType type = item->node->GetForceDisplayAsTreeView() ? guiTreeDraw_TreeView : guiTreeDraw_Menu;
    guiMenuPopupOpen(m_popup, item->node.Get(), type, visible);
}
