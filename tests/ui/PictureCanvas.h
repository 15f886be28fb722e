// The picture tests draw through the platform's own canvas: Cairo on Linux, GDI+ on Windows.
// Both image canvases read pixels back and write PNG files the same way.
#pragma once

#if defined(_WIN32)
#include "kit/gdiplus/ImageCanvas.h"
namespace glimmerhorn::test {
using ImageCanvas = kit::gdiplus::ImageCanvas;
}
#else
#include "kit/cairo/ImageCanvas.h"
namespace glimmerhorn::test {
using ImageCanvas = kit::cairo::ImageCanvas;
}
#endif
