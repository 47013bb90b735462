/*
 * Exercises vbData, a growable byte buffer, and checks results as hex text built by hexOf. The
 * tests pin down 1-based positions and bounds checks that throw without changing the buffer. They
 * also cover the allocation layout handed out by Detach, appends whose source lies inside the
 * buffer itself, length-first ordering, InStr searches with optional case folding, and the record
 * layout vbDataTrace leaves in the log that readLogFile returns. Errors are checked with
 * expectEsys, given the call, the expected HRESULT and the exact message.
 */
#include "LogFileReader.h"
#include "vbTypesTestUtil.h"

#include "vbData.h"
#include "vbHeap.h"
#include "vbString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

using vbtest::expectEsys;
using vbtypes::hexBytes;

namespace {

// Reads the buffer through its const void* conversion and GetLength; an empty vbData converts to
// null with length 0, and both are passed to hexBytes as they are.
std::string hexOf(const vbData& d) { return hexBytes(static_cast<const void*>(d), static_cast<size_t>(d.GetLength())); }

TEST(vbData, AppendedWordsDoubleEveryFFByte)
{
    // Each word is appended as two bytes, high byte first, and every 0xFF byte is written twice:
    // 0x12FF gives 12 FF FF, and 0xFFFF gives four FF bytes.
    struct Case {
        int word;
        const char* bytes;
    } cases[] = {
        {0x12FF, "12 FF FF"},
        {0xFF00, "FF FF 00"},
        {0xFFFF, "FF FF FF FF"},
        {0x0102, "01 02"},
    };
    for (const Case& c : cases) {
        vbData d;
        d.AddWord(c.word);
        EXPECT_EQ(hexOf(d), c.bytes) << std::hex << c.word;
    }
    vbData d;
    // Streaming an int appends only its low byte: 0x1AB adds AB, which the failing AddWord calls
    // below must leave as the only content.
    d << 0x1AB;
    // Words outside 0 to 0xFFFF throw E_FAIL and append nothing.
    expectEsys([&] { d.AddWord(0x10000); }, E_FAIL, "vbData::AddWord() : word out of range");
    expectEsys([&] { d.AddWord(-1); }, E_FAIL, "vbData::AddWord() : word out of range");
    EXPECT_EQ(hexOf(d), "AB");
}

TEST(vbData, ParseStrTakesUpperCaseHexPairsAndLoneDigits)
{
    vbData d;
    d << 0x99;
    // Parsing appends after the existing 99: it takes 1A and 3C, skips the lower-case pair ff and
    // the separators, and turns the lone trailing digit 4 into 04.
    d.ParseStr("1A-ff 3C4");
    EXPECT_EQ(hexOf(d), "99 1A 3C 04");
    // A null pointer and text with no upper-case hex digits add nothing, so the length stays 4.
    d.ParseStr(nullptr);
    d.ParseStr("xyz");
    EXPECT_EQ(d.GetLength(), 4);
}

TEST(vbData, BlockIsExactWithLengthFieldAndZeroByte)
{
    vbData d("abc", 3);
    EXPECT_EQ(d.GetLength(), 3);
    // The buffer keeps a zero byte just past its length, so index 3 of a 3-byte buffer is
    // readable.
    EXPECT_EQ(static_cast<const char*>(static_cast<const void*>(d))[3], '\0');
    d.SetLength(5);
    // Positions are 1-based: position 4 of the 5-byte buffer takes d and e.
    d.WriteData(4, "de", 2);
    EXPECT_STREQ(static_cast<const char*>(static_cast<const void*>(d)), "abcde");

    // Detach hands over a block laid out as a 4-byte length, the bytes and a closing zero: 4 + 5 +
    // 1 = 10 bytes, so block[9] is the zero. The caller frees it with _vbFree, and the vbData is
    // left empty.
    auto* block = static_cast<unsigned char*>(d.Detach());
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(d.IsEmpty());
    int32_t n;
    std::memcpy(&n, block, 4);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block) + 4, 5), "abcde");
    EXPECT_EQ(block[9], 0);
    _vbFree(block);

    vbData empty;
    // With no block there is nothing to hand over, either to the caller or to another vbData.
    EXPECT_EQ(empty.Detach(), nullptr);
    EXPECT_EQ(empty.Detach(&d), nullptr);
}

TEST(vbData, EmptyMeansNoBlock)
{
    vbData d('x', 2);
    // Zero lengths, null sources and negative lengths are refused before the block is touched, so
    // it still holds the two x bytes.
    expectEsys([&] { d.SetData("a", 0); }, E_INVALIDARG, "vbData.SetData() failure");
    expectEsys([&] { d.SetData(static_cast<const void*>(nullptr), 1); }, E_INVALIDARG, "vbData.SetData() failure");
    expectEsys([&] { d.Init('a', 0); }, E_INVALIDARG, "vbData.Init() failure");
    expectEsys([&] { d.SetLength(-1); }, E_INVALIDARG, "vbData.SetLength() failure");
    EXPECT_EQ(hexOf(d), "78 78");
    // Length 0 drops the block, so the buffer converts to a null pointer.
    d.SetLength(0);
    EXPECT_TRUE(d.IsEmpty());
    EXPECT_EQ(static_cast<const void*>(d), nullptr);
    d.Init('y', 1);
    d.Clear();
    EXPECT_EQ(d.GetLength(), 0);
    vbData copy(d);
    EXPECT_TRUE(copy.IsEmpty());
    // Deleting from an empty buffer, and appending empty data or an empty string, raise nothing
    // and add nothing.
    d.Delete(1, 1);
    d << vbData() << vbString("");
    EXPECT_TRUE(d.IsEmpty());
}

TEST(vbData, ImpossibleSizesFailAndKeepTheBlock)
{
    vbData d("ab", 2);
    // Growing to INT_MAX bytes fails with E_OUTOFMEMORY. Add grows through SetLength, so it
    // reports the same message, and both keep the old bytes.
    expectEsys([&] { d.SetLength(INT_MAX); }, E_OUTOFMEMORY, "vbData.SetLength() failure");
    expectEsys([&] { d.Add("c", INT_MAX - 3); }, E_OUTOFMEMORY, "vbData.SetLength() failure");
    EXPECT_EQ(hexOf(d), "61 62");
}

TEST(vbData, PositionsAreCheckedAndFailuresChangeNothing)
{
    vbData d("\x01\x02\x03", 3);
    // GetWord reads two bytes from a 1-based position, high byte first: bytes 1 and 2 give 0x0102.
    // Position 3 has only one byte left, and position 0 is out of range.
    EXPECT_EQ(d.GetWord(1), 0x0102);
    expectEsys([&] { (void)d.GetWord(3); }, E_INVALIDARG, "vbData.GetWord(3) failure, bad index");
    expectEsys([&] { (void)d.GetWord(0); }, E_INVALIDARG, "vbData.GetWord(0) failure, bad index");
    expectEsys([&] { (void)d[4]; }, E_INVALIDARG, "vbData.operator[](4) failure, bad index");
    const vbData& cd = d;
    expectEsys([&] { (void)cd[0]; }, E_INVALIDARG, "vbData.operator[](0) const failure, bad index");
    // Writing three bytes at position 2 of a 3-byte buffer would end at 4, so it fails; position 0
    // fails as well.
    expectEsys([&] { d.WriteData(2, "xyz", 3); }, E_INVALIDARG, "vbData.WriteData() failure");
    expectEsys([&] { d.WriteData(0, 7, 1); }, E_INVALIDARG, "vbData.WriteData() failure");
    expectEsys([&] { (void)d.Mid(0, 1); }, E_FAIL, "vbData::Mid(0,1) : bad arg");
    expectEsys([&] { (void)d.Mid(1, -1); }, E_FAIL, "vbData::Mid(1,-1) : bad arg");
    expectEsys([&] { (void)d.Mid(0); }, E_FAIL, "vbData::Mid(0) : bad arg");
    expectEsys([&] { d.Delete(0, 1); }, E_INVALIDARG, "vbData.Delete() failure");
    vbData src("zz", 2);
    // Asking Add for more bytes than the source vbData holds fails rather than reading past it.
    expectEsys([&] { d.Add(src, 3); }, E_FAIL, "vbData::Add(datalg=2,lg=3) : data to write too small");
    EXPECT_EQ(hexOf(d), "01 02 03");

    // The non-const index operator yields a writable byte. WriteData with a byte value fills the
    // range with it, and a zero count writes nothing.
    d[2] = 0x22;
    d.WriteData(3, 0x33, 1);
    d.WriteData(1, "x", 0);
    EXPECT_EQ(hexOf(d), "01 22 33");
    // Mid clamps the count to the end: ten bytes from position 2 give the last two. Starting at
    // length + 1, or asking for zero bytes, gives an empty result.
    EXPECT_EQ(hexOf(d.Mid(2, 10)), "22 33");
    EXPECT_EQ(hexOf(Mid(d, 3)), "33");
    EXPECT_TRUE(d.Mid(4).IsEmpty());
    EXPECT_TRUE(d.Mid(1, 0).IsEmpty());
    // Delete clamps the count in the same way, and a start past the end changes nothing.
    d.Delete(2, 10);
    EXPECT_EQ(hexOf(d), "01");
    d.Delete(5, 1);
    d.Delete(1, 1);
    EXPECT_TRUE(d.IsEmpty());
}

TEST(vbData, AppendingFromItselfSurvivesTheMove)
{
    vbData d("abcd", 4);
    // Appending the buffer to itself doubles it twice, from 4 to 8 to 16 bytes, even though the
    // source lies inside the block that grows.
    d.Add(d, 4);
    d << d;
    EXPECT_STREQ(static_cast<const char*>(static_cast<const void*>(d)), "abcdabcdabcdabcd");
    // The source points into the buffer itself: bytes 2 and 3, b and c, land at positions 17 and
    // 18.
    d.Add(static_cast<const char*>(static_cast<const void*>(d)) + 1, 2);
    EXPECT_EQ(d.Mid(17).GetLength(), 2);
    EXPECT_EQ(hexOf(d.Mid(17)), "62 63");
    // SetData from inside its own block takes bytes 3 to 5 (c, d and a) before replacing the
    // content.
    d.SetData(static_cast<const char*>(static_cast<const void*>(d)) + 2, 3);
    EXPECT_EQ(hexOf(d), "63 64 61");
}

TEST(vbData, CompareOrdersByLengthFirst)
{
    vbData ff("\xFF", 1), zeros("\0\0", 2), ab("ab", 2), abc("abc", 3);
    // Length decides first, so one FF byte sorts below two zero bytes; buffers of equal length are
    // compared byte by byte.
    EXPECT_LT(ff.Compare(zeros), 0);
    EXPECT_GT(zeros.Compare(ff), 0);
    EXPECT_LT(zeros.Compare(ab), 0);
    EXPECT_TRUE(ab == vbData("ab", 2));
    EXPECT_TRUE(ab != abc);
    // PartialCompare looks only as far as the argument's length: abc starts with ab and gives 0, a
    // shorter receiver compares below, and an empty argument matches.
    EXPECT_EQ(abc.PartialCompare(ab), 0);
    EXPECT_LT(ab.PartialCompare(abc), 0);
    EXPECT_NE(abc.PartialCompare(vbData("ax", 2)), 0);
    EXPECT_EQ(abc.PartialCompare(vbData()), 0);
}

TEST(vbData, AttachTakesTheOtherBlock)
{
    vbData a("a", 1), b("bb", 2);
    // Attach moves b's block into a and leaves b empty; Detach(&c) then moves a's block into c and
    // returns it.
    a.Attach(&b);
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(hexOf(a), "62 62");
    vbData c("c", 1);
    EXPECT_NE(a.Detach(&c), nullptr);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(hexOf(c), "62 62");
}

TEST(vbData, FormatFitsIn512Bytes)
{
    vbData d;
    d.Format("%d-%s", 42, "x");
    // Only the four formatted bytes are compared.
    EXPECT_EQ(std::string(static_cast<const char*>(static_cast<const void*>(d)), 4), "42-x");
    // An empty result and output over 512 bytes both fail, while exactly 512 bytes is accepted.
    expectEsys([&] { d.Format("%s", ""); }, E_INVALIDARG, "vbData.Format() failure");
    expectEsys([&] { d.Format("%600d", 1); }, E_INVALIDARG, "vbData.Format() failure");
    d.Format("%512d", 1);
    EXPECT_EQ(d.GetLength(), 512);
}

TEST(vbData, InStrFindsPatternsThatHoldZeroBytes)
{
    // 1-based positions in data: x at 1, ab at 2 and 7, zero bytes at 4 and 9, D at 6, E at 11.
    vbData data("xab\0cDab\0cE", 11);
    struct Case {
        int start;
        const char* find;
        int n;
        int noCase;
        int pos;
    } cases[] = {
        {1, "AB\0CE", 5, 1, 7}, // the bytes after the 0 byte count: "ab\0cD" is no match
        {1, "AB\0CE", 5, 0, 0},
        {1, "ab\0cE", 5, 0, 7},
        {1, "ab\0c", 4, 1, 2},
        {3, "ab", 2, 0, 7},
        {1, "E", 1, 1, 11},
        {1, "eX", 2, 1, 0},
        {5, "", 0, 0, 5},
    };
    for (const Case& c : cases) {
        vbData find;
        // An empty pattern stays an empty vbData, because SetData refuses a zero length.
        if (c.n)
            find.SetData(c.find, c.n);
        // Results are 1-based positions, with 0 for no match. The case flag folds both sides, an
        // empty pattern returns the start, and a match cannot run past the end.
        EXPECT_EQ(InStr(c.start, data, find, c.noCase), c.pos) << c.start << " " << c.n << " " << c.noCase;
    }
    EXPECT_EQ(InStr(1, vbData(), vbData("a", 1), 0), 0);
    // A single byte can be searched for too: d matches D at 6 only when case is folded, and the
    // zero byte is found at 9. A start beyond the length gives 0, while a start below 1 throws.
    EXPECT_EQ(InStr(1, data, 'd', 1), 6);
    EXPECT_EQ(InStr(1, data, 'd', 0), 0);
    EXPECT_EQ(InStr(8, data, 0, 0), 9);
    EXPECT_EQ(InStr(12, data, 'x', 0), 0);
    expectEsys([&] { (void)InStr(0, data, vbData("a", 1), 0); }, E_FAIL, "InStr(vbData), bad start pos (=0)");
    expectEsys([&] { (void)InStr(-2, data, 'a', 0); }, E_FAIL, "InStr(vbData), bad start pos (=-2)");
}

TEST(vbData, TraceWritesOneRecordPer32Bytes)
{
    vbData d;
    // Streaming each int appends its low byte, giving bytes 00 to 20: 33 in all, one more than a
    // full 32-byte record.
    for (int i = 0; i < 33; ++i)
        d << i;
    vbDataTrace("dump", d);
    std::string log = readLogFile();
    size_t title = log.find("<dump>");
    ASSERT_NE(title, std::string::npos) << log;
    std::string tail = log.substr(title);
    EXPECT_NE(tail.find(" 00 01 02"), std::string::npos);
    size_t last = tail.find(" 1E 1F");
    ASSERT_NE(last, std::string::npos);
    // The 33rd byte is a record of its own: a line of just " 20" after the prefix.
    size_t next = tail.find(" 20", last);
    ASSERT_NE(next, std::string::npos);
    EXPECT_EQ(tail.compare(next - 2, 2, "; "), 0) << tail;
}

} // namespace
