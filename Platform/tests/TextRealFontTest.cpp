// Text with the installed fonts (DejaVu through fontconfig): the test face is off in here.

#include "TextDc.h"

#include "plat/headless.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace {

using vnt::test::kWhite;
using vnt::test::TextDc;

// Turns the fixed test face off for each test and back on after it, so these tests measure and
// draw with the installed fonts.
class RealFonts : public ::testing::Test {
protected:
    void SetUp() override { plat::headless::useFixedTestFont(false); }
    void TearDown() override { plat::headless::useFixedTestFont(true); }
};

// Every CreateFontA argument other than height, weight, quality and face is zero or FALSE, so
// width, charset defaults and styles are left to the font mapper.
HFONT font(int height, const char* face, int weight = FW_NORMAL, DWORD quality = 0)
{
    return CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0, quality, 0, face);
}

SIZE extent(HDC dc, const char* text)
{
    SIZE size{};
    // A gtest ASSERT cannot sit in a function returning a value, so a failure is only recorded,
    // and the zero-initialised size may come back.
    EXPECT_TRUE(GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &size));
    return size;
}

TEXTMETRICA metrics(HDC dc)
{
    TEXTMETRICA tm{};
    EXPECT_TRUE(GetTextMetricsA(dc, &tm));
    return tm;
}

struct Drawn {
    LONG width;
    std::vector<COLORREF> pixels;
    // The defaulted comparison makes two drawings equal only when the width and every pixel agree.
    bool operator==(const Drawn&) const = default;
};

// The text's width and pixels with the font, in a DC of its own.
Drawn drawn(HFONT font, const char* text)
{
    TextDc t;
    // The previous object is put back before the TextDc is destroyed, so the caller's font is
    // never left selected in a dead DC.
    HGDIOBJ old = SelectObject(t.dc, font);
    Drawn d{extent(t.dc, text).cx, {}};
    TextOutA(t.dc, 0, 0, text, int(std::strlen(text)));
    d.pixels = t.pixels();
    SelectObject(t.dc, old);
    return d;
}

// How many times each scalable font file is mapped into the process.
std::map<std::string, int> fontFileMappings()
{
    const std::set<std::string> fontTypes{".ttf", ".otf", ".ttc", ".pfb"};
    std::map<std::string, int> count;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        // The path runs from the line's first '/', and the type from its last '.'. Lines with no
        // path, or with the dot before it, are skipped.
        const size_t path = line.find('/'), type = line.rfind('.');
        if (path < type && type != std::string::npos && fontTypes.count(line.substr(type)))
            ++count[line.substr(path)];
    }
    return count;
}

TEST_F(RealFonts, AbsurdHeightsAreBounded)
{
    // Heights from both ends of int must still give a cell above 1000 and at most 4096 pixels
    // tall.
    for (int height : {INT_MAX, INT_MIN}) {
        TextDc huge(font(height, "helvetica"));
        const TEXTMETRICA tm = metrics(huge.dc);
        EXPECT_GT(tm.tmHeight, 1000) << height;
        EXPECT_LE(tm.tmHeight, 4096) << height;
    }
}

TEST_F(RealFonts, MeasureStablyAndBoldIsWider)
{
    TextDc regular(font(-12, "helvetica"));
    const SIZE mp = extent(regular.dc, "Mp");
    EXPECT_GT(mp.cx, 10);
    EXPECT_LT(mp.cx, 30);
    EXPECT_GT(mp.cy, 12);
    // The same DC must answer the same size on every measurement.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(extent(regular.dc, "Mp").cx, mp.cx);
        EXPECT_EQ(extent(regular.dc, "Mp").cy, mp.cy);
    }
    TextDc again(font(-12, "helvetica"));
    EXPECT_EQ(extent(again.dc, "Mp").cx, mp.cx) << "a second font of the same request";

    TextDc bold(font(-12, "helvetica", FW_BOLD));
    // Bold may be as wide as regular but never narrower.
    EXPECT_GE(extent(bold.dc, "Mp").cx, mp.cx);
    EXPECT_EQ(metrics(bold.dc).tmWeight, FW_BOLD);

    char face[64] = {};
    // The count includes the terminating nul, so more than 1 means a non-empty name.
    EXPECT_GT(GetTextFaceA(regular.dc, sizeof face, face), 1);
    EXPECT_STRNE(face, "");
}

TEST_F(RealFonts, HeightIsTheCellOrTheEm)
{
    // A positive height asks for the cell, ascent plus descent, so tmHeight comes out as 16.
    TextDc cell(font(16, "DejaVu Sans"));
    EXPECT_EQ(metrics(cell.dc).tmHeight, 16);
    TEXTMETRICA tm = metrics(cell.dc);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, 16);

    // A negative height asks for the em, so the cell minus its internal leading is 16.
    TextDc em(font(-16, "DejaVu Sans"));
    tm = metrics(em.dc);
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 16);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);

    // Height 0 with an empty face gives the default font, whose em is 12.
    TextDc standard(font(0, ""));
    tm = metrics(standard.dc);
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 12);
}

TEST_F(RealFonts, AnUnknownFaceStillDrawsAndMonochromeHasTwoColours)
{
    TextDc unknown(font(-20, "No Such Face Anywhere"));
    ASSERT_TRUE(TextOutA(unknown.dc, 2, 2, "Wg", 2));
    EXPECT_GT(unknown.paintedBox().right, 0);

    // A character no installed face has draws the face's missing-glyph box.
    TextDc missing(font(-20, "DejaVu Sans"));
    // The three UTF-8 bytes of one private-use character, hence the length 3 passed to TextOutA.
    const char privateUse[] = "\xEE\x80\x80";
    EXPECT_GT(extent(missing.dc, privateUse).cx, 0);
    ASSERT_TRUE(TextOutA(missing.dc, 2, 2, privateUse, 3));
    EXPECT_GT(missing.paintedBox().right, 0);

    TextDc grey(font(-20, "DejaVu Sans"));
    TextOutA(grey.dc, 2, 2, "Wg", 2);
    TextDc mono(font(-20, "DejaVu Sans", FW_NORMAL, NONANTIALIASED_QUALITY));
    TextOutA(mono.dc, 2, 2, "Wg", 2);
    const auto greyPixels = grey.pixels(), monoPixels = mono.pixels();
    EXPECT_GT(std::set<COLORREF>(greyPixels.begin(), greyPixels.end()).size(), 2u) << "anti-aliased edges";
    // Text without anti-aliasing leaves only black ink on the white background.
    EXPECT_EQ(std::set<COLORREF>(monoPixels.begin(), monoPixels.end()), (std::set<COLORREF>{0x000000, kWhite}));
}

// Sizes of one file use its one face in turns: each character loaded after another size's must
// still come at the font's own size.
TEST_F(RealFonts, SizesOfOneFileShareItsMappingEachAtItsOwnSize)
{
    // Each size is first drawn with a font of its own. Then all four fonts live at once and each
    // character is drawn at every size in turn, so a face shared across sizes must be resized for
    // each draw.
    const int heights[] = {-9, -17, -30, -45};
    const char* const texts[] = {"W", "g", "\xE2\x82\xAC", "Q"};
    std::map<int, std::vector<Drawn>> alone;
    for (int height : heights) {
        HFONT f = font(height, "DejaVu Sans");
        for (const char* text : texts)
            alone[height].push_back(drawn(f, text));
        DeleteObject(f);
    }
    std::map<int, HFONT> together;
    for (int height : heights)
        together[height] = font(height, "DejaVu Sans");
    for (size_t i = 0; i < std::size(texts); ++i)
        for (int height : heights)
            EXPECT_EQ(drawn(together[height], texts[i]), alone[height][i]) << height << " " << texts[i];

    // Even with four sizes alive, every scalable font file must be mapped exactly once.
    const auto mappings = fontFileMappings();
    EXPECT_FALSE(mappings.empty());
    for (const auto& [file, count] : mappings)
        EXPECT_EQ(count, 1) << file;
    for (auto [height, f] : together)
        DeleteObject(f);
}

TEST_F(RealFonts, ThreadsDrawingOneFileAtTwoSizesDrawAsEachAlone)
{
    const char* text = "Wq\xE2\x82\xAC\xC3\xA9";
    const int heights[] = {-10, -26};
    std::map<int, Drawn> alone;
    for (int height : heights) {
        HFONT f = font(height, "DejaVu Sans");
        alone.emplace(height, drawn(f, text));
        DeleteObject(f);
    }
    std::map<int, std::vector<Drawn>> results{{heights[0], {}}, {heights[1], {}}};
    std::vector<std::thread> threads;
    for (auto& [height, result] : results) {
        // Each thread only appends to its own height's vector, and the map itself is not changed,
        // so the threads share results without a lock.
        threads.emplace_back([&result, height = height, text] {
            // Sixteen create, draw and delete rounds per thread, racing the other size on the same
            // file.
            for (int i = 0; i < 16; ++i) {
                HFONT f = font(height, "DejaVu Sans");
                result.push_back(drawn(f, text));
                DeleteObject(f);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (const auto& [height, drawings] : results)
        for (const Drawn& d : drawings)
            EXPECT_EQ(d, alone.at(height)) << height;
}

TEST_F(RealFonts, ThreadsDrawTheSamePixelsAsOneAlone)
{
    const char* text = "Quartz \xC3\xA9glise";
    auto draw = [&] {
        TextDc t(font(-11, "DejaVu Sans", FW_BOLD));
        TextOutA(t.dc, 0, 10, text, int(std::strlen(text)));
        return t.pixels();
    };
    // The reference drawing is made on this thread before any other thread starts.
    const auto alone = draw();
    std::vector<std::vector<COLORREF>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&result, &draw] {
            for (int i = 0; i < 5; ++i)
                result = draw();
        });
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, alone);
}

} // namespace
