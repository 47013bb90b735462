/*
 * Supplies the base for project tree nodes. Three global change counters, guarded by one
 * process-wide critical section, stamp each node for menu, display and work changes. A node's work
 * is pending while its work stamp differs from its done stamp: TouchWork gives a new work stamp,
 * and UpdateWalk, going through the tree depth-first, marks it done and runs StartWork. The base
 * also copies nodes with their children through CreateChildOfType and CopyValues, and slots each
 * node type must supply throw through picPurecall.
 */
#include "picNode.h"

#include "picMainWnd.h"

#include "vbException.h"
#include "vbMsg.h"

#include <algorithm>

const IID IID_IpicNode = {0xDD7674BC, 0x45D9, 0x41A6, {0x98, 0xD5, 0xF8, 0x3D, 0xDE, 0xA3, 0xC1, 0x55}};
const IID IID_IpicImageHolder = {0xC4030D73, 0xF5B5, 0x429D, {0x9A, 0x37, 0xA3, 0xEB, 0x58, 0xF8, 0xF5, 0x39}};
const IID IID_IpicSourceImage = {0x8915111B, 0x70FB, 0x4D9C, {0xA0, 0xA7, 0x90, 0xAA, 0xEB, 0xB0, 0xFD, 0xA2}};
const IID IID_IpicLightFilter = {0x2BF6E13F, 0x0B42, 0x46E7, {0xAC, 0xAA, 0xEA, 0x88, 0x87, 0x94, 0x04, 0x75}};

// These grow only through nextCount and the raise below, so stamps from them stay unique unless
// picSetChangeCounts sets them back.
uint64_t g_menuChangeCount = 0;
uint64_t g_displayChangeCount = 0;
uint64_t g_workChangeCount = 0;

CCriticalSection& picNodesSect()
{
    // Allocated on first use and never deleted, so the section still exists for calls made during
    // static teardown.
    static auto* sect = new CCriticalSection();
    return *sect;
}

namespace {

// Callers holding a node's lock take this section inside it, so code holding this section must not
// wait on a node lock.
uint64_t nextCount(uint64_t& counter)
{
    vbSectLock lock(&picNodesSect());
    return ++counter;
}

} // namespace

picChangeCounts picGetChangeCounts()
{
    vbSectLock lock(&picNodesSect());
    return {g_menuChangeCount, g_displayChangeCount, g_workChangeCount};
}

// Unlike picRaiseChangeCounts, this can lower the counters.
void picSetChangeCounts(const picChangeCounts& counts)
{
    vbSectLock lock(&picNodesSect());
    g_menuChangeCount = counts.menu;
    g_displayChangeCount = counts.display;
    g_workChangeCount = counts.work;
}

// A stamp given out again would equal the done stamp of a node that has it: that node would take
// its next touch for work already done, and a node made next could take its id.
void picRaiseChangeCounts(const picChangeCounts& counts)
{
    vbSectLock lock(&picNodesSect());
    g_menuChangeCount = std::max(g_menuChangeCount, counts.menu);
    g_displayChangeCount = std::max(g_displayChangeCount, counts.display);
    g_workChangeCount = std::max(g_workChangeCount, counts.work);
}

void picPurecall()
{
    // Thrown by base slots that each node type must override; the message covers calls that reach
    // them while the object is being destroyed.
    throw new vbEsys(E_ABORT, "PICflorvane: Object of called method is in destruction (purecall)");
}

picNodePtr picNodeOf(IUnknown* node)
{
    return picNodeQIPtr(node, false);
}

bool picIsInTree(const IguiTreeNode* root, picNode* node)
{
    // A node being destroyed is never counted as in the tree. Only ancestors are compared, so a
    // node is not in a tree rooted at itself.
    if (node->IsInDestruction())
        return false;
    guiTreeNodeRef at(static_cast<IguiTreeNode*>(node));
    for (guiTreeNodeRef above; at->GetParent(1, &above); at = above)
        if (above.Get() == root)
            return true;
    return false;
}

bool picNodeWeakPart::Set(picNode* node)
{
    // A null node is passed on as a null tree node; the result is whether the part is attached
    // afterwards.
    attach(node ? static_cast<IguiTreeNode*>(node) : nullptr, false);
    return IsAttached();
}

// ---------------------------------------------------------------------------------------------

picNode::picNode()
{
    m_menuStamp = nextCount(g_menuChangeCount);
    m_displayStamp = nextCount(g_displayChangeCount);
    // Work and done start equal, so a new node has no pending work until touched.
    m_workStamp = m_doneStamp = nextCount(g_workChangeCount);
}

picNode::~picNode() = default;

void picNode::onDestruction(bool bExplicit)
{
    // The page owner is cleared before the base's destruction runs.
    setLocked(m_pageOwner, nullptr);
    Base::onDestruction(bExplicit);
}

bool picNode::GetInterface(const GUID& iid, void** ppv)
{
    if (iid == IID_IpicNode) {
        *ppv = this;
        return true;
    }
    return Base::GetInterface(iid, ppv);
}

uint64_t picNode::GetMenuStamp() const { return locked(m_menuStamp); }
uint64_t picNode::GetDisplayStamp() const { return locked(m_displayStamp); }
uint64_t picNode::GetWorkStamp() const { return locked(m_workStamp); }
uint64_t picNode::GetDoneStamp() const { return locked(m_doneStamp); }

sIpicMainWnd* picNode::GetPageOwner() const { return locked(m_pageOwner); }
vbString picNode::GetImportPath() const { return locked(m_importPath); }
vbString picNode::GetExportPath() const { return locked(m_exportPath); }
void picNode::SetImportPath(const vbString& path) { setStored(m_importPath, path); }
void picNode::SetExportPath(const vbString& path) { setStored(m_exportPath, path); }

void picNode::TellStoredChange() { picNotifyMainStoredChange(); }

void picNode::MarkLoaded() { SetLoadState(true, true); }

vbString picNode::MakeId(const char* prefix) const
{
    // Example: prefix 'flt-' with display stamp 42 gives 'flt-42'; the stamp is read at call time,
    // so an id made in a constructor uses the stamp from construction.
    return vbString(prefix) + vbString(static_cast<unsigned long long>(GetDisplayStamp()));
}

// --- slots ---

vbString picNode::Describe() { return GetTypeName() + " '" + GetText() + "'"; }

bool picNode::CreateChildOfType(const vbString&, picNodePtr*, bool) { picPurecall(); }

void picNode::CopyFrom(picNode* source)
{
    CopyValues(source);
    guiTreeNodePtr child;
    // Each child is recreated from its type name, throwing on failure; it keeps its name, is
    // added, then is copied recursively and marked loaded.
    for (int i = 1; source->GetChild(i, &child); ++i) {
        picNodePtr original = picNodeQIPtr(static_cast<IguiTreeNode*>(child.Get()), true);
        picNodePtr copy;
        CreateChildOfType(original->GetTypeName(), &copy, true);
        copy->SetName(original->GetName());
        AddChild(copy, 0);
        copy->CopyFrom(original);
        copy->MarkLoaded();
    }
}

void picNode::CloneUnder(picNode* parent, picNodePtr* out)
{
    picNodePtr made;
    parent->CreateChildOfType(GetTypeName(), &made, true);
    *out = made;
    made->CopyFrom(this);
}

bool picNode::FindChildByText(const vbString& text, picNodePtr* out)
{
    guiTreeNodePtr child;
    for (int i = 1; GetChild(i, &child); ++i) {
        // Matching ignores case; the first match wins, and out may be null to only test whether
        // one exists.
        if (child->GetText().CompareNoCase(text) != 0)
            continue;
        if (out)
            *out = picNodeOf(static_cast<IguiTreeNode*>(child.Get()));
        return true;
    }
    return false;
}

bool picNode::UpdateWalk(sIpicMainWnd* wnd)
{
    bool quit = false;
    // Pending events are drained first; a quit request stops the walk with false.
    while (vbDoOneEvent(&quit)) {
    }
    if (quit)
        return false;
    vbSectLock lock(m_pLock);
    if (m_workStamp != m_doneStamp) {
        // Done is set to the work stamp before StartWork runs with the lock released, so a touch
        // during the work gives a new stamp that the next walk picks up. A false from StartWork or
        // from any child ends the whole walk at once.
        m_doneStamp = m_workStamp;
        lock.Unlock();
        if (!StartWork(wnd))
            return false;
    }
    lock.Unlock();
    guiTreeNodePtr child;
    for (int i = 1; GetChild(i, &child); ++i) {
        picNodePtr node = picNodeQIPtr(static_cast<IguiTreeNode*>(child.Get()), true);
        if (!node->UpdateWalk(wnd))
            return false;
    }
    return true;
}

void picNode::CollectFilters(picFilterList&) {}

bool picNode::StartWork(sIpicMainWnd*) { return true; }

void picNode::CopyValues(picNode* source) { SetText(source->GetText() + " (COPY)"); }

vbString picNode::GetTypeName() { picPurecall(); }

vbString picNode::GetDisplayName() { picPurecall(); }

bool picNode::CanHoldChildren() { return true; }

void picNode::GetMenuMarkup(sIpicMainWnd*, vbString&) { picPurecall(); }

void picNode::DropPropertyPage() { setLocked(m_pageOwner, nullptr); }

void picNode::TouchMenu()
{
    vbSectLock lock(m_pLock);
    m_menuStamp = nextCount(g_menuChangeCount);
}

void picNode::TouchDisplay()
{
    vbSectLock lock(m_pLock);
    m_displayStamp = nextCount(g_displayChangeCount);
}

void picNode::OnTextChanged() {}

void picNode::TouchWork(sIpicMainWnd* wnd, bool)
{
    {
        vbSectLock lock(m_pLock);
        // The stamp changes under the node lock, and the window is told afterwards, outside it;
        // with no window the main one is notified.
        m_workStamp = nextCount(g_workChangeCount);
    }
    if (wnd)
        wnd->notifyChange();
    else
        picNotifyMainChange();
}
