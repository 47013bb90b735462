/*
 * Exercises the wide-string wrapper vbBSTR and the vbCPconvert helpers under GoogleTest. The
 * wrapper has two storage kinds: system strings, and main-heap blocks that keep a 4-byte character
 * count just before the text. The tests cover null against empty, switching between the kinds,
 * borrowed text that is copied before any edit, edits whose input points into their own buffer,
 * and failures reported through expectEsys. The text and heapPrefix helpers read the raw buffer,
 * so the assertions check the stored layout itself and not only the wrapper's answers.
 */
#include "vbTypesTestUtil.h"

#include "vbBSTR.h"
#include "vbCodePage.h"
#include "vbString.h"

#include "plat/codepage.h"
#include "plat/module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using vbtest::expectEsys;
using vbtypes::hexBytes;

namespace {

// Builds the string from GetLength rather than stopping at a terminator, so zeros inside the text
// survive. A null string becomes the marker "<null>", which lets an assertion tell null apart from
// empty.
std::u16string text(const vbBSTR& s)
{
    BSTR p = s;
    return p ? std::u16string(p, static_cast<size_t>(s.GetLength())) : std::u16string(u"<null>");
}

// Reads the 4 bytes just before the text pointer. For a main-heap string this is the character
// count, so "abc" gives 3. The string must not be null.
int32_t heapPrefix(const vbBSTR& s)
{
    int32_t n;
    std::memcpy(&n, reinterpret_cast<const char*>(static_cast<BSTR>(s)) - 4, 4);
    return n;
}

// Null and empty both report IsEmpty, but they compare differently. A null pointer matches only
// null, and null sorts before "".
TEST(vbBSTR, NullAndEmptyAreBothEmptyButCompareApart)
{
    vbBSTR null;
    EXPECT_EQ(null.GetLength(), 0);
    EXPECT_TRUE(null.IsEmpty());
    EXPECT_FALSE(null.IsValid());
    EXPECT_TRUE(null.IsNull());
    EXPECT_EQ(null.GetAllocHeap(), vbAllocSysString);

    vbBSTR empty(u"", 0);
    EXPECT_FALSE(empty.IsNull());
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_FALSE(empty == static_cast<const WCHAR*>(nullptr));
    EXPECT_TRUE(empty == u"");
    EXPECT_TRUE(null == static_cast<const WCHAR*>(nullptr));
    EXPECT_FALSE(null == u"");
    EXPECT_TRUE(null < u"");
    EXPECT_FALSE(empty < static_cast<const WCHAR*>(nullptr));
    // The comparison is ordinal on the first differing character, so "ab" < "b" even though it is
    // longer.
    EXPECT_TRUE(vbBSTR(u"ab") < u"b");
    EXPECT_TRUE(vbBSTR(u"\xE9") == "\xC3\xA9"); // the 8-bit side goes through the ANSI code page
    EXPECT_TRUE(vbBSTR(u"a") < "b");
}

// Addr hands out the inner slot only while the string owns nothing. Once the string is filled,
// assigned or attached, Addr throws E_FAIL with the same message.
TEST(vbBSTR, AddrOnlyForANullOwnedText)
{
    vbBSTR s;
    BSTR* out = s.Addr();
    ASSERT_NE(out, nullptr);
    *out = SysAllocString(u"filled");
    EXPECT_EQ(text(s), u"filled");
    expectEsys([&] { s.Addr(); }, E_FAIL, "BSTR* vbBSTR::Addr() : bstr not empty !");
    s = u"other";
    expectEsys([&] { s.Addr(); }, E_FAIL, "BSTR* vbBSTR::Addr() : bstr not empty !");
    vbBSTR attached;
    // Attaching to null still counts as attached, so Addr is refused here as well.
    attached.AttachEx(nullptr);
    expectEsys([&] { attached.Addr(); }, E_FAIL, "BSTR* vbBSTR::Addr() : bstr not empty !");
}

// For "abc" the prefix holds the character count 3, a 0 follows the text, and the byte length is 3
// × 2 = 6.
TEST(vbBSTR, HeapFormIsALengthPrefixedBlock)
{
    vbBSTR s(vbAllocMainHeap, u"abc");
    EXPECT_EQ(s.GetAllocHeap(), vbAllocMainHeap);
    EXPECT_EQ(heapPrefix(s), 3);
    EXPECT_EQ(static_cast<BSTR>(s)[3], 0);
    EXPECT_EQ(s.GetByteLength(), 6);

    // Growing pads the text with zero characters and rewrites the prefix. Shrinking writes a
    // terminator at the new end, at index 2.
    s.SetLength(5);
    EXPECT_EQ(heapPrefix(s), 5);
    EXPECT_EQ(text(s), std::u16string(u"abc\0\0", 5));
    s.SetLength(2);
    EXPECT_EQ(heapPrefix(s), 2);
    EXPECT_EQ(static_cast<BSTR>(s)[2], 0);
    // Append keeps the prefix in step: 2 + 3 = 5.
    s.Append(u"xyz", 3);
    EXPECT_EQ(text(s), u"abxyz");
    EXPECT_EQ(heapPrefix(s), 5);

    vbBSTR filled(vbAllocMainHeap, 3, true, u'z');
    EXPECT_EQ(text(filled), u"zzz");
    EXPECT_EQ(heapPrefix(filled), 3);
}

// A copy-constructed string always comes out as a system string. Assignment keeps the target's own
// kind, and an explicit kind argument chooses the storage.
TEST(vbBSTR, KindsFollowTheirRules)
{
    vbBSTR heap(vbAllocMainHeap, u"text");
    vbBSTR copy(heap);
    EXPECT_EQ(copy.GetAllocHeap(), vbAllocSysString);
    EXPECT_EQ(SysStringLen(copy), 4u);

    vbBSTR target(vbAllocMainHeap);
    target = copy;
    EXPECT_EQ(target.GetAllocHeap(), vbAllocMainHeap);
    EXPECT_EQ(heapPrefix(target), 4);

    vbBSTR heapCopy(vbAllocMainHeap, copy);
    EXPECT_EQ(heapCopy.GetAllocHeap(), vbAllocMainHeap);
    // Copy returns a separate buffer of the requested kind, which the caller must free.
    BSTR c = heapCopy.Copy(vbAllocSysString);
    EXPECT_EQ(SysStringLen(c), 4u);
    SysFreeString(c);

    // SetAllocHeap moves the text to the other kind in place. The text survives a round trip, and
    // the prefix is rebuilt.
    heapCopy.SetAllocHeap(vbAllocSysString);
    EXPECT_EQ(heapCopy.GetAllocHeap(), vbAllocSysString);
    EXPECT_EQ(SysStringLen(heapCopy), 4u);
    heapCopy.SetAllocHeap(vbAllocMainHeap);
    EXPECT_EQ(heapPrefix(heapCopy), 4);
    EXPECT_EQ(text(heapCopy), u"text");

    vbBSTR fromHeap;
    // The kind argument says how to read the source pointer's length, here a main-heap block.
    fromHeap.SetBSTR(vbAllocMainHeap, heap);
    EXPECT_EQ(text(fromHeap), u"text");
    fromHeap.AppendBSTR(vbAllocMainHeap, heap);
    EXPECT_EQ(text(fromHeap), u"texttext");
}

// AttachEx borrows the owner's buffer. Every edit, even OwnData with no visible change, first
// gives the view its own copy, so the owner stays "Mixed".
TEST(vbBSTR, AttachedTextIsNeverWritten)
{
    for (vbAllocHeap kind : {vbAllocSysString, vbAllocMainHeap}) {
        vbBSTR owner(kind, u"Mixed");
        struct Edit {
            const char* name;
            void (*edit)(vbBSTR&);
            const char16_t* result;
        } edits[] = {
            {"Append", [](vbBSTR& s) { s.Append(u"!"); }, u"Mixed!"},
            {"ToUpper", [](vbBSTR& s) { s.ToUpper(); }, u"MIXED"},
            {"ToLower", [](vbBSTR& s) { s.ToLower(); }, u"mixed"},
            {"SetLength", [](vbBSTR& s) { s.SetLength(3); }, u"Mix"},
            {"OwnData", [](vbBSTR& s) { s.OwnData(); }, u"Mixed"},
        };
        for (const Edit& e : edits) {
            vbBSTR view;
            // The kind passed to AttachEx tells the view how the borrowed buffer is laid out.
            view.AttachEx(kind, owner);
            e.edit(view);
            EXPECT_EQ(text(view), e.result) << e.name;
            EXPECT_NE(static_cast<BSTR>(view), static_cast<BSTR>(owner)) << e.name;
            EXPECT_EQ(text(owner), u"Mixed") << e.name;
        }
        vbBSTR view;
        view.AttachEx(kind, owner);
        view.Clear(); // frees nothing: the owner still holds it
        EXPECT_TRUE(view.IsNull());
        EXPECT_EQ(text(owner), u"Mixed");
        view.AttachEx(kind, owner);
        // Detaching borrowed text returns a fresh copy, so the caller can free it without touching
        // the owner.
        BSTR mine = view.Detach();
        EXPECT_NE(mine, static_cast<BSTR>(owner));
        vbBSTR back(kind);
        // Attach takes the buffer over and sets the caller's pointer to null.
        back.Attach(&mine);
        EXPECT_EQ(mine, nullptr);
        EXPECT_EQ(text(back), u"Mixed");
    }
}

// Each edit here reads from the very buffer it replaces, so the source must be read before the
// storage is reallocated or freed.
TEST(vbBSTR, EditsThatReadTheirOwnText)
{
    for (vbAllocHeap kind : {vbAllocSysString, vbAllocMainHeap}) {
        vbBSTR s(kind, u"abc");
        s.Append(s);
        EXPECT_EQ(text(s), u"abcabc");
        // Offset 4 in "abcabc" is "bc", and taking 2 characters gives "abcabcbc".
        s.Append(static_cast<BSTR>(s) + 4, 2);
        EXPECT_EQ(text(s), u"abcabcbc");
        // Offset 5 in "abcabcbc" points at "cbc".
        s = static_cast<BSTR>(s) + 5;
        EXPECT_EQ(text(s), u"cbc");
        s += s;
        EXPECT_EQ(text(s), u"cbccbc");
    }
}

// The Set call fails with the constructor's message, so both paths share one check. A negative
// length and a 1 << 30 character allocation are both reported as E_OUTOFMEMORY.
TEST(vbBSTR, BadArgumentsThrow)
{
    expectEsys([] { vbBSTR s(static_cast<const WCHAR*>(nullptr), 3); }, E_POINTER,
        "vbBSTR::vbBSTR(LPCWSTR pszStr, int nSize) : pszStr is null");
    vbBSTR s(u"keep");
    expectEsys([&] { s.Set(static_cast<const WCHAR*>(nullptr), 1); }, E_POINTER,
        "vbBSTR::vbBSTR(LPCWSTR pszStr, int nSize) : pszStr is null");
    expectEsys([&] { s.CopyTo(nullptr); }, E_POINTER, "vbBSTR::CopyTo(BSTR* pbstr) : pbstr is NULL");
    expectEsys([&] { s.SetLength(-1); }, E_OUTOFMEMORY, "vbBSTR::SetLength(int nLen) : not enough memory");
    expectEsys([&] { vbBSTR big(1 << 30, false, u' '); }, E_OUTOFMEMORY, "vbBSTR::vbBSTR(int nSize)");
    // None of the failed calls changed the stored text.
    EXPECT_EQ(text(s), u"keep");
    // A null pointer with size 0 is accepted and leaves an empty string that is not null.
    // Assigning a bare null pointer makes the string null.
    s.Set(static_cast<const WCHAR*>(nullptr), 0);
    EXPECT_FALSE(s.IsNull());
    s = static_cast<const WCHAR*>(nullptr);
    EXPECT_TRUE(s.IsNull());
    // out starts non-null, so the check shows that CopyTo writes null for a null string.
    BSTR out = reinterpret_cast<BSTR>(1);
    s.CopyTo(&out);
    EXPECT_EQ(out, nullptr);
}

// With an explicit code page the length caps the bytes read, so "\x80x" with length 1 yields only
// the euro sign. Without a length, reading stops at the terminator.
TEST(vbBSTR, EightBitTextConvertsThroughItsCodePage)
{
    const DWORD cp1252 = 1252;
    vbBSTR euro(cp1252, "\x80", 1);
    EXPECT_EQ(text(euro), u"\u20AC");
    vbBSTR viaSet;
    viaSet.Set(cp1252, "\x80x", 1);
    EXPECT_EQ(text(viaSet), u"\u20AC");
    viaSet.Set(cp1252, "\x80");
    EXPECT_EQ(text(viaSet), u"\u20AC");
    viaSet.Append(cp1252, "\xE9", 1);
    EXPECT_EQ(text(viaSet), u"\u20AC\u00E9");

    // Without a code page the ANSI page is used, and these assertions expect it to read the bytes
    // as UTF-8.
    vbBSTR ansi("\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(text(ansi), u"\u65E5\u672C");
    vbString back = ansi;
    EXPECT_STREQ(back, "\xE6\x97\xA5\xE6\x9C\xAC");
    // Converting a null string to 8-bit text gives "".
    EXPECT_STREQ(static_cast<vbString>(vbBSTR()), "");

    // A length of 2 keeps "ab", and the prefix stores 2.
    vbBSTR heap(vbAllocMainHeap, "abc", 2);
    EXPECT_EQ(heap.GetAllocHeap(), vbAllocMainHeap);
    EXPECT_EQ(heapPrefix(heap), 2);
    // Unlike the wide Set with size 0, an empty 8-bit text leaves the string null. The string
    // keeps its main-heap kind.
    heap = "";
    EXPECT_TRUE(heap.IsNull());
    heap = static_cast<const char*>(nullptr);
    EXPECT_TRUE(heap.IsNull());
    EXPECT_EQ(heap.GetAllocHeap(), vbAllocMainHeap);
}

// The test is skipped when the module file is absent. Ids 101 and 103 exist in its table, and 999
// (0x3E7 in the message) does not.
TEST(vbBSTR, LoadFromResReadsTheModuleStringTable)
{
    std::string path = vbtypes::binDir() + "/plat_testmod_versioned.so";
    if (access(path.c_str(), R_OK) != 0)
        GTEST_SKIP() << "test module not built: " << path;
    HMODULE mod = LoadLibraryA(path.c_str());
    ASSERT_NE(mod, nullptr);

    vbBSTR s(vbAllocMainHeap);
    s.LoadFromRes(101, nullptr, mod);
    EXPECT_EQ(text(s), u"Hello");
    EXPECT_EQ(s.GetAllocHeap(), vbAllocMainHeap);
    s.LoadFromRes(103, nullptr, mod);
    EXPECT_EQ(text(s), u"\u00DCn\u00EFc\u00F6d\u00E9");
    // A missing id with a default text loads the default.
    s.LoadFromRes(999, u"default", mod);
    EXPECT_EQ(text(s), u"default");
    try {
        s.LoadFromRes(999, nullptr, mod);
        ADD_FAILURE() << "no exception";
    } catch (vbEsys* e) {
        EXPECT_STREQ(e->GetMsg(), "vbBSTR::LoadFromRes(UINT id=0x3E7,LPCSTR dflt,HINSTANCE hInst)");
        // Only the high 16 bits are compared, so the error code carried in the low half does not
        // matter.
        EXPECT_EQ(static_cast<uint32_t>(e->GetRealHR()) & 0xFFFF0000u, 0x80070000u);
        e->Delete();
    }
    // The failed load left the previous text in place.
    EXPECT_EQ(text(s), u"default");
    FreeLibrary(mod);
}

// --- conversions between code pages ---

std::string hexOf(const vbString& s) { return hexBytes(s.c_str(), static_cast<size_t>(s.GetLength())); }

// Code pages 0 and 1 resolve to the same real page as the destination here, so the bytes are
// copied unchecked.
TEST(vbCPconvert, SameRealCodePageCopiesTheBytes)
{
    vbString out;
    vbCPconvert(0, "\xFF\xFE", 2, 65001, &out); // not UTF-8, but nothing is converted
    EXPECT_EQ(hexOf(out), "FF FE");
    vbCPconvert(1, vbString("\x80"), 0, &out);
    EXPECT_EQ(hexOf(out), "80");
}

// The 1252 bytes 80 and E9 (euro and é) pass through UTF-16 and become UTF-8 E2 82 AC and C3 A9.
// Converting back restores 80 E9.
TEST(vbCPconvert, ReencodesThroughUtf16)
{
    vbString out;
    vbCPconvert(1252, "\x80\xE9", 2, 0, &out);
    EXPECT_EQ(hexOf(out), "E2 82 AC C3 A9");
    vbCPconvert(65001, out, 1252, &out); // the destination may be the source
    EXPECT_EQ(hexOf(out), "80 E9");
    vbCPconvert(u"\u65E5\u672C\u8A9E", 3, 65001, &out);
    EXPECT_EQ(hexOf(out), "E6 97 A5 E6 9C AC E8 AA 9E");
    vbCPconvert(1252, "", 0, 0, &out);
    EXPECT_TRUE(out.IsEmpty());
    // out is preset so the check shows that empty input clears earlier content.
    out = "x";
    vbCPconvert(u"", 0, 0, &out);
    EXPECT_TRUE(out.IsEmpty());

    // Converting into a vbBSTR keeps its main-heap kind. Empty input turns it null, not empty.
    vbBSTR wide(vbAllocMainHeap, u"old");
    vbCPconvert(1252, vbString("\x80"), &wide);
    EXPECT_EQ(text(wide), u"\u20AC");
    EXPECT_EQ(wide.GetAllocHeap(), vbAllocMainHeap);
    vbCPconvert(0, "", 0, &wide);
    EXPECT_TRUE(wide.IsNull());
}

// An unknown page fails differently by path. The 8-bit target throws vbEapp from the code-page
// lookup, while the wide target throws vbEsys from the conversion call. Both leave the destination
// unchanged.
TEST(vbCPconvert, AnUnknownCodePageFails)
{
    vbString out("keep");
    try {
        vbCPconvert(12345, "abc", 3, 0, &out);
        ADD_FAILURE() << "no exception";
    } catch (vbEapp* e) {
        EXPECT_STREQ(e->GetMsg(), "Invalid or not supported code page (12345)");
        EXPECT_STREQ(e->GetCtxString(), "vbRegEngine::GetRealCP()");
        e->Delete();
    }
    EXPECT_STREQ(out, "keep");
    vbBSTR wide(u"keep");
    try {
        vbCPconvert(12345, "abc", 3, &wide);
        ADD_FAILURE() << "no exception";
    } catch (vbEsys* e) {
        EXPECT_STREQ(e->GetMsg(), "string conversion api failure - comCfg::CPconvert(5)");
        EXPECT_NE(e->GetRealHR(), 0);
        e->Delete();
    }
    EXPECT_EQ(text(wide), u"keep");
}

} // namespace
