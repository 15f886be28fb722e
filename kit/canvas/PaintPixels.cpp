#include "kit/canvas/PaintPixels.h"

#include <cmath>
#include <cstddef>

namespace kit::canvas {

namespace {

// Colours through a table as fine as the 8-bit output; a finer one costs more to build, for
// every paint of every frame, than the odd rounding it changes.
constexpr int kSteps = 256;

struct Geometry {
    double cx, cy;  // centre
    double ix, iy;  // half size less the radius: the box of the corner centres
    double radius;  // corner radius, at most half the smaller side
    double feather; // never zero
};

Geometry geometryOf(const ui::Paint& box)
{
    Geometry g{};
    const double w = std::fabs(double(box.x1));
    const double h = std::fabs(double(box.y1));
    g.cx = double(box.x0) + 0.5 * double(box.x1);
    g.cy = double(box.y0) + 0.5 * double(box.y1);
    g.radius = std::max(std::min(double(box.r0), 0.5 * std::min(w, h)), 0.0);
    g.ix = 0.5 * w - g.radius;
    g.iy = 0.5 * h - g.radius;
    g.feather = std::max(double(box.r1), 1e-4);
    return g;
}

// The box gradient's mix from inner (0) to outer (1): linear in the signed distance to the
// rounded rectangle, 0.5 on its edge, 0 and 1 at half a feather inside and outside.
double mixAt(const Geometry& g, double x, double y)
{
    const double dx = std::fabs(x - g.cx) - g.ix;
    const double dy = std::fabs(y - g.cy) - g.iy;
    const double ox = std::max(dx, 0.0), oy = std::max(dy, 0.0);
    const double outside = std::sqrt(ox * ox + oy * oy);
    const double distance = std::min(std::max(dx, dy), 0.0) + outside - g.radius;
    const double mix = distance / g.feather + 0.5;
    return mix > 0.0 ? std::min(mix, 1.0) : 0.0; // NaN from a broken paint: inner colour
}

// Cairo hands gradient colours to pixman as 16-bit components.
double sixteenBit(float v)
{
    return std::floor(unitInterval(v) * 65535.0 + 0.5) / 65535.0;
}

// The colour table from mix 0 (inner) to 1 (outer).
void fillTable(const ui::Paint& paint, uint32_t table[kSteps + 1])
{
    if (paint.kind == ui::Paint::Kind::Box) {
        const double ia = unitInterval(paint.inner.a), oa = unitInterval(paint.outer.a);
        const double inner[4] = {ia, unitInterval(paint.inner.r) * ia,
                                 unitInterval(paint.inner.g) * ia,
                                 unitInterval(paint.inner.b) * ia};
        const double outer[4] = {oa, unitInterval(paint.outer.r) * oa,
                                 unitInterval(paint.outer.g) * oa,
                                 unitInterval(paint.outer.b) * oa};
        for (int i = 0; i <= kSteps; ++i) {
            const double t = double(i) / kSteps;
            double c[4];
            for (int k = 0; k < 4; ++k)
                c[k] = inner[k] + (outer[k] - inner[k]) * t;
            table[i] = packArgb(c[0], c[1], c[2], c[3]);
        }
        return;
    }
    const double inner[4] = {sixteenBit(paint.inner.a), sixteenBit(paint.inner.r),
                             sixteenBit(paint.inner.g), sixteenBit(paint.inner.b)};
    const double outer[4] = {sixteenBit(paint.outer.a), sixteenBit(paint.outer.r),
                             sixteenBit(paint.outer.g), sixteenBit(paint.outer.b)};
    for (int i = 0; i <= kSteps; ++i) {
        const double t = double(i) / kSteps;
        double c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = inner[k] + (outer[k] - inner[k]) * t;
        table[i] = packArgb(c[0], c[0] * c[1], c[0] * c[2], c[0] * c[3]);
    }
}

// The table entry for a mix; beyond either end the end colour, NaN the inner colour.
inline uint32_t lookUp(const uint32_t table[kSteps + 1], double mix)
{
    const double s = mix * kSteps + 0.5;
    return table[s > 0.0 ? (s < double(kSteps) ? int(s) : kSteps) : 0];
}

} // namespace

bool inverseOf(const float xform[6], Affine& inverse)
{
    const double a = xform[0], b = xform[1], c = xform[2], d = xform[3];
    const double e = xform[4], f = xform[5];
    const double det = a * d - b * c;
    if (!std::isfinite(det) || !(std::fabs(det) > 1e-12))
        return false;
    inverse.xx = d / det;
    inverse.yx = -b / det;
    inverse.xy = -c / det;
    inverse.yy = a / det;
    inverse.x0 = (c * f - d * e) / det;
    inverse.y0 = (b * e - a * f) / det;
    return std::isfinite(inverse.x0) && std::isfinite(inverse.y0);
}

void renderPaint(const ui::Paint& paint, const Affine& pixelToPaint, int x, int y, int width,
                 int height, uint32_t* pixels, int stride)
{
    uint32_t table[kSteps + 1];
    fillTable(paint, table);
    const double stepX = pixelToPaint.xx, stepY = pixelToPaint.yx; // one pixel along a row

    // Linear: the mix along the gradient is an affine function of the point.
    double gx = double(paint.x1) - double(paint.x0), gy = double(paint.y1) - double(paint.y0);
    if (std::hypot(gx, gy) < 1e-6)
        gx = 0.0, gy = 1e-6; // no length: start colour above, end colour below
    const double lengthSquared = gx * gx + gy * gy;
    gx /= lengthSquared;
    gy /= lengthSquared;
    // Radial: the mix grows with the distance from the centre.
    const double r0 = std::max(double(paint.r0), 0.0);
    const double r1 = std::max(double(paint.r1), r0 + 1e-6);
    const double perRadius = 1.0 / (r1 - r0);
    const Geometry box = geometryOf(paint);

    for (int row = 0; row < height; ++row) {
        auto* out = reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(pixels) +
                                                std::ptrdiff_t(row) * stride);
        const double cx = x + 0.5, cy = y + row + 0.5;
        double px = pixelToPaint.xx * cx + pixelToPaint.xy * cy + pixelToPaint.x0;
        double py = pixelToPaint.yx * cx + pixelToPaint.yy * cy + pixelToPaint.y0;
        switch (paint.kind) {
        case ui::Paint::Kind::Linear: {
            const double mix = (px - double(paint.x0)) * gx + (py - double(paint.y0)) * gy;
            const double step = stepX * gx + stepY * gy;
            if (step == 0.0) { // a gradient across the rows: one colour per row
                std::fill_n(out, width, lookUp(table, mix));
                break;
            }
            for (int column = 0; column < width; ++column)
                out[column] = lookUp(table, mix + column * step);
            break;
        }
        case ui::Paint::Kind::Radial: {
            double dx = px - double(paint.x0), dy = py - double(paint.y0);
            for (int column = 0; column < width; ++column) {
                out[column] = lookUp(table, (std::sqrt(dx * dx + dy * dy) - r0) * perRadius);
                dx += stepX;
                dy += stepY;
            }
            break;
        }
        case ui::Paint::Kind::Box:
            for (int column = 0; column < width; ++column) {
                out[column] = lookUp(table, mixAt(box, px, py));
                px += stepX;
                py += stepY;
            }
            break;
        }
    }
}

} // namespace kit::canvas
