// The processing component through its interfaces: buses, arrangements, sample sizes and the
// state chunk that hosts store in projects.
#include "tests/binding/ModuleFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace vst3host;

namespace {

using Component = InstanceTest;

std::string tokens(std::initializer_list<const char*> texts)
{
    std::string bytes;
    for (const char* text : texts) {
        bytes += text;
        bytes += '\0';
    }
    return bytes;
}

// clang-format off
const std::string kDefaultChunk =
    tokens({"__dpf_state_begin__",
            "preset_name", "Init", "ui_scale", "1",
            "__dpf_state_end__",
            "__dpf_parameters_begin__",
            "mid", "0", "side_l", "0", "side_r", "0",
            "link_lr", "1", "link_ml", "0", "link_mr", "0",
            "mid_lfo_rate", "1", "side_l_lfo_rate", "1", "side_r_lfo_rate", "1",
            "mid_lfo_div", "6", "side_l_lfo_div", "6", "side_r_lfo_div", "6",
            "mid_lfo_sync", "0", "side_l_lfo_sync", "0", "side_r_lfo_sync", "0",
            "mid_lfo_amount", "0", "side_l_lfo_amount", "0", "side_r_lfo_amount", "0",
            "mid_volume", "0", "side_l_volume", "0", "side_r_volume", "0",
            "invert_lr", "0",
            "__dpf_parameters_end__"}) +
    std::string("\xFE\0", 2);
// clang-format on

// The value text of `symbol` in a chunk, or "" if absent.
std::string valueIn(const std::string& chunk, const std::string& symbol)
{
    const std::string key = std::string(1, '\0') + symbol + '\0';
    const size_t at = chunk.find(key);
    if (at == std::string::npos)
        return "";
    const size_t start = at + key.size();
    return chunk.substr(start, chunk.find('\0', start) - start);
}

constexpr ParamID kMidPitch = 3;
constexpr ParamID kLinkSides = 6;
constexpr ParamID kMidSyncRate = 12;
constexpr ParamID kMidVolume = 21;

} // namespace

TEST_F(Component, AudioBusesAreOneStereoPairWithoutEventBuses)
{
    IComponent& c = *plugin->component;
    EXPECT_EQ(c.getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(c.getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(c.getBusCount(kEvent, kInput), 0);
    EXPECT_EQ(c.getBusCount(kEvent, kOutput), 0);

    struct Case {
        BusDirection direction;
        const char* name;
    };
    for (const Case& bus : {Case{kInput, "Audio Input"}, Case{kOutput, "Audio Output"}}) {
        BusInfo info{};
        ASSERT_EQ(c.getBusInfo(kAudio, bus.direction, 0, info), kResultOk);
        EXPECT_EQ(info.mediaType, kAudio);
        EXPECT_EQ(info.direction, bus.direction);
        EXPECT_EQ(info.channelCount, 2);
        EXPECT_EQ(narrow(info.name, 128), bus.name);
        EXPECT_EQ(info.busType, kMain);
        EXPECT_EQ(info.flags, kDefaultActive);
        EXPECT_EQ(c.getBusInfo(kAudio, bus.direction, 1, info), kInvalidArgument);
        EXPECT_EQ(c.getBusInfo(kEvent, bus.direction, 0, info), kInvalidArgument);

        SpeakerArrangement arrangement = 0;
        EXPECT_EQ(plugin->processor->getBusArrangement(bus.direction, 0, arrangement), kResultOk);
        EXPECT_EQ(arrangement, kSpeakerArrStereo);
        EXPECT_EQ(c.activateBus(kAudio, bus.direction, 0, 1), kResultTrue);
        EXPECT_EQ(c.activateBus(kAudio, bus.direction, 1, 1), kInvalidArgument);
    }
    EXPECT_EQ(c.activateBus(kEvent, kInput, 0, 1), kInvalidArgument);
}

TEST_F(Component, OnlyStereoArrangementsAndSingleFloatsAreAccepted)
{
    IAudioProcessor& p = *plugin->processor;
    struct Case {
        std::vector<SpeakerArrangement> inputs;
        std::vector<SpeakerArrangement> outputs;
        tresult expected;
    };
    const Case cases[] = {
        {{kSpeakerArrStereo}, {kSpeakerArrStereo}, kResultTrue},
        {{kSpeakerArrMono}, {kSpeakerArrStereo}, kResultFalse},
        {{kSpeakerArrStereo}, {kSpeakerArrMono}, kResultFalse},
        {{0x3F}, {0x3F}, kResultFalse}, // 5.1
        {{kSpeakerArrStereo, kSpeakerArrStereo}, {kSpeakerArrStereo}, kResultFalse},
        {{}, {kSpeakerArrStereo}, kResultFalse},
    };
    for (const Case& c : cases) {
        auto inputs = c.inputs;
        auto outputs = c.outputs;
        EXPECT_EQ(p.setBusArrangements(inputs.data(), static_cast<int32>(inputs.size()),
                                       outputs.data(), static_cast<int32>(outputs.size())),
                  c.expected);
        // A refused arrangement leaves stereo in place.
        SpeakerArrangement current = 0;
        p.getBusArrangement(kInput, 0, current);
        EXPECT_EQ(current, kSpeakerArrStereo);
        p.getBusArrangement(kOutput, 0, current);
        EXPECT_EQ(current, kSpeakerArrStereo);
    }

    EXPECT_EQ(p.canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(p.canProcessSampleSize(kSample64), kResultFalse);
    ProcessSetup doubles{kRealtime, kSample64, 512, 44100.0};
    EXPECT_NE(p.setupProcessing(doubles), kResultOk);
    for (const ProcessSetup& invalid : {ProcessSetup{kRealtime, kSample32, 0, 44100.0},
                                        ProcessSetup{kRealtime, kSample32, 512, 0.0},
                                        ProcessSetup{kRealtime, kSample32, 512, 1e12}}) {
        ProcessSetup setup = invalid;
        EXPECT_EQ(p.setupProcessing(setup), kInvalidArgument);
    }
    ProcessSetup floats{kRealtime, kSample32, 512, 44100.0};
    EXPECT_EQ(p.setupProcessing(floats), kResultOk);
}

TEST_F(Component, FreshInstanceWritesTheDefaultChunk)
{
    const std::string chunk = plugin->componentState();
    EXPECT_EQ(chunk, kDefaultChunk);
    EXPECT_EQ(chunk.substr(chunk.size() - 3), std::string("\0\xFE\0", 3));

    // A host stream that takes a few bytes per call still receives all of it.
    MemoryStream trickle;
    trickle.chunk = 7;
    ASSERT_EQ(plugin->component->getState(&trickle), kResultOk);
    EXPECT_EQ(trickle.bytes(), kDefaultChunk);

    // A host stream that fails is reported, not ignored.
    MemoryStream failing;
    failing.failAfter = 40;
    EXPECT_NE(plugin->component->getState(&failing), kResultOk);
}

TEST_F(Component, ValuesSetThroughProcessReachTheChunk)
{
    ASSERT_TRUE(plugin->start(44100.0, 256));
    ParameterChanges changes;
    changes.add(kMidPitch, 0, plugin->normalised(kMidPitch, 123.4));
    changes.add(kLinkSides, 0, 0.5);    // the midpoint is not above it: off
    changes.add(kMidSyncRate, 0, 0.54); // 6.48 rounds to 6
    changes.add(kMidVolume, 0, plugin->normalised(kMidVolume, -12.5));
    ASSERT_EQ(plugin->flush(changes), kResultOk);

    const std::string chunk = plugin->componentState();
    EXPECT_EQ(valueIn(chunk, "mid"), "123.400001526");
    EXPECT_EQ(valueIn(chunk, "link_lr"), "0");
    EXPECT_EQ(valueIn(chunk, "mid_lfo_div"), "6");
    EXPECT_EQ(valueIn(chunk, "mid_volume"), "-12.5");
}

TEST_F(Component, ChunkRestoresComponentAndController)
{
    std::string chunk = kDefaultChunk;
    const auto replace = [&chunk](const std::string& symbol, const std::string& value) {
        const std::string key = std::string(1, '\0') + symbol + '\0';
        const size_t start = chunk.find(key) + key.size();
        chunk.replace(start, chunk.find('\0', start) - start, value);
    };
    replace("mid", "-1200.5");
    replace("mid_lfo_div", "11");
    replace("link_lr", "0");
    replace("ui_scale", "1.5");

    // Read one byte per call, as some hosts' streams do.
    MemoryStream forComponent(chunk);
    forComponent.chunk = 1;
    ASSERT_EQ(plugin->component->setState(&forComponent), kResultOk);
    EXPECT_EQ(plugin->componentState(), chunk) << "a restored chunk saves back identically";

    MemoryStream forController(chunk);
    ASSERT_EQ(plugin->controller->setComponentState(&forController), kResultOk);
    IEditController& e = *plugin->controller;
    EXPECT_DOUBLE_EQ(e.normalizedParamToPlain(kMidPitch, e.getParamNormalized(kMidPitch)), -1200.5);
    EXPECT_DOUBLE_EQ(e.getParamNormalized(kMidSyncRate), 11.0 / 12.0);
    EXPECT_DOUBLE_EQ(e.getParamNormalized(kLinkSides), 0.0);
    EXPECT_EQ(plugin->handler.edits, 0) << "the controller must not edit back";

    // The controller keeps no chunk of its own.
    MemoryStream own;
    EXPECT_EQ(e.getState(&own), kNotImplemented);
    EXPECT_EQ(e.setState(&own), kNotImplemented);
    EXPECT_TRUE(own.bytes().empty());
}

TEST_F(Component, BrokenChunksFailWithoutHarm)
{
    const std::string broken[] = {
        "",                                                // empty stream
        kDefaultChunk.substr(0, kDefaultChunk.size() / 2), // cut short
        tokens({"__dpf_parameters_begin__", "mid", "5", "__dpf_parameters_end__",
                "__dpf_state_begin__"}), // states after parameters
    };
    for (const std::string& bytes : broken) {
        MemoryStream forComponent(bytes);
        EXPECT_NE(plugin->component->setState(&forComponent), kResultOk);
        MemoryStream forController(bytes);
        EXPECT_NE(plugin->controller->setComponentState(&forController), kResultOk);
    }
    MemoryStream failing(kDefaultChunk);
    failing.failAfter = 30;
    EXPECT_NE(plugin->component->setState(&failing), kResultOk);
    EXPECT_EQ(plugin->component->setState(nullptr), kInvalidArgument);
    EXPECT_EQ(plugin->component->getState(nullptr), kInvalidArgument);

    // Still a working instance.
    EXPECT_EQ(valueIn(plugin->componentState(), "invert_lr"), "0");
}
