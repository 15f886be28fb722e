// The vector canvas an editor draws on: paths, paints, transforms, clipping and text.
//
// Coordinates are in the current transform's units, y pointing down. Angles are radians from
// the positive x axis, growing clockwise on screen. A path is built with beginPath() and the
// path calls, then filled or stroked with the current fill or stroke style; fill() and
// stroke() leave the path in place, so one path may be filled and then stroked.
//
// Back ends implement this interface (Cairo on Linux); the editor sees nothing else of them.
#pragma once

#include <cstdint>

namespace kit::ui {

struct Color {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;

    // Components 0 to 255, alpha 0 to 1.
    static constexpr Color rgb(int red, int green, int blue, float alpha = 1.0f)
    {
        return {float(red) / 255.0f, float(green) / 255.0f, float(blue) / 255.0f, alpha};
    }
    constexpr Color withAlpha(float alpha) const { return {r, g, b, alpha}; }
};

// A fill or stroke source other than a plain colour. Built by the canvas's gradient calls,
// interpreted in the transform that is current when the paint is created.
struct Paint {
    enum class Kind : uint8_t { Linear, Radial, Box };
    Kind kind = Kind::Linear;
    // Linear: start (x0, y0) to end (x1, y1).
    // Radial: centre (x0, y0), inner radius r0, outer radius r1.
    // Box: rectangle (x0, y0, width x1, height y1), corner radius r0, feather r1.
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f, r0 = 0.0f, r1 = 0.0f;
    Color inner;
    Color outer;
    // The transform current at creation: x' = a x + c y + e, y' = b x + d y + f.
    float xform[6] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

    // The gradients as the canvas calls describe them; the back end sets xform.
    static Paint linear(float sx, float sy, float ex, float ey, Color start, Color end)
    {
        return make(Kind::Linear, sx, sy, ex, ey, 0.0f, 0.0f, start, end);
    }
    static Paint radial(float cx, float cy, float innerRadius, float outerRadius, Color inner,
                        Color outer)
    {
        return make(Kind::Radial, cx, cy, 0.0f, 0.0f, innerRadius, outerRadius, inner, outer);
    }
    static Paint box(float x, float y, float width, float height, float radius, float feather,
                     Color inner, Color outer)
    {
        return make(Kind::Box, x, y, width, height, radius, feather, inner, outer);
    }

  private:
    static Paint make(Kind kind, float x0, float y0, float x1, float y1, float r0, float r1,
                      Color inner, Color outer)
    {
        Paint paint;
        paint.kind = kind;
        paint.x0 = x0;
        paint.y0 = y0;
        paint.x1 = x1;
        paint.y1 = y1;
        paint.r0 = r0;
        paint.r1 = r1;
        paint.inner = inner;
        paint.outer = outer;
        return paint;
    }
};

enum class Winding : uint8_t { CounterClockwise, Clockwise };
enum class LineCap : uint8_t { Butt, Round, Square };

// Text alignment bits: one horizontal and one vertical.
enum Align : int {
    kAlignLeft = 1 << 0,
    kAlignCenter = 1 << 1,
    kAlignRight = 1 << 2,
    kAlignTop = 1 << 3,
    kAlignMiddle = 1 << 4,
    kAlignBottom = 1 << 5,
    kAlignBaseline = 1 << 6, // the default
};

using FontId = int; // negative: no such font

// The name editors look up the built-in DejaVu Sans by; every canvas has it, whatever is
// installed on the system.
inline constexpr const char* kBuiltInFontName = "__dpf_dejavusans_ttf__";

class Canvas {
  public:
    virtual ~Canvas() = default;

    // ---- State: transform, scissor, styles and font settings are saved and restored together.
    virtual void save() = 0;
    virtual void restore() = 0;
    virtual void translate(float x, float y) = 0;
    virtual void scale(float x, float y) = 0;
    // Clips to the intersection of the current clip and this rectangle (current transform).
    virtual void intersectScissor(float x, float y, float width, float height) = 0;

    // ---- Paths
    virtual void beginPath() = 0;
    virtual void moveTo(float x, float y) = 0;
    virtual void lineTo(float x, float y) = 0;
    // From the current point (if any) a line to the arc's start, then the arc.
    virtual void arc(float cx, float cy, float radius, float startAngle, float endAngle,
                     Winding direction) = 0;
    virtual void closePath() = 0;
    virtual void rect(float x, float y, float width, float height) = 0;
    virtual void roundedRect(float x, float y, float width, float height, float radius) = 0;
    virtual void circle(float cx, float cy, float radius) = 0;

    // ---- Styles and painting
    virtual void fillColor(Color color) = 0;
    virtual void fillPaint(const Paint& paint) = 0;
    virtual void strokeColor(Color color) = 0;
    virtual void strokePaint(const Paint& paint) = 0;
    virtual void strokeWidth(float width) = 0;
    virtual void lineCap(LineCap cap) = 0;
    virtual void fill() = 0;
    virtual void stroke() = 0;

    // Gradients in the current transform. The box gradient is a feathered rounded rectangle:
    // inner colour inside the rectangle shrunk by half the feather, fading to the outer colour
    // over the feather width across its edge.
    virtual Paint linearGradient(float sx, float sy, float ex, float ey, Color start,
                                 Color end) = 0;
    virtual Paint radialGradient(float cx, float cy, float innerRadius, float outerRadius,
                                 Color inner, Color outer) = 0;
    virtual Paint boxGradient(float x, float y, float width, float height, float radius,
                              float feather, Color inner, Color outer) = 0;

    // ---- Text, filled with the fill colour
    virtual FontId findFont(const char* name) = 0;
    virtual void fontFaceId(FontId font) = 0;
    virtual void fontSize(float size) = 0;
    virtual void textLetterSpacing(float spacing) = 0;
    virtual void textAlign(int align) = 0;
    // Draws the UTF-8 text (up to end, or its terminating NUL when end is null) and returns
    // the x where it ends (the next pen position).
    virtual float text(float x, float y, const char* string, const char* end = nullptr) = 0;
    // The x advance of the text; bounds (xmin, ymin, xmax, ymax) when not null. Draws nothing.
    virtual float textBounds(float x, float y, const char* string, const char* end,
                             float* bounds) = 0;
};

} // namespace kit::ui
