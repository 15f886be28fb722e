// DejaVu Sans, compiled into the binary: registered with GDI+ from memory and read for its
// metrics here, so text lays out glyph by glyph exactly as on the other canvases.
#pragma once

#include <cstdint>
#include <vector>

namespace Gdiplus {
class GpFontFamily;
}

namespace kit::gdiplus {

struct BuiltInFont {
    // Null when GDI+ could not take the embedded data (never expected).
    Gdiplus::GpFontFamily* family = nullptr;
    // Vertical metrics in font units; a font size is the ascender-to-descender height.
    double unitsPerEm = 2048.0;
    double ascender = 1901.0;
    double descender = -483.0; // negative: below the baseline

    uint16_t glyphIndex(uint32_t codePoint) const;
    int advance(uint16_t glyph) const; // font units
    int kerning(uint16_t left, uint16_t right) const;

    // Read from the font's tables.
    struct Range {
        uint32_t first, last;
        uint32_t glyph; // glyph of `first`; the rest follow in order
    };
    std::vector<Range> cmap;
    std::vector<uint16_t> advances;
    std::vector<uint64_t> kernPairs; // left << 48 | right << 32 | (uint16_t) value, sorted
};

// Loaded on first use, once per process and safe to call from any thread; never unloaded.
const BuiltInFont& builtInFont();

} // namespace kit::gdiplus
