/*
 * Writes and reads the project file: a 64-byte header, a run of node records ended by -1, then an
 * optional section of embedded image files. Export writes the header with zero offsets, writes
 * each record through the node's WriteTree (which fills the context's file list), appends the
 * listed files, then seeks back and rewrites the header with the real offsets. Import checks the
 * header and extracts the embedded files first, so the records' file references can be mapped to
 * extracted paths. It then reads every record, settling name clashes with the user. Content read
 * for a replaced node is copied into it only after the whole file was read.
 */
#include "picProjectFile.h"

#include "file/picFileContext.h"
#include "picFileReplace.h"
#include "picMainWnd.h"
#include "picNode.h"

#include "vbEngine.h"
#include "vbException.h"
#include "vbExceptionReport.h"
#include "vbFileStream.h"
#include "vbFileTools.h"
#include "vbSecurity.h"

#include "plat/msgbox.h"
#include "plat/shell.h"

#include <cstring>
#include <vector>

namespace {

using FilePtr = vbRefPtr<vbFileStream, &IID_vbFileStream>;

// {A62F2C05-F0BA-4892-9C34-F1E36948F2A1}
constexpr GUID kFileClass = {0xA62F2C05, 0xF0BA, 0x4892, {0x9C, 0x34, 0xF1, 0xE3, 0x69, 0x48, 0xF2, 0xA1}};
// 16 bytes of class GUID, four 32-bit values (16 bytes) and 32 zero bytes make up the 64 bytes
// that writeHeader emits and checkHeader requires.
constexpr uint32_t kHeaderSize = 64;
constexpr DWORD kCopyBlock = 1 << 16;
constexpr DWORD kCompareBlock = 8192;
constexpr int kMaxCandidates = 100;

// A function-local static, so the hook exists before its first use from any translation unit.
std::function<void()>& exportFilesHook()
{
    static std::function<void()> hook;
    return hook;
}

// Called twice per export: first with zero offsets as a placeholder, then after the Seek to 0 with
// the offsets now known. Both calls emit the same 64 bytes, so the rewrite overwrites only the
// header.
void writeHeader(IvbOutputStream* out, uint32_t nodeOffset, uint32_t fileOffset)
{
    out->WriteGuid(kFileClass);
    out->WriteUlong(kHeaderSize);
    out->WriteUlong(0);
    out->WriteUlong(nodeOffset);
    out->WriteUlong(fileOffset);
    const unsigned char zeros[32] = {};
    out->Write(zeros, sizeof zeros, true);
}

void writeRecord(picFileContext& context, IvbOutputStream* out, picNode* node)
{
    // The record marker; the import loop only tests for -1, which ends the list.
    out->WriteLong(0);
    picFileContext::WriteString(out, node->GetTypeName());
    picFileContext::WriteString(out, node->GetText());
    node->WriteTree(context, out);
}

FilePtr openFile(const vbString& path, vbOpenMode om, vbAccessMode am, vbWorkMode wm)
{
    FilePtr file;
    vbFileStream::CreateObject(&file);
    if (om == vbOpenExisting) {
        file->Open(path, om, am, wm);
    } else {
        // New files get no security attributes on a 95-family system, and a null DACL otherwise.
        const vbSecurityAttr security(vbIs95os() ? vbSecurityTypeNone : vbSecurityTypeNullDacl);
        file->Open(security, path, om, am, wm);
    }
    return file;
}

// Copies in blocks of at most 64 KiB; for example, a count of 150000 goes as 65536, 65536 and
// 18928 bytes.
void copyBytes(IvbInputStream* in, IvbOutputStream* out, uint64_t count)
{
    std::vector<unsigned char> block(kCopyBlock);
    while (count) {
        const DWORD part = DWORD(count < kCopyBlock ? count : kCopyBlock);
        in->Read(block.data(), part, true);
        out->Write(block.data(), part, true);
        count -= part;
    }
}

void writeFiles(picFileContext& context, vbStream* out)
{
    const std::vector<vbString>& files = context.GetFiles();
    out->WriteLong(LONG(files.size()));
    for (const vbString& path : files) {
        FilePtr in = openFile(path, vbOpenExisting, vbAccessRead, vbShareRead);
        const uint64_t length = in->GetLongLength();
        // The length is stored as a signed 32-bit value, so larger files can't be written.
        if (length > uint64_t(INT32_MAX))
            throw new vbEuser("Image file '" + path + "' is too large for a PicFlorvane file");
        // Only the name and extension are stored, never the folder of the source file.
        picFileContext::WriteString(out, vbGetFileNameExt(path.c_str()));
        out->WriteLong(LONG(length));
        copyBytes(in.Get(), out, length);
    }
}

// --- extraction ---

// The last component of a stored name; a name that could leave the folder is refused.
vbString safeFileName(picFileContext& context, const vbString& stored)
{
    const char* bytes = stored.c_str();
    const int length = stored.GetLength();
    // A name holding a NUL byte is refused, since its C-string form would differ from the bytes
    // read.
    if (int(std::strlen(bytes)) != length)
        context.ThrowDamaged();
    // Keeps what follows the last slash or backslash: "a/b\\c.png" gives "c.png", while "dir/"
    // leaves an empty name and is refused.
    int start = 0;
    for (int i = 0; i < length; ++i)
        if (bytes[i] == '/' || bytes[i] == '\\')
            start = i + 1;
    vbString name(bytes + start, length - start);
    if (name.IsEmpty() || name == "." || name == "..")
        context.ThrowDamaged();
    return name;
}

vbString imagesFolder()
{
    vbString base;
    try {
        // A failure to find the pictures folder is dropped, and the documents folder is used
        // instead.
        base = vbGetShellFolder(CSIDL_MYPICTURES, true);
    } catch (CException* e) {
        e->Delete();
    }
    if (base.IsEmpty())
        base = vbGetShellFolder(CSIDL_PERSONAL, true);
    vbString folder = vbEndSlash(base.c_str(), false) + "PicFlorvane Images";
    vbMakeDir(folder, true);
    // extractEntry appends file names directly to this result.
    return vbEndSlash(folder.c_str(), false);
}

bool sameContent(const vbString& a, const vbString& b)
{
    try {
        FilePtr fa = openFile(a, vbOpenExisting, vbAccessRead, vbShareRead);
        FilePtr fb = openFile(b, vbOpenExisting, vbAccessRead, vbShareRead);
        if (fa->GetLongLength() != fb->GetLongLength())
            return false;
        std::vector<unsigned char> ba(kCompareBlock), bb(kCompareBlock);
        for (;;) {
            // Reads block by block with non-strict reads; both files end together when both reads
            // return 0, since the lengths already matched.
            const DWORD na = fa->Read(ba.data(), kCompareBlock, false);
            const DWORD nb = fb->Read(bb.data(), kCompareBlock, false);
            if (na != nb || std::memcmp(ba.data(), bb.data(), na) != 0)
                return false;
            if (na == 0)
                return true;
        }
    } catch (CException* e) {
        // Any file error counts as different content, so the newly extracted copy is kept.
        vbTraceException(e, true, __FILE__, __LINE__);
        return false;
    }
}

vbString extractEntry(picFileContext& context, vbFileStream* in, const vbString& folder)
{
    const vbString stored = context.ReadString(in);
    const vbString name = safeFileName(context, stored);
    const vbString stem = vbGetFileName(name.c_str());
    const vbString ext = vbGetFileExt(name.c_str(), true);
    // Tries "name", then "stem-1.ext", "stem-2.ext" and so on. If sky.png and sky-1.png exist, the
    // bytes go to sky-2.png. Past stem-100 the import is refused.
    std::vector<vbString> candidates{folder + name};
    while (vbPathExists(candidates.back().c_str())) {
        if (int(candidates.size()) > kMaxCandidates)
            throw new vbEuser("Can't create image file '" + name + "', too many files with the same name in folder '"
                + folder + "' !");
        candidates.push_back(folder + stem + "-" + vbString(static_cast<long long>(candidates.size())) + ext);
    }
    const vbString target = candidates.back();
    {
        FilePtr out = openFile(target, vbOpenCreateAlways, vbAccessBoth, vbShareExclusive);
        try {
            const int32_t length = context.ReadCount(in, 1);
            // ReadCount bounds the length by the bytes left in the file, so a damaged length can't
            // drive a long copy.
            copyBytes(in, out.Get(), uint64_t(length));
            out->Close();
        } catch (...) {
            out->Close();
            // A partly written file is deleted before the error goes on.
            vbDeleteFile(target.c_str(), false);
            throw;
        }
    }
    // If the new file equals one of the taken names it is deleted and the existing path is used,
    // so importing the same file again does not pile up copies.
    for (size_t i = 0; i + 1 < candidates.size(); ++i) {
        if (sameContent(candidates[i], target)) {
            vbDeleteFile(target.c_str(), false);
            return candidates[i];
        }
    }
    return target;
}

void extractFiles(picFileContext& context, vbFileStream* in)
{
    const vbString folder = imagesFolder();
    // The smallest entry is an empty name and a zero length: 8 bytes.
    const int32_t count = context.ReadCount(in, 8);
    std::vector<vbString> files;
    files.reserve(size_t(count));
    try {
        for (int32_t i = 0; i < count; ++i)
            files.push_back(extractEntry(context, in, folder));
    } catch (...) {
        // The files written so far are still handed to the context before the error goes on.
        context.SetExtracted(std::move(files));
        throw;
    }
    context.SetExtracted(std::move(files));
}

// --- records ---

vbString freeAlternative(picNode* target, const vbString& text)
{
    // Texts compare up to their first NUL byte: a candidate made of the whole text would match
    // the clashing node at every number.
    const vbString compared(text.c_str());
    // Returns the first free "text - k": with "Sunset - 1" taken, "Sunset" gets "Sunset - 2".
    for (long long k = 1;; ++k) {
        vbString candidate = compared + " - " + vbString(k);
        if (!target->FindChildByText(candidate, nullptr))
            return candidate;
    }
}

// A record answered "replace" is read into a node of its own; the node it replaces takes that
// content only once every record of the file was read, so that a damaged file leaves it as it was.
struct Replacement {
    picNodePtr existing;
    picNodePtr read;
};

// The node the record replaces (Yes), or null: the record is read into a new node, under the
// alternative text on No or beside a same-text node of another type.
picNodePtr settleClash(picFileContext& context, picNode* target, picNode* node, const vbString& type, vbString& text)
{
    picNodePtr existing;
    if (!target->FindChildByText(text, &existing))
        return picNodePtr();
    // Computed before the question so that the No choice can show the exact text it will use.
    const vbString alternative = freeAlternative(target, text);
    if (!existing || existing->GetTypeName() != type) {
        text = alternative;
        return picNodePtr();
    }
    const vbString fileName = vbGetFileNameExt(context.GetPath().c_str());
    const vbString kind = node->GetDisplayName();
    const vbString question = "Do you want to replace existing " + existing->GetDisplayName() + " '"
        + existing->GetText() + "' by imported " + type + " ?\nYes    -> Replace with imported " + kind
        + ".\nNo     -> Add imported " + kind + " with another name (" + alternative
        + ").\nCancel -> Abort import operation.\n";
    sIpicMainWnd* wnd = context.GetWindow();
    switch (vbMBox(wnd ? wnd->getWindow() : nullptr, question, "Import of " + fileName + "...",
        MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        return existing;
    case IDNO:
        text = alternative;
        return picNodePtr();
    // Any answer other than Yes or No, Cancel among them, aborts the whole import with E_ABORT.
    default:
        throw new vbEuser(E_ABORT, "Import of " + fileName + " aborted");
    }
}

void importRecord(picFileContext& context, picNode* target, vbFileStream* in, std::vector<Replacement>& replacements)
{
    const vbString type = context.ReadString(in);
    vbString text = context.ReadString(in);
    // The text as stored in the file, kept before settleClash may rename it, for NoteImported.
    const vbString recordText = text;
    picNodePtr made;
    if (!target->CreateChildOfType(type, &made, false) || !made)
        throw new vbEuser("You can't import " + type + " '" + text + "' in " + target->Describe()
            + " !\nThis object type is not supported here, images should be imported in projects, folders in "
              "project list, projects in folders and project list, ...");
    // A node that replaces another is not added to the target; it is queued until every record was
    // read.
    if (picNodePtr replaced = settleClash(context, target, made, type, text)) {
        // Named as the node it replaces, which the errors of its content name.
        made->SetText(replaced->GetText());
        replacements.push_back({replaced, made});
    } else {
        target->AddChild(made, 0);
        made->SetText(text);
    }
    // The node is noted before ReadTree, so that its content read below already refers to a known
    // filter.
    context.NoteImported(made, recordText);
    made->ReadTree(context, in);
    made->MarkLoaded();
}

// The replaced node keeps its place, its text and its identity (the links of projects to a
// filter, the page shown); its values and children become the ones read.
void replaceContent(picFileContext& context, const Replacement& replacement)
{
    picNode* existing = replacement.existing.Get();
    picNode* read = replacement.read.Get();
    existing->SetLoadState(false, true);
    // The old children go before the values are copied, and the read node's children are moved in
    // below.
    existing->ClearChildren();
    // CopyValues names a copy; the replaced node keeps its own text.
    const vbString text = existing->GetText();
    existing->CopyValues(read);
    existing->SetText(text);
    guiTreeNodePtr child;
    // Always takes child 1, since each removal shifts the remaining children down.
    while (read->GetChild(1, &child)) {
        read->RemoveChild(1);
        existing->AddChild(child.Get(), 0);
    }
    // From here the notes made for the read node refer to the node that stays in the tree.
    context.Rehome(read, existing);
    existing->TouchWork(nullptr, false);
    existing->Update(false);
    existing->MarkLoaded();
}

void checkHeader(picFileContext& context, vbFileStream* in, uint32_t* nodeOffset, uint32_t* fileOffset)
{
    const vbString wrong = "File '" + context.GetPath() + "' is not a PicFlorvane file";
    // Ensures the five header reads below stay within the file.
    if (in->GetLongLength() < kHeaderSize)
        throw new vbEuser(wrong);
    const GUID cls = in->ReadGuid();
    // The stored header size is read past without being checked.
    in->ReadUlong();
    const uint32_t reserved = in->ReadUlong();
    *nodeOffset = in->ReadUlong();
    *fileOffset = in->ReadUlong();
    if (reserved != 0 || std::memcmp(&cls, &kFileClass, sizeof cls) != 0 || *nodeOffset < kHeaderSize)
        throw new vbEuser(wrong);
    // A fileOffset of 0 means no file section; any other value must lie past the 64-byte header.
    if (*fileOffset >= 1 && *fileOffset <= kHeaderSize)
        throw new vbEuser(wrong + " (2)");
}

} // namespace

void picSetExportFilesHook(std::function<void()> hook) { exportFilesHook() = std::move(hook); }

void exportProjectFile(sIpicMainWnd* owner, picNode* node, const vbString& path, bool childrenOnly)
{
    picReplaceFile(path, [&](vbStream* out) {
        picFileContext context(owner, path);
        writeHeader(out, 0, 0);
        // The records start right after the placeholder header, at offset 64.
        const uint32_t nodeOffset = out->GetPosition();
        if (!childrenOnly) {
            writeRecord(context, out, node);
        } else {
            guiTreeNodePtr child;
            // Children are numbered from 1; every child must be a project node, or the export
            // fails.
            for (int i = 1; node->GetChild(i, &child); ++i) {
                picNodePtr record = picNodeOf(static_cast<IguiTreeNode*>(child.Get()));
                if (!record)
                    throw new vbEsys(E_NOINTERFACE,
                        ("exportProjectFile() : a child of " + node->Describe() + " is not a project node").c_str());
                writeRecord(context, out, record);
            }
        }
        out->WriteLong(-1);
        uint32_t fileOffset = 0;
        if (!context.GetFiles().empty()) {
            if (exportFilesHook())
                exportFilesHook()();
            // Recorded only when files were listed; a zero offset tells the import that no file
            // section exists.
            fileOffset = out->GetPosition();
            writeFiles(context, out);
        }
        out->Seek(0, vbSeekStart);
        writeHeader(out, nodeOffset, fileOffset);
    });
}

void importProjectFile(picFileContext& context, picNode* target, const vbString& path)
{
    FilePtr in = openFile(path, vbOpenExisting, vbAccessRead, vbShareRead);
    context.SetSource(in.Get());
    // Clears any list left by an earlier import before the records refer to it.
    context.SetExtracted({});
    uint32_t nodeOffset = 0;
    uint32_t fileOffset = 0;
    checkHeader(context, in.Get(), &nodeOffset, &fileOffset);
    if (fileOffset) {
        in->Seek(LONG(fileOffset), vbSeekStart);
        extractFiles(context, in.Get());
    }
    in->Seek(LONG(nodeOffset), vbSeekStart);
    std::vector<Replacement> replacements;
    try {
        while (in->ReadLong() != -1)
            importRecord(context, target, in.Get(), replacements);
        // Runs only once every record was read without error, so a damaged file changes no
        // existing node.
        for (const Replacement& replacement : replacements)
            replaceContent(context, replacement);
    } catch (...) {
        // The read nodes of pending replacements never reach the tree, so their notes are dropped.
        for (const Replacement& replacement : replacements)
            context.Forget(replacement.read);
        // Channels read before the error are still linked to their filters.
        context.ResolveChannels(target);
        // The source stream is released when this function returns, so the context must not keep
        // pointing at it.
        context.SetSource(nullptr);
        throw;
    }
    context.ResolveChannels(target);
    context.SetSource(nullptr);
    target->Update(false);
}
