/*
 * Tests the JPEG decompressor, which is fed a file through Write in chunks of any size after
 * SetOutputImage starts it. The rows it builds are compared with the helpers' whole and
 * plain-library decodes. Each Write answers how many bytes it took. At the end-of-image marker, at
 * a break in the scan or on an error, the decompressor stops taking bytes, and EndOfData then
 * reports any damage. Other cases cover formats and colour order, trailers after the picture,
 * misuse, the output image, logging a warning once, release in mid-scan, a thread locking the
 * bitmap during writes, and how much input is kept on the heap.
 */
#include "jpegTestFiles.h"
#include "picTestUtil.h"

#include "vbHeap.h"
#include "vbLog.h"

#include "plat/folders.h"
#include "plat/bitmap.h"
#include "plat/gdi.h"
#include "plat/paint.h"

#include "testsupport/FileText.h"

#include <atomic>
#include <cstring>
#include <random>
#include <thread>

using namespace jpegtest;
using pictest::expectThrown;

namespace {

const Bytes& colourFile()
{
    // Encoded once on first use and then shared by every test that needs the default colour
    // picture.
    static const Bytes file = encode(Picture{});
    return file;
}

std::function<size_t()> fixed(size_t n)
{
    // A chunk-size source that always answers n, for writeChunks.
    return [n] { return n; };
}

// Rows of the file written in these chunks; every write but the last must take all it was given.
Bytes decodeChunked(const Bytes& file, const std::function<size_t()>& next)
{
    picDecompressorPtr d = newDecompressor();
    // A null output image lets the decompressor make its own.
    d->SetOutputImage(nullptr);
    const std::vector<DWORD> answers = writeChunks(d, file, next);
    size_t total = 0;
    for (DWORD a : answers)
        total += a;
    // The answers must add up to the whole file, so every byte up to the end marker was taken.
    EXPECT_EQ(total, file.size());
    return outputSamples(d);
}

std::string logText()
{
    // The log file in the state folder. The warning test reads what was appended after a point it
    // measured.
    return vnt::test::fileText(plat::vantrelFolder(plat::Folder::State, true) + "/vantdevV5108.log");
}

int count(const std::string& text, const std::string& what)
{
    int n = 0;
    // Searching again from one past each hit counts overlapping matches too.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(jpegDecompressor, ChunkedWritesDecodeAsTheWholeFile)
{
    // The fixed seed keeps the random chunk sizes, 1 to 300 bytes, the same on each run.
    std::mt19937 random(7);
    Picture progressive;
    progressive.progressive = true;
    Picture restarts;
    restarts.restartRows = 1;
    Picture exif;
    exif.exifBytes = 20000;
    const struct {
        const char* name;
        Bytes file;
        std::function<size_t()> next;
    } cases[] = {
        {"1 byte", colourFile(), fixed(1)},
        {"7 bytes", colourFile(), fixed(7)},
        {"4096 bytes", colourFile(), fixed(4096)},
        {"random", colourFile(), [&] { return size_t{1} + random() % 300; }},
        {"progressive, 3 bytes", encode(progressive), fixed(3)},
        {"restart markers, 1 byte", encode(restarts), fixed(1)},
        {"20000-byte APP1, 4096 bytes", encode(exif), fixed(4096)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes whole = decodeWhole(c.file);
        ASSERT_EQ(whole.size(), 37u * 29 * 3);
        EXPECT_EQ(decodeChunked(c.file, c.next), whole);
    }
}

TEST(jpegDecompressor, FormatsAndSamplesMatchThePlainLibrary)
{
    Picture grey;
    grey.space = JCS_GRAYSCALE;
    Picture cmyk;
    cmyk.space = JCS_CMYK;
    Picture progressive;
    progressive.progressive = true;
    Picture restarts;
    restarts.restartRows = 2;
    Picture exif;
    exif.exifBytes = 300;
    const struct {
        const char* name;
        Picture picture;
        picBmpColorType type;
        int bits;
    } cases[] = {
        {"colour", Picture{}, picBmpRGB, 24},
        {"grey", grey, picBmpGrey, 8},
        {"CMYK", cmyk, picBmpCMYK, 32},
        {"progressive", progressive, picBmpRGB, 24},
        {"restart markers", restarts, picBmpRGB, 24},
        {"Exif", exif, picBmpRGB, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = encode(c.picture);
        picDecompressorPtr d = newDecompressor();
        d->SetOutputImage(nullptr);
        d->Write(file.data(), static_cast<DWORD>(file.size()), true);
        picImagePtr image;
        ASSERT_TRUE(d->GetOutput(&image, picReqThrow));
        EXPECT_EQ(image->GetBitmapCount(), 1);
        picBitmapPtr bitmap;
        image->GetBitmap(-1, &bitmap, picReqThrow);
        EXPECT_EQ(bitmap->GetBmpType(), c.type);
        EXPECT_EQ(bitmap->GetBitsPerPixel(), c.bits);
        EXPECT_EQ(bitmap->GetPixelSize().cx, 37);
        // The samples must equal libjpeg's own decode of the same file, with no differences beyond
        // its output.
        EXPECT_EQ(outputSamples(d), decodeRaw(file).samples);
    }
}

TEST(jpegDecompressor, ColourIsStoredBlueGreenRed)
{
    Picture red;
    red.flat = {255, 0, 0};
    red.width = red.height = 16;
    const Bytes samples = decodeWhole(encode(red));
    ASSERT_EQ(samples.size(), 16u * 16 * 3);
    for (size_t i = 0; i < samples.size(); i += 3) {
        // Stored order is blue, green, red, so for red the first two bytes are near 0 and the
        // third near 255, within a margin of 8 for lossy coding.
        ASSERT_LT(samples[i], 8) << i;
        ASSERT_LT(samples[i + 1], 8) << i;
        ASSERT_GT(samples[i + 2], 247) << i;
    }
}

TEST(jpegDecompressor, GreyDrawsAsEqualBlueGreenRed)
{
    Picture grey;
    grey.space = JCS_GRAYSCALE;
    const Bytes file = encode(grey);
    picDecompressorPtr d = newDecompressor();
    d->SetOutputImage(nullptr);
    d->Write(file.data(), static_cast<DWORD>(file.size()), true);
    const Bytes samples = outputSamples(d);
    picImagePtr image;
    d->GetOutput(&image, picReqThrow);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 37;
    // A negative height makes the DIB top-down, so pixel i of the blit lines up with grey sample
    // i.
    info.bmiHeader.biHeight = -29;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP target = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dst = CreateCompatibleDC(screen);
    HDC src = CreateCompatibleDC(screen);
    HGDIOBJ oldDst = SelectObject(dst, target);
    // The image's handle is taken without a lock holder and selected as the blit source.
    HGDIOBJ oldSrc = SelectObject(src, image->getHandle(1, nullptr));
    BitBlt(dst, 0, 0, 37, 29, src, 0, 0, SRCCOPY);
    const auto* pixels = static_cast<const uint8_t*>(bits);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Each 8-bit grey sample must land unchanged in the blue, green and red bytes of the
        // 32-bit pixel.
        ASSERT_EQ(pixels[4 * i], samples[i]) << i;
        ASSERT_EQ(pixels[4 * i + 1], samples[i]) << i;
        ASSERT_EQ(pixels[4 * i + 2], samples[i]) << i;
    }
    // The old objects are restored before the DCs and the bitmap are deleted, and the screen DC is
    // released last.
    SelectObject(src, oldSrc);
    SelectObject(dst, oldDst);
    DeleteDC(src);
    DeleteDC(dst);
    DeleteObject(target);
    ReleaseDC(nullptr, screen);
}

TEST(jpegDecompressor, EndOfTheImageEndsTheWrites)
{
    const Bytes& file = colourFile();
    Bytes longer = file;
    longer.insert(longer.end(), {1, 2, 3, 4, 5});
    picDecompressorPtr d = newDecompressor();
    d->SetOutputImage(nullptr);
    // Five bytes follow the end marker, and the Write answers only the file's length.
    EXPECT_EQ(d->Write(longer.data(), static_cast<DWORD>(longer.size()), true), file.size());
    // After the end, further writes take nothing, whether they hold 5 bytes or none.
    EXPECT_EQ(d->Write(longer.data(), 5, true), 0u) << "nothing more is taken";
    EXPECT_EQ(d->Write(longer.data(), 0, true), 0u);
    EXPECT_EQ(outputSamples(d), decodeWhole(file));

    // The end marker split over two writes, the second with bytes after it.
    d->SetOutputImage(nullptr);
    // After restarting, all but the last byte takes everything, which leaves the end marker split.
    EXPECT_EQ(d->Write(longer.data(), static_cast<DWORD>(file.size() - 1), true), file.size() - 1);
    // The next 6 bytes are the final 0xD9 and the 5 extras, and only the 1 byte that completes the
    // marker is taken.
    EXPECT_EQ(d->Write(longer.data() + file.size() - 1, 6, true), 1u);
    EXPECT_EQ(outputSamples(d), decodeWhole(file));
}

// What files carry after their picture: a phone's motion photo its video, a multi-picture file its
// second picture, a card's copy its padding. The picture is read up to its end marker wherever the
// writes cut the file, the write holding the marker answers the bytes up to it, and nothing after
// it is taken.
TEST(jpegDecompressor, WhatFollowsThePicturesEndIsNotTaken)
{
    Picture layered;
    layered.progressive = true;
    const Bytes second = encode(layered);
    // A video's first box, then bytes of every value, markers among them.
    Bytes video = {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'm', 'p', '4', '2'};
    std::mt19937 random(11);
    while (video.size() < 20000)
        video.push_back(uint8_t(random()));
    const struct {
        const char* name;
        Bytes trailer;
    } trailers[] = {
        {"nothing", {}},
        {"1 byte", {0x00}},
        {"100 bytes", Bytes(100, 0x5A)},
        {"a chunk", Bytes(8192, 0x00)},
        {"more than a chunk", Bytes(8193, 0xFF)},
        {"a second picture", second},
        {"a video", video},
        {"zeros", Bytes(50000, 0x00)},
    };
    // Both a baseline and a progressive picture are tried with every trailer.
    for (const Bytes& picture : {colourFile(), second}) {
        const Bytes samples = decodeRaw(picture).samples;
        for (const auto& t : trailers) {
            SCOPED_TRACE(t.name);
            const Bytes file = inserted(picture, picture.size(), t.trailer);
            // The first write ends this far into the file; the rest come in chunks of 8192.
            std::vector<size_t> firsts = {file.size()};
            // Besides one write of the whole file, the first write ends at each offset from 4
            // bytes before the picture's end to 2 bytes after it, or before the file's end when
            // the trailer is shorter. This puts the cut inside, at and just past the end marker.
            for (size_t at = picture.size() - 4; at <= picture.size() + 2 && at < file.size(); ++at)
                firsts.push_back(at);
            for (size_t first : firsts) {
                SCOPED_TRACE(first);
                picDecompressorPtr d = newDecompressor();
                d->SetOutputImage(nullptr);
                size_t taken = 0;
                try {
                    // After the first write, chunks are 8192 bytes or the rest of the file. The
                    // loop stops at the first write that takes fewer bytes than it was given.
                    for (size_t at = 0, n = first; at < file.size();
                         at += n, n = std::min<size_t>(8192, file.size() - at)) {
                        const DWORD answer = d->Write(file.data() + at, static_cast<DWORD>(n), true);
                        taken += answer;
                        if (answer < n)
                            break;
                    }
                } catch (picEcompress* e) {
                    ADD_FAILURE() << e->GetMsg();
                    e->Delete();
                }
                // Exactly the picture's bytes must be taken, however the writes cut the file.
                EXPECT_EQ(taken, picture.size());
                EXPECT_EQ(outputSamples(d), samples);
                vbString damage;
                // A clean file reports no damage, and EndOfData returns true.
                EXPECT_TRUE(d->EndOfData(&damage)) << damage;
            }
        }
    }
}

TEST(jpegDecompressor, MisuseAndDataThatIsNoJpeg)
{
    picDecompressorPtr d = newDecompressor();
    EXPECT_FALSE(d->CanWrite());
    const uint8_t zip[] = {'P', 'K', 3, 4, 20, 0, 0, 0};
    // Before SetOutputImage, CanWrite is false and Write fails as not started.
    expectThrown([&] { d->Write(zip, sizeof zip, true); }, STG_E_WRITEFAULT, "Write failed, JPEG decompressor not started",
        "jpegCompressor::Write()");
    d->SetOutputImage(nullptr);
    EXPECT_TRUE(d->CanWrite());
    // The first bytes of a zip file are refused by the library, which names the two bytes it
    // found.
    expectThrown([&] { d->Write(zip, sizeof zip, true); }, E_FAIL, "Not a JPEG file: starts with 0x50 0x4b",
        "JPEG Library Error");
    // After that error, writes keep failing with the library in state 0 until the output image is
    // set again, which restarts decoding.
    expectThrown([&] { d->Write(zip, sizeof zip, true); }, E_FAIL, "Improper call to JPEG library in state 0",
        "JPEG Library Error");
    d->SetOutputImage(nullptr);
    const Bytes& file = colourFile();
    EXPECT_EQ(d->Write(file.data(), static_cast<DWORD>(file.size()), true), file.size());
    EXPECT_EQ(outputSamples(d), decodeRaw(file).samples);

    // WriteStream returns 0xFFFFFFFF with a null stream, whatever the length and flag.
    EXPECT_EQ(d->WriteStream(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(d->WriteStream(nullptr, 10, true), 0xFFFFFFFFu);
    expectThrown([&] { d->WriteString("x", 1, false, nullptr); }, E_NOTIMPL,
        "jpegCompressor::WriteString() : not implemented (JPEG plugin)");
    const WCHAR w[] = {'x', 0};
    expectThrown([&] { d->WriteStringW(w, 1, false, nullptr); }, E_NOTIMPL,
        "jpegCompressor::WriteStringW() : not implemented (JPEG plugin)");
}

// A marker where the data breaks, which libjpeg meets only once every row is out: the picture is
// kept as far as it was read and told as damaged, and what is written after the write that held
// the break is not taken. The rows before the break are the file's.
TEST(jpegDecompressor, AFileBrokenAfterItsRowsIsDamagedNotRefused)
{
    Picture tall;
    tall.space = JCS_GRAYSCALE;
    tall.width = 16;
    tall.height = 256;
    const Bytes file = encode(tall);
    const size_t scan = markerAt(file, 0xDA);
    // Starts halfway through the data after the SOS marker.
    size_t middle = scan + (file.size() - scan) / 2;
    // Steps past any 0xFF byte so that the inserted marker is not joined to a preceding 0xFF as
    // one byte sequence.
    while (file[middle - 1] == 0xFF)
        ++middle;
    // The file with its end marker replaced by a second SOI.
    Bytes secondStart(file.begin(), file.end() - 2);
    secondStart.insert(secondStart.end(), {0xFF, 0xD8});
    const struct {
        const char* name;
        Bytes bytes;
        size_t goodRows;
        const char* damage;
    } cases[] = {
        {"a stray marker in mid-scan", inserted(file, middle, {0xFF, 0xAD}), 64,
            "Corrupt JPEG data: premature end of data segment"},
        {"a second SOI in mid-scan", inserted(file, middle, {0xFF, 0xD8}), 64,
            "Corrupt JPEG data: premature end of data segment"},
        {"a second SOI where the end should be", secondStart, 256, "Invalid JPEG file structure: two SOI markers"},
    };
    const Bytes good = decodeRaw(file).samples;
    for (const auto& c : cases) {
        for (const size_t chunk : {size_t(64), c.bytes.size()}) {
            SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk));
            Bytes trailed = c.bytes;
            // 3000 bytes are appended after the break, and none of them may be taken.
            trailed.resize(trailed.size() + 3000, 0x5A);
            picDecompressorPtr d = newDecompressor();
            d->SetOutputImage(nullptr);
            const std::vector<DWORD> answers = writeChunks(d, trailed, fixed(chunk));
            // Only with several writes is there a final write made up of trailer bytes alone, and
            // its answer must be 0.
            if (answers.size() > 1) {
                EXPECT_EQ(answers.back(), 0u) << "the trailer is not taken";
            }
            EXPECT_EQ(d->Write(trailed.data(), 10, true), 0u) << "nothing more is taken";
            vbString damage;
            EXPECT_FALSE(d->EndOfData(&damage));
            EXPECT_EQ(std::string(damage), c.damage);
            const Bytes kept = outputSamples(d);
            // The kept image has every row's size, even though only the first goodRows rows must
            // equal the clean decode.
            ASSERT_EQ(kept.size(), good.size());
            EXPECT_TRUE(std::equal(good.begin(), good.begin() + 16 * c.goodRows, kept.begin()));
        }
    }
}

TEST(jpegDecompressor, TwoComponentsAreRefused)
{
    Picture two;
    two.space = JCS_UNKNOWN;
    const Bytes file = encode(two);
    picDecompressorPtr d = newDecompressor();
    d->SetOutputImage(nullptr);
    // A two-component file reaches the decompressor's format check and is refused with E_NOTIMPL.
    expectThrown([&] { d->Write(file.data(), static_cast<DWORD>(file.size()), true); }, E_NOTIMPL,
        "Unknown jpeg format", "jpegCompressor::jpegProcessWaitingData(type: 0, num components: 2)");
}

TEST(jpegDecompressor, OutputImage)
{
    picDecompressorPtr d = newDecompressor();
    d->SetOutputImage(nullptr);
    picImagePtr out;
    // Before the header is read, no output image exists yet.
    EXPECT_FALSE(d->GetOutput(&out, picReqNoThrow));
    expectThrown([&] { d->GetOutput(&out, picReqThrow); }, E_FAIL, "No current image affected to JPEG decompressor",
        "jpegCompressor::GetOutput()");
    const Bytes& file = colourFile();
    // Bytes up to 20 past the SOS marker include the whole header, so the image and its 37 by 29
    // size already exist.
    const size_t header = markerAt(file, 0xDA) + 20;
    d->Write(file.data(), static_cast<DWORD>(header), true);
    ASSERT_TRUE(d->GetOutput(&out, picReqThrow));
    EXPECT_EQ(out->GetPixelSize(1).cx, 37);
    EXPECT_EQ(out->GetPixelSize(1).cy, 29);

    // The caller's image loses its old bitmaps.
    picImagePtr mine;
    picCreateImage(&mine, "t", "l", picReqThrow);
    mine->SetBitmapCount(3);
    d->SetOutputImage(mine);
    d->Write(file.data(), static_cast<DWORD>(file.size()), true);
    ASSERT_TRUE(d->GetOutput(&out, picReqThrow));
    // When the caller supplies an image, that same image is given back, with its three bitmaps
    // replaced by the one decoded.
    EXPECT_EQ(static_cast<IpicImage*>(out), static_cast<IpicImage*>(mine));
    EXPECT_EQ(mine->GetBitmapCount(), 1);
}

TEST(jpegDecompressor, AWarningIsLoggedOncePerFile)
{
    Picture grey;
    grey.space = JCS_GRAYSCALE;
    const Bytes file = encode(grey);
    // Two stray bytes go before the DQT marker and two before the DHT marker, which gives the file
    // two warnings.
    Bytes stray = inserted(file, markerAt(file, 0xDB), {0x12, 0x34});
    stray = inserted(stray, markerAt(stray, 0xC4), {0x12, 0x34});
    // Writes a line before the log size is measured, so that later growth comes only from this
    // decode.
    vbRelOutput(vbString("warm-up"), true);
    const size_t before = logText().size();
    EXPECT_EQ(decodeWhole(stray), decodeRaw(file).samples);
    const std::string added = logText().substr(before);
    // Of the two warnings, only the first is logged, as a single line.
    EXPECT_EQ(count(added, "\n"), 1) << added;
    EXPECT_EQ(count(added, "JPEG Library Error: Corrupt JPEG data: 2 extraneous bytes before marker 0xdb\n"), 1)
        << added;
}

// Told that no more bytes come, the decompressor completes a picture that ended early as far as its
// data goes, and says what was wrong with the file: its first warning.
TEST(jpegDecompressor, TheEndOfTheDataSaysWhatWasWrongWithTheFile)
{
    Picture tall;
    tall.space = JCS_GRAYSCALE;
    tall.width = 16;
    tall.height = 256;
    Picture progressive = tall;
    progressive.progressive = true;
    const Bytes file = encode(tall);
    const Bytes layered = encode(progressive);
    struct Case {
        const char* name;
        Bytes bytes;
        const char* damage;
    } cases[] = {
        {"whole", file, ""},
        {"first half", Bytes(file.begin(), file.begin() + file.size() / 2), "Premature end of JPEG file"},
        {"progressive, first half", Bytes(layered.begin(), layered.begin() + layered.size() / 2),
            "Premature end of JPEG file"},
        {"stray bytes", inserted(file, markerAt(file, 0xDB), {0x12, 0x34}),
            "Corrupt JPEG data: 2 extraneous bytes before marker 0xdb"},
        {"stray bytes after SOI", inserted(file, 2, {0x12, 0x34, 0x56}),
            "Corrupt JPEG data: 3 extraneous bytes before marker 0xe0"},
        {"a restart marker first", inserted(file, 2, {0xFF, 0xD5}), "Unexpected marker 0xd5"},
        {"a restart marker before the scan", inserted(file, markerAt(file, 0xDA), {0xFF, 0xD3}),
            "Unexpected marker 0xd3"},
    };
    const Bytes good = decodeRaw(file).samples;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        picDecompressorPtr d = newDecompressor();
        d->SetOutputImage(nullptr);
        // Written in 100-byte chunks. A truncated file simply stops, and EndOfData completes it.
        writeChunks(d, c.bytes, fixed(100));
        vbString damage;
        EXPECT_EQ(d->EndOfData(&damage), *c.damage == '\0');
        EXPECT_EQ(std::string(damage), c.damage);
        const Bytes kept = outputSamples(d);
        // The completed picture must equal what libjpeg itself produces from the same bytes.
        EXPECT_EQ(kept, decodeRaw(c.bytes).samples) << "as the plain library reads it";
        ASSERT_EQ(kept.size(), good.size()) << "every row is there";
        // For a baseline file, half its bytes hold at least the first 64 of 256 rows exactly. A
        // progressive half gives all rows at low detail, so it is not compared.
        if (!std::strstr(c.name, "progressive")) {
            EXPECT_TRUE(std::equal(good.begin(), good.begin() + 16 * 64, kept.begin())) << "the rows it had";
        }
        // Said once for good: a second end changes nothing.
        EXPECT_EQ(d->EndOfData(nullptr), *c.damage == '\0');
    }

    picDecompressorPtr unstarted = newDecompressor();
    // EndOfData on a decompressor that was never started fails with the write error.
    expectThrown([&] { unstarted->EndOfData(nullptr); }, STG_E_WRITEFAULT,
        "Write failed, JPEG decompressor not started", "jpegCompressor::Write()");
}

TEST(jpegDecompressor, ReleasedInMidScan)
{
    const Bytes& file = colourFile();
    picDecompressorPtr d = newDecompressor();
    d->SetOutputImage(nullptr);
    d->Write(file.data(), static_cast<DWORD>(file.size() / 2), true);
    // Dropping the last reference with a scan half read must free everything the decode holds.
    d = nullptr; // the sanitizers' leak check finds anything left behind
}

TEST(jpegDecompressor, ByteWritesBesideAThreadTakingTheBitmap)
{
    Picture big;
    big.width = big.height = 64;
    const Bytes file = encode(big);
    picDecompressorPtr d = newDecompressor();
    picImagePtr image;
    picCreateImage(&image, "t", "l", picReqThrow);
    d->SetOutputImage(image);
    std::atomic<bool> done{false};
    // Once the bitmap exists, this thread keeps taking and releasing its handle while the main
    // thread writes one byte at a time.
    std::thread drawer([&] {
        while (!done) {
            if (image->GetBitmapCount() == 1) {
                sIvbLock* holder = nullptr;
                image->getHandle(1, &holder);
                holder->Unlock();
            }
        }
    });
    writeChunks(d, file, fixed(1));
    done = true;
    drawer.join();
    // The concurrent locking must not change the decoded samples.
    EXPECT_EQ(outputSamples(d), decodeRaw(file).samples);
}

TEST(jpegDecompressor, KeepsOnlyWhatTheLibraryHasNotConsumed)
{
    Picture big;
    big.width = 1000;
    big.height = 500;
    big.noise = true;
    big.quality = 100;
    const Bytes file = encode(big);
    // A noise image at quality 100 gives more than 900000 bytes.
    ASSERT_GT(file.size(), 900000u);
    picDecompressorPtr d = newDecompressor();
    d->SetOutputImage(nullptr);
    const int64_t before = vbGetMainHeap().GetSize();
    // Everything but the 2-byte end marker is written.
    EXPECT_EQ(d->Write(file.data(), static_cast<DWORD>(file.size() - 2), true), file.size() - 2);
    // Main-heap growth across that write stays under 64 KiB, far below the file's size, so the
    // written data cannot be held there.
    EXPECT_LT(vbGetMainHeap().GetSize() - before, 64 * 1024);
}
