/*
 * Decodes UTF-8 one code point at a time, and turns a measured line plus alignment bits into an
 * origin and a box. The line must be measured in full first, because centring and right alignment
 * need its whole advance. Y grows downwards here, so ascent is subtracted from the baseline.
 */
#include "kit/canvas/TextLine.h"

#include "kit/ui/Canvas.h"

namespace kit::canvas {

uint32_t nextCodePoint(const unsigned char*& p, const unsigned char* end)
{
    const uint32_t lead = *p++;
    int length = 0;
    uint32_t cp = 0;
    if (lead < 0x80)
        return lead;
    if ((lead & 0xE0) == 0xC0) {
        length = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 3;
        cp = lead & 0x07;
    } else {
        return kReplacementCharacter;
    }
    for (int i = 0; i < length; ++i) {
        // The offending byte stays unread: E2 82 41 gives one U+FFFD, then 'A'.
        if (p == end || (*p & 0xC0) != 0x80)
            return kReplacementCharacter;
        cp = cp << 6 | (*p++ & 0x3F);
    }
    // Indexed by continuation count; C0 80 decodes to 0, below 0x80, so it is refused.
    static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return kReplacementCharacter;
    return cp;
}

LineOrigin alignedOrigin(int align, float x, float y, const LineMetrics& line)
{
    LineOrigin origin{x, y};
    if (align & ui::kAlignCenter)
        origin.x -= 0.5 * line.advance;
    else if (align & ui::kAlignRight)
        origin.x -= line.advance;
    // With ascender 8 and descender -2, middle moves the baseline to y + 3, so the box spans y - 5
    // to y + 5.
    if (align & ui::kAlignTop)
        origin.baseline += line.ascender;
    else if (align & ui::kAlignMiddle)
        origin.baseline += 0.5 * (line.ascender + line.descender);
    else if (align & ui::kAlignBottom)
        origin.baseline += line.descender;
    return origin;
}

void lineBounds(const LineOrigin& origin, const LineMetrics& line, float bounds[4])
{
    bounds[0] = float(origin.x);
    bounds[1] = float(origin.baseline - line.ascender);
    bounds[2] = float(origin.x + line.advance);
    bounds[3] = float(origin.baseline - line.descender);
}

} // namespace kit::canvas
