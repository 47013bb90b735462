/*
 * Tests the JPEG compressor by building test images, compressing them through IpicCompressor and
 * checking the bytes against libjpeg, both through the test helpers and by direct calls. Each
 * compressor comes from newCompressor on a factory heap. The compress level is set, then
 * SetInputImage starts compression, then Read pulls the file out in blocks until a short read.
 * Other tests check that level changes are refused once started, and that a library error lasts
 * until the next input. They also cover the bitmap lock between reads, the interfaces each codec
 * object answers, and how the objects count on their factory.
 */
#include "jpegCompressor.h"
#include "jpegTestFiles.h"
#include "picTestUtil.h"

#include <atomic>
#include <cstring>
#include <thread>

using namespace jpegtest;
using pictest::expectThrown;

namespace {

// Builds the object on the factory's own heap and calls Create before wrapping it. Release follows
// the wrap, so the object's life, and its count on the factory, ends with the returned pointer, as
// the factory test checks.
picCompressorPtr newCompressor(vbHotPlugFactory* factory = &testFactory())
{
    auto* object = new (factory->ObjectHeap()) jpegCompressor();
    object->Create();
    picCompressorPtr c(object);
    object->Release();
    return c;
}

// Samples of the pattern (or noise), packed rows of cx * bytesPerPixel.
Bytes samplesFor(int cx, int cy, int bytesPerPixel, bool noise = false)
{
    // The size is a plain product with no row padding, so rows sit back to back. For example, 9 by
    // 7 at 4 bytes gives 252 bytes.
    Bytes samples(size_t(cx) * cy * bytesPerPixel);
    // The fixed seed makes noise the same on every run, so two compressions of one image can be
    // compared byte for byte.
    uint32_t seed = 99;
    for (size_t i = 0; i < samples.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        // Noise takes bits 16 to 23 of the linear congruential seed. The pattern wraps i * 3 + i /
        // 97 into a byte: for i = 100 that is 300 + 1 = 301, stored as 45.
        samples[i] = noise ? uint8_t(seed >> 16) : uint8_t(i * 3 + i / 97);
    }
    return samples;
}

// An image whose bitmap 1 holds these packed rows.
picImagePtr imageOf(int cx, int cy, picBmpColorType type, int bits, const Bytes& samples,
    const picMetricSize& metric = picMetricSize())
{
    picImagePtr image;
    picCreateImage(&image, "t", "l", picReqThrow);
    picBmpInfo info;
    info.size = picSize(cx, cy);
    info.bmpType = type;
    info.bitsPerPixel = bits;
    info.metricSize = metric;
    picBitmapPtr bitmap;
    // Index -1 lets the image place the bitmap, which the tests then reach as bitmap 1.
    image->CreateBitmap(-1, &info, &bitmap);
    // For 9 pixels at 32 bits this gives 36 bytes, which is also the stride through samples, since
    // samplesFor packs rows without padding.
    const size_t rowLength = size_t(cx) * bits / 8;
    // An empty sample vector leaves the rows as the bitmap was created. Tests that only need
    // headers or sizes use that to skip the copy.
    for (int y = 0; y < cy && !samples.empty(); ++y) {
        void* row = nullptr;
        bitmap->GetBitmapRow(nullptr, y, &row, 1, 0);
        std::memcpy(row, samples.data() + y * rowLength, rowLength);
    }
    return image;
}

// Collects what Read gives with its throwing flag off. A read shorter than the block marks the
// end. When the file length is an exact multiple of the block, one more read returns 0 and ends
// the loop.
Bytes readAll(IpicCompressor* c, size_t block)
{
    Bytes out;
    Bytes buffer(block);
    for (;;) {
        const DWORD n = c->Read(buffer.data(), DWORD(block), false);
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
        if (n < block)
            return out;
    }
}

// Level 25 is the compressor's default, as the level test confirms, so compress(image) matches
// what an untouched compressor writes.
Bytes compress(IpicImage* image, int level = 25)
{
    picCompressorPtr c = newCompressor();
    c->SetCompressLevel(level);
    c->SetInputImage(image);
    return readAll(c, 16384);
}

// The plain library's file of the same rows, B, G, R, at this quality.
Bytes rawEncode(int cx, int cy, const Bytes& samples, int quality)
{
    vnt::test::JpegLayout layout;
    layout.width = cx;
    layout.height = cy;
    layout.inColorSpace = JCS_EXT_BGR;
    layout.quality = quality;
    // Byte k of pixel (x, y) in the packed 3-byte rows. With JCS_EXT_BGR, k = 0 is blue, matching
    // the order the compressor's input bitmap uses.
    layout.sample = [&](int x, int y, int k) { return samples[(size_t(y) * cx + x) * 3 + k]; };
    return vnt::test::jpegFile(layout);
}

// Result of a direct libjpeg decode: the output size, the library's warning count and a copy of
// the first scanline.
struct RawRead {
    int width = 0;
    int height = 0;
    int warnings = 0;
    Bytes firstRow;
};

// The plain library's decoding, into RGB order when asked.
RawRead rawRead(const Bytes& file, bool rgb = false)
{
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    // The standard error manager is used as is, so a hard library error here ends the test process
    // rather than returning.
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), file.size());
    jpeg_read_header(&d, TRUE);
    if (rgb)
        d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    Bytes row(size_t(d.output_width) * d.output_components);
    RawRead out;
    while (d.output_scanline < d.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&d, &r, 1);
        // Only the first scanline is kept; later rows reuse the same buffer.
        if (out.firstRow.empty())
            out.firstRow = row;
    }
    out.width = int(d.output_width);
    out.height = int(d.output_height);
    jpeg_finish_decompress(&d);
    // Warnings are read after jpeg_finish_decompress so that problems found while reading up to
    // the end marker are counted too.
    out.warnings = int(err.num_warnings);
    jpeg_destroy_decompress(&d);
    return out;
}

} // namespace

TEST(jpegCompressor, ReadingInBlocksGivesTheWholeFile)
{
    // A noise image of 2400 by 1600 compresses poorly, so the file spans many 16384-byte blocks
    // and the block loop is exercised.
    const Bytes samples = samplesFor(2400, 1600, 3, true);
    picImagePtr image = imageOf(2400, 1600, picBmpRGB, 24, samples);
    const Bytes whole = compress(image);
    // A JPEG start-of-image marker followed by an APP0 segment of length 16 carrying the JFIF
    // identifier.
    const uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'};
    ASSERT_GT(whole.size(), sizeof head);
    EXPECT_EQ(std::memcmp(whole.data(), head, sizeof head), 0);
    EXPECT_EQ(whole[whole.size() - 2], 0xFF);
    EXPECT_EQ(whole[whole.size() - 1], 0xD9);
    const RawRead raw = rawRead(whole);
    EXPECT_EQ(raw.warnings, 0);
    EXPECT_EQ(raw.width, 2400);
    EXPECT_EQ(raw.height, 1600);
    // Level 25 must give exactly the file libjpeg writes at quality 75.
    EXPECT_EQ(whole, rawEncode(2400, 1600, samples, 75));

    for (size_t block : {size_t(1), size_t(4096)}) {
        picCompressorPtr c = newCompressor();
        c->SetInputImage(image);
        EXPECT_EQ(readAll(c, block), whole) << block;
        uint8_t byte = 0;
        // After the end has been read, a further Read returns 0 rather than throwing.
        EXPECT_EQ(c->Read(&byte, 1, false), 0u);
    }

    picCompressorPtr c = newCompressor();
    c->SetInputImage(image);
    Bytes all(whole.size() + 10, 0xEE);
    // One read larger than the file returns just the file's length and leaves the extra 10 bytes
    // of the buffer untouched.
    EXPECT_EQ(c->Read(all.data(), DWORD(all.size()), false), whole.size());
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), all.begin()));

    // Setting the input again restarts the same compressor from the beginning of the file.
    c->SetInputImage(image);
    std::fill(all.begin(), all.end(), 0xEE);
    // With the throwing flag set, a read that hits the end before filling the buffer throws, yet
    // the bytes up to the end have already been copied.
    expectThrown([&] { c->Read(all.data(), DWORD(all.size()), true); }, STG_E_READFAULT,
        "Read failed, JPEG End of image reached", "jpegCompressor::Read()");
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), all.begin()));
}

TEST(jpegCompressor, LevelsGiveTheFirstLuminanceQuantiser)
{
    picImagePtr image = imageOf(16, 16, picBmpRGB, 24, samplesFor(16, 16, 3));
    const struct {
        int given;
        int stored;
        uint8_t quantiser;
    } cases[] = {{25, 25, 0x08}, {-4, 0, 0x01}, {-1, 75, 0x20}, {-3, 50, 0x10}, {-2, 100, 0xFF}};
    EXPECT_EQ(newCompressor()->GetCompressLevel(), 25);
    for (const auto& c : cases) {
        picCompressorPtr compressor = newCompressor();
        compressor->SetCompressLevel(c.given);
        EXPECT_EQ(compressor->GetCompressLevel(), c.stored);
        compressor->SetInputImage(image);
        const Bytes file = readAll(compressor, 4096);
        const uint8_t dqt[] = {0xFF, 0xDB, 0x00, 0x43, 0x00};
        // Offset 20 follows the 2-byte SOI and the 18-byte APP0. The DQT marker there has length
        // 0x43 and a table byte of 0, so byte 25 holds the first luminance entry.
        ASSERT_EQ(std::memcmp(file.data() + 20, dqt, sizeof dqt), 0) << c.given;
        EXPECT_EQ(file[25], c.quantiser) << c.given;
    }
}

TEST(jpegCompressor, LevelErrors)
{
    picCompressorPtr c = newCompressor();
    // Levels above 100 are refused before any input is set.
    expectThrown([&] { c->SetCompressLevel(101); }, E_FAIL,
        "JPEG compression: Bad compression level (must be between 0 and 100)", "jpegCompressor::SetCompressionLevel(101)");
    picImagePtr image = imageOf(8, 8, picBmpGrey, 8, samplesFor(8, 8, 1));
    c->SetInputImage(image);
    expectThrown([&] { c->SetCompressLevel(10); }, E_FAIL,
        "JPEG compression: can't change compression level after compression is started",
        "jpegCompressor::SetCompressLevel(10)");
    // ResetSettings accepts a new level even after compression was started, but it leaves nothing
    // to read. Read then reports the compressor as not started.
    c->ResetSettings(10);
    EXPECT_EQ(c->GetCompressLevel(), 10);
    EXPECT_FALSE(c->CanRead());
    uint8_t byte = 0;
    expectThrown([&] { c->Read(&byte, 1, false); }, STG_E_READFAULT, "Read failed, JPEG compressor not started",
        "jpegCompressor::Read()");
}

TEST(jpegCompressor, DensityFromTheMetricSize)
{
    const struct {
        const char* name;
        double width;
        double height;
        uint8_t expected[5];
    } cases[] = {
        {"200 x 100 mm", 200, 100, {0x02, 0x00, 0x64, 0x00, 0x64}},
        {"none", 0, 0, {0x00, 0x00, 0x01, 0x00, 0x01}},
        {"0.001 mm", 0.001, 0.001, {0x02, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        const picMetricSize metric = c.width > 0
            ? picMetricSize(c.width, c.height, picMetricUnit(1), picMetricUnit(1))
            : picMetricSize();
        const Bytes file = compress(imageOf(2000, 1000, picBmpGrey, 8, {}, metric));
        // Bytes 13 to 17 of the file are those fields: after the 2-byte SOI, the 2-byte marker,
        // the 2-byte length, the 5-byte identifier and the 2-byte version.
        EXPECT_EQ(Bytes(file.begin() + 13, file.begin() + 18), Bytes(c.expected, c.expected + 5)) << c.name;
    }
    picImagePtr inches = imageOf(20, 10, picBmpGrey, 8, {}, picMetricSize(2, 1, picMetricUnit(2), picMetricUnit(2)));
    picCompressorPtr c = newCompressor();
    // Metric unit 2 fails in the size conversion while the input is being set, before any byte is
    // written.
    expectThrown([&] { c->SetInputImage(inches); }, E_NOTIMPL,
        "picMetricSize::ToUnit() : conversions not implemented (VantPicture)");
}

TEST(jpegCompressor, ColourTypes)
{
    const Bytes grey = compress(imageOf(8, 8, picBmpGrey, 8, samplesFor(8, 8, 1)));
    const size_t sof = markerAt(grey, 0xC0);
    ASSERT_LT(sof + 9, grey.size());
    // The SOF0 offset counts from the marker's 0xFF byte. Byte 9 is the component count, after the
    // length, the precision, the height and the width.
    EXPECT_EQ(grey[sof + 9], 1) << "components";
    EXPECT_EQ(std::memcmp(grey.data() + 6, "JFIF", 4), 0);

    Bytes wide = samplesFor(9, 7, 4);
    Bytes narrow;
    for (size_t i = 0; i < wide.size(); ++i) {
        if (i % 4 != 3)
            narrow.push_back(wide[i]);
    }
    // Dropping every fourth byte of 32-bit input must give the same file as the equivalent 24-bit
    // rows, so the fourth byte plays no part in the output.
    EXPECT_EQ(compress(imageOf(9, 7, picBmpRGB, 32, wide)), compress(imageOf(9, 7, picBmpRGB, 24, narrow)));

    const Bytes cmyk = compress(imageOf(8, 8, picBmpCMYK, 32, samplesFor(8, 8, 4)));
    // CMYK output carries an APP14 segment and four components, and it decodes back to 8 * 8 * 4
    // samples.
    EXPECT_LT(markerAt(cmyk, 0xEE), cmyk.size()) << "APP14";
    EXPECT_EQ(cmyk[markerAt(cmyk, 0xC0) + 9], 4);
    EXPECT_EQ(decodeWhole(cmyk).size(), 8u * 8 * 4);

    picCompressorPtr c = newCompressor();
    picImagePtr greyWide = imageOf(4, 4, picBmpGrey, 24, {});
    // A grey bitmap of 24 bits per pixel is refused when the input is set.
    expectThrown([&] { c->SetInputImage(greyWide); }, E_NOTIMPL, "Copy not supported for bitmap format asked");
}

TEST(jpegCompressor, RedStaysRed)
{
    Bytes red;
    // Each pixel is stored blue, green, red, so 0, 0, 255 is pure red.
    for (int i = 0; i < 16 * 16; ++i)
        red.insert(red.end(), {0, 0, 255});
    const Bytes file = compress(imageOf(16, 16, picBmpRGB, 24, red));

    const Bytes row = rawRead(file, true).firstRow;
    ASSERT_EQ(row.size(), 16u * 3);
    // Decoded as RGB, red comes first. The margins of 8 allow for lossy coding.
    EXPECT_GT(row[0], 247);
    EXPECT_LT(row[2], 8);

    const Bytes back = decodeWhole(file);
    ASSERT_EQ(back.size(), red.size());
    // decodeWhole returns blue, green, red order, so red sits at index 2.
    EXPECT_GT(back[2], 247);
    EXPECT_LT(back[0], 8);
}

TEST(jpegCompressor, Misuse)
{
    picCompressorPtr c = newCompressor();
    uint8_t byte = 0;
    const auto notStarted = [&] {
        expectThrown([&] { c->Read(&byte, 1, false); }, STG_E_READFAULT, "Read failed, JPEG compressor not started",
            "jpegCompressor::Read()");
    };
    notStarted();
    picBitmapPtr bitmap;
    picImagePtr image;
    // Without input, the no-throw form returns false and the throwing form raises E_FAIL,
    // separately for bitmap and image.
    EXPECT_FALSE(c->GetInput(&bitmap, picReqNoThrow));
    EXPECT_FALSE(c->GetInput(&image, picReqNoThrow));
    expectThrown([&] { c->GetInput(&bitmap, picReqThrow); }, E_FAIL, "No current bitmap affected to JPEG compressor",
        "jpegCompressor::GetInput()");
    expectThrown([&] { c->GetInput(&image, picReqThrow); }, E_FAIL, "No current image affected to JPEG compressor",
        "jpegCompressor::GetInput()");
    // A bitmap input is held for GetInput, but reading is still not started.
    c->SetInputBitmap(pictest::newBitmap(4, 4, picBmpGrey));
    EXPECT_FALSE(c->CanRead());
    EXPECT_TRUE(c->GetInput(&bitmap, picReqThrow));
    notStarted();

    // An unknown setting is ignored under picReqNoThrow and throws picEcompressUser under
    // picReqThrow.
    c->SetCompressSetting(0, 0, "x", picReqNoThrow);
    expectThrown<picEcompressUser>([&] { c->SetCompressSetting(0, 0, "x", picReqThrow); }, E_FAIL,
        "x setting not supported or unknown", "jpegCompressor::SetCompressSetting()");
    expectThrown([&] { c->ReadString(nullptr, nullptr, nullptr); }, E_NOTIMPL,
        "jpegCompressor::ReadString() : not implemented (JPEG plugin)");
    expectThrown([&] { c->ReadStringW(nullptr, nullptr, nullptr); }, E_NOTIMPL,
        "jpegCompressor::ReadStringW() : not implemented (JPEG plugin)");
}

TEST(jpegCompressor, LibraryErrorsStayUntilTheNextInput)
{
    picCompressorPtr c = newCompressor();
    // One pixel beyond libjpeg's limit of 65500 makes setting the input fail inside the library.
    picImagePtr tooWide = imageOf(65501, 1, picBmpRGB, 24, {});
    expectThrown([&] { c->SetInputImage(tooWide); }, E_FAIL, "Maximum supported image dimension is 65500 pixels",
        "JPEG Library Error");
    uint8_t byte = 0;
    // The library error stays: Read reports the library stuck in state 0 rather than starting
    // again.
    expectThrown([&] { c->Read(&byte, 1, false); }, E_FAIL, "Improper call to JPEG library in state 0",
        "JPEG Library Error");
    // A new input clears that state, and one byte can be read with the throwing flag set.
    c->SetInputImage(imageOf(8, 8, picBmpGrey, 8, {}));
    EXPECT_EQ(c->Read(&byte, 1, true), 1u);
}

TEST(jpegCompressor, TheBitmapIsLockedOnlyWhileRowsAreCompressed)
{
    picImagePtr image = imageOf(256, 256, picBmpRGB, 24, samplesFor(256, 256, 3, true));
    picCompressorPtr c = newCompressor();
    c->SetInputImage(image);
    uint8_t head[10];
    // Once compression has produced data, the other thread must be able to take the bitmap's
    // handle. The join would hang if the compressor still held the lock between reads.
    ASSERT_EQ(c->Read(head, sizeof head, true), sizeof head);
    std::atomic<bool> got{false};
    std::thread other([&] {
        sIvbLock* holder = nullptr;
        image->getHandle(1, &holder);
        got = true;
        holder->Unlock();
    });
    other.join();
    EXPECT_TRUE(got);
}

TEST(jpegCodecObjects, AnswerTheirOwnFacesOnly)
{
    picCompressorPtr compressor = newCompressor();
    picDecompressorPtr decompressor = newDecompressor();
    IvbObject* cFace = static_cast<IpicCompressor*>(compressor);
    IvbObject* dFace = static_cast<IpicDecompressor*>(decompressor);
    const struct {
        // Each case gives an object's IvbObject face, an interface ID and whether GetInterface
        // should answer it. Each object answers its own interfaces and not the other codec's.
        IvbObject* face;
        const IID* iid;
        bool known;
    } cases[] = {
        {cFace, &IID_IpicCompressor, true}, {cFace, &IID_IvbInputStream, true}, {cFace, &IID_IvbObject, true},
        {cFace, &IID_IUnknown, true}, {cFace, &IID_sIvbBase, true}, {cFace, &IID_IpicDecompressor, false},
        {cFace, &IID_IvbOutputStream, false}, {dFace, &IID_IpicDecompressor, true}, {dFace, &IID_IvbOutputStream, true},
        {dFace, &IID_IvbObject, true}, {dFace, &IID_IUnknown, true}, {dFace, &IID_sIvbBase, true},
        {dFace, &IID_IpicCompressor, false}, {dFace, &IID_IvbInputStream, false}, {dFace, &IID_IpicImage, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        void* p = nullptr;
        EXPECT_EQ(cases[i].face->GetInterface(*cases[i].iid, &p), cases[i].known) << i;
    }
    void* p = nullptr;
    cFace->GetInterface(IID_IvbInputStream, &p);
    // The stream interface is answered with the same pointer as the compressor or decompressor
    // face.
    EXPECT_EQ(p, static_cast<void*>(cFace));
    dFace->GetInterface(IID_IvbOutputStream, &p);
    EXPECT_EQ(p, static_cast<void*>(dFace));
}

TEST(jpegCodecObjects, CountOnTheirFactoryWhileTheyLive)
{
    const GUID clsid = {0x5B0C7E22, 0x3D4A, 0x4F6B, {0x9C, 0x1E, 0x27, 0x80, 0x44, 0xA1, 0x6D, 0x3F}};
    const vbHotPlugFactoryList none[] = {{nullptr, nullptr, 0, 0}};
    vbHotPlugFactory factory(nullptr, clsid, "JPEG counting test", none, 0);
    {
        picDecompressorPtr decompressor = newDecompressor(&factory);
        // While a codec object made on this factory lives, Unload refuses. Once both scopes have
        // ended, it succeeds.
        EXPECT_FALSE(factory.Unload(nullptr)) << "a living decompressor keeps the module";
    }
    {
        picCompressorPtr compressor = newCompressor(&factory);
        EXPECT_FALSE(factory.Unload(nullptr)) << "a living compressor keeps the module";
    }
    EXPECT_TRUE(factory.Unload(nullptr));
}
