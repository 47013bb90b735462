/*
 * Checks the free helpers next to vbString: 1-based InStr searching, vbSplit appending trimmed
 * parts to an array, integer parsing with base prefixes and overflow refusal, GUID text parsing,
 * sort and find comparators, error-code text, microsecond clocks, and launching a helper program.
 * Bad arguments surface as thrown vbEsys objects, checked by expectEsys for both code and message.
 * Parse failures instead return false and leave the output untouched. Each test stands alone; only
 * the launch test depends on the helper binary in VNT_BIN_DIR.
 */
#include "vbStrUtil.h"

#include "vbTypesTestUtil.h"

#include "plat/handles.h"
#include "plat/process.h"
#include "plat/sync.h"
#include "testsupport/TimeFactor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using vbtest::expectEsys;

TEST(vbStrUtil, InStrFindsTextAndCharactersFromOne)
{
    // Positions count from 1 and 0 means not found; the last argument, when nonzero, folds case. A
    // start past the end, such as 7 or 9 on this six-character text, answers 0 rather than
    // throwing; only a start below 1 throws.
    const vbString text("abcabc");
    EXPECT_EQ(InStr(1, text, 'c', 0), 3);
    EXPECT_EQ(InStr(4, text, 'c', 0), 6);
    EXPECT_EQ(InStr(7, text, 'c', 0), 0);
    EXPECT_EQ(InStr(1, text, 'C', 0), 0);
    EXPECT_EQ(InStr(1, text, 'C', 1), 3);
    EXPECT_EQ(InStr(1, text, vbString("ca"), 0), 3);
    EXPECT_EQ(InStr(4, text, vbString("bc"), 0), 5);
    EXPECT_EQ(InStr(1, text, vbString("BCA"), 0), 0);
    EXPECT_EQ(InStr(1, text, vbString("BCA"), 1), 2);
    EXPECT_EQ(InStr(5, text, vbString("abc"), 0), 0);
    // An empty needle matches at the start itself (3 here), but in an empty text it answers 0.
    EXPECT_EQ(InStr(3, text, vbString(""), 0), 3);
    EXPECT_EQ(InStr(1, vbString(""), vbString(""), 0), 0);
    EXPECT_EQ(InStr(9, text, vbString("c"), 0), 0);
    expectEsys([&] { (void)InStr(0, text, 'c', 0); }, E_FAIL, "InStr(), bad start pos (=0)");
    expectEsys([&] { (void)InStr(-3, text, vbString("c"), 0); }, E_FAIL, "InStr(), bad start pos (=-3)");
}

TEST(vbStrUtil, SplitTrimsPartsAndAppends)
{
    struct Case {
        const char* text;
        const char* sep;
        int noCase;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"a, b ,c", ",", 0, {"a", "b", "c"}},
        {"xaby", "ab", 0, {"x", "y"}},
        {"xABy", "ab", 0, {"xABy"}},
        {"xABy", "ab", 1, {"x", "y"}},
        {"", ",", 0, {""}},
        {"  a,  ", ",", 0, {"a", ""}},
        {",,", ",", 0, {"", "", ""}},
    };
    for (const Case& c : cases) {
        vbArray<vbString> parts;
        // The preset "kept" element shows vbSplit appends after what the array holds; index 1 is
        // the first element, so new parts begin at index 2.
        parts.Add(vbString("kept"));
        // Each part is trimmed, and n separators always give n+1 parts: ",," yields three empty
        // parts and an empty text one empty part.
        EXPECT_EQ(vbSplit(vbString(c.text), vbString(c.sep), &parts, c.noCase), int(c.parts.size())) << c.text;
        ASSERT_EQ(parts.GetLength(), int(c.parts.size()) + 1) << c.text;
        EXPECT_STREQ(parts[1], "kept");
        for (size_t i = 0; i < c.parts.size(); ++i)
            EXPECT_EQ(std::string(parts[int(i) + 2].c_str()), c.parts[i]) << c.text;
    }
    vbArray<vbString> parts;
    // An empty separator reports the text length (4) but adds no parts.
    EXPECT_EQ(vbSplit(vbString("abcd"), vbString(""), &parts, 0), 4);
    EXPECT_EQ(parts.GetLength(), 0);
    // A null array still returns the part count.
    EXPECT_EQ(vbSplit(vbString("a;b"), vbString(";"), nullptr, 0), 2);
}

TEST(vbStrUtil, IntegersWithPrefixesSignsAndEnd)
{
    struct Case {
        const char* text;
        int base;
        int64_t value;
        int used; // characters before *pEnd
    };
    // Base 0 picks the base from the prefix: "0x" gives 16, "0b" gives 2, a leading 0 gives 8.
    // "09" therefore stops after the "0" (value 0, one character used). Leading and trailing
    // blanks are consumed ("  +7  " is six characters), and a blank may sit between sign and
    // digits. In base 36, "zz" is 35*36+35 = 1295.
    const Case cases[] = {
        {"0x1F", 0, 31, 4},
        {"0X1f", 0, 31, 4},
        {"010", 0, 8, 3},
        {"0b101", 0, 5, 5},
        {"-42", 0, -42, 3},
        {"  +7  x", 0, 7, 6},
        {"- 9", 10, -9, 3},
        {"09", 0, 0, 1},
        {"zz", 36, 35 * 36 + 35, 2},
        {"1010", 2, 10, 4},
        {"ff", 16, 255, 2},
        {"9223372036854775807", 0, INT64_MAX, 19},
        {"-9223372036854775807", 0, -INT64_MAX, 20},
    };
    for (const Case& c : cases) {
        // Preset so the check proves the parser overwrote it.
        int64_t value = 1234;
        const char* end = nullptr;
        EXPECT_TRUE(vbStrToInt64(c.text, &value, c.base, &end)) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(end - c.text, c.used) << c.text;
    }
}

TEST(vbStrUtil, IntegersRefuseWrapsAndTextsWithoutDigits)
{
    // Both wrap to a larger value when the overflow is looked for after the step.
    const char* const signedFails[] = {"9223372036854775808", "-9223372036854775808", "23058430092136939530",
        "", "  ", "-", "x1", "0x", "0xg"};
    for (const char* text : signedFails) {
        int64_t value = 77;
        // Besides overflow, texts with no digits after blanks, a sign or a prefix fail too; value
        // keeps its 77.
        EXPECT_FALSE(vbStrToInt64(text, &value, 0, nullptr)) << text;
        EXPECT_EQ(value, 77) << text;
    }
    uint64_t u = 0;
    const char* end = nullptr;
    // The largest unsigned value parses fully, so end lands on the terminator.
    EXPECT_TRUE(vbStrToUint64("18446744073709551615", &u, 0, &end));
    EXPECT_EQ(u, UINT64_MAX);
    EXPECT_EQ(*end, '\0');
    EXPECT_TRUE(vbStrToUint64("0xFFFFFFFFFFFFFFFF", &u, 0, nullptr));
    EXPECT_EQ(u, UINT64_MAX);
    EXPECT_FALSE(vbStrToUint64("18446744073709551616", &u, 0, nullptr));
    EXPECT_FALSE(vbStrToUint64("46116860184273879050", &u, 0, nullptr));
    EXPECT_FALSE(vbStrToUint64("0x10000000000000000", &u, 0, nullptr));
    const char* minus = "  -5";
    // A minus sign is refused for unsigned parsing; end is left on the '-', two characters in
    // after the blanks.
    EXPECT_FALSE(vbStrToUint64(minus, &u, 0, &end));
    EXPECT_EQ(end, minus + 2);
    // Null text with null outputs answers false instead of throwing.
    EXPECT_FALSE(vbStrToInt64(nullptr, nullptr, 0, nullptr));
}

TEST(vbStrUtil, IntegerBaseOutOfRangeThrows)
{
    // Bases 1, -1 and 37 lie outside 0 and 2..36; both parsers throw E_FAIL with the same message
    // text.
    for (int base : {1, -1, 37}) {
        const std::string msg = "vbStrToInt64() : base = " + std::to_string(base) + " is invalid";
        expectEsys([&] { (void)vbStrToInt64("1", nullptr, base, nullptr); }, E_FAIL, msg);
        expectEsys([&] { (void)vbStrToUint64("1", nullptr, base, nullptr); }, E_FAIL, msg);
    }
}

TEST(vbStrUtil, GuidTextReadsBackAndFailsWithoutTouching)
{
    const GUID g = {0x4721E866, 0x2F5E, 0x487F, {0xAA, 0x2B, 0x3E, 0xF5, 0x4D, 0x9D, 0x6C, 0x18}};
    // The true flag writes the braced form; the surrounding blanks are skipped on reading, so end
    // lands at the very end of the text.
    const vbString written = " " + vbString(g, true) + " ";
    GUID read = {};
    const char* end = nullptr;
    ASSERT_TRUE(vbStrToGuid(written, &read, &end));
    EXPECT_EQ(std::memcmp(&read, &g, sizeof g), 0);
    EXPECT_EQ(end, written.c_str() + written.GetLength());

    // Accepted forms: lowercase, no braces, blanks inside braces, a hyphen between each of the
    // last eight bytes or none, and leading tabs and line ends.
    const char* const good[] = {"4721e866-2f5e-487f-aa2b3ef54d9d6c18", "{ 4721E866-2F5E-487F-AA-2B-3E-F5-4D-9D-6C-18 }",
        "\t\r\n4721E866-2F5E-487F-AA2B-3EF54D9D6C18"};
    for (const char* text : good) {
        GUID other = {};
        EXPECT_TRUE(vbStrToGuid(text, &other, nullptr)) << text;
        EXPECT_EQ(std::memcmp(&other, &g, sizeof g), 0) << text;
    }
    // Rejected: too few or too many digits in a group, a missing first group, a non-hex digit,
    // empty text and null.
    const char* const bad[] = {"{4721E866-2F5E-487F-AA2B-3EF54D9D6C}", "4721E866-2F5E-487F-AA2B-3EF54D9D6C1",
        "14721E8661-2F5E-487F-AA2B-3EF54D9D6C18", "4721E866-12F5E-487F-AA2B-3EF54D9D6C18", "-2F5E-487F-AA2B-3EF54D9D6C18",
        "4721E866-2F5E-487F-AA2B-3EF54D9D6CX8", "", nullptr};
    for (const char* text : bad) {
        // Preset to g so the comparison proves a failed parse writes nothing.
        GUID other = g;
        EXPECT_FALSE(vbStrToGuid(text, &other, nullptr)) << (text ? text : "(null)");
        EXPECT_EQ(std::memcmp(&other, &g, sizeof g), 0);
    }
    const char* braced = "{4721E866-2F5E-487F-AA2B-3EF54D9D6C18}x";
    // A null output still validates; end stops just past the closing brace.
    EXPECT_TRUE(vbStrToGuid(braced, nullptr, &end));
    EXPECT_EQ(*end, 'x');
}

TEST(vbStrUtil, ComparatorsOrderNumerically)
{
    // Comparators answer with a sign like strcmp; the unsigned ones order 0xFFFFFFFF above 1.
    EXPECT_LT(vbSortLong(-1, 1), 0);
    EXPECT_GT(vbSortUlong(0xFFFFFFFFu, 1), 0);
    EXPECT_EQ(vbSortInt64(INT64_MIN, INT64_MIN), 0);
    EXPECT_GT(vbSortUint64(UINT64_MAX, 0), 0);
    const LONG l = 5;
    // Find comparators take a key and a pointer to a record; vbFindString reads the vbString at
    // the start of the record.
    EXPECT_EQ(vbFindLong(5, &l), 0);
    const uint64_t u = 7;
    EXPECT_LT(vbFindUint64(6, &u), 0);
    struct Record {
        vbString key;
        int other;
    } record{vbString("b"), 0};
    EXPECT_LT(vbFindString(vbString("a"), &record), 0);
    EXPECT_EQ(vbFindString(vbString("b"), &record), 0);
    // Ordering is byte-wise unsigned: the first byte 0xC3 lies above 'z' (0x7A).
    EXPECT_GT(vbSortString(vbString("\xC3\xA9"), vbString("z")), 0);
}

TEST(vbStrUtil, FormatErrFallsBackToLowBits)
{
    const vbString text = vbFormatErr(2);
    EXPECT_FALSE(text.IsEmpty());
    // Only the low 16 bits choose the text, so 0x80070002 and 0x00070002 read like 2.
    EXPECT_EQ(vbFormatErr(LONG(0x80070002u)), text);
    EXPECT_EQ(vbFormatErr(0x00070002), text);
    // A code with no text gives an empty string, not an exception.
    EXPECT_TRUE(vbFormatErr(LONG(0xA0007777u)).IsEmpty());
}

TEST(vbStrUtil, MicrosecondClocksAdvance)
{
    const uint64_t t0 = vbGetTimeInMicroSec();
    const uint64_t c0 = vbGetTimeSpentInMicroSec();
    // volatile keeps the busy loop from being dropped by the compiler.
    volatile uint64_t spin = 0;
    // Spins until the second clock reports 2000 µs; since the loop only burns time, the first
    // clock must have moved at least as far.
    while (vbGetTimeSpentInMicroSec() - c0 < 2000)
        spin = spin + 1;
    EXPECT_GE(vbGetTimeInMicroSec() - t0, 2000u);
    EXPECT_NE(t0, UINT64_MAX);
}

TEST(vbStrUtil, LaunchFileQuotesTheProgramAndWaitsForItsExitCode)
{
    const vbString child(VNT_BIN_DIR "/vb_helper_launchargs");
    const vbString args("a \"b c\"");
    // With vbLaunchWait the child's exit code comes back cast to a pointer; the helper answers 42
    // for these arguments.
    EXPECT_EQ(vbLaunchFile(vbLaunchWait, nullptr, child, args, vbString()), reinterpret_cast<void*>(42));
    // The low bits 3 ride along with the flags, and "/" sets the working directory; the helper
    // answers 3.
    EXPECT_EQ(vbLaunchFile(vbLaunchWait | vbLaunchAttached | 3, nullptr, child, vbString("a b c"), vbString("/")),
        reinterpret_cast<void*>(3));
    EXPECT_EQ(vbLaunchFile(vbLaunchShell | vbLaunchDdeWait | vbLaunchWait, nullptr, child, args, vbString()),
        reinterpret_cast<void*>(42));

    // Without vbLaunchWait a process handle comes back, which the caller waits on and must close.
    HANDLE process = vbLaunchFile(0, nullptr, child, args, vbString());
    ASSERT_NE(process, nullptr);
    // scaledMs stretches the timeout by the test time factor.
    EXPECT_EQ(WaitForSingleObject(process, testsupport::scaledMs(30000)), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, 42u);
    CloseHandle(process);

    const vbString missing(VNT_BIN_DIR "/no_such_program");
    // Both the direct and the shell launch of a missing program throw 0x80070002 with a message
    // naming the path.
    for (ULONG flags : {0u, ULONG(vbLaunchShell)}) {
        expectEsys([&] { (void)vbLaunchFile(flags, nullptr, missing, vbString(), vbString()); }, HRESULT(0x80070002u),
            "Can't execute program '" + std::string(missing.c_str()) + "' !");
    }
}
