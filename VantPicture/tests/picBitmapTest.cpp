/*
 * Exercises picBitmap through IpicBitmap: the type and depth pairs create accepts, row padding and
 * zeroed new pixels, sizes the system refuses, row requests, format changes, copies, SetData
 * bounds, drawing order and interface identity. Expected errors are checked with
 * pictest::expectThrown against an HRESULT, a message and, where given, the formatted context.
 * Those strings must match picBitmap's refuse calls exactly. Prober calls getHandle on another
 * thread to show whether the bitmap's lock is held, which tells when a holder keeps or lets go of
 * a lock. PartialBitmap checks the bodies IpicBitmap gives to operations an implementation leaves
 * out.
 */
#include "picTestUtil.h"

#include "plat/bitmap.h"
#include "plat/gdi.h"
#include "plat/thread.h"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

using pictest::expectThrown;
using pictest::newBitmap;

const char kNotSupported[] = "Bitmap format not supported";

TEST(picBitmap, FormatTable)
{
    // Colour types are given by number, 0 grey, 1 RGB and 2 CMYK as the contexts elsewhere show.
    // Types 7 and -1 match no case and are refused.
    const struct {
        int type;
        int bits;
        int depth; // 0: refused
    } cases[] = {
        {0, 0, 8}, {0, 1, 1}, {0, 8, 8}, {0, 24, 24}, {0, 32, 32}, {1, 0, 24}, {1, 32, 32}, {2, 0, 32},
        {3, 0, 24}, {4, 0, 32}, {5, 0, 32}, {6, 0, 32}, {0, 16, 0}, {1, 8, 0}, {2, 24, 0}, {7, 0, 0}, {-1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.bits));
        picBitmapPtr b;
        if (c.depth == 0) {
            // The context carries the numbers as passed, not the default depth, since refuse
            // receives bmpType and bitsPerPixel unchanged.
            const std::string ctx = "picBitmap::create(bmpType=" + std::to_string(c.type) +
                ", bitsPerPixel=" + std::to_string(c.bits) + ") (VantPicture)";
            expectThrown([&] { picCreateBitmap(&b, picSize(2, 2), picBmpColorType(c.type), c.bits, picReqThrow); },
                E_NOTIMPL, kNotSupported, ctx.c_str());
            // A refused create leaves the pointer null.
            EXPECT_TRUE(b.IsNull());
            continue;
        }
        b = newBitmap(2, 2, picBmpColorType(c.type), c.bits);
        EXPECT_EQ(b->GetBitsPerPixel(), c.depth);
        EXPECT_EQ(b->GetBmpType(), c.type);
        EXPECT_TRUE(b->HasData());
    }
}

TEST(picBitmap, RowLengthsAndZeroedPixels)
{
    // Row lengths round width times depth up to whole 4-byte words: 5 grey bytes become 8, one
    // 32-bit pixel (type 2, depth 0) is 4, and 33 one-bit pixels are 8.
    const struct {
        int cx;
        int type;
        int bits;
        int rowLength;
    } cases[] = {{3, 1, 24, 12}, {33, 0, 1, 8}, {5, 0, 8, 8}, {1, 2, 0, 4}};
    for (const auto& c : cases) {
        picBitmapPtr b = newBitmap(c.cx, 2, picBmpColorType(c.type), c.bits);
        EXPECT_EQ(b->GetRowLength(), c.rowLength) << c.cx;
        void* rows[2] = {};
        // Reading 2 * rowLength bytes from rows[0] relies on the two rows lying back to back.
        ASSERT_EQ(b->GetBitmapRow(nullptr, 0, rows, 2, 0), 2);
        for (int i = 0; i < 2 * c.rowLength; ++i)
            ASSERT_EQ(static_cast<unsigned char*>(rows[0])[i], 0) << i;
    }
}

// A size no section can have is refused as the size's own fault, not as memory running short,
// which more memory later would mend: none, or more pixels than any section holds (a header's
// 49157 x 27397).
TEST(picBitmap, SizeTheSystemRefusesKeepsTheFormatWithoutPixels)
{
    // At 8 bits, 49157 x 27397 needs 49160 bytes a row and 32769 x 32768 needs 32772, each above 1
    // GiB divided by the height. Width 0 gives a size with no pixels.
    for (const picSize size : {picSize(0, 2), picSize(49157, 27397), picSize(32769, 32768)}) {
        SCOPED_TRACE(std::to_string(size.cx) + " x " + std::to_string(size.cy));
        picBitmapPtr b = newBitmap(2, 2, picBmpGrey);
        expectThrown([&] { b->SetPixelSize(size, false); }, static_cast<HRESULT>(0x80070057u),
            "Bitmap format not supported by OS");
        // The asked size stays stored although no section was made.
        EXPECT_EQ(b->GetPixelSize(), size);
        EXPECT_TRUE(b->IsEmpty());
        EXPECT_EQ(b->getHandle(nullptr), nullptr);
    }
}

TEST(picBitmap, RowRequests)
{
    // Four grey pixels fill one 4-byte word exactly, so rows are 4 bytes apart.
    picBitmapPtr b = newBitmap(4, 10, picBmpGrey);
    const int rowLength = b->GetRowLength();
    ASSERT_EQ(rowLength, 4);
    void* base[1] = {};
    b->GetBitmapRow(nullptr, 0, base, 1, 0);
    const auto* bits = static_cast<unsigned char*>(base[0]);

    void* rows[5] = {};
    // From row 8 only rows 8 and 9 exist, so 2 of the 5 asked are filled and rows[2] stays null.
    EXPECT_EQ(b->GetBitmapRow(nullptr, 8, rows, 5, 0), 2);
    EXPECT_EQ(rows[0], bits + 8 * rowLength);
    EXPECT_EQ(rows[1], bits + 9 * rowLength);
    EXPECT_EQ(rows[2], nullptr);

    // Each case gives no row: first past the last row, first negative, count zero, count negative.
    // The array must come back untouched.
    const struct {
        int first;
        int count;
    } none[] = {{10, 1}, {-1, 3}, {2, 0}, {2, -4}};
    for (const auto& c : none) {
        void* untouched[3] = {&rows, &rows, &rows};
        EXPECT_EQ(b->GetBitmapRow(nullptr, c.first, untouched, c.count, 0), 0) << c.first << "/" << c.count;
        EXPECT_EQ(untouched[0], &rows);
    }
    // A byte length equal to the row length is accepted; one more is refused.
    EXPECT_EQ(b->GetBitmapRow(nullptr, 0, rows, 1, rowLength), 1);
    expectThrown([&] { b->GetBitmapRow(nullptr, 0, rows, 1, rowLength + 1); }, E_NOTIMPL,
        "Byte length for rows too big for current bitmap format",
        "picBitmap::GetBitmapRow(bmpType=0, bitsPerPixel=8) (VantPicture)");
}

// Another thread's call on the bitmap, reporting when it has got through.
class Prober {
public:
    // The thread waits in getHandle's lock while another thread holds it, then sets m_done.
    explicit Prober(IpicBitmap* b) : m_thread([this, b] { b->getHandle(nullptr); m_done = true; }) { }
    // Joins, so the lock must be let go before a Prober leaves its scope, or the test hangs.
    ~Prober() { m_thread.join(); }
    bool doneWithin(int ms)
    {
        // Polls every 5 ms for up to ms; 100 gives 20 checks.
        for (int i = 0; i < ms / 5 && !m_done; ++i)
            Sleep(5);
        return m_done;
    }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

TEST(picBitmap, RowLockHeldUntilTheHolderLetsGo)
{
    picBitmapPtr a = newBitmap(2, 2, picBmpRGB);
    picBitmapPtr b = newBitmap(2, 2, picBmpRGB);
    sIvbLock* holder = nullptr;
    void* rows[1];
    // Two RGB pixels take 6 bytes of an 8-byte row, so a byte length of 6 passes and the lock
    // stays in holder.
    ASSERT_EQ(a->GetBitmapRow(&holder, 0, rows, 1, 6), 1);
    ASSERT_NE(holder, nullptr);
    {
        Prober other(a);
        EXPECT_FALSE(other.doneWithin(100));
        // The thread holding the lock can still call the bitmap; only other threads wait.
        EXPECT_EQ(a->GetRowLength(), 8) << "the owner goes on using the bitmap";
        holder->Unlock();
        holder = nullptr;
        EXPECT_TRUE(other.doneWithin(5000));
    }

    // Reusing the holder on another bitmap lets the first go.
    a->getHandle(&holder);
    // Passing the same holder to b first lets a go, then leaves b's lock in it.
    ASSERT_NE(b->getHandle(&holder), nullptr);
    {
        Prober onA(a);
        EXPECT_TRUE(onA.doneWithin(5000));
        Prober onB(b);
        // Not getting through within 50 ms shows that b is still held.
        EXPECT_FALSE(onB.doneWithin(50));
        holder->Unlock();
        holder = nullptr;
    }

    // A call that throws keeps no lock.
    a->getHandle(&holder);
    // 100 bytes exceed the 8-byte row. RowLock has already let a go and cleared holder, and the
    // throw skips keep, so no lock stays.
    expectThrown([&] { a->GetBitmapRow(&holder, 0, rows, 1, 100); }, E_NOTIMPL,
        "Byte length for rows too big for current bitmap format");
    EXPECT_EQ(holder, nullptr);
    Prober after(a);
    EXPECT_TRUE(after.doneWithin(5000));
}

TEST(picBitmap, FormatChanges)
{
    picBitmapPtr b = newBitmap(3, 2, picBmpRGB);
    void* rows[1];
    b->GetBitmapRow(nullptr, 0, rows, 1, 0);
    static_cast<unsigned char*>(rows[0])[0] = 0x55;
    // The handle is kept to show that the calls below leave the same section in place.
    HBITMAP handle = b->getHandle(nullptr);

    const picSize same(3, 2);
    // The same format, given in full or by its defaults, is accepted without rebuilding the
    // section.
    EXPECT_TRUE(b->SetFormat(&same, picBmpRGB, 24, true, picReqThrow));
    EXPECT_TRUE(b->SetFormat(nullptr, picBmpNone, 0, true, picReqThrow));
    b->SetPixelSize(same, true);
    EXPECT_EQ(b->getHandle(nullptr), handle);

    const picSize wider(4, 2);
    // With keepData and pixels present, any real change reaches convert and is refused; the
    // context shows the asked type and depth after defaults.
    expectThrown([&] { b->SetFormat(&wider, picBmpNone, 0, true, picReqThrow); }, E_NOTIMPL, kNotSupported,
        "picBitmap::convert(bmpType=1, bitsPerPixel=24) (VantPicture)");
    expectThrown([&] { b->SetBitsPerPixel(32, true); }, E_NOTIMPL, kNotSupported,
        "picBitmap::convert(bmpType=1, bitsPerPixel=32) (VantPicture)");
    expectThrown([&] { b->SetBmpType(picBmpGrey, true); }, E_NOTIMPL, kNotSupported,
        "picBitmap::convert(bmpType=0, bitsPerPixel=24) (VantPicture)");
    // The refusals left the handle, size, pixel pointer and marked byte as they were.
    EXPECT_EQ(b->getHandle(nullptr), handle);
    EXPECT_EQ(b->GetPixelSize(), same);
    void* after[1];
    b->GetBitmapRow(nullptr, 0, after, 1, 0);
    EXPECT_EQ(after[0], rows[0]);
    EXPECT_EQ(static_cast<unsigned char*>(after[0])[0], 0x55);

    // Without keepData the change builds a new, zeroed section, and depth 0 keeps 24.
    EXPECT_TRUE(b->SetFormat(&wider, picBmpGrey, 0, false, picReqThrow));
    picSize size;
    picBmpColorType type = picBmpNone;
    int bits = 0;
    b->GetFormat(&size, &type, &bits);
    EXPECT_EQ(size, wider);
    EXPECT_EQ(type, picBmpGrey);
    EXPECT_EQ(bits, 24) << "0 keeps the current depth";
    b->GetBitmapRow(nullptr, 1, after, 1, 0);
    EXPECT_EQ(static_cast<unsigned char*>(after[0])[0], 0);

    // Empty clears the format as well as the pixels.
    b->Empty();
    EXPECT_TRUE(b->IsEmpty());
    EXPECT_FALSE(b->HasData());
    EXPECT_EQ(b->GetBmpType(), picBmpNone);
    EXPECT_EQ(b->GetBitsPerPixel(), 0);
    EXPECT_EQ(b->GetRowLength(), 0);
    EXPECT_EQ(b->getHandle(nullptr), nullptr);
}

// Gathers each row's bytes, padding included, into one vector in row order.
std::vector<unsigned char> pixels(IpicBitmap* b)
{
    const int height = b->GetPixelSize().cy;
    std::vector<unsigned char> bytes(static_cast<size_t>(b->GetRowLength()) * height);
    for (int r = 0; r < height; ++r) {
        void* row[1];
        b->GetBitmapRow(nullptr, r, row, 1, 0);
        std::memcpy(bytes.data() + static_cast<size_t>(r) * b->GetRowLength(), row[0], b->GetRowLength());
    }
    return bytes;
}

// The pattern i * 7 + 1 starts at 1, so filled pixels never match a fresh zeroed section.
void fill(IpicBitmap* b)
{
    std::vector<unsigned char> bytes(static_cast<size_t>(b->GetRowLength()) * b->GetPixelSize().cy);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    b->SetData(bytes.data(), static_cast<int>(bytes.size()));
}

TEST(picBitmap, Copies)
{
    picBitmapPtr src = newBitmap(3, 2, picBmpRGB);
    fill(src);

    picBitmapPtr dst = newBitmap(5, 5, picBmpGrey);
    // dst still has pixels, so CopyTo refuses and reports dst's grey type and depth 8.
    expectThrown([&] { src->CopyTo(dst, picReqThrow); }, E_NOTIMPL, "Copy not supported for bitmap format asked",
        "picBitmap::CopyTo(bmpTypeSrc=1, bitsPerPixelSrc=24, bmpTypeDst=0, bitsPerPixelDst=8) (VantPicture)");
    dst->Empty();
    // Once empty, dst takes the source's size, type and depth.
    EXPECT_TRUE(src->CopyTo(dst, picReqThrow));
    EXPECT_EQ(dst->GetPixelSize(), picSize(3, 2));
    EXPECT_EQ(dst->GetBmpType(), picBmpRGB);
    EXPECT_EQ(dst->GetBitsPerPixel(), 24);
    EXPECT_EQ(pixels(dst), pixels(src));

    picBitmapPtr copy;
    EXPECT_TRUE(src->CreateCopy(nullptr, picBmpNone, 0, &copy, picReqThrow));
    ASSERT_FALSE(copy.IsNull());
    // CreateCopy makes a section of its own rather than sharing the source's.
    EXPECT_NE(copy->getHandle(nullptr), src->getHandle(nullptr));
    EXPECT_EQ(pixels(copy), pixels(src));

    picBitmapPtr kept = copy;
    // Asking for 32 bits from a 24-bit source is refused before copy is touched.
    expectThrown([&] { src->CreateCopy(nullptr, picBmpRGB, 32, &copy, picReqThrow); }, E_NOTIMPL,
        "Copy not supported for bitmap format asked",
        "picBitmap::CopyTo(bmpTypeSrc=1, bitsPerPixelSrc=24, bmpTypeDst=1, bitsPerPixelDst=32) (VantPicture)");
    EXPECT_EQ(copy.Get(), kept.Get());
}

TEST(picBitmap, SetDataBounds)
{
    // Three RGB pixels are 9 bytes padded to 12, and two rows make 24, so 25 is one too many.
    picBitmapPtr b = newBitmap(3, 2, picBmpRGB);
    std::vector<unsigned char> bytes(25, 0xAB);
    const char* ctx = "picBitmap::CopyTo(bmpTypeDst=1, bitsPerPixelDst=24) (VantPicture)";
    b->SetData(bytes.data(), 24);
    EXPECT_EQ(pixels(b), std::vector<unsigned char>(24, 0xAB));
    expectThrown([&] { b->SetData(bytes.data(), 25); }, E_NOTIMPL, "Data to copy too big for current bitmap format", ctx);
    expectThrown([&] { b->SetData(bytes.data(), -1); }, E_INVALIDARG, "Data to copy too big for current bitmap format",
        ctx);
    expectThrown([&] { b->SetData(nullptr, 1); }, E_INVALIDARG, "Data to copy too big for current bitmap format", ctx);
    // Length 0 with null data is accepted and changes nothing.
    b->SetData(nullptr, 0);
    EXPECT_EQ(pixels(b), std::vector<unsigned char>(24, 0xAB));

    b->Empty();
    // An empty bitmap's data length is 0, so even one byte is refused as unsupported, not as
    // invalid.
    expectThrown([&] { b->SetData(bytes.data(), 1); }, E_NOTIMPL, "Data to copy too big for current bitmap format");
}

TEST(picBitmap, RefusedOperations)
{
    // CMYK at depth 0 gets 32 bits.
    picBitmapPtr b = newBitmap(1, 1, picBmpCMYK);
    expectThrown([&] { b->Clear(); }, E_NOTIMPL, "Clear not supported for current bitmap format",
        "picBitmap::Clear(bmpType=2, bitsPerPixel=32) (VantPicture)");
    picDCPtr dc;
    // picReqNoThrow turns the refusal into false.
    EXPECT_FALSE(b->GetDC(0, &dc, picReqNoThrow));
    expectThrown([&] { b->GetDC(0, &dc, picReqThrow); }, E_NOTIMPL, "picBitmap::GetDC() : not implemented (VantPicture)");
}

TEST(picBitmap, DrawsAsBlueGreenRed)
{
    picBitmapPtr b = newBitmap(2, 2, picBmpRGB);
    // Two 24-bit pixels fill 6 of the 8 row bytes: bytes 0-2 are pixel (0,0), bytes 8-10 are pixel
    // (0,1), and the rest are zero.
    const unsigned char bytes[16] = {0x10, 0x20, 0x30, 0, 0, 0, 0, 0, 0x01, 0x02, 0x03};
    b->SetData(bytes, sizeof bytes);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b->getHandle(nullptr));
    // Bytes are stored blue, green, red, so 0x10 0x20 0x30 read back as red 0x30, green 0x20, blue
    // 0x10.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x30, 0x20, 0x10));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0x03, 0x02, 0x01)) << "row 1 is below row 0";
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 0));
    SelectObject(dc, old);
    DeleteDC(dc);
}

TEST(picBitmap, Identity)
{
    picBitmapPtr b = newBitmap(1, 1, picBmpGrey);
    IpicBitmap* face = b;
    // The same value as IID_picBitmap, written out so the identity itself is checked.
    const GUID impl = {0xA9B14FC7, 0x9251, 0x499C, {0xBE, 0xCE, 0xE1, 0xBA, 0xD6, 0xED, 0x07, 0xA8}};
    void* object = nullptr;
    ASSERT_TRUE(face->GetInterface(IID_IvbObject, &object));
    // vbObject answers IID_IvbObject, IID_IUnknown and IID_sIvbBase; picBitmap adds its own
    // interface, its identity and sIvbLock.
    const struct {
        const GUID* iid;
        bool known;
    } cases[] = {{&IID_IpicBitmap, true}, {&impl, true}, {&IID_IvbObject, true}, {&IID_IUnknown, true},
        {&IID_sIvbLock, true}, {&IID_sIvbBase, true}, {&IID_IpicImage, false}, {&IID_IvbInputStream, false}};
    for (const auto& c : cases) {
        void* p = nullptr;
        EXPECT_EQ(face->GetInterface(*c.iid, &p), c.known);
    }
    void* p = nullptr;
    face->GetInterface(IID_IpicBitmap, &p);
    EXPECT_EQ(p, static_cast<void*>(face));
    face->GetInterface(impl, &p);
    // The identity gives the same pointer as IID_IvbObject, the vbObject base.
    EXPECT_EQ(p, object);
    face->GetInterface(IID_sIvbLock, &p);
    // The sIvbLock face takes and lets go of the bitmap's own lock.
    static_cast<sIvbLock*>(p)->Lock();
    static_cast<sIvbLock*>(p)->Unlock();
    EXPECT_EQ(face->QueryInterface(IID_IpicImage, &p), E_NOINTERFACE);
    ASSERT_EQ(face->QueryInterface(IID_IpicBitmap, &p), S_OK);
    // The successful QueryInterface added a reference, so releasing one leaves the one b holds.
    EXPECT_EQ(b->Release(), 1u);
}

// Leaves every operation but GetRowLength to the interface's bodies.
class PartialBitmap : public IpicBitmap {
public:
    int GetRowLength() const override { return 4; }
};

TEST(picBitmap, OperationsLeftOutThrowThePurecallError)
{
    // PartialBitmap compiles as a concrete class, so IpicBitmap gives every other operation a
    // body.
    PartialBitmap partial;
    EXPECT_EQ(partial.GetRowLength(), 4);
    const char* msg = "VantPicture: Object of called method is in destruction (purecall)";
    // Those bodies throw vbEsys with E_ABORT. AddRef's body names VantBase in its message rather
    // than VantPicture.
    expectThrown<vbEsys>([&] { partial.Clear(); }, E_ABORT, msg);
    expectThrown<vbEsys>([&] { partial.getHandle(nullptr); }, E_ABORT, msg);
    expectThrown<vbEsys>([&] { partial.AddRef(); }, E_ABORT, "VantBase: Object of called method is in destruction (purecall)");
}

} // namespace
