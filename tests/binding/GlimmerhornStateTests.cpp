// The state chunk and host parameter view of the real processor: what stored projects and
// hosts depend on, byte for byte.
#include "tests/kit/vst3/state/ChunkStreams.h"

#include "kit/PluginDriver.h"
#include "kit/vst3/state/ParameterList.h"
#include "kit/vst3/state/StateChunk.h"
#include "kit/vst3/state/StateStore.h"
#include "plugin/GlimmerhornPlugin.h"

#include <gtest/gtest.h>

using namespace chunktest;
using kit::vst3::ParameterList;

namespace {

// The plugin's own parameter indexes, in the order the chunk lists the parameters. They count from
// 0 without the three entries hosts see first, so they must go through id() before they are used
// with a ParameterList.
constexpr uint32_t kMid = 0, kLinkLr = 3, kLinkMl = 4, kMidLfoRate = 6, kMidLfoDiv = 9,
                   kSideRLfoDiv = 11, kMidLfoSync = 12, kMidLfoAmount = 15, kMidVolume = 18,
                   kInvertLr = 21;

// Turns a plugin index into the id used by hosts, three higher: kMid goes from 0 to 3 and
// kInvertLr from 21 to 24.
constexpr uint32_t id(uint32_t pluginIndex)
{
    return ParameterList::idOfPluginIndex(pluginIndex);
}

// Names and values alternate between the begin and end markers: first the two states, then the 22
// parameters in index order. The two bytes that close a chunk are no token and are added where the
// whole is compared.
const std::vector<std::string> kDefaultTokens = {std::string(kStateBegin),
                                                 "preset_name",
                                                 "Init",
                                                 "ui_scale",
                                                 "1",
                                                 std::string(kStateEnd),
                                                 std::string(kParametersBegin),
                                                 "mid",
                                                 "0",
                                                 "side_l",
                                                 "0",
                                                 "side_r",
                                                 "0",
                                                 "link_lr",
                                                 "1",
                                                 "link_ml",
                                                 "0",
                                                 "link_mr",
                                                 "0",
                                                 "mid_lfo_rate",
                                                 "1",
                                                 "side_l_lfo_rate",
                                                 "1",
                                                 "side_r_lfo_rate",
                                                 "1",
                                                 "mid_lfo_div",
                                                 "6",
                                                 "side_l_lfo_div",
                                                 "6",
                                                 "side_r_lfo_div",
                                                 "6",
                                                 "mid_lfo_sync",
                                                 "0",
                                                 "side_l_lfo_sync",
                                                 "0",
                                                 "side_r_lfo_sync",
                                                 "0",
                                                 "mid_lfo_amount",
                                                 "0",
                                                 "side_l_lfo_amount",
                                                 "0",
                                                 "side_r_lfo_amount",
                                                 "0",
                                                 "mid_volume",
                                                 "0",
                                                 "side_l_volume",
                                                 "0",
                                                 "side_r_volume",
                                                 "0",
                                                 "invert_lr",
                                                 "0",
                                                 std::string(kParametersEnd)};

} // namespace

// Goes straight to the chunk writer, without the built module or a host stream. Together with the
// component test, which expects the same bytes, it tells a fault in the writer from one in the
// binding.
TEST(StateChunk, FreshGlimmerhornWritesTheDefaultChunk)
{
    kit::PluginDriver driver(&glimmerhorn::createPlugin, 44100.0, 512);
    // The state store is made from the driver, so the driver is declared first and outlives it.
    kit::vst3::StateStore states(driver);
    MemorySink sink;
    ASSERT_TRUE(kit::vst3::writeStateChunk(sink, states, driver));
    // The length 2 has to be given, because the second byte is a zero and would otherwise be lost
    // from the text.
    EXPECT_EQ(sink.bytes, joinTokens(kDefaultTokens) + std::string("\xFE\0", 2));
    EXPECT_EQ(sink.bytes.substr(sink.bytes.size() - 3), std::string("\0\xFE\0", 3));
}

TEST(StateChunk, GlimmerhornPitchIsWrittenWithTwelveDigitsAndReadsBack)
{
    kit::PluginDriver driver(&glimmerhorn::createPlugin, 44100.0, 512);
    kit::vst3::StateStore states(driver);
    // 123.4 has no exact float. The nearest one is 123.400001526 when written with twelve digits,
    // and that text must appear in the chunk.
    driver.setParameterValue(kMid, 123.4f);
    driver.setParameterValue(kMidLfoDiv, 7.0f);
    states.set("preset_name", "Wide Chorus");
    const std::string bytes = kit::vst3::buildStateChunk(states, driver);
    // Searching for name and value joined as tokens ties the number to its parameter; the number
    // alone could belong to another one.
    EXPECT_NE(bytes.find(joinTokens({"mid", "123.400001526"})), std::string::npos);

    // The second driver runs at another sample rate and block size on purpose. The chunk carries
    // neither, so the restored values and the bytes must not depend on them.
    kit::PluginDriver restored(&glimmerhorn::createPlugin, 48000.0, 256);
    kit::vst3::StateStore restoredStates(restored);
    MemorySource source(bytes);
    Recorder recorder;
    ASSERT_TRUE(kit::vst3::readStateChunk(source, restoredStates, restored, recorder));
    // Exact equality is right here: nine significant digits already identify any float, so twelve
    // bring back the very same value.
    EXPECT_EQ(restored.getParameterValue(kMid), 123.4f);
    EXPECT_EQ(restored.getParameterValue(kMidLfoDiv), 7.0f);
    EXPECT_EQ(*restoredStates.find("preset_name"), "Wide Chorus");
    // Compares the whole chunk, so it also covers the parameters and the state not checked one by
    // one above, and shows that repeated saving and loading does not drift.
    EXPECT_EQ(kit::vst3::buildStateChunk(restoredStates, restored), bytes);
}

TEST(ParameterList, GlimmerhornPresentsTwentyFiveParameters)
{
    kit::PluginDriver driver(&glimmerhorn::createPlugin, 44100.0, 512);
    ParameterList list(driver);
    // Asserted because the checks below look up entries as far as 24.
    ASSERT_EQ(list.count(), 25u);
    EXPECT_EQ(list.presentation(3).title, "Mid Pitch");
    EXPECT_EQ(list.presentation(3).shortTitle, "Mid");
    EXPECT_EQ(list.presentation(3).units, "ct");
    EXPECT_EQ(list.presentation(24).title, "Invert Side L-R");
    EXPECT_EQ(list.presentation(id(kMidLfoRate)).shortTitle, "");

    // Starts at 3 because the entries before it are not the plugin's own parameters: they are the
    // hidden, read-only ones and would fail these checks.
    for (uint32_t i = 3; i < 25; ++i) {
        const kit::vst3::ParameterPresentation& shown = list.presentation(i);
        SCOPED_TRACE(shown.title);
        EXPECT_TRUE(shown.canAutomate);
        EXPECT_FALSE(shown.readOnly || shown.hidden);
        // The way back from id(): entry 12 becomes plugin index 9, the first of the three sync
        // rates.
        const uint32_t index = ParameterList::pluginIndex(i);
        // The three sync rates have neighbouring indexes, 9 to 11, so a range check finds them.
        // They are the only parameters shown as lists; switches have steps too but are not lists.
        const bool syncRate = index >= kMidLfoDiv && index <= kSideRLfoDiv;
        EXPECT_EQ(shown.isList, syncRate);
    }

    struct Row {
        uint32_t index;
        int32_t steps;
        double defaultNormalised;
    };
    // One row for each kind of parameter. Steps of 0 mean a continuous value, 1 a switch and 12 a
    // list of thirteen entries. The volume's 60/79 is 0 dB measured from -60 on a range of 79 dB.
    const Row rows[] = {{kMid, 0, 0.5},          {kLinkLr, 1, 1.0},
                        {kLinkMl, 1, 0.0},       {kMidLfoRate, 0, 0.025},
                        {kMidLfoDiv, 12, 0.5},   {kMidLfoSync, 1, 0.0},
                        {kMidLfoAmount, 0, 0.0}, {kMidVolume, 0, 60.0 / 79.0},
                        {kInvertLr, 1, 0.0}};
    for (const Row& row : rows) {
        const kit::vst3::ParameterPresentation& shown = list.presentation(id(row.index));
        EXPECT_EQ(shown.stepCount, row.steps) << shown.title;
        // The tolerance leaves room for float rounding in fractions such as 60/79, which have no
        // exact binary form.
        EXPECT_NEAR(shown.defaultNormalised, row.defaultNormalised, 1e-7) << shown.title;
    }
}

TEST(ParameterList, GlimmerhornNormalisationAndValueTexts)
{
    kit::PluginDriver driver(&glimmerhorn::createPlugin, 44100.0, 512);
    ParameterList list(driver);
    // Switches turn on only above the middle, so exactly 0.5 is still off.
    EXPECT_EQ(list.toPlain(id(kLinkLr), 0.5), 0.0f);
    EXPECT_EQ(list.toPlain(id(kLinkLr), 0.51), 1.0f);
    // 0.54 times 12 is 6.48, which rounds down to entry 6. The result is an exact whole number, so
    // it can be compared directly and passed on to valueText.
    const float division = list.toPlain(id(kMidLfoDiv), 0.54);
    EXPECT_EQ(division, 6.0f);
    // valueText takes the plain value, unlike the controller's getParamStringByValue, which takes
    // the normalised one. Mixing them up would still give a text, but of another entry.
    EXPECT_EQ(list.valueText(id(kMidLfoDiv), division), "1/4");
    EXPECT_EQ(list.valueText(id(kMidLfoDiv), 12.0f), "1/32");
    EXPECT_EQ(list.valueText(id(kMidLfoDiv), 0.0f), "8 Bars");
    EXPECT_EQ(list.valueText(id(kMid), -2400.0f), "-2400.000000");
    EXPECT_EQ(list.valueText(id(kLinkLr), 1.0f), "1");

    float plain = 0.0f;
    // The name is looked up in the list and gives the plain index, 10 for "1/8T", not a normalised
    // value. The caller still has to convert it before handing it to a host.
    EXPECT_TRUE(list.parseValueText(id(kMidLfoDiv), "1/8T", plain));
    EXPECT_EQ(plain, 10.0f);
    // Continuous parameters are read as numbers. -6.5 is exact as a float, so no tolerance is
    // needed.
    EXPECT_TRUE(list.parseValueText(id(kMidVolume), "-6.5", plain));
    EXPECT_EQ(plain, -6.5f);
}
