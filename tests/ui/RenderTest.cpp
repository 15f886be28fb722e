// The editor drawn into a picture through the platform's canvas, probed at known layout points.
// The pictures are kept in the build folder for a person to look at.
#include "EditorHarness.h"

#include "PictureCanvas.h"
#include "ui/Layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

using namespace glimmerhorn;
using glimmerhorn::test::Editor;
using Pixel = glimmerhorn::test::ImageCanvas::Pixel;

namespace {

struct Rgb {
    int r, g, b;
};

std::string describe(const Pixel& p)
{
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) +
           ", " + std::to_string(p.a) + ")";
}

// The editor's picture in a window of width × height pixels.
class Picture {
  public:
    Picture(Editor& editor, uint32_t width, uint32_t height, const std::string& name)
        : image_(static_cast<int>(width), static_cast<int>(height)),
          mapping_(layout::windowMapping(width, height))
    {
        editor.ui->windowResized(width, height);
        editor.ui->display(image_.canvas());
        const std::string path = std::string(EDITOR_TEST_OUTPUT_DIR) + "/" + name + ".png";
        EXPECT_TRUE(image_.writePng(path.c_str())) << path;
    }

    Pixel atPixel(int x, int y) const { return image_.pixel(x, y); }
    // The pixel under a layout point.
    Pixel at(float x, float y) const
    {
        return image_.pixel(static_cast<int>(std::floor(mapping_.offsetX + x * mapping_.scale)),
                            static_cast<int>(std::floor(mapping_.offsetY + y * mapping_.scale)));
    }
    // The pixel on a knob's track at an angle in degrees (clockwise from the positive x axis).
    Pixel onTrack(int knob, float degrees) const
    {
        const layout::Point c = layout::knobCentre(knob);
        const float radius = layout::knobTrackRadius(knob);
        const float a = degrees * 3.14159265f / 180.0f;
        return at(c.x + radius * std::cos(a), c.y + radius * std::sin(a));
    }

  private:
    glimmerhorn::test::ImageCanvas image_;
    layout::Mapping mapping_;
};

::testing::AssertionResult near(const Pixel& p, Rgb expected, int tolerance = 12)
{
    if (std::abs(p.r - expected.r) <= tolerance && std::abs(p.g - expected.g) <= tolerance &&
        std::abs(p.b - expected.b) <= tolerance && p.a == 255)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe(p) << " is not near (" << expected.r << ", "
                                         << expected.g << ", " << expected.b << ")";
}

constexpr Rgb kBackground{11, 12, 15};
constexpr Rgb kTrack{40, 44, 52};
constexpr Rgb kOrange{255, 176, 66};
constexpr Rgb kTeal{62, 214, 196};
constexpr Rgb kPeach{244, 186, 146};
constexpr Rgb kSalmon{224, 152, 106};

} // namespace

TEST(EditorRender, WindowSizesAndFixedPoints)
{
    struct Case {
        uint32_t width, height;
        const char* name;
    };
    const Case cases[] = {{760, 672, "editor-1x"},
                          {1520, 1344, "editor-2x"},
                          {1000, 672, "editor-wide"},
                          {760, 900, "editor-tall"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e;
        const Picture picture(e, c.width, c.height, c.name);
        // Our own background everywhere outside the panel, margins included.
        EXPECT_TRUE(near(picture.atPixel(1, 1), kBackground, 1));
        EXPECT_TRUE(
            near(picture.atPixel(static_cast<int>(c.width) - 2, static_cast<int>(c.height) - 2),
                 kBackground, 1));
        // Mid pitch knob's inner cap: between (47, 51, 61) at its top and (66, 70, 82) below.
        EXPECT_TRUE(near(picture.at(380, 160), {59, 63, 74}, 8));
        // The L-R link is on by default: its button is teal, the Mid-Side L one is not.
        EXPECT_TRUE(near(picture.at(380, 322), kTeal, 16));
        EXPECT_LT(picture.at(297.5f, 232).g, 90);
        // Defaults: no pitch arc (the track shows), full-scale volume arc up to 0 dB.
        EXPECT_TRUE(near(picture.onTrack(0, 300), kTrack, 6));
        EXPECT_TRUE(near(picture.onTrack(9, 200), kPeach, 16));
    }

    Editor e;
    const Picture wide(e, 1000, 672, "editor-wide");
    EXPECT_TRUE(near(wide.atPixel(60, 336), kBackground, 0));
    EXPECT_TRUE(near(wide.atPixel(940, 336), kBackground, 0));
}

TEST(EditorRender, ValueArcsFollowTheEdgeCases)
{
    struct Case {
        const char* name;
        std::map<uint32_t, float> values;
        int knob;
        float degrees; // a point on that knob's track
        bool arc;
        Rgb colour;
    };
    const Case cases[] = {
        {"pitch 1250 cents: arc from the top clockwise", {{0, 1250}}, 0, 300, true, kOrange},
        {"pitch -1250 cents: arc from the top anticlockwise", {{0, -1250}}, 0, 240, true, kOrange},
        {"pitch 0.04 cents: no arc", {{0, 0.04f}}, 0, 272, false, kTrack},
        {"Side L pitch 2400: the arc reaches the lower right", {{1, 2400}}, 1, 395, true, kTeal},
        {"volume -60 dB: no arc", {{18, -60}}, 9, 140, false, kTrack},
        {"volume 19 dB fills the track", {{18, 19}}, 9, 400, true, kPeach},
        {"LFO of 0.4 cents is not running: no rate arc", {{15, 0.4f}}, 3, 180, false, kTrack},
        {"a running LFO shows its rate arc", {{15, 100}}, 3, 180, true, kSalmon},
        {"a synced LFO runs at any free rate", {{15, 100}, {6, 0}, {12, 1}}, 3, 180, true, kSalmon},
        {"LFO amount 300 cents: arc to the middle", {{15, 300}}, 6, 180, true, kSalmon},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e;
        for (const auto& [index, value] : c.values)
            e.set(index, value);
        const Picture picture(e, 760, 672, "editor-arc-" + std::to_string(n++));
        const Pixel p = picture.onTrack(c.knob, c.degrees);
        // The cap's drop shadow falls over the lower part of the track, so arcs darken there.
        EXPECT_TRUE(near(p, c.colour, c.arc ? 40 : 6));
    }
}

TEST(EditorRender, StatesAPersonShouldLookAt)
{
    // Linked and inverted sides, a drag in progress, the credits open, a modified preset.
    Editor e;
    e.set(21, 1);
    e.set(4, 1);
    e.set(1, 730);
    e.set(2, -730);
    e.set(0, 730);
    e.set(13, 1);
    e.set(16, 240);
    e.set(17, 240);
    e.set(19, -60);
    const Picture still(e, 760, 672, "editor-linked");
    e.press(215, 332);
    e.move(215, 330);
    const Picture dragging(e, 760, 672, "editor-dragging");
    // The knobs that follow the dragged one wear a ring in their accent colour.
    const Pixel sideRRingBefore = still.at(545, 332 - 38.5f);
    const Pixel sideRRing = dragging.at(545, 332 - 38.5f);
    EXPECT_GT(sideRRing.g, sideRRingBefore.g + 40) << describe(sideRRing);
    const Pixel midRing = dragging.at(380, 152 - 38.5f);
    EXPECT_GT(midRing.r, still.at(380, 152 - 38.5f).r + 40) << describe(midRing);
    // The marker glows white where the dragged value sits on the track (+742 cents).
    EXPECT_TRUE(near(dragging.onTrack(1, 270.0f + 135.0f * 742.0f / 2400.0f), {255, 255, 255}, 20));
    e.release(215, 330);
    e.press(80, 33);
    e.move(600, 400);
    const Picture credits(e, 760, 672, "editor-credits");
    // The badge stays lit with the pointer gone.
    EXPECT_GT(credits.at(30, 40).b, 140);
}
