#include "picGuiImageObject.h"

#include "picAwaitedSource.h"
#include "picMainWnd.h"

#include "gui/picIncompletePictureWatch.h"
#include "gui/picProgressLine.h"
#include "gui/picWorkerLook.h"

#include "picCompressPlugType.h"
#include "picException.h"
#include "picJpegStart.h"

#include "guiProgress.h"

#include "vbException.h"
#include "vbExceptionReport.h"
#include "vbFileTools.h"

#include "plat/errors.h"
#include "plat/gdi.h"
#include "plat/time.h"

#include "vbDnCenter.h"
#include "vbDnSourceLook.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include <sys/stat.h>

namespace {

// The signal of a picture let go of for a read anew; the centre's own are 0, -1, 5 and -2.
constexpr int kPictureComing = 7;

// A file unchanged this long, by the platform clock (which tests drive), is taken as written: a
// copy still at work writes more often. Its time is no help: a copy may give the file the time of
// its source, or one ahead of ours. A copy that pauses for longer is read cut short, and read
// again once it goes on (the watch of pictures cut short).
constexpr ULONGLONG kStillForMs = 500;
constexpr std::chrono::milliseconds kStillStep(50);
// A file written to without end (a log, a recording) is read all the same after this long, in
// real time: a wait ends on a clock that stands still too.
constexpr std::chrono::seconds kStillAtMost(10);

// The file whose load the pictures' line last told of.
std::mutex g_lineLock;
vbString g_lineUrl;

// A picture plug-in that reads JPEG files is there: it takes them by their type alone.
bool jpegIsRead()
{
    int needed = -1;
    return g_picCompressPlugType.CanWorkWithType("jpg", nullptr, 0, &needed, nullptr, nullptr);
}

inline constexpr IID IID_picGuiImageLook =
    VNT_GUID(0x6A1D3E52, 0x94B7, 0x4C0E, 0x8F, 0x21, 0x5D, 0x33, 0xC7, 0x0A, 0x19, 0xE4);

// A read that failed with one of these system errors met its file as it stands: nothing at the
// path, or nothing this user may read. Any other (an I/O error, no file handle or memory left)
// tells nothing of the file, which may be read whole the next time.
bool fileExplains(ULONG hr)
{
    if ((hr & 0xFFFF0000u) != 0x80070000u)
        return false;
    switch (hr & 0xFFFFu) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_CANT_RESOLVE_FILENAME:
        return true;
    default:
        return false;
    }
}

// A failure of the system's family is a heap object that its catcher deletes.
void dropFailure(const std::exception_ptr& failure)
{
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (CException* e) {
        e->Delete();
    }
}

} // namespace

// Looks at a picture's file on a download worker: a share that no longer answers holds whoever
// looks at its files, and the window's thread must never be held.
class picGuiImageObject::Look : public picWorkerLook {
public:
    explicit Look(picGuiImageObject* picture) : picWorkerLook(picture->GetUrl()), m_picture(picture) {}

    static const GUID& DnClassId() { return IID_picGuiImageLook; }
    const GUID& GetClsId() const override { return IID_picGuiImageLook; }

    // Still follows its picture.
    bool Serves() { return m_picture.IsAttached(); }

    // A look queued serves the request, and one at work looks once more. False when the look
    // is ending its work, too late to look again: another is to serve the request. Asked, the
    // picture is wanted; otherwise only whether its file changed is.
    bool Ask(vbDnPriority priority, bool asked)
    {
        {
            vbSectLock lock(m_pLock);
            m_priority = priority;
            m_asked = m_asked || asked;
            if (m_looking) {
                m_again = true;
                return true;
            }
        }
        ResetLoaded();
        vbDnAsk(static_cast<IvbDnObject*>(this), vbDnLoad, nullptr, priority, false);
        return IsDnOpAsked() || !IsDnOpInWork();
    }

    bool DoDnOp(vbDnData*, vbDnOp op, const vbString&) override
    {
        vbRefPtr<picGuiImageObject, &IID_picGuiImageObject> picture;
        if (op != vbDnLoad || !m_picture.GetRefPtr(&picture))
            return true;
        for (;;) {
            vbDnPriority priority = vbDnPriority1;
            bool asked = false;
            {
                vbSectLock lock(m_pLock);
                m_looking = true;
                m_again = false;
                priority = m_priority;
                asked = std::exchange(m_asked, false);
            }
            picture->look(priority, asked);
            vbSectLock lock(m_pLock);
            if (!m_again) {
                m_looking = false;
                return true;
            }
        }
    }

private:
    // Not counted: the picture holds its look, which lets go of it as it goes.
    vbObsPtr<picGuiImageObject, &IID_picGuiImageObject> m_picture;
    vbDnPriority m_priority = vbDnPriority1;
    // At work in DoDnOp, and asked meanwhile.
    bool m_looking = false;
    bool m_again = false;
    // Someone asked for the picture since the last look began, not only the watch.
    bool m_asked = false;
};

picGuiImageObject::picGuiImageObject(const vbString& url, int64_t key) : vbTdnObject(url, key) {}

picGuiImageObject::~picGuiImageObject() = default;

bool picGuiImageObject::GetInterface(const GUID& iid, void** ppv)
{
    if (iid == IID_picGuiImageObject) {
        *ppv = this;
        return true;
    }
    return vbTdnObject::GetInterface(iid, ppv);
}

DWORD picGuiImageObject::GetMemSizeForCache() const
{
    picSize size;
    if (!GetBitmapSize(&size))
        return 1024;
    return static_cast<DWORD>(static_cast<int64_t>(size.cx) * size.cy / 1024);
}

bool picGuiImageObject::LoadFromRes(vbDnData*, const char*, const char*, HINSTANCE) { return false; }

bool picGuiImageObject::LoadFromFile(vbDnData*, const vbString&) { return false; }

bool picGuiImageObject::DoDnOp(vbDnData* data, vbDnOp op, const vbString&)
{
    if (op != vbDnLoad)
        return false;
    const bool hadPicture = !GetImage().IsNull();
    bool incomplete = false;
    {
        vbSectLock lock(m_pLock);
        incomplete = std::exchange(m_incomplete, false);
    }
    SetImage(nullptr);
    openLine();
    // The row may still tell how the load before ended (of this file or another): from now on,
    // as the page does, it tells that the picture is coming, through a wait for a copy too.
    if (ProgressPtr cb = progress(); !cb.IsNull())
        cb->OnProgress(nullptr, 0, 0, static_cast<vbPlugStatus>(-1), "Loading");
    // And so do those who show the picture let go of (the part a paused copy had written), or
    // what kept the file from giving it whole before it changed.
    if (hadPicture || incomplete)
        SignalPtr(kPictureComing);
    vbString path;
    const bool file = vbGetFileUrl(GetUrl(), &path);
    bool follow = false;
    {
        vbSectLock lock(m_pLock);
        follow = m_follow;
    }
    if (file && follow)
        awaitStill(data, path);
    const FileStamp stamp = file ? stampOf(path) : FileStamp();
    vbSectLock lock(m_pLock);
    m_stamp = stamp;
    m_stampOfRun = true;
    ++m_loadsBegun;
    m_copyAtWork = false;
    m_bytesRefused = false;
    m_failureHeldAt = -1;
    return false;
}

void picGuiImageObject::awaitStill(vbDnData* data, const vbString& path)
{
    FileStamp seen = stampOf(path);
    // A pipe's bytes are its writer's as they come: no copy writes it.
    if (seen.stream)
        return;
    const auto begun = std::chrono::steady_clock::now();
    ULONGLONG since = GetTickCount64();
    for (;;) {
        // A stop (the picture going, the centre ending) is not held up by a file being written.
        data->CheckStop();
        std::this_thread::sleep_for(kStillStep);
        // Read before the look: a file the look finds unchanged was unchanged until then, however
        // long this thread waits for the processor between the two.
        const ULONGLONG now = GetTickCount64();
        if (const FileStamp found = stampOf(path); found != seen) {
            seen = found;
            since = now;
        }
        if (now - since >= kStillForMs || std::chrono::steady_clock::now() - begun >= kStillAtMost)
            return;
    }
}

bool picGuiImageObject::changesSoon(vbDnData* data, const vbString& path, const FileStamp& read)
{
    const ULONGLONG begun = GetTickCount64();
    const auto begunReal = std::chrono::steady_clock::now();
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (stampOf(path) != read)
            return true;
        if (now - begun >= kStillForMs || std::chrono::steady_clock::now() - begunReal >= kStillAtMost)
            return false;
        data->CheckStop();
        std::this_thread::sleep_for(kStillStep);
    }
}

void picGuiImageObject::EndDnOp(bool take)
{
    if (take) {
        {
            vbSectLock lock(m_pLock);
            m_stampOfRun = false;
        }
        vbTdnObject::EndDnOp(true);
        return;
    }
    FileStamp now, read;
    const bool file = stamps(&now, &read);
    // A load asked anew is queued only while the centre works: at its end none is to start.
    vbLock use;
    const bool working = file && g_vbDnCenter.IsNowStarted(&use);
    bool again = false;
    bool incomplete = false;
    vbDnPriority priority = vbDnPriority1;
    {
        vbSectLock lock(m_pLock);
        // A stopped load was cancelled, or its picture is going: nobody waits for the file. A
        // load that failed is not taken for part of a copy: a stop (the centre's end) fails it too.
        const bool ended = m_stampOfRun && !IsDnOpStopped();
        const bool partOfCopy = m_copyAtWork && !HasDnError();
        again = working && ended && (partOfCopy || (m_follow && now != read));
        // Whatever kept its path from giving the picture whole, the path is watched: a file that
        // comes, whole or readable, later is read then.
        incomplete = file && ended && !again && !read.stream && (HasDnError() || !m_damage.IsEmpty());
        m_incomplete = incomplete;
        m_fileExplains = incomplete && failureOfFile();
        priority = m_followPriority;
        if (again) {
            // Asked already, and not loaded: whoever waits for the picture waits for the next load.
            ResetLoaded();
            SetDnOpAsked(vbDnLoad);
        }
        m_stampOfRun = false;
        m_follow = again;
        vbTdnObject::EndDnOp(false);
    }
    if (again)
        askFollowing(priority);
    else if (incomplete)
        picIncompletePictureWatch::Watch(this);
}

bool picGuiImageObject::failureOfFile() const
{
    ULONG hr = 0;
    vbString text;
    // Damage alone is the bytes' own.
    return !GetError(hr, text) || m_bytesRefused || fileExplains(hr);
}

void picGuiImageObject::askFollowing(vbDnPriority priority)
{
    try {
        vbDnAsk(static_cast<IvbDnObject*>(this), vbDnLoad, nullptr, priority, false);
    } catch (CException* e) {
        // Not queued: the load that ended is the last, and ends with why no other came.
        SetDnOpAsked(vbDnNoOp);
        SetDnError(e);
        SetLoadedFlag();
        vbTraceException(e, true, "PicGui", __LINE__);
    }
}

void picGuiImageObject::openLine()
{
    {
        vbSectLock lock(m_pLock);
        if (m_abandoned || !m_progress.IsNull())
            return;
    }
    ProgressPtr cb;
    // Read before the strip is: the picture's lock is held while the window is told of it.
    const vbString url = GetUrl();
    picUseMainProgress([&](guiProgress* strip) {
        if (!strip)
            return;
        std::lock_guard lock(g_lineLock);
        g_lineUrl = url;
        strip->GetPlugCb(true, &cb, IID_picGuiImageObject, vbGetFileNameExt(url.c_str()),
            static_cast<vbPlugUpdateCaps>(0));
    });
    // The load's own line, which the file's node cuts as it goes.
    cb = picProgressLine::Open(url, cb);
    vbSectLock lock(m_pLock);
    if (!m_abandoned)
        m_progress = cb;
}

picGuiImageObject::ProgressPtr picGuiImageObject::takeLine()
{
    ProgressPtr cb;
    vbSectLock lock(m_pLock);
    cb = m_progress;
    m_progress.Release();
    return cb;
}

void picGuiImageObject::signalPtr(int signal)
{
    if (signal == -1) {
        ULONG hr = 0;
        vbString reason;
        GetError(hr, reason);
        reportFailure(takeLine(), reason);
    }
    vbTdnObject::signalPtr(signal);
}

void picGuiImageObject::LoadingStart(vbDnData*, int64_t size)
{
    openLine();
    {
        vbSectLock lock(m_pLock);
        m_damage.Empty();
    }
    dropFailure(std::exchange(m_refusal, nullptr));
    m_refusalOfBytes = false;
    m_refusalHeldAt = -1;
    m_expected = size;
    m_loaded = 0;
    m_ended = false;
    m_decompressor.Release();
    m_buffer.Clear();
}

void picGuiImageObject::HideLineOf(const vbString& url)
{
    if (url.IsEmpty())
        return;
    // Cut first: a load of the file that runs on would show the hidden line again.
    picProgressLine::CutAll(url);
    picUseMainProgress([&url](guiProgress* strip) {
        std::lock_guard lock(g_lineLock);
        if (!strip || g_lineUrl != url)
            return;
        g_lineUrl.Empty();
        strip->HidePlugCb(IID_picGuiImageObject);
    });
}

bool picGuiImageObject::LoadingAddBuffer(vbDnData*, const unsigned char* bytes, ULONG length)
{
    // The rest of the file (a video, a second picture, padding) is not read at all.
    if (m_ended)
        return false;
    if (length == 0)
        return true;
    // A plug-in looked at the bytes: a refusal is theirs, not that of a plug-in that could not be
    // had (none registered yet, its load timed out).
    bool looked = !m_decompressor.IsNull();
    try {
        if (looked)
            return feed(bytes, static_cast<int>(length));
        m_buffer.Add(bytes, static_cast<int>(length));
        int needed = 0;
        const vbString ext = vbGetFileExt(GetUrl().c_str(), false);
        const unsigned char* examined = static_cast<const unsigned char*>(static_cast<const void*>(m_buffer));
        // Counted before the walk: a plug-in registered meanwhile did not look at them.
        const bool readers = g_picCompressPlugType.GetSupportedType(nullptr) > 0;
        if (g_picCompressPlugType.CanWorkWithType(
                ext.c_str(), examined, m_buffer.GetLength(), &needed, &m_decompressor, nullptr)) {
            looked = true;
            const bool more = feed(examined, m_buffer.GetLength());
            m_buffer.Clear();
            return more;
        }
        if (needed > 0)
            return true;
        looked = readers;
        throwUnreadable(examined, m_buffer.GetLength(), "picGuiImageObject::LoadingAddBuffer()");
    } catch (CException* e) {
        // No further byte is read: the load's end tells whether a copy at work writes them yet.
        m_refusal = std::current_exception();
        m_refusalOfBytes = looked && !vbIsOutOfMemory(e);
        // A plug-in refused for what its module's file is refuses alike at every ask, until a
        // registration gives it its chance again.
        const LONG registrations = g_picCompressPlugType.GetRegistrationCount();
        m_refusalHeldAt = !looked && g_picCompressPlugType.RefusalHolds(e) ? registrations : -1;
        return false;
    }
}

bool picGuiImageObject::feed(const unsigned char* bytes, int length)
{
    // A decompressor answers less than it was given once the picture has ended, and takes no
    // more bytes after that.
    const ULONG taken = m_decompressor->Write(bytes, static_cast<ULONG>(length), true);
    m_ended = taken < static_cast<ULONG>(length);
    checkColours(m_decompressor, "picGuiImageObject::LoadingAddBuffer()");
    m_loaded += taken;
    // A file that grew after its size was taken (a copy at work) is read to its end all the same.
    const int64_t whole = std::max(m_expected, m_loaded);
    if (ProgressPtr cb = progress(); !cb.IsNull())
        cb->OnProgress(nullptr, static_cast<ULONG>(m_loaded), static_cast<ULONG>(whole),
            static_cast<vbPlugStatus>(-1), "Loading");
    return !m_ended;
}

void picGuiImageObject::LoadingEnd(vbDnData* data, bool ok)
{
    picDecompressorPtr decompressor = m_decompressor;
    const bool sawBytes = m_loaded > 0 || m_buffer.GetLength() > 0;
    m_decompressor.Release();
    m_buffer.Clear();
    // The line is let go whatever the end: a listener kept alive would hold up the strip's end.
    const ProgressPtr cb = takeLine();
    if (!ok) {
        // A read that broke off (the file's bytes could not be had, the load stopped).
        dropFailure(std::exchange(m_refusal, nullptr));
        reportFailure(cb, vbString());
        return;
    }
    bool copy = false;
    try {
        copy = finishUnlessCopy(data, decompressor, sawBytes);
    } catch (CException* e) {
        reportFailure(cb, vbGetMsgWithCause(e));
        throw;
    } catch (...) {
        reportFailure(cb, vbString());
        throw;
    }
    if (copy) {
        // Part of a copy at work: the load that follows brings the picture, and the line goes on
        // saying that it comes. Nobody is to see, nor assemble, the part read meanwhile.
        SetImage(nullptr);
        return;
    }
    // A picture cut short is no news for an assembly that awaits its file: it would fail again.
    if (picSize size; GetBitmapSize(&size) && GetDamage().IsEmpty())
        picAwaitedSource::Arrived(GetUrl());
    if (cb.IsNull())
        return;
    const vbString damage = GetDamage();
    if (damage.IsEmpty())
        cb->OnLoadPluginAsked(nullptr, false);
    else
        cb->OnError(nullptr, false, static_cast<LONG>(0x80004005), "Damaged file: " + damage);
}

bool picGuiImageObject::finishUnlessCopy(vbDnData* data, const picDecompressorPtr& decompressor, bool sawBytes)
{
    // Whatever kept the bytes from giving the picture (nothing written yet, too few bytes, no
    // frame yet, a header still zero) may be as far as a copy at work has got: most make their
    // file first and write it after, some give it its whole size first, and cameras put tens of
    // kilobytes before a picture's frame.
    std::exception_ptr failure = std::exchange(m_refusal, nullptr);
    bool ofBytes = m_refusalOfBytes;
    if (!failure) {
        try {
            finish(decompressor, sawBytes);
        } catch (CException* e) {
            failure = std::current_exception();
            ofBytes = !vbIsOutOfMemory(e);
        }
    }
    bool copy = false;
    try {
        copy = (failure || !GetDamage().IsEmpty()) && partOfCopy(data);
    } catch (...) {
        dropFailure(failure);
        throw;
    }
    if (!copy && failure) {
        m_bytesRefused = ofBytes;
        m_failureHeldAt = m_refusalHeldAt;
        std::rethrow_exception(failure);
    }
    dropFailure(failure);
    return copy;
}

bool picGuiImageObject::partOfCopy(vbDnData* data)
{
    vbString path;
    FileStamp read;
    {
        vbSectLock lock(m_pLock);
        // A load of the centre's, which has looked at its file.
        if (!m_stampOfRun)
            return false;
        read = m_stamp;
    }
    if (read.stream || !vbGetFileUrl(GetUrl(), &path))
        return false;
    // Until it knows, the picture is not shown as loaded: the page says it is still coming.
    const bool copy = changesSoon(data, path, read);
    vbSectLock lock(m_pLock);
    m_copyAtWork = copy;
    return copy;
}

void picGuiImageObject::finish(const picDecompressorPtr& decompressor, bool sawBytes)
{
    // Too few bytes for any plug-in's test: nothing was ever decoded. No plug-in coming later
    // reads such a file, so the centre is not to try it again as it would for a plug-in failure.
    if (decompressor.IsNull())
        throw new picEcompressUser(E_FAIL,
            "Can't read image file '" + GetUrl() + "' : "
                + (sawBytes ? "the file is too short to be a picture" : "the file is empty"),
            vbString("picGuiImageObject::LoadingEnd()"));
    vbString damage;
    if (!decompressor->EndOfData(&damage)) {
        vbSectLock lock(m_pLock);
        m_damage = damage;
    }
    checkColours(decompressor, "picGuiImageObject::LoadingEnd()");
    picImagePtr image;
    decompressor->GetOutput(&image, picReqThrow);
    SetImage(image);
}

// Pictures are drawn and assembled from grey or colour samples. The decoder hands the samples of
// a CMYK or YCCK file over as CMYK, which would show and assemble as other colours than the file's:
// such a file is refused for what it is as soon as its header is read.
void picGuiImageObject::checkColours(const picDecompressorPtr& decompressor, const char* context) const
{
    picImagePtr image;
    picBitmapPtr bitmap;
    if (!decompressor->GetOutput(&image, picReqNoThrow) || image.IsNull()
        || !image->GetBitmap(-1, &bitmap, picReqNoThrow) || bitmap.IsNull())
        return;
    const picBmpColorType type = bitmap->GetBmpType();
    if (type == picBmpGrey || type == picBmpRGB)
        return;
    throw new picEcompressUser(E_FAIL,
        "Can't read image file '" + GetUrl() + "' : "
            + (type == picBmpCMYK ? "CMYK or YCCK colour space not supported" : "colour space not supported"),
        vbString(context));
}

void picGuiImageObject::reportFailure(const ProgressPtr& cb, const vbString& reason)
{
    if (!cb.IsNull())
        cb->OnError(nullptr, false, static_cast<LONG>(0x80004005),
            reason.IsEmpty() ? vbString("Load failed") : "Load failed: " + reason);
}

void picGuiImageObject::throwUnreadable(const unsigned char* bytes, int length, const char* context) const
{
    // JPEG data that the JPEG plug-in refused by its start is no plug-in's fault: it says what it
    // does not read.
    const vbString segment = picJpegStart(bytes, length).Describe();
    if (!segment.IsEmpty() && jpegIsRead())
        throw new picEcompressUser(E_FAIL,
            "Can't read image file '" + GetUrl() + "' : JPEG file whose first segment is not read (" + segment + ")",
            vbString(context));
    throw new vbEhotPlug(
        "Can't read image file '" + GetUrl() + "' : plugin not ready, missing, or file corrupted", context);
}

vbString picGuiImageObject::GetDamage() const
{
    vbSectLock lock(m_pLock);
    return m_damage;
}

bool picGuiImageObject::ReadAnewIfChanged(vbDnPriority priority, bool asked)
{
    asked ? noteAsk() : noteLink();
    return readAnew(priority, asked);
}

void picGuiImageObject::noteAsk()
{
    vbSectLock lock(m_pLock);
    // Counted as it looked at the file: it ends with what the file gave it, however late it ends.
    const unsigned running = IsDnOpInWork() && m_stampOfRun ? 1 : 0;
    m_loadsAtAsk = std::exchange(m_loadsTaken, true) ? m_loadsBegun - running : 0;
}

void picGuiImageObject::noteLink()
{
    vbSectLock lock(m_pLock);
    m_loadsTaken = true;
}

bool picGuiImageObject::readAnew(vbDnPriority priority, bool asked)
{
    FileStamp now, read;
    const bool file = stamps(&now, &read);
    const LONG registrations = g_picCompressPlugType.GetRegistrationCount();
    bool anew = false;
    {
        vbSectLock lock(m_pLock);
        if (IsDnOpInWork()) {
            if (!file || !m_stampOfRun || now == read)
                return true;
            // Written over as it is read (a copy at work): read again once the running load ends.
            if (now.inode == read.inode && now.device == read.device) {
                m_follow = true;
                m_followPriority = priority;
                return true;
            }
            // The running load would answer with what the file no longer is (a failure to open a
            // file put back since, say), and may never answer at all (a file that never answers):
            // the object does not serve the file now under the name.
            return false;
        }
        // A path that did not give the picture whole for a cause of its file's keeps what it gave as
        // long as it stands as it was read (missing, unreadable, damaged): once it changes, it is
        // read anew. So does one refused by a plug-in whose module's own file keeps it from
        // loading, until the next registration. A cause outside it may be gone by the time someone
        // asks for the picture; the watch alone waits for the file to change.
        // A load begun since the ask (the first of the object, or one a page asked meanwhile)
        // answered it: the same ask reads no file twice.
        const bool answered = m_loadsBegun != m_loadsAtAsk;
        const bool refusalHolds = m_failureHeldAt >= 0 && m_failureHeldAt == registrations;
        const bool keptAsRead = m_incomplete && (m_fileExplains || refusalHolds || !asked || answered) && now == read;
        const bool outdated = !keptAsRead && (HasDnError() || (file && (now == FileStamp() || now != read)));
        anew = IsLoaded() && outdated;
        if (anew) {
            ResetLoaded();
            m_follow = true;
            m_followPriority = priority;
        }
    }
    if (anew)
        vbDnAsk(static_cast<IvbDnObject*>(this), vbDnLoad, nullptr, priority, false);
    // Shown again incomplete, its watch ended with its last user: the file may still come.
    else if (IsIncomplete())
        picIncompletePictureWatch::Watch(this);
    return true;
}

bool picGuiImageObject::IsIncomplete() const
{
    vbSectLock lock(m_pLock);
    return IsLoaded() && m_incomplete;
}

void picGuiImageObject::LookAnew(vbDnPriority priority)
{
    noteAsk();
    askLook(priority, true);
}

void picGuiImageObject::LookForChange(vbDnPriority priority) { askLook(priority, false); }

void picGuiImageObject::askLook(vbDnPriority priority, bool asked)
{
    vbRefPtr<IvbDnObject, &IID_IvbDnObject> look;
    {
        vbSectLock lock(m_pLock);
        // A load still to look at its file finds it as it is; an abandoned object serves nothing.
        if (m_abandoned || IsDnOpAsked() || (IsDnOpInWork() && !m_stampOfRun))
            return;
        look = m_look;
    }
    // A picture taken again from the cache was let go by its look as it was left.
    if (!look.IsNull() && static_cast<Look*>(look.Get())->Serves() && static_cast<Look*>(look.Get())->Ask(priority, asked))
        return;
    auto* made = new Look(this);
    made->Create();
    look = static_cast<IvbDnObject*>(made);
    made->Release();
    {
        vbSectLock lock(m_pLock);
        m_look = look;
    }
    static_cast<Look*>(look.Get())->Ask(priority, asked);
}

bool picGuiImageObject::IsLooking() const
{
    vbSectLock lock(m_pLock);
    return !m_look.IsNull() && (m_look->IsDnOpAsked() || m_look->IsDnOpInWork());
}

void picGuiImageObject::look(vbDnPriority priority, bool asked)
{
    if (!readAnew(priority, asked))
        Abandon();
}

bool picGuiImageObject::IsAbandoned() const
{
    vbSectLock lock(m_pLock);
    return m_abandoned;
}

void picGuiImageObject::Abandon()
{
    {
        vbSectLock lock(m_pLock);
        m_abandoned = true;
    }
    // Its line goes without a word: the load of the file now under the name tells the strip.
    takeLine();
    StopDnOp();
    vbDnCacheRemove(static_cast<IvbDnObject*>(this));
    // Those who show the picture ask anew (AskPicture), for an object of the file now under the
    // name.
    SignalPtr(-1);
}

bool picGuiImageObject::stamps(FileStamp* now, FileStamp* read) const
{
    vbString path;
    if (!vbGetFileUrl(GetUrl(), &path))
        return false;
    *now = stampOf(path);
    vbSectLock lock(m_pLock);
    *read = m_stamp;
    return true;
}

picGuiImageObject::FileStamp picGuiImageObject::stampOf(const vbString& path)
{
    FileStamp stamp;
    struct stat st {};
    int failed = 0;
    // A share that stopped answering holds a look as it holds a read.
    vbDnLookAtSource([&] { failed = ::stat(path.c_str(), &st); });
    if (failed != 0 || S_ISDIR(st.st_mode))
        return stamp;
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.stream = !S_ISREG(st.st_mode);
    if (stamp.stream)
        return stamp;
    stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    stamp.size = static_cast<int64_t>(st.st_size);
    return stamp;
}

picGuiImageObject::ProgressPtr picGuiImageObject::progress() const
{
    vbSectLock lock(m_pLock);
    return m_progress;
}

picImagePtr picGuiImageObject::GetImage() const
{
    vbSectLock lock(m_pLock);
    return m_image;
}

void picGuiImageObject::SetImage(IpicImage* image)
{
    picImagePtr dropped;
    vbSectLock lock(m_pLock);
    dropped = m_image;
    m_image = image;
}

bool picGuiImageObject::GetBitmapSize(picSize* size) const
{
    picImagePtr image = GetImage();
    if (image.IsNull() || image->GetBitmapCount() < 1 || !image->HasBitmaps())
        return false;
    *size = image->GetPixelSize(-1);
    return true;
}

bool picGuiImageObject::Render(guiDrawInfo*, CDC* dc, LONG x, LONG y, LONG cx, LONG cy, LONG xSrc, LONG ySrc,
    LONG cxSrc, LONG cySrc)
{
    if (!IsLoaded())
        return false;
    picImagePtr image = GetImage();
    picBitmapPtr bitmap;
    if (image.IsNull() || !image->GetBitmap(-1, &bitmap, picReqNoThrow) || bitmap.IsNull())
        return false;
    sIvbLock* held = nullptr;
    HBITMAP handle = bitmap->getHandle(&held);
    struct Release {
        sIvbLock* lock;
        ~Release()
        {
            if (lock)
                lock->Unlock();
        }
    } release{held};
    if (!handle)
        return false;
    HDC memory = CreateCompatibleDC(dc->GetSafeHdc());
    if (!memory)
        memory = CreateCompatibleDC(nullptr);
    if (!memory)
        throw new vbEsys("picGuiImageObject::Render() : dc failure");
    const picSize size = bitmap->GetPixelSize();
    if (cxSrc == -1)
        cxSrc = size.cx;
    if (cySrc == -1)
        cySrc = size.cy;
    HGDIOBJ previous = SelectObject(memory, handle);
    const int previousMode = SetStretchBltMode(dc->GetSafeHdc(), HALFTONE);
    StretchBlt(dc->GetSafeHdc(), x, y, cx, cy, memory, xSrc, ySrc, cxSrc, cySrc, SRCCOPY);
    SetStretchBltMode(dc->GetSafeHdc(), previousMode);
    SelectObject(memory, previous);
    DeleteDC(memory);
    return true;
}

bool picGuiImagePart::HasBitmap() const
{
    picSize size;
    return IsLoaded() && Get()->GetBitmapSize(&size);
}

picGuiImageObject* picGuiImagePart::link(vbDnPriority priority, bool pump)
{
    // Abandoned: it no longer serves the file now under the name.
    if (Get() && Get()->IsAbandoned())
        Unlink();
    // Found loaded, in the cache or linked already, or at work: an earlier load's outcome, or
    // one that may tell of a file changed since.
    if (!Get())
        vbDnAsk(static_cast<sIvbDnPtr*>(this), vbDnLoad, priority, pump, true);
    return Get();
}

void picGuiImagePart::AskPicture(vbDnPriority priority, bool pump)
{
    if (GetUrl().IsEmpty())
        return;
    // A picture plug-in whose load failed for a cause outside its file is tried again.
    g_picCompressPlugType.AskAgain();
    if (picGuiImageObject* picture = link(priority, pump))
        picture->LookAnew(priority);
}

void picGuiImagePart::AskPictureHere(vbDnPriority priority, bool asked)
{
    if (GetUrl().IsEmpty())
        return;
    picGuiImageObject* picture = link(priority, false);
    if (!picture || picture->ReadAnewIfChanged(priority, asked))
        return;
    // The file now under the name is read at once by an object of its own, on another worker;
    // whatever the running load still brings goes nowhere.
    picture->Abandon();
    Unlink();
    vbDnAsk(static_cast<sIvbDnPtr*>(this), vbDnLoad, priority, false, true);
}

void picGuiImagePart::onSignal(int code)
{
    vbDnPtrPart::onSignal(code);
    // Made only as a picGuiImagePtr.
    auto* whole = static_cast<picGuiImagePtr*>(this);
    if (m_pOwner && (code == 0 || code == -1))
        m_pOwner->onImageLoaded(whole);
    else if (m_pOwner && code == kPictureComing)
        m_pOwner->onImageComing(whole);
}
