/*
 * Tests the JPEG plug's content test, its type-only stream test, the decompressor it hands out,
 * its fixed answers and how long its objects keep the factory busy. Each test makes a plug with
 * newPlug on the shared static test factory, so every object counts on that one factory. Byte
 * prefixes go through CanWorkWithType, which answers whether it takes the file, how many bytes it
 * still needs and, when asked, a decompressor. Accepted decompressors are then fed the whole file
 * in 16-byte writes, and their output is compared with libjpeg's own decoding from decodeRaw.
 */
#include "jpegPlug.h"
#include "jpegTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace jpegtest;

namespace {

typedef vbRefQIPtr<IpicCompressPlug, &IID_IpicCompressPlug> picCompressPlugPtr;

picCompressPlugPtr newPlug()
{
    vbHotPlugObjectPtr object;
    // The plug is created on the test factory under the type name "jpg.jpeg" with no outer object;
    // the result code is not checked.
    jpegPlug::CreateObject(&testFactory(), nullptr, "jpg.jpeg", 0, &object);
    return picCompressPlugPtr(object.Get(), true);
}

// The first bytes of a file whose first segment has this marker and begins with these four bytes.
std::vector<unsigned char> headerWith(unsigned char marker, const char* signature)
{
    // SOI, then a marker with a 16-byte length. With the signature and a trailing zero,
    // headerWith(0xE0, "JFIF") is FF D8 FF E0 00 10 'J' 'F' 'I' 'F' 00, which is 11 bytes, and its
    // first 10 bytes end with the last signature letter.
    std::vector<unsigned char> bytes = {0xFF, 0xD8, 0xFF, marker, 0x00, 0x10};
    bytes.insert(bytes.end(), signature, signature + 4);
    bytes.push_back(0x00);
    return bytes;
}

// The content test asked as the image loader asks it: the first 10 bytes, then as many as it
// needs, until it takes the file or needs no more; the decompressor it gave, if any.
picDecompressorPtr takenAsTheLoaderAsks(const picCompressPlugPtr& plug, const Bytes& file)
{
    // Example: "JFIF after a fill byte" is refused at 10 bytes with needed 11, and taken on the
    // retry at 11. A refusal with needed -1, or with needed no larger than length, ends the loop
    // with d still empty.
    int length = 10;
    int needed = -1;
    picDecompressorPtr d;
    while (!plug->CanWorkWithType(nullptr, file.data(), length, &needed, &d, nullptr) && needed > length) {
        length = needed;
        // Resetting needed means an answer that leaves it untouched ends the loop instead of
        // asking for the same length again.
        needed = -1;
    }
    return d;
}

TEST(jpegPlug, ContentTestAcceptsBySignatureOrByTypeAlone)
{
    const std::vector<unsigned char> jfif = headerWith(0xE0, "JFIF");
    const std::vector<unsigned char> exif = headerWith(0xE1, "Exif");
    const std::vector<unsigned char> adobe = headerWith(0xEE, "Adob");
    const std::vector<unsigned char> lower = headerWith(0xE0, "jfif");
    // The rows show that the type alone is enough when it is jpg or jpeg in any letter case, even
    // with no data or a negative length. With any other type or none, the bytes decide: 10 are
    // needed, and without data 10 is asked for. A wrong-case signature is refused with nothing
    // more needed.
    struct Case {
        const char* type;
        const unsigned char* data;
        int length;
        bool accepted;
        int needed;
    } cases[] = {
        {nullptr, jfif.data(), 9, false, 10},
        {nullptr, jfif.data(), 10, true, -1},
        {"x", exif.data(), 10, true, -1},
        {nullptr, adobe.data(), 10, true, -1},
        {"png", jfif.data(), 11, true, -1},
        {nullptr, lower.data(), 10, false, -1},
        {"JPG", nullptr, 0, true, -1},
        {"Jpeg", jfif.data(), 0, true, -1},
        {"jpe", nullptr, 0, false, 10},
        {"jfif", nullptr, 0, false, 10},
        {nullptr, jfif.data(), 0, false, 10},
        {nullptr, nullptr, 50, false, 10},
        {nullptr, jfif.data(), -11, false, 10},
        {"jpg", jfif.data(), -11, true, -1},
    };
    picCompressPlugPtr plug = newPlug();
    for (const Case& c : cases) {
        // Several rows share the same data, so the trace names both the type and the length.
        SCOPED_TRACE(std::string(c.type ? c.type : "(null)") + " " + std::to_string(c.length));
        int needed = -1;
        picDecompressorPtr d;
        EXPECT_EQ(plug->CanWorkWithType(c.type, c.data, c.length, &needed, &d, nullptr), c.accepted);
        EXPECT_EQ(needed, c.needed);
        EXPECT_EQ(d.Get() != nullptr, c.accepted) << "a decompressor exactly when accepted";
    }
}

// One way a file may begin: a name for the trace and the whole file.
struct Variant {
    const char* name;
    Bytes file;
};

// One grey file as different writers begin it: the segment they put first after SOI.
std::vector<Variant> firstSegmentVariants()
{
    using namespace std::string_literals;
    Picture grey;
    grey.space = JCS_GRAYSCALE;
    const Bytes jfif = encode(grey);
    // The s literals keep their embedded zero bytes, which a plain char pointer would cut at the
    // first zero. The "JFIF" row is libjpeg's file unchanged; each other row replaces its leading
    // application segments.
    return {
        {"JFIF", jfif},
        {"no application segment", withFirstSegment(jfif, {})},
        {"COM", withFirstSegment(jfif, segment(0xFE, "made by hand"))},
        {"XMP", withFirstSegment(jfif,
                    segment(0xE1, "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta xmlns:x='adobe:ns:meta/'/>"s))},
        {"ICC_PROFILE", withFirstSegment(jfif, segment(0xE2, "ICC_PROFILE\0\x01\x01"s + std::string(128, '\x10')))},
        {"Ducky", withFirstSegment(jfif, segment(0xEC, "Ducky\0\x01\0\x04\0\0\0\x50\0\0"s))},
        {"Photoshop 3.0", withFirstSegment(jfif, segment(0xED, "Photoshop 3.0\0" "8BIM\x04\x04\0\0\0\0\0\x0c"
                                                               "\x1c\x02\x78\0\x07" "caption"s))},
        {"Exif", withFirstSegment(jfif, segment(0xE1, "Exif\0\0II*\0\x08\0\0\0\0\0"s))},
        {"Adobe", withFirstSegment(jfif, segment(0xEE, "Adobe\0\x64\0\0\0\0\0"s))},
    };
}

TEST(jpegPlug, ContentTestTakesWhatAJpegFileMayBeginWith)
{
    struct Case {
        std::string name;
        Bytes start;
        bool accepted;
        int needed;
    };
    std::vector<Case> cases;
    // Each variant's first 10 bytes are enough to be taken, with nothing more needed.
    for (const Variant& v : firstSegmentVariants())
        cases.push_back({v.name, Bytes(v.file.begin(), v.file.begin() + 10), true, -1});
    Bytes lower = cases.front().start;
    // Offset 6 is just past FF D8 FF E0 and the two length bytes, so only the signature changes
    // case.
    std::memcpy(lower.data() + 6, "jfif", 4);
    cases.push_back({"APP0 jfif", lower, false, -1});
    cases.push_back({"PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00}, false, -1});
    cases.push_back({"GIF", {'G', 'I', 'F', '8', '9', 'a', 0x10, 0x00, 0x10, 0x00}, false, -1});
    // SOS or EOI straight after SOI is refused outright rather than asking for more.
    cases.push_back({"SOS first", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00}, false, -1});
    cases.push_back({"EOI first", {0xFF, 0xD8, 0xFF, 0xD9, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, false, -1});
    cases.push_back({"9 bytes", Bytes(cases.front().start.begin(), cases.front().start.begin() + 9), false, 10});
    // Fill bytes (0xFF) may stand before any marker, the first included: the name comes later.
    const Bytes filledJfif = {0xFF, 0xD8, 0xFF, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
    cases.push_back({"JFIF after a fill byte", filledJfif, true, -1});
    // Here the fill byte pushes the signature back one place. The first 10 bytes end at 'I', so 11
    // are asked for to see the last 'F'.
    cases.push_back({"JFIF after a fill byte, 10 bytes", Bytes(filledJfif.begin(), filledJfif.begin() + 10), false, 11});
    cases.push_back({"Exif after three fill bytes",
        {0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f'}, true, -1});
    cases.push_back({"jfif after a fill byte", {0xFF, 0xD8, 0xFF, 0xFF, 0xE0, 0x00, 0x10, 'j', 'f', 'i', 'f'}, false, -1});
    cases.push_back({"EOI after a fill byte", {0xFF, 0xD8, 0xFF, 0xFF, 0xD9, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, false, -1});
    // libjpeg reads past stray bytes and markers without a segment to the first segment, with a warning.
    cases.push_back({"JFIF after stray bytes", {0xFF, 0xD8, 0x12, 0x34, 0x00, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'},
        true, -1});
    cases.push_back({"JFIF after a restart marker", {0xFF, 0xD8, 0xFF, 0xD5, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'},
        true, -1});
    // A quantization table segment (DB) as the first real segment is taken, as in the variant with
    // no application segment.
    cases.push_back({"tables after a stuffed zero", {0xFF, 0xD8, 0xFF, 0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x01, 0x01, 0x01},
        true, -1});
    // With no marker in sight, the test asks for one byte more at a time.
    cases.push_back({"stray bytes, 10 bytes", {0xFF, 0xD8, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}, false, 11});
    cases.push_back({"EOI after a restart marker", {0xFF, 0xD8, 0xFF, 0xD0, 0xFF, 0xD9, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
        false, -1});
    cases.push_back({"jfif after stray bytes", {0xFF, 0xD8, 0x12, 0xFF, 0xE0, 0x00, 0x10, 'j', 'f', 'i', 'f'}, false, -1});
    // Without SOI in the second byte, fill bytes count for nothing.
    cases.push_back({"fill bytes without SOI", Bytes(12, 0xFF), false, -1});
    Bytes fillOnly(12, 0xFF);
    fillOnly[1] = 0xD8;
    // SOI and ten fill bytes make 12 bytes with no marker yet, so 13 are asked for.
    cases.push_back({"SOI and fill bytes only", fillOnly, false, 13});
    // A run longer than any writer makes is left to the decoder to judge as it reads on.
    Bytes longRun(1100, 0xFF);
    longRun[1] = 0xD8;
    cases.push_back({"SOI and a long run of fill bytes", longRun, true, -1});
    picCompressPlugPtr plug = newPlug();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int needed = -1;
        // Passing no decompressor pointer checks the answer and the count alone.
        EXPECT_EQ(plug->CanWorkWithType(nullptr, c.start.data(), int(c.start.size()), &needed, nullptr, nullptr),
            c.accepted);
        EXPECT_EQ(needed, c.needed);
    }
}

TEST(jpegPlug, EveryFirstSegmentDecodesAsThePlainLibraryDecodesIt)
{
    picCompressPlugPtr plug = newPlug();
    for (const Variant& v : firstSegmentVariants()) {
        SCOPED_TRACE(v.name);
        int needed = -1;
        picDecompressorPtr d;
        // Only the first 10 bytes choose; the rest reaches the decompressor through writes.
        ASSERT_TRUE(plug->CanWorkWithType(nullptr, v.file.data(), 10, &needed, &d, nullptr));
        // Small writes: a first segment spans several of them.
        const std::vector<DWORD> answers = writeChunks(d, v.file, [] { return size_t(16); });
        // Each write is taken whole. A 600-byte file ends with an 8-byte write (600 % 16), and an
        // exact multiple of 16 ends with 16.
        EXPECT_EQ(answers.back(), v.file.size() % 16 ? v.file.size() % 16 : 16);
        EXPECT_EQ(outputSamples(d), decodeRaw(v.file).samples);
    }
}

// libjpeg skips fill bytes before every marker, the first one after SOI included, and a restart
// marker after a scan; the content test asks for the bytes that put off, and the file decodes as
// the plain library decodes it.
TEST(jpegPlug, FillBytesBeforeAMarkerAreRead)
{
    Picture grey;
    grey.space = JCS_GRAYSCALE;
    // Grey makes libjpeg begin the file with a JFIF segment, which the first and sixth cases put
    // fill bytes before or replace.
    const Bytes file = encode(grey);
    const Bytes fill = {0xFF, 0xFF, 0xFF};
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"before JFIF", inserted(file, 2, fill)},
        {"before the tables", inserted(file, markerAt(file, 0xDB), fill)},
        {"before the frame", inserted(file, markerAt(file, 0xC0), fill)},
        {"before the scan", inserted(file, markerAt(file, 0xDA), fill)},
        {"before the end", inserted(file, markerAt(file, 0xD9), fill)},
        {"before the tables, no application segment", inserted(withFirstSegment(file, {}), 2, fill)},
        // Some writers end a scan's last interval with its restart marker; libjpeg steps over it.
        {"a restart marker after the scan", inserted(file, markerAt(file, 0xD9), {0xFF, 0xD3})},
    };
    picCompressPlugPtr plug = newPlug();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The loader's way of asking is needed, because fill bytes can push the first marker's
        // name past the tenth byte.
        picDecompressorPtr d = takenAsTheLoaderAsks(plug, c.file);
        ASSERT_NE(d.Get(), nullptr);
        const std::vector<DWORD> answers = writeChunks(d, c.file, [] { return size_t(16); });
        EXPECT_EQ(answers.back(), c.file.size() % 16 ? c.file.size() % 16 : 16);
        EXPECT_EQ(outputSamples(d), decodeRaw(c.file).samples);
        // Comparing with the file without inserts shows that the extra bytes changed no sample.
        EXPECT_EQ(outputSamples(d), decodeRaw(file).samples);
        EXPECT_TRUE(d->EndOfData(nullptr)) << "fill bytes are no damage";
    }
}

// A start that libjpeg reads with a warning (stray bytes before the first marker, a marker without a
// segment first) is taken: the file decodes as the plain library decodes it and is told as damaged.
TEST(jpegPlug, ADamagedStartIsReadAsThePlainLibraryReadsIt)
{
    Picture grey;
    grey.space = JCS_GRAYSCALE;
    const Bytes file = encode(grey);
    // With no application segment, the tables follow SOI directly, so the stray zeros come before
    // DB.
    const Bytes bare = withFirstSegment(file, {});
    const struct {
        const char* name;
        Bytes file;
        const char* damage;
    } cases[] = {
        {"stray bytes before JFIF", inserted(file, 2, {0x12, 0x34, 0x56}),
            "Corrupt JPEG data: 3 extraneous bytes before marker 0xe0"},
        {"a stuffed zero before JFIF", inserted(file, 2, {0xFF, 0x00}),
            "Corrupt JPEG data: 2 extraneous bytes before marker 0xe0"},
        {"stray bytes before the tables", inserted(bare, 2, Bytes(40, 0x00)),
            "Corrupt JPEG data: 40 extraneous bytes before marker 0xdb"},
        {"a restart marker first", inserted(file, 2, {0xFF, 0xD5}), "Unexpected marker 0xd5"},
        {"a restart marker, then stray bytes", inserted(file, 2, {0xFF, 0xD0, 0x77}), "Unexpected marker 0xd0"},
    };
    picCompressPlugPtr plug = newPlug();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        picDecompressorPtr d = takenAsTheLoaderAsks(plug, c.file);
        ASSERT_NE(d.Get(), nullptr) << "taken";
        writeChunks(d, c.file, [] { return size_t(16); });
        vbString damage;
        // EndOfData answers false and fills in libjpeg's warning text, the first one met, as the
        // expected strings show.
        EXPECT_FALSE(d->EndOfData(&damage));
        EXPECT_EQ(std::string(damage), c.damage);
        EXPECT_EQ(outputSamples(d), decodeRaw(c.file).samples);
        // The damaged start still yields the same samples as the undamaged file.
        EXPECT_EQ(outputSamples(d), decodeRaw(file).samples);
    }
}

TEST(jpegPlug, AnAcceptedFileDecodesIntoTheGivenImage)
{
    picCompressPlugPtr plug = newPlug();
    picImagePtr image;
    picCreateImage(&image, "simple", "mine", picReqThrow);
    const Bytes file = encode(Picture{});
    int needed = -1;
    picDecompressorPtr d;
    // The last argument gives the image to decode into; GetOutput must answer that same object.
    ASSERT_TRUE(plug->CanWorkWithType(nullptr, file.data(), 10, &needed, &d, image));
    EXPECT_EQ(d->Write(file.data(), static_cast<DWORD>(file.size()), true), file.size());
    picImagePtr out;
    ASSERT_TRUE(d->GetOutput(&out, picReqThrow));
    EXPECT_EQ(out.Get(), image.Get());
    // Picture's default size is 37 by 29.
    EXPECT_EQ(image->GetPixelSize(1), picSize(37, 29));

    // All out-pointers are null here, and the answer still comes from the bytes.
    EXPECT_TRUE(plug->CanWorkWithType(nullptr, file.data(), 10, nullptr, nullptr, nullptr))
        << "a bare question makes nothing";
}

// The stream overload gets a null stream, so only the type can decide; "jfif" is not one of its
// types.
TEST(jpegPlug, StreamTestGoesByTypeAlone)
{
    picCompressPlugPtr plug = newPlug();
    struct Case {
        const char* type;
        bool accepted;
    } cases[] = {{"Jpeg", true}, {"JPG", true}, {"jfif", false}, {nullptr, false}};
    for (const Case& c : cases) {
        picDecompressorPtr d;
        EXPECT_EQ(plug->CanWorkWithType(c.type, static_cast<IvbInputStream*>(nullptr), &d, nullptr), c.accepted)
            << (c.type ? c.type : "(null)");
        EXPECT_EQ(d.Get() != nullptr, c.accepted);
    }
}

TEST(jpegPlug, AnswersItsFacesAndFixedQuestions)
{
    picCompressPlugPtr plug = newPlug();
    void* face = nullptr;
    EXPECT_EQ(plug->QueryInterface(IID_IvbObject, &face), S_OK);
    static_cast<IvbObject*>(face)->Release();
    EXPECT_EQ(plug->QueryInterface(IID_IUnknown, &face), S_OK);
    static_cast<IUnknown*>(face)->Release();
    // The plug does not answer as a decompressor, though it makes them.
    EXPECT_EQ(plug->QueryInterface(IID_IpicDecompressor, &face), E_NOINTERFACE);

    EXPECT_EQ(std::string(plug->GetDescription(0, 0)), "VantPicture JPEG-6b Plugin");
    EXPECT_EQ(plug->GetPlugLevel(), 3);
    // No type is claimed for compression, yet CreateCompressor below still yields a compressor.
    EXPECT_FALSE(plug->CanCompressType("jpg", 0));
    EXPECT_FALSE(plug->HasSettings(0));
    picSettingInfo info;
    // No setting exists at index 1, in line with HasSettings answering false.
    EXPECT_FALSE(plug->GetSettingInfo(1, &info));

    picCompressorPtr c;
    EXPECT_TRUE(plug->CreateCompressor(0, &c, picReqThrow));
    EXPECT_NE(c.Get(), nullptr);
}

TEST(jpegPlug, EveryObjectCountsOnTheFactoryWhileItLives)
{
    vbHotPlugFactory& factory = testFactory();
    // Unload answers false while any object made on the factory lives. A Load comes before each
    // Unload checked here.
    factory.Load(nullptr);
    {
        picCompressPlugPtr plug = newPlug();
        EXPECT_FALSE(factory.Unload(nullptr));
        factory.Load(nullptr);
        picDecompressorPtr d;
        plug->CreateDecompressor(0, &d, picReqThrow);
        // Dropping the plug leaves only the decompressor alive on the factory.
        plug = nullptr;
        EXPECT_FALSE(factory.Unload(nullptr)) << "the decompressor still lives";
        factory.Load(nullptr);
    }
    // Both objects are released at the end of the scope, so Unload now succeeds. The Load after it
    // leaves the shared static factory loaded for later tests.
    EXPECT_TRUE(factory.Unload(nullptr));
    factory.Load(nullptr);
}

} // namespace
