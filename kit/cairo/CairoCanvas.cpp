/*
 * Draws the paths, gradients and text of an immediate-mode canvas onto a Cairo context. Path calls
 * go straight into Cairo's current path, while styles, stroke settings and text settings wait in a
 * stack of states kept level with Cairo's own save stack. paintPath() then picks a route: on image
 * targets a cached coverage mask, or a paint image drawn through a fresh mask; otherwise a Cairo
 * source with a plain fill or stroke. Text is laid out into glyphs_, moved to its aligned origin
 * and shown with the fill style. Paint images may live in per-thread scratch memory, so
 * releaseSource() has to follow each drawing operation.
 */
#include "kit/cairo/CairoCanvas.h"

#include "kit/cairo/BuiltInFont.h"
#include "kit/canvas/PaintPixels.h"
#include "kit/canvas/Shapes.h"
#include "kit/canvas/TextLine.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kit::cairo {

using canvas::kTwoPi;

namespace {

// Float arguments widen to double without loss, so this one test serves both coordinates and
// matrix entries.
bool finite(double v)
{
    return std::isfinite(v);
}

// NaN and both infinities become 0, so an infinite channel gives 0 rather than 1. The test comes
// first because std::clamp() would pass a NaN through.
double clamp01(float v)
{
    return std::isfinite(v) ? std::clamp(double(v), 0.0, 1.0) : 0.0;
}

// Reads the six values in the order withTransform() stores them: xx, yx, xy, yy, x0, y0. The two
// must stay in step, or paints turn or shear.
cairo_matrix_t matrixOf(const float xform[6])
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, xform[0], xform[1], xform[2], xform[3], xform[4], xform[5]);
    return m;
}

// Same element order as matrixOf(), but kept in double, so the paint renderer loses no precision.
canvas::Affine affineOf(const cairo_matrix_t& m)
{
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void addStop(cairo_pattern_t* pattern, double offset, ui::Color c)
{
    cairo_pattern_add_color_stop_rgba(pattern, offset, clamp01(c.r), clamp01(c.g), clamp01(c.b),
                                      clamp01(c.a));
}

// The coverage of cr's path, filled or stroked with cr's settings and rasteriser, into an A8
// mask whose top left is the target pixel (left, top).
void drawCoverage(cairo_t* cr, const cairo_path_t* path, bool isStroke,
                  const cairo_matrix_t& userToPixel, int left, int top, cairo_surface_t* mask)
{
    // A separate context keeps cr's clip and source out of the mask: it holds pure coverage, and
    // the clip applies later, when the mask is composited.
    cairo_t* coverage = cairo_create(mask);
    cairo_matrix_t toMask = userToPixel;
    // The offsets are already in pixels, after the scale, so subtracting whole pixels moves the
    // shape without resampling it. With left = 10, target pixel column 10 becomes mask column 0.
    toMask.x0 -= left;
    toMask.y0 -= top;
    cairo_set_matrix(coverage, &toMask);
    // A new context starts with Cairo's defaults, so whatever shapes the edge is copied over from
    // cr.
    cairo_set_antialias(coverage, cairo_get_antialias(cr));
    cairo_set_tolerance(coverage, cairo_get_tolerance(cr));
    // cairo_copy_path() returned user-space points, so the matrix must be set before they are
    // appended.
    cairo_append_path(coverage, path);
    if (isStroke) {
        cairo_set_line_width(coverage, cairo_get_line_width(cr));
        cairo_set_line_cap(coverage, cairo_get_line_cap(cr));
        cairo_set_line_join(coverage, cairo_get_line_join(cr));
        cairo_set_miter_limit(coverage, cairo_get_miter_limit(cr));
        cairo_stroke(coverage);
    } else {
        cairo_set_fill_rule(coverage, cairo_get_fill_rule(cr));
        cairo_fill(coverage);
    }
    cairo_destroy(coverage);
    // Completes pending drawing, so that the mask's pixels are ready to be read.
    cairo_surface_flush(mask);
}

// The shapes of a large editor or two, frame after frame: 48 MB at most.
CoverageCache& coverageCache()
{
    // One cache per thread needs no lock, but its masks are not shared between threads.
    thread_local CoverageCache cache(size_t(48) << 20);
    return cache;
}

// Memory for the paint images and masks of one operation at a time, kept per thread as the
// cache is, so that a canvas made for each frame does not allocate it again.
struct Scratch {
    // One ARGB32 pixel per element. The vector grows to the largest request and is not shrunk
    // here.
    std::vector<uint32_t> image;
    // A8 coverage, apart from the image because paintThroughMask() needs both at the same time.
    std::vector<unsigned char> mask;
};

Scratch& scratch()
{
    thread_local Scratch memory;
    return memory;
}

} // namespace

// Clears the cache of the calling thread alone; other threads keep their masks.
void CairoCanvas::dropCachedShapes()
{
    coverageCache().clear();
}

// Takes its own reference to the context and saves its state, so the caller gets its settings back
// afterwards. The current path is not part of Cairo's saved state, so a path the caller had begun
// is lost.
CairoCanvas::CairoCanvas(cairo_t* cr) : cr_(cairo_reference(cr)), states_(1)
{
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    // At a limit of 10, joins sharper than about 11.5 degrees are cut to bevels.
    cairo_set_miter_limit(cr_, 10.0);
    // Unhinted outlines and linear advances: text measures the same at every scale.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr_, options);
    cairo_font_options_destroy(options);
}

// Undoes saves the caller left open: with n states, n - 1 restores here, then one more for the
// constructor's own save. The path is cleared separately because restoring does not touch it.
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
    // Both stacks grow together: Cairo's holds the matrix and clip, states_ holds the styles, text
    // settings and the degenerate flag.
    cairo_save(cr_);
    states_.push_back(states_.back());
}

void CairoCanvas::restore()
{
    if (states_.size() <= 1)
        return; // an unmatched restore keeps the base state
    // Besides the matrix and clip, this ends any degenerate state entered since the matching save,
    // as the popped entry carries the flag.
    cairo_restore(cr_);
    states_.pop_back();
}

// The common path for translate() and scale(). The local matrix applies before the current one:
// under a scale of 2, translate(10, 0) moves the origin by 20 pixels at device scale 1.
void CairoCanvas::transform(const cairo_matrix_t& local)
{
    cairo_matrix_t ctm;
    cairo_get_matrix(cr_, &ctm);
    cairo_matrix_t next;
    cairo_matrix_multiply(&next, &local, &ctm);
    // Inverted in a copy, as cairo_matrix_invert() overwrites its argument. The offsets play no
    // part in the determinant, so they are tested for finiteness separately. On failure cr_ keeps
    // its last usable matrix.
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

// A zero factor has no inverse, so it makes the state degenerate; a negative one mirrors and is
// accepted.
void CairoCanvas::scale(float x, float y)
{
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, x, y);
    transform(m);
}

// The rectangle is in the current user space, so it turns with a rotated matrix. Clips only
// shrink; restore() is what widens them again.
void CairoCanvas::intersectScissor(float x, float y, float width, float height)
{
    if (state().degenerate || !finite(x) || !finite(y) || !finite(width) || !finite(height))
        return;
    // Clipping consumes Cairo's path; the caller's path survives it.
    cairo_path_t* path = cairo_copy_path(cr_);
    // Without this the caller's unfinished path would become part of the clip shape.
    cairo_new_path(cr_);
    // A negative size is raised to 0, giving an empty clip that hides whatever follows, rather
    // than a rectangle extending the other way.
    cairo_rectangle(cr_, x, y, std::max(width, 0.0f), std::max(height, 0.0f));
    cairo_clip(cr_);
    // The matrix has not changed since the copy, so the points land exactly where they were.
    cairo_append_path(cr_, path);
    cairo_path_destroy(path);
}

// ---- Paths ------------------------------------------------------------------------------

void CairoCanvas::beginPath()
{
    cairo_new_path(cr_);
}

// Cairo applies the matrix in force at the time of the call, so a later translate() or scale()
// does not move points already added. In a degenerate state that matrix is out of date, hence the
// guard here and in the other path methods.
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

// Cairo joins the arc to the current point with a straight line, if there is one. A negative
// radius counts by its size.
void CairoCanvas::arc(float cx, float cy, float radius, float startAngle, float endAngle,
                      ui::Winding direction)
{
    if (state().degenerate || !finite(cx) || !finite(cy) || !finite(radius) ||
        !finite(startAngle) || !finite(endAngle))
        return;
    const double a0 = startAngle;
    // The end is passed as start plus sweep instead of endAngle, because Cairo adds or subtracts
    // full turns itself when the end lies on the wrong side of the start.
    const double sweep = canvas::arcSweep(startAngle, endAngle, direction);
    if (direction == ui::Winding::Clockwise)
        cairo_arc(cr_, cx, cy, std::fabs(radius), a0, a0 + sweep);
    else
        cairo_arc_negative(cr_, cx, cy, std::fabs(radius), a0, a0 + sweep);
}

// Needs no guard: with no current point, Cairo does nothing.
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
    // The box returned here, not the raw arguments, supplies the position, size and radius used
    // below.
    const canvas::RoundedBox box = canvas::roundedBox(x, y, width, height, radius);
    const double x0 = box.x, y0 = box.y, w = box.width, h = box.height, r = box.radius;
    if (box.square()) {
        cairo_rectangle(cr_, x0, y0, w, h);
        return;
    }
    // Clockwise on screen, as rect() and circle() are: overlapping shapes add up.
    cairo_new_sub_path(cr_);
    // The four arcs run top right, bottom right, bottom left, top left, and Cairo draws the
    // straight edges by linking each arc to the one before. For a 100 wide box at the origin with
    // radius 10, the first is centred on (90, 10) and runs from (90, 0) to (100, 10).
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
    // A new sub-path prevents a line from the current point to the circle's rightmost point.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, cx, cy, std::fabs(radius), 0.0, kTwoPi);
    cairo_close_path(cr_);
}

// ---- Styles and painting ------------------------------------------------------------------

void CairoCanvas::fillColor(ui::Color color)
{
    // The whole style is replaced, so a paint set earlier cannot linger behind a colour.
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
    // Kept in the state in user units; Cairo gets it in paintPath(), when a stroke is drawn.
    state().setStrokeWidth(width);
}

void CairoCanvas::lineCap(ui::LineCap cap)
{
    state().cap = cap;
}

// Ties a paint to the matrix in force when it is made, so later transforms move the shapes but not
// the gradient. setSource() and paintCached() invert this matrix to get back to paint space.
ui::Paint CairoCanvas::withTransform(ui::Paint paint) const
{
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    const double values[6] = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
    for (int i = 0; i < 6; ++i)
        paint.xform[i] = float(values[i]);
    // In a degenerate state cr_ still holds its last usable matrix, which would pass for a valid
    // one. Zeroing the linear part makes the later inversion fail, and the paint then draws as its
    // plain inner colour.
    if (states_.back().degenerate)
        paint.xform[0] = paint.xform[1] = paint.xform[2] = paint.xform[3] = 0.0f;
    return paint;
}

ui::Paint CairoCanvas::linearGradient(float sx, float sy, float ex, float ey, ui::Color start,
                                      ui::Color end)
{
    return withTransform(ui::Paint::linear(sx, sy, ex, ey, start, end));
}

ui::Paint CairoCanvas::radialGradient(float cx, float cy, float innerRadius, float outerRadius,
                                      ui::Color inner, ui::Color outer)
{
    return withTransform(ui::Paint::radial(cx, cy, innerRadius, outerRadius, inner, outer));
}

ui::Paint CairoCanvas::boxGradient(float x, float y, float width, float height, float radius,
                                   float feather, ui::Color inner, ui::Color outer)
{
    return withTransform(ui::Paint::box(x, y, width, height, radius, feather, inner, outer));
}

// Tells whether a style has to be rendered to pixels first. Box paints must always answer true,
// because the gradient code in setSource() handles linear and treats anything else as radial.
bool CairoCanvas::rendersAsImage(const Style& style) const
{
    if (!style.isPaint)
        return false;
    // Other targets (PDF, recordings) keep Cairo's gradients, which stay vectors there.
    return style.paint.kind == ui::Paint::Kind::Box || targetIsImage();
}

// Asks for the group target, so inside a pushed group the answer concerns the surface really being
// drawn on.
bool CairoCanvas::targetIsImage() const
{
    return cairo_surface_get_type(cairo_get_group_target(cr_)) == CAIRO_SURFACE_TYPE_IMAGE;
}

// Cairo's device units are not pixels when the surface has a device scale. At a scale of 2 and an
// identity matrix, user x = 10 is pixel 20, and pixelToDevice halves it again. This fills the two
// matrices and leaves the rectangle to pixelBounds().
void CairoCanvas::pixelMapping(const cairo_matrix_t& ctm, PixelArea& area) const
{
    double sx = 1.0, sy = 1.0;
    cairo_surface_get_device_scale(cairo_get_group_target(cr_), &sx, &sy);
    cairo_matrix_t deviceScale;
    cairo_matrix_init_scale(&deviceScale, sx, sy);
    cairo_matrix_multiply(&area.userToPixel, &ctm, &deviceScale);
    cairo_matrix_init_scale(&area.pixelToDevice, 1.0 / sx, 1.0 / sy);
}

// Maps a user-space box to whole pixels, using the userToPixel that must already be in area. All
// four corners are mapped because rotation or mirroring can make any of them the extreme one.
bool CairoCanvas::pixelBounds(double x0, double y0, double x1, double y1, PixelArea& area)
{
    double px0 = HUGE_VAL, py0 = HUGE_VAL, px1 = -HUGE_VAL, py1 = -HUGE_VAL;
    for (double cornerX : {x0, x1}) {
        for (double cornerY : {y0, y1}) {
            double px = cornerX, py = cornerY;
            cairo_matrix_transform_point(&area.userToPixel, &px, &py);
            px0 = std::min(px0, px);
            py0 = std::min(py0, py);
            px1 = std::max(px1, px);
            py1 = std::max(py1, py);
        }
    }
    // Bounded so that a runaway transform costs memory no larger than a big screen.
    constexpr double kLimit = 16384.0;
    // Clamped before the conversion to int, which is undefined for values out of range, and
    // rounded outwards to keep partly covered pixels. A span from 10.2 to 14.6 gives left 10 and
    // width 5.
    px0 = std::floor(std::clamp(px0, -kLimit, kLimit));
    py0 = std::floor(std::clamp(py0, -kLimit, kLimit));
    px1 = std::ceil(std::clamp(px1, -kLimit, kLimit));
    py1 = std::ceil(std::clamp(py1, -kLimit, kLimit));
    area.left = int(px0);
    area.top = int(py0);
    // The limits alone would allow 32768 pixels a side. Left and top stay put, so what goes is the
    // far right and bottom.
    area.width = std::min(int(px1) - area.left, 8192);
    area.height = std::min(int(py1) - area.top, 8192);
    return area.width > 0 && area.height > 0;
}

// Cuts the box to the clip before measuring, so hidden parts cost no pixels. The ctm must be the
// one current on cr_, since Cairo reports the clip extents in that user space.
bool CairoCanvas::pixelArea(const cairo_matrix_t& ctm, double x0, double y0, double x1, double y1,
                            PixelArea& area) const
{
    pixelMapping(ctm, area);
    double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
    cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
    x0 = std::max(x0, cx0);
    y0 = std::max(y0, cy0);
    x1 = std::min(x1, cx1);
    y1 = std::min(y1, cy1);
    // Written as a negation so that a NaN bound, for which every comparison is false, also counts
    // as empty.
    if (!(x0 < x1 && y0 < y1))
        return false;
    return pixelBounds(x0, y0, x1, y1, area);
}

// Renders the paint for the pixels of area and returns a pattern the caller owns. When the shared
// memory is used, an earlier pattern on it must be gone first: the pixels are overwritten, and the
// resize may move them.
cairo_pattern_t* CairoCanvas::paintPattern(const ui::Paint& paint,
                                           const cairo_matrix_t& deviceToPaint,
                                           const PixelArea& area)
{
    // On an image target each operation is done before the next one starts, so every paint
    // can render into the same memory; elsewhere the image must outlive the operation.
    const size_t count = size_t(area.width) * size_t(area.height);
    cairo_surface_t* image = nullptr;
    if (targetIsImage() && count <= kScratchPixels) {
        std::vector<uint32_t>& memory = scratch().image;
        if (memory.size() < count)
            memory.resize(count);
        // The surface only borrows the vector's memory; with four bytes a pixel the rows are
        // packed without gaps.
        image = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(memory.data()),
                                                    CAIRO_FORMAT_ARGB32, area.width, area.height,
                                                    area.width * 4);
        scratchInUse_ = true;
    } else {
        image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, area.width, area.height);
    }
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        // Pixels go to device units, then to paint space, so the gradient is evaluated at the
        // target's real resolution.
        cairo_matrix_t pixelToPaint;
        cairo_matrix_multiply(&pixelToPaint, &area.pixelToDevice, &deviceToPaint);
        cairo_surface_flush(image);
        canvas::renderPaint(paint, affineOf(pixelToPaint), area.left, area.top, area.width,
                            area.height,
                            reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image)),
                            cairo_image_surface_get_stride(image));
        // The pixels were written behind Cairo's back, so it has to be told before it reads them.
        cairo_surface_mark_dirty(image);
    }
    cairo_pattern_t* pattern = pixelPattern(image, area, CAIRO_EXTEND_PAD);
    // The pattern holds its own reference, so the surface lives exactly as long as something still
    // uses the pattern.
    cairo_surface_destroy(image);
    return pattern;
}

// Lines an image up one to one with the target's pixels, which is why nearest filtering loses
// nothing. A pattern matrix maps user space to image space: first to target pixels, then back by
// left and top. With left = 10, pixel centre 10.5 reads image position 0.5. It holds only under
// the matrix that area was made from.
cairo_pattern_t* CairoCanvas::pixelPattern(cairo_surface_t* image, const PixelArea& area,
                                           cairo_extend_t extend)
{
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(pattern, extend);
    cairo_matrix_t toImage;
    cairo_matrix_init_translate(&toImage, -area.left, -area.top);
    cairo_matrix_t userToImage;
    cairo_matrix_multiply(&userToImage, &area.userToPixel, &toImage);
    cairo_pattern_set_matrix(pattern, &userToImage);
    return pattern;
}

// The corners are user-space bounds of what will be drawn. False means nothing is visible; the
// source is then unchanged and the caller skips drawing.
bool CairoCanvas::setImageSource(const ui::Paint& paint, const cairo_matrix_t& ctm,
                                 const cairo_matrix_t& deviceToPaint, double x0, double y0,
                                 double x1, double y1)
{
    PixelArea area;
    if (!pixelArea(ctm, x0, y0, x1, y1, area))
        return false;
    cairo_pattern_t* pattern = paintPattern(paint, deviceToPaint, area);
    cairo_set_source(cr_, pattern);
    cairo_pattern_destroy(pattern);
    return true;
}

// Draws a gradient shape as one image seen through one mask, both the size of its visible part.
// The path survives on either branch, so a fill can be followed by a stroke.
void CairoCanvas::paintThroughMask(Operation operation, const ui::Paint& paint,
                                   const cairo_matrix_t& deviceToPaint)
{
    const bool isStroke = operation == Operation::Stroke;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (isStroke)
        cairo_stroke_extents(cr_, &x0, &y0, &x1, &y1);
    else
        cairo_fill_extents(cr_, &x0, &y0, &x1, &y1);
    cairo_matrix_t ctm;
    cairo_get_matrix(cr_, &ctm);
    PixelArea area;
    if (!pixelArea(ctm, x0, y0, x1, y1, area))
        return;
    const size_t count = size_t(area.width) * size_t(area.height);
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, area.width);
    if (count > kScratchPixels) {
        // Too big for the shared memory: the image as the source of the operation itself.
        cairo_pattern_t* pattern = paintPattern(paint, deviceToPaint, area);
        cairo_set_source(cr_, pattern);
        cairo_pattern_destroy(pattern);
        if (isStroke)
            cairo_stroke_preserve(cr_);
        else
            cairo_fill_preserve(cr_);
        return;
    }

    // The shape's coverage, drawn alone with the same rasteriser and settings.
    const size_t maskBytes = size_t(stride) * size_t(area.height);
    std::vector<unsigned char>& memory = scratch().mask;
    if (memory.size() < maskBytes)
        memory.resize(maskBytes);
    // The memory still holds the previous shape, and drawing adds to what is there. Only the bytes
    // in use are cleared.
    std::memset(memory.data(), 0, maskBytes);
    cairo_surface_t* mask = cairo_image_surface_create_for_data(memory.data(), CAIRO_FORMAT_A8,
                                                                area.width, area.height, stride);
    cairo_path_t* path = cairo_copy_path(cr_);
    drawCoverage(cr_, path, isStroke, area.userToPixel, area.left, area.top, mask);
    cairo_path_destroy(path);

    // The paint's colours through the coverage: one composite for the whole shape.
    cairo_pattern_t* source = paintPattern(paint, deviceToPaint, area);
    // Outside the mask nothing may be painted, hence no extension; the paint itself is padded.
    cairo_pattern_t* maskPattern = pixelPattern(mask, area, CAIRO_EXTEND_NONE);
    cairo_surface_destroy(mask);
    cairo_set_source(cr_, source);
    cairo_pattern_destroy(source);
    // cairo_mask() leaves the path alone and still obeys the clip.
    cairo_mask(cr_, maskPattern);
    cairo_pattern_destroy(maskPattern);
}

void CairoCanvas::releaseSource()
{
    // Drops the last reference to an image in the shared memory before it is drawn over.
    if (scratchInUse_) {
        // Any plain colour would do, as each paint sets its own source first. Releasing straight
        // after drawing also keeps a later save() from storing a second reference to the shared
        // image.
        cairo_set_source_rgb(cr_, 0.0, 0.0, 0.0);
        scratchInUse_ = false;
    }
}

// Sets the source for a fill, stroke or text. The box matters only to paints rendered as images;
// colours and Cairo gradients ignore it. False comes only from such an image having no visible
// area.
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
    // Also where paints from a degenerate state end up, through the zeroed matrix of
    // withTransform().
    if (cairo_matrix_invert(&deviceToPaint) != CAIRO_STATUS_SUCCESS) {
        const ui::Color& c = paint.inner; // a paint made under a zero scale: no geometry left
        cairo_set_source_rgba(cr_, clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(c.a));
        return true;
    }
    if (rendersAsImage(style))
        return setImageSource(paint, ctm, deviceToPaint, x0, y0, x1, y1);

    cairo_pattern_t* pattern = nullptr;
    if (paint.kind == ui::Paint::Kind::Linear) {
        double ex = paint.x1, ey = paint.y1;
        if (std::hypot(ex - double(paint.x0), ey - double(paint.y0)) < 1e-6)
            ey = double(paint.y0) + 1e-6; // no length: start colour above, end colour below
        pattern = cairo_pattern_create_linear(paint.x0, paint.y0, ex, ey);
    } else {
        // Both circles share a centre, and the outer is kept larger than the inner: radii 10 and
        // 10 become 10 and 10.000001, a hard edge instead of a gradient with no width.
        const double r0 = std::max(double(paint.r0), 0.0);
        const double r1 = std::max(double(paint.r1), r0 + 1e-6);
        pattern = cairo_pattern_create_radial(paint.x0, paint.y0, r0, paint.x0, paint.y0, r1);
    }
    cairo_matrix_t userToPaint;
    cairo_matrix_multiply(&userToPaint, &ctm, &deviceToPaint);
    addStop(pattern, 0.0, paint.inner);
    addStop(pattern, 1.0, paint.outer);
    // Carries the end colours on past the gradient's ends, as the rendered images do at their
    // borders.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_matrix(pattern, &userToPaint);
    cairo_set_source(cr_, pattern);
    cairo_pattern_destroy(pattern);
    return true;
}

// Draws the path through a coverage mask kept from earlier frames, making the mask on a miss. True
// means the operation is finished, even if nothing was visible; false means nothing was drawn and
// paintPath() must try another route. The line settings must already be on cr_, because the key
// reads them from there.
bool CairoCanvas::paintCached(Operation operation, const Style& style)
{
    const bool isStroke = operation == Operation::Stroke;
    cairo_matrix_t deviceToPaint;
    if (style.isPaint) {
        deviceToPaint = matrixOf(style.paint.xform);
        if (cairo_matrix_invert(&deviceToPaint) != CAIRO_STATUS_SUCCESS)
            return false; // no geometry left: setSource() draws it plain
    }
    cairo_matrix_t ctm;
    cairo_get_matrix(cr_, &ctm);
    PixelArea area;
    pixelMapping(ctm, area);

    // The key: the settings the coverage depends on, then the path in pixels from an anchor
    // at its first point, so a shape drawn again at the same place finds its mask.
    cairo_path_t* path = cairo_copy_path(cr_);
    if (path->status != CAIRO_STATUS_SUCCESS || path->num_data == 0) {
        cairo_path_destroy(path);
        return false;
    }
    // The matrix's linear part is in the key, but its translation is not: position enters only
    // through the points, relative to the anchor.
    key_.assign({double(operation), double(cairo_get_antialias(cr_)), cairo_get_tolerance(cr_),
                 ctm.xx, ctm.yx, ctm.xy, ctm.yy});
    if (isStroke)
        key_.insert(key_.end(), {cairo_get_line_width(cr_), double(cairo_get_line_cap(cr_)),
                                 double(cairo_get_line_join(cr_)), cairo_get_miter_limit(cr_)});
    else
        key_.push_back(double(cairo_get_fill_rule(cr_)));
    bool boxes = true; // only lines along the pixel axes
    double anchorX = 0.0, anchorY = 0.0, lastX = 0.0, lastY = 0.0, startX = 0.0, startY = 0.0;
    bool anchored = false;
    // Compares pixel positions exactly, so even a slight slant counts as not a box.
    auto alongAnAxis = [&](double x, double y) { return x == lastX || y == lastY; };
    // Each element is a header followed by its points, and header.length counts the header too.
    // Hence k starts at 1 and a close-path element has no points.
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t& element = path->data[i];
        key_.push_back(double(element.header.type));
        if (element.header.type == CAIRO_PATH_CURVE_TO)
            boxes = false;
        else if (element.header.type == CAIRO_PATH_CLOSE_PATH && !alongAnAxis(startX, startY))
            boxes = false;
        for (int k = 1; k < element.header.length; ++k) {
            double x = path->data[i + k].point.x, y = path->data[i + k].point.y;
            cairo_matrix_transform_point(&area.userToPixel, &x, &y);
            if (!anchored) {
                // Rounding down leaves the fraction in the key. A first point at x = 12.25 gives
                // anchor 12 and entry 0.25; moved 3 pixels to 15.25 it gives the same entry and
                // finds the same mask. Moved by half a pixel it gives 0.75 and needs a new one,
                // since its edges are shaded differently.
                anchorX = std::floor(x);
                anchorY = std::floor(y);
                // A point that is not finite cannot be the anchor, so the next one is tried; with
                // no finite point the shape is not cached.
                anchored = std::isfinite(anchorX) && std::isfinite(anchorY);
            }
            if (element.header.type == CAIRO_PATH_LINE_TO && !alongAnAxis(x, y))
                boxes = false;
            // Remembered because a close-path element draws a line back to here without naming the
            // point.
            if (element.header.type == CAIRO_PATH_MOVE_TO)
                startX = x, startY = y;
            lastX = x, lastY = y;
            key_.push_back(x - anchorX);
            key_.push_back(y - anchorY);
        }
    }
    // Cairo fills boxes of one colour without rasterising anything.
    if (!anchored || (!isStroke && !style.isPaint && boxes)) {
        cairo_path_destroy(path);
        return false;
    }

    CoverageCache::Mask mask = coverageCache().find(key_);
    if (!mask.surface) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (isStroke)
            cairo_stroke_extents(cr_, &x0, &y0, &x1, &y1);
        else
            cairo_fill_extents(cr_, &x0, &y0, &x1, &y1);
        // Measured without the clip, so that the stored mask holds the whole shape and can be
        // reused when the clip changes. Copying area supplies the mapping pixelBounds() needs.
        PixelArea shape = area;
        // A large shape of one colour: Cairo's spans, long and cheap there, cost less than
        // compositing a colour through every pixel of the mask.
        const size_t limit = style.isPaint ? kMaxCachedPixels : kMaxCachedColourPixels;
        if (!pixelBounds(x0, y0, x1, y1, shape) ||
            size_t(shape.width) * size_t(shape.height) > limit) {
            cairo_path_destroy(path);
            return false;
        }
        mask.surface = cairo_image_surface_create(CAIRO_FORMAT_A8, shape.width, shape.height);
        drawCoverage(cr_, path, isStroke, area.userToPixel, shape.left, shape.top, mask.surface);
        // Stored relative to the anchor so the mask can move with the shape. A stroke starting
        // left of its first point may have anchor 12 and left 11, so dx is -1; found again at
        // anchor 15, it is placed at 14.
        mask.dx = shape.left - int(anchorX);
        mask.dy = shape.top - int(anchorY);
        // The surface is not destroyed here after being handed over, yet it is still used below,
        // so the cache must keep the entry just inserted alive.
        coverageCache().insert(key_, mask);
    }
    cairo_path_destroy(path);

    // The colour through the mask, where the clip lets it through.
    PixelArea shape = area;
    shape.left = int(anchorX) + mask.dx;
    shape.top = int(anchorY) + mask.dy;
    shape.width = cairo_image_surface_get_width(mask.surface);
    shape.height = cairo_image_surface_get_height(mask.surface);
    // A paint costs work per pixel, so only the overlap of mask and clip is rendered. A plain
    // colour needs no such limit.
    if (style.isPaint) {
        double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
        cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
        PixelArea visible = area;
        if (!pixelBounds(cx0, cy0, cx1, cy1, visible))
            return true;
        // The far edges must be computed before left and top are overwritten, or the widths would
        // be measured from the wrong side.
        const int right = std::min(visible.left + visible.width, shape.left + shape.width);
        const int bottom = std::min(visible.top + visible.height, shape.top + shape.height);
        visible.left = std::max(visible.left, shape.left);
        visible.top = std::max(visible.top, shape.top);
        visible.width = right - visible.left;
        visible.height = bottom - visible.top;
        if (visible.width <= 0 || visible.height <= 0)
            return true;
        cairo_pattern_t* source = paintPattern(style.paint, deviceToPaint, visible);
        cairo_set_source(cr_, source);
        cairo_pattern_destroy(source);
    } else {
        const ui::Color& c = style.color;
        cairo_set_source_rgba(cr_, clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(c.a));
    }
    // The mask is placed by its own full rectangle, even when the paint image covers only a part
    // of it.
    cairo_pattern_t* maskPattern = pixelPattern(mask.surface, shape, CAIRO_EXTEND_NONE);
    cairo_mask(cr_, maskPattern);
    cairo_pattern_destroy(maskPattern);
    return true;
}

// Tries the routes from cheapest to most general and keeps the path throughout, until beginPath()
// clears it.
void CairoCanvas::paintPath(Operation operation)
{
    const State& s = state();
    if (s.degenerate)
        return;
    const bool isStroke = operation == Operation::Stroke;
    const Style& style = isStroke ? s.stroke : s.fill;
    if (isStroke) {
        // These settings have to reach cr_ before anything else: the cache key, the stroke extents
        // and drawCoverage() all read them back.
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
    if (targetIsImage() && paintCached(operation, style)) {
        releaseSource();
        return;
    }
    if (rendersAsImage(style) && targetIsImage()) {
        // A paint made under a zero scale has no geometry left: setSource() draws it plain.
        cairo_matrix_t deviceToPaint = matrixOf(style.paint.xform);
        if (cairo_matrix_invert(&deviceToPaint) == CAIRO_STATUS_SUCCESS) {
            paintThroughMask(operation, style.paint, deviceToPaint);
            releaseSource();
            return;
        }
    }
    // Left at zero for styles that do not become images, as setSource() does not look at the box
    // then.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (rendersAsImage(style)) {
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
    releaseSource();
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
    // Only the built-in font can be found; fonts installed on the system are not searched.
    return canvas::findBuiltInFont(name);
}

void CairoCanvas::fontFaceId(ui::FontId font)
{
    // Any id is accepted here, but layOut() lays out text for id 0 alone.
    state().font = font;
}

void CairoCanvas::fontSize(float size)
{
    state().setFontSize(size);
}

void CairoCanvas::textLetterSpacing(float spacing)
{
    state().setLetterSpacing(spacing);
}

void CairoCanvas::textAlign(int align)
{
    state().align = align;
}

// Turns the string into glyphs_ on a baseline at 0 and reports the line's measures. It also leaves
// the font and size set on cr_, which inkExtents() and the drawing rely on. On failure glyphs_ is
// empty and line is untouched.
bool CairoCanvas::layOut(const char* string, const char* end, Line& line)
{
    glyphs_.clear();
    const State& s = state();
    const BuiltInFont& font = builtInFont();
    if (s.degenerate || s.font != 0 || !font.face || s.fontSize <= 0.0f || !string)
        return false;

    cairo_matrix_t ctm;
    cairo_get_matrix(cr_, &ctm);
    // The average length of the two transformed unit vectors, a single scale for a matrix that may
    // stretch unevenly: scale(2, 4) gives 3.
    const double pixels = 0.5 * (std::hypot(ctm.xx, ctm.yx) + std::hypot(ctm.xy, ctm.yy));
    canvas::LinePen pen(s.fontSize, {font.unitsPerEm, font.ascender, font.descender},
                        s.letterSpacing, pixels);
    cairo_set_font_face(cr_, font.face);
    // Cairo wants the em size, whereas the canvas size is the ascender-to-descender height. With
    // the default metrics that height is 1901 + 483 = 2384 units, so size 23.84 means an em of
    // 20.48.
    cairo_set_font_size(cr_, pen.line().emSize);

    // Cairo serialises use of the FreeType face through this lock.
    cairo_scaled_font_t* scaled = cairo_get_scaled_font(cr_);
    // The scaled font belongs to cr_ and is not destroyed here, but a successful lock must be
    // matched by the unlock below.
    FT_Face face = cairo_ft_scaled_font_lock_face(scaled);
    if (!face)
        return false;
    const bool kerning = FT_HAS_KERNING(face);
    FT_UInt previous = 0;
    canvas::forEachCodePoint(string, end, [&](uint32_t codePoint) {
        // A character the font lacks gives glyph 0, the missing-glyph shape, and still advances
        // the pen.
        const FT_UInt glyph = FT_Get_Char_Index(face, codePoint);
        FT_Vector kern{0, 0};
        // The first glyph has no predecessor, so it is not kerned.
        if (kerning && !pen.atStart())
            FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNSCALED, &kern);
        FT_Fixed advance = 0;
        // Unscaled like the kerning, so both reach the pen in font units; should the call fail,
        // the advance stays 0.
        FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &advance);
        glyphs_.push_back({glyph, pen.place(double(kern.x), double(advance)), 0.0});
        previous = glyph;
    });
    // Unlocked before any further Cairo call on this font, which could otherwise deadlock.
    cairo_ft_scaled_font_unlock_face(scaled);
    line = pen.line();
    return true;
}

// The box actually inked, in user space. Needs at least one glyph, as it reads the front one.
// False means no ink, as for a string of spaces.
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

// Adds to x but overwrites y, so it may run only once after each layOut(); a second call would
// shift the line again.
void CairoCanvas::placeGlyphs(const canvas::LineOrigin& origin)
{
    for (cairo_glyph_t& g : glyphs_) {
        g.x += origin.x;
        g.y = origin.baseline;
    }
}

// Returns where the pen stops after alignment, so that calls can be chained, or x unchanged if the
// text cannot be laid out.
float CairoCanvas::text(float x, float y, const char* string, const char* end)
{
    Line line;
    if (!layOut(string, end, line))
        return x;
    const canvas::LineOrigin origin = canvas::alignedOrigin(state().align, x, y, line);
    placeGlyphs(origin);
    if (!glyphs_.empty()) {
        const Style& style = state().fill;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // Measuring the ink is worth its cost only when a paint image has to be sized.
        if (rendersAsImage(style))
            inkExtents(x0, y0, x1, y1);
        if (setSource(style, x0, y0, x1, y1))
            cairo_show_glyphs(cr_, glyphs_.data(), int(glyphs_.size()));
        releaseSource();
    }
    return float(origin.x + line.advance);
}

// Returns the advance and, if bounds is given, fills it as left, top, right, bottom. Text that
// cannot be laid out gives 0 and an empty box at (x, y).
float CairoCanvas::textBounds(float x, float y, const char* string, const char* end, float* bounds)
{
    Line line;
    if (!layOut(string, end, line)) {
        if (bounds)
            bounds[0] = bounds[2] = x, bounds[1] = bounds[3] = y;
        return 0.0f;
    }
    const canvas::LineOrigin origin = canvas::alignedOrigin(state().align, x, y, line);
    if (bounds) {
        canvas::lineBounds(origin, line, bounds);
        // Glyphs may reach past the pen's extent.
        placeGlyphs(origin);
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (!glyphs_.empty() && inkExtents(x0, y0, x1, y1)) {
            // Widens sideways only: top and bottom keep the values from lineBounds(), so they do
            // not depend on which letters the text contains.
            bounds[0] = float(std::min(origin.x, x0));
            bounds[2] = float(std::max(origin.x + line.advance, x1));
        }
    }
    return float(line.advance);
}

} // namespace kit::cairo
