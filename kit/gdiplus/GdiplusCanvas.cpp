#include "kit/gdiplus/GdiplusCanvas.h"

#include "kit/gdiplus/BuiltInFont.h"

#include <windows.h>
// GDI+ needs the Windows headers first.
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kit::gdiplus {

using namespace Gdiplus::DllExports;

namespace {

constexpr double kTwoPi = 6.283185307179586;

bool finite(double v)
{
    return std::isfinite(v);
}

// Clamped to 0 to 1, NaN to 0.
double unit(float v)
{
    return v >= 0.0f ? std::min(double(v), 1.0) : 0.0;
}

uint32_t byte(double v)
{
    return uint32_t(v * 255.0 + 0.5);
}

Gdiplus::ARGB argb(ui::Color c)
{
    return byte(unit(c.a)) << 24 | byte(unit(c.r)) << 16 | byte(unit(c.g)) << 8 | byte(unit(c.b));
}

// The next code point of UTF-8 text; each malformed sequence becomes one U+FFFD.
uint32_t nextCodePoint(const unsigned char*& p, const unsigned char* end)
{
    const uint32_t lead = *p++;
    int length = 0;
    uint32_t cp = 0;
    if (lead < 0x80)
        return lead;
    if ((lead & 0xE0) == 0xC0) {
        length = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 3;
        cp = lead & 0x07;
    } else {
        return 0xFFFD;
    }
    for (int i = 0; i < length; ++i) {
        if (p == end || (*p & 0xC0) != 0x80)
            return 0xFFFD;
        cp = cp << 6 | (*p++ & 0x3F);
    }
    static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0xFFFD;
    return cp;
}

// The mix from inner (0) to outer (1) of a box gradient at a point in the paint's space:
// linear in the signed distance to the rounded rectangle, 0.5 on its edge.
double boxMix(const ui::Paint& box, double x, double y)
{
    const double w = std::fabs(double(box.x1)), h = std::fabs(double(box.y1));
    const double radius = std::max(std::min(double(box.r0), 0.5 * std::min(w, h)), 0.0);
    const double feather = std::max(double(box.r1), 1e-4);
    const double dx = std::fabs(x - (double(box.x0) + 0.5 * double(box.x1))) - (0.5 * w - radius);
    const double dy = std::fabs(y - (double(box.y0) + 0.5 * double(box.y1))) - (0.5 * h - radius);
    const double ox = std::max(dx, 0.0), oy = std::max(dy, 0.0);
    const double distance = std::min(std::max(dx, dy), 0.0) + std::sqrt(ox * ox + oy * oy) - radius;
    const double mix = distance / feather + 0.5;
    return mix > 0.0 ? std::min(mix, 1.0) : 0.0;
}

// The paint's premultiplied colours at the centres of device pixels [left, left + width) ×
// [top, top + height). Linear and radial gradients mix unpremultiplied colour, the box
// gradient premultiplied colour, as the other canvases do.
void renderPaint(const ui::Paint& paint, int left, int top, int width, int height,
                 std::vector<uint32_t>& pixels)
{
    pixels.resize(size_t(width) * size_t(height));
    double m[6];
    std::copy(paint.xform, paint.xform + 6, m);
    const double x0 = paint.x0, y0 = paint.y0;
    const double det = m[0] * m[3] - m[1] * m[2];
    const bool invertible = finite(det) && std::fabs(det) > 1e-12;
    const bool box = paint.kind == ui::Paint::Kind::Box;
    const double ia = unit(paint.inner.a), oa = unit(paint.outer.a);
    const double inner[4] = {ia, unit(paint.inner.r), unit(paint.inner.g), unit(paint.inner.b)};
    const double outer[4] = {oa, unit(paint.outer.r), unit(paint.outer.g), unit(paint.outer.b)};

    double gx = double(paint.x1) - x0, gy = double(paint.y1) - y0;
    if (std::hypot(gx, gy) < 1e-6)
        gx = 0.0, gy = 1e-6;
    const double lengthSquared = gx * gx + gy * gy;
    const double r0 = std::max(double(paint.r0), 0.0);
    const double r1 = std::max(double(paint.r1), r0 + 1e-6);

    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            double mix = 0.0;
            if (invertible) {
                // Device to paint space through the inverse of the paint's transform.
                const double dx = left + column + 0.5 - m[4], dy = top + row + 0.5 - m[5];
                const double px = (m[3] * dx - m[2] * dy) / det;
                const double py = (-m[1] * dx + m[0] * dy) / det;
                switch (paint.kind) {
                case ui::Paint::Kind::Linear:
                    mix = ((px - x0) * gx + (py - y0) * gy) / lengthSquared;
                    break;
                case ui::Paint::Kind::Radial:
                    mix = (std::hypot(px - x0, py - y0) - r0) / (r1 - r0);
                    break;
                case ui::Paint::Kind::Box:
                    mix = boxMix(paint, px, py);
                    break;
                }
                mix = mix > 0.0 ? std::min(mix, 1.0) : 0.0;
            }
            double c[4];
            for (int k = 0; k < 4; ++k) {
                const double a = box && k > 0 ? inner[k] * ia : inner[k];
                const double b = box && k > 0 ? outer[k] * oa : outer[k];
                c[k] = a + (b - a) * mix;
            }
            if (!box)
                for (int k = 1; k < 4; ++k)
                    c[k] *= c[0];
            pixels[size_t(row) * size_t(width) + size_t(column)] =
                byte(c[0]) << 24 | byte(c[1]) << 16 | byte(c[2]) << 8 | byte(c[3]);
        }
    }
}

// A brush for a style over a device rectangle, and the image a paint is drawn from.
class Brush {
  public:
    Brush(Gdiplus::GpGraphics* graphics, bool isPaint, ui::Color color, const ui::Paint& paint,
          Gdiplus::RectF area)
    {
        if (!isPaint) {
            Gdiplus::GpSolidFill* solid = nullptr;
            GdipCreateSolidFill(argb(color), &solid);
            brush_ = solid;
            return;
        }
        // Only the pixels the operation can touch within the clip.
        Gdiplus::RectF clip{};
        GdipGetVisibleClipBounds(graphics, &clip);
        const double x0 = std::max(area.X, clip.X), y0 = std::max(area.Y, clip.Y);
        const double x1 = std::min(area.X + area.Width, clip.X + clip.Width);
        const double y1 = std::min(area.Y + area.Height, clip.Y + clip.Height);
        if (!(x1 > x0 && y1 > y0))
            return;
        const int left = int(std::floor(x0)), top = int(std::floor(y0));
        const int width = std::min(int(std::ceil(x1)) - left, 8192);
        const int height = std::min(int(std::ceil(y1)) - top, 8192);
        renderPaint(paint, left, top, width, height, pixels_);
        if (GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppPARGB,
                                      reinterpret_cast<BYTE*>(pixels_.data()),
                                      &image_) != Gdiplus::Ok)
            return;
        Gdiplus::GpTexture* texture = nullptr;
        if (GdipCreateTexture(image_, Gdiplus::WrapModeClamp, &texture) != Gdiplus::Ok)
            return;
        GdipTranslateTextureTransform(texture, float(left), float(top), Gdiplus::MatrixOrderAppend);
        brush_ = texture;
    }
    ~Brush()
    {
        if (brush_)
            GdipDeleteBrush(brush_);
        if (image_)
            GdipDisposeImage(image_);
    }
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;

    Gdiplus::GpBrush* get() const { return brush_; }

  private:
    Gdiplus::GpBrush* brush_ = nullptr;
    Gdiplus::GpBitmap* image_ = nullptr;
    std::vector<uint32_t> pixels_;
};

} // namespace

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
    GdipRestoreGraphics(graphics_, outerState_);
}

// ---- State ------------------------------------------------------------------------------

void GdiplusCanvas::save()
{
    states_.push_back(states_.back());
    GdipSaveGraphics(graphics_, &state().saved);
}

void GdiplusCanvas::restore()
{
    if (states_.size() <= 1)
        return; // an unmatched restore keeps the base state
    GdipRestoreGraphics(graphics_, state().saved);
    states_.pop_back();
}

void GdiplusCanvas::translate(float x, float y)
{
    Transform& t = state().transform;
    const double tx = t.tx + t.sx * double(x), ty = t.ty + t.sy * double(y);
    if (finite(tx) && finite(ty))
        t.tx = tx, t.ty = ty;
    else
        t.sx = t.sy = 0.0; // nothing is drawn until the state is restored
}

void GdiplusCanvas::scale(float x, float y)
{
    Transform& t = state().transform;
    t.sx = finite(x) ? t.sx * double(x) : 0.0;
    t.sy = finite(y) ? t.sy * double(y) : 0.0;
}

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

double GdiplusCanvas::deviceScale() const
{
    const Transform& t = states_.back().transform;
    return 0.5 * (std::fabs(t.sx) + std::fabs(t.sy));
}

void GdiplusCanvas::intersectScissor(float x, float y, float width, float height)
{
    if (!visible() || !finite(x) || !finite(y) || !finite(width) || !finite(height))
        return;
    const Point a = device(x, y);
    const Point b = device(double(x) + double(std::max(width, 0.0f)),
                           double(y) + double(std::max(height, 0.0f)));
    const float left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    GdipSetClipRect(graphics_, left, top, std::max(a.x, b.x) - left, std::max(a.y, b.y) - top,
                    Gdiplus::CombineModeIntersect);
}

// ---- Paths ------------------------------------------------------------------------------

void GdiplusCanvas::beginPath()
{
    figures_.clear();
}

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
    figures_.emplace_back();
    figures_.back().points.push_back(device(x, y));
}

void GdiplusCanvas::lineTo(float x, float y)
{
    if (visible() && finite(x) && finite(y))
        addPoint(x, y);
}

void GdiplusCanvas::addArc(double cx, double cy, double radius, double a0, double sweep)
{
    // Segments short enough to stay within a tenth of a pixel of the true circle.
    const double pixels = radius * deviceScale();
    const double step = pixels > 0.2 ? 2.0 * std::acos(1.0 - 0.1 / pixels) : kTwoPi;
    const int segments = std::clamp(int(std::ceil(std::fabs(sweep) / step)), 1, 4096);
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
    // A sweep of a full turn or more is one full circle; otherwise the sweep goes the given way
    // round, from start to the end angle's next occurrence.
    double sweep = double(endAngle) - double(startAngle);
    if (direction == ui::Winding::Clockwise)
        sweep = std::fabs(sweep) >= kTwoPi ? kTwoPi : sweep - kTwoPi * std::floor(sweep / kTwoPi);
    else
        sweep = std::fabs(sweep) >= kTwoPi ? -kTwoPi : sweep - kTwoPi * std::ceil(sweep / kTwoPi);
    addArc(cx, cy, std::fabs(radius), startAngle, sweep);
}

void GdiplusCanvas::closePath()
{
    if (!figures_.empty() && !figures_.back().points.empty())
        figures_.back().closed = true;
}

void GdiplusCanvas::rect(float x, float y, float width, float height)
{
    if (!visible() || !finite(x) || !finite(y) || !finite(width) || !finite(height))
        return;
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
    const double x0 = std::min(x, x + width), y0 = std::min(y, y + height);
    const double w = std::fabs(width), h = std::fabs(height);
    const double r = std::min(double(radius), 0.5 * std::min(w, h));
    if (!(r >= 0.1)) {
        rect(float(x0), float(y0), float(w), float(h));
        return;
    }
    figures_.emplace_back();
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
    if (finite(width))
        state().strokeWidth = std::max(width, 0.0f);
}

void GdiplusCanvas::lineCap(ui::LineCap cap)
{
    state().cap = cap;
}

void GdiplusCanvas::paint(bool stroking)
{
    if (!visible() || figures_.empty())
        return;
    const State& s = state();
    const float width = float(double(s.strokeWidth) * deviceScale());
    if (stroking && !(width > 0.0f))
        return;
    Gdiplus::GpPath* path = buildPath();
    if (!path)
        return;
    Gdiplus::GpPen* pen = nullptr;
    if (stroking) {
        GdipCreatePen1(0xFF000000, width, Gdiplus::UnitPixel, &pen);
        const Gdiplus::LineCap cap = s.cap == ui::LineCap::Round    ? Gdiplus::LineCapRound
                                     : s.cap == ui::LineCap::Square ? Gdiplus::LineCapSquare
                                                                    : Gdiplus::LineCapFlat;
        GdipSetPenLineCap197819(pen, cap, cap, Gdiplus::DashCapFlat);
        GdipSetPenLineJoin(pen, Gdiplus::LineJoinMiter);
        GdipSetPenMiterLimit(pen, 10.0f);
    }
    Gdiplus::RectF area{};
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
    return name && std::strcmp(name, ui::kBuiltInFontName) == 0 ? 0 : -1;
}

void GdiplusCanvas::fontFaceId(ui::FontId font)
{
    state().font = font;
}

void GdiplusCanvas::fontSize(float size)
{
    if (finite(size))
        state().fontSize = std::max(size, 0.0f);
}

void GdiplusCanvas::textLetterSpacing(float spacing)
{
    if (finite(spacing))
        state().letterSpacing = spacing;
}

void GdiplusCanvas::textAlign(int align)
{
    state().align = align;
}

bool GdiplusCanvas::layOut(const char* string, const char* end, Line& line)
{
    glyphs_.clear();
    const State& s = state();
    const BuiltInFont& font = builtInFont();
    if (!visible() || s.font != 0 || s.fontSize <= 0.0f || !string)
        return false;
    if (!end)
        end = string + std::strlen(string);

    const double unit = double(s.fontSize) / (font.ascender - font.descender);
    line.ascender = font.ascender * unit;
    line.descender = font.descender * unit;
    line.emSize = font.unitsPerEm * unit;

    // Advances snap to whole device pixels, so glyphs keep their spacing wherever a line starts.
    const double pixels = deviceScale();
    auto snap = [pixels](double v) { return pixels > 0.0 ? std::round(v * pixels) / pixels : v; };
    double pen = 0.0;
    uint16_t previous = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(string);
    const auto* stop = reinterpret_cast<const unsigned char*>(end);
    while (p < stop) {
        const uint16_t glyph = font.glyphIndex(nextCodePoint(p, stop));
        if (!glyphs_.empty())
            pen += snap(font.kerning(previous, glyph) * unit + double(s.letterSpacing));
        glyphs_.push_back({glyph, pen});
        pen += snap(font.advance(glyph) * unit);
        previous = glyph;
    }
    line.advance = pen;
    return true;
}

void GdiplusCanvas::alignedOrigin(float x, float y, const Line& line, double& startX,
                                  double& baseline)
{
    const int align = state().align;
    startX = x;
    if (align & ui::kAlignCenter)
        startX -= 0.5 * line.advance;
    else if (align & ui::kAlignRight)
        startX -= line.advance;
    baseline = y;
    if (align & ui::kAlignTop)
        baseline += line.ascender;
    else if (align & ui::kAlignMiddle)
        baseline += 0.5 * (line.ascender + line.descender);
    else if (align & ui::kAlignBottom)
        baseline += line.descender;
}

float GdiplusCanvas::text(float x, float y, const char* string, const char* end)
{
    Line line;
    if (!layOut(string, end, line))
        return x;
    double startX = 0.0, baseline = 0.0;
    alignedOrigin(x, y, line, startX, baseline);
    const BuiltInFont& font = builtInFont();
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

float GdiplusCanvas::textBounds(float x, float y, const char* string, const char* end,
                                float* bounds)
{
    Line line;
    if (!layOut(string, end, line)) {
        if (bounds)
            bounds[0] = bounds[2] = x, bounds[1] = bounds[3] = y;
        return 0.0f;
    }
    double startX = 0.0, baseline = 0.0;
    alignedOrigin(x, y, line, startX, baseline);
    if (bounds) {
        bounds[0] = float(startX);
        bounds[1] = float(baseline - line.ascender);
        bounds[2] = float(startX + line.advance);
        bounds[3] = float(baseline - line.descender);
    }
    return float(line.advance);
}

} // namespace kit::gdiplus
