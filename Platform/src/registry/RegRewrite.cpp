// A subtree written anew in one transaction. A save that deleted it first and wrote it all again
// wrote every page it holds, and a tree saved a second after each change is mostly as it was: the
// values written again are held against those stored and only the changed ones are written; what
// the new tree no longer holds is found at the commit, by the keys and values not written again.

#include "RegStore.h"

#include "text/AsciiFold.h"

#include <string>
#include <utility>
#include <vector>

namespace plat::reg {

void RegStore::rewrite(int64_t key)
{
    if (!m_rewrite)
        m_rewrite.emplace();
    m_rewrite->keys.insert(key);
    // A key placed outside the subtrees written anew so far may lie in this one.
    m_rewrite->outside.clear();
}

bool RegStore::rewritten(int64_t key)
{
    Rewrite& r = *m_rewrite;
    std::vector<int64_t> path;
    for (int64_t id = key;;) {
        const bool inside = r.keys.count(id) != 0;
        if (inside || r.outside.count(id)) {
            // A key written again keeps its parents up to the top, which the commit would
            // otherwise take for keys left out.
            (inside ? r.keys : r.outside).insert(path.begin(), path.end());
            return inside;
        }
        path.push_back(id);
        Stmt parent = sql("SELECT parent FROM keys WHERE id=?1");
        parent.bind(1, id);
        if (!parent.step() || parent.integer(0) == 0) {
            r.outside.insert(path.begin(), path.end());
            return false;
        }
        id = parent.integer(0);
    }
}

void RegStore::sweepRewrite()
{
    const Rewrite& r = *m_rewrite;
    std::vector<std::pair<int64_t, std::string>> values;
    std::vector<int64_t> keys;
    for (int64_t key : r.keys) {
        const auto written = r.values.find(key);
        for (const StoredValue& value : valuesOf(key))
            if (written == r.values.end() || !written->second.count(text::foldedAscii(value.name)))
                values.emplace_back(key, value.name);
        Stmt children = sql("SELECT id FROM keys WHERE parent=?1");
        children.bind(1, key);
        while (children.step())
            if (!r.keys.count(children.integer(0)))
                keys.push_back(children.integer(0));
    }
    for (const auto& [key, name] : values)
        deleteValue(key, name);
    for (int64_t key : keys)
        deleteTree(key, false);
}

} // namespace plat::reg
