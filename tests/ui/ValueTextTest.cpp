// The texts under the knobs, and the scale text stored in "ui_scale".
#include "EditorHarness.h"

#include "ui/ValueText.h"
#include "ui/VoiceLinks.h"

#include <gtest/gtest.h>

#include <string>

using namespace glimmerhorn;

TEST(EditorText, PitchShowsSemitonesOverTheCentsLeft)
{
    struct Case {
        float cents;
        const char* semitones;
        const char* rest;
        bool semitonesBright;
        bool restBright;
    };
    const Case cases[] = {
        {1250.0f, "+13 st", "-50 ct", true, true}, // halves round away from zero
        {-1250.0f, "-13 st", "+50 ct", true, true},
        {12.3f, "0 st", "+12.3 ct", true, true},
        {0.04f, "0 st", "0 ct", false, false}, // below the display's resolution
        {0.0f, "0 st", "0 ct", false, false},
        {2400.0f, "+24 st", "0 ct", true, false},
        {-2400.0f, "-24 st", "0 ct", true, false},
        {1199.96f, "+12 st", "0 ct", true, false}, // the rest is below 0.05
        {-37.0f, "0 st", "-37 ct", true, true},    // whole cents without a decimal
        {149.5f, "+1 st", "+49.5 ct", true, true},
    };
    for (const Case& c : cases) {
        const PitchTexts t = pitchTexts(c.cents);
        EXPECT_STREQ(t.semitones.text, c.semitones) << c.cents;
        EXPECT_STREQ(t.cents.text, c.rest) << c.cents;
        EXPECT_EQ(t.semitones.bright, c.semitonesBright) << c.cents;
        EXPECT_EQ(t.cents.bright, c.restBright) << c.cents;
    }
}

TEST(EditorText, VolumeAndLfo)
{
    struct VolumeCase {
        float db;
        const char* text;
        bool bright;
    };
    const VolumeCase volumes[] = {
        {-60.0f, "-inf dB", true}, {-59.96f, "-inf dB", true},  {-59.9f, "-59.9 dB", true},
        {0.04f, "0.0 dB", false},  {-0.04f, "0.0 dB", false},   {6.0f, "+6.0 dB", true},
        {19.0f, "+19.0 dB", true}, {-12.25f, "-12.2 dB", true},
    };
    for (const VolumeCase& c : volumes) {
        const ValueText t = volumeText(c.db);
        EXPECT_STREQ(t.text, c.text) << c.db;
        EXPECT_EQ(t.bright, c.bright) << c.db;
    }

    struct RateCase {
        float rate;
        float division;
        bool sync;
        const char* text;
    };
    const RateCase rates[] = {
        {1.0f, 6.0f, true, "1/4"},         {1.0f, 12.7f, true, "1/32"},
        {1.0f, -3.0f, true, "8 Bars"},     {1.0f, 8.0f, true, "1/4T"},
        {9.999f, 6.0f, false, "10.00 Hz"}, {10.0f, 6.0f, false, "10.0 Hz"},
        {0.004f, 6.0f, false, "0 Hz"},     {1.08f, 6.0f, false, "1.08 Hz"},
        {40.0f, 6.0f, false, "40.0 Hz"},
    };
    for (const RateCase& c : rates)
        EXPECT_STREQ(lfoRateText(c.rate, c.division, c.sync, true).text, c.text) << c.rate;

    EXPECT_STREQ(lfoAmountText(150.0f, true).text, "1.50 st");
    EXPECT_STREQ(lfoAmountText(1200.0f, true).text, "12.00 st");

    // Running needs half a cent of depth and a rate that moves.
    EXPECT_FALSE(lfoRunning(0.4f, 1.0f, false));
    EXPECT_TRUE(lfoRunning(0.5f, 1.0f, false));
    EXPECT_FALSE(lfoRunning(100.0f, 0.004f, false));
    EXPECT_TRUE(lfoRunning(100.0f, 0.0f, true));
}

TEST(EditorText, KnobPositionsMapToValuesOnTheirGrids)
{
    ParameterValues params = kDefaultParameterValues;
    // Free LFO rate: cube law, three significant digits, nothing below 0.005 Hz.
    EXPECT_FLOAT_EQ(positionToValue(params, kRowLfoRate, 0, 0.3f), 1.08f);
    EXPECT_EQ(positionToValue(params, kRowLfoRate, 0, 0.04f), 0.0f);
    EXPECT_EQ(positionToValue(params, kRowLfoRate, 0, 1.0f), 40.0f);
    EXPECT_NEAR(knobPosition(params, kRowLfoRate, 0), 0.2924018f, 1e-6f); // 1 Hz
    // Synced: one division per twelfth.
    params[param::kLfoSync] = 1.0f;
    EXPECT_EQ(positionToValue(params, kRowLfoRate, 0, 0.5f), 6.0f);
    EXPECT_FLOAT_EQ(knobPosition(params, kRowLfoRate, 0), 0.5f);
    // Amount: square law in whole cents.
    EXPECT_EQ(positionToValue(params, kRowLfoAmount, 0, 0.5f), 300.0f);
    EXPECT_EQ(knobPosition(params, kRowLfoAmount, 0), 0.0f);
    // Volume: 0.1 dB steps, −60 below the range.
    EXPECT_FLOAT_EQ(positionToValue(params, kRowVolume, 0, 0.7594936f), 0.0f);
    EXPECT_FLOAT_EQ(positionToValue(params, kRowVolume, 0, 1.5f), 19.0f);
    EXPECT_EQ(positionToValue(params, kRowVolume, 0, -0.1f), -60.0f);
    // A NaN from the host sits at the start of the track instead of spreading.
    params[param::kVolume] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(knobPosition(params, kRowVolume, 0), 0.0f);
}

TEST(EditorText, LinkCoefficientsFollowLinksAndInversion)
{
    struct Case {
        float linkLR, linkML, linkMR, invert;
        int voice;
        LinkCoefficients expected;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, {1, 0, 0}},
        {1, 0, 0, 0, 1, {0, 1, 1}},
        {1, 0, 0, 1, 1, {0, 1, -1}},
        {1, 0, 0, 1, 2, {0, -1, 1}},
        {0, 0, 0, 1, 1, {0, 1, 0}},   // inversion acts only through the
                                      // L-R link
        {1, 1, 0, 1, 1, {1, 1, -1}},  // Mid follows Side L
        {1, 1, 0, 1, 2, {-1, -1, 1}}, // a mirrored side passes its sign on to Mid
        {0, 1, 1, 0, 1, {1, 1, 1}},   // Side R through Mid
        {1, 1, 1, 1, 0, {1, 1, 1}},   // Mid's links reach both sides before the L-R pass
        {1, 0, 0, 0, 3, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        ParameterValues params = kDefaultParameterValues;
        params[param::kLinkSideLR] = c.linkLR;
        params[param::kLinkMidSideL] = c.linkML;
        params[param::kLinkMidSideR] = c.linkMR;
        params[param::kInvertSideLR] = c.invert;
        EXPECT_EQ(linkCoefficients(params, c.voice), c.expected)
            << "links " << c.linkLR << c.linkML << c.linkMR << " invert " << c.invert << " voice "
            << c.voice;
    }
}

TEST(EditorText, ScaleTextAlwaysHasADecimalPoint)
{
    char text[24];
    formatScale(text, 1.2f);
    EXPECT_STREQ(text, "1.200");
    EXPECT_EQ(parseScale("1.25"), 1.25);
    EXPECT_EQ(parseScale(" +2"), 2.0);
    EXPECT_EQ(parseScale("abc"), 0.0);
    EXPECT_EQ(parseScale(""), 0.0);

    test::CommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no comma-decimal locale could be built here";
    formatScale(text, 1.2f);
    EXPECT_STREQ(text, "1.200");
    EXPECT_STREQ(volumeText(-12.5f).text, "-12.5 dB");
    EXPECT_STREQ(pitchTexts(12.3f).cents.text, "+12.3 ct");
    EXPECT_EQ(parseScale("1.25"), 1.25);
}
