#pragma once

// Where the main window's tree shows a node's row, found as the mouse would: through the tree
// engine's own hit test.

#include "PicFlorvaneDlg.h"

#include "guiTreeViewDraw.h"

#include "plat/headless.h"
#include "testsupport/TimeFactor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

namespace pic::test {

// Whether the row stands where it will stay: a row whose icon is still on its way (download
// workers load icons) is laid out again, taller, once the icon comes, and the rows below it move.
inline bool treeRowPlaced(guiTreeViewItem& item)
{
    if (item.icon.GetUrl().IsEmpty())
        return true;
    return item.icon.IsValid() && item.height >= item.Aspects().GetSzIcon().cy;
}

// The middle of the part of node's row that the tree engine itself takes for the item (or for
// another part: its check box), in screen coordinates; (-1, -1) while the tree shows no such row,
// or while a row at or above it still waits for its icon.
inline CPoint treeItemPoint(CPicFlorvaneDlg* dlg, guiTreeNode* node, guiTreeHit wanted = guiTreeHit_Item)
{
    auto* draw = dlg ? dynamic_cast<guiTreeViewDraw*>(dlg->GetTree().GetDraw()) : nullptr;
    if (!draw || !node)
        return CPoint(-1, -1);
    HWND host = dlg->GetTree().tcGetHwnd();
    CRect client;
    GetClientRect(host, &client);
    CRect hits(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    bool placed = true;
    for (int y = 0; y < client.bottom; y += 2)
        for (int x = 0; x < client.right; x += 2) {
            guiTreeViewPos pos;
            guiTreeHit part = guiTreeHit_Expand;
            if (!draw->hitTest(CPoint(x, y), pos, part))
                continue;
            guiTreeViewItem& item = pos.level->Item(pos.index);
            if (hits.left > hits.right || y <= hits.bottom)
                placed = placed && treeRowPlaced(item);
            if (part != wanted || item.Node() != static_cast<IguiTreeNode*>(node))
                continue;
            hits.left = std::min<LONG>(hits.left, x);
            hits.top = std::min<LONG>(hits.top, y);
            hits.right = std::max<LONG>(hits.right, x);
            hits.bottom = std::max<LONG>(hits.bottom, y);
        }
    if (hits.left > hits.right || !placed)
        return CPoint(-1, -1);
    CPoint middle((hits.left + hits.right) / 2, (hits.top + hits.bottom) / 2);
    ClientToScreen(host, &middle);
    return middle;
}

// The same, once the window's loop has laid the row out for good; (-1, -1) when it does not
// within a few seconds.
inline CPoint placedTreeItemPoint(CPicFlorvaneDlg* dlg, guiTreeNode* node, guiTreeHit wanted = guiTreeHit_Item)
{
    const auto end = std::chrono::steady_clock::now() + testsupport::scaled(std::chrono::seconds(5));
    CPoint at = treeItemPoint(dlg, node, wanted);
    while (at.x < 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        plat::headless::pumpUntilIdle();
        at = treeItemPoint(dlg, node, wanted);
    }
    return at;
}

// In the open action menu, the arrows down to the item of that name.
inline void selectOpenMenuItem(CPicFlorvaneDlg* dlg, const char* name)
{
    ASSERT_TRUE(dlg->GetActionButton().IsPopupOpen()) << "no menu opened";
    guiTreeNodeRef selected;
    for (int i = 0; i < 20 && !(dlg->GetActionButton().GetSelected(&selected, nullptr) && selected->GetName() == name);
         ++i) {
        plat::headless::keyPress(VK_DOWN);
        plat::headless::pumpUntilIdle();
    }
    ASSERT_FALSE(selected.IsNull());
    ASSERT_EQ(std::string(selected->GetName()), name);
}

// In the open action menu, the arrows down to the item of that name, then Return.
inline void chooseOpenMenuItem(CPicFlorvaneDlg* dlg, const char* name)
{
    ASSERT_NO_FATAL_FAILURE(selectOpenMenuItem(dlg, name));
    plat::headless::keyPress(VK_RETURN);
    plat::headless::pumpUntilIdle();
}

// The item of that name taken from node's menu as a person takes it: a right click on the node's
// row, then the item.
inline void chooseFromMenuOf(CPicFlorvaneDlg* dlg, guiTreeNode* node, const char* name)
{
    const CPoint at = placedTreeItemPoint(dlg, node);
    ASSERT_GE(at.x, 0) << "the tree shows no row of " << node->GetName();
    plat::headless::mouseMove(at.x, at.y);
    plat::headless::pumpUntilIdle();
    plat::headless::click(at.x, at.y, 1);
    plat::headless::pumpUntilIdle();
    chooseOpenMenuItem(dlg, name);
}

} // namespace pic::test
