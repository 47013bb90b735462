#pragma once

// A tree-view level's (or the engine's) link to a style record: keeps it alive and hears its
// signals.

#include "guiTreeNode.h"

#include "vbPtr.h"

class guiTreeViewAspectLinkPart : public vbObsPtrOwned<IguiTreeAspect, &IID_IguiTreeAspect> {
public:
    guiTreeViewAspectLinkPart(vbWholeKey key, sIvbPtrCb* notices) : vbObsPtrOwned(key, kObsRef) { SetCallback(notices); }
    void Set(IguiTreeAspect* aspect) { attach(aspect, false); }
    IguiTreeAspect* Peek() const { return static_cast<IguiTreeAspect*>(m_pObs); }
};
using guiTreeViewAspectLink = vbWhole<guiTreeViewAspectLinkPart>;
