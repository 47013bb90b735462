#include "picJpegStart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// How a file's start is judged and named, fill bytes before the first marker included.
TEST(picJpegStart, JudgesAndNamesTheFirstSegment)
{
    using Bytes = std::vector<unsigned char>;
    Bytes longRun(1100, 0xFF);
    longRun[1] = 0xD8;
    const struct {
        const char* name;
        Bytes bytes;
        bool jpeg;
        int needed;
        bool read;
        const char* described;
    } cases[] = {
        {"PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0}, false, 0, false, ""},
        {"two bytes", {0xFF, 0xD8}, false, 3, false, ""},
        {"JFIF", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00}, true, 0, true, "APP0 \"JFIF\""},
        {"jfif", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'j', 'f', 'i', 'f', 0x00}, true, 0, false, "APP0 \"jfif\""},
        {"Exif after fill bytes", {0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f', 0x00}, true,
            0, true, "APP1 \"Exif\""},
        {"JFIF after a fill byte, name not all there", {0xFF, 0xD8, 0xFF, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I'}, true,
            11, false, "APP0 \"JFI\""},
        // Its name as the test reads it, however much more of the segment is there.
        {"a name longer than the test reads",
            {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'F', 'l', 'o', 'r', 'v', 'a', 'n', 'e'}, true, 0, false,
            "APP0 \"Flor\""},
        // The segment's own length ends its name.
        {"a name longer than its segment", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'A', 'V', 'I', '1'}, true, 0, false,
            "APP0 \"AV\""},
        {"EOI", {0xFF, 0xD8, 0xFF, 0xFF, 0xD9, 0, 0, 0, 0, 0, 0}, true, 0, false, "marker 0xFFD9"},
        {"tables", {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0, 1, 1, 1}, true, 0, true, "marker 0xFFDB"},
        {"fill bytes only", {0xFF, 0xD8, 0xFF, 0xFF, 0xFF}, true, 6, false, ""},
        // libjpeg reads past stray bytes, stuffed zeros and markers without a segment, warning of them.
        {"JFIF after stray bytes", {0xFF, 0xD8, 0x00, 0x12, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00}, true, 0,
            true, "APP0 \"JFIF\""},
        {"tables after a stuffed zero and a restart marker",
            {0xFF, 0xD8, 0xFF, 0x00, 0xFF, 0xFF, 0xD7, 0xFF, 0xDB, 0x00, 0x43, 0, 1, 1, 1}, true, 0, true,
            "marker 0xFFDB"},
        {"EOI after a restart marker", {0xFF, 0xD8, 0xFF, 0xD5, 0xFF, 0xD9, 0, 0, 0, 0, 0, 0}, true, 0, false,
            "marker 0xFFD9"},
        {"stray bytes only", {0xFF, 0xD8, 0x12, 0x34, 0x56}, true, 6, false, ""},
        {"a restart marker only", {0xFF, 0xD8, 0xFF, 0xD0}, true, 5, false, ""},
        // Longer than any writer makes: the decoder judges it as it reads on.
        {"a long run of fill bytes", longRun, true, 0, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const picJpegStart start(c.bytes.data(), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(start.IsJpeg(), c.jpeg);
        EXPECT_EQ(start.Needed(), c.needed);
        EXPECT_EQ(start.IsRead(), c.read);
        EXPECT_EQ(std::string(start.Describe()), c.described);
    }
}

} // namespace
