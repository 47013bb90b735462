// What reaches the main window from other threads and other instances: node changes, the
// coalesced change pass, the page of the shown node and the files handed over for import. Other
// threads only change counters and lists under the window's locks and post one of three private
// messages; the window thread does the work.

#include "PicFlorvaneDlg.h"
#include "PicFlorvaneViewDlg.h"

#include "picCaught.h"
#include "picInstanceMsg.h"

#include "vbDnItf.h"
#include "vbException.h"
#include "vbExceptionReport.h"
#include "vbFileTools.h"
#include "vbLog.h"
#include "vbMsg.h"
#include "vbSharedMem.h"

#include "plat/msgbox.h"
#include "plat/thread.h"

#include <atomic>
#include <exception>
#include <vector>

namespace {

constexpr const char* kSource = "PicFlorvaneDlg";
constexpr UINT kRefreshPage = WM_APP + 1;
constexpr UINT kChangePass = WM_APP + 2;
constexpr UINT kImportFiles = WM_APP + 3;
constexpr int kProjectsLoadWaitMs = 30000;

std::atomic<CPicFlorvaneDlg::NewsPostHook> g_newsPost{nullptr};

// The same object, compared through its IUnknown identity.
bool sameNode(picNode* a, picNode* b)
{
    if (!a || !b)
        return a == b;
    vbRefQIPtr<IUnknown, &IID_IUnknown> x(static_cast<IguiTreeNode*>(a), false);
    vbRefQIPtr<IUnknown, &IID_IUnknown> y(static_cast<IguiTreeNode*>(b), false);
    return x.Get() == y.Get();
}

} // namespace

class CPicFlorvaneDlg::BusyScope {
public:
    BusyScope(CPicFlorvaneDlg& dlg, bool& flag) : m_dlg(dlg), m_flag(flag) { }
    ~BusyScope()
    {
        try {
            bool idle;
            {
                vbSectLock hold(&m_dlg.m_lock);
                m_flag = false;
                idle = !m_dlg.m_bBusy && !m_dlg.m_bInPass;
            }
            // A tick waits on for the end of an outer pass; one that a failure ends leaves it to
            // the next tick.
            if (m_dlg.m_bTickDeferred && idle && std::uncaught_exceptions() == 0)
                m_dlg.tickAutoSave();
        } catch (...) {
            picShowCaught(kSource, __LINE__);
        }
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    CPicFlorvaneDlg& m_dlg;
    bool& m_flag;
};

LRESULT CPicFlorvaneDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    guiDispLock display(guiIsMBoxToLock(message) ? &m_app : nullptr);
    guiExceptionScope context(&m_app);
    try {
        switch (message) {
        case WM_ERASEBKGND:
            // WM_PAINT fills the background between the controls.
            return 1;
        case kRefreshPage:
            refreshPage();
            return 0;
        case kChangePass:
            runChangePass();
            return 0;
        case WM_TIMER:
            if (wParam != IDT_PICFLORVANE_AUTOSAVE)
                break;
            tickAutoSave();
            return 0;
        case kImportFiles:
            answerHandOvers();
            try {
                importPendingFiles();
            } catch (...) {
                // The user asked for these files: a refused one is said.
                picShowCaught(kSource, __LINE__);
            }
            return 0;
        default: break;
        }
        LRESULT result = 0;
        if (m_container.DispatchMsg(message, wParam, lParam, result))
            return result;
        return CDialog::WindowProc(message, wParam, lParam);
    } catch (...) {
        picTraceCaught(kSource, __LINE__);
        return 0;
    }
}

void CPicFlorvaneDlg::SetPendingImports(vbArray<vbString>& files)
{
    vbSectLock lock(&m_pendingLock);
    m_pendingImports = files;
    files.RemoveAll();
}

bool CPicFlorvaneDlg::HasPendingImports()
{
    vbSectLock lock(&m_pendingLock);
    return m_pendingImports.GetSize() > 0;
}

bool CPicFlorvaneDlg::GetShownNode(picNodePtr* out)
{
    vbSectLock lock(&m_lock);
    *out = m_shownNode;
    return bool(m_shownNode);
}

picNodePtr CPicFlorvaneDlg::projectsList()
{
    guiTreeNodeRef child;
    m_root->GetChild(1, &child);
    return picNodeQIPtr(child.Get(), true);
}

// --- the page of a node ---

void CPicFlorvaneDlg::showNode(picNode* node) { showPage(node, true); }

// The page of a destroyed node, or of a node that went with it, must not stay: the former parent
// is shown instead. Any other shown page stays as the user left it. The view of such a node closes:
// the picture it shows is no node's any more.
void CPicFlorvaneDlg::onNodeDeleted(picNode* former)
{
    m_autoSave.MarkChanged();
    picNodePtr viewed;
    if (m_pView && m_pView->GetSafeHwnd() && m_pView->ShowsNode() && !(m_pView->GetNode(&viewed) && isInTree(viewed)))
        m_pView->DestroyWindow();
    picNodePtr shown;
    if (GetShownNode(&shown) && isInTree(shown))
        return;
    showNode(former);
    selectFromTop(former);
}

// A node's selection goes to the level that shows its children, which goes away with its last
// child; the tree's top level, where the node's row stays, is asked too, with the path down to it.
void CPicFlorvaneDlg::selectFromTop(picNode* node)
{
    sIguiTreeDraw* draw = m_tree.GetDraw();
    if (!draw || !node)
        return;
    std::vector<IguiTreeNode*> path;
    guiTreeNodeRef at(static_cast<IguiTreeNode*>(node));
    while (at.Get() != m_root.Get()) {
        path.push_back(at.Get());
        guiTreeNodeRef above;
        if (!at->GetParent(1, &above))
            return;
        at = above;
    }
    if (!path.empty())
        draw->PostCmdNodes(guiTreeCmd_Select, path.data(), int(path.size()));
}

bool CPicFlorvaneDlg::isInTree(picNode* node) const { return picIsInTree(m_root.Get(), node); }

bool CPicFlorvaneDlg::onTreeSelect(sIguiTreeDraw*, IguiTreeNode* node, bool, bool)
{
    picNodeQIPtr shown(node, true);
    showPage(shown.operator->(), false);
    return true;
}

void CPicFlorvaneDlg::showPage(picNode* node, bool select)
{
    {
        vbSectLock lock(&m_lock);
        if (m_bBusy)
            return;
        m_bBusy = true;
    }
    BusyScope notBusy(*this, m_bBusy);
    if (select && node)
        node->Select();
    picNodePtr previous;
    // Before the build, which then lays the page out once for the box left to it.
    if (!holdsStrip(node))
        setStripHeight(m_progressWanted);
    if (!node) {
        showTitle(nullptr);
        m_pageContainer.ClearCtrls();
        dropShownPage();
        return;
    }
    const uint64_t stamp = node->GetDisplayStamp();
    {
        vbSectLock lock(&m_lock);
        if (sameNode(m_shownNode, node) && stamp == m_shownStamp)
            return;
        previous = m_shownNode;
    }
    showTitle(node);
    CRect rect = m_box.tcGetClientRect();
    m_pageContainer.ClearCtrls();
    // A rebuild of the same node, whose stamp moved, keeps its page state.
    if (previous && !sameNode(previous, node))
        previous->DropPropertyPage();
    node->BuildPropertyPage(this, &m_pageContainer, rect, false);
    followInView(node);
    vbSectLock lock(&m_lock);
    m_shownNode = node;
    m_shownStamp = stamp;
}

void CPicFlorvaneDlg::dropShownPage()
{
    picNodePtr previous;
    {
        vbSectLock lock(&m_lock);
        previous = m_shownNode;
        m_shownNode.Release();
    }
    if (previous)
        previous->DropPropertyPage();
}

void CPicFlorvaneDlg::refreshPage()
{
    picNodePtr node;
    {
        vbSectLock lock(&m_lock);
        if (m_bBusy || !m_shownNode)
            return;
        node = m_shownNode;
        m_bBusy = true;
    }
    BusyScope notBusy(*this, m_bBusy);
    showTitle(node);
    CRect rect = m_box.tcGetClientRect();
    node->BuildPropertyPage(this, &m_pageContainer, rect, true);
    followInView(node);
}

void CPicFlorvaneDlg::showTitle(picNode* node)
{
    SetWindowText(node ? node->GetText() + " - PicFlorvane..." : vbString("PicFlorvane..."));
}

void CPicFlorvaneDlg::onBoxResized(const CRect&) { refreshPage(); }

// A build's own news is not heard, or the page would rebuild itself without end. News from
// another thread during a build may tell of what the build has already read (a node it shows
// only once it is over, too): the page is refreshed after the build.
void CPicFlorvaneDlg::onNodeChanged(picNode* node)
{
    HWND window = nullptr;
    {
        vbSectLock lock(&m_lock);
        const bool fromElsewhere =
            m_newsWindow && GetWindowThreadProcessId(m_newsWindow, nullptr) != GetCurrentThreadId();
        if (!m_bBusy ? sameNode(m_shownNode, node) : fromElsewhere)
            window = m_newsWindow;
    }
    if (window)
        postNews(window, kRefreshPage);
}

// Told on the thread that looked: the page, which says what it knows of its files, is shown
// again on the window's thread.
void CPicFlorvaneDlg::onFilesLooked()
{
    if (const HWND window = newsWindow())
        postNews(window, kRefreshPage);
}

// News is posted after the window's lock is let go, so the window may have ended meanwhile: it
// needs no news then, and the worker that told it goes on. Any other failure is the worker's.
void CPicFlorvaneDlg::postNews(HWND window, UINT message)
{
    if (const NewsPostHook hook = g_newsPost.load())
        hook();
    try {
        vbPostMessage(window, message, 0, 0);
    } catch (...) {
        if (::IsWindow(window))
            throw;
        picTraceCaught(kSource, __LINE__);
    }
}

void CPicFlorvaneDlg::SetNewsPostHook(NewsPostHook hook) { g_newsPost.store(hook); }

HWND CPicFlorvaneDlg::newsWindow()
{
    vbSectLock lock(&m_lock);
    return m_newsWindow;
}

void CPicFlorvaneDlg::setNewsWindow(HWND window)
{
    vbSectLock lock(&m_lock);
    m_newsWindow = window;
}

// --- the change pass ---

void CPicFlorvaneDlg::notifyChange()
{
    vbSectLock lock(&m_lock);
    if (m_changeCount == m_changeDone) {
        const HWND window = m_newsWindow;
        lock.Unlock();
        // Before the window exists nothing is counted: the nodes keep their work stamps, and
        // the first pass after it exists takes them all.
        if (!window)
            return;
        postNews(window, kChangePass);
        lock.Lock(&m_lock);
    }
    ++m_changeCount;
}

void CPicFlorvaneDlg::runChangePass()
{
    if (m_bInPass)
        return;
    m_bInPass = true;
    BusyScope endPass(*this, m_bInPass);
    for (;;) {
        bool quit = false;
        while (vbDoOneEvent(&quit)) {
        }
        if (quit)
            return;
        uint64_t snapshot;
        {
            vbSectLock lock(&m_lock);
            snapshot = m_changeCount;
        }
        projectsList()->UpdateWalk(this);
        vbSectLock lock(&m_lock);
        if (m_changeCount == snapshot) {
            m_changeDone = snapshot;
            m_autoSave.MarkChanged();
            return;
        }
    }
}

// --- other instances ---

void CPicFlorvaneDlg::receiveStoppingMsg(vbVantMsgCb&, DWORD value1, DWORD)
{
    const HWND window = m_hWnd;
    if (!window)
        return;
    vbString text;
    text.Format("CPicFlorvaneDlg::receiveStoppingMsg(%u) : received", unsigned(value1));
    vbRelOutput(text, true);
    if (!value1)
        m_bStopAsked = true;
    vbPostMessage(window, WM_SYSCOMMAND, value1 ? IDM_PICFLORVANE_SHOW : IDM_PICFLORVANE_QUIT, 0);
}

void CPicFlorvaneDlg::receiveInterDataMsg(vbVantDataCb&, vbSharedMem* block, DWORD answer, DWORD)
{
    vbData data;
    {
        const ULONG length = block->GetLength();
        vbMemLock bytes(block);
        const void* p = bytes;
        if (length < 1)
            throw new vbEsys(E_INVALIDARG, "vbData.SetData() failure");
        data.SetData(p, int(length));
    }
    // Read whole first: a damaged block appends nothing and posts nothing.
    vbArray<vbString> files;
    picParseImportBlock(data, &files);
    {
        vbSectLock lock(&m_pendingLock);
        for (int i = 1; i <= files.GetSize(); ++i)
            m_pendingImports.Add(files[i]);
        if (answer)
            m_handOverAnswers.push_back(answer);
    }
    vbPostMessage(m_hWnd, kImportFiles, 0, 0);
}

// The files are the window's once its thread has them in its loop. Past the loop the mark is let
// go, and the start that finds it so without the answer runs in this program's place: a box of
// the window's end, whose loop may bring this message, answers nothing.
void CPicFlorvaneDlg::answerHandOvers()
{
    std::vector<DWORD> answers;
    {
        vbSectLock lock(&m_pendingLock);
        answers.swap(m_handOverAnswers);
    }
    if (!m_handOver.Holds())
        return;
    for (DWORD pid : answers)
        picHandOverAnswer::Give(pid);
}

// A box that is open holds the display, where the question would be refused and the files lost;
// a batch that runs may still ask its own questions. Either way the files wait in the list.
void CPicFlorvaneDlg::importPendingFiles()
{
    if (m_bImporting || m_app.IsDlgDispLocked()) {
        m_bImportWaits = true;
        return;
    }
    vbArray<vbString> files;
    {
        vbSectLock lock(&m_pendingLock);
        if (m_pendingImports.GetSize() == 0)
            return;
        files = m_pendingImports;
        m_pendingImports.RemoveAll();
    }
    m_bImporting = true;
    struct EndBatch {
        CPicFlorvaneDlg& dlg;
        ~EndBatch()
        {
            dlg.m_bImporting = false;
            dlg.importWhenFree();
        }
    } endBatch{*this};
    vbString question("Confirm that you want to import, in PicFlorvane, file");
    if (files.GetSize() > 1)
        question += "s";
    for (int i = 1; i <= files.GetSize(); ++i)
        question += (i == 1 ? " " : ", ") + vbGetFileNameExt(files[i].c_str());
    question += "?";
    if (vbMBox(m_hWnd, question, "Question", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    picNodePtr projects = projectsList();
    if (!projects->IsLoaded())
        vbDnWait(static_cast<IvbDnObject*>(projects.Get()), vbDnLoad, kProjectsLoadWaitMs,
            true);
    // The first refused file ends the batch.
    for (int i = 1; i <= files.GetSize(); ++i)
        projects->ImportFile(this, files[i]);
}

// Told when a box closes, under its unlock, and when a batch ends: one message, and the files are
// asked about once the box's caller or the batch is done.
void CPicFlorvaneDlg::importWhenFree()
{
    if (!m_bImportWaits || m_bImporting || m_app.IsDlgDispLocked() || !m_hWnd)
        return;
    m_bImportWaits = false;
    try {
        postImports("CPicFlorvaneDlg::importWhenFree()");
    } catch (...) {
        picTraceCaught(kSource, __LINE__);
    }
}

void CPicFlorvaneDlg::postImports(const char* caller)
{
    if (!PostMessage(kImportFiles))
        vbRelOutput(vbStringFormat("%s : can't post the import message (%u)", caller, unsigned(GetLastError())), true);
}
