// Text on the platform's canvas: the built-in font, sizes, alignment, where text ends, bounds.
#include "CanvasProbe.h"

#include "kit/ui/Canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace canvastest;
using kit::ui::Canvas;
using kit::ui::kBuiltInFontName;

namespace {

constexpr float kSize = 20.0f;
// DejaVu Sans: ascender 1901, descender -483 font units; a size spans the two.
constexpr double kAscender = 20.0 * 1901.0 / 2384.0;
constexpr double kDescender = 20.0 * -483.0 / 2384.0;
constexpr double kCapHeight = 20.0 * 1493.0 / 2384.0;

class CanvasText : public ::testing::Test {
  protected:
    CanvasText() : image(240, 80), canvas(image.canvas())
    {
        canvas.fontFaceId(canvas.findFont(kBuiltInFontName));
        canvas.fontSize(kSize);
        canvas.fillColor({1, 1, 1, 1});
    }

    float advance(const char* text) { return canvas.textBounds(0, 0, text, nullptr, nullptr); }

    ImageCanvas image;
    Canvas& canvas;
};

TEST_F(CanvasText, FindsOnlyTheBuiltInFont)
{
    EXPECT_GE(canvas.findFont(kBuiltInFontName), 0);
    EXPECT_LT(canvas.findFont("DejaVu Sans Mono"), 0);
    EXPECT_LT(canvas.findFont(""), 0);
    EXPECT_LT(canvas.findFont(nullptr), 0);

    canvas.fontFaceId(-1);
    EXPECT_EQ(canvas.text(30, 40, "HOLD"), 30.0f);
    EXPECT_TRUE(inkBox(image, 0).empty());
}

// The font comes from inside the binary: with no font configuration at all it still draws,
// and at the metrics of DejaVu Sans ("H" advances 1542 font units).
TEST_F(CanvasText, DrawsWithoutAnyInstalledFonts)
{
#if !defined(_WIN32) // Windows has no font configuration; the font is registered privately
    setenv("FONTCONFIG_FILE", "/nonexistent/fonts.conf", 1);
    setenv("FONTCONFIG_PATH", "/nonexistent", 1);
#endif
    canvas.text(20, 50, "Glimmerhorn");
    savePicture(image, "text_without_fonts");
    EXPECT_FALSE(inkBox(image).empty());
    EXPECT_FLOAT_EQ(advance("H"), std::round(kSize * 1542.0f / 2384.0f));
}

struct AlignCase {
    const char* name;
    int align;
    double end; // where text() says the text ends: x plus this many advances
};

TEST_F(CanvasText, AlignmentPlacesInkAroundThePoint)
{
    using namespace kit::ui;
    const std::vector<AlignCase> cases = {
        {"center_middle", kAlignCenter | kAlignMiddle, 0.5},
        {"right_baseline", kAlignRight | kAlignBaseline, 0.0},
        {"left_top", kAlignLeft | kAlignTop, 1.0},
        {"left_bottom", kAlignLeft | kAlignBottom, 1.0},
    };
    constexpr double x = 120, y = 40;
    const double width = advance("HILT"); // no overshooting round letters
    for (const AlignCase& c : cases) {
        SCOPED_TRACE(c.name);
        image.clear();
        canvas.textAlign(c.align);
        EXPECT_NEAR(canvas.text(float(x), float(y), "HILT"), x + c.end * width, 1e-3);
        savePicture(image, std::string("text_align_") + c.name);
        const InkBox ink = inkBox(image);
        ASSERT_FALSE(ink.empty());
        // Capitals' ink: from the cap height down to the baseline.
        double baseline = y;
        if (c.align & kAlignTop)
            baseline = y + kAscender;
        else if (c.align & kAlignMiddle)
            baseline = y + 0.5 * (kAscender + kDescender);
        else if (c.align & kAlignBottom)
            baseline = y + kDescender;
        EXPECT_NEAR(ink.bottom + 1, baseline, 1.0);
        EXPECT_NEAR(ink.top, baseline - kCapHeight, 1.0);
        if (c.align & kAlignCenter) {
            EXPECT_NEAR(ink.centreX(), x, 1.5);
        } else if (c.align & kAlignRight) {
            // Advances snap to whole pixels, so a glyph's ink may reach a fraction past them.
            EXPECT_LE(ink.right + 1, x + 1);
            EXPECT_GE(ink.right + 1, x - 3);
        } else {
            EXPECT_GE(ink.left, x);
            EXPECT_LE(ink.left, x + 3);
        }
    }
}

TEST_F(CanvasText, TextReturnsWhereTheNextTextStarts)
{
    // Two words set one after the other as the title is: the second starts a fixed gap after
    // the end of the first, whatever their lengths.
    canvas.textLetterSpacing(4);
    const float e1 = canvas.text(10, 50, "GLIMMER");
    canvas.fillColor({0, 1, 0, 1});
    const float e2 = canvas.text(e1 + 4, 50, "HORN");
    savePicture(image, "text_two_words");
    EXPECT_NEAR(e1, 10 + advance("GLIMMER"), 1e-3);
    EXPECT_NEAR(e2, e1 + 4 + advance("HORN"), 1e-3);
    // Green ink starts within the gap's reach after white ink stops.
    int lastWhite = 0, firstGreen = image.width();
    for (int px = 0; px < image.width(); ++px) {
        for (int py = 0; py < image.height(); ++py) {
            const auto p = image.pixel(px, py);
            if (p.a > 128 && p.r > 200)
                lastWhite = px;
            if (p.a > 128 && p.r < 50 && p.g > 200)
                firstGreen = std::min(firstGreen, px);
        }
    }
    EXPECT_LT(lastWhite, e1 + 1);
    EXPECT_GT(firstGreen, e1 + 4 - 1);
    EXPECT_LT(firstGreen, e1 + 4 + 3);
}

TEST_F(CanvasText, LetterSpacingWidensBetweenGlyphs)
{
    const float plain = advance("HOLD");
    canvas.textLetterSpacing(3);
    EXPECT_FLOAT_EQ(advance("HOLD"), plain + 3 * 3);
    EXPECT_FLOAT_EQ(advance("H"), advance("H"));
    canvas.textLetterSpacing(0);
    EXPECT_FLOAT_EQ(advance("H") + advance("O") + advance("L") + advance("D"), plain);
}

TEST_F(CanvasText, BoundsHoldTheInkAndTheLine)
{
    canvas.textAlign(kit::ui::kAlignCenter | kit::ui::kAlignMiddle);
    const char* text = "Quirky gel";
    float bounds[4] = {};
    const float width = canvas.textBounds(120, 40, text, nullptr, bounds);
    canvas.text(120, 40, text);
    const InkBox ink = inkBox(image, 8);
    EXPECT_NEAR(bounds[3] - bounds[1], kSize, 1e-3); // ascender to descender
    EXPECT_NEAR(bounds[0], 120 - width / 2, 1.0);
    EXPECT_NEAR(bounds[2], 120 + width / 2, 1.0);
    EXPECT_LE(bounds[0], ink.left + 0.5);
    EXPECT_GE(bounds[2], ink.right + 0.5);
    EXPECT_LE(bounds[1], ink.top);
    EXPECT_GE(bounds[3], ink.bottom + 1); // the descenders of Q, y, g stay inside
}

TEST_F(CanvasText, ScaledTextKeepsItsUnits)
{
    const float plain = advance("GLIMMER");
    canvas.scale(2, 2);
    EXPECT_NEAR(advance("GLIMMER"), plain, 7 * 0.5); // advances snap to half units now
    canvas.text(5, 30, "HOLD");
    const InkBox ink = inkBox(image);
    EXPECT_NEAR(ink.bottom + 1 - ink.top, 2 * kCapHeight, 2.0);
}

TEST_F(CanvasText, Utf8AndItsFaults)
{
    const char* texts[] = {"\xC3\xA9", "\xE2\x80\x93", "\xE2\x82\xAC", // é – €
                           "\xC3",     "\xFF",         "\xED\xA0\x80", "\xE2\x82\x41"}; // broken
    for (const char* t : texts) {
        SCOPED_TRACE(::testing::PrintToString(std::string(t)));
        image.clear();
        EXPECT_GT(advance(t), 2.0f);
        canvas.text(20, 50, t);
        EXPECT_FALSE(inkBox(image).empty());
    }
    // The end pointer ends the text; "\xE2\x82\x41" is one bad character and an "A".
    const char* word = "HOLDX";
    EXPECT_FLOAT_EQ(canvas.textBounds(0, 0, word, word + 4, nullptr), advance("HOLD"));
    EXPECT_FLOAT_EQ(advance("\xE2\x82\x41"), advance("\xEF\xBF\xBD"
                                                     "A"));
    EXPECT_EQ(advance(""), 0.0f);
    EXPECT_EQ(canvas.text(7, 7, ""), 7.0f);
}

TEST_F(CanvasText, FontSettingsAreSavedAndRestored)
{
    const float plain = advance("HOLD");
    canvas.save();
    canvas.fontSize(40);
    canvas.textLetterSpacing(5);
    canvas.textAlign(kit::ui::kAlignRight);
    canvas.fontFaceId(-1);
    canvas.restore();
    EXPECT_FLOAT_EQ(advance("HOLD"), plain);
    EXPECT_FLOAT_EQ(canvas.text(10, 40, "HOLD"), 10 + plain);
}

TEST_F(CanvasText, TextLeavesThePathAlone)
{
    canvas.rect(0, 0, 10, 10);
    canvas.text(100, 40, "HOLD");
    canvas.fillColor({1, 0, 0, 1});
    canvas.fill();
    EXPECT_TRUE(pixelIs(image, 5, 5, {1, 0, 0, 1}));
}

} // namespace
