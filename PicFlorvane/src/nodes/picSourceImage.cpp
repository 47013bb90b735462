#include "picSourceImage.h"

#include "picFileLooks.h"
#include "picMainWnd.h"

#include "vbException.h"
#include "vbFileTools.h"

picSourceImage::picSourceImage() : Base(kMonochrome)
{
    SetName(MakeId("img-"));
    SetText("New image");
    SetIcon("res:image");
    SetHint("Image to assembly");
    SetVisible(true);
    SetType(guiNodeType_Check);
    picNode::SetChecked(true);
}

picNodePtr picSourceImage::Make()
{
    auto* made = new picSourceImage();
    picNodePtr held(made);
    made->Release();
    made->Create();
    return held;
}

bool picSourceImage::GetInterface(const GUID& iid, void** ppv)
{
    if (iid == IID_IpicSourceImage) {
        *ppv = static_cast<picNode*>(this);
        return true;
    }
    return Base::GetInterface(iid, ppv);
}

bool picSourceImage::CreateChildOfType(const vbString& type, picNodePtr*, bool bThrow)
{
    if (bThrow)
        throw new vbEapp("In image, can't create node of type: " + type + ", type is unknown or has no meaning here");
    return false;
}

void picSourceImage::TouchWork(sIpicMainWnd* wnd, bool force)
{
    if (!force && !IsChecked())
        return;
    touchParents(wnd);
}

void picSourceImage::CollectRemovalWork(sIpicMainWnd*, std::vector<picNodePtr>& out)
{
    if (!IsChecked())
        return;
    const std::vector<picNodePtr> parents = parentNodes();
    out.insert(out.end(), parents.begin(), parents.end());
}

bool picSourceImage::IsPathValid(const vbString& path)
{
    return picFileLooks::Look(path) != picFileLooks::Seen::Absent;
}

bool picSourceImage::IsPathEditable() { return true; }

void picSourceImage::OnPathButton()
{
    sIpicMainWnd* wnd = mainWnd();
    vbString file = GetFilePath();
    if (!wnd || !wnd->chooseImageToOpen(file, "Choose an image to load for assembly operation..."))
        return;
    SetPath(file);
    showPath(file);
    OnPathChanged();
}

// The result made from the former file goes with it: the project's work is made again from the
// new one, and the page stops telling how the former one failed. The window is told at once, for
// the view of this image: a picture loaded before is there already, and no arrival tells of it.
void picSourceImage::OnPathChanged()
{
    TouchWork(mainWnd(), false);
    const vbString path = GetFilePath();
    if (!m_preview.tcGetHwnd() || !IsPathValid(path))
        return;
    loadPreview(path);
    m_preview.Invalidate(FALSE);
    setStatus(statusText());
    picNotifyPageOwner(this);
}

void picSourceImage::SetSourceFile(const vbString& file)
{
    SetPath(file);
    SetText(vbGetFileName(file.c_str()));
}

void picSourceImage::DropPropertyPage()
{
    emptyPreview();
    Base::DropPropertyPage();
}

// --- menu ---

void picSourceImage::GetMenuMarkup(sIpicMainWnd* wnd, vbString& markup)
{
    const vbString path = GetFilePath();
    if (!path.IsEmpty() && IsPathValid(path))
        markup += "\n<item name='View' icon='res:view' text='View image in new window'/>";
    AppendSharedMenu(wnd, markup);
    markup += "\n<sep/>\n<item name='Delete' icon='res:delete' text='Delete image'/>";
}

void picSourceImage::OnMenuCommand(sIpicMainWnd* wnd, const vbString& command)
{
    if (command == "Delete")
        deleteAfterQuestion(wnd, "Do you want to delete image '" + GetText() + "' ?");
    else
        Base::OnMenuCommand(wnd, command);
}

// --- page ---

void picSourceImage::BuildPropertyPage(sIpicMainWnd* wnd, guiContainer* page, CRect& rect, bool relayout)
{
    Base::BuildPropertyPage(wnd, page, rect, relayout);
    placePreview(page, rect, GetDisplayName() + " preview");
    // A missing file is asked too, so that the strip's row of its last read says it failed, as
    // the page does. A refresh asks only where the preview has nothing of the path yet, not again
    // after each answer.
    const vbString path = GetFilePath();
    if (!path.IsEmpty() && (!relayout || !previewHas(path)))
        loadPreview(path);
    setStatus(statusText());
}

vbString picSourceImage::statusText()
{
    vbString text;
    if (previewSizeText(&text))
        return text;
    const vbString path = GetFilePath();
    if (path.IsEmpty())
        return "Image not specified...";
    // A load that ended in failure, or one that can never start, would otherwise say it is still
    // loading for as long as the program runs.
    text = WhyNoPicture();
    return text.IsEmpty() ? vbString("Loading image...") : text;
}

// A missing file is said as such, before the read that it makes fail, once a worker found it so.
vbString picSourceImage::WhyNoPicture()
{
    const vbString path = GetFilePath();
    if (!path.IsEmpty() && !IsPathValid(path))
        return "Load failed: can't find file '" + path + "'";
    return Base::WhyNoPicture();
}
