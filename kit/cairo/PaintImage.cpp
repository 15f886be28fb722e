#include "kit/cairo/PaintImage.h"

#include <algorithm>
#include <cmath>

namespace kit::cairo {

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

// Clamped to 0 to 1, NaN to 0.
double unit(float v)
{
    return v >= 0.0f ? std::min(double(v), 1.0) : 0.0;
}

// Cairo hands gradient colours to pixman as 16-bit components.
double sixteenBit(float v)
{
    return std::floor(unit(v) * 65535.0 + 0.5) / 65535.0;
}

uint32_t packed(double a, double r, double g, double b)
{
    auto byte = [](double v) { return uint32_t(v * 255.0 + 0.5); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// The colour table from mix 0 (inner) to 1 (outer).
void fillTable(const ui::Paint& paint, uint32_t table[kSteps + 1])
{
    if (paint.kind == ui::Paint::Kind::Box) {
        const double ia = unit(paint.inner.a), oa = unit(paint.outer.a);
        const double inner[4] = {ia, unit(paint.inner.r) * ia, unit(paint.inner.g) * ia,
                                 unit(paint.inner.b) * ia};
        const double outer[4] = {oa, unit(paint.outer.r) * oa, unit(paint.outer.g) * oa,
                                 unit(paint.outer.b) * oa};
        for (int i = 0; i <= kSteps; ++i) {
            const double t = double(i) / kSteps;
            double c[4];
            for (int k = 0; k < 4; ++k)
                c[k] = inner[k] + (outer[k] - inner[k]) * t;
            table[i] = packed(c[0], c[1], c[2], c[3]);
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
        table[i] = packed(c[0], c[0] * c[1], c[0] * c[2], c[0] * c[3]);
    }
}

// The table entry for a mix; beyond either end the end colour, NaN the inner colour.
inline uint32_t lookUp(const uint32_t table[kSteps + 1], double mix)
{
    const double s = mix * kSteps + 0.5;
    return table[s > 0.0 ? (s < double(kSteps) ? int(s) : kSteps) : 0];
}

} // namespace

float boxGradientMix(const ui::Paint& box, double x, double y)
{
    return float(mixAt(geometryOf(box), x, y));
}

void renderPaint(const ui::Paint& paint, const cairo_matrix_t& pixelToPaint, int x, int y,
                 int width, int height, uint32_t* pixels, int stride)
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
        double px = x + 0.5;
        double py = y + row + 0.5;
        cairo_matrix_transform_point(&pixelToPaint, &px, &py);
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

} // namespace kit::cairo
