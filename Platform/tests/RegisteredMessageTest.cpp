/*
 * Checks that registered message names get one shared number across processes, whatever their
 * case, and that bad names are refused. It also checks that the name table's reader handles any
 * bytes. A helper program, run through a pipe, registers its arguments in order and prints each
 * number.
 */
#include "plat/errors.h"
#include "plat/message.h"
#include "ui/RegisteredNames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Reads every unsigned number the helper prints; if the pipe cannot be opened, the vector is
// empty.
std::vector<UINT> numbersInHelper(const std::string& args)
{
    std::string command = "'" VNT_BIN_DIR "/plat_helper_regmsg' " + args;
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<UINT> out;
    if (!pipe)
        return out;
    unsigned value;
    while (std::fscanf(pipe, "%u", &value) == 1)
        out.push_back(value);
    pclose(pipe);
    return out;
}

TEST(RegisteredMessage, SameNumberInEveryProcessWithoutRegardToCase)
{
    // The other process registers first and a name of its own, so that numbers cannot agree by
    // chance of order.
    std::vector<UINT> theirs = numbersInHelper("'Other Msg' 'X Msg'");
    ASSERT_EQ(theirs.size(), 2u);
    UINT mine = RegisterWindowMessageA("X Msg");
    EXPECT_GE(mine, 0xC000u);
    EXPECT_EQ(mine, theirs[1]);
    EXPECT_EQ(RegisterWindowMessageA("x msg"), mine);
    EXPECT_NE(RegisterWindowMessageA("Other Msg"), mine);
    // A fresh process that registers only the upper-case spelling still gets the same number.
    EXPECT_EQ(numbersInHelper("'X MSG'"), std::vector<UINT>{mine});
    EXPECT_EQ(RegisterClipboardFormatA("X Msg"), mine);
}

TEST(RegisteredMessage, BadNamesAreRefused)
{
    std::string tooLong(256, 'a');
    for (const char* bad : {static_cast<const char*>(nullptr), "", tooLong.c_str()}) {
        SetLastError(0);
        EXPECT_EQ(RegisterWindowMessageA(bad), 0u);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    // 255 characters is the longest name taken; the 256-character one above was refused.
    std::string longest(255, 'b');
    EXPECT_GE(RegisterWindowMessageA(longest.c_str()), 0xC000u);
    // Line ends and escapes inside a name keep their own numbers.
    UINT odd = RegisterWindowMessageA("two\nlines %0A");
    EXPECT_NE(odd, RegisterWindowMessageA("two"));
    EXPECT_EQ(RegisterWindowMessageA("TWO\nLINES %0a"), odd);
}

TEST(RegisteredMessage, TableReadingAcceptsAnyBytes)
{
    using plat::ui::parseRegisteredNames;
    EXPECT_TRUE(parseRegisteredNames("").empty());
    // %25 reads as % and %0A, %0D as line ends; an unknown or cut-off escape stays as written.
    EXPECT_EQ(parseRegisteredNames("a\nb%25%0A%0D%zz%\ncut"),
        (std::vector<std::string>{"a", "b%\n\r%zz%", "cut"}));
    // A NUL byte stays inside a name, and the final line end adds no empty entry.
    EXPECT_EQ(parseRegisteredNames(std::string("\0\n\n", 3)), (std::vector<std::string>{std::string(1, '\0'), ""}));
    std::string huge;
    for (int i = 0; i < 0x4100; ++i)
        huge += "n\n";
    // 0x4100 lines are given, but only 0x4000 names are read.
    EXPECT_EQ(parseRegisteredNames(huge).size(), 0x4000u);
}

} // namespace
