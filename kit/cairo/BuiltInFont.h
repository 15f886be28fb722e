// The font every canvas knows without looking at the system: DejaVu Sans, compiled into the
// binary so an editor looks the same whatever fonts the user has installed.
#pragma once

#include "kit/ui/Canvas.h"

#include <cairo.h>

namespace kit::cairo {

// The name editors look the built-in font up by.
inline constexpr const char* kBuiltInFontName = ui::kBuiltInFontName;

struct BuiltInFont {
    // Null when FreeType could not read the embedded data (never expected).
    cairo_font_face_t* face = nullptr;
    // Vertical metrics in font units; a font size is the ascender-to-descender height.
    double unitsPerEm = 2048.0;
    double ascender = 1901.0;
    double descender = -483.0; // negative: below the baseline
};

// Loaded on first use, once per process and safe to call from any thread. Never unloaded:
// Cairo's font caches outlive any one canvas, and possibly this module.
const BuiltInFont& builtInFont();

} // namespace kit::cairo
