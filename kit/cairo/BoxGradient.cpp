/*
 * Computes a blurred rounded rectangle from the signed distance between a point and its edge. The
 * paint is first reduced to a geometry, which turns a point into a mix between the inner and outer
 * colour. A single point can be queried directly, while the pattern function evaluates one point
 * per pixel and looks its colour up in a precomputed table.
 */
#include "kit/cairo/BoxGradient.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kit::cairo {

namespace {

struct Geometry {
    double cx, cy;  // centre
    double ix, iy;  // half size less the radius: the box of the corner centres
    double radius;  // corner radius, at most half the smaller side
    double feather; // never zero
};

// Takes x0, y0 as a corner, x1, y1 as the size, r0 as the radius and r1 as the feather. A negative
// size extends the other way: x0 = 10 with x1 = -4 gives centre 8 and half width 2, so 6 to 10.
Geometry geometryOf(const ui::Paint& box)
{
    Geometry g{};
    const double w = std::fabs(double(box.x1));
    const double h = std::fabs(double(box.y1));
    g.cx = double(box.x0) + 0.5 * double(box.x1);
    g.cy = double(box.y0) + 0.5 * double(box.y1);
    // A 100 by 40 box with radius 30 gets 20, which keeps ix and iy from going negative.
    g.radius = std::max(std::min(double(box.r0), 0.5 * std::min(w, h)), 0.0);
    g.ix = 0.5 * w - g.radius;
    g.iy = 0.5 * h - g.radius;
    g.feather = std::max(double(box.r1), 1e-4);
    return g;
}

double mixAt(const Geometry& g, double x, double y)
{
    // The absolute values fold the four quadrants into one. For a 100 by 40 box with radius 10 and
    // feather 8, the middle of the right edge has dx = 10 and dy = -10, so the distance is 10 - 10
    // = 0 and the mix 0.5; four units further out it reaches 1.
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

void premultipliedComponents(const ui::Color& c, double out[4])
{
    out[3] = unit(c.a);
    out[0] = unit(c.r) * out[3];
    out[1] = unit(c.g) * out[3];
    out[2] = unit(c.b) * out[3];
}

// Cairo's pixel: premultiplied components 0 to 1 packed as ARGB.
uint32_t packed(const double c[4])
{
    // Adding 0.5 rounds to nearest. Components must not exceed 1, or a byte would spill into its
    // neighbour.
    auto byte = [](double v) { return uint32_t(v * 255.0 + 0.5); };
    return byte(c[3]) << 24 | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}

} // namespace

float boxGradientMix(const ui::Paint& box, double x, double y)
{
    return float(mixAt(geometryOf(box), x, y));
}

cairo_pattern_t* createBoxGradientPattern(const ui::Paint& box, const cairo_matrix_t& pixelToPaint,
                                          int x, int y, int width, int height)
{
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo reports failure through an error surface, not null. Filling is then skipped, and the
    // returned pattern carries the error status.
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        const Geometry g = geometryOf(box);
        // The mix through a table finer than the 8-bit output can show. Colours mix
        // premultiplied, so a fade to transparent never darkens or tints.
        constexpr int kSteps = 1024;
        // The extra entry is for a mix of exactly 1, which rounds to index kSteps.
        uint32_t colours[kSteps + 1];
        double inner[4], outer[4];
        premultipliedComponents(box.inner, inner);
        premultipliedComponents(box.outer, outer);
        for (int i = 0; i <= kSteps; ++i) {
            const double t = double(i) / kSteps;
            double c[4];
            for (int k = 0; k < 4; ++k)
                c[k] = inner[k] + (outer[k] - inner[k]) * t;
            colours[i] = packed(c);
        }
        unsigned char* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        for (int row = 0; row < height; ++row) {
            auto* out = reinterpret_cast<uint32_t*>(data + row * stride);
            // Samples at pixel centres. Each row is transformed afresh, so rounding from the steps
            // along one row does not reach the next.
            double px = x + 0.5;
            double py = y + row + 0.5;
            cairo_matrix_transform_point(&pixelToPaint, &px, &py);
            for (int column = 0; column < width; ++column) {
                out[column] = colours[int(mixAt(g, px, py) * kSteps + 0.5)];
                // The mapping is affine, so one pixel to the right adds the matrix's first column,
                // which also covers rotation and skew.
                px += pixelToPaint.xx;
                py += pixelToPaint.yx;
            }
        }
        // Cairo must be told about pixels written behind its back.
        cairo_surface_mark_dirty(image);
    }
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
    // The pattern holds its own reference, so the image lives on with it.
    cairo_surface_destroy(image);
    // Image pixels match target pixels one to one, so smoothing would only blur them; padding
    // repeats the border instead of reading transparent beyond it.
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    return pattern;
}

} // namespace kit::cairo
