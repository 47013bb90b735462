/*
 * Keeps one level of a drawn tree: a row item for each visible child of a node, and each item may
 * own the child level below it. Any thread may add request bits through request(), which merges
 * them under a lock and posts the draw once. On the GUI thread, place() calls update() to take
 * pending requests and commands and apply reset, expand, collapse, status, relayout and repaint.
 * It then places the rows and recurses into child levels, with y, right and rows running on.
 * loadAndMeasure rebuilds items from the node's children, reusing items by node, and measure sizes
 * each row. Styles resolved by name are cached per level and per item class, and animation counts
 * ripple up through the parents.
 */
#include "guiTreeViewDraw.h"

#include "draw/guiTreeDrawPost.h"
#include "tree/guiTreeNodeCopy.h"
#include "treeview/guiTreeViewStyleLink.h"
#include "treeview/guiTreeViewStyles.h"

#include "vbBaseItf.h"
#include "vbExceptionReport.h"

#include "plat/afxgdi.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr vbDnPriority kItemIconPriority = static_cast<vbDnPriority>(1);
constexpr vbDnPriority kLoadingIconPriority = static_cast<vbDnPriority>(5);
// Added to a nonzero indentation, and also the least height of a row whose item owns a child
// level.
constexpr int kButtonRoom = 9;
// Room a check box takes when the draw has check boxes or the node is a check or radio node: width
// is added, height is a minimum.
constexpr int kCheckWidth = 20;
constexpr int kCheckHeight = 14;
// Least text limit left once the row's fixed parts are taken off; e.g. limit 120 with parts 90
// gives 50, not 30.
constexpr int kTextLimitFloor = 50;

} // namespace

// The style of an item's class: its names asked from the level's node, completed by the level.
class guiTreeViewItem::ClassAspect final : public sIguiTreeAspectGet {
public:
    ClassAspect(guiTreeViewLevel* level, const vbString& name)
        : m_level(level), m_name(name), m_link(nullptr), m_aspects(this, &level->AspectEngine(), nullptr)
    {
    }

    // Name lookups go to the level, which tries each name in order against its node.
    bool GetAspect(guiTreeAspectEngine* engine, const vbString* names, int count, guiTreeAspectRef* out) override
    {
        return m_level->GetAspect(engine, names, count, out);
    }
    IguiTreeAspect* GetAspect(guiTreeAspectEngine*) override
    {
        // Resolved once and cached in m_link until reset(). Names are built from the class name,
        // the draw's aspect name and popup state. When no name is built or none matches, the null
        // result is cached too.
        if (!m_resolved) {
            vbString names[guiTreeViewItemNamesMax];
            const int n = guiTreeViewItemNames(m_name, m_level->Draw()->GetAspectName(), m_level->Draw()->InPopup(), names);
            guiTreeAspectRef found;
            m_link.Set(n > 0 && m_aspects.GetAspect(names, n, &found, true) ? static_cast<IguiTreeAspect*>(found) : nullptr);
            m_resolved = true;
        }
        return m_link.Peek();
    }
    // Aspect list changes are handled by the level, which relays out.
    void onAspectListChange(IguiTreeNode*) override { }

    // Only marks the style for lookup again; m_link keeps its old value until the next GetAspect.
    void reset()
    {
        m_aspects.Reset();
        m_resolved = false;
    }

    guiTreeViewLevel* m_level;
    vbString m_name;
    guiTreeViewAspectLink m_link;
    bool m_resolved = false;
    // The class's own style engine, built on the level's engine just as a level is built on its
    // parent's; Aspects() of an item with a class returns it.
    guiTreeAspectEngine m_aspects;
};

// ---------------------------------------------------------------------------------------------
// Items.

guiTreeViewItem::guiTreeViewItem(guiTreeViewLevel* level, IguiTreeNode* node)
    : icon(this, CSize(16, 16)), selIcon(this, CSize(16, 16)), helpIcon(this, CSize(16, 16)),
      selHelpIcon(this, CSize(16, 16)), expIcon(this, CSize(16, 16)), selExpIcon(this, CSize(16, 16)),
      expandParentArmed(node->GetExpandParentEvent()), collapseParentArmed(node->GetCollapseParentEvent()),
      m_pLevel(level), m_node(node)
{
}

guiTreeViewItem::~guiTreeViewItem()
{
    // A download worker tells of a loaded icon until then; the icons go after this body, and the
    // item's other members before some of them.
    for (vbIcon* each : {&icon, &selIcon, &helpIcon, &selHelpIcon, &expIcon, &selExpIcon})
        each->SetIconLoadedCB(nullptr);
    // Gives back this item's share of the level's animation count, so the count and the parents'
    // below-counts stay matched; a flag already false changes nothing.
    m_pLevel->setAnimated(animatedIcon, false);
    m_pLevel->setAnimated(animatedHelpIcon, false);
}

// Follows m_class as loadItem sets it: an item whose node has a class uses that class's engine,
// otherwise the level's.
guiTreeAspectEngine& guiTreeViewItem::Aspects() { return m_class ? m_class->m_aspects : m_pLevel->AspectEngine(); }

// Bit 1 when any main, selected or expanded icon is valid, bit 2 when a help icon is; e.g. only
// helpIcon loaded gives 2. measure stores the value so iconRequests can spot icons that arrived
// later.
unsigned guiTreeViewItem::loadedIconGroups() const
{
    const bool main = icon.IsValid() || selIcon.IsValid() || expIcon.IsValid() || selExpIcon.IsValid();
    const bool help = helpIcon.IsValid() || selHelpIcon.IsValid();
    return (main ? 1u : 0u) | (help ? 2u : 0u);
}

void guiTreeViewItem::onIconLoaded(vbIcon*)
{
    // A download worker tells: the item's place and measure are the GUI thread's, which looks
    // at them in its update.
    m_pLevel->request(guiTreeViewLevel::kIconLoaded);
}

// ---------------------------------------------------------------------------------------------
// Levels.

guiTreeViewLevel::guiTreeViewLevel(guiTreeViewDraw* draw, guiTreeViewLevel* parent, sIguiTreeAspectEngine* hostAspects)
    : m_pDraw(draw), m_pParent(parent), m_node(std::make_unique<guiTreeRootLink>(this, this, this)),
      m_aspect(std::make_unique<guiTreeViewAspectLink>(this)),
      m_aspects(this, parent ? &parent->m_aspects : hostAspects, parent ? nullptr : &draw->OwnAspects()),
      m_number(parent ? parent->m_number + 1 : 0),
      m_bExpanded(!parent || (parent->m_bExpanded && m_number <= draw->GetExpandedLevel())),
      m_loadingIcon(nullptr, CSize(16, 16))
{
}

// clearItems runs first, and a throw from it is reported rather than let out of the destructor.
// Each link drops its callback before its target, so unlinking does not come back through
// onPtrUnlink to request a reset of a level being destroyed.
guiTreeViewLevel::~guiTreeViewLevel()
{
    try {
        clearItems();
    } catch (...) {
        vbImpl::reportCurrent(true, "guiTreeViewLevel", __LINE__);
    }
    m_pDraw->forgetLevel(this);
    m_node->SetCallback(nullptr);
    m_node->Set(nullptr);
    m_aspect->SetCallback(nullptr);
    m_aspect->Set(nullptr);
}

// Stops at the first name that yields a non-null aspect; with no node, nothing is found.
bool guiTreeViewLevel::GetAspect(guiTreeAspectEngine*, const vbString* names, int count, guiTreeAspectRef* out)
{
    IguiTreeNode* node = GetNode();
    if (!node)
        return false;
    for (int i = 0; i < count; ++i)
        if (node->GetAspect(names[i].c_str(), out) && *out)
            return true;
    return false;
}

IguiTreeAspect* guiTreeViewLevel::GetAspect(guiTreeAspectEngine*)
{
    // Resolved once and cached in m_aspect; a forced relayout in loadAndMeasure clears the flag.
    // Names come from the node's children class, the draw's aspect name, popup state and whether
    // this is the root level.
    if (!m_bAspectResolved) {
        IguiTreeNode* node = GetNode();
        vbString names[guiTreeViewLevelNamesMax];
        const int n = guiTreeViewLevelNames(node ? guiTreeNodeCopy(node, &IguiTreeNode::GetChildrenClass) : vbString(), m_pDraw->GetAspectName(),
            m_pDraw->InPopup(), m_pParent == nullptr, names);
        guiTreeAspectRef found;
        const bool ok = n > 0 && m_aspects.GetAspect(names, n, &found, !m_aspects.HasDflt());
        m_aspect->Set(ok ? static_cast<IguiTreeAspect*>(found) : nullptr);
        m_bAspectResolved = true;
    }
    return m_aspect->Peek();
}

// Any change in the node's aspect list rebuilds the level with force.
void guiTreeViewLevel::onAspectListChange(IguiTreeNode*) { request(kRelayoutAll); }

sIguiTreeDraw* guiTreeViewLevel::GetDraw() { return m_pDraw; }

// Signals from m_aspect map to whole-level requests and those from any other pointer to plain
// ones. Signals not listed are ignored.
void guiTreeViewLevel::onPtrSignal(sIvbPtr* ptr, int signal)
{
    if (ptr == m_aspect.get()) {
        if (signal == 3)
            request(kRelayoutAll);
        else if (signal == 4)
            request(kRepaintAll);
        return;
    }
    if (signal == 1)
        request(kRelayout);
    else if (signal == 2)
        request(kRepaint);
    else if (signal == 0 || signal == -1)
        request(kStatus);
}

void guiTreeViewLevel::onPtrUnlink(sIvbPtr* ptr)
{
    // Only losing the node resets the level; update then drops its items.
    if (ptr == m_node.get())
        request(kReset);
}

void guiTreeViewLevel::onPtrLink(sIvbPtr* ptr)
{
    // Gaining a node rebuilds the level with force.
    if (ptr == m_node.get())
        request(kRelayoutAll);
}

// May be called from any thread. Bits merge under m_sect, and the draw is posted only when some
// asked bit was not already pending, so a burst of requests gives one post. E.g. with kRepaint
// pending, asking kRepaint again leaves (m_requests & what) equal to what, and nothing is posted.
void guiTreeViewLevel::request(unsigned what)
{
    // The -All forms imply the plain ones, so the cancelling below sees them.
    if (what & kExpandAll)
        what |= kExpand;
    if (what & kCollapseAll)
        what |= kCollapse;
    bool fresh = false;
    {
        vbSectLock lock(&m_sect);
        // Expand and collapse cancel each other, and the later request wins; a relayout or status
        // request cancels a pending reset.
        if (what & kExpand)
            m_requests &= ~(kCollapse | kCollapseAll);
        if (what & kCollapse)
            m_requests &= ~(kExpand | kExpandAll);
        if (what & (kRelayout | kRelayoutAll | kStatus))
            m_requests &= ~kReset;
        fresh = (m_requests & what) != what;
        m_requests |= what;
    }
    if (fresh)
        m_pDraw->post();
}

// Merges without posting; used where this level is placed later in the same pass anyway.
void guiTreeViewLevel::addRequests(unsigned what)
{
    vbSectLock lock(&m_sect);
    m_requests |= what;
}

void guiTreeViewLevel::SetNode(IguiTreeNode* node)
{
    m_node->Set(node);
    // The status is read at once, so it is current before the next update.
    refreshStatus();
}

IguiTreeNode* guiTreeViewLevel::GetNode() const { return m_node->Peek(); }

// Keeps m_animated equal to the number of set flags. When HasAnimation flips, the parent's
// below-count moves by one, and this ripples upward only while each ancestor flips too. E.g. the
// first animated item on a quiet level: before is false, so the parent gets belowChanged(true).
void guiTreeViewLevel::setAnimated(bool& flag, bool animated)
{
    if (flag == animated)
        return;
    const bool before = HasAnimation();
    flag = animated;
    m_animated += animated ? 1 : -1;
    if (HasAnimation() != before && m_pParent)
        m_pParent->belowChanged(!before);
}

void guiTreeViewLevel::belowChanged(bool up)
{
    const bool before = HasAnimation();
    // up counts one more descendant level with animation, !up one less.
    m_animatedBelow += up ? 1 : -1;
    if (HasAnimation() != before && m_pParent)
        m_pParent->belowChanged(!before);
}

// Resets the style engines of this level, each item's class and, recursively, every child level,
// so the next lookups resolve again.
void guiTreeViewLevel::resetAspects()
{
    m_aspects.Reset();
    for (auto& item : m_items) {
        if (item->m_class)
            item->m_class->reset();
        if (item->m_child)
            item->m_child->resetAspects();
    }
}

void guiTreeViewLevel::clearItems()
{
    // m_items is already empty while the items and their child levels are destroyed, when gone
    // leaves scope.
    std::vector<std::unique_ptr<guiTreeViewItem>> gone;
    gone.swap(m_items);
}

void guiTreeViewLevel::dropItems()
{
    // Node positions taken before the items go are handed to clampPositions after.
    const guiTreeViewDraw::PositionNodes before = m_pDraw->nodesAtPositions(this);
    clearItems();
    m_pDraw->clampPositions(this, before);
}

void guiTreeViewLevel::refreshStatus()
{
    vbString status;
    bool loaded = false;
    // Status and loaded flag change only when guiTreeStatusText succeeds; otherwise the old values
    // stay.
    if (guiTreeStatusText(GetNode(), status, loaded)) {
        m_status = status;
        m_bLoaded = loaded;
    }
}

// ---------------------------------------------------------------------------------------------
// Layout.

bool guiTreeViewLevel::place(bool visible, int x, int& y, int& right, int& rows)
{
    // Places rows from y downward; y, right and rows accumulate across the whole tree. Returns
    // false when the level does not show or the draw is being destroyed.
    m_placed.left = x;
    m_placed.top = y;
    m_indent = m_aspects.GetIndentation(m_pParent == nullptr);
    // E.g. an indentation of 12 gives child levels 21.
    if (m_indent > 0)
        m_indent += kButtonRoom;
    bool expandAll = false;
    // update turns visible false for a collapsed level. Its rows then get top -1, but child levels
    // are still placed so their pending requests run.
    if (!update(visible, expandAll) || m_pDraw->IsDestroyPending())
        return false;
    int widest = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        auto& item = m_items[i];
        if (visible) {
            item->top = y;
            y += item->height;
            ++rows;
            widest = std::max(widest, item->width);
            // The tree line ends at the middle of the last row that is neither a separator nor
            // text.
            if (item->type != guiNodeType_Sep && item->type != guiNodeType_Text)
                m_treeLineEnd = item->top + item->height / 2;
        } else {
            item->top = -1;
        }
        // Parent events run node and event code, which may start destroying the draw; hence the
        // checks that follow.
        parentEvents(*item, visible);
        if (m_pDraw->IsDestroyPending())
            return false;
        if (item->m_child) {
            item->m_child->setParentItemTop(item->top);
            if (expandAll)
                item->m_child->addRequests(kExpandAll | kExpand);
            // A child level that does not show is dropped; one that fails while destroy is pending
            // is left for the return below.
            if (!item->m_child->place(visible, x + m_indent, y, right, rows) && !m_pDraw->IsDestroyPending())
                item->m_child.reset();
        }
        if (m_pDraw->IsDestroyPending())
            return false;
    }
    // Width is indent plus the widest row; child levels widen right on their own.
    m_placed.right = x + m_indent + widest;
    m_placed.bottom = y;
    right = std::max<int>(right, m_placed.right);
    return true;
}

// A row appearing or vanishing tells its node when the node asked for it, and re-arms the other.
void guiTreeViewLevel::parentEvents(guiTreeViewItem& item, bool visible)
{
    IguiTreeNode* node = item.Node();
    // Firing disarms that event and rearms the opposite one from the node's current wish, so each
    // event fires once for each change of visibility.
    if (visible && item.expandParentArmed) {
        item.expandParentArmed = false;
        m_pDraw->itemNotice(this, node, &IguiTreeNode::onExpandParent, &sIguiTreeItemEvents::onItemParentExpanded);
        item.collapseParentArmed = node->GetCollapseParentEvent();
    } else if (!visible && item.collapseParentArmed) {
        item.collapseParentArmed = false;
        m_pDraw->itemNotice(this, node, &IguiTreeNode::onCollapseParent, &sIguiTreeItemEvents::onItemParentCollapsed);
        item.expandParentArmed = node->GetExpandParentEvent();
    }
}

// Takes and clears pending requests and commands under the lock, then handles reset, icons, expand
// or collapse, status, relayout, repaint and commands in that order. Returns whether the level
// shows.
bool guiTreeViewLevel::update(bool& visible, bool& expandAll)
{
    unsigned flags = 0;
    std::vector<Command> commands;
    {
        vbSectLock lock(&m_sect);
        std::swap(flags, m_requests);
        commands.swap(m_commands);
    }
    sIguiTreeEvents* events = m_pDraw->Events();
    if (m_pDraw->IsDestroyPending())
        return false;
    // A reset drops all items and leaves the level hidden until a later relayout.
    if (flags & kReset) {
        refreshStatus();
        events->onToolTipChange(m_pDraw);
        dropItems();
        m_bShows = false;
        return false;
    }
    // A loaded icon becomes a relayout or a repaint, as iconRequests decides.
    if (flags & kIconLoaded)
        flags |= iconRequests();
    const bool relayout = (flags & (kRelayout | kRelayoutAll)) != 0;
    if ((flags & kExpand) && !m_bExpanded) {
        m_bExpanded = true;
        expandAll = (flags & kExpandAll) != 0;
        // Without a relayout, only the parent item's line is repainted.
        if (visible && !relayout)
            m_pDraw->markRepaintLine(m_parentItemTop);
    } else if ((flags & kCollapse) && m_bExpanded) {
        m_bExpanded = false;
        // The cascade reaches children through addRequests; each acts on it when placed.
        if (flags & kCollapseAll)
            for (auto& item : m_items)
                if (item->m_child)
                    item->m_child->addRequests(kCollapseAll | kCollapse);
        if (visible)
            m_pDraw->markRepaintLine(m_parentItemTop);
        m_pDraw->levelCollapsed(this);
        if (m_pDraw->IsDestroyPending())
            return false;
    }
    // A level shown expanded, also one made so, is reported once.
    if (m_bExpanded) {
        m_pDraw->levelExpanded(this);
        if (m_pDraw->IsDestroyPending())
            return false;
    }
    visible = visible && m_bExpanded;
    if (flags & kStatus) {
        refreshStatus();
        if (visible && !relayout && m_placed.top >= 0)
            events->onToolTipChange(m_pDraw);
    }
    // A level hidden at its last layout loads when first seen; loadAndMeasure sets m_bMustLoad.
    if (relayout || (visible && m_bMustLoad)) {
        m_bShows = loadAndMeasure(visible, (flags & kRelayoutAll) != 0);
        if (relayout && !m_pParent)
            events->onTreeRootUpdate(m_pDraw, (flags & kRelayoutAll) != 0);
    }
    const bool repaintAll = (flags & kRepaintAll) != 0;
    // A plain repaint is skipped when a relayout runs, since loadAndMeasure marks the line. A
    // repaint-all still runs to reset styles and to widen the band to the draw's full width.
    if ((flags & (kRepaint | kRepaintAll)) && (!relayout || repaintAll)) {
        if (repaintAll)
            resetAspects();
        if (visible) {
            CRect band = m_placed;
            if (repaintAll)
                band.right = std::max<int>(band.right, m_pDraw->GetSize().cx);
            m_pDraw->invalidateContent(band);
        }
        if (!m_pParent)
            events->onTreeRootRedraw(m_pDraw, repaintAll);
    }
    // Commands run only while the level shows and the draw is not being destroyed; those taken but
    // not run are dropped with the vector.
    for (size_t i = 0; m_bShows && i < commands.size() && !m_pDraw->IsDestroyPending(); ++i)
        runCommand(commands[i]);
    return m_bShows;
}

unsigned guiTreeViewLevel::iconRequests() const
{
    // An icon that came after the item was measured without it needs its room: text and row
    // would otherwise run past the level's width and under the next row.
    unsigned what = 0;
    // Any item whose loaded groups differ from those measured asks for a relayout at once;
    // otherwise any placed item asks for a repaint. E.g. a help icon arriving for an item measured
    // with 0 gives 2 against 0, so the whole level relays out.
    for (const auto& item : m_items) {
        if (item->loadedIconGroups() != item->m_measuredIcons)
            return kRelayout;
        if (item->top >= 0)
            what = kRepaint;
    }
    return what;
}

// Rebuilds items from the node's children, index 1 upward until GetChild fails or gives null,
// skipping those filtered out. Items are reused by node pointer, so their icons, child levels and
// measures carry over; the rest are destroyed at old.clear(). Returns whether the level shows.
bool guiTreeViewLevel::loadAndMeasure(bool visible, bool force)
{
    IguiTreeNode* node = GetNode();
    if (!node) {
        dropItems();
        return false;
    }
    // A hidden level only marks itself to load when next seen; without force it also drops its
    // items.
    if (!visible) {
        m_bMustLoad = true;
        if (!force)
            dropItems();
        return true;
    }
    // Force also drops the cached level style, so GetAspect resolves it again.
    if (force) {
        m_aspects.Reset();
        m_aspect->Set(nullptr);
        m_bAspectResolved = false;
    }
    CClientDC dc(m_pDraw->Host());
    // The DC state is saved around measuring and restored afterwards, so what measuring selects
    // into it is undone.
    const int saved = dc.SaveDC();
    const CSize iconSize = m_aspects.GetSzIcon();
    const vbString& loading = m_aspects.GetLoadingIcon();
    if (loading != m_loadingIcon.GetUrl())
        m_loadingIcon.SetUrl(loading, iconSize, kLoadingIconPriority);
    else
        m_loadingIcon.SetSize(iconSize, kLoadingIconPriority);

    const guiTreeViewDraw::PositionNodes before = m_pDraw->nodesAtPositions(this);
    std::map<IguiTreeNode*, std::unique_ptr<guiTreeViewItem>> old;
    for (auto& item : m_items)
        old.emplace(item->Node(), std::move(item));
    m_items.clear();
    const LONG mask = m_pDraw->Events()->GetFilterMask();
    for (int index = 1;; ++index) {
        guiTreeNodeRef child;
        if (!node->GetChild(index, &child) || !child)
            break;
        if (!child->IsFilteredVisible(mask))
            continue;
        std::unique_ptr<guiTreeViewItem> item;
        auto found = old.find(child);
        if (found != old.end()) {
            item = std::move(found->second);
            old.erase(found);
        } else {
            item = std::make_unique<guiTreeViewItem>(this, child);
        }
        item->childIndex = index;
        loadItem(*item, child, dc, mask, force);
        m_items.push_back(std::move(item));
    }
    dc.RestoreDC(saved);
    old.clear();
    m_bMustLoad = false;
    // Shows when it has items, when the node is not yet loaded, or when the node forces children;
    // e.g. an empty loaded node does not show.
    const bool shows = !m_items.empty() || !node->IsLoaded() || node->GetForceHasChildren();
    if (shows)
        sortItems(node->GetSorted());
    m_pDraw->clampPositions(this, before);
    m_pDraw->markRepaintLine(m_placed.top);
    return shows;
}

// Refreshes one item from its node: type, class style, enabled flag, icon sizes, child level and
// icon URLs, then measures it. Separators stop early with no child level, no text and the style's
// separator height.
void guiTreeViewLevel::loadItem(guiTreeViewItem& item, IguiTreeNode* child, CDC& dc, LONG mask, bool force)
{
    item.type = child->GetType();
    const vbString cls = guiTreeNodeCopy(child, &IguiTreeNode::GetClass);
    if (cls.IsEmpty())
        item.m_class.reset();
    else if (!item.m_class || item.m_class->m_name != cls)
        item.m_class = std::make_unique<guiTreeViewItem::ClassAspect>(this, cls);
    item.enabled = child->IsEnabled();
    const CSize iconSize = item.Aspects().GetSzIcon();
    vbIcon* icons[] = {&item.icon, &item.selIcon, &item.helpIcon, &item.selHelpIcon, &item.expIcon, &item.selExpIcon};
    for (vbIcon* icon : icons)
        if (icon->GetSize() != iconSize)
            icon->SetSize(iconSize, kItemIconPriority);
    if (item.type == guiNodeType_Sep) {
        item.text.Empty();
        item.selText.Empty();
        item.m_child.reset();
        item.width = 0;
        item.height = item.Aspects().GetSepHeight();
        return;
    }
    // Gaining visible children makes a child level linked to the child node; losing them destroys
    // it.
    if (!child->HasFilteredVisibleChildren(mask)) {
        item.m_child.reset();
    } else if (!item.m_child) {
        item.m_child = std::make_unique<guiTreeViewLevel>(m_pDraw, this, nullptr);
        // Laid out in this same update: the link's own notice would post another.
        item.m_child->m_node->SetCallback(nullptr);
        item.m_child->m_node->Set(child);
        item.m_child->m_node->SetCallback(item.m_child.get());
        item.m_child->addRequests(kRelayoutAll);
        item.m_child->refreshStatus();
    } else if (force) {
        item.m_child->addRequests(kRelayoutAll);
    }
    const vbString& (IguiTreeNode::*urls[])() const = {&IguiTreeNode::GetIcon, &IguiTreeNode::GetSelIcon,
        &IguiTreeNode::GetHelpIcon, &IguiTreeNode::GetSelHelpIcon, &IguiTreeNode::GetExpIcon, &IguiTreeNode::GetSelExpIcon};
    // urls and icons share their order, so k pairs each icon with its getter. A getter that throws
    // is traced and leaves that icon as it was.
    for (int k = 0; k < 6; ++k) {
        try {
            const vbString url = guiTreeNodeCopy(child, urls[k]);
            if (url != icons[k]->GetUrl())
                icons[k]->SetUrl(url, iconSize, kItemIconPriority);
        } catch (CException* e) {
            vbTraceException(e, true, "guiTreeViewLevel", __LINE__);
        } catch (...) {
            vbTraceException(nullptr, false, "guiTreeViewLevel", __LINE__);
        }
    }
    measure(item, child, dc, force);
}

// Width starts at 6 and adds icon width plus 3 for each loaded group, plus kCheckWidth for a check
// box, before text. E.g. both groups with 16-pixel icons and a check box: 6+19+19+20 = 64. Height
// is the largest of icon, check, text and button heights, plus spacing.
void guiTreeViewLevel::measure(guiTreeViewItem& item, IguiTreeNode* child, CDC& dc, bool force)
{
    guiTreeAspectEngine& a = item.Aspects();
    const CSize iconSize = a.GetSzIcon();
    const unsigned groups = item.loadedIconGroups();
    item.m_measuredIcons = groups;
    const bool groupA = (groups & 1u) != 0;
    const bool groupB = (groups & 2u) != 0;
    int width = 6;
    int height = groupA || groupB ? iconSize.cy : 0;
    if (groupA)
        width += iconSize.cx + 3;
    if (groupB)
        width += iconSize.cx + 3;
    if (m_pDraw->HasCheckBoxes() || item.type == guiNodeType_Check || item.type == guiNodeType_Radio) {
        height = std::max(height, kCheckHeight);
        width += kCheckWidth;
        item.checkMode = child->GetCheckMode();
    }
    // The draw's WidthMax, less this level's left and indent, wins when positive; otherwise the
    // style's limit applies. E.g. 300 - 40 - 21 = 239, and less 64 that leaves 175.
    int limit = m_pDraw->WidthMax() > 0 ? m_pDraw->WidthMax() - m_placed.left - m_indent : a.GetWidthMax();
    if (limit > 0)
        limit = std::max(limit - width, kTextLimitFloor);

    // Text is measured again only on force, a changed limit or changed text; selected text
    // likewise.
    const bool sameLimit = !force && limit == item.widthLimit;
    const vbString text = guiTreeNodeCopy(child, &IguiTreeNode::GetText);
    if (!sameLimit || text != item.text) {
        item.text = text;
        item.size = a.GetFont(false, false).GetTextSize(dc, limit, text, true);
        const guiFont& over = a.GetFont(false, true);
        // Without a hover font, hover size equals the plain size.
        item.overSize = over.IsEmpty()
            ? item.size
            : over.GetTextSize(dc, limit, text, !a.GetTextShadowColor(false, false, true).IsNull());
    }
    vbString selText = guiTreeNodeCopy(child, &IguiTreeNode::GetSelText);
    // Selected text falls back to the plain text.
    if (selText.IsEmpty())
        selText = text;
    if (!sameLimit || selText != item.selText) {
        item.selText = selText;
        item.selSize = a.GetFont(true, false).GetTextSize(dc, limit, selText, !a.GetTextShadowColor(false, true, false).IsNull());
        item.selOverSize =
            a.GetFont(true, true).GetTextSize(dc, limit, selText, !a.GetTextShadowColor(false, true, true).IsNull());
    }
    item.widthLimit = limit;
    // The widest of the four text sizes sets the width, so the row fits in every state.
    const CSize sizes[] = {item.size, item.selSize, item.overSize, item.selOverSize};
    int widest = 0;
    for (const CSize& s : sizes) {
        widest = std::max<int>(widest, s.cx);
        height = std::max<int>(height, s.cy);
    }
    if (item.m_child)
        height = std::max(height, kButtonRoom);
    item.width = width + widest;
    item.height = height + a.GetSpacingHeight();
}

void guiTreeViewLevel::sortItems(bool byText)
{
    // With byText, items order case-insensitively by text and ties fall back to child index;
    // without it, child index alone restores the node's order. The index tie-break gives
    // std::sort, which is not stable, a total order.
    auto before = [byText](const std::unique_ptr<guiTreeViewItem>& a, const std::unique_ptr<guiTreeViewItem>& b) {
        if (byText) {
            const int order = vbSortStringNC(a->text, b->text);
            if (order != 0)
                return order < 0;
        }
        return a->childIndex < b->childIndex;
    };
    std::sort(m_items.begin(), m_items.end(), before);
}
