// A canvas drawing into a picture in memory: for rendering off screen and for tests, which
// read pixels back or write the picture as a PNG file.
#pragma once

#include "kit/cairo/CairoCanvas.h"

#include <cairo.h>

#include <cstdint>
#include <memory>

namespace kit::cairo {

// Writes a surface as a PNG file; false when it could not be written.
bool writePng(cairo_surface_t* surface, const char* path);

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

    CairoCanvas& canvas() { return *canvas_; }
    cairo_surface_t* surface() const { return surface_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Fills every pixel, ignoring the canvas's transform and clip.
    void clear(ui::Color color = {0.0f, 0.0f, 0.0f, 0.0f});
    // Transparent black outside the picture.
    Pixel pixel(int x, int y) const;
    bool writePng(const char* path) const;

  private:
    int width_;
    int height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
    std::unique_ptr<CairoCanvas> canvas_;
};

} // namespace kit::cairo
