// A canvas drawing into a picture in memory: for rendering off screen and for tests, which
// read pixels back or write the picture as a PNG file.
#pragma once

#include "kit/gdiplus/GdiplusCanvas.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Gdiplus {
class GpBitmap;
class GpGraphics;
} // namespace Gdiplus

namespace kit::gdiplus {

class ImageCanvas {
  public:
    struct Pixel {
        uint8_t r = 0, g = 0, b = 0, a = 0; // not premultiplied
    };

    // A transparent picture of width × height pixels (sizes below 1 become 1).
    ImageCanvas(int width, int height);
    ~ImageCanvas();
    ImageCanvas(const ImageCanvas&) = delete;
    ImageCanvas& operator=(const ImageCanvas&) = delete;

    GdiplusCanvas& canvas() { return *canvas_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Fills every pixel, ignoring the canvas's transform and clip.
    void clear(ui::Color color = {0.0f, 0.0f, 0.0f, 0.0f});
    // Transparent black outside the picture.
    Pixel pixel(int x, int y) const;
    // The path is UTF-8.
    bool writePng(const char* path) const;

  private:
    int width_;
    int height_;
    std::vector<uint32_t> pixels_; // premultiplied ARGB, rows without padding
    Gdiplus::GpBitmap* bitmap_ = nullptr;
    Gdiplus::GpGraphics* graphics_ = nullptr;
    std::unique_ptr<GdiplusCanvas> canvas_;
};

} // namespace kit::gdiplus
