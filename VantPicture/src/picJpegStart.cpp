#include "picJpegStart.h"

#include <algorithm>
#include <cstring>

namespace {

// The bytes of an application segment's name that the test reads.
constexpr int kNameBytes = 4;
// The bytes after a marker's code that the test reads: the segment's length and its name's.
constexpr int kSegmentStart = 2 + kNameBytes;
// Bytes looked through after SOI for the first segment. libjpeg reads past any number of stray
// bytes, fill bytes and markers without a segment; a start longer than any writer or damage makes
// is left for it to judge as it reads, so that a caller asking again with more bytes never rereads
// an unbounded start.
constexpr int kSearchLimit = 1024;

// Markers without a segment, which libjpeg steps over where a segment should begin: the restart
// markers and TEM.
bool isParameterless(unsigned char marker) { return (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01; }

} // namespace

picJpegStart::picJpegStart(const unsigned char* data, int length) : m_data(data), m_length(data ? length : 0)
{
    if (m_length < 3) {
        m_needed = 3;
        return;
    }
    if (data[0] != 0xFF || data[1] != 0xD8)
        return;
    m_jpeg = true;
    // As libjpeg looks for a marker: bytes other than 0xFF, and 0xFF 0x00 (a stuffed byte of scan
    // data), are stray; any run of 0xFF is fill before the marker's code.
    const int searchEnd = 2 + kSearchLimit;
    int at = 2;
    while (at < searchEnd) {
        if (at == m_length) {
            m_needed = m_length + 1;
            return;
        }
        if (data[at] != 0xFF) {
            ++at;
            continue;
        }
        while (at < m_length && data[at] == 0xFF)
            ++at;
        if (at == m_length)
            continue;
        if (data[at] != 0x00 && !isParameterless(data[at])) {
            m_marker = at;
            break;
        }
        ++at;
    }
    if (m_marker == 0)
        return;
    if (m_marker + 1 + kSegmentStart > m_length)
        m_needed = m_marker + 1 + kSegmentStart;
}

bool picJpegStart::IsRead() const
{
    // The segment's name may lie beyond the bytes given: nothing is judged from them.
    if (!m_jpeg || m_needed)
        return false;
    // A start too long to look through: libjpeg reads on and decides.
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
    // The name is what the test judged, to its first unprintable byte, within the segment and the
    // bytes here: never whatever more of the segment happened to arrive with them, so that a file
    // is named alike however its bytes come.
    const int name = m_marker + 3;
    int end = m_length;
    if (m_marker + 2 < m_length)
        end = std::min(m_length, m_marker + 1 + (m_data[m_marker + 1] << 8 | m_data[m_marker + 2]));
    int at = name;
    while (at < end && at < name + kNameBytes && m_data[at] >= 0x20 && m_data[at] < 0x7F)
        ++at;
    what.Format("APP%d \"%.*s\"", marker - 0xE0, at - name, reinterpret_cast<const char*>(m_data) + name);
    return what;
}
