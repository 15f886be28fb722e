/*
 * Keeps a picture as an array of premultiplied pixels that a GDI+ bitmap draws into directly, with
 * a canvas on top. Since drawing and direct access share that memory, pending GDI+ work is flushed
 * before pixels are read, overwritten or saved.
 */
#include "kit/gdiplus/ImageCanvas.h"

#include "kit/gdiplus/Session.h"

#include <windows.h>
// GDI+ needs the Windows headers first.
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace kit::gdiplus {

using namespace Gdiplus::DllExports;

namespace {

// GDI+'s built-in PNG encoder.
constexpr CLSID kPngEncoder = {
    0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

} // namespace

// If GDI+ fails, graphics_ stays null but the canvas is still created, so canvas() has an object
// to return.
ImageCanvas::ImageCanvas(int width, int height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)),
      pixels_(size_t(width_) * size_t(height_), 0)
{
    // The bitmap draws straight into our memory, so pixels are read without copying.
    if (startSession() &&
        GdipCreateBitmapFromScan0(width_, height_, width_ * 4, PixelFormat32bppPARGB,
                                  reinterpret_cast<BYTE*>(pixels_.data()), &bitmap_) == Gdiplus::Ok)
        GdipGetImageGraphicsContext(bitmap_, &graphics_);
    canvas_ = std::make_unique<GdiplusCanvas>(graphics_);
}

ImageCanvas::~ImageCanvas()
{
    // The canvas restores the graphics state as it is destroyed, so it goes first, then the
    // graphics, then the bitmap it draws on.
    canvas_.reset();
    if (graphics_)
        GdipDeleteGraphics(graphics_);
    if (bitmap_)
        GdipDisposeImage(bitmap_);
}

void ImageCanvas::clear(ui::Color color)
{
    // The comparison fails for NaN, which therefore becomes 0.
    auto unit = [](float v) { return v >= 0.0f ? std::min(double(v), 1.0) : 0.0; };
    auto byte = [](double v) { return uint32_t(v * 255.0 + 0.5); };
    const double a = unit(color.a);
    // Colours are multiplied by alpha before rounding: pure red at alpha 0.5 becomes 0x80800000.
    const uint32_t value = byte(a) << 24 | byte(unit(color.r) * a) << 16 |
                           byte(unit(color.g) * a) << 8 | byte(unit(color.b) * a);
    if (graphics_)
        GdipFlush(graphics_, Gdiplus::FlushIntentionSync);
    std::fill(pixels_.begin(), pixels_.end(), value);
}

ImageCanvas::Pixel ImageCanvas::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return {};
    if (graphics_)
        GdipFlush(graphics_, Gdiplus::FlushIntentionSync);
    const uint32_t v = pixels_[size_t(y) * size_t(width_) + size_t(x)];
    Pixel p;
    p.a = uint8_t(v >> 24);
    // Zero alpha has no colour to recover and would divide by zero below.
    if (p.a == 0)
        return p;
    // Undoes the premultiplication with rounding: 64 at alpha 128 gives 128.
    auto straight = [&](uint32_t c) { return uint8_t(std::min(255u, (c * 255 + p.a / 2) / p.a)); };
    p.r = straight(v >> 16 & 0xFF);
    p.g = straight(v >> 8 & 0xFF);
    p.b = straight(v & 0xFF);
    return p;
}

bool ImageCanvas::writePng(const char* path) const
{
    if (!bitmap_ || !path)
        return false;
    // The length includes the terminating NUL, and invalid UTF-8 gives 0.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (length <= 0)
        return false;
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.data(), length);
    if (graphics_)
        GdipFlush(graphics_, Gdiplus::FlushIntentionSync);
    return GdipSaveImageToFile(bitmap_, wide.c_str(), &kPngEncoder, nullptr) == Gdiplus::Ok;
}

} // namespace kit::gdiplus
