/*
 * Keeps a filter key, a factor and a link to the node the key was last resolved to, and drops the
 * link whenever the key changes, so the link never names a node of another key.
 */
#include "picChannelFilter.h"

picChannelFilter::picChannelFilter(const picChannelFilter& other) : m_key(other.m_key), m_factor(other.m_factor)
{
    picNodePtr node;
    if (other.GetLinked(&node))
        Link(node);
}

picChannelFilter& picChannelFilter::operator=(const picChannelFilter& other)
{
    if (this == &other)
        return *this;
    m_key = other.m_key;
    m_factor = other.m_factor;
    picNodePtr node;
    // The target ends up linked to the same node as the source, or to none.
    if (other.GetLinked(&node))
        Link(node);
    else
        Unlink();
    return *this;
}

void picChannelFilter::SetKey(const vbString& key)
{
    if (key == m_key)
        return;
    m_key = key;
    // The old link belonged to the old key; setting the same key again keeps it.
    Unlink();
}

bool picChannelFilter::IsNodeKey() const { return !m_key.IsEmpty() && m_key[1] != '!'; }

bool picChannelFilter::GetLinked(picNodePtr* out) const
{
    return const_cast<FilterLink&>(m_link).GetRefPtr(out);
}

bool picChannelFilter::IsLinkedTo(const picNode* node) const
{
    picNodePtr linked;
    return GetLinked(&linked) && linked.Get() == node;
}

bool picChannelFilter::Link(picNode* node)
{
    m_link.set(node);
    return m_link.IsAttached();
}

void picChannelFilter::Unlink() { m_link.set(nullptr); }

void picChannelFilter::FilterLinkPart::set(picNode* node)
{
    attach(node ? static_cast<IguiTreeNode*>(node) : nullptr, false);
}
