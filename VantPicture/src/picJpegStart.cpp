#include "picJpegStart.h"

#include <algorithm>
#include <cstring>

namespace {

// The bytes after a marker's code that the test reads: the segment's length and four bytes of its
// name.
constexpr int kSegmentStart = 6;
// Fill bytes looked through before the first marker. libjpeg skips any number of them; a run
// longer than any writer makes is left for it to judge as it reads, so that a caller asking again
// with more bytes never rereads an unbounded start.
constexpr int kFillLimit = 1024;
// An application segment's name is read at most this far.
constexpr int kLongestName = 32;

} // namespace

picJpegStart::picJpegStart(const unsigned char* data, int length) : m_data(data), m_length(data ? length : 0)
{
    if (m_length < 3) {
        m_needed = 3;
        return;
    }
    if (data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF)
        return;
    m_jpeg = true;
    int at = 3;
    const int fillEnd = std::min(m_length, 3 + kFillLimit);
    while (at < fillEnd && data[at] == 0xFF)
        ++at;
    if (at == 3 + kFillLimit)
        return;
    if (at == m_length) {
        m_needed = m_length + 1;
        return;
    }
    m_marker = at;
    if (m_marker + 1 + kSegmentStart > m_length)
        m_needed = m_marker + 1 + kSegmentStart;
}

bool picJpegStart::IsRead() const
{
    // The segment's name may lie beyond the bytes given: nothing is judged from them.
    if (!m_jpeg || m_needed)
        return false;
    // A run of fill bytes too long to look through: libjpeg reads on and decides.
    if (m_marker == 0)
        return true;
    const unsigned char marker = m_data[m_marker];
    // APP0 is JFIF's own marker: one that does not carry JFIF's exact name is not JFIF data.
    if (marker == 0xE0)
        return std::memcmp(m_data + m_marker + 3, "JFIF", 4) == 0;
    // Every marker that may come before the frame: SOF0 to SOF15 with DHT and DAC among them (0xC8
    // is reserved), DQT, DRI, APP1 to APP15, COM.
    const bool frameOrTables = (marker >= 0xC0 && marker <= 0xCF && marker != 0xC8) || marker == 0xDB || marker == 0xDD;
    return frameOrTables || (marker > 0xE0 && marker <= 0xEF) || marker == 0xFE;
}

vbString picJpegStart::Describe() const
{
    vbString what;
    if (!m_jpeg || m_marker == 0)
        return what;
    const unsigned char marker = m_data[m_marker];
    if (marker < 0xE0 || marker > 0xEF) {
        what.Format("marker 0xFF%02X", marker);
        return what;
    }
    // The name runs from the segment's first byte to its NUL, within the segment and the bytes here.
    const int name = m_marker + 3;
    int end = m_length;
    if (m_marker + 2 < m_length)
        end = std::min(m_length, m_marker + 1 + (m_data[m_marker + 1] << 8 | m_data[m_marker + 2]));
    int at = name;
    while (at < end && at < name + kLongestName && m_data[at] >= 0x20 && m_data[at] < 0x7F)
        ++at;
    what.Format("APP%d \"%.*s\"", marker - 0xE0, at - name, reinterpret_cast<const char*>(m_data) + name);
    return what;
}
