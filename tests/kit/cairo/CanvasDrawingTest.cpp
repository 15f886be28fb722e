// Shapes, paints, clipping and state of the Cairo canvas, judged by the pixels they leave.
#include "CanvasProbe.h"

#include "kit/cairo/CairoCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace canvastest;
using kit::cairo::CairoCanvas;
using kit::ui::Canvas;
using kit::ui::LineCap;
using kit::ui::Paint;
using kit::ui::Winding;

namespace {

constexpr float kPi = 3.14159265f;
constexpr Color kRed{1.0f, 0.0f, 0.0f, 1.0f};
constexpr Color kBlue{0.0f, 0.0f, 1.0f, 1.0f};
constexpr Color kClear{0.0f, 0.0f, 0.0f, 0.0f};
constexpr Color kHalfway{0.5f, 0.0f, 0.5f, 1.0f};
// A pixel centre 0.5 short of the middle of a gradient 20 long.
constexpr Color kNearlyHalfway{0.525f, 0.0f, 0.475f, 1.0f};

// One pixel and the colour it should have. Pixel x covers x to x + 1, so its centre lies at x +
// 0.5; the expected values below depend on that half.
struct Probe {
    int x, y;
    Color expected;
};

// The name labels failures and also becomes part of the saved picture's name, so two cases with
// the same name would share one picture.
struct DrawCase {
    const char* name;
    std::function<void(Canvas&)> draw;
    std::vector<Probe> probes;
};

// Gives each case a new image, so colours, paths and transforms cannot leak from one case into the
// next. The picture is saved before the probes are checked, and a failed probe does not stop the
// remaining ones.
void checkCases(const std::vector<DrawCase>& cases, int width, int height)
{
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        ImageCanvas image(width, height);
        c.draw(image.canvas());
        savePicture(image, std::string("canvas_") + c.name);
        for (const Probe& p : c.probes)
            EXPECT_TRUE(pixelIs(image, p.x, p.y, p.expected));
    }
}

TEST(CairoCanvas, ShapesFillAndStrokeWhereExpected)
{
    checkCases(
        {
            {"rect",
             [](Canvas& c) {
                 c.fillColor(kRed);
                 // Covers columns 20 to 59 and rows 30 to 49. The probes sit on both sides of
                 // these limits, so a shift by one pixel or a blurred edge is noticed.
                 c.rect(20, 30, 40, 20);
                 c.fill();
             },
             {{20, 30, kRed},
              {59, 49, kRed},
              {60, 40, kClear},
              {40, 50, kClear},
              {19, 40, kClear},
              {40, 29, kClear}}},
            {"rounded_rect",
             [](Canvas& c) {
                 c.fillColor(kRed);
                 // The corner at (20, 20) is cut away by the radius of 10, while the top edge is
                 // straight again from x = 30, which makes pixel 31 red.
                 c.roundedRect(20, 20, 60, 40, 10);
                 c.fill();
             },
             {{20, 20, kClear}, {79, 59, kClear}, {31, 20, kRed}, {20, 40, kRed}, {50, 40, kRed}}},
            // A radius beyond half the shorter side makes a stadium, not a bulging shape.
            {"rounded_rect_radius_clamped",
             [](Canvas& c) {
                 c.fillColor(kRed);
                 // The radius of 50 is cut to 10, half of the height, which leaves round ends
                 // centred at x = 30 and x = 70. The probes at (50, 37) and (16, 50) would catch a
                 // shape that swells beyond its rectangle.
                 c.roundedRect(20, 40, 60, 20, 50);
                 c.fill();
             },
             {{21, 41, kClear},
              {50, 40, kRed},
              {21, 50, kRed},
              {78, 50, kRed},
              {50, 37, kClear},
              {16, 50, kClear}}},
            {"circle",
             [](Canvas& c) {
                 c.fillColor(kRed);
                 // Pixel (32, 32) lies within the circle's bounding square, but its centre is 17.5
                 // away on both axes, about 24.7 from the middle and so outside the radius of 20.
                 c.circle(50, 50, 20);
                 c.fill();
             },
             {{50, 50, kRed}, {50, 31, kRed}, {32, 32, kClear}, {50, 71, kClear}}},
            // fill() keeps the path, so the same outline can be stroked after.
            {"fill_then_stroke",
             [](Canvas& c) {
                 c.rect(20, 20, 60, 60);
                 c.fillColor(kRed);
                 c.fill();
                 c.strokeColor(kBlue);
                 // The stroke lies half on each side of the outline: a width of 4 around x = 20
                 // covers pixels 18 to 21, painting over the outer two columns of the red fill.
                 c.strokeWidth(4);
                 c.stroke();
             },
             {{50, 50, kRed}, {18, 50, kBlue}, {21, 50, kBlue}, {22, 50, kRed}, {17, 50, kClear}}},
            {"line_caps",
             [](Canvas& c) {
                 // No cap is set for the first line, so it tests the default, which stops at x =
                 // 60. The round cap reaches 3 further, half the width, and lights pixel 61.
                 c.strokeColor(kBlue);
                 c.strokeWidth(6);
                 c.moveTo(20, 30);
                 c.lineTo(60, 30);
                 c.stroke();
                 // Without a new path the second stroke would draw the first line again, this time
                 // with round caps, and pixel (61, 30) would turn blue.
                 c.beginPath();
                 c.lineCap(LineCap::Round);
                 c.moveTo(20, 70);
                 c.lineTo(60, 70);
                 c.stroke();
             },
             {{40, 30, kBlue},
              {40, 27, kBlue},
              {40, 33, kClear},
              {61, 30, kClear},
              {61, 70, kBlue},
              {18, 70, kBlue}}},
            // Non-zero filling with every shape running the same way round: overlaps add up
            // instead of cancelling.
            {"overlapping_shapes_fill_as_one",
             [](Canvas& c) {
                 c.fillColor(kRed);
                 // Pixel (40, 50) is in both the circle and the rectangle, and (50, 45) in both
                 // the circle and the rounded rectangle. Were one of the shapes to run the other
                 // way round, its overlap would cancel to a hole.
                 c.circle(40, 50, 15);
                 c.rect(30, 40, 20, 20);
                 c.roundedRect(45, 35, 30, 30, 5);
                 c.fill();
             },
             {{40, 50, kRed}, {50, 45, kRed}, {70, 60, kRed}}},
            {"arc_joins_the_current_point",
             [](Canvas& c) {
                 c.strokeColor(kBlue);
                 c.strokeWidth(4);
                 c.moveTo(10, 90);
                 // The arc starts at (70, 50), so the joining line runs there from (10, 90) and
                 // passes (40, 70), the first probe.
                 c.arc(50, 50, 20, 0, kPi / 2, Winding::Clockwise);
                 c.stroke();
             },
             {{40, 70, kBlue}, {70, 50, kBlue}}},
            {"circle_starts_its_own_subpath",
             [](Canvas& c) {
                 c.strokeColor(kBlue);
                 c.strokeWidth(4);
                 c.moveTo(10, 10);
                 c.circle(60, 60, 10);
                 c.stroke();
             },
             {{35, 35, kClear}, {70, 60, kBlue}}},
            {"begin_path_forgets_the_old_path",
             [](Canvas& c) {
                 c.fillColor(kRed);
                 c.rect(0, 0, 20, 20);
                 c.beginPath();
                 c.rect(50, 50, 20, 20);
                 c.fill();
             },
             {{10, 10, kClear}, {60, 60, kRed}}},
        },
        100, 100);
}

// Angles in degrees for readability; the stroke is probed on the circle at other angles.
struct ArcCase {
    // The angles in lit must fall on the stroke and those in dark must miss it.
    const char* name;
    float start, end;
    Winding direction;
    std::vector<float> lit, dark;
};

TEST(CairoCanvas, ArcsRunTheirDirectionFromStartToEnd)
{
    // An end that lies behind the start in the given direction is reached by going round:
    // clockwise from 90 to 0 runs on to 360 and passes 180, 270 and 315. The knob track sweeps 270
    // degrees and leaves the gap from 45 to 135 at the bottom. Five full turns draw one circle,
    // but equal angles draw nothing instead of a full turn.
    const std::vector<ArcCase> cases = {
        // y grows downwards: clockwise from 0° (right) reaches 90° at the bottom.
        {"clockwise_quarter", 0, 90, Winding::Clockwise, {10, 45, 80}, {-45, 180, 270}},
        {"counter_clockwise_long_way", 0, 90, Winding::CounterClockwise, {-45, -90, -180}, {45}},
        {"counter_clockwise_quarter", 90, 0, Winding::CounterClockwise, {45}, {-90, 180}},
        {"clockwise_end_before_start_wraps", 90, 0, Winding::Clockwise, {180, 270, 315}, {45}},
        {"knob_track", 135, 405, Winding::Clockwise, {140, 270, 400}, {90}},
        {"more_than_a_turn_is_a_circle", 0, 1800, Winding::Clockwise, {45, 135, 225, 315}, {}},
        {"equal_angles_draw_nothing", 30, 30, Winding::Clockwise, {}, {30, 90, 210}},
    };
    for (const ArcCase& c : cases) {
        SCOPED_TRACE(c.name);
        ImageCanvas image(100, 100);
        Canvas& canvas = image.canvas();
        canvas.strokeColor(kBlue);
        canvas.strokeWidth(4);
        canvas.arc(50, 50, 30, c.start * kPi / 180, c.end * kPi / 180, c.direction);
        canvas.stroke();
        savePicture(image, std::string("arc_") + c.name);
        // Gives one coordinate of the pixel under an angle on the circle: at 45 degrees 50 + 30 *
        // 0.707 is 71.2, so pixel 71. The function pointer type picks the float overload of
        // std::cos and std::sin.
        auto at = [](float degrees, float (*f)(float)) {
            return int(std::floor(50.0f + 30.0f * f(degrees * kPi / 180)));
        };
        // The pixel is found by rounding down, so its centre can lie a little off the middle of
        // the stroke. Strong coverage is enough here, while a dark pixel must be fully empty.
        for (float a : c.lit)
            EXPECT_GT(image.pixel(at(a, std::cos), at(a, std::sin)).a, 200) << a << "°";
        for (float a : c.dark)
            EXPECT_EQ(image.pixel(at(a, std::cos), at(a, std::sin)).a, 0) << a << "°";
    }
}

TEST(CairoCanvas, GradientsReachTheirColoursAtTheirEnds)
{
    checkCases(
        {
            {"linear",
             [](Canvas& c) {
                 // Outside 20 to 80 the end colours carry on. Pixel 49 has its centre at 49.5,
                 // which is 29.5 / 60 or 0.49 of the way, near enough to half.
                 c.fillPaint(c.linearGradient(20, 0, 80, 0, kRed, kBlue));
                 c.rect(0, 0, 100, 10);
                 c.fill();
             },
             {{5, 5, kRed}, {19, 5, kRed}, {80, 5, kBlue}, {95, 5, kBlue}, {49, 5, kHalfway}}},
            {"radial",
             [](Canvas& c) {
                 // The mix runs from radius 10 to radius 30. Pixel (69, 50) is about 19.5 from the
                 // centre, so (19.5 - 10) / 20 = 0.475 of the way to blue.
                 c.fillPaint(c.radialGradient(50, 50, 10, 30, kRed, kBlue));
                 c.rect(0, 0, 100, 100);
                 c.fill();
             },
             {{50, 50, kRed},
              {56, 50, kRed},
              {50, 40, kRed},
              {85, 50, kBlue},
              {10, 10, kBlue},
              {69, 50, kNearlyHalfway}}},
            {"stroke_with_a_gradient",
             [](Canvas& c) {
                 c.strokePaint(c.linearGradient(20, 0, 80, 0, kRed, kBlue));
                 c.strokeWidth(4);
                 c.moveTo(0, 50);
                 c.lineTo(100, 50);
                 c.stroke();
             },
             {{5, 50, kRed}, {95, 50, kBlue}, {49, 50, kHalfway}, {49, 45, kClear}}},
            // A paint keeps the transform it was made in; the one at fill time does not move it.
            {"paint_made_under_a_transform",
             [](Canvas& c) {
                 c.save();
                 c.translate(40, 0);
                 c.scale(2, 1);
                 // Under this transform 0 to 10 becomes 40 to 60 on the picture. The restore comes
                 // before the paint is used, so the probes pass only if the paint has remembered
                 // where it was made.
                 const Paint paint = c.linearGradient(0, 0, 10, 0, kRed, kBlue);
                 c.restore();
                 c.fillPaint(paint);
                 c.rect(0, 0, 100, 10);
                 c.fill();
             },
             {{35, 5, kRed}, {65, 5, kBlue}, {49, 5, kNearlyHalfway}}},
            {"paint_used_under_another_transform",
             [](Canvas& c) {
                 const Paint paint = c.linearGradient(40, 0, 60, 0, kRed, kBlue);
                 c.translate(30, 0);
                 c.scale(0.5f, 1);
                 c.fillPaint(paint);
                 // The transform puts this rectangle at 0 to 100 on the picture. A gradient that
                 // moved along with it would run from 50 to 60, and pixel 49 would be plain red.
                 c.rect(-60, 0, 200, 10);
                 c.fill();
             },
             {{35, 5, kRed}, {65, 5, kBlue}, {49, 5, kNearlyHalfway}}},
        },
        100, 100);
}

TEST(CairoCanvas, ScissorsIntersectInTheCurrentTransformAndRestore)
{
    ImageCanvas image(100, 100);
    Canvas& c = image.canvas();
    c.intersectScissor(10, 10, 50, 50);
    c.save();
    c.translate(20, 20);
    c.intersectScissor(10, 10, 50, 50); // 30 to 80 on the picture
    c.fillColor(kRed);
    // Much larger than the picture even after the translation, so the edges seen in the probes
    // come from the scissors.
    c.rect(-100, -100, 300, 300);
    c.fill();
    EXPECT_TRUE(pixelIs(image, 30, 30, kRed));
    EXPECT_TRUE(pixelIs(image, 59, 59, kRed));
    // The two scissors, 10 to 60 and 30 to 80, share 30 to 60. The first two pixels lie just
    // outside that area, (65, 65) is in the second scissor alone and (15, 15) in the first alone.
    for (auto [x, y] : {std::pair{29, 45}, {45, 60}, {65, 65}, {15, 15}})
        EXPECT_TRUE(pixelIs(image, x, y, kClear));

    c.restore(); // back to the first scissor alone
    c.beginPath();
    c.fillColor(kBlue);
    c.rect(0, 0, 100, 100);
    c.fill();
    savePicture(image, "canvas_scissor");
    EXPECT_TRUE(pixelIs(image, 15, 15, kBlue));
    EXPECT_TRUE(pixelIs(image, 45, 45, kBlue));
    EXPECT_TRUE(pixelIs(image, 65, 65, kClear));
}

TEST(CairoCanvas, ScissorKeepsThePathBuiltBeforeIt)
{
    ImageCanvas image(100, 100);
    Canvas& c = image.canvas();
    c.fillColor(kRed);
    // Still unfilled when the scissor arrives. If the path were lost, pixel 25 would stay clear;
    // if the scissor were ignored, pixel 75 would be red.
    c.rect(0, 0, 100, 100);
    c.intersectScissor(0, 0, 50, 100);
    c.fill();
    EXPECT_TRUE(pixelIs(image, 25, 50, kRed));
    EXPECT_TRUE(pixelIs(image, 75, 50, kClear));
}

TEST(CairoCanvas, RestoreBringsBackStylesAndTransform)
{
    ImageCanvas image(100, 100);
    Canvas& c = image.canvas();
    c.restore(); // unmatched: ignored
    c.fillColor(kRed);
    c.strokeColor(kRed);
    c.strokeWidth(2);
    c.save();
    // Everything changed from here to the restore must be undone. A translation left behind would
    // move the rectangle onto pixel (70, 20), and a width of 10 would reach row 63.
    c.fillColor(kBlue);
    c.strokeColor(kBlue);
    c.strokeWidth(10);
    c.translate(50, 0);
    c.lineCap(LineCap::Round);
    c.restore();
    c.rect(10, 10, 20, 20);
    c.fill();
    c.beginPath();
    c.moveTo(10, 60);
    c.lineTo(40, 60);
    c.stroke();
    EXPECT_TRUE(pixelIs(image, 20, 20, kRed));
    EXPECT_TRUE(pixelIs(image, 70, 20, kClear));
    EXPECT_TRUE(pixelIs(image, 20, 60, kRed));
    EXPECT_TRUE(pixelIs(image, 20, 63, kClear)); // width 2, not 10
    EXPECT_TRUE(pixelIs(image, 41, 60, kClear)); // butt cap, not round
}

// The mix of the box gradient measured on a line of pixels across one edge: from outer (0)
// to inner (1) colour, it must rise steadily, be half way on the edge and reach the colours
// half a feather either side.
struct BoxCase {
    const char* name;
    // Enlarges box and feather together; line, from, to and edge are given in pixels after
    // scaling.
    float scale;
    // Pixel row or column, and a pixel range running from outside to inside.
    bool alongX;
    // The end of the range is left out, and from may be the larger one: the bottom edge is walked
    // upwards from 135 to 106.
    int line, from, to;
    double edge; // where the edge lies on the line, in pixels
};

TEST(CairoCanvas, BoxGradientFallsOffAcrossTheEdge)
{
    constexpr float kFeather = 20.0f;
    // The box spans x 40 to 160 and y 40 to 120. Row 80 and column 100 cross its edges in the
    // middle, away from the rounded corners. At scale 2 the left edge moves to 80 and the feather
    // becomes 40 pixels wide.
    const std::vector<BoxCase> cases = {
        {"left_edge", 1.0f, true, 80, 20, 60, 40.0},
        {"bottom_edge", 1.0f, false, 100, 135, 105, 120.0},
        {"left_edge_scaled", 2.0f, true, 160, 50, 110, 80.0},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        ImageCanvas image(int(200 * c.scale), int(160 * c.scale));
        Canvas& canvas = image.canvas();
        canvas.scale(c.scale, c.scale);
        // White inside and black outside let the red channel be read directly as the mix, from 0
        // to 255.
        canvas.fillPaint(
            canvas.boxGradient(40, 40, 120, 80, 10, kFeather, {1, 1, 1, 1}, {0, 0, 0, 1}));
        canvas.rect(0, 0, 200, 160);
        canvas.fill();
        savePicture(image, std::string("box_gradient_") + c.name);

        const int step = c.to > c.from ? 1 : -1;
        const double halfFeather = 0.5 * double(kFeather) * double(c.scale);
        // Below the smallest pixel value, so the first comparison holds even for black.
        int previous = -1;
        for (int i = c.from; i != c.to; i += step) {
            const int value = c.alongX ? image.pixel(i, c.line).r : image.pixel(c.line, i).r;
            EXPECT_GE(value, previous) << "at " << i;
            previous = value;
            // How far inside the edge this pixel's centre lies.
            const double inside = (i + 0.5 - c.edge) * step;
            if (inside <= -halfFeather) {
                EXPECT_EQ(value, 0) << "at " << i;
            } else if (inside >= halfFeather) {
                EXPECT_EQ(value, 255) << "at " << i;
            } else if (std::fabs(inside) <= 0.5) {
                // These pixel centres are half a pixel off the edge, so the mix is not exactly
                // half. The allowance shrinks as the feather widens: 14.75 for a half feather of
                // 10 pixels and about 8.4 for 20.
                EXPECT_NEAR(value, 127.5, 0.5 / halfFeather * 255 + 2) << "at " << i;
            }
        }
    }
}

TEST(CairoCanvas, BoxGradientRoundsItsCornersAndFadesWithoutDarkening)
{
    // A panel shadow: black at 0.6 fading to transparent.
    ImageCanvas image(200, 160);
    Canvas& c = image.canvas();
    c.fillPaint(c.boxGradient(40, 40, 120, 80, 10, 20, {0, 0, 0, 0.6f}, {0, 0, 0, 0}));
    c.rect(0, 0, 200, 160);
    c.fill();
    savePicture(image, "box_gradient_shadow");
    // Half way on the straight edge and on the rounded corner, 10 units from its centre.
    EXPECT_TRUE(pixelIs(image, 40, 80, {0, 0, 0, 0.3f}, 8));
    // The corner's centre is at (50, 50) with a radius of 10. The diagonal point of the arc is at
    // 50 - 7.07 = 42.9, hence pixel 42.
    const int corner = int(50 - 10 / std::sqrt(2.0));
    EXPECT_TRUE(pixelIs(image, corner, corner, {0, 0, 0, 0.3f}, 10));
    EXPECT_TRUE(pixelIs(image, 100, 80, {0, 0, 0, 0.6f}));
    EXPECT_TRUE(pixelIs(image, 5, 5, kClear));
    // The rectangle's own corner lies outside the rounding: lighter than its edges' middles.
    EXPECT_LT(image.pixel(40, 40).a, image.pixel(40, 80).a);
}

TEST(CairoCanvas, HostileInputLeavesTheCanvasUsable)
{
    ImageCanvas image(100, 100);
    Canvas& c = image.canvas();
    c.fillColor(kRed);
    // Brackets the broken transforms: after the matching restore the canvas must draw normally
    // again.
    c.save();
    c.scale(0, 0); // Cairo would refuse every later call
    c.rect(0, 0, 100, 100);
    c.fill();
    c.translate(NAN, 1);
    c.restore();
    EXPECT_TRUE(pixelIs(image, 50, 50, kClear));

    c.beginPath();
    c.strokeColor(kBlue);
    c.strokeWidth(4);
    c.arc(50, 50, 20, 0, 1e30f, Winding::Clockwise); // a circle, at once
    // A radius that is not a number must leave the circle before it intact, which the blue probe
    // at (70, 50) confirms.
    c.arc(50, 50, NAN, 0, 1, Winding::Clockwise);
    c.stroke();
    // Must not clip away what follows: the red square at (80, 80) is drawn after this call and is
    // probed below.
    c.intersectScissor(INFINITY, 0, 1, 1);
    c.fillPaint(c.linearGradient(10, 10, 10, 10, kRed, kBlue)); // no length
    // Equal radii leave no distance to mix over. The box gradient after it has no size, a negative
    // radius and no feather.
    c.fillPaint(c.radialGradient(50, 50, 10, 10, kRed, kBlue));
    c.fillPaint(c.boxGradient(20, 20, 0, 0, -5, 0, kRed, kBlue));
    c.beginPath();
    c.rect(0, 0, 30, 30);
    c.fill();
    c.fillColor(kRed);
    c.beginPath();
    c.rect(80, 80, 10, 10);
    c.fill();
    savePicture(image, "canvas_hostile_input");
    EXPECT_TRUE(pixelIs(image, 70, 50, kBlue));
    EXPECT_TRUE(pixelIs(image, 85, 85, kRed));
    // A Cairo context keeps its first error, so one check at the end covers the calls before it.
    // The cast is needed because context() is reached through the Cairo canvas and not the general
    // interface.
    EXPECT_EQ(cairo_status(static_cast<CairoCanvas&>(c).context()), CAIRO_STATUS_SUCCESS);
}

TEST(CairoCanvas, PngWriting)
{
    ImageCanvas image(8, 8);
    image.clear(kRed);
    EXPECT_TRUE(image.writePng(outputPath("canvas_png").c_str()));
    // A folder that does not exist is reported through the return value, and the image keeps its
    // pixels, as the next probe shows.
    EXPECT_FALSE(image.writePng((outputPath("no-such-folder") + "/x.png").c_str()));
    EXPECT_TRUE(pixelIs(image, 7, 7, kRed));
    EXPECT_TRUE(pixelIs(image, 8, 8, kClear)); // outside
}

} // namespace
