// The processing component through its interfaces: buses, arrangements, sample sizes and the
// state chunk that hosts store in projects.
#include "kit/vst3/state/StateChunk.h"
#include "tests/binding/ModuleFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <string_view>
#include <thread>

using namespace vst3host;
using namespace kit::vst3::marker;

namespace {

using Component = InstanceTest;

// Joins the texts with one zero byte after each, the last one included. A chunk built this way has
// a zero before each token but the first, and valueIn and withValues rely on that to find whole
// names.
std::string tokens(std::initializer_list<std::string_view> texts)
{
    std::string bytes;
    for (const std::string_view text : texts) {
        bytes += text;
        // The zero goes in as a character. Appended as a string literal it would count as an empty
        // string and add nothing.
        bytes += '\0';
    }
    return bytes;
}

// clang-format off
const std::string kDefaultChunk =
    tokens({kStateBegin,
            "preset_name", "Init", "ui_scale", "1",
            kStateEnd,
            kParametersBegin,
            "mid", "0", "side_l", "0", "side_r", "0",
            "link_lr", "1", "link_ml", "0", "link_mr", "0",
            "mid_lfo_rate", "1", "side_l_lfo_rate", "1", "side_r_lfo_rate", "1",
            "mid_lfo_div", "6", "side_l_lfo_div", "6", "side_r_lfo_div", "6",
            "mid_lfo_sync", "0", "side_l_lfo_sync", "0", "side_r_lfo_sync", "0",
            "mid_lfo_amount", "0", "side_l_lfo_amount", "0", "side_r_lfo_amount", "0",
            "mid_volume", "0", "side_l_volume", "0", "side_r_volume", "0",
            "invert_lr", "0",
            kParametersEnd}) +
    std::string("\xFE\0", 2);
// clang-format on

// The value text of `symbol` in a chunk, or "" if absent.
std::string valueIn(const std::string& chunk, const std::string& symbol)
{
    // The zero on each side makes the search match a whole token. Looking for "mid" does not stop
    // inside "mid_lfo_rate", nor does "side_l" stop at "side_l_volume". The first match in the
    // chunk wins.
    const std::string key = std::string(1, '\0') + symbol + '\0';
    const size_t at = chunk.find(key);
    if (at == std::string::npos)
        return "";
    const size_t start = at + key.size();
    // The value ends before the next zero. An empty value also gives "", so a caller cannot tell
    // it from an absent symbol.
    return chunk.substr(start, chunk.find('\0', start) - start);
}

// The chunk with the value texts of some symbols replaced.
std::string withValues(std::string chunk,
                       std::initializer_list<std::pair<std::string, std::string>> values)
{
    // Each symbol must already occur in the chunk, because the found position is used without a
    // check. The chunk came in by value, so the caller's text, often kDefaultChunk, stays as it
    // was.
    for (const auto& [symbol, value] : values) {
        const std::string key = std::string(1, '\0') + symbol + '\0';
        const size_t start = chunk.find(key) + key.size();
        // The new text may differ in length: putting "-1200.5" in place of "0" moves the rest by
        // six bytes. That is why each round searches afresh and keeps no position from the round
        // before.
        chunk.replace(start, chunk.find('\0', start) - start, value);
    }
    return chunk;
}

// Host ids run three ahead of a parameter's place in the chunk, since ids 0 to 2 go to buffer
// size, sample rate and latency. "mid" comes first in the chunk and has id 3; "invert_lr" is the
// 22nd, at index 21, and has id 24. Inserting a parameter in the middle would shift the ids behind
// it.
constexpr ParamID kMidPitch = 3;
constexpr ParamID kLinkSides = 6;
constexpr ParamID kMidSyncRate = 12;
constexpr ParamID kMidVolume = 21;
constexpr ParamID kSideRVolume = 23;
constexpr ParamID kInvert = 24;

} // namespace

// Bus index 0 is the one valid index per audio direction, so index 1 must be refused both for the
// description and for activation. Event buses are refused even at index 0, which agrees with their
// count of 0.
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

        // Starts at a value other than stereo, so the comparison fails if the call reports success
        // but writes nothing.
        SpeakerArrangement arrangement = 0;
        EXPECT_EQ(plugin->processor->getBusArrangement(bus.direction, 0, arrangement), kResultOk);
        EXPECT_EQ(arrangement, kSpeakerArrStereo);
        EXPECT_EQ(c.activateBus(kAudio, bus.direction, 0, 1), kResultTrue);
        EXPECT_EQ(c.activateBus(kAudio, bus.direction, 1, 1), kInvalidArgument);
    }
    EXPECT_EQ(c.activateBus(kEvent, kInput, 0, 1), kInvalidArgument);
}

// Tries arrangements first, then sample sizes, then whole setups, all on one instance. The cases
// therefore also show that a refusal does not spoil the calls after it.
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
        // The cases are const while the call takes pointers to mutable arrangements, hence the
        // copies. For the row without inputs the count is 0 and the pointer may be null.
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
    // Accepts any failure code here; the setups below pin the exact one.
    EXPECT_NE(p.setupProcessing(doubles), kResultOk);
    // Sample rates from 1 kHz to 1.536 MHz; the floor and ceiling are far from any in use.
    const struct {
        int32 block;
        double rate;
        tresult expected;
    } setups[] = {
        {0, 44100.0, kInvalidArgument},    {512, 0.0, kInvalidArgument},
        {512, -48000.0, kInvalidArgument}, {512, std::nan(""), kInvalidArgument},
        {512, 1e-300, kInvalidArgument},   {512, 29.0, kInvalidArgument},
        {512, 999.0, kInvalidArgument},    {512, 1536001.0, kInvalidArgument},
        {512, 1e12, kInvalidArgument},     {512, 1000.0, kResultOk},
        {512, 1536000.0, kResultOk},       {512, 44100.0, kResultOk},
    };
    // Both ends of the range are inclusive: 1000 and 1536000 pass, 999 and 1536001 do not. The NaN
    // row matters because NaN compares false with every bound, so a check that only asks whether
    // the rate is too low or too high would let it through.
    for (const auto& c : setups) {
        SCOPED_TRACE(c.rate);
        ProcessSetup setup{kRealtime, kSample32, c.block, c.rate};
        EXPECT_EQ(p.setupProcessing(setup), c.expected);
    }
}

TEST_F(Component, FreshInstanceWritesTheDefaultChunk)
{
    const std::string chunk = plugin->componentState();
    EXPECT_EQ(chunk, kDefaultChunk);
    // The last three bytes are the zero that ends the final token and the two bytes after it. The
    // length 3 is given explicitly because the text itself starts with a zero, where a plain
    // literal would end.
    EXPECT_EQ(chunk.substr(chunk.size() - 3), std::string("\0\xFE\0", 3));

    // A host stream that takes a few bytes per call still receives all of it.
    MemoryStream trickle;
    // At most seven bytes go through per call, so the writer has to carry on from where a short
    // write stopped.
    trickle.chunk = 7;
    ASSERT_EQ(plugin->component->getState(&trickle), kResultOk);
    EXPECT_EQ(trickle.bytes(), kDefaultChunk);

    // A host stream that fails is reported, not ignored.
    MemoryStream failing;
    // The default chunk is longer than 40 bytes, so the failure comes in the middle of the writing
    // and not before or after it.
    failing.failAfter = 40;
    EXPECT_NE(plugin->component->getState(&failing), kResultOk);
}

TEST_F(Component, ValuesSetThroughProcessReachTheChunk)
{
    ASSERT_TRUE(plugin->start(44100.0, 256));
    ParameterChanges changes;
    // Changes carry normalised values, so 123.4 ct travels as (123.4 + 2400) / 4800, about 0.5257.
    // The plugin keeps a float, and the float nearest to 123.4 is written with twelve digits as
    // 123.400001526, the text expected below.
    changes.add(kMidPitch, 0, plugin->normalised(kMidPitch, 123.4));
    changes.add(kLinkSides, 0, 0.5);    // the midpoint is not above it: off
    changes.add(kMidSyncRate, 0, 0.54); // 6.48 rounds to 6
    // -12.5 dB becomes 47.5 / 79 on the scale from -60 to 19. A float holds -12.5 exactly, so it
    // comes back as the short text "-12.5".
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
    // The new values, -1200.5, 11, 0 and 1.5, are all exact as floats and written in their
    // shortest form. Only such values can save back to the same bytes; "123.4" would return as
    // 123.400001526.
    const std::string chunk = withValues(
        kDefaultChunk,
        {{"mid", "-1200.5"}, {"mid_lfo_div", "11"}, {"link_lr", "0"}, {"ui_scale", "1.5"}});

    // Read one byte per call, as some hosts' streams do.
    MemoryStream forComponent(chunk);
    forComponent.chunk = 1;
    ASSERT_EQ(plugin->component->setState(&forComponent), kResultOk);
    EXPECT_EQ(plugin->componentState(), chunk) << "a restored chunk saves back identically";

    // The controller reads the same bytes from a stream of its own, starting at the beginning,
    // because the component has already read the first stream through.
    MemoryStream forController(chunk);
    ASSERT_EQ(plugin->controller->setComponentState(&forController), kResultOk);
    IEditController& e = *plugin->controller;
    EXPECT_DOUBLE_EQ(e.normalizedParamToPlain(kMidPitch, e.getParamNormalized(kMidPitch)), -1200.5);
    // The sync rates are numbered 0 to 12, so entry 11 lies at 11/12 of the normalised range.
    EXPECT_DOUBLE_EQ(e.getParamNormalized(kMidSyncRate), 11.0 / 12.0);
    EXPECT_DOUBLE_EQ(e.getParamNormalized(kLinkSides), 0.0);
    EXPECT_EQ(plugin->handler.edits, 0) << "the controller must not edit back";

    // The controller keeps no chunk of its own.
    MemoryStream own;
    EXPECT_EQ(e.getState(&own), kNotImplemented);
    EXPECT_EQ(e.setState(&own), kNotImplemented);
    EXPECT_TRUE(own.bytes().empty());
}

TEST_F(Component, OutOfRangeChunkValuesPlaySaveAndShowAtTheirLimits)
{
    // A damaged project: +600 dB on Side R once played a blast of 3.8e29 while the host
    // showed +19 dB. Values that are not numbers count as 0.
    const std::string damaged = withValues(kDefaultChunk, {{"side_r_volume", "600"},
                                                           {"link_lr", "5"},
                                                           {"mid", "1e6"},
                                                           {"mid_lfo_div", "99"},
                                                           {"side_l_lfo_amount", "-50"},
                                                           {"side_l_volume", "nan"},
                                                           {"side_r", "-inf"}});
    // Three values differ from the default chunk, though seven were damaged. The link's 5 is held
    // to 1 and the amount's -50 to 0, which are their defaults. "nan" and "-inf" become 0, so
    // "side_r" ends at 0 and not at its lower limit of -2400.
    const std::string held = withValues(
        kDefaultChunk, {{"side_r_volume", "19"}, {"mid", "2400"}, {"mid_lfo_div", "12"}});

    MemoryStream forComponent(damaged);
    ASSERT_EQ(plugin->component->setState(&forComponent), kResultOk);
    EXPECT_EQ(plugin->componentState(), held);
    MemoryStream forController(damaged);
    ASSERT_EQ(plugin->controller->setComponentState(&forController), kResultOk);
    IEditController& e = *plugin->controller;
    // The controller read the damaged bytes, not the component's corrected save, so it has to
    // apply the same limits itself. 1.0 is the top of each range: 19 dB, on, 2400 ct and entry 12.
    EXPECT_EQ(e.getParamNormalized(kSideRVolume), 1.0);
    EXPECT_EQ(e.getParamNormalized(kLinkSides), 1.0);
    EXPECT_EQ(e.getParamNormalized(kMidPitch), 1.0);
    EXPECT_EQ(e.getParamNormalized(kMidSyncRate), 1.0);

    // Side only: the left output is the Side L voice at 0 dB, the right one the (alike) side
    // voice at Side R's volume, +19 dB at most.
    ASSERT_TRUE(plugin->start(44100.0, 512));
    const size_t frames = 44100;
    StereoBuffer in(frames);
    for (size_t i = 0; i < frames; ++i) {
        in.left[i] = 0.25f * static_cast<float>(std::sin(0.03 * static_cast<double>(i)));
        // The right channel is the left one negated, so their sum is zero and nothing reaches the
        // mid voice. The mid pitch held at 2400 ct therefore cannot disturb the levels measured
        // below.
        in.right[i] = -in.left[i];
    }
    StereoBuffer out(frames);
    // 44100 frames make 86 blocks of 512 and a last one of 68, which the min() cuts to size so
    // that the buffers are not overrun.
    for (size_t offset = 0; offset < frames; offset += 512)
        ASSERT_EQ(plugin->process(in, out, offset,
                                  static_cast<int32>(std::min<size_t>(512, frames - offset))),
                  kResultOk);
    // Peaks are enough for the comparison: the sine takes about 209 frames per period, so some
    // sample falls very close to its crest of 0.25.
    float left = 0.0f;
    float right = 0.0f;
    for (size_t i = 0; i < frames; ++i) {
        left = std::max(left, std::fabs(out.left[i]));
        right = std::max(right, std::fabs(out.right[i]));
    }
    EXPECT_NEAR(left, 0.25f, 0.001f);
    // 19 dB is a factor of 10^(19/20), about 8.913. Dividing by the left peak cancels the level of
    // the input, so the right side should peak near 2.23.
    EXPECT_NEAR(right / left, std::pow(10.0f, 19.0f / 20.0f), 0.001f);
    plugin->stop();
}

// Bad bytes may give any code but kResultOk, while a null stream must give exactly
// kInvalidArgument. All attempts hit the same instance one after another, so the closing check
// also covers what they leave behind together.
TEST_F(Component, BrokenChunksFailWithoutHarm)
{
    const std::string broken[] = {
        "",                                                // empty stream
        kDefaultChunk.substr(0, kDefaultChunk.size() / 2), // cut short
        tokens(
            {kParametersBegin, "mid", "5", kParametersEnd, kStateBegin}), // states after parameters
    };
    // Component and controller read the chunk separately, so each is given the broken bytes in a
    // fresh stream.
    for (const std::string& bytes : broken) {
        MemoryStream forComponent(bytes);
        EXPECT_NE(plugin->component->setState(&forComponent), kResultOk);
        MemoryStream forController(bytes);
        EXPECT_NE(plugin->controller->setComponentState(&forController), kResultOk);
    }
    // Here the bytes are good and the stream itself gives out part way, which must count as a
    // failure just like a chunk cut short.
    MemoryStream failing(kDefaultChunk);
    failing.failAfter = 30;
    EXPECT_NE(plugin->component->setState(&failing), kResultOk);
    EXPECT_EQ(plugin->component->setState(nullptr), kInvalidArgument);
    EXPECT_EQ(plugin->component->getState(nullptr), kInvalidArgument);

    // Still a working instance.
    EXPECT_EQ(valueIn(plugin->componentState(), "invert_lr"), "0");
}

TEST_F(Component, StatesRestoredAndSavedWhileTheAudioRuns)
{
    // Hosts restore and save states on their UI thread while their audio thread processes (a
    // preset loaded or an undo in a playing session). Under the thread sanitizer this shows
    // the hand-over between the two threads defined; in any build, that every save is the
    // state restored before it, whole, although automation keeps arriving meanwhile.
    const std::string first = withValues(kDefaultChunk, {{"invert_lr", "1"}, {"mid", "-700"}});
    // Built from the first state, so "invert_lr" stays at 1, the value the audio thread automates.
    // The other changed values differ between the two states, so a save that mixed them would
    // match neither.
    const std::string second = withValues(first, {{"preset_name", "Other"},
                                                  {"ui_scale", "2"},
                                                  {"mid", "350"},
                                                  {"mid_volume", "-60"},
                                                  {"side_l_lfo_amount", "300"}});

    constexpr int32 kBlock = 512;
    ASSERT_TRUE(plugin->start(44100.0, kBlock));
    // These three are the only plain variables both threads touch while the audio runs, and they
    // are atomic for that reason. The lambda holds them by reference, so the thread must be joined
    // before they go out of scope.
    std::atomic<bool> restoring{true};
    std::atomic<int> blocks{0};
    std::atomic<bool> audioFinite{true};
    std::thread audio([&] {
        StereoBuffer in(kBlock);
        for (int32 i = 0; i < kBlock; ++i)
            in.left[static_cast<size_t>(i)] = 0.25f * static_cast<float>(i % 50) / 50.0f;
        in.right = in.left;
        StereoBuffer out(kBlock);
        ProcessContext context{};
        context.state = kPlaying | kTempoValid;
        context.sampleRate = 44100.0;
        context.tempo = 128.0;
        // Runs until the restoring has ended and at least ten blocks are done. Without the second
        // condition a fast main thread could finish after a block or two and the count checked at
        // the end would fail.
        while (restoring || blocks < 10) {
            // The one value automated here is the same in both states: whatever order the
            // threads run in, a save equals the state restored before it.
            ParameterChanges changes;
            changes.add(kInvert, 100, 1.0);
            plugin->process(in, out, 0, kBlock, &changes, &context);
            for (int32 i = 0; i < kBlock; ++i)
                if (!std::isfinite(out.left[static_cast<size_t>(i)]))
                    audioFinite = false;
            context.projectTimeSamples += kBlock;
            ++blocks;
        }
    });
    // Holds the first restore back until a block has been processed. Otherwise the early rounds
    // could finish before the audio thread had begun, and nothing would overlap.
    while (blocks == 0)
        std::this_thread::yield();

    for (int round = 0; round < 300; ++round) {
        // The states alternate, so a save that still returned the state of the round before would
        // differ from the chunk just restored.
        const std::string& chunk = round % 2 == 0 ? first : second;
        MemoryStream stream(chunk);
        EXPECT_EQ(plugin->component->setState(&stream), kResultOk);
        const std::string saved = plugin->componentState();
        // Records the failure and leaves the loop instead of using an ASSERT. An ASSERT would
        // return from the test with the thread still joinable, and the destructor of std::thread
        // would then end the whole program.
        if (saved != chunk) {
            ADD_FAILURE() << "round " << round << " saved\n" << saved;
            break;
        }
    }
    // The order matters: clear the flag so the loop can end, join, and only then read the results
    // and stop the plugin, which no block is using any more.
    restoring = false;
    audio.join();
    EXPECT_TRUE(audioFinite);
    EXPECT_GE(blocks, 10);
    plugin->stop();
}
