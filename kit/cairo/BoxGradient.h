// The box gradient, which Cairo has no pattern for: a rounded rectangle whose edge is blurred
// over a feather width. Rendered per pixel into an image pattern that covers only the pixels
// an operation can touch.
#pragma once

#include "kit/ui/Canvas.h"

#include <cairo.h>

namespace kit::cairo {

// The mix from inner (0) to outer (1) colour at a point in the paint's own space: linear in the
// signed distance to the rounded rectangle, 0.5 on its edge, 0 and 1 at half a feather inside
// and outside.
float boxGradientMix(const ui::Paint& box, double x, double y);

// An image pattern covering the pixels [x, x + width) × [y, y + height) of the target surface.
// pixelToPaint maps the target's pixel space to the paint's space. The pattern's matrix is
// left for the caller to set (user space to the image's pixels).
cairo_pattern_t* createBoxGradientPattern(const ui::Paint& box, const cairo_matrix_t& pixelToPaint,
                                          int x, int y, int width, int height);

} // namespace kit::cairo
