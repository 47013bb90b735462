/*
 * Runs the program's main window: a tree of nodes on the left, and on the right a page box over an
 * optional progress strip, with a pop-up action menu for each node. The constructor loads the tree
 * root from a styled "data:" URL and wires the tree, menu, box and strip callbacks. OnInitDialog
 * then creates the controls, fills the tree from the registry or a default, and starts the
 * autosave timer. DoModal runs the modal loop, and OnDestroy saves the tree and reports what was
 * lost. The busy flags, the shown node, the menu target and the copy node are shared with worker
 * callbacks under m_lock; the file dialogs and the image view's lifetime are handled here too.
 */
#include "PicFlorvaneDlg.h"

#include "PicFlorvaneViewDlg.h"
#include "picCaught.h"
#include "picInstanceMsg.h"
#include "picRegistryNotices.h"
#include "picTreeRegistry.h"

#include "gui/picProgressLine.h"

#include "picCompressPlugType.h"

#include "vbExceptionReport.h"
#include "vbDnItf.h"
#include "vbHotPlug.h"
#include "vbLog.h"
#include "vbSocket.h"
#include "vbVersion.h"

#include "plat/afxdlgs.h"
#include "plat/afxgdi.h"
#include "plat/cursor.h"
#include "plat/dialog.h"
#include "plat/mouse.h"
#include "plat/msgbox.h"
#include "plat/registry.h"
#include "plat/sysmetrics.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kSource = "PicFlorvaneDlg";
constexpr DWORD kButtonFace = 0x8000000F;

constexpr const char* kImageFilter = "JPEG images|*.jpg;*.jpeg||";
constexpr const char* kProjectFilter = "PICF files|*.picf||";
constexpr DWORD kSaveFlags = 0x888806;
constexpr DWORD kOpenFlags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING;
constexpr size_t kImportBuffer = 16384;
constexpr int kLoadWaitMs = 30000;

// The tree root's styles and caption: the first part, the caption text and the last part.
const vbString kTreeStyle = vbString(
    "data:<style fontname=helvetica fontsize=16 iconSize=32 bkcolor=#006699 textcolor=white selbkcolor=white "
    "seltextcolor=#006699 bkgradstart=#006699 bkgradend=#87CeFA selbkgradstart=white selbkgradend=#87CeFA "
    "OverTextColor=blue><style name='errorused' bold  textcolor=red seltextcolor=red OverTextColor=red "
    "textshadowcolor=darkorange seltextshadowcolor=darkorange OverTextshadowColor=darkorange><style name='used' "
    "bold textcolor=darkorange seltextcolor=darkorange OverTextColor=darkorange><style name='error' textcolor=red "
    "seltextcolor=red OverTextColor=red><menucfg caption=\"") +
    "PicFlorvane by the PicFlorvane developers..." +
    "\" captionfontname=\"Comic Sans MS\" captionbold captionitalic captionbkcolor=blue captionbkgradstart=black "
    "captionbkgradend=blue captionbkgradv=true/>";

// Put before each node's menu mark-up.
constexpr const char* kMenuStyle =
    "data:<style fontname=helvetica fontsize=16 iconSize=16 bkcolor=menu textcolor=menutext selbkcolor=highlight "
    "seltextcolor=highlighttext bkgradstart=white bkgradend=gray OverTextColor=highlighttext OverBkColor=highlight "
    "overbkgradstart=highlight overbkgradend=white><menucfg caption=\"Actions...\" captionfontname=\"Comic Sans MS\" "
    "captionbold captionbkcolor=white captionbkgradstart=black captionbkgradend=white captionbkgradv=true/>";
constexpr int kMenuMouseTrack = 2;

constexpr const char* kNullRoot = "T* vbPtr()::operator->() const, pointer is NULL !";
constexpr const char* kNullChild = "T* vbRefPtr()::operator->() const, pointer is NULL !";

// The About box: the product name and version of the running program.
class CAboutDlg : public CDialog {
public:
    CAboutDlg() : CDialog(IDD_PICFLORVANE_ABOUT) { }

protected:
    // Sets the version text only when data flows into the dialog; a save-and-validate pass leaves
    // the control alone.
    void DoDataExchange(CDataExchange* pDX) override
    {
        if (!pDX->m_bSaveAndValidate)
            SetDlgItemText(int(IDC_PICFLORVANE_VERSION), vbGetProductName(nullptr, true));
    }
};

// A visible root read from a "data:" URL through the download centre.
guiTreeNodePtr loadRoot(const char* url)
{
    // The node is wrapped in root before its own Release, so root is what keeps it alive from here
    // on.
    auto* node = new guiTreeNode(vbString());
    guiTreeNodePtr root(node);
    node->Release();
    node->Create();
    root->Load(url, vbDnPriority3);
    // Blocks up to kLoadWaitMs (30 s); a root still unloaded after that is reported by throwing a
    // heap-allocated vbEsys.
    vbDnWait(static_cast<IvbDnObject*>(node), vbDnLoad, kLoadWaitMs, true);
    if (!root->IsLoaded())
        throw new vbEsys(E_POINTER, kNullRoot);
    root->SetVisible(true);
    return root;
}

} // namespace

picMainLayout picMainLayout::compute(int width, int height, int stripHeight)
{
    picMainLayout l;
    // The tree takes 35% of the width left after the three 3-pixel gaps, and never less than 220.
    // Example: width 1009 gives (1000*35)/100 = 350.
    const int treeWidth = std::max((width - 9) * 35 / 100, 220);
    l.tree = CRect(3, 3, 3 + treeWidth, height - 3);
    // Below a height of 146 the right column keeps a fixed bottom of 140, so it can reach past the
    // client area.
    const int bottom = height >= 146 ? height - 6 : 140;
    l.area = CRect(treeWidth + 6, 3, width - 3, bottom + 3);
    int pageBottom = bottom + 3;
    // A negative stripHeight means no strip: strip stays unset and the box fills the whole area.
    if (stripHeight >= 0) {
        // Example: height 700 gives bottom 694; a strip of 40 puts the page bottom at 697-40 =
        // 657, so the box spans 3..657 and the strip spans 657..697.
        if (stripHeight <= bottom) {
            pageBottom = bottom + 3 - stripHeight;
        } else {
            // A strip taller than the column is cut to the column's height and the box shrinks to
            // zero height at the top.
            stripHeight = std::max(bottom, 0);
            pageBottom = 3;
        }
        l.strip = CRect(l.area.left, pageBottom, l.area.right, pageBottom + stripHeight);
    }
    // The possibly clamped height is returned so the caller can keep it as its current strip
    // height.
    l.stripHeight = stripHeight;
    l.box = CRect(l.area.left, 3, l.area.right, pageBottom);
    return l;
}

BEGIN_MESSAGE_MAP(CPicFlorvaneDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_SIZE()
    ON_WM_MOVE()
    ON_WM_CLOSE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CPicFlorvaneDlg::CPicFlorvaneDlg(CWnd* parent)
    : CDialog(IDD_PICFLORVANE_MAIN, parent)
    , m_hIcon(LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_PICFLORVANE_ICON)))
    , m_app(this, "PICflorvane", "PicFlorvane", [this] { importWhenFree(); })
    , m_container(&m_app, this, nullptr, nullptr)
    , m_background(nullptr, kButtonFace, vbNULLCOLOR, vbNULLCOLOR, false)
    , m_pageContainer(&m_box, nullptr, nullptr)
    , m_msgCb(&g_picInstanceMsg, vbVANTMSGCB(this, &CPicFlorvaneDlg::receiveStoppingMsg), false)
    , m_dataCb(8, &g_picInstanceDataMsg, vbVANTDATACB(this, &CPicFlorvaneDlg::receiveInterDataMsg), false)
    , m_root(loadRoot(kTreeStyle.c_str()))
    , m_filters(m_lock)
{
    // Tree, menu button, box and strip callbacks are bound before any control exists; OnInitDialog
    // creates the controls later.
    m_tree.OnTreeClickCB() = guiTREESUBOPCB(this, &CPicFlorvaneDlg::onTreeClick);
    m_tree.OnTreeDClickCB() = guiTREESUBOPCB(this, &CPicFlorvaneDlg::onTreeDClick);
    m_tree.OnTreeContextMenuCB() = guiTREESUBOPCB(this, &CPicFlorvaneDlg::onTreeContextMenu);
    m_actionButton.OnTreeClickCB() = guiTREESUBOPCB(this, &CPicFlorvaneDlg::onMenuCommand);
    m_box.tcGetResizeCB() = guiRESIZECB(this, &CPicFlorvaneDlg::onBoxResized);
    m_filters.SetTreeRoot(m_root.Get());
    m_progress.OnAskSizeCB() = ASKSIZECB(this, &CPicFlorvaneDlg::onAskSize);
    m_progress.ListenPlugin(false, &g_picCompressPlugType, nullptr, vbPlugUpdateAllow);
    m_progress.ListenPlugin(false, &g_vbSocketPlugType, nullptr, vbPlugUpdateAllow);
    m_tree.OnTreeSelectCB() = guiTREESUBOPCB(this, &CPicFlorvaneDlg::onTreeSelect);
    // Registers this window globally before any worker can report to it; the destructor
    // unregisters it first.
    picSetMainWnd(this);
    vbSectLock lock(&m_lock);
    m_bBusy = false;
}

CPicFlorvaneDlg::~CPicFlorvaneDlg()
{
    // Also waits for news that a worker is telling the window meanwhile (picMainWnd.h).
    picSetMainWnd(nullptr);
    deleteImageView();
}

BOOL CPicFlorvaneDlg::OnInitDialog()
{
    // The controls below are all created at an empty rectangle; layout then places them.
    CDialog::OnInitDialog();
    setNewsWindow(m_hWnd);
    CMenu* sysMenu = GetSystemMenu(FALSE);
    char about[256] = "";
    // The About item is added only when the system menu exists and its caption string loads.
    if (sysMenu && LoadStringA(AfxGetResourceHandle(), IDS_PICFLORVANE_ABOUT, about, sizeof about) > 0) {
        sysMenu->AppendMenu(MF_SEPARATOR);
        sysMenu->AppendMenu(MF_STRING, IDM_PICFLORVANE_ABOUT, about);
    }
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    const CRect none(0, 0, 0, 0);
    m_tree.Create(&m_container, none, false, true);
    m_toolTip.Create(&m_container, none, false, true);
    m_container.SetToolTip(&m_toolTip);
    m_progress.Create(&m_container, none, false, true);
    m_box.Create(&m_container, none, false, true);
    m_box.SetAssociatedContainer(&m_pageContainer);
    m_box.tcSetVisible(true);

    // Must be set before layout, which does nothing until the controls exist.
    m_bInitialised = true;
    CRect client;
    GetClientRect(&client);
    layout(client.Width(), client.Height());

    m_tree.SetRoot(guiTreeDraw_TreeView, m_root.Get());
    m_tree.tcSetVisible(true);
    // When the registry has no usable tree, a default one is built and taken as already stored, so
    // it does not count as an unsaved change.
    if (!loadTreeFromRegistry(m_root.Get())) {
        picCreateDefaultTree(m_root.Get());
        m_autoSave.TakeAsStored();
    }
    // Selecting the second child (the projects list) is best effort: a missing child is traced and
    // start-up goes on.
    try {
        guiTreeNodePtr projects;
        if (!m_root->GetChild(1, &projects))
            throw new vbEsys(E_POINTER, kNullChild);
        projects->Select();
    } catch (...) {
        picTraceCaught(kSource, __LINE__);
    }

    m_msgCb.Create();
    m_dataCb.Create();
    // Held for the whole modal loop and released in DoModal once the loop ends.
    m_handOver.Hold();
    SetTimer(IDT_PICFLORVANE_AUTOSAVE, picTreeAutoSave::kPeriodMs, nullptr);
    return TRUE;
}

INT_PTR CPicFlorvaneDlg::DoModal(bool show)
{
    try {
        // Stays -1 when the window cannot be created or an exception escapes.
        m_nModalResult = -1;
        if (!CreateFromTemplate(nullptr))
            return -1;
        if (m_hWnd && ::IsWindow(m_hWnd)) {
            const DWORD flags = (GetStyle() & DS_NOIDLEMSG) ? MLF_NOIDLEMSG : 0;
            // Posted rather than shown directly, so the window is brought up from inside the
            // running loop.
            if (show)
                PostMessage(WM_SYSCOMMAND, IDM_PICFLORVANE_SHOW, 0);
            // The hot-plug centre sees this window only while the loop runs; it is cleared on both
            // the normal and the throwing exit.
            g_vbHotPlugCenter.SetAppliWindow(true, m_hWnd);
            try {
                RunModalLoop(flags);
            } catch (...) {
                g_vbHotPlugCenter.SetAppliWindow(false, nullptr);
                throw;
            }
            g_vbHotPlugCenter.SetAppliWindow(false, nullptr);
            // What a later start hands over from now on would be lost: it waits for this end.
            m_handOver.Release();
            m_msgCb.Destroy();
            m_dataCb.Destroy();
        }
        if (m_hWnd) {
            // Hidden before destruction so nothing repaints or activates while the child windows
            // go away.
            SetWindowPos(nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
            DestroyWindow();
        }
        return m_nModalResult;
    } catch (...) {
        picTraceCaught(kSource, __LINE__);
        return -1;
    }
}

void CPicFlorvaneDlg::OnSysCommand(UINT nID, LPARAM)
{
    // The low four bits of a system command ID are used by Windows itself and are masked off
    // before comparing.
    switch (nID & 0xFFF0) {
    case IDM_PICFLORVANE_ABOUT: {
        CAboutDlg about;
        about.m_pParentWnd = this;
        about.DoModal();
        break;
    }
    case IDM_PICFLORVANE_SHOW:
        // A minimised window comes back as it stood before; the window then comes to the top,
        // above another program's.
        ShowWindow(IsIconic() ? SW_RESTORE : SW_SHOW);
        SetForegroundWindow();
        break;
    case IDM_PICFLORVANE_QUIT:
        // Ends this window's loop and then asks the other running instances to stop too.
        EndModalLoop(0);
        postStopToInstances();
        break;
    default: Default();
    }
}

void CPicFlorvaneDlg::PaintBackground(CWnd& wnd, guiContainer& container, const guiSurface& surface, HICON icon)
{
    CPaintDC dc(&wnd);
    // Every child control's rectangle is cut out of the clip region, so the background fill never
    // paints over a control.
    for (int i = container.GetLength(); i >= 1; --i) {
        CRect r;
        container.GetControl(i)->tcGetRect(r, false);
        if (!r.IsRectEmpty())
            dc.ExcludeClipRect(&r);
    }
    CRect client;
    wnd.GetClientRect(&client);
    surface.Fill(dc.GetSafeHdc(), client, nullptr);
    // When minimised, the icon is centred in the client area; the +1 rounds an odd difference up.
    if (wnd.IsIconic() && icon)
        dc.DrawIcon((client.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2,
            (client.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2, icon);
}

void CPicFlorvaneDlg::OnPaint() { PaintBackground(*this, m_container, m_background, m_hIcon); }

HCURSOR CPicFlorvaneDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CPicFlorvaneDlg::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    // Imports are posted again after a resize, so pending ones are handled with the new layout.
    layout(cx, cy);
    if (HasPendingImports())
        postImports("CPicFlorvaneDlg::OnSize()");
}

void CPicFlorvaneDlg::OnMove(int x, int y)
{
    CDialog::OnMove(x, y);
    // The action menu is anchored to client coordinates, so a moved window closes it rather than
    // leaving it in the wrong place.
    closeActionMenu();
}

void CPicFlorvaneDlg::OnClose()
{
    deleteImageView();
    CDialog::OnClose();
}

void CPicFlorvaneDlg::OnDestroy()
{
    // Killed first, so no autosave tick runs while the tree is being saved and torn down.
    KillTimer(IDT_PICFLORVANE_AUTOSAVE);
    vbString lost;
    try {
        lost = saveTree();
    } catch (...) {
        picTraceCaught(kSource, __LINE__);
    }
    // The tree is stored: the registry's log goes into its file now, and one that cannot (a file
    // made immutable) is told with what the save lost, as both are now, while a box can still be
    // shown; once the window's loop has ended, the quit it leaves queued would take a box away at
    // once.
    tellClose(lost, plat::registryClose());
    picShowRegistryNotices();
    try {
        deleteImageView();
        // Work still running (a read that never ends) outlives the window: it tells neither the
        // window, through the page of its node, nor the strip, whose end would wait for it.
        dropShownPage();
        picProgressLine::CutEvery();
    } catch (...) {
        picTraceCaught(kSource, __LINE__);
    }
    // Cleared last, after the pages and strip no longer report to the window.
    setNewsWindow(nullptr);
    CDialog::OnDestroy();
}

// The projects list may still be filling from the registry on a download worker: saved then, it
// would replace the stored tree with the part read so far. It gets its time; a list that does not
// finish is not saved, and the stored tree stays. Changes that cannot be stored are lost with the
// window. The last save has no next one: it waits for another process that holds the registry
// file as long as a registry call does, also when the ticks' saves had given up waiting; ten
// seconds bound it for a window closed by the session's end.
vbString CPicFlorvaneDlg::saveTree()
{
    guiTreeNodePtr projects;
    // Index 1 is the projects list; the wait happens only when that child exists and is still
    // loading.
    if (m_root->GetChild(1, &projects) && !projects->IsLoaded()) {
        vbDnWait(static_cast<IvbDnObject*>(projects.Get()), vbDnLoad, kLoadWaitMs, true);
        if (!projects->IsLoaded()) {
            vbRelOutput("CPicFlorvaneDlg::saveTree() : the project tree has not loaded, it is not saved", true);
            return vbString();
        }
    }
    // Read before Save, since saving changes whether changes count as unstored.
    const bool unstored = m_autoSave.HasUnstoredChanges();
    const vbString failure = m_autoSave.Save(m_root.Get(), plat::RegistryWait::full);
    // A failure is reported only when there were changes to lose; a failed save of an unchanged
    // tree returns empty.
    return failure.IsEmpty() || !unstored ? vbString() : picTreeAutoSave::CloseText(failure);
}

void CPicFlorvaneDlg::tellClose(const vbString& lost, const std::vector<std::string>& kept)
{
    // The save loss comes first, then each kept registry notice on its own line. Example: lost
    // empty and kept {"a","b"} give "a\nb".
    std::string text(lost);
    for (const std::string& told : kept)
        text += (text.empty() ? "" : "\n") + told;
    if (text.empty())
        return;
    // On stderr too, as one line: a window closed by the session's end shows no box.
    std::string line = text;
    // The example above goes to stderr as "PicFlorvane: a b".
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::fprintf(stderr, "PicFlorvane: %s\n", line.c_str());
    // The start that asked (one unregistering) waits for this end, which must not wait behind a
    // box; the log says it where stderr goes nowhere.
    if (m_bStopAsked) {
        vbRelOutput("CPicFlorvaneDlg::tellClose() : " + vbString(line.c_str()), true);
        return;
    }
    // An error icon when the save lost changes; a warning when only registry notices remain.
    MessageBoxA(nullptr, text.c_str(), "PicFlorvane", MB_OK | (lost.IsEmpty() ? MB_ICONWARNING : MB_ICONERROR));
}

void CPicFlorvaneDlg::tickAutoSave()
{
    bool idle;
    {
        vbSectLock lock(&m_lock);
        // Both flags are read under one lock, so the tick sees one consistent state.
        idle = !m_bBusy && !m_bInPass;
    }
    // Records that this tick found the window busy; the tick itself still runs, told it is not
    // idle.
    m_bTickDeferred = !idle;
    m_autoSave.Tick(m_root.Get(), idle);
    // A registry file found damaged while the window stays.
    picShowRegistryNotices();
}

void CPicFlorvaneDlg::layout(int width, int height)
{
    if (!m_bInitialised)
        return;
    closeActionMenu();
    // m_progressHeight is passed in and read back, since compute may clamp it to the column.
    const picMainLayout l = picMainLayout::compute(width, height, m_progressHeight);
    m_area = l.area;
    m_progressHeight = l.stripHeight;
    m_tree.tcSetWindowPos(l.tree.left, l.tree.top, l.tree.Width(), l.tree.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    m_box.tcSetWindowPos(l.box.left, l.box.top, l.box.Width(), l.box.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_progressHeight >= 0)
        m_progress.tcSetWindowPos(l.strip.left, l.strip.top, l.strip.Width(), l.strip.Height(),
            SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CPicFlorvaneDlg::onAskSize(guiProgress*, const CSize& wanted, const CSize&)
{
    // The wanted height is remembered even when the strip is not resized now.
    m_progressWanted = wanted.cy;
    picNodePtr shown;
    {
        vbSectLock lock(&m_lock);
        shown = m_shownNode;
    }
    // While the shown node holds the strip itself, a size request is refused and returns false.
    return !holdsStrip(shown) && setStripHeight(wanted.cy);
}

bool CPicFlorvaneDlg::holdsStrip(picNode* shown)
{
    void* filter = nullptr;
    // A shown node that exposes IpicLightFilter holds the strip; null holds nothing.
    return shown && shown->GetInterface(IID_IpicLightFilter, &filter);
}

bool CPicFlorvaneDlg::setStripHeight(int height)
{
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (height > 0) {
        // Clamped to the area's height; an unchanged height returns false and moves nothing.
        height = std::min(height, int(m_area.Height()));
        if (height == m_progressHeight)
            return false;
        m_progressHeight = height;
        m_box.tcSetWindowPos(m_area.left, m_area.top, m_area.Width(), m_area.Height() - height, flags);
        m_progress.tcSetWindowPos(m_area.left, m_area.bottom - height, m_area.Width(), height, flags);
        if (!m_progress.tcGetVisible())
            m_progress.tcSetVisible(true);
        return true;
    }
    // A zero or negative height hides the strip, gives the box the full area and returns true even
    // when the strip was already hidden.
    if (m_progress.tcGetVisible()) {
        m_progressHeight = -1;
        m_progress.tcSetVisible(false);
        m_progress.tcSetWindowPos(0, 0, 0, 0, flags);
        m_box.tcSetWindowPos(m_area.left, m_area.top, m_area.Width(), m_area.Height(), flags);
    }
    return true;
}

bool CPicFlorvaneDlg::onTreeClick(sIguiTreeDraw*, IguiTreeNode*, bool, bool handled)
{
    // A click that the tree did not handle closes any open action menu.
    if (!handled)
        closeActionMenu();
    return true;
}

bool CPicFlorvaneDlg::onTreeContextMenu(sIguiTreeDraw*, IguiTreeNode* node, bool, bool)
{
    return openNodeMenu(picNodeQIPtr(node, true).Get(), nullptr);
}

bool CPicFlorvaneDlg::openNodeMenu(picNode* node, const CRect* rect)
{
    CRect anchor;
    // A given rectangle is in screen coordinates; without one, a 5×5 anchor is made that ends at
    // the cursor.
    if (rect) {
        anchor = *rect;
        ScreenToClient(&anchor);
    } else {
        CPoint mouse;
        GetCursorPos(&mouse);
        ScreenToClient(&mouse);
        anchor = CRect(mouse.x - 5, mouse.y - 5, mouse.x, mouse.y);
    }
    picNodePtr target = picNodeQIPtr(node ? static_cast<IguiTreeNode*>(node) : nullptr, true);
    if (m_actionButton.GetSafeHwnd()) {
        m_actionButton.tcSetWindowPos(anchor.left, anchor.top, anchor.Width(), anchor.Height(),
            SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        // The menu button is created on first use and only moved on later calls.
        m_actionButton.Create(&m_container, anchor, true, true);
        m_actionButton.SetMouseTrack(guiMouseTrack(kMenuMouseTrack));
    }
    {
        vbSectLock lock(&m_lock);
        // The target is cleared while the menu loads and is set only once the new menu root is in
        // place.
        m_menuTarget = nullptr;
    }
    vbString markup;
    target->GetMenuMarkup(this, markup);
    loadMenu(vbString(kMenuStyle) + markup, target->GetMenuStamp());
    m_actionButton.SetRoot(m_menuRoot.Get());
    {
        vbSectLock lock(&m_lock);
        m_menuTarget = target;
    }
    m_toolTip.HideTip();
    m_actionButton.OpenPopup();
    return true;
}

void CPicFlorvaneDlg::loadMenu(const vbString& text, uint64_t stamp)
{
    // The loaded menu is reused while both the mark-up and the node's menu stamp are unchanged.
    if (!m_menuRoot.IsNull() && text == m_menuText && stamp == m_menuStamp)
        return;
    // The old root is dropped before the new one loads, so two menus never live at once.
    m_menuRoot = nullptr;
    m_menuText = text;
    m_menuStamp = stamp;
    m_menuRoot = loadRoot(text.c_str());
}

bool CPicFlorvaneDlg::onMenuCommand(sIguiTreeDraw* draw, IguiTreeNode* item, bool, bool)
{
    // The pop-up is asked to close before the command runs, so the command's own dialogs are not
    // hidden under it.
    if (draw)
        draw->AskClose(false);
    picNodePtr target;
    {
        vbSectLock lock(&m_lock);
        target = m_menuTarget;
    }
    // A command that arrives with no target set throws rather than running.
    if (target.IsNull())
        throw new vbEsys(E_POINTER, kNullChild);
    // A click with no item passes an empty command name.
    target->OnMenuCommand(this, item ? item->GetName() : vbString());
    return true;
}

void CPicFlorvaneDlg::closeActionMenu()
{
    if (m_actionButton.GetSafeHwnd())
        m_actionButton.ClosePopup();
}

bool CPicFlorvaneDlg::onTreeDClick(sIguiTreeDraw*, IguiTreeNode*, bool, bool handled) { return handled; }

void CPicFlorvaneDlg::fillFilterCombo(CWnd& combo, picChannelFilter& holder) { m_filters.fillFilterCombo(combo, holder); }

bool CPicFlorvaneDlg::readFilterCombo(CWnd& combo, picChannelFilter& holder)
{
    return m_filters.readFilterCombo(combo, holder);
}

bool CPicFlorvaneDlg::resolveFilterNode(picChannelFilter& holder, picNodePtr* out)
{
    return m_filters.resolveFilterNode(holder, out);
}

bool CPicFlorvaneDlg::findFilterByPrefix(const vbString& text, picNodePtr* out)
{
    return m_filters.findFilterByPrefix(text, out);
}

bool CPicFlorvaneDlg::isFilterListValid() { return m_filters.IsValid(); }

// Nodes added, renamed or loaded invalidate the filter list: the tree is to be saved as well.
void CPicFlorvaneDlg::invalidateFilterList()
{
    m_filters.Invalidate();
    treeChanged();
}

void CPicFlorvaneDlg::notifyStoredChange() { treeChanged(); }

void CPicFlorvaneDlg::treeChanged()
{
    guiTreeNodePtr projects;
    // While the projects list is still loading, a change is taken as stored instead of marked, so
    // a partial list does not trigger a save over the stored tree.
    if (m_root->GetChild(1, &projects) && !projects->IsLoaded())
        m_autoSave.TakeAsStored();
    else
        m_autoSave.MarkChanged();
}

void CPicFlorvaneDlg::setCopyNode(picNode* node)
{
    vbSectLock lock(&m_lock);
    // The copy node is read and written under m_lock, since getCopyNode can be called from outside
    // the window's thread.
    m_copyNode.Set(node);
}

bool CPicFlorvaneDlg::getCopyNode(picNodePtr* out)
{
    vbSectLock lock(&m_lock);
    return m_copyNode.Get(out);
}

bool CPicFlorvaneDlg::runFileDialog(bool open, const char* filter, const char* defExt, DWORD flags, vbString& path,
    const char* title)
{
    // path is both the initial name and the result, and it stays unchanged when the dialog is
    // cancelled.
    CFileDialog dlg(open, defExt, path.IsEmpty() ? nullptr : path.c_str(), flags, filter, this);
    if (title)
        dlg.m_ofn.lpstrTitle = title;
    if (dlg.DoModal() != IDOK)
        return false;
    path = dlg.GetPathName().c_str();
    return true;
}

bool CPicFlorvaneDlg::chooseImageToSave(vbString& path, const char* title)
{
    return runFileDialog(false, kImageFilter, ".jpg", kSaveFlags, path, title);
}

bool CPicFlorvaneDlg::chooseImageToOpen(vbString& path, const char* title)
{
    return runFileDialog(true, kImageFilter, ".jpg", kOpenFlags, path, title);
}

bool CPicFlorvaneDlg::pickProjectToSave(vbString& path, const char* title)
{
    return runFileDialog(false, kProjectFilter, ".picf", kSaveFlags, path, title);
}

bool CPicFlorvaneDlg::pickProjectToOpen(vbString& path, const char* title)
{
    return runFileDialog(true, kProjectFilter, ".picf", kOpenFlags, path, title);
}

bool CPicFlorvaneDlg::chooseImagesToImport(vbArray<vbString>& files, const char* title)
{
    // The given names, each ended by a zero byte, and one more zero byte at the end.
    std::string start;
    // The files array is 1-based.
    for (int i = 1; i <= files.GetSize(); ++i)
        start.append(files[i].c_str()).push_back('\0');
    start.push_back('\0');
    // At least kImportBuffer characters, and more if the preset names need them, so a large
    // multiple selection fits.
    std::vector<char> buffer(std::max(start.size(), kImportBuffer), '\0');
    std::copy(start.begin(), start.end(), buffer.begin());

    CFileDialog dlg(TRUE, ".jpg", nullptr, kOpenFlags | OFN_ALLOWMULTISELECT, kImageFilter, this);
    dlg.m_ofn.lpstrFile = buffer.data();
    dlg.m_ofn.nMaxFile = DWORD(buffer.size());
    if (title)
        dlg.m_ofn.lpstrTitle = title;
    if (dlg.DoModal() != IDOK)
        return false;
    // The old list is cleared only after OK; on cancel the caller's list stays as it was.
    files.RemoveAll();
    for (POSITION pos = dlg.GetStartPosition(); pos;) {
        const std::string path = dlg.GetNextPathName(pos);
        // An empty name ends the list.
        if (path.empty())
            break;
        files[files.AddEmpty()] = path.c_str();
    }
    return true;
}

void CPicFlorvaneDlg::showImageView(picNode* node)
{
    // A view parked by ForgetImageView is freed here before a new one might be made.
    deleteGoneView();
    if (!m_pView)
        m_pView = new CPicFlorvaneViewDlg(*this);
    m_pView->ShowNode(node);
}

// What a view shows of a node is what the node's page shows, which a build or a refresh changes.
void CPicFlorvaneDlg::followInView(picNode* node)
{
    if (m_pView)
        m_pView->FollowNode(node);
}

void CPicFlorvaneDlg::ForgetImageView(CPicFlorvaneViewDlg* view)
{
    // A call for any view other than the current one is ignored.
    if (m_pView != view)
        return;
    // Its window is still going away under this call: the object goes at the next occasion.
    m_pView = nullptr;
    // A view parked earlier is freed first, since only one slot holds a gone view.
    deleteGoneView();
    m_pGoneView = view;
}

void CPicFlorvaneDlg::deleteGoneView()
{
    CPicFlorvaneViewDlg* view = m_pGoneView;
    // The slot is cleared before the delete, so a call that reaches here during the delete finds
    // nothing to free.
    m_pGoneView = nullptr;
    delete view;
}

void CPicFlorvaneDlg::deleteImageView()
{
    deleteGoneView();
    // Both the parked and the current view are freed; the current one is unhooked before its
    // delete.
    CPicFlorvaneViewDlg* view = m_pView;
    m_pView = nullptr;
    delete view;
}
