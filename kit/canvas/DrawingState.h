// The styles and text settings a canvas saves and restores with its state, and what every
// canvas makes of values out of range: non-finite ones leave a setting as it was, negative
// widths and sizes are zero.
#pragma once

#include "kit/ui/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kit::canvas {

// A fill or stroke: a plain colour, or a paint when isPaint is set.
struct Style {
    bool isPaint = false;
    ui::Color color;
    ui::Paint paint;
};

struct DrawingState {
    Style fill{false, {1.0f, 1.0f, 1.0f, 1.0f}, {}};
    Style stroke{false, {0.0f, 0.0f, 0.0f, 1.0f}, {}};
    float strokeWidth = 1.0f;
    ui::LineCap cap = ui::LineCap::Butt;
    ui::FontId font = 0;
    float fontSize = 16.0f;
    float letterSpacing = 0.0f;
    int align = ui::kAlignLeft | ui::kAlignBaseline;

    void setStrokeWidth(float width)
    {
        if (std::isfinite(width))
            strokeWidth = std::max(width, 0.0f);
    }
    void setFontSize(float size)
    {
        if (std::isfinite(size))
            fontSize = std::max(size, 0.0f);
    }
    void setLetterSpacing(float spacing)
    {
        if (std::isfinite(spacing))
            letterSpacing = spacing;
    }
};

// The built-in font is every canvas's only font, as font 0.
inline ui::FontId findBuiltInFont(const char* name)
{
    return name && std::strcmp(name, ui::kBuiltInFontName) == 0 ? 0 : -1;
}

} // namespace kit::canvas
