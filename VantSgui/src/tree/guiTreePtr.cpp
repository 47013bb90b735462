/*
 * Holds a keyed pointer to a tree node that is loaded from a URL. Load asks with vbDnPriority3,
 * while copying and completing ask with vbDnPriority1. Each created node is handed to the owner
 * container.
 */
#include "guiTreePtr.h"

guiTreePtrPart::guiTreePtrPart(vbWholeKey key, IguiTreeNodeContainer* owner, bool strong)
    : Base(key), m_owner(owner), m_bStrong(strong)
{
}

// A copy starts weak, whatever the source's flag.
guiTreePtrPart::guiTreePtrPart(vbWholeKey key, const guiTreePtrPart& o) : Base(key, o), m_bStrong(false) {}

// Only a copy has a URL by now.
void guiTreePtrPart::whole()
{
    Base::whole();
    AskLoad(vbDnPriority1);
}

guiTreePtrPart& guiTreePtrPart::operator=(const guiTreePtrPart& o)
{
    Base::operator=(o);
    AskLoad(vbDnPriority1);
    return *this;
}

void guiTreePtrPart::Load(const vbString& url)
{
    SetUrlKey(url, GetKey());
    AskLoad(vbDnPriority3);
}

IvbDnObject* guiTreePtrPart::CreateObject()
{
    IvbDnObject* created = Base::CreateObject();
    if (guiTreeNode* node = Get(); node && !m_owner.IsNull())
        node->SetContainer(m_owner, m_bStrong);
    return created;
}

bool guiTreePtrPart::IsCacheable() const { return false; }
