// A paint's colours worked out pixel by pixel into an image that covers only the pixels an
// operation can touch; the back end composites the image through the shape.
//
// The box gradient has no pattern in either drawing library. Linear and radial gradients have
// Cairo patterns, but an image target composites them through pixman's general path, which
// costs thousands of instructions per span; a ready image of the colours goes through the fast
// paths instead. GDI+ draws every paint from such an image, so its gradients match Cairo's.
#pragma once

#include "kit/ui/Canvas.h"

#include <algorithm>
#include <cstdint>

namespace kit::canvas {

// x' = xx x + xy y + x0, y' = yx x + yy y + y0: Cairo's matrix layout.
struct Affine {
    double xx = 1.0, yx = 0.0, xy = 0.0, yy = 1.0, x0 = 0.0, y0 = 0.0;
};

// The inverse of a paint's transform (device to paint space); false when it has none, as for
// a paint made under a zero scale, which keeps no geometry and is drawn in its inner colour.
bool inverseOf(const float xform[6], Affine& inverse);

// Writes the paint's colour at the centres of the target's pixels [x, x + width) ×
// [y, y + height) as premultiplied ARGB (alpha in the top byte), rows stride bytes apart:
// Cairo's ARGB32 and GDI+'s 32bppPARGB alike. pixelToPaint maps the target's pixel space to
// the paint's space. Linear and radial gradients mix unpremultiplied colour, as Cairo's image
// back end does, and hold their end colours beyond their ends; the box gradient mixes
// premultiplied colour, so a fade to transparent never darkens.
void renderPaint(const ui::Paint& paint, const Affine& pixelToPaint, int x, int y, int width,
                 int height, uint32_t* pixels, int stride);

// A colour component clamped to 0 to 1, NaN to 0.
inline double unitInterval(float v)
{
    return v >= 0.0f ? std::min(double(v), 1.0) : 0.0;
}

// Components 0 to 1 as 8-bit ARGB, rounded to nearest.
inline uint32_t packArgb(double a, double r, double g, double b)
{
    auto byte = [](double v) { return uint32_t(v * 255.0 + 0.5); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// A plain colour as unpremultiplied 8-bit ARGB.
inline uint32_t argbOf(ui::Color c)
{
    return packArgb(unitInterval(c.a), unitInterval(c.r), unitInterval(c.g), unitInterval(c.b));
}

} // namespace kit::canvas
