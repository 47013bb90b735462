// Strings built from numbers, booleans and GUIDs, and from the system's error texts.

#include "vbString.h"

#include "plat/errors.h"

#include <cinttypes>
#include <cstdio>

vbString::vbString(int n, bool bHex) : vbString()
{
    // Hex is uppercase, without prefix or padding: vbString(255, true) is "FF" and vbString(255)
    // is "255".
    setFormatted(bHex ? "%X" : "%d", n);
}

vbString::vbString(unsigned int n, bool bHex) : vbString()
{
    setFormatted(bHex ? "%X" : "%u", n);
}

vbString::vbString(long n, bool bHex) : vbString()
{
    setFormatted(bHex ? "%lX" : "%ld", n);
}

vbString::vbString(unsigned long n, bool bHex) : vbString()
{
    setFormatted(bHex ? "%lX" : "%lu", n);
}

vbString::vbString(long long n, bool bHex) : vbString()
{
    setFormatted(bHex ? "%llX" : "%lld", n);
}

vbString::vbString(unsigned long long n, bool bHex) : vbString()
{
    setFormatted(bHex ? "%llX" : "%llu", n);
}

vbString::vbString(bool b) : vbString(b ? "True" : "False") { }

// Formatted at the size the value needs: a fixed buffer overflows from about 1e57 on.
vbString::vbString(double d) : vbString() { setFormatted("%lf", d); }

// Each field is zero-padded to its width in uppercase hex, in 8-4-4-4-12 groups; bBraces adds the
// surrounding braces.
vbString::vbString(const GUID& g, bool bBraces) : vbString()
{
    setFormatted(bBraces ? "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}"
                         : "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
        g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
        g.Data4[6], g.Data4[7]);
}

bool vbString::FormatErr(DWORD err)
{
    char* text = nullptr;
    // The system allocates text. It is copied into msg and then released with LocalFree on each
    // path that received it.
    DWORD n = vntFormatSystemText(FORMAT_MESSAGE_ALLOCATE_BUFFER, err, reinterpret_cast<LPSTR>(&text), 0);
    if (n == 0 || !text) {
        if (text)
            LocalFree(text);
        // On failure this string is left unchanged.
        return false;
    }
    vbString msg(text);
    LocalFree(text);
    // Trailing blanks and line ends of the system text are cut.
    msg.TrimRight(" \r\n");
    *this = msg;
    return true;
}
