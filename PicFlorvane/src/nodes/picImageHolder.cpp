/*
 * Keeps an image holder node's stored values, its file path, filter type and one picChannelFilter
 * per channel, each read and written under m_pLock. Channels are numbered 1 to kChannels and
 * mapped to array slots by slotOf; SetChannel tells a stored change only when a key or factor
 * differs. Loaded or coming pictures notify the page owner, and touchParents passes a work change
 * to every parent.
 */
#include "picImageHolder.h"

#include "picMainWnd.h"

#include "vbException.h"
#include "vbExceptionReport.h"

#include "plat/msgbox.h"

namespace {

int slotOf(int channel)
{
    // Channel 1 is slot 0; 0 or kChannels + 1 throws vbEsys with E_INVALIDARG before any caller
    // takes the lock.
    if (channel < 1 || channel > picImageHolder::kChannels)
        throw new vbEsys(E_INVALIDARG, "picImageHolder : bad channel " + vbString(static_cast<long long>(channel)));
    return channel - 1;
}

} // namespace

picImageHolder::picImageHolder(int filterType) : m_preview(this), m_filterType(filterType) {}

picImageHolder::~picImageHolder() = default;

void picImageHolder::onDestruction(bool bExplicit)
{
    hidePictureLine();
    Base::onDestruction(bExplicit);
}

void picImageHolder::hidePictureLine() { picGuiImageObject::HideLineOf(GetFilePath()); }

bool picImageHolder::GetInterface(const GUID& iid, void** ppv)
{
    if (iid == IID_IpicImageHolder) {
        *ppv = static_cast<picNode*>(this);
        return true;
    }
    return Base::GetInterface(iid, ppv);
}

vbString picImageHolder::GetFilePath() const
{
    vbSectLock lock(m_pLock);
    return m_path;
}

void picImageHolder::SetPath(const vbString& path) { setStored(m_path, path); }

int picImageHolder::GetFilterType() const
{
    vbSectLock lock(m_pLock);
    return m_filterType;
}

void picImageHolder::SetFilterType(int type) { setStored(m_filterType, type); }

picChannelFilter picImageHolder::GetChannel(int channel) const
{
    const int slot = slotOf(channel);
    vbSectLock lock(m_pLock);
    return m_channels[slot];
}

// The link to the filter node is not stored: only a new key or factor is a change to store.
void picImageHolder::SetChannel(int channel, const picChannelFilter& filter)
{
    const int slot = slotOf(channel);
    bool changed = false;
    {
        vbSectLock lock(m_pLock);
        picChannelFilter& kept = m_channels[slot];
        // Example: the same key with factor 100 changed to 50 is a change; the same key and factor
        // with another filter node is stored but tells nothing. TellStoredChange runs after the
        // lock is let go.
        changed = kept.GetKey() != filter.GetKey() || kept.GetFactor() != filter.GetFactor();
        kept = filter;
    }
    if (changed)
        TellStoredChange();
}

bool picImageHolder::UsesFilter(sIpicMainWnd* wnd, picNode* filter) const
{
    for (int channel = 1; channel <= kChannels; ++channel) {
        // GetChannel copies under the lock, so resolveFilterNode runs without m_pLock held; the
        // first channel resolving to filter answers true.
        picChannelFilter copy = GetChannel(channel);
        picNodePtr node;
        if (wnd->resolveFilterNode(copy, &node) && node.Get() == filter)
            return true;
    }
    return false;
}

bool picImageHolder::IsPathValid(const vbString&) { picPurecall(); }
void picImageHolder::OnPathButton() { picPurecall(); }
bool picImageHolder::IsPathEditable() { picPurecall(); }
void picImageHolder::OnPathChanged() { picPurecall(); }

bool picImageHolder::SetChecked(bool checked)
{
    // A change the base refuses answers false and touches no work.
    if (!Base::SetChecked(checked))
        return false;
    TouchWork(nullptr, true);
    return true;
}

void picImageHolder::CopyValues(picNode* source)
{
    picImageHolderQIPtr holder(static_cast<IguiTreeNode*>(source), true);
    auto* from = static_cast<picImageHolder*>(holder.Get());
    Base::CopyValues(source);
    // The base's SetChecked is called directly, so copying the checked state touches no work; each
    // differing channel tells its own stored change.
    Base::SetChecked(from->IsChecked());
    SetFilterType(from->GetFilterType());
    for (int channel = 1; channel <= kChannels; ++channel)
        SetChannel(channel, from->GetChannel(channel));
    SetPath(from->GetFilePath());
}

void picImageHolder::OnMenuCommand(sIpicMainWnd* wnd, const vbString& command)
{
    if (command == "View")
        wnd->showImageView(this);
    else
        Base::OnMenuCommand(wnd, command);
}

void picImageHolder::touchParents(sIpicMainWnd* wnd)
{
    for (const picNodePtr& parent : parentNodes())
        parent->TouchWork(wnd, false);
}

std::vector<picNodePtr> picImageHolder::parentNodes() const
{
    std::vector<picNodePtr> parents;
    guiTreeNodePtr parent;
    // Parents are counted from 1 and gathered first, so TouchWork runs on each only after
    // GetParent's walk is over.
    for (int i = 1; GetParent(i, &parent); ++i)
        parents.push_back(picNodeQIPtr(static_cast<IguiTreeNode*>(parent.Get()), true));
    return parents;
}

sIpicMainWnd* picImageHolder::mainWnd() const
{
    sIpicMainWnd* wnd = GetPageOwner();
    return wnd ? wnd : picGetMainWnd();
}

void picImageHolder::onImageLoaded(picGuiImagePtr*)
{
    picNotifyPageOwner(this);
}

void picImageHolder::onImageComing(picGuiImagePtr*)
{
    picNotifyPageOwner(this);
}
