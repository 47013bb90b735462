// The painting of the tree view: background, tree lines and expand buttons, and the rows with
// their selected or hovered look, icons, texts, help icons and check buttons.

#include "guiTreeViewDraw.h"

#include "draw/guiTreeDrawPost.h"
#include "guiTreeGlyphs.h"
#include "draw/guiTreeTypeAhead.h"

#include "plat/gdi.h"

#include <algorithm>

namespace {

// Paints the tree's content into a device context, keeping every step inside the clip it was
// given. Draw clips to the tree rectangle, paints the background outside the content and hands the
// rest, in content coordinates, to the root level's paint. That walks the items from top to
// bottom, draws tree lines and expand buttons in the indent column and each row beside it, and
// recurses into open child levels. Content and client coordinates differ by toClient's origin.
// Rows record what they drew (buttons, help icons, check buttons, animated icons) for the hit test
// and the timer, and OnTimer calls tick to repaint only the animated icons.
constexpr int kButton = 9;
constexpr int kCheckColumn = 20;
constexpr int kHelpGap = 5;

// True when the two rectangles share some area; an empty rectangle meets nothing.
bool meets(const CRect& a, const CRect& b)
{
    CRect both;
    return both.IntersectRect(&a, &b) != FALSE;
}

// State 1 true, 0 false, else the stored default.
bool readBool(const vbBool& b) { return b.GetState() == 1 ? true : b.GetState() == 0 ? false : b.GetDefault(); }

// The brush an icon's plain background is drawn with; none for gradients.
HBRUSH plainBrush(const guiSurface& back)
{
    if (!back.IsValid() || back.IsGrad())
        return nullptr;
    return static_cast<HBRUSH>(const_cast<guiSurface&>(back).GetBrush().GetSafeHandle());
}

} // namespace

// Origin of content coordinates in client coordinates; the content starts one pixel below the
// tree's top. With the tree at (10,20) and offset (0,50), content point (5,100) maps to (15,71).
CPoint guiTreeViewDraw::toClient() const { return CPoint(m_treeRect.left - m_offset.x, m_treeRect.top + 1 - m_offset.y); }

void guiTreeViewDraw::Draw(const CRect& treeRect, CDC& dc, const CRect* clip)
{
    // The Entry held on m_life brackets the whole paint, and nothing is painted while the owner's
    // destruction is pending.
    guiTreeDrawLife::Entry entry(*m_life);
    if (m_life->IsDestroyPending())
        return;
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(&treeRect);
    CRect visible = treeRect;
    // covers stays true only when the paint reaches the whole tree. Only then may finding no
    // animated icon stop the timer, because a partial paint can miss animated rows outside its
    // clip.
    bool covers = true;
    if (clip) {
        dc.IntersectClipRect(clip);
        visible.IntersectRect(&treeRect, clip);
        covers = visible == treeRect;
    }
    bool animated = false;
    m_treeRect = treeRect;
    // content is the part of the tree rectangle that the scrolled content occupies, cut to inner,
    // which leaves a one-pixel margin at top and bottom.
    CRect content(treeRect.left, treeRect.top + 1, treeRect.left + m_content.cx - m_offset.x,
        treeRect.top + 1 + m_content.cy - m_offset.y);
    const CRect inner(treeRect.left, treeRect.top + 1, treeRect.right, treeRect.bottom - 1);
    // A negative content width, or content scrolled fully out of view, leaves only background to
    // paint.
    if (m_content.cx < 0 || !content.IntersectRect(&content, &inner)) {
        PaintBack(dc, treeRect);
    } else {
        // The background is painted with the content excluded, so content pixels are painted once,
        // by the levels.
        const int beforeBack = dc.SaveDC();
        dc.ExcludeClipRect(&content);
        PaintBack(dc, treeRect);
        dc.RestoreDC(beforeBack);
        dc.IntersectClipRect(&content);
        CRect area;
        area.IntersectRect(&visible, &content);
        const CPoint origin = toClient();
        // area is the visible content in content coordinates, the form in which every level
        // compares its own rectangles.
        area.OffsetRect(-origin.x, -origin.y);
        m_root.paint(dc, area, animated);
    }
    dc.RestoreDC(saved);
    // The timer starts when some row drew an animated icon.
    if (animated && !m_bAnimating) {
        m_timer.StartExt(&g_guiTimer, true);
        m_bAnimating = true;
    } else if (!animated && covers && m_bAnimating) {
        stopAnimation();
    }
}

void guiTreeViewDraw::OnTimer()
{
    // Each tick asks the levels, over the whole tree area, to advance their frame and invalidate
    // their animated icons; when the tree has no area or nothing was invalidated, the animation
    // stops.
    guiTreeDrawLife::Entry entry(*m_life);
    if (m_life->IsDestroyPending())
        return;
    CRect area = m_treeRect;
    const CPoint origin = toClient();
    area.OffsetRect(-origin.x, -origin.y);
    if (m_treeRect.IsRectEmpty() || !m_root.tick(area))
        stopAnimation();
}

// Rebuilds, in content coordinates, the icon rectangle paintRow uses, so tick invalidates exactly
// what was drawn: 1 pixel past the indent, after a 20-pixel check column when check buttons show,
// centred in the row. A 16-pixel icon in a 20-pixel row starts 2 pixels below the row top.
CRect guiTreeViewLevel::iconPlace(guiTreeViewItem& item)
{
    const CSize size = item.Aspects().GetSzIcon();
    const int check = m_pDraw->HasCheckBoxes() || item.type == guiNodeType_Check || item.type == guiNodeType_Radio
        ? kCheckColumn
        : 0;
    const int left = m_placed.left + m_indent + 1 + check;
    return CRect(CPoint(left, item.top + (item.height - size.cy) / 2), size);
}

bool guiTreeViewLevel::tick(const CRect& area)
{
    // Returns true when this level or an open child level invalidated an animated icon; a
    // collapsed level or one without animation returns false without visiting its children.
    if (!m_bExpanded || !HasAnimation())
        return false;
    bool invalidated = false;
    // The frame advances only when the level's band lies in the area, so levels out of view keep
    // their frame.
    if (meets(CRect(0, m_placed.top, m_pDraw->GetSize().cx, m_placed.bottom), area)) {
        ++m_frame;
        for (auto& item : m_items) {
            if (item->top < 0)
                continue;
            CRect place = iconPlace(*item);
            if (item->animatedIcon && meets(place, area)) {
                m_pDraw->invalidateContent(place);
                invalidated = true;
            }
            // The help icon sits at the level's right edge less its width and the 5-pixel gap,
            // matching paintRow's helpRect.
            place.MoveToXY(m_placed.right - place.Width() - kHelpGap, place.top);
            if (item->animatedHelpIcon && meets(place, area)) {
                m_pDraw->invalidateContent(place);
                invalidated = true;
            }
        }
    }
    // m_animatedBelow gates the recursion into child levels.
    if (m_animatedBelow > 0)
        for (auto& item : m_items)
            if (item->m_child && item->m_child->tick(area))
                invalidated = true;
    return invalidated;
}

bool guiTreeViewLevel::paint(CDC& dc, const CRect& clip, bool& animated)
{
    // Returns false once painting has reached the clip's bottom, which makes the parent level stop
    // as well; a collapsed level takes no space and returns true so painting goes on.
    if (!m_bExpanded)
        return true;
    const int contentWidth = m_pDraw->GetSize().cx;
    // A level that misses the clip lets painting go on only when it lies above the clip's bottom.
    if (!meets(CRect(0, m_placed.top, contentWidth, m_placed.bottom), clip))
        return m_placed.top < clip.bottom;
    const CPoint origin = m_pDraw->toClient();
    const CRect indentColumn(m_placed.left, m_placed.top, m_placed.left + m_indent, m_placed.bottom);
    const CRect rowColumn(m_placed.left + m_indent, m_placed.top, contentWidth, m_placed.bottom);
    const bool indentShown = meets(indentColumn, clip);
    const bool rowsShown = meets(rowColumn, clip);
    // The vertical tree line runs down the middle of the indent column, and lines.start moves down
    // as rows draw their parts of it.
    Lines lines{readBool(m_aspects.GetShowTreeLine(m_pParent == nullptr)), m_placed.left + m_indent / 2, m_placed.top};
    if (indentShown) {
        CRect back;
        back.IntersectRect(&indentColumn, &clip);
        back.OffsetRect(origin);
        m_pDraw->PaintBack(dc, back);
        // On the root level the line begins at the middle of the first row, not at the level's
        // top.
        if (!m_pParent && !m_items.empty())
            lines.start = m_placed.top + m_items.front()->height / 2;
    }
    for (size_t i = 0; i < m_items.size(); ++i) {
        guiTreeViewItem& item = *m_items[i];
        // Rows with a negative top are not placed and are skipped.
        if (item.top < 0)
            continue;
        if (item.top >= clip.bottom)
            return false;
        if (indentShown)
            paintLineAndButton(dc, clip, item, lines);
        if (rowsShown)
            paintRow(dc, clip, item, static_cast<int>(i) + 1, animated);
        if (item.m_child && !item.m_child->paint(dc, clip, animated))
            return false;
    }
    // The last stretch of the vertical line, from below the last button or row down to
    // m_treeLineEnd.
    if (indentShown && lines.shown)
        drawLine(dc, clip, CPoint(lines.x, lines.start), CPoint(lines.x, m_treeLineEnd));
    return m_placed.bottom < clip.bottom;
}

void guiTreeViewLevel::drawLine(CDC& dc, const CRect& clip, CPoint from, CPoint to)
{
    // Draws a one-pixel horizontal or vertical line in content coordinates, and only the part
    // inside clip; a line with no length, or a reversed one, is skipped. A vertical line from
    // (8,10) to (8,40), with a clip starting at y 20, draws from 20 to 40 only.
    if (from.x == to.x ? from.y >= to.y : from.x >= to.x)
        return;
    const CRect span(from.x, from.y, std::max(from.x + 1, to.x), std::max(from.y + 1, to.y));
    CRect seen;
    if (!seen.IntersectRect(&span, &clip))
        return;
    const CPoint origin = m_pDraw->toClient();
    vbColor color = m_aspects.GetTreeLineColor();
    CPen* before = dc.SelectObject(&color.GetPen());
    dc.SetBkMode(TRANSPARENT);
    dc.MoveTo(seen.left + origin.x, seen.top + origin.y);
    if (from.x == to.x)
        dc.LineTo(seen.left + origin.x, seen.bottom + origin.y);
    else
        dc.LineTo(seen.right + origin.x, seen.top + origin.y);
    dc.SelectObject(before);
}

void guiTreeViewLevel::paintLineAndButton(CDC& dc, const CRect& clip, guiTreeViewItem& item, Lines& lines)
{
    // A row above the clip is not painted: the button it shows is the one its last paint drew, and
    // the hit test must go on taking it.
    if (item.top + item.height <= clip.top)
        return;
    // Cleared before any early return, so a separator, a text row or a childless row keeps no
    // stale button for the hit test.
    item.hasExpandButton = false;
    if (item.type == guiNodeType_Sep || item.type == guiNodeType_Text)
        return;
    // The 9-pixel button is centred in the row; in a row of height 20 it starts 5 pixels below the
    // row top.
    const int buttonTop = item.top + (item.height - kButton) / 2;
    const int middle = item.top + item.height / 2;
    int lineRight = m_placed.left + m_indent;
    if (lines.shown) {
        int horizontalStart = lines.x;
        // For a row with a child, the vertical line stops at the button's top and resumes below
        // it. The horizontal line then starts 4 pixels right of the line, near the button's right
        // edge.
        if (item.m_child) {
            drawLine(dc, clip, CPoint(lines.x, lines.start), CPoint(lines.x, buttonTop));
            lines.start = buttonTop + kButton;
            horizontalStart = lines.x + 4;
        }
        drawLine(dc, clip, CPoint(horizontalStart, middle), CPoint(lineRight, middle));
    }
    if (!item.m_child)
        return;
    // The button is centred in the indent column and converted to client coordinates;
    // hasExpandButton records it for the hit test.
    CRect button(CPoint(m_placed.left + (m_indent - kButton) / 2, buttonTop), CSize(kButton, kButton));
    button.OffsetRect(m_pDraw->toClient());
    vbDrawExpandBtn(m_aspects.GetBtnRectColor(), m_aspects.GetBtnTextColor(), dc, button, item.m_child->m_bExpanded);
    item.hasExpandButton = true;
}

void guiTreeViewLevel::paintRow(CDC& dc, const CRect& clip, guiTreeViewItem& item, int index, bool& animated)
{
    // Paints one row in its own clip, with index as its 1-based place in the level. A disabled
    // item or a disabled host window shows no selected, hovered or help state, and hover counts
    // only while IsOverShown.
    if (item.top + item.height <= clip.top)
        return;
    const CPoint origin = m_pDraw->toClient();
    CRect row(m_placed.left + m_indent, item.top, m_pDraw->GetSize().cx, item.top + item.height);
    row.OffsetRect(origin);
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(&row);
    // A separator row shows only the background.
    if (item.type == guiNodeType_Sep) {
        m_pDraw->PaintBack(dc, row);
        dc.RestoreDC(saved);
        return;
    }
    guiTreeAspectEngine& a = item.Aspects();
    const bool disabled = !item.enabled || !m_pDraw->Host()->IsWindowEnabled();
    const bool tracked = m_pDraw->IsOverShown();
    const bool selected = !disabled && m_pDraw->Selected().Is(this, index);
    const bool over = !disabled && tracked && m_pDraw->Over().Is(this, index);
    const bool helpSelected = !disabled && m_pDraw->HelpSelected().Is(this, index);
    const bool helpOver = !disabled && tracked && m_pDraw->HelpOver().Is(this, index);
    // content spans the row's width within this level, which can end before the row's right edge
    // at the tree's content width.
    const CRect content(row.left, row.top, row.left + m_placed.right - m_placed.left - m_indent, row.bottom);
    const int check = m_pDraw->HasCheckBoxes() || item.type == guiNodeType_Check || item.type == guiNodeType_Radio
        ? kCheckColumn
        : 0;

    if ((selected && !a.GetSelBack().IsEmpty()) || (over && !a.GetOverBack().IsEmpty())) {
        // The highlight spans the level's widest item and ends round; the rest shows the back.
        m_pDraw->PaintBack(dc, row);
        // The pill clip is limited to the part of the row inside the paint clip, and it stays in
        // force for everything drawn later in the row.
        CRect limit = clip;
        limit.OffsetRect(origin);
        limit.IntersectRect(&limit, &row);
        vbClipToPill(dc, content.left, content.right, content.top, content.bottom, limit);
    }

    const guiSurface& back = selected || over ? a.GetBack(selected, over) : m_pDraw->GetBack();
    // A plain back is a valid, non-gradient surface. Icons and text can then paint their own
    // background, so the fill below leaves their rectangles out.
    const bool plain = back.IsValid() && !back.IsGrad();
    const vbColor textColor = a.GetTextColor(disabled, selected, over);
    const vbColor shadowColor = a.GetTextShadowColor(disabled, selected, over);
    const guiFont& font = a.GetFont(selected, over);
    const CSize iconSize = a.GetSzIcon();

    // The icon: the expanded ones only while the child level is open, the loading icon while the
    // node loads.
    const bool open = item.m_child && item.m_child->m_bExpanded;
    // The first valid icon in this order wins: selected expanded, expanded, selected, then the
    // plain icon. The loading icon replaces it only when one was found.
    vbIcon* candidates[4] = {selected && open ? &item.selExpIcon : nullptr, open ? &item.expIcon : nullptr,
        selected ? &item.selIcon : nullptr, &item.icon};
    vbIcon* icon = nullptr;
    for (vbIcon* c : candidates)
        if (!icon && c && c->IsValid())
            icon = c;
    if (icon && !item.Node()->IsLoaded() && m_loadingIcon.IsValid())
        icon = &m_loadingIcon;
    CRect iconRect;
    // With a 20-pixel check column and a 16-pixel icon, a content left of 30 puts the icon from 51
    // to 67 and the text at 70.
    int textLeft = content.left + 1 + check;
    if (icon) {
        iconRect = CRect(CPoint(textLeft, row.top + (row.Height() - iconSize.cy) / 2), iconSize);
        textLeft = iconRect.right + 3;
    }
    // Each state has its own measured text size, so the text rectangle fits the font used for that
    // state.
    const CSize textSize = selected ? (over ? item.selOverSize : item.selSize) : (over ? item.overSize : item.size);
    const vbString& text = selected ? item.selText : item.text;
    const CRect textRect(textLeft, row.top + (row.Height() - textSize.cy) / 2, textLeft + textSize.cx,
        row.top + (row.Height() - textSize.cy) / 2 + textSize.cy);

    // The selected help icon is used only when it is valid; otherwise the plain help icon is used,
    // and if that one is invalid no help icon shows.
    vbIcon* help = helpSelected && item.selHelpIcon.IsValid() ? &item.selHelpIcon : &item.helpIcon;
    item.hasHelpIcon = help->IsValid();
    CRect helpRect;
    if (item.hasHelpIcon)
        helpRect = CRect(CPoint(content.right - iconSize.cx - kHelpGap, row.top + (row.Height() - iconSize.cy) / 2), iconSize);
    const bool helpState = helpSelected || helpOver;
    const guiSurface& helpBack = helpState ? a.GetBack(helpSelected, helpOver) : back;
    const bool helpFilled = (helpSelected && !a.GetSelBack().IsEmpty()) || (helpOver && !a.GetOverBack().IsEmpty());

    // Areas painted later with their own background are excluded, so the fill does not paint them
    // twice; text with a shadow is not excluded.
    const int beforeFill = dc.SaveDC();
    if (plain) {
        if (icon)
            dc.ExcludeClipRect(&iconRect);
        if (shadowColor.IsNull() && !text.IsEmpty())
            dc.ExcludeClipRect(&textRect);
    }
    if (item.hasHelpIcon && (plain || (helpState && plainBrush(helpBack)) || helpFilled))
        dc.ExcludeClipRect(&helpRect);
    fillState(dc, row, a, selected, over);
    dc.RestoreDC(beforeFill);

    // hasCheckButton tells the hit test whether a check column was drawn.
    item.hasCheckButton = check != 0;
    if (check) {
        // A 14-pixel box, 4 pixels into the check column and centred in the row.
        const CRect box(content.left + 4, row.top + (row.Height() - 14) / 2, content.left + 18,
            row.top + (row.Height() - 14) / 2 + 14);
        const vbColor& rectColor = a.GetCheckBtnRectColor();
        const vbColor& markColor = a.GetCheckBtnTextColor();
        // With tree-wide check boxes, the engine's checked state and the tree's check mode apply.
        // Otherwise the node's own checked state and the item's check mode apply, drawn as a radio
        // or a check button by type.
        if (m_pDraw->HasCheckBoxes())
            vbDrawCheckBtn(rectColor, markColor, dc, box, item.engineChecked, m_pDraw->GetCheckMode() == guiNodeCheck_Btn);
        else if (item.type == guiNodeType_Radio)
            vbDrawRadioBtn(rectColor, markColor, dc, box, item.Node()->IsChecked(), item.checkMode == guiNodeCheck_Btn);
        else
            vbDrawCheckBtn(rectColor, markColor, dc, box, item.Node()->IsChecked(), item.checkMode == guiNodeCheck_Btn);
    }
    if (icon) {
        const bool drew = icon->DrawIcon(dc.GetSafeHdc(), iconRect, m_frame, plainBrush(back), 3);
        // An icon counts as animated only when it was drawn and is animated; tick relies on these
        // flags.
        setAnimated(item.animatedIcon, drew && icon->IsAnimated());
    }
    if (!text.IsEmpty()) {
        // On a plain back the text draws its own background in the back colour.
        if (plain) {
            dc.SetBkMode(OPAQUE);
            dc.SetBkColor(back.GetColor());
        } else {
            dc.SetBkMode(TRANSPARENT);
        }
        const vbColor* shadow = shadowColor.IsNull() ? nullptr : &shadowColor;
        // A match start of 0 means no type-ahead match; otherwise the matched part of the selected
        // text is marked.
        if (selected && m_pDraw->MatchStart() > 0) {
            const vbString marked = guiTextMarkMatch(text, m_pDraw->MatchStart(), m_pDraw->MatchLength());
            font.DrawText(dc, textRect, marked, &textColor, shadow, true);
        } else {
            font.DrawText(dc, textRect, text, &textColor, shadow, item.widthLimit > 0);
        }
    }
    if (item.hasHelpIcon) {
        // A help icon in a selected or hovered help state gets its own state fill, drawn after the
        // row.
        if (helpFilled)
            fillState(dc, helpRect, a, helpSelected, helpOver);
        const bool drew = help->DrawIcon(dc.GetSafeHdc(), helpRect, m_frame, plainBrush(helpBack), 3);
        setAnimated(item.animatedHelpIcon, drew && help->IsAnimated());
        // A hovered help icon gets a one-pixel frame in the text colour when it is also selected,
        // or when no over back would show the hover.
        if (helpOver && (helpSelected || a.GetOverBack().IsEmpty())) {
            CRect frame = helpRect;
            frame.InflateRect(1, 1);
            vbColor frameColor = a.GetTextColor(disabled, helpSelected, helpOver);
            dc.FrameRect(&frame, &frameColor.GetBrush());
        }
    } else {
        setAnimated(item.animatedHelpIcon, false);
    }
    // What was painted is recorded on the item.
    item.drawnSelected = selected;
    item.drawnHelpSelected = helpSelected;
    if (item.animatedIcon || item.animatedHelpIcon)
        animated = true;
    dc.RestoreDC(saved);
}

// The sel back when selected, else the over back when over (each when set), else the tree's back.
void guiTreeViewLevel::fillState(CDC& dc, const CRect& rect, guiTreeAspectEngine& a, bool selected, bool over)
{
    if (selected && !a.GetSelBack().IsEmpty())
        a.GetSelBack().Fill(dc.GetSafeHdc(), rect, nullptr);
    else if (over && !a.GetOverBack().IsEmpty())
        a.GetOverBack().Fill(dc.GetSafeHdc(), rect, nullptr);
    else
        m_pDraw->PaintBack(dc, rect);
}
