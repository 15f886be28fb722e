// A line of text as every canvas lays it out: UTF-8 decoded to code points, glyphs placed by
// the font's advances and kerning plus the letter spacing, the line placed by its alignment.
// The back ends supply only the font's glyph indices and metrics and draw the glyphs.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace kit::canvas {

inline constexpr uint32_t kReplacementCharacter = 0xFFFD;

// The code point at p, moving p past it; p must be before end. Each malformed sequence (a
// stray continuation byte, a sequence cut short, an overlong form, a surrogate, past U+10FFFF)
// becomes one U+FFFD; the byte that cuts a sequence short starts the next one. Never reads at
// or past end.
uint32_t nextCodePoint(const unsigned char*& p, const unsigned char* end);

// Calls visit with each code point of the text up to end, or to its NUL when end is null.
template <typename Visit> void forEachCodePoint(const char* string, const char* end, Visit&& visit)
{
    if (!end)
        end = string + std::strlen(string);
    const auto* p = reinterpret_cast<const unsigned char*>(string);
    const auto* stop = reinterpret_cast<const unsigned char*>(end);
    while (p < stop)
        visit(nextCodePoint(p, stop));
}

// A line's measures in user units; glyph positions count from the pen's start on the baseline.
struct LineMetrics {
    double advance = 0.0;
    double ascender = 0.0;
    double descender = 0.0; // negative: below the baseline
    double emSize = 0.0;
};

// A font's vertical metrics in font units. A font size is the ascender-to-descender height.
struct FontMetrics {
    double unitsPerEm = 0.0;
    double ascender = 0.0;
    double descender = 0.0;
};

// Walks a line: each glyph's pen position, advances and kerning in font units scaled to the
// font size, letter spacing between glyphs. Every step snaps to whole device pixels, so glyphs
// keep their spacing wherever a line starts.
class LinePen {
  public:
    // pixelsPerUnit: device pixels per user unit (0: no snapping).
    LinePen(float fontSize, const FontMetrics& font, float letterSpacing, double pixelsPerUnit)
        : scale_(double(fontSize) / (font.ascender - font.descender)), spacing_(letterSpacing),
          pixels_(pixelsPerUnit)
    {
        line_.ascender = font.ascender * scale_;
        line_.descender = font.descender * scale_;
        line_.emSize = font.unitsPerEm * scale_;
    }

    bool atStart() const { return !started_; }

    // Places the next glyph after the kerning (font units) that pairs it with the one before;
    // returns its pen position.
    double place(double kerning, double advance)
    {
        if (started_)
            pen_ += snap(kerning * scale_ + spacing_);
        started_ = true;
        const double at = pen_;
        pen_ += snap(advance * scale_);
        return at;
    }

    LineMetrics line() const
    {
        LineMetrics line = line_;
        line.advance = pen_;
        return line;
    }

  private:
    double snap(double v) const { return pixels_ > 0.0 ? std::round(v * pixels_) / pixels_ : v; }

    double scale_;
    double spacing_;
    double pixels_;
    double pen_ = 0.0;
    bool started_ = false;
    LineMetrics line_;
};

// Where a line laid out from x = 0 on its baseline starts, for text drawn at (x, y) with the
// canvas's alignment bits.
struct LineOrigin {
    double x = 0.0;
    double baseline = 0.0;
};
LineOrigin alignedOrigin(int align, float x, float y, const LineMetrics& line);

// The line's box (xmin, ymin, xmax, ymax) from its origin: the pen's extent, the font's height.
void lineBounds(const LineOrigin& origin, const LineMetrics& line, float bounds[4]);

} // namespace kit::canvas
