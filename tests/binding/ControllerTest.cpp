// The controller as a host's generic editor and automation lanes see it: parameter infos,
// normalisation both ways and value texts.
#include "tests/binding/ModuleFixture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vst3host;

namespace {

using Controller = InstanceTest;

constexpr int32 kHiddenReadOnly = kIsReadOnly | kIsHidden;
constexpr int32 kAutomatable = kCanAutomate;
constexpr int32 kAutomatableList = kCanAutomate | kIsList;

} // namespace

TEST_F(Controller, ParameterInfos)
{
    IEditController& e = *plugin->controller;
    // 25 is the plugin's 22 parameters and the three read-only ones in front. The count is
    // asserted because the ids below are used as indexes.
    ASSERT_EQ(e.getParameterCount(), 25);

    struct Case {
        ParamID id;
        const char* title;
        const char* shortTitle;
        const char* units;
        int32 flags;
        int32 steps;
        double defaultNormalised;
    };
    // Defaults are the plain value's place in its range. 0 ct is the middle of -2400 to 2400,
    // hence 0.5; entry 6 of 0 to 12 is 0.5; 0 dB on the scale from -60 to 19 is 60/79, about
    // 0.759. The step count is one less than the number of choices, so a switch has 1 and the
    // thirteen sync rates have 12. The -1 for the latency marks a default that is not checked.
    const Case cases[] = {
        {0, "Buffer Size", "Buffer Size", "frames", kHiddenReadOnly, 32767, 512.0 / 32768.0},
        {1, "Sample Rate", "Sample Rate", "frames", kHiddenReadOnly, 0, 44100.0 / 384000.0},
        {2, "Latency", "Latency", "frames", kHiddenReadOnly, 0, -1.0},
        {3, "Mid Pitch", "Mid", "ct", kAutomatable, 0, 0.5},
        {5, "Side R Pitch", "Side R", "ct", kAutomatable, 0, 0.5},
        {6, "Link Side L-R", "Link LR", "", kAutomatable, 1, 1.0},
        {7, "Link Mid-Side L", "Link ML", "", kAutomatable, 1, 0.0},
        {9, "Mid LFO Rate", "", "Hz", kAutomatable, 0, 0.025},
        {12, "Mid LFO Sync Rate", "", "", kAutomatableList, 12, 0.5},
        {14, "Side R LFO Sync Rate", "", "", kAutomatableList, 12, 0.5},
        {15, "Mid LFO Sync", "", "", kAutomatable, 1, 0.0},
        {18, "Mid LFO Amount", "", "ct", kAutomatable, 0, 0.0},
        {21, "Mid Volume", "", "dB", kAutomatable, 0, 60.0 / 79.0},
        {23, "Side R Volume", "", "dB", kAutomatable, 0, 60.0 / 79.0},
        {24, "Invert Side L-R", "Invert LR", "", kAutomatable, 1, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ParameterInfo info;
        // Fills the struct with a nonzero pattern, so a field the controller forgets to write
        // cannot pass as 0 or as an empty text.
        std::memset(&info, 0x55, sizeof(info));
        // The id is passed as the index, and the next check confirms that the two are equal in
        // this list.
        ASSERT_EQ(e.getParameterInfo(static_cast<int32>(c.id), info), kResultOk);
        EXPECT_EQ(info.id, c.id);
        EXPECT_EQ(narrow(info.title, 128), c.title);
        EXPECT_EQ(narrow(info.shortTitle, 128), c.shortTitle);
        EXPECT_EQ(narrow(info.units, 128), c.units);
        EXPECT_EQ(info.flags, c.flags);
        EXPECT_EQ(info.stepCount, c.steps);
        if (c.defaultNormalised >= 0.0) {
            EXPECT_NEAR(info.defaultNormalizedValue, c.defaultNormalised, 1e-7);
        }
        EXPECT_EQ(info.unitId, kRootUnitId);
    }
    ParameterInfo info{};
    // Valid indexes are 0 to 24, so these two are the nearest misses on either side.
    EXPECT_EQ(e.getParameterInfo(25, info), kInvalidArgument);
    EXPECT_EQ(e.getParameterInfo(-1, info), kInvalidArgument);
}

TEST_F(Controller, NormalisationAndValueTexts)
{
    IEditController& e = *plugin->controller;
    struct Case {
        ParamID id;
        double normalised;
        double plain;
        const char* text;
    };
    // A continuous value is the lower limit plus the normalised value times the range: for id 21,
    // 1.0 gives -60 + 79 = 19. List values are multiplied by 12 and rounded, so 8/12 gives entry
    // 8. Pitches and volumes show six decimals, the buffer size none, and a list shows the name of
    // its entry.
    const Case cases[] = {
        {6, 0.5, 0.0, "0"}, // a switch's midpoint is not above the midpoint
        {6, 0.51, 1.0, "1"},
        {12, 0.54, 6.0, "1/4"}, // 6.48 rounds to the entry "1/4"
        {12, 0.0, 0.0, "8 Bars"},
        {12, 1.0, 12.0, "1/32"},
        {12, 8.0 / 12.0, 8.0, "1/4T"},
        {3, 0.0, -2400.0, "-2400.000000"},
        {3, -0.5, -2400.0, "-2400.000000"}, // clamped
        {3, 1.0, 2400.0, "2400.000000"},
        {3, 0.5, 0.0, "0.000000"},
        {21, 1.0, 19.0, "19.000000"},
        {0, 512.0 / 32768.0, 512.0, "512"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " at " << c.normalised);
        EXPECT_DOUBLE_EQ(e.normalizedParamToPlain(c.id, c.normalised), c.plain);
        String128 text{};
        // The text is asked for with the normalised value, not the plain one, so the controller
        // has to convert, clamp and round before it formats.
        ASSERT_EQ(e.getParamStringByValue(c.id, c.normalised, text), kResultOk);
        EXPECT_EQ(narrow(text, 128), c.text);
    }

    EXPECT_DOUBLE_EQ(e.plainParamToNormalized(3, 0.0), 0.5);
    // 9000 ct lies above the range and is held to 2400, which is 1.0.
    EXPECT_DOUBLE_EQ(e.plainParamToNormalized(3, 9000.0), 1.0);
    // Entry 9 of 12 is 0.75; the same entry is typed as "1/8" in the next test.
    EXPECT_DOUBLE_EQ(e.plainParamToNormalized(12, 9.0), 0.75);
    EXPECT_DOUBLE_EQ(e.plainParamToNormalized(21, -60.0), 0.0);
}

TEST_F(Controller, TypedTextsAndHostValues)
{
    IEditController& e = *plugin->controller;
    struct Case {
        ParamID id;
        const char16_t* text;
        tresult expected;
        double normalised;
    };
    // Typed texts go to a plain value and then to a normalised one: 1200 ct is 3600/4800 = 0.75
    // and -600 ct is 1800/4800 = 0.375. Spaces in front and the unit behind are accepted. A text
    // that cannot be read gives kResultFalse, an unknown id kInvalidArgument.
    const Case cases[] = {
        {12, u"1/8", kResultOk, 9.0 / 12.0}, {3, u"1200", kResultOk, 0.75},
        {3, u" -600 ct", kResultOk, 0.375},  {3, u"fast", kResultFalse, 0.0},
        {99, u"1", kInvalidArgument, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.text, 128));
        // The call takes a pointer to mutable characters, so the constant text is copied first.
        std::u16string text(c.text);
        ParamValue value = -1.0;
        EXPECT_EQ(e.getParamValueByString(c.id, text.data(), value), c.expected);
        // The value is compared on success only; the 0.0 in the refused rows is a filler.
        if (c.expected == kResultOk) {
            EXPECT_DOUBLE_EQ(value, c.normalised);
        }
    }

    // Values the host sets come back (snapped where the parameter is discrete).
    EXPECT_EQ(e.setParamNormalized(3, 0.25), kResultOk);
    EXPECT_DOUBLE_EQ(e.getParamNormalized(3), 0.25);
    // Id 15 is a switch, so 0.7 is stored as 1.0, while the continuous pitch above keeps its 0.25.
    EXPECT_EQ(e.setParamNormalized(15, 0.7), kResultOk);
    EXPECT_DOUBLE_EQ(e.getParamNormalized(15), 1.0);
    EXPECT_EQ(e.setParamNormalized(25, 0.5), kInvalidArgument);
    // This getter has no way to return an error code, so an unknown id reads as 0.
    EXPECT_DOUBLE_EQ(e.getParamNormalized(25), 0.0);
    // Fresh defaults for the others.
    EXPECT_DOUBLE_EQ(e.getParamNormalized(6), 1.0);
    EXPECT_NEAR(e.getParamNormalized(21), 60.0 / 79.0, 1e-7);
}
