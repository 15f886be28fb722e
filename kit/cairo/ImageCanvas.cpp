/*
 * Owns an image surface together with the Cairo context and canvas that draw into it, and reads
 * the result back as single pixels or a PNG file. Each is built from the one before, so the
 * members' declaration order matters.
 */
#include "kit/cairo/ImageCanvas.h"

#include <algorithm>
#include <cmath>

namespace kit::cairo {

bool writePng(cairo_surface_t* surface, const char* path)
{
    if (!surface || !path)
        return false;
    cairo_surface_flush(surface);
    return cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
}

ImageCanvas::ImageCanvas(int width, int height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_)),
      cr_(cairo_create(surface_)), canvas_(std::make_unique<CairoCanvas>(cr_))
{
}

ImageCanvas::~ImageCanvas()
{
    // Reset by hand, as the member would otherwise be destroyed only after this body, with cr_
    // already released.
    canvas_.reset();
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void ImageCanvas::clear(ui::Color color)
{
    cairo_t* cr = cairo_create(surface_);
    // SOURCE replaces pixels; under the default OVER a transparent colour would change nothing.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    cairo_paint(cr);
    cairo_destroy(cr);
}

ImageCanvas::Pixel ImageCanvas::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_ ||
        cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS)
        return {};
    cairo_surface_flush(surface_);
    const unsigned char* row =
        cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    const uint32_t argb = reinterpret_cast<const uint32_t*>(row)[x];
    const uint32_t a = argb >> 24;
    if (a == 0)
        return {};
    // Undoes premultiplication, rounding to nearest: 64 at alpha 128 gives (16320 + 64) / 128 =
    // 128. Zero alpha has already returned, so the division is defined.
    auto channel = [a](uint32_t premultiplied) {
        return uint8_t(std::min(255u, (premultiplied * 255u + a / 2) / a));
    };
    return {channel(argb >> 16 & 0xFF), channel(argb >> 8 & 0xFF), channel(argb & 0xFF),
            uint8_t(a)};
}

bool ImageCanvas::writePng(const char* path) const
{
    // Qualified because the member's own name hides the free function here.
    return cairo::writePng(surface_, path);
}

} // namespace kit::cairo
