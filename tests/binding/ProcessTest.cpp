// Audio through the loaded module against the same processor driven directly (linked into
// this test): equal input and output counts make the engines deterministic, so the module
// must match sample for sample. Also automation inside blocks, the host transport, flushes,
// latency announcements and hosts that call things out of order.
#include "tests/binding/ModuleFixture.h"
#include "tests/support/AllocationCounter.h"

#include "kit/PluginDriver.h"
#include "plugin/GlimmerhornPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace vst3host;

namespace {

using Process = InstanceTest;

constexpr double kRate = 44100.0;
constexpr int32 kMaxBlock = 512;
constexpr double kPi = 3.14159265358979323846;

// Parameter ids as the host sees them. The directly driven processor counts from zero without the
// first three, so code here subtracts 3: kMidPitch is index 0 there and kMidVolume index 18.
constexpr ParamID kMidPitch = 3;
constexpr ParamID kSideLPitch = 4;
constexpr ParamID kSideRLfoRate = 11;
constexpr ParamID kMidSyncRate = 12;
constexpr ParamID kMidSync = 15;
constexpr ParamID kMidAmount = 18;
constexpr ParamID kSideRAmount = 20;
constexpr ParamID kMidVolume = 21;
constexpr ParamID kSideLVolume = 22;
constexpr ParamID kInvert = 24;

// Two different tones after `silentFrames` of silence (the engines' first analysis block is
// then silent, where their random phase steps leave no trace).
StereoBuffer testSignal(size_t frames, size_t silentFrames = 0)
{
    // The channels differ in frequency, level and phase, so swapped or mixed-up channels cannot
    // pass a comparison. Time is counted at kRate even when a test runs at another rate; that only
    // shifts the pitch, equally for module and reference.
    StereoBuffer signal(frames);
    for (size_t i = silentFrames; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        signal.left[i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * 440.0 * t));
        signal.right[i] = static_cast<float>(0.3 * std::sin(2.0 * kPi * 660.0 * t + 0.3));
    }
    return signal;
}

// The processor without the module, driven block by block like the module drives it.
class Reference {
  public:
    // Activates at once, so a new object is ready for run(). The defaults match the rate and block
    // size most tests give the module.
    explicit Reference(double rate = kRate, uint32_t maxBlock = kMaxBlock)
        : driver(&glimmerhorn::createPlugin, rate, maxBlock)
    {
        driver.activate();
    }
    // The offset only selects where in the buffers to read and write. The engine carries its state
    // from call to call, so calls must cover the signal in order and without gaps to be comparable
    // with the module.
    void run(const StereoBuffer& in, StereoBuffer& out, size_t offset, size_t frames)
    {
        const float* inputs[2] = {in.left.data() + offset, in.right.data() + offset};
        float* outputs[2] = {out.left.data() + offset, out.right.data() + offset};
        driver.run(inputs, outputs, static_cast<uint32_t>(frames));
    }
    kit::PluginDriver driver;
};

// Sets a value in both: through a flush in the module, and the plain value the module's
// controller maps it to in the reference.
void setBoth(PluginInstance& plugin, Reference& reference, ParamID id, double plain)
{
    // The plain value takes the way through the normalised one and back, so the reference gets the
    // number that the controller's mapping yields, with the same rounding, and not the literal the
    // test wrote. Without that, an exact sample comparison could fail on the last bit.
    const double normalised = plugin.normalised(id, plain);
    ParameterChanges changes;
    changes.add(id, 0, normalised);
    ASSERT_EQ(plugin.flush(changes), kResultOk);
    reference.driver.setParameterValue(
        id - 3, static_cast<float>(plugin.controller->normalizedParamToPlain(id, normalised)));
}

// The first frame where two channels differ by more than `tolerance`, or -1.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b, size_t from,
                     size_t to, float tolerance = 0.0f)
{
    // Looks at frames from `from` up to but not including `to`. The negated comparison makes a NaN
    // count as a difference, since every comparison with NaN is false. With the default tolerance
    // of 0 the samples must be equal.
    for (size_t i = from; i < to; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return static_cast<long>(i);
    return -1;
}

// The peak difference over both channels. Buffer b must be at least as long as a, whose length
// sets the loop. Against an empty buffer of the same length it gives the peak level of a.
float largestDifference(const StereoBuffer& a, const StereoBuffer& b)
{
    float largest = 0.0f;
    for (size_t i = 0; i < a.left.size(); ++i)
        largest = std::max(
            {largest, std::fabs(a.left[i] - b.left[i]), std::fabs(a.right[i] - b.right[i])});
    return largest;
}

// A playing transport at `quarters` quarter notes into the song, 120 BPM, 4/4.
ProcessContext playingAt(double quarters)
{
    ProcessContext context{};
    context.state =
        kPlaying | kProjectTimeMusicValid | kBarPositionValid | kTempoValid | kTimeSigValid;
    context.sampleRate = kRate;
    // A quarter note lasts half a second at 120 BPM, so 2 quarters are 44100 samples. The bar
    // start is rounded down to a multiple of 4: 9 quarters lie in the bar that starts at 8.
    context.projectTimeSamples = static_cast<int64>(std::llround(quarters * 0.5 * kRate));
    context.projectTimeMusic = quarters;
    context.barPositionMusic = std::floor(quarters / 4.0) * 4.0;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    return context;
}

// Moves the transport past a processed block, as a host does between calls. At 120 BPM, 512 frames
// add about 0.0232 quarter notes. The loop lets the bar start catch up even if a block spans
// several bars.
void advance(ProcessContext& context, int32 frames)
{
    context.projectTimeSamples += frames;
    context.projectTimeMusic += frames * context.tempo / 60.0 / kRate;
    while (context.projectTimeMusic - context.barPositionMusic >= 4.0)
        context.barPositionMusic += 4.0;
}

// The same musical position as the processor sees it, written the simplest way: all of it
// as ticks of the first beat.
kit::TimePosition positionOf(double quarters, double tempo = 120.0, bool playing = true,
                             bool valid = true)
{
    // Bar and beat stay at 1 and the ticks carry everything: 9 quarters become 8640 ticks, and a
    // pre-roll of -0.25 becomes -240. The module may split the position differently, but the
    // resulting audio has to agree.
    kit::TimePosition position;
    position.playing = playing;
    position.bbt.valid = valid;
    position.bbt.bar = 1;
    position.bbt.beat = 1;
    position.bbt.ticksPerBeat = 960.0;
    position.bbt.tick = quarters * 960.0;
    position.bbt.beatsPerBar = 4.0f;
    position.bbt.beatType = 4.0f;
    position.bbt.beatsPerMinute = tempo;
    return position;
}

// Mid voice with a tempo-synced LFO of 100 ct at "1/4D" (1.5 quarter notes, 1.33 Hz at
// 120 BPM): all vibrato, and a song position off by whole beats shows in its phase.
void syncedMidLfo(PluginInstance& plugin, Reference& reference)
{
    // With a cycle of 1.5 quarter notes, an error of one quarter moves the phase by two thirds of
    // a cycle, and one of a 4/4 bar by 2.67 cycles.
    setBoth(plugin, reference, kMidSync, 1.0);
    setBoth(plugin, reference, kMidSyncRate, 5.0);
    setBoth(plugin, reference, kMidAmount, 100.0);
}

} // namespace

// Runs both setups on the same module instance but gives each a fresh reference, so anything the
// module keeps from the first run shows up as a difference in the second.
TEST_F(Process, OutputMatchesTheProcessorDrivenDirectly)
{
    struct Case {
        double rate;
        int32 maxBlock;
        std::vector<int32> blockSizes;
    };
    // The second setup follows a run at another rate and block size: reactivation must
    // prepare everything anew.
    const Case cases[] = {{kRate, kMaxBlock, {512, 100, 37, 512, 256, 1, 480}},
                          {48000.0, 1024, {1024, 700, 3, 1024, 64}}};
    const size_t frames = 30000;
    const StereoBuffer input = testSignal(frames, 7000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        ASSERT_TRUE(plugin->start(c.rate, c.maxBlock));
        Reference reference(c.rate, static_cast<uint32_t>(c.maxBlock));
        // The values are set after start() and before the first frame, on both sides, so that no
        // frame is processed with differing settings.
        setBoth(*plugin, reference, kMidPitch, 700.0);
        setBoth(*plugin, reference, kSideLPitch, -300.0);
        setBoth(*plugin, reference, kSideRAmount, 50.0);
        setBoth(*plugin, reference, kSideRLfoRate, 5.0);
        setBoth(*plugin, reference, kMidVolume, -6.0);

        // In place, as many hosts process: the module's output buffers hold the input.
        StereoBuffer viaModule = input;
        StereoBuffer direct(frames);
        size_t offset = 0;
        for (size_t b = 0; offset < frames; ++b) {
            // Block sizes repeat in a cycle and the last block is cut to what is left. The first
            // list adds up to 1898 frames, so after 15 rounds and six more blocks the final 480
            // shrinks to 112.
            const auto n = static_cast<int32>(std::min<size_t>(
                static_cast<size_t>(c.blockSizes[b % c.blockSizes.size()]), frames - offset));
            ASSERT_EQ(plugin->process(viaModule, viaModule, offset, n), kResultOk);
            // The reference reads the untouched input, because viaModule has just been overwritten
            // in place.
            reference.run(input, direct, offset, static_cast<size_t>(n));
            offset += static_cast<size_t>(n);
        }
        EXPECT_EQ(firstDifference(viaModule.left, direct.left, 0, frames), -1);
        EXPECT_EQ(firstDifference(viaModule.right, direct.right, 0, frames), -1);
        // Two silent outputs would match as well, so the comparison only counts if something
        // audible came out.
        EXPECT_GT(largestDifference(viaModule, StereoBuffer(frames)), 0.1f) << "no audio came out";
        // Deactivates the module before the next case starts it with another rate and block size.
        plugin->stop();
    }
}

// Compares against two references: one that gets the changes by cutting the block at their frames,
// and one that never gets them. The first proves the right result, the second that the change was
// audible at all.
TEST_F(Process, AutomationTakesEffectAtItsSampleOffset)
{
    ASSERT_TRUE(plugin->start(kRate, kMaxBlock));
    Reference split;
    Reference unchanged;

    const size_t warmUp = 16 * kMaxBlock; // past the latency, so audio reaches the output
    const size_t frames = warmUp + kMaxBlock;
    const StereoBuffer input = testSignal(frames);
    StereoBuffer viaModule(frames);
    StereoBuffer expected(frames);
    StereoBuffer withoutChange(frames);
    for (size_t offset = 0; offset < warmUp; offset += kMaxBlock) {
        ASSERT_EQ(plugin->process(input, viaModule, offset, kMaxBlock), kResultOk);
        split.run(input, expected, offset, kMaxBlock);
        unchanged.run(input, withoutChange, offset, kMaxBlock);
    }

    // The Mid volume steps to -60 dB (silence) at frame 300 and back to 0 dB at 400; the Side L
    // volume steps to silence at frame 300 too, from a queue of its own.
    ParameterChanges changes;
    // Normalised 0.0 is the bottom of the volume range, -60 dB. The two Mid points share a queue
    // and the Side L point has its own, so the module has to merge queues by frame and not work
    // through one after the other.
    changes.add(kMidVolume, 300, 0.0);
    changes.add(kSideLVolume, 300, 0.0);
    changes.add(kMidVolume, 400, plugin->normalised(kMidVolume, 0.0));
    ASSERT_EQ(plugin->process(input, viaModule, warmUp, kMaxBlock, &changes), kResultOk);
    // A value set in the reference acts from its next run, so cutting the block into 300, 100 and
    // 112 frames puts each change on its exact frame.
    split.run(input, expected, warmUp, 300);
    split.driver.setParameterValue(kMidVolume - 3, -60.0f);
    split.driver.setParameterValue(kSideLVolume - 3, -60.0f);
    split.run(input, expected, warmUp + 300, 100);
    split.driver.setParameterValue(kMidVolume - 3, 0.0f);
    split.run(input, expected, warmUp + 400, kMaxBlock - 400);
    // Continues without the changes. The first frame that differs must be 8192 + 300 = 8492: an
    // earlier one would mean the change acted too soon, a later one that it was late.
    unchanged.run(input, withoutChange, warmUp, kMaxBlock);

    EXPECT_EQ(firstDifference(viaModule.left, expected.left, 0, frames), -1);
    EXPECT_EQ(firstDifference(viaModule.right, expected.right, 0, frames), -1);
    EXPECT_EQ(firstDifference(viaModule.left, withoutChange.left, 0, frames),
              static_cast<long>(warmUp + 300))
        << "the change must act from its own frame, not from the block start";
}

TEST_F(Process, HugeAnnouncedBlocksAreProcessedInPieces)
{
    // Some hosts announce 2^31 frames per block. Nothing may be sized by that, and an
    // automation point deep inside a long block still acts at its own frame.
    {
        // Buffers sized by the announcement would need about 8 GiB per float channel. The limit of
        // 64 MiB stops such a request, and the check below demands that the largest one stays
        // under 4 MiB. The scope ends before the test makes its own buffers.
        testsupport::AllocationScope scope;
        scope.refuseAbove(size_t{64} << 20);
        ASSERT_TRUE(plugin->start(kRate, std::numeric_limits<int32>::max()));
        EXPECT_LT(scope.largest(), size_t{4} << 20);
    }
    constexpr size_t kFrames = 100000;
    // 70001 is no multiple of a usual block size (136 blocks of 512 and 369 frames over), so a
    // change moved to the edge of an internal piece would be noticed.
    constexpr int32 kChangeAt = 70001;
    // The reference is prepared for 1048576 frames, more than the whole signal, so it can take
    // each part in a single run.
    Reference split(kRate, 1u << 20);
    Reference unchanged(kRate, 1u << 20);
    const StereoBuffer input = testSignal(kFrames);
    StereoBuffer viaModule(kFrames);
    StereoBuffer expected(kFrames);
    StereoBuffer withoutChange(kFrames);

    ParameterChanges changes;
    changes.add(kMidVolume, kChangeAt, 0.0);
    ASSERT_EQ(plugin->process(input, viaModule, 0, static_cast<int32>(kFrames), &changes),
              kResultOk);
    // One cut at the change gives runs of 70001 and 29999 frames, while the module gets all 100000
    // frames in one call and has to find the cut by itself.
    split.run(input, expected, 0, kChangeAt);
    split.driver.setParameterValue(kMidVolume - 3, -60.0f);
    split.run(input, expected, kChangeAt, kFrames - kChangeAt);
    unchanged.run(input, withoutChange, 0, kFrames);

    EXPECT_EQ(firstDifference(viaModule.left, expected.left, 0, kFrames), -1);
    EXPECT_EQ(firstDifference(viaModule.right, expected.right, 0, kFrames), -1);
    EXPECT_EQ(firstDifference(viaModule.left, withoutChange.left, 0, kFrames), kChangeAt);
}

TEST_F(Process, TransportReachesTheProcessor)
{
    // Whatever the time signature, bar bookkeeping and validity bits, the processor must see
    // the host's song position in quarter notes, its tempo and whether it plays.
    constexpr uint32 kAll =
        kPlaying | kProjectTimeMusicValid | kBarPositionValid | kTempoValid | kTimeSigValid;
    struct Case {
        const char* what;
        uint32 state;
        double tempo;
        int32 numerator;
        int32 denominator;
        double quarters;
    };
    // Each row leaves out or bends one part of the transport. In the last, only tempo and sample
    // position remain: 5 quarters at 100 BPM are 3 seconds or 132300 samples, from which the
    // module has to work back to 5 quarters.
    const Case cases[] = {
        {"4/4, bar 3, beat 2", kAll, 120.0, 4, 4, 9.0},
        {"6/8, bar 2", kAll, 120.0, 6, 8, 3.0},
        {"7/8 without bar positions, across bar lines", kAll & ~kBarPositionValid, 132.0, 7, 8,
         5.25},
        {"no time signature", kAll & ~kTimeSigValid, 100.0, 0, 0, 2.0},
        {"pre-roll into the song start", kAll, 120.0, 4, 4, -0.25},
        {"stopped", kAll & ~kPlaying, 120.0, 4, 4, 9.0},
        {"no tempo", kAll & ~kTempoValid, 90.0, 4, 4, 9.0},
        {"tempo without musical position, counted from the sample position",
         kPlaying | kTempoValid | kTimeSigValid, 100.0, 3, 4, 5.0},
    };
    const size_t frames = 20 * kMaxBlock;
    const StereoBuffer input = testSignal(frames);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new instance for each row, so that no LFO phase or song position from the row before
        // can leak into this one.
        PluginInstance instance(*factory);
        ASSERT_TRUE(instance.start(kRate, kMaxBlock));
        Reference reference;
        // Runs 0.1 quarter notes ahead, a fifteenth of the LFO cycle. It serves to show that the
        // audio does depend on the position.
        Reference slightlyLater;
        syncedMidLfo(instance, reference);
        syncedMidLfo(instance, slightlyLater); // the module's values are set twice: harmless

        // The fields are filled in whether or not their state bit is set, so the bits alone tell
        // the module which of them it may use.
        ProcessContext context{};
        context.state = c.state;
        context.sampleRate = kRate;
        context.tempo = c.tempo;
        context.timeSigNumerator = c.numerator;
        context.timeSigDenominator = c.denominator;
        context.projectTimeMusic = c.quarters;
        context.projectTimeSamples = std::llround(c.quarters * 60.0 / c.tempo * kRate);
        // Bar length in quarter notes: 3 for 6/8 and 3.5 for 7/8. A denominator of 0 stands for no
        // time signature and falls back to 4, which also avoids dividing by zero.
        const double barLength = c.denominator > 0 ? 4.0 * c.numerator / c.denominator : 4.0;
        const bool playing = (c.state & kPlaying) != 0;
        // Only the tempo decides whether the processor should see a valid position. A missing time
        // signature or musical position still counts as valid, because the module is expected to
        // make up for it.
        const bool musicValid = (c.state & kTempoValid) != 0;

        StereoBuffer viaModule(frames);
        StereoBuffer expected(frames);
        StereoBuffer elsewhere(frames);
        for (size_t offset = 0; offset < frames; offset += kMaxBlock) {
            // The start of the current bar, rounded down: 5.25 quarters in 7/8 lie in the bar that
            // starts at 3.5, and the pre-roll at -0.25 in the one that starts at -4.
            context.barPositionMusic = std::floor(context.projectTimeMusic / barLength) * barLength;
            ASSERT_EQ(instance.process(input, viaModule, offset, kMaxBlock, nullptr, &context),
                      kResultOk);
            // Taken before the context moves on, since a position belongs to the first frame of
            // its block.
            const double q = context.projectTimeMusic;
            reference.driver.setTimePosition(positionOf(q, c.tempo, playing, musicValid));
            reference.run(input, expected, offset, kMaxBlock);
            slightlyLater.driver.setTimePosition(positionOf(q + 0.1, c.tempo, playing, musicValid));
            slightlyLater.run(input, elsewhere, offset, kMaxBlock);
            // A stopped transport repeats the same position block after block, while audio keeps
            // flowing.
            if (playing) {
                context.projectTimeSamples += kMaxBlock;
                context.projectTimeMusic += kMaxBlock * c.tempo / 60.0 / kRate;
            }
        }
        // A small tolerance and not equality, because module and reference reach the position by
        // different arithmetic and may round differently.
        EXPECT_LT(largestDifference(viaModule, expected), 1e-5f);
        // Skipped for the stopped, no-tempo and pre-roll rows; the other five must show that a
        // shifted position changes the audio, or the match above would prove little.
        if (playing && musicValid && c.quarters > 0.0) {
            EXPECT_GT(largestDifference(expected, elsewhere), 1e-3f)
                << "the song position must matter for this test to mean anything";
        }
        instance.stop();
    }
}

// The reference gets each block whole, with one position at its start. The module gets the same
// block with a parameter change inside and must still sound the same.
TEST_F(Process, SplitBlocksKeepTheTransportRunning)
{
    ASSERT_TRUE(plugin->start(kRate, kMaxBlock));
    Reference reference;
    syncedMidLfo(*plugin, reference);

    const size_t frames = 20 * kMaxBlock;
    const StereoBuffer input = testSignal(frames);
    StereoBuffer viaModule(frames);
    StereoBuffer expected(frames);
    ProcessContext context = playingAt(2.0);
    for (size_t offset = 0, block = 0; offset < frames; offset += kMaxBlock, ++block) {
        // A switch without audible effect changes at frame 200 and splits every block; each
        // part must see the song position of its own first frame.
        ParameterChanges changes;
        // The value alternates between 1 and 0, so each block's point is a real change and not a
        // repeat that the module could skip. The second part starts 200 frames later, about 0.0091
        // quarter notes at 120 BPM.
        changes.add(kInvert, 200, block % 2 == 0 ? 1.0 : 0.0);
        ASSERT_EQ(plugin->process(input, viaModule, offset, kMaxBlock, &changes, &context),
                  kResultOk);
        reference.driver.setTimePosition(positionOf(context.projectTimeMusic));
        reference.run(input, expected, offset, kMaxBlock);
        // Advances only after both sides have used the context, so they see the same starting
        // position.
        advance(context, kMaxBlock);
    }
    EXPECT_LT(largestDifference(viaModule, expected), 1e-5f);
}

TEST_F(Process, ZeroFrameFlushAppliesChangesAndTouchesNoAudio)
{
    // Before any activation, as hosts do to deliver automation while stopped.
    ParameterChanges first;
    // 0.75 stands for +1200 here. The later flush of 0.25 has to replace it with -1200, as the
    // pitch range runs from -2400 to 2400.
    first.add(kMidPitch, 0, 0.75);
    EXPECT_EQ(plugin->flush(first), kResultOk);

    ASSERT_TRUE(plugin->start(kRate, kMaxBlock));
    ParameterChanges second;
    second.add(kMidAmount, 0, 0.5);
    second.add(kMidPitch, 0, 0.25);
    second.add(2, 0, 0.9); // the read-only latency: ignored
    EXPECT_EQ(plugin->flush(second), kResultOk);

    MemoryStream state;
    ASSERT_EQ(plugin->component->getState(&state), kResultOk);
    // The state holds keys and values separated by zero bytes, so the string needs an explicit
    // length: 11 bytes here. The leading zero keeps the search from matching the end of a longer
    // key.
    EXPECT_NE(state.bytes().find(std::string("\0mid\0-1200\0", 11)), std::string::npos);
    // The literal is split because "\0600" would be read as the octal escape \060 followed by a 0.
    // The amount runs from 0 to 1200, which makes 0.5 come out as 600.
    EXPECT_NE(state.bytes().find(std::string("\0mid_lfo_amount\0"
                                             "600\0",
                                             20)),
              std::string::npos)
        << state.bytes();
}

TEST_F(Process, LatencyChangeIsAnnouncedToTheHost)
{
    ASSERT_TRUE(plugin->start(kRate, kMaxBlock));
    const uint32 before = plugin->processor->getLatencySamples();
    EXPECT_EQ(before, Reference(kRate).driver.getLatency());

    // A new rate while active: the host would not ask again by itself.
    plugin->processor->setProcessing(0);
    ProcessSetup setup{kRealtime, kSample32, kMaxBlock, 48000.0};
    ASSERT_EQ(plugin->processor->setupProcessing(setup), kResultOk);
    // Exactly one restart with exactly this flag. The single message made by the host in the next
    // check shows that the announcement takes its way through one message.
    EXPECT_EQ(plugin->handler.restarts, std::vector<int32>{kLatencyChanged});
    EXPECT_EQ(plugin->host.messagesCreated, 1);
    const uint32 after = plugin->processor->getLatencySamples();
    EXPECT_EQ(after, Reference(48000.0).driver.getLatency());
    // Without a real difference between the two rates, the announcement would have nothing to
    // tell.
    EXPECT_NE(after, before);

    // The host's reaction: deactivate, activate, read again. Nothing new to announce.
    plugin->component->setActive(0);
    plugin->component->setActive(1);
    EXPECT_EQ(plugin->processor->getLatencySamples(), after);
    // Still the one restart from before: a second announcement here would send the host round the
    // same loop again.
    EXPECT_EQ(plugin->handler.restarts.size(), 1u);
}

TEST_F(Process, HostFaultsAreReportedOnlyFromUiThreadCalls)
{
    // Hosts may call these on the audio thread, where printing could stall the audio.
    const StereoBuffer input = testSignal(kMaxBlock);
    StereoBuffer out(kMaxBlock);
    // Only one stderr capture can be open at a time in GoogleTest, so the first is closed by the
    // check below before the second begins.
    testing::internal::CaptureStderr();
    EXPECT_EQ(plugin->process(input, out, 0, kMaxBlock), kResultOk); // while inactive
    // Unlike process(), which returns kResultOk while inactive, switching processing on is
    // refused. Both faults must be remembered silently until a later call can print them.
    EXPECT_NE(plugin->processor->setProcessing(1), kResultOk);       // while inactive
    plugin->processor->getLatencySamples();
    plugin->processor->getTailSamples();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // The next call that hosts make on their UI thread tells.
    testing::internal::CaptureStderr();
    // Reading the state is such a call; its own result does not matter here, only what it prints.
    plugin->componentState();
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("process: called while inactive"), std::string::npos) << report;
    EXPECT_NE(report.find("setProcessing: switched on while inactive"), std::string::npos)
        << report;
}

TEST_F(Process, AudioPathDoesNotAllocate)
{
    // The counter sees the module's allocations at all.
    {
        // If the counter could not see into the module, the zero at the end would prove nothing,
        // so creating an instance must first give a count above zero.
        testsupport::AllocationScope creating;
        PluginInstance another(*factory);
        EXPECT_GT(creating.count(), 0u);
    }

    ASSERT_TRUE(plugin->start(kRate, kMaxBlock));
    // Signals, changes and context are built before the counting scope opens, because allocations
    // made by the test itself would count as well.
    const StereoBuffer input = testSignal(4 * kMaxBlock);
    StereoBuffer output(4 * kMaxBlock);
    ParameterChanges changes;
    changes.add(kMidPitch, 10, 0.6);
    changes.add(kMidPitch, 300, 0.7);
    changes.add(kMidVolume, 100, 0.5);
    ProcessContext context = playingAt(3.0);
    // The first block runs uncounted, so one-time work on first use is left out. Its changes at
    // frames 10, 100 and 300 split the block, as they do in the counted ones.
    plugin->process(input, output, 0, kMaxBlock, &changes, &context); // first-use paths

    testsupport::AllocationScope scope;
    // Three more blocks, each followed by a flush with the same changes, cover both ways in which
    // parameters reach the module.
    for (size_t offset = kMaxBlock; offset < 4 * kMaxBlock; offset += kMaxBlock) {
        plugin->process(input, output, offset, kMaxBlock, &changes, &context);
        plugin->flush(changes);
    }
    EXPECT_EQ(scope.count(), 0u);
}

TEST_F(Process, OddCallOrdersAreSurvived)
{
    struct Case {
        const char* what;
        std::function<void(PluginInstance&)> calls;
    };
    // Four blocks long, since some cases pass 2048 frames in one call. The lambdas hold it by
    // reference, so it has to outlive the list.
    const StereoBuffer input = testSignal(4 * kMaxBlock);
    const Case cases[] = {
        {"process before activation",
         [&](PluginInstance& p) {
             StereoBuffer out(kMaxBlock);
             // Filled with 9 beforehand, so a zero afterwards proves that the module wrote silence
             // and did not merely leave the buffer alone.
             out.left.assign(kMaxBlock, 9.0f);
             EXPECT_EQ(p.process(input, out, 0, kMaxBlock), kResultOk);
             EXPECT_EQ(out.left[17], 0.0f) << "an inactive module's output is silence";
         }},
        {"activation before setupProcessing, twice",
         [](PluginInstance& p) {
             EXPECT_EQ(p.component->setActive(1), kResultOk);
             EXPECT_EQ(p.component->setActive(1), kResultOk);
             EXPECT_EQ(p.component->setActive(0), kResultOk);
             EXPECT_EQ(p.component->setActive(0), kResultOk);
         }},
        {"processing switched on while inactive",
         [](PluginInstance& p) { EXPECT_NE(p.processor->setProcessing(1), kResultOk); }},
        {"larger blocks announced while active",
         [&](PluginInstance& p) {
             ASSERT_TRUE(p.start(kRate, 256));
             p.processor->setProcessing(0);
             // The module was started for 256 frames and gets 2048 announced while still active,
             // so the block below is eight times what it was first prepared for.
             ProcessSetup larger{kRealtime, kSample32, 4 * kMaxBlock, kRate};
             EXPECT_EQ(p.processor->setupProcessing(larger), kResultOk);
             p.processor->setProcessing(1);
             StereoBuffer out(4 * kMaxBlock);
             EXPECT_EQ(p.process(input, out, 0, 4 * kMaxBlock), kResultOk);
             p.stop();
         }},
        {"block longer than announced",
         [&](PluginInstance& p) {
             // Announces 64 frames and then passes 2048, so the module has to cope with a block 32
             // times as long as promised.
             ASSERT_TRUE(p.start(kRate, 64));
             StereoBuffer out(4 * kMaxBlock);
             EXPECT_EQ(p.process(input, out, 0, 4 * kMaxBlock), kResultOk);
             p.stop();
         }},
        {"initialize and terminate repeated, terminate while processing",
         [&](PluginInstance& p) {
             // The instance is already initialised when a case begins, so another initialize must
             // be refused. After terminate, the same call has to succeed again.
             EXPECT_NE(p.component->initialize(&p.host), kResultOk);
             ASSERT_TRUE(p.start(kRate, kMaxBlock));
             EXPECT_EQ(p.component->terminate(), kResultOk);
             EXPECT_EQ(p.component->terminate(), kResultOk);
             EXPECT_EQ(p.controller->terminate(), kResultOk);
             EXPECT_EQ(p.host.heldByModule(), 0u) << "terminate drops the host's objects";
             EXPECT_EQ(p.handler.heldByModule(), 0u);
             EXPECT_EQ(p.component->initialize(&p.host), kResultOk);
             EXPECT_EQ(p.controller->initialize(&p.host), kResultOk);
         }},
        {"64-bit buffers although refused",
         [](PluginInstance& p) {
             ASSERT_TRUE(p.start(kRate, kMaxBlock));
             // Both channels start at 5 and the same bus serves as input and output. The expected
             // zero therefore shows that the module cleared the 64-bit samples in place and did
             // not pass the input through.
             std::vector<double> left(kMaxBlock, 5.0), right(kMaxBlock, 5.0);
             double* channels[2] = {left.data(), right.data()};
             AudioBusBuffers bus{};
             bus.numChannels = 2;
             bus.channelBuffers64 = channels;
             ProcessData data{};
             data.symbolicSampleSize = kSample64;
             data.numSamples = kMaxBlock;
             data.numInputs = 1;
             data.numOutputs = 1;
             data.inputs = &bus;
             data.outputs = &bus;
             EXPECT_EQ(p.processor->process(data), kResultOk);
             EXPECT_EQ(left[100], 0.0);
             p.stop();
         }},
        {"missing buses and channel pointers",
         [](PluginInstance& p) {
             ASSERT_TRUE(p.start(kRate, kMaxBlock));
             std::vector<float> left(kMaxBlock, 5.0f);
             // The right channel pointer is null and there is no input bus at all. The left
             // channel must still be written, and bit 0 of the silence flags belongs to it.
             float* channels[2] = {left.data(), nullptr};
             AudioBusBuffers out{};
             out.numChannels = 2;
             out.channelBuffers32 = channels;
             ProcessData data{};
             data.symbolicSampleSize = kSample32;
             data.numSamples = kMaxBlock;
             data.numOutputs = 1;
             data.outputs = &out;
             EXPECT_EQ(p.processor->process(data), kResultOk);
             EXPECT_EQ(left[100], 0.0f) << "silent input gives silent output";
             EXPECT_EQ(out.silenceFlags & 1u, 1u);
             // Then the output bus goes as well: such a call has nowhere to write and must still
             // return kResultOk.
             data.numOutputs = 0;
             data.outputs = nullptr;
             EXPECT_EQ(p.processor->process(data), kResultOk);
             p.stop();
         }},
        {"parameter points outside the block and out of order",
         [&](PluginInstance& p) {
             ASSERT_TRUE(p.start(kRate, kMaxBlock));
             ParameterChanges changes;
             // Points before and after the block are kept and not dropped. The last pitch is 0.9,
             // and -2400 + 0.9 * 4800 gives the 1920 expected in the state.
             changes.add(kMidPitch, -20, 0.1);
             changes.add(kMidPitch, kMaxBlock + 50, 0.9);
             changes.add(kMidAmount, 300, 0.2);
             // The point added last wins although its frame is earlier, and 1.5 is limited to 1.0.
             // That makes the amount 1200 and not the 240 that 0.2 would give.
             changes.add(kMidAmount, 100, 1.5); // before its predecessor, above the range
             changes.add(99, 10, 0.5);          // no such parameter
             StereoBuffer out(kMaxBlock);
             EXPECT_EQ(p.process(input, out, 0, kMaxBlock, &changes), kResultOk);
             const std::string state = p.componentState();
             EXPECT_NE(state.find(std::string("\0mid\0"
                                              "1920\0",
                                              10)),
                       std::string::npos);
             EXPECT_NE(state.find(std::string("\0mid_lfo_amount\0"
                                              "1200\0",
                                              21)),
                       std::string::npos);
             p.stop();
         }},
        {"arrangement change while active, odd connections",
         [](PluginInstance& p) {
             ASSERT_TRUE(p.start(kRate, kMaxBlock));
             SpeakerArrangement stereo = kSpeakerArrStereo;
             // Even the plain stereo pair is refused while the component is active.
             EXPECT_EQ(p.processor->setBusArrangements(&stereo, 1, &stereo, 1), kResultFalse);
             void* point = nullptr;
             // A successful queryInterface hands out a reference, which the release further down
             // gives back.
             p.component->queryInterface(iidOf<IConnectionPoint>(), &point);
             // This proxy was never connected, so disconnecting it must fail. It lives on the
             // stack, and a reference kept by the module would outlast it, hence the check that
             // none is held.
             ConnectionProxy stranger(nullptr);
             EXPECT_NE(static_cast<IConnectionPoint*>(point)->disconnect(&stranger), kResultOk);
             EXPECT_EQ(stranger.heldByModule(), 0u);
             static_cast<IConnectionPoint*>(point)->release();
             p.stop();
         }},
    };
    // A fatal assertion inside a lambda only leaves that lambda, so the normal start and block
    // below still run for that case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PluginInstance instance(*factory);
        ASSERT_TRUE(instance.ok());
        c.calls(instance);

        // Whatever happened, the instance still works the normal way.
        ASSERT_TRUE(instance.start(kRate, kMaxBlock));
        StereoBuffer out(kMaxBlock);
        EXPECT_EQ(instance.process(input, out, 0, kMaxBlock), kResultOk);
        // Odd calls could leave NaN or infinity in the engine's state, and such values tend to
        // spread through later audio, so each left sample is checked.
        for (float s : out.left)
            ASSERT_TRUE(std::isfinite(s));
        instance.stop();
    }
}
