#include "kit/cairo/CairoCanvas.h"

#include "kit/cairo/BoxGradient.h"
#include "kit/cairo/BuiltInFont.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kit::cairo {

namespace {

constexpr double kTwoPi = 6.283185307179586;

bool finite(double v)
{
    return std::isfinite(v);
}

double clamp01(float v)
{
    return std::isfinite(v) ? std::clamp(double(v), 0.0, 1.0) : 0.0;
}

cairo_matrix_t matrixOf(const float xform[6])
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, xform[0], xform[1], xform[2], xform[3], xform[4], xform[5]);
    return m;
}

void addStop(cairo_pattern_t* pattern, double offset, ui::Color c)
{
    cairo_pattern_add_color_stop_rgba(pattern, offset, clamp01(c.r), clamp01(c.g), clamp01(c.b),
                                      clamp01(c.a));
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
    // A sequence cut short is one U+FFFD; the byte that cut it starts the next character.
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

} // namespace

CairoCanvas::CairoCanvas(cairo_t* cr) : cr_(cairo_reference(cr)), states_(1)
{
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr_, 10.0);
    // Unhinted outlines and linear advances: text measures the same at every scale.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr_, options);
    cairo_font_options_destroy(options);
}

CairoCanvas::~CairoCanvas()
{
    for (size_t i = 1; i < states_.size(); ++i)
        cairo_restore(cr_);
    cairo_new_path(cr_);
    cairo_restore(cr_);
    cairo_destroy(cr_);
}

// ---- State ------------------------------------------------------------------------------

void CairoCanvas::save()
{
    cairo_save(cr_);
    states_.push_back(states_.back());
}

void CairoCanvas::restore()
{
    if (states_.size() <= 1)
        return; // an unmatched restore keeps the base state
    cairo_restore(cr_);
    states_.pop_back();
}

void CairoCanvas::transform(const cairo_matrix_t& local)
{
    cairo_matrix_t ctm;
    cairo_get_matrix(cr_, &ctm);
    cairo_matrix_t next;
    cairo_matrix_multiply(&next, &local, &ctm);
    cairo_matrix_t inverse = next;
    // Cairo refuses a transform it cannot invert and then stops drawing for good; here it
    // only hides what is drawn until the state is restored.
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS || !finite(next.x0) ||
        !finite(next.y0))
        state().degenerate = true;
    else
        cairo_set_matrix(cr_, &next);
}

void CairoCanvas::translate(float x, float y)
{
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, x, y);
    transform(m);
}

void CairoCanvas::scale(float x, float y)
{
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, x, y);
    transform(m);
}

void CairoCanvas::intersectScissor(float x, float y, float width, float height)
{
    if (state().degenerate || !finite(x) || !finite(y) || !finite(width) || !finite(height))
        return;
    // Clipping consumes Cairo's path; the caller's path survives it.
    cairo_path_t* path = cairo_copy_path(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, x, y, std::max(width, 0.0f), std::max(height, 0.0f));
    cairo_clip(cr_);
    cairo_append_path(cr_, path);
    cairo_path_destroy(path);
}

// ---- Paths ------------------------------------------------------------------------------

void CairoCanvas::beginPath()
{
    cairo_new_path(cr_);
}

void CairoCanvas::moveTo(float x, float y)
{
    if (!state().degenerate)
        cairo_move_to(cr_, x, y);
}

void CairoCanvas::lineTo(float x, float y)
{
    if (!state().degenerate)
        cairo_line_to(cr_, x, y);
}

void CairoCanvas::arc(float cx, float cy, float radius, float startAngle, float endAngle,
                      ui::Winding direction)
{
    if (state().degenerate || !finite(cx) || !finite(cy) || !finite(radius) ||
        !finite(startAngle) || !finite(endAngle))
        return;
    // A sweep of a full turn or more is one full circle; otherwise the sweep goes the given way
    // round, from start to the end angle's next occurrence.
    const double a0 = startAngle;
    double sweep = double(endAngle) - a0;
    if (direction == ui::Winding::Clockwise) {
        sweep = std::fabs(sweep) >= kTwoPi ? kTwoPi : sweep - kTwoPi * std::floor(sweep / kTwoPi);
        cairo_arc(cr_, cx, cy, std::fabs(radius), a0, a0 + sweep);
    } else {
        sweep = std::fabs(sweep) >= kTwoPi ? -kTwoPi : sweep - kTwoPi * std::ceil(sweep / kTwoPi);
        cairo_arc_negative(cr_, cx, cy, std::fabs(radius), a0, a0 + sweep);
    }
}

void CairoCanvas::closePath()
{
    cairo_close_path(cr_);
}

void CairoCanvas::rect(float x, float y, float width, float height)
{
    if (!state().degenerate)
        cairo_rectangle(cr_, x, y, width, height);
}

void CairoCanvas::roundedRect(float x, float y, float width, float height, float radius)
{
    if (state().degenerate)
        return;
    double x0 = std::min(x, x + width), y0 = std::min(y, y + height);
    double w = std::fabs(width), h = std::fabs(height);
    const double r = std::min(double(radius), 0.5 * std::min(w, h));
    if (!(r >= 0.1)) {
        cairo_rectangle(cr_, x0, y0, w, h);
        return;
    }
    // Clockwise on screen, as rect() and circle() are: overlapping shapes add up.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, x0 + w - r, y0 + r, r, -0.25 * kTwoPi, 0.0);
    cairo_arc(cr_, x0 + w - r, y0 + h - r, r, 0.0, 0.25 * kTwoPi);
    cairo_arc(cr_, x0 + r, y0 + h - r, r, 0.25 * kTwoPi, 0.5 * kTwoPi);
    cairo_arc(cr_, x0 + r, y0 + r, r, 0.5 * kTwoPi, 0.75 * kTwoPi);
    cairo_close_path(cr_);
}

void CairoCanvas::circle(float cx, float cy, float radius)
{
    if (state().degenerate || !finite(cx) || !finite(cy) || !finite(radius))
        return;
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, cx, cy, std::fabs(radius), 0.0, kTwoPi);
    cairo_close_path(cr_);
}

// ---- Styles and painting ------------------------------------------------------------------

void CairoCanvas::fillColor(ui::Color color)
{
    state().fill = {false, color, {}};
}
void CairoCanvas::fillPaint(const ui::Paint& paint)
{
    state().fill = {true, {}, paint};
}
void CairoCanvas::strokeColor(ui::Color color)
{
    state().stroke = {false, color, {}};
}
void CairoCanvas::strokePaint(const ui::Paint& paint)
{
    state().stroke = {true, {}, paint};
}

void CairoCanvas::strokeWidth(float width)
{
    if (finite(width))
        state().strokeWidth = std::max(width, 0.0f);
}

void CairoCanvas::lineCap(ui::LineCap cap)
{
    state().cap = cap;
}

ui::Paint CairoCanvas::newPaint(ui::Paint::Kind kind) const
{
    ui::Paint paint;
    paint.kind = kind;
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    const double values[6] = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
    for (int i = 0; i < 6; ++i)
        paint.xform[i] = float(values[i]);
    if (states_.back().degenerate)
        paint.xform[0] = paint.xform[1] = paint.xform[2] = paint.xform[3] = 0.0f;
    return paint;
}

ui::Paint CairoCanvas::linearGradient(float sx, float sy, float ex, float ey, ui::Color start,
                                      ui::Color end)
{
    ui::Paint paint = newPaint(ui::Paint::Kind::Linear);
    paint.x0 = sx;
    paint.y0 = sy;
    paint.x1 = ex;
    paint.y1 = ey;
    paint.inner = start;
    paint.outer = end;
    return paint;
}

ui::Paint CairoCanvas::radialGradient(float cx, float cy, float innerRadius, float outerRadius,
                                      ui::Color inner, ui::Color outer)
{
    ui::Paint paint = newPaint(ui::Paint::Kind::Radial);
    paint.x0 = cx;
    paint.y0 = cy;
    paint.r0 = innerRadius;
    paint.r1 = outerRadius;
    paint.inner = inner;
    paint.outer = outer;
    return paint;
}

ui::Paint CairoCanvas::boxGradient(float x, float y, float width, float height, float radius,
                                   float feather, ui::Color inner, ui::Color outer)
{
    ui::Paint paint = newPaint(ui::Paint::Kind::Box);
    paint.x0 = x;
    paint.y0 = y;
    paint.x1 = width;
    paint.y1 = height;
    paint.r0 = radius;
    paint.r1 = feather;
    paint.inner = inner;
    paint.outer = outer;
    return paint;
}

bool CairoCanvas::setSource(const Style& style, double x0, double y0, double x1, double y1)
{
    if (!style.isPaint) {
        const ui::Color& c = style.color;
        cairo_set_source_rgba(cr_, clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(c.a));
        return true;
    }
    const ui::Paint& paint = style.paint;
    // Pattern space is the paint's own space: user space to device space (the current
    // transform), then device space back through the transform the paint was made in.
    cairo_matrix_t ctm;
    cairo_get_matrix(cr_, &ctm);
    cairo_matrix_t deviceToPaint = matrixOf(paint.xform);
    if (cairo_matrix_invert(&deviceToPaint) != CAIRO_STATUS_SUCCESS) {
        const ui::Color& c = paint.inner; // a paint made under a zero scale: no geometry left
        cairo_set_source_rgba(cr_, clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(c.a));
        return true;
    }
    cairo_matrix_t userToPaint;
    cairo_matrix_multiply(&userToPaint, &ctm, &deviceToPaint);

    cairo_pattern_t* pattern = nullptr;
    switch (paint.kind) {
    case ui::Paint::Kind::Linear: {
        double ex = paint.x1, ey = paint.y1;
        if (std::hypot(ex - double(paint.x0), ey - double(paint.y0)) < 1e-6)
            ey = double(paint.y0) + 1e-6; // no length: start colour above, end colour below
        pattern = cairo_pattern_create_linear(paint.x0, paint.y0, ex, ey);
        break;
    }
    case ui::Paint::Kind::Radial: {
        const double r0 = std::max(double(paint.r0), 0.0);
        const double r1 = std::max(double(paint.r1), r0 + 1e-6);
        pattern = cairo_pattern_create_radial(paint.x0, paint.y0, r0, paint.x0, paint.y0, r1);
        break;
    }
    case ui::Paint::Kind::Box: {
        // Rendered at the target's pixel resolution, only where the operation and the clip meet.
        double sx = 1.0, sy = 1.0;
        cairo_surface_get_device_scale(cairo_get_group_target(cr_), &sx, &sy);
        cairo_matrix_t userToPixel = ctm;
        cairo_matrix_t deviceScale;
        cairo_matrix_init_scale(&deviceScale, sx, sy);
        cairo_matrix_multiply(&userToPixel, &ctm, &deviceScale);
        double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
        cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
        x0 = std::max(x0, cx0);
        y0 = std::max(y0, cy0);
        x1 = std::min(x1, cx1);
        y1 = std::min(y1, cy1);
        if (!(x0 < x1 && y0 < y1))
            return false;
        double px0 = HUGE_VAL, py0 = HUGE_VAL, px1 = -HUGE_VAL, py1 = -HUGE_VAL;
        for (double cornerX : {x0, x1}) {
            for (double cornerY : {y0, y1}) {
                double px = cornerX, py = cornerY;
                cairo_matrix_transform_point(&userToPixel, &px, &py);
                px0 = std::min(px0, px);
                py0 = std::min(py0, py);
                px1 = std::max(px1, px);
                py1 = std::max(py1, py);
            }
        }
        // Bounded so that a runaway transform costs memory no larger than a big screen.
        constexpr double kLimit = 16384.0;
        px0 = std::floor(std::clamp(px0, -kLimit, kLimit));
        py0 = std::floor(std::clamp(py0, -kLimit, kLimit));
        px1 = std::ceil(std::clamp(px1, -kLimit, kLimit));
        py1 = std::ceil(std::clamp(py1, -kLimit, kLimit));
        const int left = int(px0), top = int(py0);
        const int width = std::min(int(px1) - left, 8192), height = std::min(int(py1) - top, 8192);
        if (width <= 0 || height <= 0)
            return false;
        cairo_matrix_t pixelToDevice;
        cairo_matrix_init_scale(&pixelToDevice, 1.0 / sx, 1.0 / sy);
        cairo_matrix_t pixelToPaint;
        cairo_matrix_multiply(&pixelToPaint, &pixelToDevice, &deviceToPaint);
        pattern = createBoxGradientPattern(paint, pixelToPaint, left, top, width, height);
        cairo_matrix_t toImage;
        cairo_matrix_init_translate(&toImage, -left, -top);
        cairo_matrix_t userToImage;
        cairo_matrix_multiply(&userToImage, &userToPixel, &toImage);
        cairo_pattern_set_matrix(pattern, &userToImage);
        cairo_set_source(cr_, pattern);
        cairo_pattern_destroy(pattern);
        return true;
    }
    }
    addStop(pattern, 0.0, paint.inner);
    addStop(pattern, 1.0, paint.outer);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_matrix(pattern, &userToPaint);
    cairo_set_source(cr_, pattern);
    cairo_pattern_destroy(pattern);
    return true;
}

void CairoCanvas::paintPath(Operation operation)
{
    const State& s = state();
    if (s.degenerate)
        return;
    const bool isStroke = operation == Operation::Stroke;
    const Style& style = isStroke ? s.stroke : s.fill;
    if (isStroke) {
        cairo_set_line_width(cr_, s.strokeWidth);
        switch (s.cap) {
        case ui::LineCap::Butt:
            cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
            break;
        case ui::LineCap::Round:
            cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
            break;
        case ui::LineCap::Square:
            cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
            break;
        }
    }
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (style.isPaint && style.paint.kind == ui::Paint::Kind::Box) {
        if (isStroke)
            cairo_stroke_extents(cr_, &x0, &y0, &x1, &y1);
        else
            cairo_fill_extents(cr_, &x0, &y0, &x1, &y1);
    }
    if (!setSource(style, x0, y0, x1, y1))
        return;
    if (isStroke)
        cairo_stroke_preserve(cr_);
    else
        cairo_fill_preserve(cr_);
}

void CairoCanvas::fill()
{
    paintPath(Operation::Fill);
}
void CairoCanvas::stroke()
{
    paintPath(Operation::Stroke);
}

// ---- Text -------------------------------------------------------------------------------

ui::FontId CairoCanvas::findFont(const char* name)
{
    return name && std::strcmp(name, kBuiltInFontName) == 0 ? 0 : -1;
}

void CairoCanvas::fontFaceId(ui::FontId font)
{
    state().font = font;
}

void CairoCanvas::fontSize(float size)
{
    if (finite(size))
        state().fontSize = std::max(size, 0.0f);
}

void CairoCanvas::textLetterSpacing(float spacing)
{
    if (finite(spacing))
        state().letterSpacing = spacing;
}

void CairoCanvas::textAlign(int align)
{
    state().align = align;
}

bool CairoCanvas::layOut(const char* string, const char* end, Line& line)
{
    glyphs_.clear();
    const State& s = state();
    const BuiltInFont& font = builtInFont();
    if (s.degenerate || s.font != 0 || !font.face || s.fontSize <= 0.0f || !string)
        return false;
    if (!end)
        end = string + std::strlen(string);

    const double height = font.ascender - font.descender;
    const double unit = double(s.fontSize) / height; // user units per font unit
    line.ascender = font.ascender * unit;
    line.descender = font.descender * unit;
    cairo_set_font_face(cr_, font.face);
    cairo_set_font_size(cr_, font.unitsPerEm * unit);

    // Advances snap to whole device pixels, so glyphs keep their spacing wherever a line starts.
    cairo_matrix_t ctm;
    cairo_get_matrix(cr_, &ctm);
    const double pixels = 0.5 * (std::hypot(ctm.xx, ctm.yx) + std::hypot(ctm.xy, ctm.yy));
    auto snap = [pixels](double v) { return pixels > 0.0 ? std::round(v * pixels) / pixels : v; };

    // Cairo serialises use of the FreeType face through this lock.
    cairo_scaled_font_t* scaled = cairo_get_scaled_font(cr_);
    FT_Face face = cairo_ft_scaled_font_lock_face(scaled);
    if (!face)
        return false;
    const bool kerning = FT_HAS_KERNING(face);
    double pen = 0.0;
    FT_UInt previous = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(string);
    const auto* stop = reinterpret_cast<const unsigned char*>(end);
    while (p < stop) {
        const FT_UInt glyph = FT_Get_Char_Index(face, nextCodePoint(p, stop));
        if (!glyphs_.empty()) {
            FT_Vector kern{0, 0};
            if (kerning)
                FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNSCALED, &kern);
            pen += snap(double(kern.x) * unit + double(s.letterSpacing));
        }
        FT_Fixed advance = 0;
        FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &advance);
        glyphs_.push_back({glyph, pen, 0.0});
        pen += snap(double(advance) * unit);
        previous = glyph;
    }
    cairo_ft_scaled_font_unlock_face(scaled);
    line.advance = pen;
    return true;
}

void CairoCanvas::alignedOrigin(float x, float y, const Line& line, double& startX,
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

bool CairoCanvas::inkExtents(double& x0, double& y0, double& x1, double& y1)
{
    cairo_text_extents_t ink;
    cairo_glyph_extents(cr_, glyphs_.data(), int(glyphs_.size()), &ink);
    // Bearings count from the first glyph's position.
    x0 = glyphs_.front().x + ink.x_bearing;
    y0 = glyphs_.front().y + ink.y_bearing;
    x1 = x0 + ink.width;
    y1 = y0 + ink.height;
    return ink.width > 0.0 && ink.height > 0.0;
}

float CairoCanvas::text(float x, float y, const char* string, const char* end)
{
    Line line;
    if (!layOut(string, end, line))
        return x;
    double startX = 0.0, baseline = 0.0;
    alignedOrigin(x, y, line, startX, baseline);
    for (cairo_glyph_t& g : glyphs_) {
        g.x += startX;
        g.y = baseline;
    }
    if (!glyphs_.empty()) {
        const Style& style = state().fill;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (style.isPaint && style.paint.kind == ui::Paint::Kind::Box) {
            inkExtents(x0, y0, x1, y1);
        }
        if (setSource(style, x0, y0, x1, y1))
            cairo_show_glyphs(cr_, glyphs_.data(), int(glyphs_.size()));
    }
    return float(startX + line.advance);
}

float CairoCanvas::textBounds(float x, float y, const char* string, const char* end, float* bounds)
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
        double left = startX, right = startX + line.advance;
        if (!glyphs_.empty()) {
            for (cairo_glyph_t& g : glyphs_) {
                g.x += startX;
                g.y = baseline;
            }
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            if (inkExtents(x0, y0, x1, y1)) {
                left = std::min(left, x0);
                right = std::max(right, x1);
            }
        }
        bounds[0] = float(left);
        bounds[1] = float(baseline - line.ascender);
        bounds[2] = float(right);
        bounds[3] = float(baseline - line.descender);
    }
    return float(line.advance);
}

} // namespace kit::cairo
