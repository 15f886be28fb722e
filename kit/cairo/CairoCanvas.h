// The canvas on Cairo: draws on any cairo_t (an image, a window's surface, a PDF page).
//
// Text is DejaVu Sans, built in under kBuiltInFontName; a font size is the height from the
// font's ascender to its descender, and letter spacing is added between glyphs. text() returns
// the pen position after the last glyph where it was actually drawn (so, for right-aligned
// text, the x it was aligned to); textBounds() returns the advance and, in bounds, the drawn
// ink together with the pen's span across, and the line from ascender to descender down.
#pragma once

#include "kit/ui/Canvas.h"

#include <cairo.h>

#include <vector>

namespace kit::cairo {

class CairoCanvas final : public ui::Canvas {
  public:
    // Keeps a reference to cr for its lifetime and leaves cr's own state as it found it.
    explicit CairoCanvas(cairo_t* cr);
    ~CairoCanvas() override;
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

    cairo_t* context() const { return cr_; }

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
    struct Style {
        bool isPaint = false;
        ui::Color color;
        ui::Paint paint;
    };
    struct State {
        Style fill{false, {1.0f, 1.0f, 1.0f, 1.0f}, {}};
        Style stroke{false, {0.0f, 0.0f, 0.0f, 1.0f}, {}};
        float strokeWidth = 1.0f;
        ui::LineCap cap = ui::LineCap::Butt;
        ui::FontId font = 0;
        float fontSize = 16.0f;
        float letterSpacing = 0.0f;
        int align = ui::kAlignLeft | ui::kAlignBaseline;
        // A transform that maps everything to nothing (a zero scale): Cairo cannot hold it,
        // so nothing is drawn until the state that made it is restored.
        bool degenerate = false;
    };
    enum class Operation { Fill, Stroke };
    // A laid-out line of text in user units, glyphs relative to the pen's start on the baseline.
    struct Line {
        double advance = 0.0;
        double ascender = 0.0;
        double descender = 0.0;
    };

    State& state() { return states_.back(); }
    void transform(const cairo_matrix_t& local);
    ui::Paint newPaint(ui::Paint::Kind kind) const;
    // Makes the style Cairo's source for an operation whose user-space extents are given;
    // false when nothing it covers can be seen.
    bool setSource(const Style& style, double x0, double y0, double x1, double y1);
    void paintPath(Operation operation);
    bool layOut(const char* string, const char* end, Line& line);
    // The drawn ink of the laid-out glyphs in user space; false when there is none.
    bool inkExtents(double& x0, double& y0, double& x1, double& y1);
    void alignedOrigin(float x, float y, const Line& line, double& startX, double& baseline);

    cairo_t* cr_;
    std::vector<State> states_;
    std::vector<cairo_glyph_t> glyphs_; // reused between calls
};

} // namespace kit::cairo
