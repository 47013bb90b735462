#pragma once

// Where the main window's tree shows a node's row, found as the mouse would: through the tree
// engine's own hit test.

#include "PicFlorvaneDlg.h"

#include "guiTreeViewDraw.h"

#include "plat/headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace pic::test {

// The middle of the part of node's row that the tree engine itself takes for the item (or for
// another part: its check box), in screen coordinates; (-1, -1) while the tree shows no such row.
inline CPoint treeItemPoint(CPicFlorvaneDlg* dlg, guiTreeNode* node, guiTreeHit wanted = guiTreeHit_Item)
{
    auto* draw = dlg ? dynamic_cast<guiTreeViewDraw*>(dlg->GetTree().GetDraw()) : nullptr;
    if (!draw || !node)
        return CPoint(-1, -1);
    HWND host = dlg->GetTree().tcGetHwnd();
    CRect client;
    GetClientRect(host, &client);
    CRect hits(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for (int y = 0; y < client.bottom; y += 2)
        for (int x = 0; x < client.right; x += 2) {
            guiTreeViewPos pos;
            guiTreeHit part = guiTreeHit_Expand;
            if (!draw->hitTest(CPoint(x, y), pos, part) || part != wanted)
                continue;
            if (pos.level->Item(pos.index).Node() != static_cast<IguiTreeNode*>(node))
                continue;
            hits.left = std::min<LONG>(hits.left, x);
            hits.top = std::min<LONG>(hits.top, y);
            hits.right = std::max<LONG>(hits.right, x);
            hits.bottom = std::max<LONG>(hits.bottom, y);
        }
    if (hits.left > hits.right)
        return CPoint(-1, -1);
    CPoint middle((hits.left + hits.right) / 2, (hits.top + hits.bottom) / 2);
    ClientToScreen(host, &middle);
    return middle;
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
    const CPoint at = treeItemPoint(dlg, node);
    ASSERT_GE(at.x, 0) << "the tree shows no row of " << node->GetName();
    plat::headless::mouseMove(at.x, at.y);
    plat::headless::pumpUntilIdle();
    plat::headless::click(at.x, at.y, 1);
    plat::headless::pumpUntilIdle();
    chooseOpenMenuItem(dlg, name);
}

} // namespace pic::test
