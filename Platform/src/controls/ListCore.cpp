// The item store and row drawing of the list controls.

#include "controls/ListCore.h"

#include "text/AsciiFold.h"

#include "plat/sysmetrics.h"

#include <algorithm>

namespace plat::controls {

namespace {

// Compares byte by byte after folding with text::foldedAscii; a string that is a prefix of the
// other sorts first. Example: "abc" against "ABD" stops at c and d and answers -1.
int foldedCompare(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int x = (unsigned char)text::foldedAscii(a[i]);
        const int y = (unsigned char)text::foldedAscii(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

constexpr int kTextIndent = 2;

} // namespace

// Equal folded texts are ordered by plain byte comparison, so "Abc" sorts before "abc" ('A' is 65,
// 'a' is 97) and the order stays strict.
bool listTextLess(const std::string& a, const std::string& b)
{
    const int folded = foldedCompare(a, b);
    return folded != 0 ? folded < 0 : a < b;
}

int ListCore::add(const char* text)
{
    Item item{text ? text : "", 0};
    auto at = m_items.end();
    // upper_bound puts a new item after the ones that compare equal to it, so equal texts keep
    // their insertion order.
    if (m_sorted)
        at = std::upper_bound(m_items.begin(), m_items.end(), item,
            [](const Item& x, const Item& y) { return listTextLess(x.text, y.text); });
    const int index = int(at - m_items.begin());
    m_items.insert(at, std::move(item));
    // The current selection keeps pointing at the same item when the new one lands at or before
    // it.
    if (current >= index)
        ++current;
    return index;
}

int ListCore::insert(int index, const char* text)
{
    // -1 appends. Any other index outside 0 to count answers -1, and a sorted list is not
    // re-sorted here.
    if (index == -1)
        index = count();
    if (index < 0 || index > count())
        return -1;
    m_items.insert(m_items.begin() + index, Item{text ? text : "", 0});
    if (current >= index)
        ++current;
    return index;
}

void ListCore::remove(int index)
{
    // index must be valid, because it is not checked; removing the current item clears the
    // selection.
    m_items.erase(m_items.begin() + index);
    if (current == index)
        current = -1;
    else if (current > index)
        --current;
}

void ListCore::clear()
{
    m_items.clear();
    current = -1;
    top = 0;
}

int ListCore::findExact(const char* text) const
{
    const std::string wanted = text ? text : "";
    for (int i = 0; i < count(); ++i)
        if (foldedCompare(m_items[size_t(i)].text, wanted) == 0)
            return i;
    return -1;
}

// Example: 10 items and 4 visible rows keep top between 0 and 6; with fewer items than rows top
// stays 0.
void ListCore::clampTop(int rows) { top = std::clamp(top, 0, std::max(0, count() - std::max(rows, 1))); }

// Scrolls the least needed: up to make index the first row, or down to make it the last row; -1
// only clamps.
void ListCore::showItem(int index, int rows)
{
    rows = std::max(rows, 1);
    if (index >= 0 && index < top)
        top = index;
    else if (index >= top + rows)
        top = index - rows + 1;
    clampTop(rows);
}

void ListCore::paintRows(HDC hdc, const RECT& area, int itemHeight, HBRUSH brush, int highlight) const
{
    paintRows(hdc, area, itemHeight, brush, [highlight](int i) { return i == highlight; });
}

void ListCore::paintRows(HDC hdc, const RECT& area, int itemHeight, HBRUSH brush,
    const std::function<bool(int)>& highlighted) const
{
    FillRect(hdc, &area, brush);
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    // Drawing stops at the bottom of area, and the last row may be cut by it.
    for (int i = top, y = area.top; i < count() && y < area.bottom; ++i, y += itemHeight) {
        const std::string& text = m_items[size_t(i)].text;
        const RECT row{area.left, y, area.right, y + itemHeight};
        COLORREF oldText = 0;
        const bool marked = highlighted(i);
        if (marked) {
            FillRect(hdc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
            oldText = SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        }
        // Text is inset by kTextIndent and drawn 1 pixel below the row's top, over the background
        // filled above.
        TextOutA(hdc, area.left + kTextIndent, y + 1, text.data(), int(text.size()));
        if (marked)
            SetTextColor(hdc, oldText);
    }
    SetBkMode(hdc, oldMode);
}

int ListCore::widestRow(HDC hdc) const
{
    int widest = 0;
    for (const Item& item : m_items) {
        SIZE size{0, 0};
        GetTextExtentPoint32A(hdc, item.text.data(), int(item.text.size()), &size);
        widest = std::max(widest, int(size.cx));
    }
    // The indent is counted on both sides, matching the inset used when drawing.
    return widest + 2 * kTextIndent;
}

int ListCore::itemAt(int y, int itemHeight) const
{
    if (y < 0 || itemHeight <= 0)
        return -1;
    // Example: top 3, itemHeight 16 and y 40 give 3 + 40 / 16 = 5; a point below the last item
    // answers -1.
    const int index = top + y / itemHeight;
    return index < count() ? index : -1;
}

} // namespace plat::controls
