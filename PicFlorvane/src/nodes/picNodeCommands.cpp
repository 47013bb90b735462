/*
 * Handles the shared context-menu items of a picNode: it builds their markup and dispatches the
 * chosen command by its name. Copy stores this node in the window. Paste clones the stored node
 * under this one and shows the clone. Deletions ask the user first. They then collect the nodes
 * whose work depends on what is removed, destroy, tell the window, invalidate the filter list and
 * touch the collected nodes, in that order.
 */
#include "picNode.h"

#include "picMainWnd.h"
#include "picProjectFile.h"

#include "vbEscape.h"
#include "vbException.h"
#include "vbExceptionReport.h"

#include "plat/msgbox.h"

void picNode::AppendSharedMenu(sIpicMainWnd* wnd, vbString& markup)
{
    // The description goes through vbEscape because it lands inside a quoted attribute of the item
    // markup.
    markup += "\n<item name='Copy' icon='' text='Copy " + vbEscape(Describe(), nullptr) +
        "' hint='Choose this object to copy with function Paste'/>";
    // Paste and import both add children under this node, so they are offered only where children
    // can be held.
    if (CanHoldChildren()) {
        AppendPasteItem(wnd, markup);
        markup += "\n<item name='ImportUnder' icon='' text='Load from file' hint='Load and import picf files under this " +
            GetDisplayName() + "'/>";
    }
    markup += "\n<item name='Export' icon='' text='Save to file' hint='Backup " + GetDisplayName() +
        " data to a disk file (.picf)'/>";
}

void picNode::AppendPasteItem(sIpicMainWnd* wnd, vbString& markup)
{
    picNodePtr copied;
    // Paste is offered only while the window holds a copied node, and its label names that node.
    if (wnd->getCopyNode(&copied))
        markup += "\n<item name='Paste' icon='' text='Paste " + vbEscape(copied->Describe(), nullptr) +
            "' hint='Add under this object the previous copied object with function Copy'/>";
}

void picNode::OnMenuCommand(sIpicMainWnd* wnd, const vbString& command)
{
    if (command == "ImportUnder") {
        vbString path = GetImportPath();
        // A cancelled pick returns before the path is stored; only a confirmed choice becomes the
        // next default.
        if (!wnd->pickProjectToOpen(path, "Choose a picf file to import..."))
            return;
        SetImportPath(path);
        ImportFile(wnd, path);
    } else if (command == "ExportUnder" || command == "Export") {
        // "ExportUnder" saves only this node's children, while "Export" saves the node itself with
        // all of its content.
        const bool childrenOnly = command == "ExportUnder";
        const vbString title = childrenOnly ? "Save all under " + Describe() + " to a picf file..."
                                            : "Save " + Describe() + " and all its content to a picf file...";
        vbString path = GetExportPath();
        if (!wnd->pickProjectToSave(path, title))
            return;
        SetExportPath(path);
        exportProjectFile(wnd, this, path, childrenOnly);
    } else if (command == "Copy") {
        wnd->setCopyNode(this);
    } else if (command == "Paste") {
        pasteCopy(wnd);
    } else {
        // Any command name that neither this method nor an override handled ends here with a
        // notice.
        vbMBox(wnd->getWindow(), "Action: " + command + " not yet supported !", "Function in development...",
            MB_ICONEXCLAMATION);
    }
}

// The copy is made now, from the node as it is at this moment.
void picNode::pasteCopy(sIpicMainWnd* wnd)
{
    picNodePtr copied;
    if (!wnd->getCopyNode(&copied))
        throw new vbEuser("Nothing to paste !");
    picNodePtr copy;
    copied->CloneUnder(this, &copy);
    AddAndShow(wnd, copy);
}

// Any node added may bring light filters with it: the filter list is marked invalid.
void picNode::AddAndShow(sIpicMainWnd* wnd, picNode* child)
{
    AddChild(child, 0);
    child->MarkLoaded();
    wnd->invalidateFilterList();
    wnd->showNode(child);
}

bool picNode::askQuestion(sIpicMainWnd* wnd, const vbString& question)
{
    return vbMBox(wnd->getWindow(), question, "Question", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// What a removal changes is found before it: a filter that is gone resolves to no node. Any node
// removed may take light filters with it: the filter list is marked invalid before the pages of
// the nodes whose work changed are built again.
bool picNode::deleteAfterQuestion(sIpicMainWnd* wnd, const vbString& question)
{
    if (!askQuestion(wnd, question))
        return false;
    // This reference keeps the node alive through Destroy and the window calls that follow it.
    picNodePtr self(this);
    std::vector<picNodePtr> work;
    // The work must be collected before Destroy, while the children being removed can still be
    // walked.
    CollectRemovalWork(wnd, work);
    guiTreeNodePtr parent;
    GetParent(1, &parent);
    // The former parent is kept so the window can be told which node lost a child.
    picNodePtr former = parent.IsNull() ? picNodePtr() : picNodeOf(static_cast<IguiTreeNode*>(parent.Get()));
    Destroy();
    wnd->onNodeDeleted(former.Get());
    wnd->invalidateFilterList();
    touchWorkOf(wnd, work);
    return true;
}

bool picNode::deleteChildrenAfterQuestion(sIpicMainWnd* wnd, const vbString& question, bool destroy)
{
    if (!askQuestion(wnd, question))
        return false;
    std::vector<picNodePtr> work;
    // The qualified call skips this node's own override but still reaches each child's override,
    // so only the removed children add work.
    picNode::CollectRemovalWork(wnd, work);
    if (destroy) {
        // The loop keeps taking the first child, so it ends only when Destroy has detached each
        // one and GetChild finds none.
        for (guiTreeNodePtr child; GetChild(1, &child);)
            child->Destroy();
    } else {
        ClearChildren();
    }
    wnd->onNodeDeleted(this);
    wnd->invalidateFilterList();
    touchWorkOf(wnd, work);
    return true;
}

void picNode::CollectRemovalWork(sIpicMainWnd* wnd, std::vector<picNodePtr>& out)
{
    guiTreeNodePtr child;
    // Children are numbered from 1, and the loop stops at the first index GetChild cannot fill.
    for (int i = 1; GetChild(i, &child); ++i) {
        picNodePtr node = picNodeOf(static_cast<IguiTreeNode*>(child.Get()));
        if (!node.IsNull())
            node->CollectRemovalWork(wnd, out);
    }
}

void picNode::touchWorkOf(sIpicMainWnd* wnd, const std::vector<picNodePtr>& nodes)
{
    for (const picNodePtr& node : nodes) {
        // A node collected before the removal may have been destroyed by it since, so it is
        // skipped.
        if (node->IsInDestruction())
            continue;
        node->TouchDisplay();
        node->TouchWork(wnd, false);
        // Only a node that owns a page has its page shown again.
        if (node->GetPageOwner())
            wnd->showNode(node);
    }
}
