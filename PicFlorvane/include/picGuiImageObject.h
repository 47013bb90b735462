#pragma once

// A picture fetched by the download centre: the file's bytes are streamed through the picture
// plug-in that recognises them into an image, which the object then draws. Its pointer tells an
// owner when the picture has arrived.

#include "picItf.h"

#include "vbData.h"
#include "vbDnObject.h"
#include "vbHotPlugItf.h"

#include "plat/afxgdi.h"
#include "plat/types.h"

#include <exception>

class guiDrawInfo;
class picGuiImagePart;
using picGuiImagePtr = vbWhole<picGuiImagePart>;

inline constexpr IID IID_picGuiImageObject =
    VNT_GUID(0x4E198CFD, 0x3CDF, 0x4024, 0xAD, 0x75, 0x0B, 0x80, 0x0B, 0x86, 0x7C, 0x7E);

class picGuiImageObject : public vbTdnObject<vbObject> {
public:
    picGuiImageObject(const vbString& url, int64_t key);
    ~picGuiImageObject() override;

    static const GUID& DnClassId() { return IID_picGuiImageObject; }

    using vbTdnObject::GetInterface;
    bool GetInterface(const GUID& iid, void** ppv) override;
    const GUID& GetClsId() const override { return IID_picGuiImageObject; }

    DWORD GetMemSizeForCache() const override;
    // The centre reads the bytes and streams them in.
    bool LoadFromRes(vbDnData* data, const char* name, const char* type, HINSTANCE module) override;
    bool LoadFromFile(vbDnData* data, const vbString& path) override;
    void LoadingStart(vbDnData* data, int64_t size) override;
    bool LoadingAddBuffer(vbDnData* data, const unsigned char* bytes, ULONG length) override;
    void LoadingEnd(vbDnData* data, bool ok) override;

    // A load lets go of the picture read before and opens its line on the strip before the file
    // is opened: a file that cannot be opened is told there too, and leaves no picture. The
    // centre runs the load itself.
    bool DoDnOp(vbDnData* data, vbDnOp op, const vbString& url) override;
    // A load taken up has not looked at its file yet: the stamp of the one before is not its. A
    // load that ends told what its file no longer is (its file changed as it followed it, or it
    // read only in part a file that changed as it was read or a moment after: a copy at work) is
    // followed by a read of the file as it is now.
    void EndDnOp(bool take) override;

    // Stretches the source rectangle of the main bitmap (-1 sizes: the bitmap's own) onto the
    // target; false when there is nothing to draw.
    bool Render(guiDrawInfo* info, CDC* dc, LONG x, LONG y, LONG cx, LONG cy, LONG xSrc, LONG ySrc, LONG cxSrc,
        LONG cySrc);

    // The image, read and replaced under the object's lock.
    picImagePtr GetImage() const;
    void SetImage(IpicImage* image);
    // The pixel size of the main bitmap; false without one.
    bool GetBitmapSize(picSize* size) const;
    // What was wrong with a file that loaded only as far as its data could be read (an early
    // end, corrupt data); empty for a whole file.
    vbString GetDamage() const;
    // The last read of its path did not give the picture whole, whatever kept it from it (a file
    // missing, unreadable, empty, refused, or read only in part), and was no part of a copy at
    // work. Such a picture is watched while it is used (picIncompletePictureWatch): the file may
    // come, whole, later, and it is read again once it has changed and stood still.
    bool IsIncomplete() const;
    // Reads the file anew when the picture tells nothing of it as it is now: loaded from a read
    // that failed for a cause outside its file (an I/O error, no file handle or memory left, a
    // plug-in not ready), or from a file that is gone or is no longer the one read (written over,
    // replaced under its name, its mode changed), it is read at once; one its file did not give
    // whole for a cause of the file's own (none at the path, not readable for this user, empty,
    // its bytes refused or damaged) is not read while its path stands as it was read, and is
    // watched (IsIncomplete). The caller
    // never waits for a read: the new load follows its file, read only
    // once the file stands still (a copy ended), as does the running load's once it ends when
    // its file is written over. False when the running load reads a file replaced since it
    // looked at it (another file under the name, or none): the object cannot serve the file as
    // it is now. A pipe or a device is the one read as long as it is there. The file is looked
    // at on the calling thread, which a share that no longer answers holds: a worker's, never
    // the window's. Not asked, the caller follows a read that answered someone else's ask (an
    // assembly made again as the picture came): what that read gave stands unless the file
    // changed since.
    bool ReadAnewIfChanged(vbDnPriority priority, bool asked);
    // ReadAnewIfChanged on a download worker, for the window's thread, which never touches the
    // file: the picture shows as a worker last found it meanwhile. A running load found reading a
    // file replaced since is abandoned, and those who show the picture hear it.
    void LookAnew(vbDnPriority priority);
    // The watch's look (picIncompletePictureWatch): as LookAnew, but nobody asked for the picture,
    // so that an incomplete one is read anew only once its file has changed, whatever kept the
    // last read from the picture.
    void LookForChange(vbDnPriority priority);
    // The look LookAnew asked has not ended: it may yet read the file anew.
    bool IsLooking() const;
    // The object no longer serves its file (replaced under a running load): its running load is
    // stopped and tells nothing more, and the cache lets it go, so that a new request makes a new
    // object. Those who show the picture are told, as of a load that failed.
    void Abandon();
    bool IsAbandoned() const;

    // Every picture tells of its load on one line of the main window's strip, the last one's:
    // the line goes when it tells of the file at url, whose node is going, and the loads of that
    // file at work tell it nothing more.
    static void HideLineOf(const vbString& url);

protected:
    // A load that ended failed before any of its bytes came (a file that could not be opened)
    // tells its line here, as LoadingEnd does for the others.
    void signalPtr(int signal) override;

private:
    using ProgressPtr = vbRefPtr<IvbHotPlugCb, &IID_IvbHotPlugCb>;
    class Look;

    // What tells a file from another one under the same name; all zero where there is none.
    struct FileStamp {
        int64_t modifiedNs = 0;
        // The time of the last change of its metadata: a mode or an owner changed makes a file
        // that could not be read readable.
        int64_t changedNs = 0;
        int64_t size = 0;
        uint64_t inode = 0;
        uint64_t device = 0;
        // A pipe or a device: its bytes are read as they come, and its time and size tell
        // nothing of which one it is.
        bool stream = false;
        bool operator==(const FileStamp&) const = default;
    };
    // The stamp of the file at path now.
    static FileStamp stampOf(const vbString& path);
    // The stamp of the object's file now, and the one its last load found; false for a URL that
    // names no file.
    bool stamps(FileStamp* now, FileStamp* read) const;
    // Waits, on the loading thread, until the file at path has stood still for a while: a copy
    // at work changes its size or time more often, whatever the time it gives the file.
    static void awaitStill(vbDnData* data, const vbString& path);
    // The file at path changes from what the load read, within the while a copy at work takes
    // between two of its writes.
    static bool changesSoon(vbDnData* data, const vbString& path, const FileStamp& read);
    // The picture of the bytes read, unless they did not give it whole (a refusal as they came or
    // at their end, damage) as part of a copy at work (true): the load that follows reads the
    // copy's end. Otherwise what kept the picture from being whole stands: a refusal is thrown.
    bool finishUnlessCopy(vbDnData* data, const picDecompressorPtr& decompressor, bool sawBytes);
    // After a read that did not give the picture whole: whether it was part of a copy at work.
    bool partOfCopy(vbDnData* data);
    // ReadAnewIfChanged, asked for the picture or only watching its file.
    bool readAnew(vbDnPriority priority, bool asked);
    // Someone asks for the picture: a load begun from now on, or one at work that has looked at
    // the file already, answers the ask.
    void noteAsk();
    // Whoever links to the picture without asking for it (an assembly following a read) made
    // it, or found it: its loads so far answer no later ask.
    void noteLink();
    // A look on a worker, asked for or not.
    void askLook(vbDnPriority priority, bool asked);
    // What a look on a worker found: the file read anew, or the object abandoned.
    void look(vbDnPriority priority, bool asked);
    // The ended load's failure, or its damage, lies in its file as the load found it.
    bool failureOfFile() const;
    // Queues the load that follows one which ended telling what its file no longer is.
    void askFollowing(vbDnPriority priority);

    // The load's line, opened once per load.
    void openLine();
    // The load's line, let go.
    ProgressPtr takeLine();

    // Into the decompressor, which the first bytes choose; false once it has the picture's end.
    bool feed(const unsigned char* bytes, int length);
    // Refuses the first bytes that no plug-in takes.
    [[noreturn]] void throwUnreadable(const unsigned char* bytes, int length, const char* context) const;
    // Refuses a picture, once its header is read, whose samples are neither grey nor colour.
    void checkColours(const picDecompressorPtr& decompressor, const char* context) const;
    // The image of the file's last bytes, with what was wrong with them.
    void finish(const picDecompressorPtr& decompressor, bool sawBytes);
    static void reportFailure(const ProgressPtr& cb, const vbString& reason);
    ProgressPtr progress() const;

    picDecompressorPtr m_decompressor;
    vbData m_buffer;
    int64_t m_expected = 0;
    int64_t m_loaded = 0;
    // The decompressor took the picture's end: whatever follows in the file is not the picture's.
    bool m_ended = false;
    ProgressPtr m_progress;
    picImagePtr m_image;
    vbString m_damage;
    // The plug-in refused the bytes as they came. They may be as far as a copy that gave the file
    // its whole size first has written it: thrown at the load's end unless such a copy goes on.
    std::exception_ptr m_refusal;
    // m_refusal judges the bytes: a plug-in looked at them.
    bool m_refusalOfBytes = false;
    // m_refusal is that of a plug-in whose module's own file keeps it from loading: what the
    // picture plug type's registration count was before it, which the refusal holds until it moves;
    // -1 for any other.
    LONG m_refusalHeldAt = -1;
    // The file as a load found it before opening it: a file changed after is read again, one
    // changed in between is read once more than needed, never taken as read.
    FileStamp m_stamp;
    // m_stamp is the running load's own: it has looked at the file.
    bool m_stampOfRun = false;
    // The picture follows its file: its load waits for the file to stand still, and a file that
    // changed while it was read is read once more.
    bool m_follow = false;
    // The priority of the last request that asked for the file anew, the loads' that follow it.
    vbDnPriority m_followPriority = vbDnPriority1;
    // Abandon was called: no load opens a line any more.
    bool m_abandoned = false;
    // The load's bytes did not give the picture whole, and its file changed as it was read or a
    // moment after: a copy at work, whose end a further load reads.
    bool m_copyAtWork = false;
    // IsIncomplete, once the load has ended.
    bool m_incomplete = false;
    // What kept the last load from giving the picture whole lies in its file: read again while
    // the file stands as it was, it would give the same.
    bool m_fileExplains = false;
    // Loads begun, and those that cannot answer the last ask (none at the first, when nobody
    // linked to the object without asking: the loads that made the object answer it). One begun
    // since answers the ask: it is not read again for it.
    unsigned m_loadsBegun = 0;
    unsigned m_loadsAtAsk = 0;
    // An ask, or a link that asks nothing, has taken the loads begun so far for its own.
    bool m_loadsTaken = false;
    // The failure the running load ends with is its bytes' own refusal, not that of a plug-in
    // that could not look at them or of memory running out.
    bool m_bytesRefused = false;
    // The failure the running load ends with is such a plug-in's refusal (see m_refusalHeldAt).
    LONG m_failureHeldAt = -1;
    // The look at the file on a worker, made at the first request that needs one.
    vbRefPtr<IvbDnObject, &IID_IvbDnObject> m_look;
};

// Told when the picture object of a pointer has finished loading, on the loading thread.
class cbIpicImageLoaded {
public:
    virtual void onImageLoaded(picGuiImagePtr* ptr) = 0;
    // Told, on the loading thread, when the object lets go of the picture it had to read its file
    // anew (a copy that went on, a file changed): those who show it say that it is coming, as the
    // strip's row does, rather than what the picture let go of was.
    virtual void onImageComing(picGuiImagePtr*) {}

protected:
    cbIpicImageLoaded() = default;
    cbIpicImageLoaded(const cbIpicImageLoaded&) = default;
    cbIpicImageLoaded& operator=(const cbIpicImageLoaded&) = default;
    ~cbIpicImageLoaded() = default;
};

// The picture pointer's part: a user keeps a picGuiImagePtr.
class picGuiImagePart : public vbDnPtrPart<picGuiImageObject, &IID_picGuiImageObject> {
public:
    using Base = vbDnPtrPart<picGuiImageObject, &IID_picGuiImageObject>;

    explicit picGuiImagePart(vbWholeKey key, cbIpicImageLoaded* owner = nullptr) : Base(key), m_pOwner(owner) {}
    // A copy shares the other's picture and owner.
    picGuiImagePart(vbWholeKey key, const picGuiImagePart& o) : Base(key, o), m_pOwner(o.m_pOwner) {}

    // Loaded and holding a main bitmap.
    bool HasBitmap() const;
    // Asks the download centre for the picture of the pointer's file, as AskLoad does. A picture
    // found telling nothing of its file as it is now (ReadAnewIfChanged), cached or linked
    // already, is read again, so that all who show it hear how it is; one whose running load
    // reads a file replaced since is let go for a new object of the file now under the name.
    // The calling thread never touches the file (LookAnew): the window's may call it.
    void AskPicture(vbDnPriority priority, bool pump);
    // As AskPicture, looking at the file on the calling thread, a download worker's; asked as
    // ReadAnewIfChanged says.
    void AskPictureHere(vbDnPriority priority, bool asked);

protected:
    void onSignal(int code) override;

private:
    // The object of the pointer's file, linked or asked for.
    picGuiImageObject* link(vbDnPriority priority, bool pump);

    cbIpicImageLoaded* m_pOwner;
};
