// The host's view of the parameters, built from the small processor's declarations.
#include "tests/kit/vst3/state/TinyPlugin.h"

#include "kit/PluginDriver.h"
#include "kit/vst3/state/ParameterList.h"

#include <gtest/gtest.h>

#include <cmath>

using kit::vst3::ParameterList;

namespace {

// Checks ParameterList in both directions: what it presents to a host, normalised values to plain
// ones and back, and values to text and back. Host ids 0 to 2 are the hidden buffer size, sample
// rate and latency, and the plug-in's own parameters follow, so id() turns a plug-in index into
// the host id the list expects. Each test builds its own Fixture, whose driver settings of 48000
// Hz and 256 frames reappear as the hidden defaults. Id 99 stands for an unknown parameter and
// must give zero or empty results.
constexpr uint32_t id(uint32_t pluginIndex)
{
    return ParameterList::idOfPluginIndex(pluginIndex);
}

// The list is built from the driver, so the driver has to be declared first: members are
// constructed in this order and destroyed in reverse.
struct Fixture {
    kit::PluginDriver driver{&tiny::create, 48000.0, 256};
    ParameterList list{driver};
};

} // namespace

TEST(ParameterList, PresentsHiddenParametersFirstThenEveryDeclaredOne)
{
    Fixture f;
    ASSERT_EQ(f.list.count(), 3 + tiny::kCount);
    // Ids run without gaps from 0 to count() - 1, so this is the first one out of range.
    EXPECT_FALSE(f.list.contains(3 + tiny::kCount));
    EXPECT_FALSE(f.list.isPluginParameter(2));
    EXPECT_TRUE(f.list.isPluginParameter(3));
    EXPECT_EQ(ParameterList::pluginIndex(id(tiny::kSteps)), tiny::kSteps);

    struct Row {
        uint32_t id;
        const char* title;
        const char* shortTitle;
        const char* units;
        bool canAutomate, readOnly, hidden, isList;
        int32_t steps;
        // The default's place in its range, from 0 to 1. Sample rate is 48000 / 384000 = 0.125,
        // and Division, with its default 2 in 0 to 3, is 2 / 3.
        double defaultNormalised;
    };
    // A step count of 0 means continuous; otherwise it is the number of values less one, so
    // Division's four values have 3 steps.
    const Row rows[] = {
        {0, "Buffer Size", "Buffer Size", "frames", false, true, true, false, 32767,
         256.0 / 32768.0},
        {1, "Sample Rate", "Sample Rate", "frames", false, true, true, false, 0, 0.125},
        {2, "Latency", "Latency", "frames", false, true, true, false, 0, 1234.0 / 3840000.0},
        {id(tiny::kGain), "Gain", "Gn", "dB", true, false, false, false, 0, 60.0 / 79.0},
        {id(tiny::kPitch), "Pitch", "", "ct", true, false, false, false, 0, 0.5},
        {id(tiny::kEnabled), "Enabled", "", "", true, false, false, false, 1, 1.0},
        {id(tiny::kDivision), "Division", "", "", true, false, false, true, 3, 2.0 / 3.0},
        {id(tiny::kSteps), "Steps", "", "", true, false, false, false, 10, 0.2},
        {id(tiny::kOffset), "Offset", "", "", true, false, false, false, 10, 0.5},
        // An open enumeration is no list; a default above the range is clamped.
        {id(tiny::kMode), "Mode", "", "", true, false, false, false, 0, 1.0},
        {id(tiny::kMeter), "Meter", "", "", false, true, false, false, 0, 0.0},
        {id(tiny::kReset), "Reset", "", "", true, false, false, false, 1, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        const kit::vst3::ParameterPresentation& shown = f.list.presentation(row.id);
        EXPECT_EQ(shown.title, row.title);
        EXPECT_EQ(shown.shortTitle, row.shortTitle);
        EXPECT_EQ(shown.units, row.units);
        EXPECT_EQ(shown.canAutomate, row.canAutomate);
        EXPECT_EQ(shown.readOnly, row.readOnly);
        EXPECT_EQ(shown.hidden, row.hidden);
        EXPECT_EQ(shown.isList, row.isList);
        EXPECT_EQ(shown.stepCount, row.steps);
        // Fractions such as 60 / 79 have no exact binary form, hence the tolerance.
        EXPECT_NEAR(shown.defaultNormalised, row.defaultNormalised, 1e-7);
    }
}

TEST(ParameterList, NormalisedToPlainClampsScalesSnapsAndRounds)
{
    Fixture f;
    struct Case {
        uint32_t id;
        double normalised;
        float plain;
    };
    // Input outside 0 to 1 is clamped and NaN counts as 0. Whole-number parameters round halves
    // away from zero, so 0.5 of Division is 1.5 and gives 2, but the switch turns on only above
    // 0.5. For the buffer size, 0.5 / 32768 scales to 0.5 and gives 1.
    const Case cases[] = {
        {id(tiny::kPitch), -0.5, -2400.0f},
        {id(tiny::kPitch), 0.0, -2400.0f},
        {id(tiny::kPitch), 0.25, -1200.0f},
        {id(tiny::kPitch), 1.0, 2400.0f},
        {id(tiny::kPitch), 7.0, 2400.0f},
        {id(tiny::kPitch), std::nan(""), -2400.0f},
        {id(tiny::kEnabled), 0.5, 0.0f}, // the midpoint itself is not above it
        {id(tiny::kEnabled), 0.51, 1.0f},
        {id(tiny::kEnabled), 0.49, 0.0f},
        {id(tiny::kDivision), 0.5, 2.0f}, // 1.5 rounds away from zero
        {id(tiny::kDivision), 0.49, 1.0f},
        {id(tiny::kSteps), 0.25, 3.0f},   // 2.5
        {id(tiny::kOffset), 0.75, -3.0f}, // -2.5
        {id(tiny::kOffset), 0.76, -2.0f},
        {0, 256.0 / 32768.0, 256.0f},
        {0, 0.5 / 32768.0, 1.0f},
        {1, 0.125, 48000.0f},
        {2, 0.5, 1920000.0f},
        {99, 0.5, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.list.toPlain(c.id, c.normalised), c.plain)
            << "id " << c.id << " normalised " << c.normalised;
}

TEST(ParameterList, PlainToNormalisedClampsAndEveryStepSurvivesTheWayBack)
{
    Fixture f;
    EXPECT_EQ(f.list.toNormalised(id(tiny::kPitch), -5000.0f), 0.0);
    EXPECT_EQ(f.list.toNormalised(id(tiny::kPitch), 5000.0f), 1.0);
    // (1200 + 2400) / 4800 = 0.75, which is exact in binary, so plain equality holds.
    EXPECT_EQ(f.list.toNormalised(id(tiny::kPitch), 1200.0f), 0.75);
    EXPECT_EQ(f.list.toNormalised(id(tiny::kPitch), std::nanf("")), 0.0);
    EXPECT_EQ(f.list.toNormalised(99, 1.0f), 0.0);

    for (const uint32_t index : {tiny::kEnabled, tiny::kDivision, tiny::kSteps, tiny::kOffset}) {
        const kit::Parameter& parameter = f.driver.getParameter(index);
        // Small whole numbers are exact in a float, so adding 1 reaches the maximum without drift.
        // The way back must return the same value exactly, or a host storing normalised values
        // would shift a setting.
        for (float plain = parameter.ranges.min; plain <= parameter.ranges.max; plain += 1.0f)
            EXPECT_EQ(f.list.toPlain(id(index), f.list.toNormalised(id(index), plain)), plain)
                << parameter.name << " " << plain;
    }
    // A continuous value is not snapped on the way back, so small rounding errors remain and are
    // allowed for.
    for (const float plain : {-2400.0f, -1234.5f, 0.0f, 0.001f, 2400.0f})
        EXPECT_NEAR(f.list.toPlain(id(tiny::kPitch), f.list.toNormalised(id(tiny::kPitch), plain)),
                    plain, 1e-3f);
}

TEST(ParameterList, ValueTextsAndTheirReverse)
{
    Fixture f;
    struct Case {
        uint32_t id;
        float plain;
        const char* text;
    };
    // A value without a label is cut to its whole part here, so Division 1.5 shows "1", although
    // toPlain rounds 1.5 up to 2. Mode is continuous: it shows a label on a match and otherwise
    // six decimals.
    const Case shown[] = {
        {id(tiny::kPitch), -2400.0f, "-2400.000000"},
        {id(tiny::kPitch), 123.4f, "123.400002"},
        {id(tiny::kDivision), 3.0f, "Fast"},
        {id(tiny::kDivision), std::nextafter(1.0f, 0.0f), "1/4"}, // closer than an epsilon
        {id(tiny::kDivision), std::nextafter(1.0f, 2.0f), "1"},   // one epsilon away
        {id(tiny::kDivision), 1.5f, "1"},                         // no label: the whole number
        {id(tiny::kEnabled), 1.0f, "1"},
        {id(tiny::kOffset), -7.0f, "-7"},
        {id(tiny::kMode), 1.0f, "Half"},
        {id(tiny::kMode), 1.25f, "1.250000"},
        {0, 512.0f, "512"},
        {1, 44100.0f, "44100.000000"},
        {99, 1.0f, ""},
    };
    for (const Case& c : shown)
        EXPECT_EQ(f.list.valueText(c.id, c.plain), c.text) << "id " << c.id;

    struct Typed {
        uint32_t id;
        const char* text;
        bool ok;
        float plain;
    };
    // Labels are tried before numbers and surrounding blanks are ignored: "  1/8 " gives 2, its
    // label's value, where its leading number would give 1. The comma in "1,5" simply ends the
    // number.
    const Typed typed[] = {
        {id(tiny::kDivision), "Fast", true, 3.0f}, {id(tiny::kDivision), "  1/8 ", true, 2.0f},
        {id(tiny::kDivision), "1/16", true, 1.0f}, // not a label: its leading number
        {id(tiny::kMode), "Half", true, 1.0f},     {id(tiny::kGain), "-12.5 dB", true, -12.5f},
        {id(tiny::kGain), "+3", true, 3.0f},       {id(tiny::kPitch), "1e3", true, 1000.0f},
        {id(tiny::kPitch), ".5", true, 0.5f},      {id(tiny::kPitch), "abc", false, 0.0f},
        {id(tiny::kPitch), "", false, 0.0f},       {id(tiny::kPitch), "inf", false, 0.0f},
        {id(tiny::kPitch), "1,5", true, 1.0f},     {99, "1", false, 0.0f},
    };
    for (const Typed& t : typed) {
        // A failed parse must overwrite this with 0, so the start value is one that no row
        // expects.
        float plain = -1.0f;
        EXPECT_EQ(f.list.parseValueText(t.id, t.text, plain), t.ok) << t.text;
        EXPECT_EQ(plain, t.plain) << t.text;
    }

    // Every text the host shows for a discrete value reads back as that value.
    for (const uint32_t index : {tiny::kEnabled, tiny::kDivision, tiny::kSteps, tiny::kOffset}) {
        const kit::Parameter& parameter = f.driver.getParameter(index);
        for (float plain = parameter.ranges.min; plain <= parameter.ranges.max; plain += 1.0f) {
            // Lies outside the ranges tested here, so a result that was never written cannot pass
            // as a match.
            float back = -100.0f;
            EXPECT_TRUE(f.list.parseValueText(id(index), f.list.valueText(id(index), plain), back));
            EXPECT_EQ(back, plain) << parameter.name;
        }
    }
}
