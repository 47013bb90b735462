/*
 * Checks how vbVariant writes itself to memory streams and reads itself back. The helpers turn a
 * variant into the hex dump of its binary form, and rebuild a variant from raw bytes while
 * checking that every input byte was consumed. In the binary form a four-byte little-endian type
 * tag comes first and the value follows it. The text form carries only the printed value. The
 * tests cover exact bytes per type, round trips, empty payloads, locale, refused types and
 * formats, forged or odd counts, and payloads larger than one read.
 */
#include "vbStreamTestUtil.h"
#include "vbTypesTestUtil.h"

#include "vbBSTR.h"
#include "vbData.h"
#include "vbDate.h"
#include "vbString.h"
#include "vbVariant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using vbtest::expectEsys;
using vbtypes::hexBytes;

using namespace vbstreamtest;

namespace {

// Remembers the largest piece a reader asked for.
class WatchedStream : public vbMemoryStream {
public:
    using vbMemoryStream::Read;
    DWORD Read(void* buffer, DWORD count, bool all) override
    {
        if (count > largest)
            largest = count;
        return vbMemoryStream::Read(buffer, count, all);
    }
    DWORD largest = 0;

protected:
    // The destructor is protected, so instances can only be created on the heap and ended through
    // the reference count.
    ~WatchedStream() override = default;
};

// vbVariant converts to a const VARIANT&, so the stored tag can be read directly, including any
// VT_BYREF bit.
VARTYPE typeOf(const vbVariant& v) { return static_cast<const VARIANT&>(v).vt; }

// A null first argument selects the binary form. The text test instead passes a text-format stream
// in that place.
std::string written(const vbVariant& v)
{
    MemPtr s = newMemory();
    v.WriteToStream(nullptr, s.Get());
    return hexBytes(bytesOf(s));
}

vbVariant readBack(const std::vector<unsigned char>& bytes)
{
    MemPtr s = newMemory(bytes.data(), bytes.size());
    // The variant starts as the long 7, so a read that quietly kept the old value would show up in
    // the type or value checks.
    vbVariant v(7);
    v.ReadFromStream(nullptr, s.Get());
    // Every reader must stop exactly at the end of the bytes it was given, neither short of it nor
    // past it.
    EXPECT_EQ(s->GetPosition(), bytes.size());
    return v;
}

TEST(vbVariantStream, BinaryFormIsByteExact)
{
    vbVariant dec;
    dec.SetType(VT_DECIMAL, vbVariant(-15), 0);
    vbVariant r4(1.0f), i1, ui2, ui4;
    i1.SetAsChar(-1);
    ui2.SetAsUshort(0xABCD);
    ui4.SetAsUlong(0x01020304u);
    // Each payload follows its tag in little-endian order. VT_BOOL true is the 16-bit -1 (FF FF),
    // and 1900-01-01 is the OLE date 2.0. Text is written as a byte count followed by UTF-16
    // units, so "AB" has count 4. Empty and null text are both written with count 0.
    struct Case {
        vbVariant v;
        const char* bytes;
    } cases[] = {
        {vbVariant("AB"), "08 00 00 00 04 00 00 00 41 00 42 00"},
        {vbVariant(true), "0B 00 00 00 FF FF"},
        {vbVariant(false), "0B 00 00 00 00 00"},
        {vbVariant(static_cast<int64_t>(1)), "06 00 00 00 01 00 00 00 00 00 00 00"},
        {vbVariant(-2), "03 00 00 00 FE FF FF FF"},
        {vbVariant(static_cast<short>(0x1234)), "02 00 00 00 34 12"},
        {r4, "04 00 00 00 00 00 80 3F"},
        {vbVariant(1.0), "05 00 00 00 00 00 00 00 00 00 F0 3F"},
        {vbVariant(vbDate(1900, 1, 1, 0, 0, 0)), "07 00 00 00 00 00 00 00 00 00 00 40"},
        {vbVariant(E_FAIL, VT_ERROR), "0A 00 00 00 05 40 00 80"},
        {i1, "10 00 00 00 FF"},
        {vbVariant(static_cast<unsigned char>(0x80)), "11 00 00 00 80"},
        {ui2, "12 00 00 00 CD AB"},
        {ui4, "13 00 00 00 04 03 02 01"},
        {vbVariant(), "00 00 00 00"},
        {vbVariant(0, VT_NULL), "01 00 00 00"},
        {vbVariant(""), "08 00 00 00 00 00 00 00"},
        {vbVariant(static_cast<const char*>(nullptr)), "08 00 00 00 00 00 00 00"},
        {dec, "0E 00 00 00 0E 00 00 80 00 00 00 00 0F 00 00 00 00 00 00 00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written(c.v), c.bytes) << typeOf(c.v);

    // A byte array uses the array-of-bytes tag, then a four-byte element count, then the raw
    // bytes.
    vbVariant bytes;
    bytes.SetData("\x01\x02", 2);
    EXPECT_EQ(written(bytes), "11 20 00 00 02 00 00 00 01 02");
}

TEST(vbVariantStream, EveryStoredTypeReadsBack)
{
    vbVariant dec, ui4, bytes;
    dec.SetType(VT_DECIMAL, vbVariant(123456), 0);
    ui4.SetAsUlong(4000000000u);
    bytes.SetData("\0\xFFz", 3);
    vbVariant values[] = {
        vbVariant(static_cast<short>(-7)), vbVariant(-70000), vbVariant(2.5f), vbVariant(-0.125),
        vbVariant(static_cast<int64_t>(-5)), vbVariant(vbDate(2024, 2, 29, 23, 59, 59)), vbVariant(u"h\u00E9"),
        vbVariant(E_POINTER, VT_ERROR), vbVariant(true), vbVariant(false), dec, vbVariant(static_cast<unsigned char>(9)),
        ui4, bytes, vbVariant(), vbVariant(0, VT_NULL),
    };
    // Each value is written, read back and written again. The second dump must match the first, so
    // the reader restores type and payload exactly.
    for (const vbVariant& v : values) {
        MemPtr s = newMemory();
        v.WriteToStream(nullptr, s.Get());
        vbVariant back = readBack(bytesOf(s));
        EXPECT_EQ(typeOf(back), typeOf(v));
        EXPECT_EQ(written(back), hexBytes(bytesOf(s))) << typeOf(v);
    }
    // 4000000000 is 0xEE6B2800, which appears little-endian as 00 28 6B EE after the VT_UI4 tag.
    EXPECT_EQ(readBack({0x13, 0, 0, 0, 0, 0x28, 0x6B, 0xEE}).GetAsUlong(), 4000000000u);
    // F9 FF is the 16-bit two's complement of -7.
    EXPECT_EQ(readBack({0x02, 0, 0, 0, 0xF9, 0xFF}).GetAsShort(), -7);
}

// Text or byte payloads of length zero do not become an empty string or an empty array. They read
// back as VT_EMPTY.
TEST(vbVariantStream, EmptyPayloadsReadBackAsEmpty)
{
    vbVariant emptyText(""), emptyBytes;
    emptyBytes.SetData("", 0);
    for (const vbVariant* v : {&emptyText, &emptyBytes}) {
        MemPtr s = newMemory();
        v->WriteToStream(nullptr, s.Get());
        EXPECT_TRUE(readBack(bytesOf(s)).IsEmpty());
    }
    EXPECT_TRUE(readBack({0x11, 0x20, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}).IsEmpty()); // a negative count
}

// The locale is not part of the stream. After reading, the variant carries 0x400 instead of the
// 0x409 it held before writing.
TEST(vbVariantStream, ReadingTakesTheDefaultLocale)
{
    vbVariant v(5);
    v.SetLCID(0x409);
    MemPtr s = newMemory();
    v.WriteToStream(nullptr, s.Get());
    s->Seek(0, vbSeekStart);
    v.ReadFromStream(nullptr, s.Get());
    EXPECT_EQ(v.GetLCID(), 0x400u);
    EXPECT_EQ(v.GetAsLong(), 5);
}

TEST(vbVariantStream, TextFormReadsBackAsText)
{
    MemPtr s = newMemory(vbFormatText);
    // The same text-format stream serves as both format argument and target, which selects the
    // text form: just the digits, with no tag.
    vbVariant(42).WriteToStream(s.Get(), s.Get());
    const Bytes all = bytesOf(s);
    EXPECT_EQ(std::string(all.begin(), all.end()), "42");
    vbVariant back;
    s->Seek(0, vbSeekStart);
    back.ReadFromStream(s.Get(), s.Get());
    // With no tag to go by, the reader produces a string, not the long that was written.
    EXPECT_EQ(typeOf(back), VT_BSTR);
    EXPECT_STREQ(back.GetAsString(), "42");
}

TEST(vbVariantStream, UnsupportedTypesAndFormatsFail)
{
    // AddRef and Release return constants and never delete, so an object on the stack can be
    // wrapped in a variant.
    class Dispatch : public IDispatch {
    public:
        HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
        HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
        HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
        HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
        HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
        {
            return E_NOTIMPL;
        }
    } object;
    vbVariant disp(static_cast<IDispatch*>(&object));
    MemPtr s = newMemory();
    expectEsys([&] { disp.WriteToStream(nullptr, s.Get()); }, E_NOTIMPL, "vbVariant::ReadFromStream() :  type not supported");
    // The tag is written before the type is refused, so the stream holds only those four bytes.
    EXPECT_EQ(hexBytes(bytesOf(s)), "09 00 00 00");

    vbVariant keep("keep");
    MemPtr in = newMemory(bytesOf(s));
    // A refused tag during reading leaves the earlier value in place.
    expectEsys([&] { keep.ReadFromStream(nullptr, in.Get()); }, E_NOTIMPL, "vbVariant::ReadFromStream() :  type not supported");
    EXPECT_STREQ(keep.GetAsString(), "keep");

    // This format value is neither the binary nor the text mode. Writing refuses it with E_FAIL,
    // and reading with E_NOTIMPL.
    MemPtr other = newMemory(static_cast<vbFormatMode>(2));
    expectEsys([&] { keep.WriteToStream(other.Get(), other.Get()); }, E_FAIL, "vbVariant::ReadFromStream() :  format not supported");
    expectEsys([&] { keep.ReadFromStream(other.Get(), other.Get()); }, E_NOTIMPL, "vbVariant::ReadFromStream() :  format not supported");
}

TEST(vbVariantStream, ForgedCountsFailAtTheEndOfTheData)
{
    for (unsigned char type : {0x08, 0x11}) {
        // The count claims almost 2^31 units or bytes, but only three bytes follow. The read must
        // fail when the data runs out, not allocate for the claim.
        std::vector<unsigned char> bytes = {type, static_cast<unsigned char>(type == 0x11 ? 0x20 : 0), 0, 0,
            0xF0, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c'};
        vbRefPtr<WatchedStream, &IID_vbMemoryStream> s(new WatchedStream);
        s->Release();
        s->Write(bytes.data(), static_cast<DWORD>(bytes.size()), true);
        s->Seek(0, vbSeekStart);
        vbVariant v("former");
        // The failure arrives as a heap vbEstream pointer, which the catch releases through
        // Delete.
        try {
            v.ReadFromStream(nullptr, s.Get());
            ADD_FAILURE() << "no exception";
        } catch (vbEstream* e) {
            e->Delete();
        }
        EXPECT_STREQ(v.GetAsString(), "former");
        EXPECT_LE(s->largest, 64u * 1024u) << "a forged count must not size the buffer";
    }
}

TEST(vbVariantStream, OddTextCountsAndStrayDecimalsStayInside)
{
    // Three bytes is an odd count for UTF-16 text. The string keeps exactly three bytes, and
    // readBack confirms that all eleven input bytes were consumed.
    vbVariant odd = readBack({0x08, 0, 0, 0, 3, 0, 0, 0, 'A', 0, 'B'});
    ASSERT_EQ(typeOf(odd), VT_BSTR);
    BSTR text = static_cast<const VARIANT&>(odd).bstrVal;
    EXPECT_EQ(SysStringByteLen(text), 3u);
    EXPECT_EQ(text[0], u'A');

    // The decimal payload repeats the whole 16-byte structure, and its first word differs from the
    // tag. The result is still VT_DECIMAL with value 5.
    std::vector<unsigned char> dec = {0x0E, 0, 0, 0, 0x03, 0x00, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0};
    vbVariant d = readBack(dec);
    EXPECT_EQ(typeOf(d), VT_DECIMAL);
    EXPECT_EQ(d.GetAsLong(), 5);
}

TEST(vbVariantStream, LargeCountsArriveWhole)
{
    std::vector<unsigned char> bytes = {0x11, 0x20, 0, 0};
    const LONG n = 300000;
    // The count 300000 is pushed least significant byte first, which matches the stream's
    // little-endian layout.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<unsigned char>(n >> (8 * i)));
    // The pattern i*7 truncated to a byte varies along the payload, so any misplaced or repeated
    // chunk fails the memcmp.
    for (LONG i = 0; i < n; ++i)
        bytes.push_back(static_cast<unsigned char>(i * 7));
    vbVariant v = readBack(bytes);
    vbData data;
    // 300000 bytes is more than the 64 KiB a single request may ask for, so the payload has to
    // arrive over several reads.
    ASSERT_EQ(v.GetData(&data), n);
    EXPECT_EQ(std::memcmp(static_cast<const void*>(data), bytes.data() + 8, n), 0);
}

} // namespace
