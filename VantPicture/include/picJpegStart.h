#pragma once

// How JPEG data opens: SOI, then the first segment, found as libjpeg finds it past stray bytes,
// fill bytes (0xFF) and markers that begin no segment (a damaged start, which it reads on with a
// warning). The JPEG plug-in's content test and the program's words for a JPEG
// file that no plug-in takes both read a file's start here, so that they never disagree.

#include "picExport.h"

#include "vbString.h"

class PICAPI picJpegStart {
public:
    // The first bytes of a file, as many as there are so far.
    picJpegStart(const unsigned char* data, int length);

    // The bytes begin as JPEG data does: SOI.
    bool IsJpeg() const { return m_jpeg; }
    // Bytes needed before the start can be judged; 0 when those given are enough.
    int Needed() const { return m_needed; }
    // The first segment is one a JPEG file may begin with, so that the decoder takes the file;
    // false while more bytes are needed.
    bool IsRead() const;
    // The first segment as a reader knows it: an application segment by its number and the bytes
    // of its name that the test reads, any other by its marker. Empty when the bytes do not begin
    // as JPEG data or hold no marker yet.
    vbString Describe() const;

private:
    const unsigned char* m_data;
    int m_length;
    bool m_jpeg = false;
    // The offset of the first segment's marker code; 0 while not in the bytes.
    int m_marker = 0;
    int m_needed = 0;
};
