// The canvas on Cairo: draws on any cairo_t (an image, a window's surface, a PDF page).
//
// Text is DejaVu Sans, built in under kBuiltInFontName; a font size is the height from the
// font's ascender to its descender, and letter spacing is added between glyphs. text() returns
// the pen position after the last glyph where it was actually drawn (so, for right-aligned
// text, the x it was aligned to); textBounds() returns the advance and, in bounds, the drawn
// ink together with the pen's span across, and the line from ascender to descender down.
#pragma once

#include "kit/cairo/CoverageCache.h"
#include "kit/canvas/DrawingState.h"
#include "kit/ui/Canvas.h"

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kit::canvas {
struct LineMetrics;
struct LineOrigin;
} // namespace kit::canvas

namespace kit::cairo {

class CairoCanvas final : public ui::Canvas {
  public:
    // Keeps a reference to cr for its lifetime and leaves cr's own state as it found it.
    explicit CairoCanvas(cairo_t* cr);
    ~CairoCanvas() override;
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

    cairo_t* context() const { return cr_; }

    // Shapes' coverage is kept per thread across canvases, as a window makes a new canvas for
    // each frame it draws; this lets go of it all (an editor closed, memory short).
    static void dropCachedShapes();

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
    struct State : canvas::DrawingState {
        // A transform that maps everything to nothing (a zero scale): Cairo cannot hold it,
        // so nothing is drawn until the state that made it is restored.
        bool degenerate = false;
    };
    enum class Operation { Fill, Stroke };
    // A laid-out line of text in user units, glyphs relative to the pen's start on the baseline.
    using Line = canvas::LineMetrics;

    State& state() { return states_.back(); }
    void transform(const cairo_matrix_t& local);
    ui::Paint withTransform(ui::Paint paint) const;
    // Makes the style Cairo's source for an operation whose user-space extents are given;
    // false when nothing it covers can be seen.
    bool setSource(const Style& style, double x0, double y0, double x1, double y1);
    // The target's pixels an operation can touch: its user-space extents within the clip.
    struct PixelArea {
        cairo_matrix_t userToPixel;
        cairo_matrix_t pixelToDevice;
        int left = 0, top = 0, width = 0, height = 0;
    };
    // Whether the style is drawn from an image of its colours rather than a Cairo pattern.
    bool rendersAsImage(const Style& style) const;
    bool targetIsImage() const;
    void pixelMapping(const cairo_matrix_t& ctm, PixelArea& area) const;
    // The pixels a user-space rectangle touches, through area's mapping; false when none.
    static bool pixelBounds(double x0, double y0, double x1, double y1, PixelArea& area);
    bool pixelArea(const cairo_matrix_t& ctm, double x0, double y0, double x1, double y1,
                   PixelArea& area) const;
    // The paint's colours over the area, as a pattern in user space.
    cairo_pattern_t* paintPattern(const ui::Paint& paint, const cairo_matrix_t& deviceToPaint,
                                  const PixelArea& area);
    static cairo_pattern_t* pixelPattern(cairo_surface_t* image, const PixelArea& area,
                                         cairo_extend_t extend);
    bool setImageSource(const ui::Paint& paint, const cairo_matrix_t& ctm,
                        const cairo_matrix_t& deviceToPaint, double x0, double y0, double x1,
                        double y1);
    // Fills or strokes an image target with a paint: the shape's coverage rendered alone, then
    // the paint's colours composited through it at once rather than span by span.
    void paintThroughMask(Operation operation, const ui::Paint& paint,
                          const cairo_matrix_t& deviceToPaint);
    // Fills or strokes an image target through a cached coverage mask; false when the
    // operation is better left to Cairo as it is (boxes of one colour, very large shapes).
    bool paintCached(Operation operation, const Style& style);
    // After an operation: lets go of a source that lives in the shared scratch memory.
    void releaseSource();
    void paintPath(Operation operation);
    bool layOut(const char* string, const char* end, Line& line);
    // The drawn ink of the laid-out glyphs in user space; false when there is none.
    bool inkExtents(double& x0, double& y0, double& x1, double& y1);
    // Moves the laid-out glyphs to the line's place.
    void placeGlyphs(const canvas::LineOrigin& origin);

    cairo_t* cr_;
    std::vector<State> states_;
    std::vector<cairo_glyph_t> glyphs_; // reused between calls
    // Paint images and coverage masks on image targets share memory between operations up to
    // this size; larger ones are allocated.
    static constexpr size_t kScratchPixels = size_t(2048) * 2048;
    bool scratchInUse_ = false;
    // Masks of up to 4 M pixels.
    static constexpr size_t kMaxCachedPixels = size_t(4) << 20;
    static constexpr size_t kMaxCachedColourPixels = size_t(128) << 10;
    std::vector<double> key_; // reused between operations
};

} // namespace kit::cairo
