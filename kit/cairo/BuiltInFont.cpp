#include "kit/cairo/BuiltInFont.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>

namespace kit::cairo {

// Generated at build time from the TrueType file.
extern const unsigned char kDejaVuSans[];
extern const std::size_t kDejaVuSansSize;

namespace {

BuiltInFont load()
{
    BuiltInFont font;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return font;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, kDejaVuSans, static_cast<FT_Long>(kDejaVuSansSize), 0, &face) !=
        0) {
        FT_Done_FreeType(library);
        return font;
    }
    // The library and face are deliberately kept for the life of the process: Cairo holds on to
    // recently used scaled fonts in global caches, so no moment exists at which freeing them
    // would be safe. No destroy callback is attached for the same reason (it would point into
    // this module, which a host may unload while Cairo stays loaded).
    font.face = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
    if (cairo_font_face_status(font.face) != CAIRO_STATUS_SUCCESS) {
        font.face = nullptr;
        return font;
    }
    font.unitsPerEm = face->units_per_EM;
    font.ascender = face->ascender;
    font.descender = face->descender;
    return font;
}

} // namespace

const BuiltInFont& builtInFont()
{
    static const BuiltInFont font = load();
    return font;
}

} // namespace kit::cairo
