// The canvas on GDI+: draws on any GDI+ graphics (a bitmap in memory, a window's buffer).
//
// Paths are flattened and transformed here, so what GDI+ sees is in device pixels; paints are
// rendered per pixel into an image the shape is filled with, so gradients look as they do on
// the other canvases. Text is DejaVu Sans, built in under kBuiltInFontName, laid out glyph by
// glyph from the font's own advances and kerning: a font size is the height from ascender to
// descender, letter spacing is added between glyphs, and text() returns the pen position after
// the last glyph.
#pragma once

#include "kit/canvas/DrawingState.h"
#include "kit/ui/Canvas.h"

#include <cstdint>
#include <vector>

namespace Gdiplus {
class GpGraphics;
class GpPath;
} // namespace Gdiplus

namespace kit::canvas {
struct LineMetrics;
} // namespace kit::canvas

namespace kit::gdiplus {

class GdiplusCanvas final : public ui::Canvas {
  public:
    // Draws on graphics, which must outlive the canvas; its state is left as it was found.
    explicit GdiplusCanvas(Gdiplus::GpGraphics* graphics);
    ~GdiplusCanvas() override;
    GdiplusCanvas(const GdiplusCanvas&) = delete;
    GdiplusCanvas& operator=(const GdiplusCanvas&) = delete;

    void save() override;
    void restore() override;
    void translate(float x, float y) override;
    void scale(float x, float y) override;
    void intersectScissor(float x, float y, float width, float height) override;

    void beginPath() override;
    void moveTo(float x, float y) override;
    void lineTo(float x, float y) override;
    void arc(float cx, float cy, float radius, float startAngle, float endAngle,
             ui::Winding direction) override;
    void closePath() override;
    void rect(float x, float y, float width, float height) override;
    void roundedRect(float x, float y, float width, float height, float radius) override;
    void circle(float cx, float cy, float radius) override;

    void fillColor(ui::Color color) override;
    void fillPaint(const ui::Paint& paint) override;
    void strokeColor(ui::Color color) override;
    void strokePaint(const ui::Paint& paint) override;
    void strokeWidth(float width) override;
    void lineCap(ui::LineCap cap) override;
    void fill() override;
    void stroke() override;

    ui::Paint linearGradient(float sx, float sy, float ex, float ey, ui::Color start,
                             ui::Color end) override;
    ui::Paint radialGradient(float cx, float cy, float innerRadius, float outerRadius,
                             ui::Color inner, ui::Color outer) override;
    ui::Paint boxGradient(float x, float y, float width, float height, float radius, float feather,
                          ui::Color inner, ui::Color outer) override;

    ui::FontId findFont(const char* name) override;
    void fontFaceId(ui::FontId font) override;
    void fontSize(float size) override;
    void textLetterSpacing(float spacing) override;
    void textAlign(int align) override;
    float text(float x, float y, const char* string, const char* end = nullptr) override;
    float textBounds(float x, float y, const char* string, const char* end, float* bounds) override;

  private:
    using Style = canvas::Style;
    // Only translations and scales reach the canvas, so the transform is x' = sx x + tx,
    // y' = sy y + ty.
    struct Transform {
        double sx = 1.0, sy = 1.0, tx = 0.0, ty = 0.0;
    };
    struct State : canvas::DrawingState {
        Transform transform;
        unsigned long saved = 0; // the GDI+ state that restores the clip
    };
    struct Point {
        float x, y;
    };
    struct Figure {
        std::vector<Point> points;
        bool closed = false;
    };
    struct Glyph {
        uint16_t index;
        double x; // pen position from the line's start, user units
    };
    using Line = canvas::LineMetrics;

    State& state() { return states_.back(); }
    bool visible() const;
    Point device(double x, double y) const;
    double deviceScale() const;
    Figure& openFigure();
    void addPoint(double x, double y);
    // Adds the arc's points from the current figure's end, in user units.
    void addArc(double cx, double cy, double radius, double a0, double sweep);
    Gdiplus::GpPath* buildPath() const;
    void paint(bool stroking);
    bool layOut(const char* string, const char* end, Line& line);
    ui::Paint withTransform(ui::Paint paint) const;

    Gdiplus::GpGraphics* graphics_;
    unsigned long outerState_ = 0;
    std::vector<State> states_;
    std::vector<Figure> figures_;
    std::vector<Glyph> glyphs_;
};

} // namespace kit::gdiplus
