/*
 * Keeps one process-wide FreeType library and fontconfig, and caches three kinds of answers: font
 * matches by family, weight and slant; fallback files by character; and opened faces by file.
 * These caches are never emptied. Callers hold lock() around each call. Once the at-exit hook has
 * run FcFini, any question not yet cached gets no answer.
 */
#include "text/FontLibrary.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <map>
#include <tuple>
#include <unordered_map>

namespace plat::text {
namespace {

std::optional<FontFile> fileOf(FcPattern* pattern)
{
    FcChar8* path = nullptr;
    int index = 0;
    // A pattern without a file is no font. The index stays 0 when the pattern has none.
    if (FcPatternGetString(pattern, FC_FILE, 0, &path) != FcResultMatch)
        return std::nullopt;
    FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
    return FontFile{reinterpret_cast<const char*>(path), index};
}

// fontconfig's answer to the pattern after its substitutions, or null.
FcPattern* bestMatch(FcPattern* pattern)
{
    // Only scalable fonts are wanted, and the two substitutions fill in the configured and default
    // values before matching.
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    // The caller owns the returned pattern, and both callers destroy it.
    return FcFontMatch(nullptr, pattern, &result);
}

} // namespace

// Asking fontconfig and opening a file cost far more than a font's whole use: every answer is kept.
struct FontLibrary::Known {
    // Empty answers are cached too, so a failed family is not asked again.
    std::map<std::tuple<std::string, int, bool>, std::optional<FontMatch>> matches;
    std::unordered_map<char32_t, std::optional<FontFile>> fallbacks;
    std::map<std::pair<std::string, int>, FT_Face> faces; // by path and index; null: not a font
};

FontLibrary& FontLibrary::instance()
{
    static auto* library = new FontLibrary; // outlives every font that static objects still hold
    return *library;
}

FontLibrary::FontLibrary() : m_known(new Known)
{
    FcInit();
    // If FreeType fails to start, m_freeType stays null and open returns null for every file.
    FT_Init_FreeType(&m_freeType);
    std::atexit(finishFontconfig);
}

// fontconfig keeps parts of its configuration where only FcFini finds them again; a thread still
// drawing at exit finds no new faces instead of a freed configuration.
void FontLibrary::finishFontconfig()
{
    FontLibrary& library = instance();
    // Taking the lock means FcFini cannot run while another thread is in the middle of a
    // fontconfig call.
    std::lock_guard lock(library.m_mutex);
    library.m_fontconfigDone = true;
    FcFini();
}

std::optional<FontMatch> FontLibrary::match(const std::string& family, int weight, bool italic)
{
    auto key = std::make_tuple(family, weight, italic);
    auto known = m_known->matches.find(key);
    if (known != m_known->matches.end())
        return known->second;
    // After exit, misses are answered empty and are not stored.
    if (m_fontconfigDone)
        return std::nullopt;
    return m_known->matches.emplace(key, askFontconfig(family, weight, italic)).first->second;
}

std::optional<FontMatch> FontLibrary::askFontconfig(const std::string& family, int weight, bool italic)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY,
        reinterpret_cast<const FcChar8*>(family.empty() ? "sans-serif" : family.c_str()));
    // The weight arrives on the OpenType scale, such as 400 or 700, and is converted to
    // fontconfig's scale.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPattern* found = bestMatch(pattern);
    FcPatternDestroy(pattern);
    if (!found)
        return std::nullopt;
    std::optional<FontMatch> answer;
    if (auto file = fileOf(found)) {
        int foundWeight = FC_WEIGHT_REGULAR, foundSlant = FC_SLANT_ROMAN;
        FcPatternGetInteger(found, FC_WEIGHT, 0, &foundWeight);
        FcPatternGetInteger(found, FC_SLANT, 0, &foundSlant);
        // Demibold or heavier counts as bold, and any slant other than roman, oblique included,
        // counts as italic.
        answer = FontMatch{*file, foundWeight >= FC_WEIGHT_DEMIBOLD, foundSlant != FC_SLANT_ROMAN};
    }
    FcPatternDestroy(found);
    return answer;
}

std::optional<FontFile> FontLibrary::fallbackFor(char32_t code)
{
    auto known = m_known->fallbacks.find(code);
    if (known != m_known->fallbacks.end())
        return known->second;
    if (m_fontconfigDone)
        return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, code);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcCharSetDestroy(wanted);
    FcPattern* found = bestMatch(pattern);
    FcPatternDestroy(pattern);
    std::optional<FontFile> answer;
    if (found) {
        FcCharSet* has = nullptr;
        // The best match may still lack the character. In that case no fallback is cached for it.
        if (FcPatternGetCharSet(found, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar(has, code))
            answer = fileOf(found);
        FcPatternDestroy(found);
    }
    m_known->fallbacks.emplace(code, answer);
    return answer;
}

FT_Face FontLibrary::open(const FontFile& file)
{
    // A null entry is stored before opening, so a file FreeType cannot open is tried only once.
    // Faces are never closed.
    auto [known, isNew] = m_known->faces.try_emplace({file.path, file.index}, nullptr);
    if (isNew && m_freeType && FT_New_Face(m_freeType, file.path.c_str(), file.index, &known->second) != 0)
        known->second = nullptr;
    return known->second;
}

} // namespace plat::text
