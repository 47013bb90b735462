#pragma once

// Internal to the platform library: the fold of case by which names compare without it. Only
// ASCII letters fold; the bytes of every other character (UTF-8) stay as they are.

#include <string>

namespace plat::text {

inline char foldedAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

inline std::string foldedAscii(std::string text)
{
    for (char& c : text)
        c = foldedAscii(c);
    return text;
}

} // namespace plat::text
