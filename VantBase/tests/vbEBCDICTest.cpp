/*
 * Tests pin down TEBCDICmap, a pair of 256-entry tables translating EBCDIC to ASCII and back, and
 * the vbData appenders that write EBCDIC with 0xFF bytes doubled. A new map is inactive;
 * DefaultCodePage, NullCodePage and LoadCodePage make it active. Map files are written under the
 * directory named by VANTREL_HOME, as upper-case hex pairs that fill the to-ASCII table and then
 * the to-EBCDIC table. The tests trace which pairs count, which EBCDIC codes the loader fixes
 * whatever the file says, and where reading stops.
 */
#include "vbTypesTestUtil.h"

#include "vbData.h"
#include "vbEBCDIC.h"
#include "vbString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using vbtest::expectEsys;
using vbtypes::hexBytes;

namespace {

std::string hexOf(const vbData& d) { return hexBytes(static_cast<const void*>(d), static_cast<size_t>(d.GetLength())); }

std::string homeFile(const char* name) { return std::string(std::getenv("VANTREL_HOME")) + "/" + name; }

// Written in binary so line ends reach the loader exactly as given.
std::string writeFile(const char* name, const std::string& content)
{
    std::string path = homeFile(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    return path;
}

// 512 distinct-looking bytes: the to-ASCII table, then the to-EBCDIC table.
std::vector<unsigned char> sampleTables()
{
    std::vector<unsigned char> bytes(512);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 37 + 11 + i / 256);
    return bytes;
}

// 32 lines of 32 upper-case hex digits.
std::string mapFileText(const std::vector<unsigned char>& bytes, const char* lineEnd)
{
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        text += hex;
        // Breaks after every 16th byte, so the 512-byte text ends with a line end.
        if (i % 16 == 15)
            text += lineEnd;
    }
    return text;
}

// Repeats a two-character pair count times, to fill that many table slots with one value.
std::string pairs(const char* pair, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += pair;
    return s;
}

TEST(TEBCDICmap, DefaultCodePageConvertsBothWays)
{
    TEBCDICmap map;
    // The default code page maps 0x00 to a blank, the other codes below 0x40 to 0x01, and C1 to
    // 0x41. ToEBCDIC is derived from the to-ASCII table, and a byte that no code maps to gives 0.
    map.DefaultCodePage();
    EXPECT_EQ(map.ToASCII(0xC1), 0x41);
    EXPECT_EQ(map.ToASCII(0x40), 0x20);
    EXPECT_EQ(map.ToASCII(0x41), 0x20);
    EXPECT_EQ(map.ToASCII(0x05), 0x01);
    EXPECT_EQ(map.ToASCII(0x3F), 0x01);
    EXPECT_EQ(map.ToASCII(0x00), 0x20);
    EXPECT_EQ(map.ToASCII(0xFF), 0xFF);
    EXPECT_EQ(map.ToASCII(0xF9), 0x39);
    // The lowest of several codes of one byte.
    EXPECT_EQ(map.ToEBCDIC(0x20), 0x40);
    EXPECT_EQ(map.ToEBCDIC(0x5C), 0x48);
    EXPECT_EQ(map.ToEBCDIC(0xFF), 0xDF);
    EXPECT_EQ(map.ToEBCDIC(0x41), 0xC1);
    EXPECT_EQ(map.ToEBCDIC(0x80), 0x00);
    EXPECT_EQ(map.ToEBCDIC(0x1F), 0x00);
    // Every code the derivation gives back leads to its byte again.
    for (int v = 0x21; v <= 0xFF; ++v) {
        unsigned char e = map.ToEBCDIC(static_cast<unsigned char>(v));
        if (e) {
            EXPECT_EQ(map.ToASCII(e), v) << std::hex << v;
        }
    }
}

TEST(TEBCDICmap, InactiveAndNullMaps)
{
    TEBCDICmap map;
    EXPECT_FALSE(map.IsActive());
    // An inactive map passes single bytes through unchanged.
    for (int c : {0x00, 0x41, 0xC1, 0xFF}) {
        EXPECT_EQ(map.ToASCII(static_cast<unsigned char>(c)), c);
        EXPECT_EQ(map.ToEBCDIC(static_cast<unsigned char>(c)), c);
    }
    // The buffer forms use the tables even while inactive; a new map's are 0.
    const unsigned char src[3] = {0x41, 0xC1, 0xFF};
    unsigned char dst[3] = {9, 9, 9};
    map.ToASCII(src, dst, 3);
    EXPECT_EQ(hexBytes(dst, 3), "00 00 00");

    // NullCodePage activates the map with every entry 0, and the string form keeps the input
    // length.
    map.NullCodePage();
    EXPECT_TRUE(map.IsActive());
    for (int c : {0x00, 0x20, 0x41, 0xC1, 0xFF}) {
        EXPECT_EQ(map.ToASCII(static_cast<unsigned char>(c)), 0);
        EXPECT_EQ(map.ToEBCDIC(static_cast<unsigned char>(c)), 0);
    }
    vbString text = map.ToASCII(vbString("abc"));
    EXPECT_EQ(text.GetLength(), 3);
    EXPECT_EQ(hexBytes(text.c_str(), 3), "00 00 00");
}

TEST(TEBCDICmap, StringFormsAndCopies)
{
    TEBCDICmap map;
    map.DefaultCodePage();
    // The string forms convert byte by byte, and the reverse restores the text; an empty string
    // stays empty.
    vbString ebcdic = map.ToEBCDIC(vbString("AB 9"));
    EXPECT_EQ(hexBytes(ebcdic.c_str(), 4), "C1 C2 40 F9");
    EXPECT_EQ(std::string(map.ToASCII(ebcdic).c_str()), "AB 9");
    EXPECT_EQ(map.ToEBCDIC(vbString()).GetLength(), 0);

    TEBCDICmap copy;
    // Assignment copies the tables, so nulling the original leaves the copy translating.
    copy = map;
    map.NullCodePage();
    EXPECT_TRUE(copy.IsActive());
    EXPECT_EQ(copy.ToASCII(0xC1), 0x41);
    EXPECT_EQ(copy.ToEBCDIC(0x5C), 0x48);
}

TEST(TEBCDICmap, MapFileWithPairedLineEndsFillsBothTables)
{
    std::vector<unsigned char> bytes = sampleTables();
    TEBCDICmap map;
    map.LoadCodePage(writeFile("crlf.map", mapFileText(bytes, "\r\n")).c_str());
    EXPECT_TRUE(map.IsActive());
    for (int c = 0; c < 256; ++c) {
        // With CRLF every pair stays aligned, so each entry equals its byte. The exceptions are
        // EBCDIC 0x00, fixed to a blank, and 0x01 to 0x3F, fixed to 0x01, whatever the file says.
        unsigned char ascii = c == 0 ? 0x20 : c < 0x40 ? 0x01 : bytes[static_cast<size_t>(c)];
        EXPECT_EQ(map.ToASCII(static_cast<unsigned char>(c)), ascii) << c;
        EXPECT_EQ(map.ToEBCDIC(static_cast<unsigned char>(c)), bytes[256 + static_cast<size_t>(c)]) << c;
    }
}

TEST(TEBCDICmap, MapFileWithSingleLineEndsLosesThePairing)
{
    std::vector<unsigned char> bytes = sampleTables();
    TEBCDICmap map;
    map.LoadCodePage(writeFile("lf.map", mapFileText(bytes, "\n")).c_str());
    // Line 1 gives 16 bytes, odd lines 15 (their first and last digit pair with a line end),
    // even lines 16: EBCDIC 0x40 is the third byte of line 4 instead of its first.
    EXPECT_EQ(map.ToASCII(0x40), bytes[66]);
    // The shift from the lost pairing moves most codes from 0x40 up, so more than 150 of those 192
    // differ.
    int differences = 0;
    for (int c = 0x40; c < 256; ++c)
        differences += map.ToASCII(static_cast<unsigned char>(c)) != bytes[static_cast<size_t>(c)];
    EXPECT_GT(differences, 150);
}

TEST(TEBCDICmap, MapFilePairRules)
{
    // Upper-case hex digits count, and so do ':', ';' and '@', which the table shows reading as 0.
    // Lower case, a blank, 'G' and '/' make the whole pair skipped without using a slot.
    struct Case {
        const char* pair;
        int value; // -1: skipped
    } cases[] = {
        {"41", 0x41}, {"4:", 0x40}, {"F@", 0xF0}, {"@F", 0x0F}, {";9", 0x09},
        {"4a", -1}, {"a4", -1}, {"4 ", -1}, {"G0", -1}, {"/0", -1},
    };
    for (const Case& c : cases) {
        // The pair lands on EBCDIC 0x40 when it counts; "42" follows it.
        TEBCDICmap map;
        // 64 '00' pairs fill codes 0 to 0x3F, so the pair under test lands on 0x40 and '42' on
        // 0x41. When the pair is skipped, '42' lands on 0x40 instead.
        map.LoadCodePage(writeFile("pair.map", pairs("00", 64) + c.pair + "42").c_str());
        if (c.value >= 0) {
            EXPECT_EQ(map.ToASCII(0x40), c.value) << c.pair;
            EXPECT_EQ(map.ToASCII(0x41), 0x42) << c.pair;
        } else {
            EXPECT_EQ(map.ToASCII(0x40), 0x42) << c.pair;
            EXPECT_EQ(map.ToASCII(0x41), 0x00) << c.pair;
        }
    }
}

TEST(TEBCDICmap, ShortMapFileLeavesTheRestZero)
{
    // The 64 '7F' pairs land on 0x00 to 0x3F, where the loader's fixed values win; A0 to AF then
    // fill 0x40 to 0x4F.
    std::string text = pairs("7F", 64);
    for (int i = 0; i < 16; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", 0xA0 + i);
        text += hex;
    }
    TEBCDICmap map;
    map.DefaultCodePage();
    // Loading starts from zeroed tables, so entries the file does not reach are 0, including the
    // whole to-EBCDIC table, and nothing of the default code page survives.
    map.LoadCodePage(writeFile("short.map", text).c_str());
    EXPECT_EQ(map.ToASCII(0x00), 0x20);
    for (int c = 1; c < 0x40; ++c)
        EXPECT_EQ(map.ToASCII(static_cast<unsigned char>(c)), 0x01) << c;
    for (int c = 0x40; c < 0x50; ++c)
        EXPECT_EQ(map.ToASCII(static_cast<unsigned char>(c)), 0xA0 + c - 0x40) << c;
    for (int c = 0x50; c < 256; ++c)
        EXPECT_EQ(map.ToASCII(static_cast<unsigned char>(c)), 0) << c;
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(map.ToEBCDIC(static_cast<unsigned char>(c)), 0) << c;
}

TEST(TEBCDICmap, MapFileIsReadUpTo4000Bytes)
{
    // Pairs of blanks count for nothing but their place.
    std::string head = pairs("00", 64);
    // within is exactly 4000 characters (128, then 3870 blanks, then '41'), so its last pair is
    // read. beyond is 4002 characters, which puts '41' past the limit and leaves 0x40 at 0.
    std::string within = head + std::string(3998 - head.size(), ' ') + "41";
    std::string beyond = head + std::string(4000 - head.size(), ' ') + "41";
    TEBCDICmap map;
    map.LoadCodePage(writeFile("within.map", within).c_str());
    EXPECT_EQ(map.ToASCII(0x40), 0x41);
    map.LoadCodePage(writeFile("beyond.map", beyond).c_str());
    EXPECT_EQ(map.ToASCII(0x40), 0x00);
}

TEST(TEBCDICmap, UnopenableMapFileThrowsAndKeepsTheMap)
{
    TEBCDICmap map;
    map.DefaultCodePage();
    std::string missing = homeFile("missing.map");
    std::string folder = std::getenv("VANTREL_HOME");
    // A missing file and a directory both fail to open with E_FAIL and a message naming the path,
    // and the map keeps its earlier tables.
    for (const std::string& file : {missing, folder}) {
        expectEsys([&] { map.LoadCodePage(file.c_str()); }, static_cast<HRESULT>(0x80004005),
            "Can't open code page file '" + file + "' !");
    }
    EXPECT_EQ(map.ToASCII(0xC1), 0x41);
}

TEST(vbDataEBCDIC, FFBytesAreDoubledAndCounted)
{
    vbData d;
    int doubled = 0;
    const unsigned char bytes[3] = {0x41, 0xFF, 0x42};
    // Each 0xFF is written twice and counted in doubled. GetEBCDIClength counts such a pair once,
    // so 4 bytes give 3.
    d.AddEBCDICnc(bytes, 3, &doubled);
    EXPECT_EQ(hexOf(d), "41 FF FF 42");
    EXPECT_EQ(doubled, 1);
    EXPECT_EQ(d.GetEBCDIClength(), 3);

    // The count grows; a block may be appended to itself.
    d.AddEBCDICnc(d, &doubled);
    EXPECT_EQ(hexOf(d), "41 FF FF 42 41 FF FF FF FF 42");
    EXPECT_EQ(doubled, 3);
    EXPECT_EQ(d.GetEBCDIClength(), 7);

    // Zero and negative lengths append nothing and leave the count alone; the vbString form
    // without a counter still doubles 0xFF.
    d.AddEBCDICnc(bytes, 0, &doubled);
    d.AddEBCDICnc(bytes, -1, &doubled);
    EXPECT_EQ(d.GetLength(), 10);
    EXPECT_EQ(doubled, 3);
    d.AddEBCDICnc(vbString("\xFF"));
    EXPECT_EQ(d.GetLength(), 12);
}

TEST(vbDataEBCDIC, LengthCountsLoneFFBytesOnce)
{
    struct Case {
        std::vector<unsigned char> bytes;
        int length;
    } cases[] = {
        {{}, 0},
        {{0xFF}, 1},
        {{0x41, 0xFF}, 2},
        {{0xFF, 0xFF, 0xFF}, 2},
        {{0xFF, 0x41, 0xFF, 0xFF}, 3},
    };
    for (const Case& c : cases) {
        vbData d;
        if (!c.bytes.empty())
            d.SetData(c.bytes.data(), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(d.GetEBCDIClength(), c.length) << hexBytes(c.bytes);
    }
}

TEST(vbDataEBCDIC, AddEBCDICConvertsWhileTheMapIsActive)
{
    TEBCDICmap map;
    vbData d;
    // An inactive map copies the text unchanged.
    d.AddEBCDIC(map, vbString("AB"));
    EXPECT_EQ(hexOf(d), "41 42");

    map.DefaultCodePage();
    d.Clear();
    d.AddEBCDIC(map, vbString("AB"));
    vbData source("A\xFF", 2);
    int doubled = 0;
    // The default map turns ASCII 0xFF into 0xDF, so nothing is doubled.
    d.AddEBCDIC(map, source, &doubled);
    EXPECT_EQ(hexOf(d), "C1 C2 C1 DF");
    EXPECT_EQ(doubled, 0);

    // A map that gives 0xFF for 'A'.
    std::string text = pairs("00", 256) + pairs("00", 0x41) + "FF";
    map.LoadCodePage(writeFile("ff.map", text).c_str());
    d.Clear();
    d.AddEBCDIC(map, "A", 1, &doubled);
    EXPECT_EQ(hexOf(d), "FF FF");
    EXPECT_EQ(doubled, 1);
    EXPECT_EQ(d.GetEBCDIClength(), 1);
}

TEST(vbDataEBCDIC, NullSourceIsRefused)
{
    vbData d("x", 1);
    TEBCDICmap map;
    // A null source with a positive length throws E_INVALIDARG before anything is appended, so d
    // still holds its one byte.
    expectEsys([&] { d.AddEBCDICnc(nullptr, 2); }, E_INVALIDARG, "vbData::AddEBCDIC(lg=2) : bad arg");
    expectEsys([&] { d.AddEBCDIC(map, nullptr, 1); }, E_INVALIDARG, "vbData::AddEBCDIC(lg=1) : bad arg");
    EXPECT_EQ(hexOf(d), "78");
}

} // namespace
