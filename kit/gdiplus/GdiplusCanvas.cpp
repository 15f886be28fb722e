/*
 * Turns canvas calls into GDI+ drawing by doing the geometry itself and handing over device
 * pixels. The path calls map user coordinates through the top entry of a state stack and collect
 * polylines in a figure list; filling or stroking builds a temporary GDI+ path from that list,
 * makes a brush for the shape's bounds and fills it. Gradients carry the transform they were made
 * under and are rendered to an image just before use. Text is laid out first, then drawn or only
 * measured from the same layout. The clip lives in GDI+, so saves and restores keep the state
 * stack and the GDI+ state in step, while the path is outside both and survives them.
 */
#include "kit/gdiplus/GdiplusCanvas.h"

#include "kit/canvas/PaintPixels.h"
#include "kit/canvas/Shapes.h"
#include "kit/canvas/TextLine.h"
#include "kit/gdiplus/BuiltInFont.h"

#include <windows.h>
// GDI+ needs the Windows headers first.
#include <gdiplus.h>

#include <algorithm>
#include <cmath>

namespace kit::gdiplus {

using namespace Gdiplus::DllExports;
using canvas::kTwoPi;

namespace {

bool finite(double v)
{
    return std::isfinite(v);
}

// A brush for a style over a device rectangle, and the image a paint is drawn from.
class Brush {
  public:
    // The brush stays null when the area misses the clip or a GDI+ call fails, so callers check
    // get() before drawing. The area must cover all the pixels to be painted, because a paint's
    // image is made no larger than that.
    Brush(Gdiplus::GpGraphics* graphics, bool isPaint, ui::Color color, const ui::Paint& paint,
          Gdiplus::RectF area)
    {
        if (!isPaint) {
            Gdiplus::GpSolidFill* solid = nullptr;
            GdipCreateSolidFill(canvas::argbOf(color), &solid);
            brush_ = solid;
            return;
        }
        // A paint maps its own space to device pixels, but rendering asks the opposite question:
        // which paint position lies under a given pixel. Hence the inverse.
        canvas::Affine deviceToPaint;
        if (!canvas::inverseOf(paint.xform, deviceToPaint)) {
            // A paint made under a zero scale has no geometry left: its inner colour.
            Gdiplus::GpSolidFill* solid = nullptr;
            GdipCreateSolidFill(canvas::argbOf(paint.inner), &solid);
            brush_ = solid;
            return;
        }
        // Only the pixels the operation can touch within the clip.
        Gdiplus::RectF clip{};
        GdipGetVisibleClipBounds(graphics, &clip);
        // With an area from 10.4 to 20.2 and a clip ending at 15, x0 is 10.4 and x1 is 15;
        // rounding outwards gives left 10 and width 5, so partly covered edge pixels have colour
        // too.
        const double x0 = std::max(area.X, clip.X), y0 = std::max(area.Y, clip.Y);
        const double x1 = std::min(area.X + area.Width, clip.X + clip.Width);
        const double y1 = std::min(area.Y + area.Height, clip.Y + clip.Height);
        if (!(x1 > x0 && y1 > y0))
            return;
        const int left = int(std::floor(x0)), top = int(std::floor(y0));
        const int width = std::min(int(std::ceil(x1)) - left, 8192);
        const int height = std::min(int(std::ceil(y1)) - top, 8192);
        // Device pixels are the image's pixels: the paint's space is reached in one step.
        pixels_.resize(size_t(width) * size_t(height));
        // The stride is width * 4 because a pixel is one 32-bit value and rows have no padding;
        // the bitmap below is created with the same stride.
        canvas::renderPaint(paint, deviceToPaint, left, top, width, height, pixels_.data(),
                            width * 4);
        // The bitmap uses this buffer without copying it, so pixels_ must neither be resized nor
        // freed while image_ exists.
        if (GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppPARGB,
                                      reinterpret_cast<BYTE*>(pixels_.data()),
                                      &image_) != Gdiplus::Ok)
            return;
        Gdiplus::GpTexture* texture = nullptr;
        if (GdipCreateTexture(image_, Gdiplus::WrapModeClamp, &texture) != Gdiplus::Ok)
            return;
        // A texture starts at the device origin; moving it by left and top puts its first pixel on
        // the one it was rendered for.
        GdipTranslateTextureTransform(texture, float(left), float(top), Gdiplus::MatrixOrderAppend);
        brush_ = texture;
    }
    // Runs before the members are destroyed, so the bitmap is gone before the pixel buffer it
    // points into is freed.
    ~Brush()
    {
        if (brush_)
            GdipDeleteBrush(brush_);
        if (image_)
            GdipDisposeImage(image_);
    }
    // A copy would delete the same GDI+ handles a second time.
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;

    Gdiplus::GpBrush* get() const { return brush_; }

  private:
    Gdiplus::GpBrush* brush_ = nullptr;
    Gdiplus::GpBitmap* image_ = nullptr;
    std::vector<uint32_t> pixels_;
};

} // namespace

// The stack starts with one base state that restore() keeps, so states_.back() is valid
// throughout. The caller's settings are saved before the first change, for the destructor to put
// back.
GdiplusCanvas::GdiplusCanvas(Gdiplus::GpGraphics* graphics) : graphics_(graphics), states_(1)
{
    GdipSaveGraphics(graphics_, &outerState_);
    // Everything arrives in device pixels, a pixel's centre at half a unit as on the other
    // canvases.
    GdipResetWorldTransform(graphics_);
    GdipSetPageUnit(graphics_, Gdiplus::UnitPixel);
    GdipSetSmoothingMode(graphics_, Gdiplus::SmoothingModeAntiAlias);
    GdipSetPixelOffsetMode(graphics_, Gdiplus::PixelOffsetModeHalf);
    GdipSetCompositingMode(graphics_, Gdiplus::CompositingModeSourceOver);
    GdipSetTextRenderingHint(graphics_, Gdiplus::TextRenderingHintAntiAlias);
}

GdiplusCanvas::~GdiplusCanvas()
{
    // Going back to the outermost saved state also undoes clips from saves that had no matching
    // restore.
    GdipRestoreGraphics(graphics_, outerState_);
}

// ---- State ------------------------------------------------------------------------------

void GdiplusCanvas::save()
{
    // The copy is pushed first, so the GDI+ handle is stored in the new top entry, where the
    // matching restore() looks for it.
    states_.push_back(states_.back());
    GdipSaveGraphics(graphics_, &state().saved);
}

void GdiplusCanvas::restore()
{
    if (states_.size() <= 1)
        return; // an unmatched restore keeps the base state
    // The handle is in the entry about to be popped, so it must be used before pop_back(). GDI+
    // gets its clip back here; the pop brings back the transform, styles and font settings.
    GdipRestoreGraphics(graphics_, state().saved);
    states_.pop_back();
}

void GdiplusCanvas::translate(float x, float y)
{
    Transform& t = state().transform;
    // The offset is in current units, so it is scaled first: with sx = 2 and tx = 10, translating
    // by 5 gives tx = 20.
    const double tx = t.tx + t.sx * double(x), ty = t.ty + t.sy * double(y);
    if (finite(tx) && finite(ty))
        t.tx = tx, t.ty = ty;
    else
        t.sx = t.sy = 0.0; // nothing is drawn until the state is restored
}

void GdiplusCanvas::scale(float x, float y)
{
    Transform& t = state().transform;
    // A zero or non-finite factor leaves the scale at zero, and later factors cannot lift it,
    // since they multiply it. Only restore() makes drawing visible again.
    t.sx = finite(x) ? t.sx * double(x) : 0.0;
    t.sy = finite(y) ? t.sy * double(y) : 0.0;
}

// The path, clip, layout and painting calls test this first, so a collapsed or overflowed scale
// adds no geometry and draws nothing.
bool GdiplusCanvas::visible() const
{
    const Transform& t = states_.back().transform;
    return t.sx != 0.0 && t.sy != 0.0 && finite(t.sx) && finite(t.sy);
}

GdiplusCanvas::Point GdiplusCanvas::device(double x, double y) const
{
    const Transform& t = states_.back().transform;
    return {float(t.sx * x + t.tx), float(t.sy * y + t.ty)};
}

// Lengths without a direction, such as stroke widths, radii and font sizes, need a single factor:
// the mean size of both scales. For sx = 2 and sy = -4 it is 3; a mirrored axis counts by its
// size.
double GdiplusCanvas::deviceScale() const
{
    const Transform& t = states_.back().transform;
    return 0.5 * (std::fabs(t.sx) + std::fabs(t.sy));
}

// A negative width or height counts as zero and so clips everything away, while a non-finite
// argument leaves the clip as it was.
void GdiplusCanvas::intersectScissor(float x, float y, float width, float height)
{
    if (!visible() || !finite(x) || !finite(y) || !finite(width) || !finite(height))
        return;
    const Point a = device(x, y);
    const Point b = device(double(x) + double(std::max(width, 0.0f)),
                           double(y) + double(std::max(height, 0.0f)));
    // A negative scale swaps the corners in device space, so they are sorted before the size is
    // taken.
    const float left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    GdipSetClipRect(graphics_, left, top, std::max(a.x, b.x) - left, std::max(a.y, b.y) - top,
                    Gdiplus::CombineModeIntersect);
}

// ---- Paths ------------------------------------------------------------------------------

void GdiplusCanvas::beginPath()
{
    figures_.clear();
}

// Gives the figure that the next point belongs to. Reading front() relies on closed figures having
// a point: closePath() refuses empty ones, and the shape calls add their points before setting
// closed.
GdiplusCanvas::Figure& GdiplusCanvas::openFigure()
{
    if (figures_.empty())
        figures_.emplace_back();
    else if (figures_.back().closed) {
        // After a close the pen is back at the closed figure's start.
        const Point start = figures_.back().points.front();
        figures_.emplace_back();
        figures_.back().points.push_back(start);
    }
    return figures_.back();
}

void GdiplusCanvas::addPoint(double x, double y)
{
    openFigure().points.push_back(device(x, y));
}

void GdiplusCanvas::moveTo(float x, float y)
{
    if (!visible() || !finite(x) || !finite(y))
        return;
    // A move leaves the previous figure open and starts another. A move with nothing after it
    // leaves a single point, which buildPath() skips.
    figures_.emplace_back();
    figures_.back().points.push_back(device(x, y));
}

// Without a current figure the point only becomes the start of a new one, so the first lineTo()
// acts like a move.
void GdiplusCanvas::lineTo(float x, float y)
{
    if (visible() && finite(x) && finite(y))
        addPoint(x, y);
}

void GdiplusCanvas::addArc(double cx, double cy, double radius, double a0, double sweep)
{
    // Segments short enough to stay within a tenth of a pixel of the true circle.
    const double pixels = radius * deviceScale();
    // A chord spanning an angle s strays from the circle by r(1 - cos(s/2)); solving for 0.1 pixel
    // gives this step. At 10 pixels the step is about 0.283, so a full circle takes 23 segments.
    // The 0.2 limit keeps the argument of acos above 0.5; tinier arcs get the coarsest step.
    const double step = pixels > 0.2 ? 2.0 * std::acos(1.0 - 0.1 / pixels) : kTwoPi;
    // At least one segment, so that a zero sweep does not divide by zero in the loop.
    const int segments = std::clamp(int(std::ceil(std::fabs(sweep) / step)), 1, 4096);
    // Both ends are included, giving segments + 1 points. The first one joins on to whatever the
    // figure already holds, which draws the line leading to the arc.
    for (int i = 0; i <= segments; ++i) {
        const double a = a0 + sweep * i / segments;
        addPoint(cx + radius * std::cos(a), cy + radius * std::sin(a));
    }
}

void GdiplusCanvas::arc(float cx, float cy, float radius, float startAngle, float endAngle,
                        ui::Winding direction)
{
    if (!visible() || !finite(cx) || !finite(cy) || !finite(radius) || !finite(startAngle) ||
        !finite(endAngle))
        return;
    addArc(cx, cy, std::fabs(radius), startAngle,
           canvas::arcSweep(startAngle, endAngle, direction));
}

void GdiplusCanvas::closePath()
{
    // Only marks the figure; the closing edge is added by buildPath(), and the next point opens a
    // new figure through openFigure().
    if (!figures_.empty() && !figures_.back().points.empty())
        figures_.back().closed = true;
}

void GdiplusCanvas::rect(float x, float y, float width, float height)
{
    if (!visible() || !finite(x) || !finite(y) || !finite(width) || !finite(height))
        return;
    // The shape gets a figure of its own, so an open path before it is not joined to its first
    // corner.
    figures_.emplace_back();
    Figure& f = figures_.back();
    // Clockwise on screen, as roundedRect() and circle() are: overlapping shapes add up.
    f.points = {device(x, y), device(double(x) + double(width), y),
                device(double(x) + double(width), double(y) + double(height)),
                device(x, double(y) + double(height))};
    f.closed = true;
}

void GdiplusCanvas::roundedRect(float x, float y, float width, float height, float radius)
{
    if (!visible() || !finite(x) || !finite(y) || !finite(width) || !finite(height))
        return;
    const canvas::RoundedBox box = canvas::roundedBox(x, y, width, height, radius);
    const double x0 = box.x, y0 = box.y, w = box.width, h = box.height, r = box.radius;
    if (box.square()) {
        rect(float(x0), float(y0), float(w), float(h));
        return;
    }
    // Without a fresh figure the first arc would continue the path that is already open.
    figures_.emplace_back();
    // The corners run top right, bottom right, bottom left, top left, and the straight sides
    // appear by joining one arc's end to the next one's start. For a 100 by 50 box at the origin
    // with radius 10, this arc ends at (100, 10) and the next starts at (100, 40), which makes the
    // right side.
    addArc(x0 + w - r, y0 + r, r, -0.25 * kTwoPi, 0.25 * kTwoPi);
    addArc(x0 + w - r, y0 + h - r, r, 0.0, 0.25 * kTwoPi);
    addArc(x0 + r, y0 + h - r, r, 0.25 * kTwoPi, 0.25 * kTwoPi);
    addArc(x0 + r, y0 + r, r, 0.5 * kTwoPi, 0.25 * kTwoPi);
    figures_.back().closed = true;
}

void GdiplusCanvas::circle(float cx, float cy, float radius)
{
    if (!visible() || !finite(cx) || !finite(cy) || !finite(radius))
        return;
    figures_.emplace_back();
    addArc(cx, cy, std::fabs(radius), 0.0, kTwoPi);
    figures_.back().closed = true;
}

// The caller owns the returned path and must delete it; null means it could not be created. The
// figures are only read, so the same path can be painted again.
Gdiplus::GpPath* GdiplusCanvas::buildPath() const
{
    Gdiplus::GpPath* path = nullptr;
    if (GdipCreatePath(Gdiplus::FillModeWinding, &path) != Gdiplus::Ok)
        return nullptr;
    std::vector<Gdiplus::PointF> points;
    for (const Figure& f : figures_) {
        if (f.points.size() < 2)
            continue;
        points.clear();
        for (const Point& p : f.points)
            points.push_back({p.x, p.y});
        GdipAddPathLine2(path, points.data(), INT(points.size()));
        // GDI+ would join the next polyline to an unclosed one, so an open figure is ended
        // explicitly.
        if (f.closed)
            GdipClosePathFigure(path);
        else
            GdipStartPathFigure(path);
    }
    return path;
}

// ---- Styles and painting ------------------------------------------------------------------

void GdiplusCanvas::fillColor(ui::Color color)
{
    state().fill = {false, color, {}};
}
void GdiplusCanvas::fillPaint(const ui::Paint& paint)
{
    // The paint keeps the transform from its creation, so later translate() and scale() calls do
    // not move the gradient.
    state().fill = {true, {}, paint};
}
void GdiplusCanvas::strokeColor(ui::Color color)
{
    state().stroke = {false, color, {}};
}
void GdiplusCanvas::strokePaint(const ui::Paint& paint)
{
    state().stroke = {true, {}, paint};
}

void GdiplusCanvas::strokeWidth(float width)
{
    state().setStrokeWidth(width);
}

void GdiplusCanvas::lineCap(ui::LineCap cap)
{
    state().cap = cap;
}

// Shared by fill() and stroke(). It works on a GDI+ path built for this one call, so widening it
// for a stroke leaves figures_ intact for the next call.
void GdiplusCanvas::paint(bool stroking)
{
    if (!visible() || figures_.empty())
        return;
    const State& s = state();
    const float width = float(double(s.strokeWidth) * deviceScale());
    // Written as a negation so that a NaN width is turned away along with zero.
    if (stroking && !(width > 0.0f))
        return;
    Gdiplus::GpPath* path = buildPath();
    if (!path)
        return;
    Gdiplus::GpPen* pen = nullptr;
    if (stroking) {
        // The pen only shapes the outline, so its colour never shows; the brush supplies the
        // colour.
        GdipCreatePen1(0xFF000000, width, Gdiplus::UnitPixel, &pen);
        const Gdiplus::LineCap cap = s.cap == ui::LineCap::Round    ? Gdiplus::LineCapRound
                                     : s.cap == ui::LineCap::Square ? Gdiplus::LineCapSquare
                                                                    : Gdiplus::LineCapFlat;
        GdipSetPenLineCap197819(pen, cap, cap, Gdiplus::DashCapFlat);
        GdipSetPenLineJoin(pen, Gdiplus::LineJoinMiter);
        GdipSetPenMiterLimit(pen, 10.0f);
    }
    Gdiplus::RectF area{};
    // These are the bounds of the bare path, without a pen, which is why a stroke needs the margin
    // added below.
    GdipGetPathWorldBounds(path, &area, nullptr, nullptr);
    if (stroking) {
        // Room for the pen's half width, its caps and its mitres.
        const float margin = width * 5.0f + 1.0f;
        area = {area.X - margin, area.Y - margin, area.Width + 2 * margin,
                area.Height + 2 * margin};
    }
    const Style& style = stroking ? s.stroke : s.fill;
    const Brush brush(graphics_, style.isPaint, style.color, style.paint, area);
    if (brush.get()) {
        if (stroking) {
            // The stroke's outline, filled: it covers the same pixels a fill there would,
            // where pens of a pixel or two may be drawn a pixel off.
            GdipWidenPath(path, pen, nullptr, 0.1f);
            // A widened outline can overlap itself, and winding mode keeps the overlaps filled
            // instead of cutting holes.
            GdipSetPathFillMode(path, Gdiplus::FillModeWinding);
            GdipFillPath(graphics_, brush.get(), path);
        } else {
            GdipFillPath(graphics_, brush.get(), path);
        }
    }
    if (pen)
        GdipDeletePen(pen);
    GdipDeletePath(path);
}

void GdiplusCanvas::fill()
{
    paint(false);
}

void GdiplusCanvas::stroke()
{
    paint(true);
}

ui::Paint GdiplusCanvas::withTransform(ui::Paint paint) const
{
    const Transform& t = states_.back().transform;
    // Ordered as Paint::xform expects, with the two cross terms zero because the canvas has no
    // rotation. A zero scale stored here cannot be inverted later, and Brush then uses the inner
    // colour.
    const float values[6] = {float(t.sx), 0.0f, 0.0f, float(t.sy), float(t.tx), float(t.ty)};
    std::copy(values, values + 6, paint.xform);
    return paint;
}

ui::Paint GdiplusCanvas::linearGradient(float sx, float sy, float ex, float ey, ui::Color start,
                                        ui::Color end)
{
    return withTransform(ui::Paint::linear(sx, sy, ex, ey, start, end));
}

ui::Paint GdiplusCanvas::radialGradient(float cx, float cy, float innerRadius, float outerRadius,
                                        ui::Color inner, ui::Color outer)
{
    return withTransform(ui::Paint::radial(cx, cy, innerRadius, outerRadius, inner, outer));
}

ui::Paint GdiplusCanvas::boxGradient(float x, float y, float width, float height, float radius,
                                     float feather, ui::Color inner, ui::Color outer)
{
    return withTransform(ui::Paint::box(x, y, width, height, radius, feather, inner, outer));
}

// ---- Text -------------------------------------------------------------------------------

ui::FontId GdiplusCanvas::findFont(const char* name)
{
    return canvas::findBuiltInFont(name);
}

void GdiplusCanvas::fontFaceId(ui::FontId font)
{
    state().font = font;
}

void GdiplusCanvas::fontSize(float size)
{
    state().setFontSize(size);
}

void GdiplusCanvas::textLetterSpacing(float spacing)
{
    state().setLetterSpacing(spacing);
}

void GdiplusCanvas::textAlign(int align)
{
    state().align = align;
}

// Fills glyphs_ and line for text() and textBounds(), which therefore agree on positions. The
// previous glyphs are dropped even on failure, and the result is only good until the next call.
// Only font 0 is accepted.
bool GdiplusCanvas::layOut(const char* string, const char* end, Line& line)
{
    glyphs_.clear();
    const State& s = state();
    const BuiltInFont& font = builtInFont();
    if (!visible() || s.font != 0 || s.fontSize <= 0.0f || !string)
        return false;

    canvas::LinePen pen(s.fontSize, {font.unitsPerEm, font.ascender, font.descender},
                        s.letterSpacing, deviceScale());
    uint16_t previous = 0;
    canvas::forEachCodePoint(string, end, [&](uint32_t codePoint) {
        const uint16_t glyph = font.glyphIndex(codePoint);
        // Kerning belongs to a pair, so the first glyph has none; previous is still only a
        // placeholder then.
        const int kerning = pen.atStart() ? 0 : font.kerning(previous, glyph);
        glyphs_.push_back({glyph, pen.place(kerning, font.advance(glyph))});
        previous = glyph;
    });
    line = pen.line();
    return true;
}

// Returns x unchanged when there is nothing to lay out. Once layout succeeds the end position is
// returned even if the brush or font cannot be created, so the caller's pen still advances.
float GdiplusCanvas::text(float x, float y, const char* string, const char* end)
{
    Line line;
    if (!layOut(string, end, line))
        return x;
    const canvas::LineOrigin origin = canvas::alignedOrigin(state().align, x, y, line);
    const double startX = origin.x, baseline = origin.baseline;
    const BuiltInFont& font = builtInFont();
    // A GDI+ font has one size, so the mean scale is used for the glyphs, while their positions
    // follow each axis exactly.
    const float emPixels = float(line.emSize * deviceScale());
    if (!glyphs_.empty() && font.family && emPixels > 0.0f) {
        std::vector<UINT16> indices;
        std::vector<Gdiplus::PointF> positions;
        for (const Glyph& g : glyphs_) {
            indices.push_back(g.index);
            const Point p = device(startX + g.x, baseline);
            positions.push_back({p.x, p.y});
        }
        // The line's box, with room for glyphs reaching past their advances.
        const Point a = device(startX - line.emSize, baseline - line.ascender);
        const Point b = device(startX + line.advance + line.emSize, baseline - line.descender);
        const Gdiplus::RectF area{std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x),
                                  std::fabs(b.y - a.y)};
        const Style& style = state().fill;
        const Brush brush(graphics_, style.isPaint, style.color, style.paint, area);
        Gdiplus::GpFont* gpFont = nullptr;
        if (brush.get() && GdipCreateFont(font.family, emPixels, Gdiplus::FontStyleRegular,
                                          Gdiplus::UnitPixel, &gpFont) == Gdiplus::Ok) {
            // Glyph indices, each at its own position.
            GdipDrawDriverString(graphics_, indices.data(), INT(indices.size()), gpFont,
                                 brush.get(), positions.data(), 0, nullptr);
            GdipDeleteFont(gpFont);
        }
    }
    return float(startX + line.advance);
}

// Draws nothing and accepts null bounds. When layout fails, the box shrinks to the point (x, y)
// and the advance is 0.
float GdiplusCanvas::textBounds(float x, float y, const char* string, const char* end,
                                float* bounds)
{
    Line line;
    if (!layOut(string, end, line)) {
        if (bounds)
            bounds[0] = bounds[2] = x, bounds[1] = bounds[3] = y;
        return 0.0f;
    }
    if (bounds)
        canvas::lineBounds(canvas::alignedOrigin(state().align, x, y, line), line, bounds);
    return float(line.advance);
}

} // namespace kit::gdiplus
