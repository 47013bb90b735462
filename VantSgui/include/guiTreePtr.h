#pragma once

// A download pointer to a tree node. The node it makes for its URL is handed to the pointer's
// owner of the tree (strongly or weakly held), so a node loaded from a URL joins the owner's events
// and URL roots from the start. Nodes are never taken from the download centre's object cache:
// each pointer loads its own.

#include "guiExport.h"
#include "guiTreeNode.h"

#include "vbDnObject.h"

class GUIAPI guiTreePtrPart : public vbDnPtrPart<guiTreeNode, &CLSID_guiTreeNode> {
    using Base = vbDnPtrPart<guiTreeNode, &CLSID_guiTreeNode>;

public:
    explicit guiTreePtrPart(vbWholeKey key, IguiTreeNodeContainer* owner = nullptr, bool strong = false);
    // A copy names the other's node and URL but has no owner; with a URL and no node it asks for
    // the load at once (priority 1).
    guiTreePtrPart(vbWholeKey key, const guiTreePtrPart& o);
    guiTreePtrPart& operator=(const guiTreePtrPart& o);

    // Names url and, unless the pointer holds its node already, asks the centre to make and load
    // it (priority 3).
    void Load(const vbString& url);

    // The node for the pointer's URL, given to the owner.
    IvbDnObject* CreateObject() override;
    bool IsCacheable() const override;

protected:
    // A copy's load is asked once it is whole: the node made is linked to it.
    void whole();

private:
    guiTreeContainerRef m_owner;
    bool m_bStrong;
};

using guiTreePtr = vbWhole<guiTreePtrPart>;
