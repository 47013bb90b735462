/*
 * Implements the tree-draw event interface as a window with nothing of its own to show, so an
 * engine under test runs against a fixed back rectangle. The item handlers, filter mask and width
 * query add no behaviour, and only the offset request acts on the engine. The one piece of state
 * is the rectangle set at construction.
 */
#pragma once

// The host of the tree benchmarks' engines: it scrolls where an engine asks and leaves every item
// event as the engine passes it (an unhandled event stays unhandled), as a plain tree does.

#include "guiTreeDraw.h"

#include "plat/afxwin.h"

class TreeBenchHost : public CWnd, public sIguiTreeEvents {
public:
    // The back rectangle runs from (0,0) to (width,height); getBackRect hands out a reference to
    // it, so that reference is valid only while the host lives.
    TreeBenchHost(int width, int height) : m_back(0, 0, width, height) { }

    bool onItemChecked(bool, sIguiTreeDraw*, IguiTreeNode*, bool*, bool, bool handled) override { return handled; }
    bool onItemClicked(bool, sIguiTreeDraw*, IguiTreeNode*, bool, bool handled) override { return handled; }
    bool onItemDClicked(bool, sIguiTreeDraw*, IguiTreeNode*, bool, bool handled) override { return handled; }
    bool onItemSelected(bool, sIguiTreeDraw*, IguiTreeNode*, bool, bool handled) override { return handled; }
    bool onItemOver(bool, sIguiTreeDraw*, IguiTreeNode*, bool, bool handled) override { return handled; }
    bool onItemContextMenu(bool, sIguiTreeDraw*, IguiTreeNode*, bool, bool handled) override { return handled; }
    bool onItemExpanded(bool, sIguiTreeDraw*, IguiTreeNode*, bool handled) override { return handled; }
    bool onItemCollapsed(bool, sIguiTreeDraw*, IguiTreeNode*, bool handled) override { return handled; }
    bool onItemParentExpanded(bool, sIguiTreeDraw*, IguiTreeNode*, bool handled) override { return handled; }
    bool onItemParentCollapsed(bool, sIguiTreeDraw*, IguiTreeNode*, bool handled) override { return handled; }
    LONG GetFilterMask() override { return 0; }

    // Returns false and leaves the CRect* untouched, so the engine never gets a changed rectangle
    // back.
    bool onSizeChange(sIguiTreeDraw*, const CSize&, CRect*) override { return false; }
    void askOffsetChange(sIguiTreeDraw* draw, const CPoint& offset, const CSize&, const CSize&) override
    {
        // The requested offset is applied at once and both sizes are ignored, so the host does no
        // clamping of its own.
        draw->SetOffset(offset, false);
    }
    void onToolTipChange(sIguiTreeDraw*) override { }
    void onTreeRootUpdate(sIguiTreeDraw*, bool) override { }
    void onTreeRootRedraw(sIguiTreeDraw*, bool) override { }
    void cancelScrollSelect() override { }
    const CRect& getBackRect() override { return m_back; }
    // Returns false, so the host never asks the engine to stop its close timer.
    bool askStopCloseTimer(sIguiTreeDraw*) override { return false; }
    int GetWidthMax() override { return 0; }

private:
    CRect m_back;
};
