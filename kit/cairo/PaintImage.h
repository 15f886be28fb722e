// Paints rendered per pixel into an image that covers only the pixels an operation can touch.
//
// The box gradient has no Cairo pattern at all. Linear and radial gradients do, but an image
// target composites them through pixman's general path, which costs thousands of instructions
// per span; a ready image of the colours composites through pixman's fast paths instead.
#pragma once

#include "kit/ui/Canvas.h"

#include <cairo.h>

#include <cstdint>

namespace kit::cairo {

// The mix from inner (0) to outer (1) colour at a point in the paint's own space: linear in the
// signed distance to the rounded rectangle, 0.5 on its edge, 0 and 1 at half a feather inside
// and outside.
float boxGradientMix(const ui::Paint& box, double x, double y);

// Writes the paint's colour at the centres of the target's pixels [x, x + width) ×
// [y, y + height) as Cairo's premultiplied ARGB, rows stride bytes apart. pixelToPaint maps the
// target's pixel space to the paint's space. Linear and radial gradients mix unpremultiplied
// colour, as Cairo's image back end does, and hold their end colours beyond their ends; the
// box gradient mixes premultiplied colour, so a fade to transparent never darkens.
void renderPaint(const ui::Paint& paint, const cairo_matrix_t& pixelToPaint, int x, int y,
                 int width, int height, uint32_t* pixels, int stride);

} // namespace kit::cairo
