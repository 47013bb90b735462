#pragma once

// FreeType and fontconfig behind one lock: every call into either library, and every glyph cache,
// is used under FontLibrary::lock(), so fonts can be made, measured and drawn on any thread.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <optional>
#include <string>

namespace plat::text {

struct FontFile {
    std::string path;
    int index = 0;
    bool operator==(const FontFile&) const = default;
};

// The face fontconfig chooses, and whether it offers the asked boldness and slant itself.
struct FontMatch {
    FontFile file;
    bool hasBold = false;
    bool hasItalic = false;
};

class FontLibrary {
public:
    static FontLibrary& instance();

    std::mutex& lock() { return m_mutex; }

    // The rest only under lock().
    FT_Library freeType() const { return m_freeType; }
    // Remembered per family, weight and slant.
    std::optional<FontMatch> match(const std::string& family, int weight, bool italic);
    // The file of the best face that has the character; remembered per character.
    std::optional<FontFile> fallbackFor(char32_t code);
    // The file's face, or null: opened once and shared by every size of it for the library's
    // life, so a user sets its own FT_Size active before loading a glyph.
    FT_Face open(const FontFile& file);

private:
    FontLibrary();
    static void finishFontconfig();
    std::optional<FontMatch> askFontconfig(const std::string& family, int weight, bool italic);
    std::mutex m_mutex;
    bool m_fontconfigDone = false; // at exit: matching finds nothing new from then on
    FT_Library m_freeType = nullptr;
    struct Known;
    Known* m_known;
};

} // namespace plat::text
