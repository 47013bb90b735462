/*
 * Gives the main-window interface default bodies and keeps the one process-wide pointer to the
 * current main window. Every forwarding function holds the pointer's critical section for the
 * whole call into a window, so picSetMainWnd waits for a call already running. The holder is
 * allocated once and never freed, so it still works while static objects are being destroyed.
 */
#include "picMainWnd.h"

#include "picChannelFilter.h"

#include "vbObjects.h"

// An operation the window's class does not provide.
bool sIpicMainWnd::openNodeMenu(picNode*, const CRect*) { picPurecall(); }
void sIpicMainWnd::showImageView(picNode*) { picPurecall(); }
void sIpicMainWnd::showNode(picNode*) { picPurecall(); }
bool sIpicMainWnd::chooseImageToSave(vbString&, const char*) { picPurecall(); }
bool sIpicMainWnd::chooseImageToOpen(vbString&, const char*) { picPurecall(); }
bool sIpicMainWnd::chooseImagesToImport(vbArray<vbString>&, const char*) { picPurecall(); }
bool sIpicMainWnd::pickProjectToSave(vbString&, const char*) { picPurecall(); }
bool sIpicMainWnd::pickProjectToOpen(vbString&, const char*) { picPurecall(); }
void sIpicMainWnd::fillFilterCombo(CWnd&, picChannelFilter&) { picPurecall(); }
bool sIpicMainWnd::readFilterCombo(CWnd&, picChannelFilter&) { picPurecall(); }
bool sIpicMainWnd::resolveFilterNode(picChannelFilter&, picNodePtr*) { picPurecall(); }
bool sIpicMainWnd::findFilterByPrefix(const vbString&, picNodePtr*) { picPurecall(); }
bool sIpicMainWnd::isFilterListValid() { picPurecall(); }
void sIpicMainWnd::invalidateFilterList() { picPurecall(); }
void sIpicMainWnd::onNodeChanged(picNode*) { picPurecall(); }
void sIpicMainWnd::onNodeDeleted(picNode*) { picPurecall(); }
void sIpicMainWnd::notifyChange() { picPurecall(); }
void sIpicMainWnd::setCopyNode(picNode*) { picPurecall(); }
bool sIpicMainWnd::getCopyNode(picNodePtr*) { picPurecall(); }
guiProgress* sIpicMainWnd::getProgress() { picPurecall(); }
HWND sIpicMainWnd::getWindow() { picPurecall(); }

// A notification asks nothing of the window: one that stores no tree need not listen.
void sIpicMainWnd::notifyStoredChange() {}
void sIpicMainWnd::onFilesLooked() {}

// The reference is read and changed under one lock, held while a worker uses the window, so that
// the window cannot go away under a call. Never destroyed: workers may still ask during exit.
namespace {

struct MainWndRef {
    CCriticalSection sect;
    // Null while no main window is set; the forwarders that use it then do nothing, and
    // picGetMainProgress gives null.
    sIpicMainWnd* wnd = nullptr;
};

MainWndRef& mainWndRef()
{
    // Built on first use and never deleted, so no destructor of it runs at exit.
    static auto* ref = new MainWndRef();
    return *ref;
}

} // namespace

void picSetMainWnd(sIpicMainWnd* wnd)
{
    MainWndRef& ref = mainWndRef();
    vbSectLock lock(&ref.sect);
    ref.wnd = wnd;
}

sIpicMainWnd* picGetMainWnd()
{
    MainWndRef& ref = mainWndRef();
    vbSectLock lock(&ref.sect);
    // The lock ends on return: the caller's use of the pointer is not guarded.
    return ref.wnd;
}

void picNotifyPageOwner(picNode* node)
{
    MainWndRef& ref = mainWndRef();
    vbSectLock lock(&ref.sect);
    // Notifies the node's own page owner, not the registered window; the lock still keeps the call
    // from overlapping picSetMainWnd.
    if (sIpicMainWnd* wnd = node->GetPageOwner())
        wnd->onNodeChanged(node);
}

void picNotifyMainChange()
{
    MainWndRef& ref = mainWndRef();
    vbSectLock lock(&ref.sect);
    if (ref.wnd)
        ref.wnd->notifyChange();
}

void picNotifyMainStoredChange()
{
    MainWndRef& ref = mainWndRef();
    vbSectLock lock(&ref.sect);
    if (ref.wnd)
        ref.wnd->notifyStoredChange();
}

void picNotifyMainFilesLooked()
{
    MainWndRef& ref = mainWndRef();
    vbSectLock lock(&ref.sect);
    if (ref.wnd)
        ref.wnd->onFilesLooked();
}

void picInvalidateMainFilterList()
{
    MainWndRef& ref = mainWndRef();
    vbSectLock lock(&ref.sect);
    if (ref.wnd)
        ref.wnd->invalidateFilterList();
}

guiProgress* picGetMainProgress()
{
    MainWndRef& ref = mainWndRef();
    vbSectLock lock(&ref.sect);
    // The strip pointer is used after the lock is released; picUseMainProgress keeps the lock
    // while its callback runs.
    return ref.wnd ? ref.wnd->getProgress() : nullptr;
}

void picUseMainProgress(const std::function<void(guiProgress*)>& use)
{
    MainWndRef& ref = mainWndRef();
    vbSectLock lock(&ref.sect);
    // use gets null when no window is set.
    use(ref.wnd ? ref.wnd->getProgress() : nullptr);
}

bool picResolveFilterNode(picChannelFilter& holder, picNodePtr* out)
{
    MainWndRef& ref = mainWndRef();
    vbSectLock lock(&ref.sect);
    // False when no window is set, with out left untouched.
    return ref.wnd && ref.wnd->resolveFilterNode(holder, out);
}
