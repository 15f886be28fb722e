// Reading drawn pictures back: colours at points, the box that holds the ink.
#pragma once

#if defined(_WIN32)
#include "kit/gdiplus/ImageCanvas.h"
#else
#include "kit/cairo/ImageCanvas.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace canvastest {

// The platform's own canvas: the text tests hold for every back end.
#if defined(_WIN32)
using kit::gdiplus::ImageCanvas;
#else
using kit::cairo::ImageCanvas;
#endif
using kit::ui::Color;

inline std::string outputPath(const std::string& name)
{
    return std::string(CANVAS_TEST_OUTPUT_DIR) + "/" + name + ".png";
}

inline void savePicture(const ImageCanvas& image, const std::string& name)
{
    EXPECT_TRUE(image.writePng(outputPath(name).c_str())) << name;
}

// Matches when every channel is within tolerance (0 to 255); a = alpha.
inline ::testing::AssertionResult pixelIs(const ImageCanvas& image, int x, int y, Color expected,
                                          int tolerance = 3)
{
    const ImageCanvas::Pixel p = image.pixel(x, y);
    const int want[4] = {int(expected.r * 255.0f + 0.5f), int(expected.g * 255.0f + 0.5f),
                         int(expected.b * 255.0f + 0.5f), int(expected.a * 255.0f + 0.5f)};
    const int got[4] = {p.r, p.g, p.b, p.a};
    // Colour channels mean nothing where nothing is drawn.
    const int channels = want[3] == 0 && got[3] == 0 ? 0 : 4;
    for (int i = 0; i < channels; ++i) {
        if (std::abs(want[i] - got[i]) > tolerance) {
            return ::testing::AssertionFailure()
                   << "pixel (" << x << ", " << y << ") is (" << got[0] << ", " << got[1] << ", "
                   << got[2] << ", " << got[3] << "), expected (" << want[0] << ", " << want[1]
                   << ", " << want[2] << ", " << want[3] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

struct InkBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1; // inclusive pixel indices
    bool empty() const { return right < left; }
    double centreX() const { return 0.5 * (left + right + 1); }
    double centreY() const { return 0.5 * (top + bottom + 1); }
};

// The pixels with more than a trace of alpha.
inline InkBox inkBox(const ImageCanvas& image, int threshold = 24)
{
    InkBox box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y).a > threshold) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

} // namespace canvastest
