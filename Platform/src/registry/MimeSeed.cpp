/*
 * Builds the values a new machine store starts with and writes them below the classes root. Each
 * codepage gives two keys, one from its number to its charset name and one from the name back to
 * the number. Aliases point other names at a charset, and extensions get a content type.
 * seedHoldsKey answers whether a key path lies on the way to any of these seeded keys.
 */
#include "RegStore.h"

#include "plat/registry.h"
#include "text/AsciiFold.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace plat::reg {

namespace {

struct Codepage {
    DWORD cp;
    const char* charset;
};

// The character sets the program reads and writes, with the names mail and web pages use.
const Codepage kCodepages[] = {
    {65001, "utf-8"},
    {28591, "iso-8859-1"},
    {1252, "windows-1252"},
    {20127, "us-ascii"},
};

struct Alias {
    const char* name;
    const char* target;
};

const Alias kAliases[] = {
    {"utf8", "utf-8"},
    {"unicode-1-1-utf-8", "utf-8"},
    {"latin1", "iso-8859-1"},
    {"iso8859-1", "iso-8859-1"},
    {"iso_8859-1", "iso-8859-1"},
    {"cp1252", "windows-1252"},
    {"ascii", "us-ascii"},
    {"us", "us-ascii"},
};

struct ContentType {
    const char* extension;
    const char* type;
};

const ContentType kContentTypes[] = {
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".txt", "text/plain"},
    {".htm", "text/html"},
};

// One value of a new machine store, with the path of its key below the classes root.
struct SeedValue {
    std::vector<std::string> key;
    const char* name;
    DWORD type;
    std::string data;
};

// The length counts the terminating NUL, so the stored REG_SZ data includes it.
std::string text(const char* value) { return std::string(value, std::strlen(value) + 1); }

std::string dword(DWORD value)
{
    // Little-endian bytes. For example, 1252 (0x04E4) becomes E4 04 00 00.
    const char bytes[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    return std::string(bytes, 4);
}

std::vector<SeedValue> seedValues()
{
    std::vector<SeedValue> values;
    for (const Codepage& c : kCodepages) {
        values.push_back({{"MIME", "Database", "Codepage", std::to_string(c.cp)}, "BodyCharset", REG_SZ, text(c.charset)});
        values.push_back({{"MIME", "Database", "Charset", c.charset}, "InternetEncoding", REG_DWORD, dword(c.cp)});
    }
    for (const Alias& a : kAliases)
        values.push_back({{"MIME", "Database", "Charset", a.name}, "AliasForCharset", REG_SZ, text(a.target)});
    for (const ContentType& t : kContentTypes)
        values.push_back({{t.extension}, "Content Type", REG_SZ, text(t.type)});
    return values;
}

} // namespace

void seedMachineStore(RegStore& store)
{
    // The classes root is the first root of the machine store.
    const int64_t classes = store.rootId(0);
    for (const SeedValue& value : seedValues()) {
        int64_t key = classes;
        bool created;
        for (const std::string& part : value.key)
            key = store.makeChild(key, part, created);
        store.setValue(key, value.name, value.type, value.data.data(), value.data.size());
    }
}

bool seedHoldsKey(size_t rootPosition, const std::vector<std::string>& parts)
{
    // An empty path is the root itself, which counts as held for any root position.
    if (parts.empty())
        return true;
    if (rootPosition != 0)
        return false;
    const auto same = [](const std::string& a, const std::string& b) {
        return plat::text::foldedAscii(a) == plat::text::foldedAscii(b);
    };
    // Any ancestor of a seeded key matches, compared part by part with ASCII case folded. For
    // example, {"mime", "DATABASE"} is held.
    for (const SeedValue& value : seedValues())
        if (parts.size() <= value.key.size() && std::equal(parts.begin(), parts.end(), value.key.begin(), same))
            return true;
    return false;
}

} // namespace plat::reg
