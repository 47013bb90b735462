/*
 * Carries state through one save or load of a document. That state is a table of file paths
 * referred to by 1-based index, a nesting-depth guard, and channel filter names that can only be
 * matched once every filter of the file exists. Writing adds each full path to m_files the first
 * time it is seen. ReadFileRef indexes that same table, so it must hold the paths before any
 * reference is read. ReadChannel queues user-filter names in m_pending and NoteImported records
 * imported filters; Rehome and Forget keep both lists in step as nodes are replaced or dropped.
 * ResolveChannels, run last, links every queued channel and empties the queue.
 */
#include "file/picFileContext.h"

#include "picChannelFilter.h"
#include "picImageHolder.h"
#include "picMainWnd.h"

#include "vbException.h"
#include "vbFileTools.h"

#include <algorithm>

picFileContext::picFileContext(sIpicMainWnd* owner, const vbString& path) : m_owner(owner), m_path(path) {}

// Falls back to the main window when no owner was given.
sIpicMainWnd* picFileContext::GetWindow() const { return m_owner ? m_owner : picGetMainWnd(); }

// --- writing ---

int32_t picFileContext::FileIndex(const vbString& file)
{
    // A missing or empty path is written as index 0, which ReadFileRef reads back as an empty
    // path.
    if (file.IsEmpty() || !vbFileExists(file.c_str()))
        return 0;
    // Byte-equal paths only: on a case-sensitive file system two names differing in case are two files.
    const vbString full = vbGetFullPath(file.c_str());
    // Repeats share one index. The first distinct file gets 1, the second 2, and the first again
    // gets 1.
    auto found = std::find(m_files.begin(), m_files.end(), full);
    if (found != m_files.end())
        return int32_t(found - m_files.begin()) + 1;
    m_files.push_back(full);
    return int32_t(m_files.size());
}

void picFileContext::WriteString(IvbOutputStream* out, const vbString& text) { text.WriteToStream(nullptr, out); }

void picFileContext::WriteFileRef(IvbOutputStream* out, const vbString& file)
{
    // The leading zero is read and discarded by ReadFileRef and ReadChannel.
    out->WriteUlong(0);
    out->WriteLong(FileIndex(file));
}

void picFileContext::WriteChannel(IvbOutputStream* out, picChannelFilter& channel)
{
    out->WriteUlong(0);
    out->WriteDouble(channel.GetFactor());
    vbString text;
    picNodePtr filter;
    // A built-in key is written as it stands, and a node key as the filter node's text, or empty
    // when the node cannot be resolved. On reading, text starting with "!" is kept as a key, and
    // any other text is looked up by name.
    if (!channel.IsNodeKey())
        text = channel.GetKey();
    else if (sIpicMainWnd* wnd = GetWindow(); wnd && wnd->resolveFilterNode(channel, &filter))
        text = filter->GetText();
    WriteString(out, text);
}

// --- reading ---

uint64_t picFileContext::BytesLeft() const
{
    // With no source stream, the limit is UINT32_MAX bytes, so count checks pass anything up to
    // that.
    if (!m_source)
        return UINT32_MAX;
    const DWORD length = m_source->GetLength();
    const DWORD position = m_source->GetPosition();
    // A position past the end yields 0 rather than wrapping around.
    return position < length ? length - position : 0;
}

void picFileContext::ThrowDamaged() const
{
    throw new vbEuser("File '" + m_path + "' is not a PicFlorvane file (2)");
}

int32_t picFileContext::ReadCount(IvbInputStream* in, uint32_t itemSize)
{
    const int32_t count = in->ReadLong();
    // The product is formed in 64 bits so it cannot overflow. Example: count 1000 with 8-byte
    // items is 8000 bytes; with 5000 left, the file counts as damaged.
    if (count < 0 || uint64_t(count) * itemSize > BytesLeft())
        ThrowDamaged();
    return count;
}

vbString picFileContext::ReadString(IvbInputStream* in)
{
    const int32_t length = ReadCount(in, 1);
    // One extra zero byte keeps the buffer terminated; a zero length reads nothing.
    std::vector<char> bytes(size_t(length) + 1, '\0');
    if (length)
        in->Read(bytes.data(), DWORD(length), true);
    return vbString(bytes.data(), length);
}

vbString picFileContext::ReadFileRef(IvbInputStream* in)
{
    in->ReadUlong();
    const int32_t index = in->ReadLong();
    // An index of 0 or below means no file was written.
    if (index <= 0)
        return vbString();
    if (size_t(index) > m_files.size())
        throw new vbEsys(true, E_INVALIDARG, "picFileContext::ReadFileRef() : bad file index %d", int(index));
    return m_files[size_t(index) - 1];
}

void picFileContext::ReadChannel(IvbInputStream* in, picImageHolder* holder, int channel)
{
    in->ReadUlong();
    // The channel is copied, changed and stored back with SetChannel; editing the copy alone would
    // not reach the holder.
    picChannelFilter filter = holder->GetChannel(channel);
    filter.SetFactor(in->ReadDouble());
    const vbString text = ReadString(in);
    // Built-in keys are kept; user filters are looked up once every filter of the file exists.
    filter.SetKey(text.Left(1) == "!" ? text : vbString());
    holder->SetChannel(channel, filter);
    // Non-empty user-filter names are queued with their holder node for ResolveChannels.
    if (!text.IsEmpty() && text.Left(1) != "!")
        m_pending.push_back({picNodeOf(static_cast<IguiTreeNode*>(holder)), channel, text});
}

void picFileContext::Enter()
{
    // The depth is put back before throwing so it stays balanced. Going past kMaxDepth counts as a
    // damaged file.
    if (++m_depth > kMaxDepth) {
        --m_depth;
        ThrowDamaged();
    }
}

void picFileContext::NoteImported(picNode* node, const vbString& recordText)
{
    // Only nodes that answer the light-filter interface are recorded.
    vbRefQIPtr<picNode, &IID_IpicLightFilter> filter(static_cast<IguiTreeNode*>(node), false);
    if (filter)
        m_imported.push_back({picNodePtr(node), recordText});
}

void picFileContext::Rehome(picNode* from, picNode* to)
{
    // When a node is replaced, its queued channels and import records follow it to the new node.
    for (PendingChannel& pending : m_pending)
        if (pending.holder.Get() == from)
            pending.holder = to;
    for (ImportedFilter& imported : m_imported)
        if (imported.node.Get() == from)
            imported.node = to;
}

void picFileContext::Forget(picNode* node)
{
    // Drops entries for node itself and for anything beneath it in the tree.
    std::erase_if(m_pending, [&](const PendingChannel& pending) { return isWithin(pending.holder.Get(), node); });
    std::erase_if(m_imported, [&](const ImportedFilter& imported) { return isWithin(imported.node.Get(), node); });
}

bool picFileContext::isWithin(picNode* node, picNode* top)
{
    guiTreeNodePtr at(node);
    guiTreeNodePtr parent;
    // Climbs parents until top or the root is reached. The node itself counts as within.
    while (at.Get() != top && at->GetParent(1, &parent))
        at = parent;
    return at.Get() == top;
}

bool picFileContext::findFilter(picNode* target, const vbString& text, picNodePtr* out)
{
    // A filter renamed by this import ("Red" read as "Red - 1") is the one its projects meant.
    for (const ImportedFilter& imported : m_imported) {
        if (imported.recordText.CompareNoCase(text) == 0) {
            *out = imported.node;
            return true;
        }
    }
    // Next, the filters of the whole tree holding target are searched by exact text, and last the
    // window's prefix lookup is tried. The first match wins.
    guiTreeNodePtr top(target);
    guiTreeNodePtr parent;
    while (top->GetParent(1, &parent))
        top = parent;
    picFilterList filters;
    if (picNodePtr root = picNodeOf(static_cast<IguiTreeNode*>(top.Get())))
        root->CollectFilters(filters);
    for (const picNodePtr& filter : filters) {
        if (filter->GetText() == text) {
            *out = filter;
            return true;
        }
    }
    sIpicMainWnd* wnd = GetWindow();
    return wnd && wnd->findFilterByPrefix(text, out);
}

void picFileContext::ResolveChannels(picNode* target)
{
    // The filters read in are in the tree now: every filter box made from here on offers them.
    if (sIpicMainWnd* wnd = GetWindow())
        wnd->invalidateFilterList();
    // touched lists each holder once, so TouchWork runs once per holder after all its channels are
    // set.
    std::vector<picNodePtr> touched;
    for (PendingChannel& pending : m_pending) {
        picImageHolderQIPtr holder(static_cast<IguiTreeNode*>(pending.holder.Get()), false);
        if (!holder)
            continue;
        auto* imageHolder = static_cast<picImageHolder*>(holder.Get());
        picChannelFilter filter = imageHolder->GetChannel(pending.channel);
        picNodePtr found;
        if (findFilter(target, pending.text, &found)) {
            filter.SetKey(found->GetPath());
            filter.Link(found);
        } else {
            // A name that finds no filter leaves the channel with an empty key.
            filter.SetKey(vbString());
        }
        imageHolder->SetChannel(pending.channel, filter);
        if (std::find(touched.begin(), touched.end(), pending.holder) == touched.end())
            touched.push_back(pending.holder);
    }
    m_pending.clear();
    // Runs after m_pending is cleared, so each holder is refreshed only once its channels are
    // final.
    for (const picNodePtr& node : touched)
        node->TouchWork(nullptr, false);
}
