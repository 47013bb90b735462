/*
 * Caches the user filters found under the tree's second top child, sorted by text and then name,
 * and fills and reads filter combo boxes whose first entries are the built-in filters. A new root
 * or Invalidate marks the cache stale and bumps a generation counter, and GetFilters rebuilds it
 * on demand. Each combo's listed filters are remembered by window handle as weak pointers, so a
 * choice read later maps back to its node even if the list has changed. One caller-owned critical
 * section guards the root, the cache, the generation and these records.
 */
#include "picFilterDirectory.h"

#include "plat/afxwin.h"
#include "plat/controls.h"
#include "plat/window.h"

#include <algorithm>

const char* const picFilterDirectory::kBuiltinKeys[kBuiltinCount] = {"!gray", "!red", "!green", "!blue", "!hidden"};
const char* const picFilterDirectory::kBuiltinTexts[kBuiltinCount] = {
    "Gray scale filter", "Simple RED filter", "Simple GREEN filter", "Simple BLUE filter", "------------------"};

namespace {

// The last built-in entry, the dashed separator; an empty key selects it.
constexpr int kSeparatorEntry = 4;

// Order of the filter list: text, then name, ASCII letters folded.
int compareFilters(picNode* a, picNode* b)
{
    if (int byText = a->GetText().CompareNoCase(b->GetText()))
        return byText;
    return a->GetName().CompareNoCase(b->GetName());
}

// Combo entry of a built-in key: its index in kBuiltinKeys, the separator for an empty key, -1 for
// any other key.
int builtinEntry(const vbString& key)
{
    if (key.IsEmpty())
        return kSeparatorEntry;
    for (int i = 0; i < picFilterDirectory::kBuiltinCount; ++i)
        if (key == picFilterDirectory::kBuiltinKeys[i])
            return i;
    return -1;
}

// Count of leading characters equal in both strings, compared case-sensitively; for example "Warm"
// and "Warmer" give 4.
int commonPrefix(const vbString& a, const vbString& b)
{
    const int limit = std::min(a.GetLength(), b.GetLength());
    int n = 0;
    while (n < limit && a.c_str()[n] == b.c_str()[n])
        ++n;
    return n;
}

} // namespace

void picInsertFilter(picFilterList& list, picNode* filter)
{
    auto at = std::lower_bound(list.begin(), list.end(), filter,
        [](const picNodePtr& entry, picNode* node) { return compareFilters(entry, node) < 0; });
    // A filter equal in text and name, letters folded, is already listed and is not added a second
    // time.
    if (at != list.end() && compareFilters(*at, filter) == 0)
        return;
    list.insert(at, picNodePtr(filter));
}

picFilterDirectory::picFilterDirectory(CCriticalSection& lock) : m_lock(lock) {}

picFilterDirectory::~picFilterDirectory() = default;

void picFilterDirectory::SetTreeRoot(guiTreeNode* root)
{
    // Declared before the lock, so it is destroyed after it: the old root is let go only once the
    // lock is released.
    guiTreeNodePtr previous;
    vbSectLock lock(&m_lock);
    previous = m_root;
    m_root = root;
    m_valid = false;
    ++m_generation;
}

bool picFilterDirectory::IsValid() const
{
    vbSectLock lock(&m_lock);
    return m_valid;
}

void picFilterDirectory::Invalidate()
{
    vbSectLock lock(&m_lock);
    m_valid = false;
    ++m_generation;
}

// The walk runs without the lock (nodes take their own locks, and a walk may be long); the new
// list is swapped in under it. An invalidation during the walk leaves the list invalid.
void picFilterDirectory::rebuildIfInvalid()
{
    vbSectLock lock(&m_lock);
    if (m_valid)
        return;
    guiTreeNodePtr root = m_root;
    const uint64_t generation = m_generation;
    lock.Unlock();

    picFilterList collected;
    guiTreeNodePtr projects;
    if (root && root->GetChild(1, &projects))
        picNodeQIPtr(static_cast<IguiTreeNode*>(projects.Get()), true)->CollectFilters(collected);

    lock.Lock(&m_lock);
    m_filters.swap(collected);
    // Valid only when no SetTreeRoot or Invalidate ran during the walk; otherwise the next
    // GetFilters walks again.
    m_valid = generation == m_generation;
    lock.Unlock();
}

picFilterList picFilterDirectory::GetFilters()
{
    rebuildIfInvalid();
    vbSectLock lock(&m_lock);
    // A copy, so callers can go through it without the lock.
    return m_filters;
}

void picFilterDirectory::fillFilterCombo(CWnd& combo, picChannelFilter& holder)
{
    combo.SendMessage(CB_RESETCONTENT);
    for (const char* text : kBuiltinTexts)
        combo.SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    const picFilterList filters = GetFilters();
    for (const picNodePtr& filter : filters)
        combo.SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(filter->GetText().c_str()));
    remember(combo.GetSafeHwnd(), filters);

    int entry = -1;
    if (holder.IsNodeKey()) {
        // A filter that is gone gives no light, as the separator's key does: the box says so
        // rather than showing nothing.
        picNodePtr node;
        if (!resolveFilterNode(holder, &node)) {
            entry = kSeparatorEntry;
        } else if (auto at = std::find(filters.begin(), filters.end(), node); at != filters.end()) {
            // Filters follow the built-in entries: the filter at list index 2 is combo entry
            // kBuiltinCount + 2. A node that resolves but is not listed leaves entry -1, which
            // clears the selection.
            entry = kBuiltinCount + static_cast<int>(at - filters.begin());
        }
    } else {
        entry = builtinEntry(holder.GetKey());
    }
    combo.SendMessage(CB_SETCURSEL, static_cast<WPARAM>(entry));
}

bool picFilterDirectory::readFilterCombo(CWnd& combo, picChannelFilter& holder)
{
    const int entry = static_cast<int>(combo.SendMessage(CB_GETCURSEL));
    picNodePtr node;
    // The remembered weak pointer fails once its node is gone; such an entry falls through below
    // and is stored as the empty key.
    if (entry >= kBuiltinCount && shownAt(combo.GetSafeHwnd(), entry - kBuiltinCount, &node)) {
        picNodePtr current;
        if (resolveFilterNode(holder, &current) && current == node)
            return false;
        // SetKey unlinks when the key changes, so the link has to be set after it.
        holder.SetKey(node->GetPath());
        holder.Link(node);
        return true;
    }
    const vbString key = entry >= 0 && entry < kBuiltinCount ? vbString(kBuiltinKeys[entry]) : vbString();
    if (key == holder.GetKey())
        return false;
    holder.SetKey(key);
    return true;
}

bool picFilterDirectory::resolveFilterNode(picChannelFilter& holder, picNodePtr* out)
{
    if (!holder.IsNodeKey()) {
        holder.Unlink();
        return false;
    }
    vbSectLock lock(&m_lock);
    guiTreeNodePtr root = m_root;
    lock.Unlock();
    // A filter that left the tree (with a folder deleted, say) may live on, held elsewhere: it is
    // no project's filter any more.
    picNodePtr linked;
    // Without a root there is no tree to check against, so a linked node only has to be alive.
    if (holder.GetLinked(&linked) && (root ? picIsInTree(root.Get(), linked) : !linked->IsInDestruction())) {
        *out = linked;
        return true;
    }
    holder.Unlink();

    guiTreeNodeRef found;
    // The key is looked up as a backslash-separated path under the root; a found node that is not
    // a light filter is refused below.
    if (!root || !root->GetPathChild(holder.GetKey(), &found, '\\', 0))
        return false;
    vbRefQIPtr<picNode, &IID_IpicLightFilter> filter(found, false);
    if (filter.IsNull())
        return false;
    holder.Link(filter);
    *out = filter.Get();
    return true;
}

bool picFilterDirectory::findFilterByPrefix(const vbString& text, picNodePtr* out)
{
    const picFilterList filters = GetFilters();
    // A filter wins only when it shares more than four leading characters with text; on equal
    // counts the earlier filter in the sorted list stays.
    int best = 4;
    const picNodePtr* winner = nullptr;
    for (const picNodePtr& filter : filters) {
        const int common = commonPrefix(text, filter->GetText());
        if (common > best) {
            best = common;
            winner = &filter;
        }
    }
    if (!winner)
        return false;
    if (out)
        *out = *winner;
    return true;
}

// Entries of combos whose window is gone are dropped on the way.
void picFilterDirectory::remember(HWND combo, const picFilterList& shown)
{
    Entries entries;
    for (const picNodePtr& node : shown) {
        // Weak pointers, so a combo's record never keeps a filter alive; they are made before the
        // lock is taken.
        entries.push_back(std::make_unique<picNodeWeakPtr>());
        entries.back()->Set(node);
    }
    vbSectLock lock(&m_lock);
    std::erase_if(m_shown, [](const auto& item) { return !::IsWindow(item.first); });
    m_shown[combo] = std::move(entries);
}

bool picFilterDirectory::shownAt(HWND combo, int index, picNodePtr* out)
{
    vbSectLock lock(&m_lock);
    auto it = m_shown.find(combo);
    if (it == m_shown.end() || index >= static_cast<int>(it->second.size()))
        return false;
    return it->second[index]->Get(out);
}
