// The tree view's four positions (selected, help-selected, over, help-over), keeping them valid as
// levels change, and bringing an item into view.

#include "guiTreeViewDraw.h"

#include "draw/guiTreeDrawPost.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Keeps four positions, each a level with a 1-based item index and empty when it has no level:
// selected, help-selected, over and help-over. Selection and help-selection exclude each other, as
// do over and help-over. moveTo clears the partner, repaints both rows and brings the new one into
// view, and the caller then reports through reportSelected or reportOver. An item not yet placed
// is brought into view later through m_pendingVisible and makePendingVisible. When a level's items
// change, nodesAtPositions is taken before and clampPositions after, so positions follow their
// nodes, and forgetLevel empties the positions on a level that goes away.
constexpr int kHelpGap = 5;

// Item indexes run from 1 to the item count; 0 means no item.
bool validIndex(guiTreeViewLevel* level, int index) { return index >= 1 && index <= level->ItemCount(); }

} // namespace

int guiTreeViewLevel::IndexOf(IguiTreeNode* node) const
{
    // Linear search; returns the 1-based index of node, or 0 when it is absent.
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->Node() == node)
            return static_cast<int>(i) + 1;
    return 0;
}

bool guiTreeViewLevel::IsSelected(IguiTreeNode* node)
{
    const guiTreeViewPos& sel = m_pDraw->Selected();
    return sel.level == this && node && IndexOf(node) == sel.index;
}

bool guiTreeViewLevel::IsOver(IguiTreeNode* node)
{
    const guiTreeViewPos& over = m_pDraw->Over();
    return m_pDraw->IsOverShown() && over.level == this && node && IndexOf(node) == over.index;
}

guiTreeViewPos guiTreeViewDraw::Current(bool* help) const
{
    *help = !m_sel && m_helpSel;
    return m_sel ? m_sel : m_helpSel;
}

void guiTreeViewDraw::repaintRow(guiTreeViewLevel* level, int index)
{
    // Invalidates a placed row from the indent to the content's width; empty, out-of-range and
    // unplaced rows are ignored.
    if (!level || !validIndex(level, index))
        return;
    const guiTreeViewItem& item = level->Item(index);
    if (item.top >= 0)
        invalidateContent(CRect(level->Placed().left + level->Indent(), item.top, m_content.cx, item.top + item.height));
}

void guiTreeViewDraw::reportSelected()
{
    // The help selection is reported only when there is no selection, and an empty position
    // reports a null node.
    const bool help = !m_sel && m_helpSel;
    const guiTreeViewPos& pos = help ? m_helpSel : m_sel;
    IguiTreeNode* node = pos ? pos.level->Item(pos.index).Node() : nullptr;
    itemEvent(pos.level, node, help, &IguiTreeNode::onSelect, &sIguiTreeItemEvents::onItemSelected);
}

void guiTreeViewDraw::reportOver()
{
    const bool help = !m_over && m_helpOver;
    const guiTreeViewPos& pos = help ? m_helpOver : m_over;
    IguiTreeNode* node = pos ? pos.level->Item(pos.index).Node() : nullptr;
    itemEvent(pos.level, node, help, &IguiTreeNode::onOver, &sIguiTreeItemEvents::onItemOver);
}

// Moves pos to (level, index) after clearing its partner position; both rows are repainted.
void guiTreeViewDraw::moveTo(guiTreeViewPos& pos, guiTreeViewPos& other, guiTreeViewLevel* level, int index,
    bool help, int scrollMode)
{
    // Any scroll-driven selection in progress is cancelled before the position changes.
    m_pEvents->cancelScrollSelect();
    if (other) {
        repaintRow(other.level, other.index);
        other = guiTreeViewPos();
    }
    const guiTreeViewPos next = level ? guiTreeViewPos{level, index} : guiTreeViewPos();
    // The old row is repainted only when the position really moves; makeVisible repaints the new
    // row when it needs no scroll.
    if (pos && pos != next)
        repaintRow(pos.level, pos.index);
    pos = next;
    if (next)
        makeVisible(level, scrollMode, help, index, true);
}

bool guiTreeViewDraw::select(guiTreeViewLevel* level, int index, int matchStart, int matchLength, int scrollMode)
{
    // Returns false for an out-of-range index, or when both the position and the match are
    // unchanged; clearing the selection also clears the match. On a change it moves the selection,
    // clearing any help selection, and reports it.
    if (level && !validIndex(level, index))
        return false;
    if (m_sel == (level ? guiTreeViewPos{level, index} : guiTreeViewPos()) && matchStart == m_matchStart
        && matchLength == m_matchLength)
        return false;
    moveTo(m_sel, m_helpSel, level, index, false, scrollMode);
    m_matchStart = level ? matchStart : 0;
    m_matchLength = level ? matchLength : 0;
    m_bSelReported = true;
    reportSelected();
    return true;
}

bool guiTreeViewDraw::helpSelect(guiTreeViewLevel* level, int index, int scrollMode)
{
    if (level && !validIndex(level, index))
        return false;
    if (m_helpSel == (level ? guiTreeViewPos{level, index} : guiTreeViewPos()))
        return false;
    // The type-ahead match belongs to the selection and is cleared with it.
    m_matchStart = m_matchLength = 0;
    moveTo(m_helpSel, m_sel, level, index, true, scrollMode);
    m_bSelReported = true;
    reportSelected();
    return true;
}

bool guiTreeViewDraw::setOver(guiTreeViewLevel* level, int index)
{
    // In select tracking a hover selects, with scroll mode 1; hover is tracked as such only in
    // over mode.
    if (m_mouseTrack == guiMouseTrack_Select)
        return select(level, index, 0, 0, 1);
    if (m_mouseTrack != guiMouseTrack_Over || (level && !validIndex(level, index)))
        return false;
    if (m_over == (level ? guiTreeViewPos{level, index} : guiTreeViewPos()))
        return false;
    moveTo(m_over, m_helpOver, level, index, false, 1);
    reportOver();
    return true;
}

bool guiTreeViewDraw::setHelpOver(guiTreeViewLevel* level, int index)
{
    if (m_mouseTrack == guiMouseTrack_Select)
        return helpSelect(level, index, 1);
    if (m_mouseTrack != guiMouseTrack_Over || (level && !validIndex(level, index)))
        return false;
    if (m_helpOver == (level ? guiTreeViewPos{level, index} : guiTreeViewPos()))
        return false;
    moveTo(m_helpOver, m_over, level, index, true, 1);
    reportOver();
    return true;
}

bool guiTreeViewDraw::setMatch(int start, int length)
{
    // A match can exist only with a selection.
    if (!m_sel)
        start = length = 0;
    if (start == m_matchStart && length == m_matchLength)
        return false;
    m_matchStart = start;
    m_matchLength = length;
    repaintRow(m_sel.level, m_sel.index);
    return true;
}

void guiTreeViewDraw::clearPositions()
{
    // Empties all four positions and the match without repainting or reporting.
    m_sel = m_helpSel = m_over = m_helpOver = guiTreeViewPos();
    m_matchStart = m_matchLength = 0;
}

void guiTreeViewDraw::forgetLevel(guiTreeViewLevel* level)
{
    auto forget = [level](guiTreeViewPos* pos) {
        if (pos->level == level)
            *pos = guiTreeViewPos();
    };
    for (guiTreeViewPos* pos : keptPositions())
        forget(pos);
    // The type-ahead search positions on the level are dropped too.
    for (guiTreeViewPos* pos : {&m_search.start, &m_search.before.pos, &m_search.after.pos})
        forget(pos);
    if (!m_sel)
        m_matchStart = m_matchLength = 0;
}

std::array<guiTreeViewPos*, 5> guiTreeViewDraw::keptPositions()
{
    // The order is fixed: selection, help selection, over, help over, pending. PositionNodes and
    // clampPositions index by it.
    return {&m_sel, &m_helpSel, &m_over, &m_helpOver, &m_pendingVisible.pos};
}

guiTreeViewDraw::PositionNodes guiTreeViewDraw::nodesAtPositions(guiTreeViewLevel* level)
{
    PositionNodes nodes;
    const auto kept = keptPositions();
    for (size_t i = 0; i < kept.size(); ++i)
        if (kept[i]->level == level && validIndex(level, kept[i]->index))
            nodes[i] = level->Item(kept[i]->index).Node();
    return nodes;
}

// Rows come and go above a position when a load adds nodes or some are deleted: an index alone
// would then name another node, silently.
void guiTreeViewDraw::clampPositions(guiTreeViewLevel* level, const PositionNodes& before)
{
    const int count = level->ItemCount();
    const auto kept = keptPositions();
    std::array<bool, 5> moved{};
    for (size_t i = 0; i < kept.size(); ++i) {
        guiTreeViewPos& pos = *kept[i];
        if (pos.level != level)
            continue;
        // A node that is still present takes its position along: a selection at 3 with two rows
        // inserted above it moves to 5.
        if (const int now = before[i] ? level->IndexOf(before[i].Get()) : 0) {
            pos.index = now;
            continue;
        }
        // Its node left: the row now standing at its index takes it; past the last row it moves
        // back to that one, which is reported.
        if (pos.index <= count)
            continue;
        // With 4 rows left, a position at 6 moves to 4; with none left it is emptied.
        pos.index = count;
        if (count == 0)
            pos = guiTreeViewPos();
        moved[i] = true;
    }
    // A moved selection or help selection loses its match and is reported, and a selection left
    // unreported earlier is reported here as well.
    if (moved[0] || moved[1]) {
        m_matchStart = m_matchLength = 0;
        m_bSelReported = false;
    }
    if (!m_bSelReported) {
        m_bSelReported = true;
        reportSelected();
    }
    // Over changes are not reported while the owner's destruction is pending.
    if ((moved[2] || moved[3]) && !IsDestroyPending())
        reportOver();
}

// ---------------------------------------------------------------------------------------------
// Into view.

bool guiTreeViewDraw::makeVisible(guiTreeViewLevel* level, int scrollMode, bool help, int index, bool repaint)
{
    // Returns false for an empty, collapsed or out-of-range position. An unplaced item is stored
    // as pending and true is returned.
    if (!level || !level->IsExpanded() || !validIndex(level, index))
        return false;
    guiTreeViewItem& item = level->Item(index);
    if (item.top < 0) {
        m_pendingVisible = PendingVisible{guiTreeViewPos{level, index}, help, scrollMode};
        return true;
    }
    const CRect& placed = level->Placed();
    // For the help icon only its rectangle at the right must be seen; otherwise the row from the
    // level's left.
    const int left = help ? placed.right - item.Aspects().GetSzIcon().cx - kHelpGap : placed.left;
    if (!scrollIntoView(scrollMode, CRect(left, item.top, placed.right, item.top + item.height)) && repaint)
        invalidateContent(CRect(placed.left + level->Indent(), item.top, placed.right, item.top + item.height));
    return true;
}

void guiTreeViewDraw::makePendingVisible()
{
    // The pending item is cleared before makeVisible runs, so a new pending item it stores is
    // kept.
    const PendingVisible pending = std::exchange(m_pendingVisible, PendingVisible());
    if (pending.pos)
        makeVisible(pending.pos.level, pending.scrollMode, pending.help, pending.pos.index, true);
}

bool guiTreeViewDraw::scrollIntoView(int scrollMode, const CRect& rect)
{
    // Returns true only when it asked the events for a new offset.
    if (m_treeRect.IsRectEmpty())
        return false;
    CRect r = rect;
    r.OffsetRect(toClient());
    const CRect inner(m_treeRect.left, m_treeRect.top + 1, m_treeRect.right, m_treeRect.bottom - 1);
    CRect seen;
    if (seen.IntersectRect(&r, &inner)) {
        const bool verticallyIn = r.top >= inner.top && r.bottom <= inner.bottom;
        if (verticallyIn && r.left >= inner.left && r.right <= inner.right)
            return false;
        // A row that is vertically inside stays put when scroll mode is nonzero, or when its seen
        // width reaches the smaller of half its width and 70% of the tree width. For a 200-pixel
        // row in a 300-pixel tree, 100 seen pixels are enough.
        if (verticallyIn
            && (scrollMode != 0 || seen.Width() >= std::min<int>(r.Width() * 5 / 10, m_treeRect.Width() * 7 / 10)))
            return false;
    }
    CPoint offset = m_offset;
    // Vertically the offset moves just enough to line up the nearer edge; horizontally the
    // rectangle's left is brought to the tree's left.
    if (r.top < inner.top)
        offset.y += r.top - inner.top;
    else if (r.bottom > inner.bottom)
        offset.y += r.bottom - inner.bottom;
    offset.x += r.left - m_treeRect.left;
    offset = clampOffset(offset);
    if (offset == m_offset)
        return false;
    // The view size leaves out the one-pixel margins at top and bottom.
    m_pEvents->askOffsetChange(this, offset, m_content, CSize(m_treeRect.Width(), m_treeRect.Height() - 2));
    return true;
}
