/*
 * Feeds a JPEG file, written in chunks of any size, through libjpeg's suspending decoder into one
 * bitmap of the output image. SetOutputImage creates the libjpeg object and sets m_step to 1. Each
 * Write hands the new bytes to the source manager through feed, then runs process, which moves
 * m_step through header, start, rows and end until libjpeg suspends for lack of bytes or the
 * picture is done. Bytes libjpeg has not consumed are copied into m_current by keepTail, since the
 * caller's buffer is gone once Write returns. EndOfData marks the input ended, so the source gives
 * an end marker instead of suspending, and reports any warnings as damage.
 */
#include "jpegDecompressor.h"

#include "jpegObjectEnd.h"
#include "jpegRowLock.h"

#include "picException.h"
#include "VantPicture.h"

#include "vbExceptionReport.h"

#include <jerror.h>

#include <algorithm>
#include <cstring>

namespace {

// Start of the block's bytes, so that libjpeg can read m_current in place.
const JOCTET* bytesOf(const vbData& data) { return static_cast<const JOCTET*>(static_cast<const void*>(data)); }

void termSource(j_decompress_ptr) { }

// Maps libjpeg's output colour space to the bitmap type. Any space not listed gives picBmpNone,
// which readHeader refuses.
picBmpColorType colorType(J_COLOR_SPACE space)
{
    switch (space) {
    case JCS_GRAYSCALE:
        return picBmpGrey;
    case JCS_EXT_BGR:
        return picBmpRGB;
    case JCS_YCbCr:
        return picBmpColorType(3);
    case JCS_CMYK:
        return picBmpColorType(2);
    case JCS_YCCK:
        return picBmpColorType(4);
    default:
        return picBmpNone;
    }
}

} // namespace

jpegDecompressor::jpegDecompressor()
{
    // A pending skip belongs to one datastream, so it starts at zero.
    m_src.init_source = [](j_decompress_ptr cinfo) { static_cast<Source*>(cinfo->src)->skip = 0; };
    // Every byte written is handed over before the library runs, so running out means suspending;
    // libjpeg then goes back to the last point it committed, keeping what it had not consumed.
    // Once the file has ended, an end marker stands in for the missing bytes, as libjpeg's own
    // readers of files do, and the early end is warned about.
    m_src.fill_input_buffer = [](j_decompress_ptr cinfo) -> boolean {
        auto* src = static_cast<Source*>(cinfo->src);
        if (!src->ended)
            return FALSE;
        static const JOCTET endMarker[2] = {0xFF, JPEG_EOI};
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->next_input_byte = endMarker;
        src->bytes_in_buffer = sizeof endMarker;
        return TRUE;
    };
    // A skip within the received bytes just moves the read position. A longer one empties the
    // buffer and keeps the rest in skip, which feed takes from the next bytes written. Example:
    // 100 to skip with 40 in the buffer leaves skip at 60.
    m_src.skip_input_data = [](j_decompress_ptr cinfo, long n) {
        auto* src = static_cast<Source*>(cinfo->src);
        if (n <= 0)
            return;
        if (static_cast<size_t>(n) <= src->bytes_in_buffer) {
            src->next_input_byte += n;
            src->bytes_in_buffer -= n;
            return;
        }
        src->skip += n - static_cast<long>(src->bytes_in_buffer);
        src->next_input_byte = nullptr;
        src->bytes_in_buffer = 0;
    };
    m_src.resync_to_restart = jpeg_resync_to_restart;
    m_src.term_source = termSource;
}

// The libjpeg object exists only while m_created is set. The image and bitmap are let go without
// letting an exception out of the destructor.
jpegDecompressor::~jpegDecompressor()
{
    if (m_created)
        jpeg_destroy_decompress(&m_cinfo);
    jpegEndObject(m_image, m_bitmap);
}

bool jpegDecompressor::GetInterface(const GUID& iid, void** ppv)
{
    // Both interfaces are answered with the IpicDecompressor face, which carries the output stream
    // methods overridden here.
    if (iid == IID_IpicDecompressor || iid == IID_IvbOutputStream) {
        *ppv = static_cast<IpicDecompressor*>(this);
        return true;
    }
    return vbObject::GetInterface(iid, ppv);
}

// True from the first SetOutputImage on, even after the picture has ended and Write takes no more
// bytes.
bool jpegDecompressor::CanWrite() const { return m_created; }

DWORD jpegDecompressor::WriteStream(IvbInputStream*, DWORD, bool) { return 0xFFFFFFFF; }
DWORD jpegDecompressor::WriteStream(IvbInputStream*) { return 0xFFFFFFFF; }

DWORD jpegDecompressor::WriteString(const char*, DWORD, bool, IvbStreamMode*)
{
    throw new picEcompress(E_NOTIMPL, vbString("jpegCompressor::WriteString() : not implemented (JPEG plugin)"));
}

DWORD jpegDecompressor::WriteStringW(const WCHAR*, DWORD, bool, IvbStreamMode*)
{
    throw new picEcompress(E_NOTIMPL, vbString("jpegCompressor::WriteStringW() : not implemented (JPEG plugin)"));
}

bool jpegDecompressor::GetProgress(int*, int*) { return false; }
bool jpegDecompressor::GetOutputFormat(picSize*, picBmpColorType*, int*, picReqMode) { return false; }
bool jpegDecompressor::SetOutputFormat(picBmpColorType, int, picReqMode) { return false; }
void jpegDecompressor::Reset() { }

void jpegDecompressor::SetOutputImage(IpicImage* image)
{
    // A decompressor is reused by starting afresh: the old libjpeg object and its bitmap go first.
    if (m_created) {
        jpeg_destroy_decompress(&m_cinfo);
        m_created = false;
        m_bitmap = nullptr;
        m_step = 0;
    }
    jpegInitErrorMgr(&m_err);
    m_cinfo.err = &m_err;
    // The error manager must be in place before creation, since creation itself can fail through
    // it.
    jpegCall(common(), [&] { jpeg_CreateDecompress(&m_cinfo, JPEG_LIB_VERSION, sizeof m_cinfo); });
    m_created = true;
    m_current.Clear();
    // Nothing is buffered or waiting to be skipped yet, and more bytes may come.
    m_src.next_input_byte = nullptr;
    m_src.bytes_in_buffer = 0;
    m_src.skip = 0;
    m_src.ended = false;
    m_cinfo.src = &m_src;
    m_step = 1;
    m_image = image;
    m_bitmap = nullptr;
}

// Answers the image given to SetOutputImage, or the one readHeader made when none was given. With
// picReqThrow, a missing image becomes an exception.
bool jpegDecompressor::GetOutput(picImagePtr* out, picReqMode mode)
{
    if (m_image) {
        if (out)
            *out = m_image;
        return true;
    }
    if (mode == picReqThrow)
        throw new picEcompress(E_FAIL, vbString("No current image affected to JPEG decompressor"),
            vbString("jpegCompressor::GetOutput()"));
    return false;
}

void jpegDecompressor::throwNotStarted()
{
    throw new picEcompress(STG_E_WRITEFAULT, vbString("Write failed, JPEG decompressor not started"),
        vbString("jpegCompressor::Write()"));
}

bool jpegDecompressor::EndOfData(vbString* damage)
{
    if (!m_created)
        throwNotStarted();
    // At m_step 0 the picture already ended during a Write, and only its warnings are left to
    // report.
    if (m_step != 0) {
        // From here on, running out of bytes ends the file with a warning instead of suspending,
        // so process runs to the end.
        m_src.ended = true;
        try {
            while (process()) {
            }
        } catch (...) {
            // Whether or not the run fails, no bytes are kept, since no more will come.
            dropInput();
            throw;
        }
        dropInput();
    }
    // Any warning, such as the early end that fill_input_buffer supplies, makes the picture count
    // as damaged. Only the first warning's text is kept.
    if (m_err.num_warnings == 0)
        return true;
    if (damage)
        *damage = m_err.warning;
    return false;
}

void jpegDecompressor::dropInput()
{
    m_current.Clear();
    m_src.next_input_byte = nullptr;
    m_src.bytes_in_buffer = 0;
}

DWORD jpegDecompressor::Write(const void* data, DWORD length, bool)
{
    if (!m_created)
        throwNotStarted();
    // The picture has ended. A caller cannot tell so from a write that ended exactly where the
    // picture did, and writes on: what follows (a video, a second picture, padding) is not taken.
    if (m_step == 0)
        return 0;
    feed(static_cast<const JOCTET*>(data), length);
    try {
        while (process()) {
        }
    } catch (...) {
        // The unread bytes are copied before the exception leaves, because the caller's buffer may
        // go away. If copying fails too, the input is dropped and the first exception still goes
        // out.
        try {
            keepTail();
        } catch (CException* e) {
            e->Delete();
            dropInput();
        }
        throw;
    }
    // libjpeg suspended for more bytes, so all of this write was taken.
    if (m_step != 0) {
        keepTail();
        return length;
    }
    // The picture ended inside the bytes libjpeg had. What it left unread is not part of the
    // picture and is handed back as not taken. Example: 1000 bytes written with 120 unread at the
    // end makes Write return 880.
    const size_t leftover = m_src.bytes_in_buffer;
    dropInput();
    vbString text;
    // A skip still pending at the end means the picture's end lies beyond what was written, so the
    // length taken cannot be told.
    if (m_src.skip != 0) {
        text.Format("Bytes to skip staying at decompression end, can't get processed data length (JPEG plugin, "
                    "bytes: %ld)",
            m_src.skip);
        throw new picEcompress(E_FAIL, text);
    }
    // The unread bytes can include ones kept from an earlier write. If they outnumber this write,
    // the count taken from it would be negative.
    if (leftover > length) {
        text.Format("Too many data staying at decompression end, can't get processed data length (JPEG plugin, "
                    "bytes staying: %zu, current bytes written: %lu)",
            leftover, static_cast<unsigned long>(length));
        throw new picEcompress(E_FAIL, text);
    }
    return length - static_cast<DWORD>(leftover);
}

void jpegDecompressor::feed(const JOCTET* data, DWORD length)
{
    // With nothing left over, libjpeg reads the caller's bytes where they lie, after the part a
    // pending skip swallows. Example: skip 50 with 20 bytes written leaves skip at 30 and nothing
    // to read.
    if (m_src.bytes_in_buffer == 0) {
        const DWORD skipped = static_cast<DWORD>(std::min<long>(m_src.skip, length));
        m_src.skip -= skipped;
        m_current.Clear();
        m_src.next_input_byte = length > skipped ? data + skipped : nullptr;
        m_src.bytes_in_buffer = length - skipped;
        return;
    }
    if (length == 0)
        return;
    // Bytes left over from before must come first, so they and the new bytes are joined into one
    // block for libjpeg to read.
    const int tail = static_cast<int>(m_src.bytes_in_buffer);
    vbData joined(m_src.next_input_byte, tail);
    joined.Add(data, static_cast<int>(length));
    m_current = std::move(joined);
    m_src.next_input_byte = bytesOf(m_current);
    m_src.bytes_in_buffer = m_current.GetLength();
}

void jpegDecompressor::keepTail()
{
    if (m_src.bytes_in_buffer == 0) {
        dropInput();
        return;
    }
    // libjpeg already reads the whole of m_current, so copying it would change nothing.
    if (m_src.next_input_byte == bytesOf(m_current))
        return;
    // Only the unread part is copied, so m_current does not grow with every write.
    vbData tail(m_src.next_input_byte, static_cast<int>(m_src.bytes_in_buffer));
    m_current = std::move(tail);
    m_src.next_input_byte = bytesOf(m_current);
}

bool jpegDecompressor::process()
{
    // The steps are: 1 reads the header, 2 starts decompression, 3 reads rows, 4 ends the picture,
    // and 0 means ended. True lets the loop go on to the next step; false means libjpeg suspended
    // or the picture is done.
    switch (m_step) {
    case 1:
        return readHeader();
    case 2:
        // jpeg_start_decompress answers false when it suspends. The step stays at 2 and is tried
        // again on the next write.
        if (!jpegCall(common(), [&] { return jpeg_start_decompress(&m_cinfo); }))
            return false;
        m_step = 3;
        return true;
    case 3:
        return readRows();
    case 4:
        readEnd();
        return false;
    default: {
        vbString text;
        text.Format("jpegCompressor::jpegProcess() : unknown step(%d) (JPEG plugin)", m_step);
        throw new picEcompress(E_INVALIDARG, text);
    }
    }
}

bool jpegDecompressor::readHeader()
{
    // Suspending here leaves m_step at 1, so the next write tries the header again.
    if (jpegCall(common(), [&] { return jpeg_read_header(&m_cinfo, TRUE); }) == JPEG_SUSPENDED)
        return false;
    // Colour files are stored B, G, R, the order of every 24-bit bitmap of the system.
    if (m_cinfo.out_color_space == JCS_RGB)
        m_cinfo.out_color_space = JCS_EXT_BGR;
    // The output size and component count are needed to size the bitmap before any row is read.
    jpegCall(common(), [&] { jpeg_calc_output_dimensions(&m_cinfo); });
    const picBmpColorType type = colorType(m_cinfo.out_color_space);
    if (type == picBmpNone) {
        vbString context;
        context.Format("jpegCompressor::jpegProcessWaitingData(type: %d, num components: %d)",
            static_cast<int>(m_cinfo.out_color_space), m_cinfo.output_components);
        throw new picEcompress(E_NOTIMPL, vbString("Unknown jpeg format"), context);
    }
    // An image of its own is made when the caller gave none, and it is what GetOutput then hands
    // out.
    if (!m_image)
        picCreateImage(&m_image, "simple", "JPEG image", picReqThrow);
    // Any bitmaps the image held are removed, so the picture's bitmap is its only one.
    m_image->SetBitmapCount(0);
    m_bitmap = nullptr;
    picBmpInfo info;
    info.size = picSize(static_cast<int>(m_cinfo.output_width), static_cast<int>(m_cinfo.output_height));
    info.bmpType = type;
    // One byte per component: three components give 24 bits per pixel, one gives 8.
    info.bitsPerPixel = 8 * m_cinfo.output_components;
    m_image->CreateBitmap(-1, &info, &m_bitmap);
    m_step = 2;
    return true;
}

void jpegDecompressor::readEnd()
{
    try {
        // jpeg_finish_decompress answers false when it suspends before the end marker. The step
        // stays at 4 until more bytes come.
        if (jpegCall(common(), [&] { return jpeg_finish_decompress(&m_cinfo); }))
            m_step = 0;
    } catch (picEcompress* e) {
        // Every row is in the bitmap by now: what broke lies after the scan data (a stray marker
        // that corrupt data left in the scan, a second SOI where the end should be). The picture
        // is there as far as it could be read, as libjpeg's own tools show it, and is told as
        // damaged. Where its data ends is not known: the rest of this write goes with it, and
        // nothing written after it is taken.
        e->Delete();
        // The error counts as a warning, and its text becomes the kept warning when it is the
        // first.
        if (m_err.num_warnings++ == 0)
            std::memcpy(m_err.warning, m_err.text, sizeof m_err.warning);
        // A pending skip and the unread bytes go with the broken end, so the Write that got here
        // reports all its bytes as taken.
        m_src.skip = 0;
        dropInput();
        m_step = 0;
    }
}

bool jpegDecompressor::readRows()
{
    // Bytes per row as libjpeg writes it: 640 pixels of 3 components give 1920.
    const int rowLength = static_cast<int>(m_cinfo.output_width) * m_cinfo.output_components;
    jpegRowLock holder;
    // output_scanline holds libjpeg's progress, so a read that suspended resumes at the first row
    // not yet written.
    while (m_cinfo.output_scanline < m_cinfo.output_height) {
        void* rows[2] = {};
        // Up to two bitmap rows, starting at the current scanline, are locked and handed to
        // libjpeg, which writes straight into the bitmap.
        const int count = m_bitmap->GetBitmapRow(&holder.lock, static_cast<int>(m_cinfo.output_scanline), rows, 2,
            rowLength);
        const JDIMENSION read = jpegCall(common(), [&] {
            return jpeg_read_scanlines(&m_cinfo, reinterpret_cast<JSAMPARRAY>(rows), static_cast<JDIMENSION>(count));
        });
        // No row read means libjpeg suspended for more bytes.
        if (read == 0)
            return false;
    }
    // The lock on the last rows goes before the picture is ended.
    holder.release();
    m_step = 4;
    return true;
}
