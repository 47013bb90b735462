#pragma once

// What the project nodes ask of the main window: menus, the image view, file dialogs, the filter
// directory, page rebuilds, the change notifier and the copy buffer. The main window implements
// it; tests use a recording stand-in. Operations a class does not provide report the
// application's purecall error, but for notifyStoredChange, which tells and asks nothing.
//
// The application has one main window at a time, reached through one settable reference, for
// code that has no window at hand (download workers, the assembly).

#include "picNode.h"

#include "vbArray.h"
#include "vbString.h"

#include "plat/afxtypes.h"

#include <functional>

class CWnd;
class guiProgress;
class picChannelFilter;

class sIpicMainWnd {
public:
    // Opens node's popup menu at a screen rectangle (null: under the mouse).
    virtual bool openNodeMenu(picNode* node, const CRect* rect);
    virtual void showImageView(picNode* node);
    // Selects node in the tree and shows its page.
    virtual void showNode(picNode* node);

    // File dialogs: the start path (or list) is replaced by the choice; false on Cancel.
    virtual bool chooseImageToSave(vbString& path, const char* title);
    virtual bool chooseImageToOpen(vbString& path, const char* title);
    virtual bool chooseImagesToImport(vbArray<vbString>& files, const char* title);
    virtual bool pickProjectToSave(vbString& path, const char* title);
    virtual bool pickProjectToOpen(vbString& path, const char* title);

    // The filter directory (picFilterDirectory.h): combo is a combo box window.
    virtual void fillFilterCombo(CWnd& combo, picChannelFilter& holder);
    virtual bool readFilterCombo(CWnd& combo, picChannelFilter& holder);
    virtual bool resolveFilterNode(picChannelFilter& holder, picNodePtr* out);
    virtual bool findFilterByPrefix(const vbString& text, picNodePtr* out);
    virtual bool isFilterListValid();
    // To be called whenever a filter may have come, gone or changed its text.
    virtual void invalidateFilterList();

    // A node's shown data changed (null: whatever is shown); rebuild its page.
    virtual void onNodeChanged(picNode* node);
    // A node under parent was deleted, or several were (parent's content).
    virtual void onNodeDeleted(picNode* parent);
    // One change of the project: a re-assembly pass will follow.
    virtual void notifyChange();
    // A value that the stored tree holds changed, whether or not it makes work: the tree is
    // stored again soon. Nothing by default.
    virtual void notifyStoredChange();
    // Workers found otherwise than before whether files that nodes name exist: the shown page is
    // shown again. Nothing by default.
    virtual void onFilesLooked();

    // The copy buffer, a weak reference to one node, read and set under the window's lock.
    // Setting null, or a node that refuses the reference, empties it.
    virtual void setCopyNode(picNode* node);
    virtual bool getCopyNode(picNodePtr* out);

    virtual guiProgress* getProgress();
    virtual HWND getWindow();

protected:
    sIpicMainWnd() = default;
    ~sIpicMainWnd() = default;
};

// The application's main-window reference: set by the main window while it lives, unset as it
// ends, once no node names it as its page's owner any more. The notifications below reach their
// window under the reference's lock, which setting it waits for.
void picSetMainWnd(sIpicMainWnd* wnd);
sIpicMainWnd* picGetMainWnd();

// onNodeChanged of the window that shows node's page; nothing when none does. Workers tell
// through this: the window that ends meanwhile waits for it.
void picNotifyPageOwner(picNode* node);
// notifyChange of the main window; nothing without one.
void picNotifyMainChange();
// notifyStoredChange of the main window; nothing without one.
void picNotifyMainStoredChange();
// onFilesLooked of the main window; nothing without one.
void picNotifyMainFilesLooked();
// invalidateFilterList of the main window; nothing without one.
void picInvalidateMainFilterList();
// The main window's progress strip; null without a main window (nothing reports progress then).
// For the window's own thread, which the window ends on.
guiProgress* picGetMainProgress();
// Calls use with the main window's progress strip (null without a main window) under the
// reference's lock, so that the window cannot end under it: workers report on the strip so. A
// node's lock is taken inside, never around it, as the window is told under the same lock.
void picUseMainProgress(const std::function<void(guiProgress*)>& use);
// resolveFilterNode of the main window; false without one.
bool picResolveFilterNode(picChannelFilter& holder, picNodePtr* out);
