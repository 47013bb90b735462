/*
 * Keeps a picture's pixels in a top-down DIB section and answers the IpicBitmap calls on it. The
 * format fields (size, colour type, depth, row length) and the section's handle and pixel pointer
 * are read and changed under m_pLock. Every format change goes through reformat: it leaves an
 * unchanged format alone, refuses to keep pixels across a change (convert always throws) and
 * otherwise builds a fresh section in create. GetBitmapRow and getHandle hand out pointers into
 * the section, and through RowLock they can leave the lock held in a caller's holder, so those
 * pointers stay usable until the caller unlocks. Failures are thrown as picEcompress carrying an
 * HRESULT, a message and a formatted context.
 */
#include "picBitmap.h"

#include "picCreate.h"

#include "VantPicture.h"

#include "plat/bitmap.h"
#include "plat/errors.h"
#include "plat/gdi.h"
#include "plat/paint.h"

#include <cstdarg>
#include <cstring>

// The identity GetInterface answers with the object's vbObject pointer; the tests compare it
// against the pointer given for IID_IvbObject.
const IID IID_picBitmap = {0xA9B14FC7, 0x9251, 0x499C, {0xBE, 0xCE, 0xE1, 0xBA, 0xD6, 0xED, 0x07, 0xA8}};

namespace {

// Throws picEcompress with hr, msg and the printf-formatted context.
[[noreturn]] __attribute__((format(printf, 3, 4))) void refuse(HRESULT hr, const char* msg, const char* ctxFmt, ...)
{
    // The context is formatted before the throw, and the exception is thrown as a pointer to a
    // heap object, as the other throws here are.
    vbString ctx;
    va_list args;
    va_start(args, ctxFmt);
    ctx.FormatV(ctxFmt, args);
    va_end(args);
    throw new picEcompress(hr, vbString(msg), ctx);
}

// The system makes no section above 1 GiB of pixels, whatever memory is free.
constexpr int64_t kMostSectionBytes = int64_t(1) << 30;

// Why the system made no section of size: a picture whose header makes it larger than any
// section is refused as its size is, not as memory running short, which may be had later.
HRESULT sectionFailure(DWORD err, const picSize& size, int depth)
{
    // Row bytes as a DIB pads them, to whole 32-bit words, computed in 64 bits so that a wide
    // picture does not overflow. For 32769 x 32768 at 8 bits: (262152 + 31) / 32 * 4 = 32772 bytes
    // a row.
    const int64_t rowBytes = (int64_t(size.cx) * depth + 31) / 32 * 4;
    // create passes a negated height to the system; the absolute value is the row count either
    // way.
    const int64_t height = size.cy < 0 ? -int64_t(size.cy) : int64_t(size.cy);
    // Dividing instead of multiplying rowBytes by height keeps the comparison from overflowing.
    // Continuing 32769 x 32768: 1 GiB / 32768 = 32768, and 32772 > 32768, so the shortage becomes
    // ERROR_INVALID_PARAMETER, thrown as 0x80070057.
    if (err == ERROR_NOT_ENOUGH_MEMORY && height > 0 && rowBytes > kMostSectionBytes / height)
        err = ERROR_INVALID_PARAMETER;
    // Turns a Win32 error code into an HRESULT by putting its low 16 bits under the FACILITY_WIN32
    // failure prefix; 0 stays 0.
    return err == 0 ? 0 : static_cast<HRESULT>((err & 0xFFFFu) | 0x80070000u);
}

// The depth a colour type takes for bitsPerPixel (0: its default); 0 when the pair is refused.
int acceptedDepth(picBmpColorType bmpType, int bitsPerPixel)
{
    // Example: picBmpGrey with 0 gives 8, and picBmpRGB with 8 gives 0 and is refused. Any colour
    // type not listed, picBmpNone among them, is refused.
    switch (bmpType) {
    case picBmpGrey:
        if (bitsPerPixel == 0)
            return 8;
        return bitsPerPixel == 1 || bitsPerPixel == 8 || bitsPerPixel == 24 || bitsPerPixel == 32 ? bitsPerPixel : 0;
    case picBmpRGB:
    case picBmpYCbCr:
        if (bitsPerPixel == 0)
            return 24;
        return bitsPerPixel == 24 || bitsPerPixel == 32 ? bitsPerPixel : 0;
    case picBmpCMYK:
    case picBmpYCCK:
    case picBmpType5:
    case picBmpType6:
        // These four types take only 32 bits, and 0 chooses 32 too.
        return bitsPerPixel == 0 || bitsPerPixel == 32 ? 32 : 0;
    default:
        return 0;
    }
}

// The DIB row size; a width no section can have gives 0.
int32_t rowLengthOf(int32_t width, int bitsPerPixel)
{
    // Width 3 at 24 bits: (72 + 31) / 32 * 4 = 12. Width 33 at 1 bit: (33 + 31) / 32 * 4 = 8.
    const int64_t length = (int64_t{bitsPerPixel} * width + 31) / 32 * 4;
    // A length outside int32 range gives 0 rather than a truncated value.
    return length > INT32_MAX || length < INT32_MIN ? 0 : static_cast<int32_t>(length);
}

} // namespace

// The bitmap's lock for one operation. With a holder, the lock the holder had is let go first and,
// once the operation has succeeded, the bitmap's lock stays held in the holder.
class picBitmap::RowLock {
public:
    // The holder's previous lock is let go before this one is taken, so one holder never keeps two
    // bitmaps' locks. The holder reads null if Lock or the operation then throws.
    RowLock(const picBitmap& bitmap, sIvbLock** holder) : m_bitmap(bitmap), m_holder(holder)
    {
        if (holder && *holder) {
            sIvbLock* previous = *holder;
            *holder = nullptr;
            previous->Unlock();
        }
        bitmap.Lock();
    }
    // Unlocks unless keep handed the lock to the holder, so a throw before keep, or a null holder,
    // releases it.
    ~RowLock()
    {
        if (!m_kept)
            m_bitmap.Unlock();
    }
    RowLock(const RowLock&) = delete;
    RowLock& operator=(const RowLock&) = delete;

    // Called once the operation has succeeded. Without a holder it does nothing, and the
    // destructor unlocks.
    void keep()
    {
        if (m_holder) {
            *m_holder = const_cast<picBitmap*>(&m_bitmap);
            m_kept = true;
        }
    }

private:
    const picBitmap& m_bitmap;
    sIvbLock** m_holder;
    bool m_kept = false;
};

// IID_picBitmap returns the vbObject base rather than an interface pointer. Anything not listed
// falls to vbObject.
bool picBitmap::GetInterface(const GUID& iid, void** ppv)
{
    if (iid == IID_IpicBitmap) {
        *ppv = static_cast<IpicBitmap*>(this);
        return true;
    }
    if (iid == IID_picBitmap) {
        *ppv = static_cast<vbObject*>(this);
        return true;
    }
    if (iid == IID_sIvbLock) {
        *ppv = static_cast<sIvbLock*>(this);
        return true;
    }
    return vbObject::GetInterface(iid, ppv);
}

// Lock and Unlock are const so that const accessors and RowLock can take the lock; both use the
// same m_pLock that vbSectLock takes.
void picBitmap::Lock() const { m_pLock->Lock(); }
void picBitmap::Unlock() const { m_pLock->Unlock(); }

// Never gives a DC: the mode decides only between throwing E_NOTIMPL and returning false.
bool picBitmap::GetDC(int, picDCPtr*, picReqMode mode)
{
    vbSectLock lock(m_pLock);
    if (mode == picReqThrow)
        throw new picEcompress(E_NOTIMPL, "picBitmap::GetDC() : not implemented (VantPicture)");
    return false;
}

void picBitmap::GetFormat(picSize* size, picBmpColorType* bmpType, int* bitsPerPixel) const
{
    vbSectLock lock(m_pLock);
    if (size)
        *size = m_size;
    if (bmpType)
        *bmpType = m_bmpType;
    if (bitsPerPixel)
        *bitsPerPixel = m_bitsPerPixel;
}

// A null size, picBmpNone and 0 keep the current size, type and depth. The mode is unused, since
// reformat throws on failure. Example: a 3 x 2 RGB bitmap at 24 bits, given (4 x 2, grey, 0),
// becomes 4 x 2 grey at 24 bits.
bool picBitmap::SetFormat(const picSize* size, picBmpColorType bmpType, int bitsPerPixel, bool keepData, picReqMode)
{
    vbSectLock lock(m_pLock);
    return reformat(size ? *size : m_size, bmpType == picBmpNone ? m_bmpType : bmpType,
        bitsPerPixel == 0 ? m_bitsPerPixel : bitsPerPixel, keepData);
}

// Only a copy in the source's own format is possible: any other would need a conversion.
bool picBitmap::CreateCopy(const picSize* size, picBmpColorType bmpType, int bitsPerPixel, picBitmapPtr* out,
    picReqMode mode)
{
    vbSectLock lock(m_pLock);
    const picSize askedSize = size ? *size : m_size;
    const picBmpColorType askedType = bmpType == picBmpNone ? m_bmpType : bmpType;
    const int askedDepth = bitsPerPixel == 0 ? m_bitsPerPixel : bitsPerPixel;
    // The asked format, with the same defaults SetFormat uses, must equal the current one, so the
    // copy is built in the current format.
    if (!isFormat(askedSize, askedType, askedDepth))
        refuse(E_NOTIMPL, "Copy not supported for bitmap format asked",
            "picBitmap::CopyTo(bmpTypeSrc=%d, bitsPerPixelSrc=%d, bmpTypeDst=%d, bitsPerPixelDst=%d) (VantPicture)",
            m_bmpType, m_bitsPerPixel, askedType, askedDepth);
    // out is assigned only after the copy is made and filled, so a refusal leaves the caller's
    // pointer as it was.
    picBitmapPtr copy;
    picCreateBitmap(&copy, m_size, m_bmpType, m_bitsPerPixel, mode);
    // dataLength is row length times height, and 0 when there are no pixels.
    copy->SetData(m_bits, static_cast<int>(dataLength()));
    *out = copy;
    return true;
}

bool picBitmap::CopyTo(IpicBitmap* dst, picReqMode mode)
{
    vbSectLock lock(m_pLock);
    // Only an empty destination is taken, so its whole format comes from the source; the context
    // reports the destination's current type and depth.
    if (!dst->IsEmpty())
        refuse(E_NOTIMPL, "Copy not supported for bitmap format asked",
            "picBitmap::CopyTo(bmpTypeSrc=%d, bitsPerPixelSrc=%d, bmpTypeDst=%d, bitsPerPixelDst=%d) (VantPicture)",
            m_bmpType, m_bitsPerPixel, dst->GetBmpType(), dst->GetBitsPerPixel());
    // keepData false lets the destination build a section without converting; false from its
    // SetFormat is passed on.
    if (!dst->SetFormat(&m_size, m_bmpType, m_bitsPerPixel, false, mode))
        return false;
    dst->SetData(m_bits, static_cast<int>(dataLength()));
    return true;
}

picSize picBitmap::GetPixelSize() const
{
    vbSectLock lock(m_pLock);
    return m_size;
}

picBmpColorType picBitmap::GetBmpType() const
{
    vbSectLock lock(m_pLock);
    return m_bmpType;
}

int picBitmap::GetBitsPerPixel() const
{
    vbSectLock lock(m_pLock);
    return m_bitsPerPixel;
}

int picBitmap::GetRowLength() const
{
    vbSectLock lock(m_pLock);
    return m_rowLength;
}

// Each setter changes one part of the format through reformat, which throws rather than returning
// false.
void picBitmap::SetPixelSize(const picSize& size, bool keepData)
{
    vbSectLock lock(m_pLock);
    reformat(size, m_bmpType, m_bitsPerPixel, keepData);
}

void picBitmap::SetBmpType(picBmpColorType bmpType, bool keepData)
{
    vbSectLock lock(m_pLock);
    reformat(m_size, bmpType, m_bitsPerPixel, keepData);
}

void picBitmap::SetBitsPerPixel(int bitsPerPixel, bool keepData)
{
    vbSectLock lock(m_pLock);
    reformat(m_size, m_bmpType, bitsPerPixel, keepData);
}

// A negative first row or a count below 1 fits no row.
int picBitmap::GetBitmapRow(sIvbLock** lockHolder, int firstRow, void** rows, int count, int byteLength)
{
    // Taken first, so even the byte-length refusal lets the holder's previous lock go.
    RowLock lock(*this, lockHolder);
    // 0 asks for no check; any length up to the row length is accepted.
    if (byteLength != 0 && byteLength > m_rowLength)
        refuse(E_NOTIMPL, "Byte length for rows too big for current bitmap format",
            "picBitmap::GetBitmapRow(bmpType=%d, bitsPerPixel=%d) (VantPicture)", m_bmpType, m_bitsPerPixel);
    int n = 0;
    // With no pixels, or a range starting outside the rows, the result is 0 and rows is left
    // untouched.
    if (firstRow >= 0 && count > 0 && firstRow < m_size.cy && m_bits) {
        // Clamped to the rows left: with 10 rows, first 8 and count 5, n is 2.
        n = count < m_size.cy - firstRow ? count : m_size.cy - firstRow;
        // Rows lie top-down, m_rowLength apart, because create negates the height. The offset is
        // computed in 64 bits.
        unsigned char* row = m_bits + int64_t{firstRow} * m_rowLength;
        for (int i = 0; i < n; ++i, row += m_rowLength)
            rows[i] = row;
    }
    // Kept even when no row was given, so after a return the holder holds this bitmap's lock.
    lock.keep();
    return n;
}

// Throws for every format.
void picBitmap::Clear()
{
    vbSectLock lock(m_pLock);
    refuse(E_NOTIMPL, "Clear not supported for current bitmap format",
        "picBitmap::Clear(bmpType=%d, bitsPerPixel=%d) (VantPicture)", m_bmpType, m_bitsPerPixel);
}

void picBitmap::Empty()
{
    vbSectLock lock(m_pLock);
    reset();
}

// Empty means no pixel memory; a failed create leaves a format set but m_bits null.
bool picBitmap::IsEmpty() const
{
    vbSectLock lock(m_pLock);
    return m_bits == nullptr;
}

bool picBitmap::HasData() const { return !IsEmpty(); }

void picBitmap::SetData(const void* data, int length)
{
    vbSectLock lock(m_pLock);
    // A negative length, or a positive one without data, is an argument error. More than
    // dataLength is refused as unsupported, which covers any positive length on an empty bitmap.
    const bool invalid = length < 0 || (length > 0 && !data);
    if (invalid || length > dataLength())
        refuse(invalid ? E_INVALIDARG : E_NOTIMPL, "Data to copy too big for current bitmap format",
            "picBitmap::CopyTo(bmpTypeDst=%d, bitsPerPixelDst=%d) (VantPicture)", m_bmpType, m_bitsPerPixel);
    // Copies to the first pixel byte. A shorter length leaves the remaining bytes as they were,
    // and 0 copies nothing, even with null data.
    if (length > 0)
        std::memcpy(m_bits, data, static_cast<size_t>(length));
}

// Returns the section's handle, null when empty, and handles the lock as GetBitmapRow does.
HBITMAP picBitmap::getHandle(sIvbLock** lockHolder)
{
    RowLock lock(*this, lockHolder);
    lock.keep();
    return m_handle;
}

bool picBitmap::create(const picSize& size, picBmpColorType bmpType, int bitsPerPixel, picReqMode)
{
    vbSectLock lock(m_pLock);
    // Checked before any field changes, so a refused pair leaves the bitmap as it was.
    const int depth = acceptedDepth(bmpType, bitsPerPixel);
    if (depth == 0)
        refuse(E_NOTIMPL, "Bitmap format not supported", "picBitmap::create(bmpType=%d, bitsPerPixel=%d) (VantPicture)",
            bmpType, bitsPerPixel);
    // The new format is stored and the old section freed before the new one is asked for. A
    // failure therefore leaves the asked format with no pixels and no handle.
    m_bitsPerPixel = depth;
    m_rowLength = rowLengthOf(size.cx, depth);
    m_size = size;
    m_bmpType = bmpType;
    deleteSection();

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size.cx;
    // A negative height makes a top-down DIB: row 0 is first in memory and is drawn at the top.
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(depth);
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = ::GetDC(nullptr);
    void* bits = nullptr;
    HBITMAP handle = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Read straight after the call, before ReleaseDC can overwrite the thread's last error.
    const DWORD err = GetLastError();
    ::ReleaseDC(nullptr, screen);
    // sectionFailure reports a shortage for an oversized picture as ERROR_INVALID_PARAMETER.
    if (!handle)
        throw new picEcompress(sectionFailure(err, size, depth), "Bitmap format not supported by OS");
    m_handle = handle;
    m_bits = static_cast<unsigned char*>(bits);
    return true;
}

// Always throws. reformat with keepData and existing pixels therefore never reaches create, and
// the old section and format survive.
void picBitmap::convert(const picSize&, picBmpColorType bmpType, int bitsPerPixel, picReqMode)
{
    refuse(E_NOTIMPL, "Bitmap format not supported", "picBitmap::convert(bmpType=%d, bitsPerPixel=%d) (VantPicture)",
        bmpType, bitsPerPixel);
}

void picBitmap::onDestruction(bool)
{
    vbSectLock lock(m_pLock);
    reset();
}

// A format equal to the current one returns at once and keeps the section, its handle and its
// pixels.
bool picBitmap::reformat(const picSize& size, picBmpColorType bmpType, int bitsPerPixel, bool keepData)
{
    if (isFormat(size, bmpType, bitsPerPixel))
        return true;
    // keepData matters only when there are pixels; otherwise create replaces the section.
    if (keepData && m_bits)
        convert(size, bmpType, bitsPerPixel, picReqThrow);
    return create(size, bmpType, bitsPerPixel, picReqThrow);
}

bool picBitmap::isFormat(const picSize& size, picBmpColorType bmpType, int bitsPerPixel) const
{
    return size == m_size && bmpType == m_bmpType && bitsPerPixel == m_bitsPerPixel;
}

// Computed in 64 bits because row length times height can pass INT32_MAX.
int64_t picBitmap::dataLength() const { return m_bits ? int64_t{m_rowLength} * m_size.cy : 0; }

void picBitmap::deleteSection()
{
    // The pointer and handle are cleared before the object is deleted; with no handle nothing
    // happens.
    if (HBITMAP handle = m_handle) {
        m_bits = nullptr;
        m_handle = nullptr;
        ::DeleteObject(handle);
    }
}

// Returns to picBmpNone with no size, depth or row length, which IsEmpty and the getters then
// report.
void picBitmap::reset()
{
    deleteSection();
    m_size.Empty();
    m_bmpType = picBmpNone;
    m_bitsPerPixel = 0;
    m_rowLength = 0;
}

bool picCreateBitmap(picBitmapPtr* out, const picSize& size, picBmpColorType bmpType, int bitsPerPixel,
    picReqMode mode)
{
    // create throws on refusal; the tests expect out to stay null then.
    picCreateInto<picBitmap>(out, [&](picBitmap& b) { b.create(size, bmpType, bitsPerPixel, mode); });
    return true;
}
