// The processor seen from a host: latency, chunking, parameters and transport turned into
// voice settings, and what reaches the outputs.
#include "tests/plugin/ProcessorHarness.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

using testsupport::Host;
using testsupport::Stereo;

namespace {

// Largest |out(i) - in(i - delay)| over [begin, end), zero input before the start.
template <typename Out, typename In>
double maxDelayError(Out out, In in, size_t delay, size_t begin, size_t end)
{
    // Starts at zero, so an empty range returns 0 and passes any upper bound; callers must pick a
    // range that holds audio.
    double worst = 0.0;
    for (size_t i = begin; i < end; ++i) {
        // The indices are unsigned, so i - delay would wrap round for the first frames. With a
        // delay of 8160, frame 8159 is compared with silence and frame 8160 with in(0).
        const double expected = i >= delay ? static_cast<double>(in(i - delay)) : 0.0;
        worst = std::max(worst, std::fabs(static_cast<double>(out(i)) - expected));
    }
    return worst;
}

// Different seeds per channel give both mid and side some sound and make swapped channels show up.
// The seeds are fixed, so repeated calls with one length return identical input and separate runs
// can be compared.
Stereo noiseInput(size_t frames)
{
    Stereo in(frames);
    in.left = testsupport::noise(frames, 1);
    in.right = testsupport::noise(frames, 2);
    return in;
}

} // namespace

TEST(Processor, DefaultsPassTheInputDelayedByTheReportedLatency)
{
    // The two parts of each sum are 120 ms and 50 ms of samples: at 48 kHz 0.12 * 48000 = 5760 and
    // 0.05 * 48000 = 2400, together 8160.
    const struct {
        double sampleRate;
        uint32_t latency; // engine block length + 50 ms
    } cases[] = {{44100.0, 5292 + 2205}, {48000.0, 5760 + 2400}, {96000.0, 11520 + 4800}};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.sampleRate);
        Host host(c.sampleRate);
        // Asked before activate(), so the latency has to be right as soon as the instance exists.
        EXPECT_EQ(host.driver.getLatency(), c.latency);

        // A rate change while active prepares again and reports the new latency.
        Host changed(c.sampleRate == 48000.0 ? 44100.0 : 48000.0);
        changed.driver.activate();
        // The host was built at a different rate than the case's, so this is a real change each
        // time, and it reaches a plugin that is already active.
        changed.driver.setSampleRate(c.sampleRate);
        EXPECT_EQ(changed.driver.getLatency(), c.latency);

        // Long enough for the vibrato ring to wrap twice: reads before the write start
        // must come from the ring's end.
        const size_t frames = c.latency + 2 * host.voices().modRingLength() + 1000;
        // At 48 kHz the ring holds 8192 samples, which makes 8160 + 2 * 8192 + 1000 = 25544
        // frames.
        const Stereo in = noiseInput(frames);
        for (Host* h : {&host, &changed}) {
            h->driver.activate();
            const Stereo out = h->render(in);
            // Comparing from frame 0 also checks that the first c.latency frames are silent. The
            // tolerance leaves room for float rounding only.
            EXPECT_LT(maxDelayError([&](size_t i) { return out.left[i]; },
                                    [&](size_t i) { return in.left[i]; }, c.latency, 0, frames),
                      1e-6);
            EXPECT_LT(maxDelayError([&](size_t i) { return out.right[i]; },
                                    [&](size_t i) { return in.right[i]; }, c.latency, 0, frames),
                      1e-6);
        }
    }
}

// Two hosts with equal settings get the same input, one in whole host blocks and one in pieces cut
// by hand, and the outputs are compared bit for bit.
TEST(Processor, HostBlocksReachTheCoreInChunksOfAtMost256Frames)
{
    // The core plans each chunk (LFO step, smoothing, crossfade) once for the whole chunk, so
    // its output depends on where the chunks fall: host blocks must sound exactly like the same
    // blocks cut into 256 frames and the rest. Long enough for audio past the latency.
    constexpr size_t kFrames = 10000;
    const Stereo in = noiseInput(kFrames);
    // Far outside the noise range of -0.5 to 0.5, so a frame that was written cannot be mistaken
    // for an untouched one.
    const float sentinel = 12345.0f;
    // The sizes leave different remainders: 600 splits into 256 + 256 + 88, 512 into two full
    // chunks, and 257 into 256 + 1, a chunk of a single frame.
    for (const uint32_t block : {600u, 512u, 257u}) {
        SCOPED_TRACE(block);
        Host whole(48000.0, 1024);
        Host chunked(48000.0, 1024);
        for (Host* h : {&whole, &chunked}) {
            // Transposed voices and a running Mid LFO make the output depend on the chunk borders;
            // with defaults the voices would be plain delays and any split would match.
            h->set("mid", 700.0f);
            h->set("side_l", -300.0f);
            h->set("mid_lfo_amount", 300.0f);
            h->set("mid_lfo_rate", 3.0f);
            h->driver.activate();
        }
        // Only a has the extra frame that holds the sentinel, since only the undivided blocks are
        // checked for writing past their end.
        Stereo a(kFrames + 1), b(kFrames);
        a.left[kFrames] = a.right[kFrames] = sentinel;
        for (size_t offset = 0; offset < kFrames; offset += block) {
            const auto n = static_cast<uint32_t>(std::min<size_t>(block, kFrames - offset));
            const float* inputs[2] = {in.left.data() + offset, in.right.data() + offset};
            float* outputs[2] = {a.left.data() + offset, a.right.data() + offset};
            whole.driver.run(inputs, outputs, n);
            // The cutting starts afresh at each host block instead of following a 256-frame grid
            // over the whole signal. Blocks of 600 give 256, 256, 88 and then 256 again.
            for (uint32_t part = 0; part < n; part += 256) {
                const uint32_t m = std::min(256u, n - part);
                const float* partIn[2] = {inputs[0] + part, inputs[1] + part};
                float* partOut[2] = {b.left.data() + offset + part, b.right.data() + offset + part};
                chunked.driver.run(partIn, partOut, m);
            }
        }
        for (size_t i = 0; i < kFrames; ++i) {
            ASSERT_EQ(a.left[i], b.left[i]) << i;
            ASSERT_EQ(a.right[i], b.right[i]) << i;
        }
        // Audio is written exactly where frames were asked for, nowhere else.
        EXPECT_EQ(a.left[kFrames], sentinel);
        EXPECT_EQ(a.right[kFrames], sentinel);
        // Guards against a hollow pass: two silent outputs would also be equal.
        EXPECT_NE(a.left[kFrames - 1], 0.0f);
    }

    // Even without frames the working values are refreshed.
    Host host(48000.0);
    host.set("mid", 700.0f);
    host.driver.activate();
    host.refresh();
    // The targets are taken over during a run, so the value can only be read back after refresh().
    EXPECT_EQ(host.voices().targets(0).pitchCents, 700.0f);
}

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Keeps just the pointer to the symbol, so the text must outlive the setting; the tables here use
// string literals.
struct Setting {
    const char* symbol;
    float value;
};

} // namespace

// Each row gets a fresh host, so no setting leaks into the next row, and a run without frames is
// enough to turn parameters into targets.
TEST(Processor, ParametersBecomeVoiceWorkingValues)
{
    // Settings on Side L (voice 1); expected pitch, rate, depth and linear gain.
    const struct {
        // The rows pin the limits. The rate is held between 0 and 100 Hz, and below 0.005 Hz the
        // depth becomes 0. A division of 12.6 counts as 12, a 1/32 note, which is 16 Hz at 120
        // bpm.
        std::vector<Setting> settings;
        // Gain is 10^(dB / 20): -20 dB gives 0.1 and 19 dB gives 8.912509. At or below the off
        // threshold it is exactly 0, not a very small number.
        float pitch, rate, amount, gain;
    } cases[] = {
        {{}, 0, 1, 0, 1},
        {{{"side_l", 5000}}, 5000, 1, 0, 1}, // out of range, used as it is
        {{{"side_l_lfo_amount", 300}}, 0, 1, 300, 1},
        {{{"side_l_lfo_rate", 0}, {"side_l_lfo_amount", 100}}, 0, 0, 0, 1},
        {{{"side_l_lfo_rate", 0.004f}, {"side_l_lfo_amount", 100}}, 0, 0.004f, 0, 1},
        {{{"side_l_lfo_rate", 0.005f}, {"side_l_lfo_amount", 100}}, 0, 0.005f, 100, 1},
        {{{"side_l_lfo_rate", 150}, {"side_l_lfo_amount", 100}}, 0, 100, 100, 1},
        {{{"side_l_lfo_rate", -2}, {"side_l_lfo_amount", 100}}, 0, 0, 0, 1},
        {{{"side_l_lfo_amount", -30}}, 0, 1, 0, 1},
        // Synced without a host tempo: 120 beats per minute.
        {{{"side_l_lfo_sync", 1}}, 0, 2, 0, 1},
        {{{"side_l_lfo_sync", 1}, {"side_l_lfo_div", 12.6f}}, 0, 16, 0, 1},
        {{{"side_l_lfo_sync", 1}, {"side_l_lfo_div", -3}}, 0, 0.0625f, 0, 1},
        {{{"side_l_lfo_sync", 0.5f}, {"side_l_lfo_rate", 3}}, 0, 3, 0, 1}, // sync needs > 0.5
        // Volume: off at -59.95 dB and below.
        {{{"side_l_volume", -60}}, 0, 1, 0, 0},
        {{{"side_l_volume", -59.95f}}, 0, 1, 0, 0},
        {{{"side_l_volume", -59.9f}}, 0, 1, 0, 0.00101158f},
        {{{"side_l_volume", -20}}, 0, 1, 0, 0.1f},
        {{{"side_l_volume", 19}}, 0, 1, 0, 8.912509f},
        {{{"side_l_volume", -500}}, 0, 1, 0, 0},
        // Values that are not finite count as neutral instead of poisoning the voice.
        {{{"side_l", kNaN}}, 0, 1, 0, 1},
        {{{"side_l", -kInf}}, 0, 1, 0, 1},
        {{{"side_l_lfo_rate", kNaN}, {"side_l_lfo_amount", 100}}, 0, 0, 0, 1},
        {{{"side_l_lfo_amount", kInf}}, 0, 1, 0, 1},
        {{{"side_l_volume", kNaN}}, 0, 1, 0, 0},
        {{{"side_l_volume", kInf}}, 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        Host host(48000.0);
        // Collects the row's settings as text, because the rows have no names and a failure could
        // not be traced to one otherwise.
        std::string label;
        for (const Setting& s : c.settings) {
            host.set(s.symbol, s.value);
            label += std::string(s.symbol) + "=" + std::to_string(s.value) + " ";
        }
        SCOPED_TRACE(label);
        host.driver.activate();
        host.refresh();
        const glimmerhorn::VoiceProcessor& v = host.voices();
        // Pitch and depth are compared exactly, as they are passed through or replaced by 0. The
        // rate may be computed from tempo and division, so it gets a few float steps of room.
        EXPECT_EQ(v.targets(1).pitchCents, c.pitch);
        EXPECT_FLOAT_EQ(v.targets(1).lfoRateHz, c.rate);
        EXPECT_EQ(v.targets(1).lfoAmountCents, c.amount);
        // The tolerance is relative to the expected gain. For a gain of 0 it shrinks to 0, so a
        // voice that is off must be off exactly.
        EXPECT_NEAR(v.targets(1).gain, c.gain, c.gain * 1e-4f);
        // The other voices keep their defaults.
        EXPECT_EQ(v.targets(0).pitchCents, 0.0f);
        EXPECT_EQ(v.targets(2).gain, 1.0f);
    }
}

TEST(Processor, SyncedLfoTakesRateAndPhaseFromTheHostTransport)
{
    // Differs from each aligned phase in the table, so a row shows clearly whether the transport
    // moved the phase.
    constexpr double kUntouched = 0.6; // the phase before the block
    const struct {
        const char* what;
        // The two flags act differently. A stopped transport still supplies its tempo, 90 bpm
        // giving 1.5 Hz, and only leaves the phase alone; an invalid position also drops the
        // tempo, giving 2 Hz.
        bool playing, valid;
        int32_t bar, beat;
        double tick;
        float beatsPerBar, beatType;
        double ticksPerBeat, bpm;
        // Index of the note length of one LFO cycle. In quarters, 3 is 4, 4 is 2, 6 is 1 and 12 is
        // 1/8.
        float division;
        // Beats per second divided by the cycle length in quarters. The last row would give 999 /
        // 60 * 8 = 133.2 Hz and is held at 100.
        float rate;
        // The fraction of song position over cycle length, both in quarters. 3/4 bar 2 beat 3 tick
        // 480 is 3 + 2 + 0.25 = 5.25 quarters; over a half note that is 2.625 cycles, so the phase
        // is 0.625. In 6/8 a beat is half a quarter, and "1 Bar" is still 4 quarters.
        double phase;
    } cases[] = {
        {"4/4 bar 3 beat 2, 1 Bar: 9 quarters", true, true, 3, 2, 0, 4, 4, 1920, 120, 3, 0.5f,
         0.25},
        {"6/8 bar 2 beat 1, 1 Bar: 3 quarters", true, true, 2, 1, 0, 6, 8, 1920, 120, 3, 0.5f,
         0.75},
        {"half a beat in, 1/4", true, true, 1, 1, 960, 4, 4, 1920, 90, 6, 1.5f, 0.5},
        {"3/4 bar 2 beat 3 tick 480, 1/2", true, true, 2, 3, 480, 3, 4, 1920, 120, 4, 1, 0.625},
        {"stopped: phase runs on", false, true, 3, 2, 0, 4, 4, 1920, 90, 6, 1.5f, kUntouched},
        {"no valid position: 120 bpm", true, false, 3, 2, 0, 4, 4, 1920, 90, 6, 2, kUntouched},
        {"tempo of 1 bpm: 120 bpm", true, true, 3, 2, 0, 4, 4, 1920, 1, 6, 2, kUntouched},
        {"no ticks per beat", true, true, 3, 2, 0, 4, 4, 0, 120, 6, 2, kUntouched},
        {"no beat type", true, true, 3, 2, 0, 4, 0, 1920, 120, 6, 2, kUntouched},
        {"before the song start", true, true, 0, 1, 0, 4, 4, 1920, 120, 6, 2, kUntouched},
        {"1/32 at 999 bpm clamps to 100 Hz", true, true, 1, 1, 0, 4, 4, 1920, 999, 12, 100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Host host(48000.0);
        host.set("mid_lfo_sync", 1);
        host.set("mid_lfo_div", c.division);
        host.driver.activate();
        // Planted after activation and just before the run, so that the run starts from this
        // phase.
        host.voices().setLfoPhase(0, kUntouched);
        kit::TimePosition time;
        time.playing = c.playing;
        time.bbt.valid = c.valid;
        time.bbt.bar = c.bar;
        time.bbt.beat = c.beat;
        time.bbt.tick = c.tick;
        time.bbt.beatsPerBar = c.beatsPerBar;
        time.bbt.beatType = c.beatType;
        time.bbt.ticksPerBeat = c.ticksPerBeat;
        time.bbt.beatsPerMinute = c.bpm;
        host.driver.setTimePosition(time);
        // With zero frames the LFO does not advance, so the phase read afterwards is the alignment
        // itself and needs no correction for the block length.
        host.refresh();
        EXPECT_FLOAT_EQ(host.voices().targets(0).lfoRateHz, c.rate);
        EXPECT_NEAR(host.voices().lfoPhaseOf(0), c.phase, 1e-12);
    }
}

TEST(Processor, LfoPhaseRunsOnAcrossHostBlocks)
{
    // Free LFOs, and synced ones while the transport stands, advance sample by sample.
    const struct {
        std::vector<Setting> settings;
        double rate;
    } cases[] = {
        {{{"mid_lfo_rate", 1.5f}}, 1.5},
        {{{"mid_lfo_sync", 1}, {"mid_lfo_div", 9}}, 4.0}, // 1/8 at 120 bpm
    };
    for (const auto& c : cases) {
        Host host(48000.0, 512);
        for (const Setting& s : c.settings)
            host.set(s.symbol, s.value);
        host.driver.activate();
        // The phase of a freshly activated voice is 0. The expected value is summed block by block
        // without wrapping and reduced only when compared.
        double expected = 0.0;
        for (int block = 0; block < 40; ++block) {
            host.runSilence(512);
            // At 4 Hz a block adds 512 * 4 / 48000 = 0.0427 cycles, so 40 blocks reach 1.71 and
            // cross the wrap. At 1.5 Hz they stop at 0.64.
            expected += 512 * c.rate / 48000.0;
            ASSERT_NEAR(host.voices().lfoPhaseOf(0), expected - std::floor(expected), 1e-9)
                << block;
        }
    }
}

TEST(Processor, SideLfosRunInPhaseWhenTheirRatesAgree)
{
    // Side L synced to 1/4 at 120 bpm (2 Hz) and re-aligned by the song position; Side R free
    // at 2 Hz follows it. At 2.5 Hz Side R keeps its own phase.
    for (const float sideRRate : {2.0f, 2.5f}) {
        Host host(48000.0, 512);
        host.set("side_l_lfo_sync", 1);
        host.set("side_r_lfo_rate", sideRRate);
        host.driver.activate();
        kit::TimePosition time;
        // The fields not set here keep their defaults. The expected phase relies on these meaning
        // bar 1, beat 1, 1920 ticks per beat and 120 bpm.
        time.playing = true;
        time.bbt.valid = true;
        time.bbt.tick = 480; // a quarter of a beat: a quarter of a cycle in
        host.driver.setTimePosition(time);
        host.runSilence(512);
        const glimmerhorn::VoiceProcessor& v = host.voices();
        // The start phase of 0.25 plus one block at 2 Hz, 0.0213 cycles, gives 0.2713.
        const double sideL = 0.25 + 512 * 2.0 / 48000.0;
        EXPECT_NEAR(v.lfoPhaseOf(1), sideL, 1e-9);
        // Exact equality, because Side R takes over Side L's phase. Running by itself from 0 it
        // would stand at 0.0213, without the quarter cycle from the song position.
        if (sideRRate == 2.0f)
            EXPECT_EQ(v.lfoPhaseOf(2), v.lfoPhaseOf(1));
        else
            EXPECT_NEAR(v.lfoPhaseOf(2), 512 * 2.5 / 48000.0, 1e-9);
    }
}

TEST(Processor, MidOctaveUpDoublesTheMidToneAndLeavesTheSideDry)
{
    constexpr double kRate = 48000.0;
    Host host(kRate);
    // The same seed on each run keeps the measured levels repeatable, so the thresholds below do
    // not depend on chance.
    host.voices().seedEngines(7);
    host.set("mid", 1200);
    host.driver.activate();
    const size_t latency = host.driver.getLatency();
    const size_t frames = 32768;
    // Mid and side carry different tones, so what leaks from one into the other can be told apart.
    const Stereo in = testsupport::midSideSines(frames, kRate, 440.0, 1000.0);
    const Stereo out = host.render(in);

    const glimmerhorn::VoiceProcessor& v = host.voices();
    EXPECT_EQ(v.engine(0).pitchFactor(), 2.0f);
    // In numbers, 8000 / 48000 = 0.1667, divided by 1.414, is about 0.118.
    EXPECT_FLOAT_EQ(v.engine(0).scaleLimit(), static_cast<float>(8000.0 / kRate) / std::sqrt(2.0f));
    EXPECT_EQ(v.engine(1).pitchFactor(), 1.0f);
    EXPECT_EQ(v.engine(2).pitchFactor(), 1.0f);
    // A mix of 1 means the voice comes from its engine alone, 0 that only the dry path is heard.
    // The untransposed side voices must stay on the dry path for the check of the side signal
    // below.
    EXPECT_EQ(v.wetMix(0), 1.0f);
    EXPECT_EQ(v.wetMix(1), 0.0f);
    EXPECT_EQ(v.wetMix(2), 0.0f);

    // The side passes untouched, only delayed.
    EXPECT_LT(maxDelayError([&](size_t i) { return out.side(i); },
                            [&](size_t i) { return in.side(i); }, latency, 0, frames),
              1e-6);

    // Once the engine has filled, the mid tone sits an octave up.
    const size_t begin = latency + 2 * 5760;
    const auto mid = [&](size_t i) { return out.mid(i); };
    // toneLevel() returns a squared amplitude, so the 0.25 sine counts as 0.0625.
    const double inputLevel = 0.25 * 0.25;
    // The window runs from frame 19680 to 32768, about 273 ms. It separates tones some 4 Hz apart,
    // so 440 and 880 Hz do not disturb each other.
    const double up = testsupport::toneLevel(mid, begin, frames, 880.0, kRate);
    const double original = testsupport::toneLevel(mid, begin, frames, 440.0, kRate);
    std::printf("  mid tone level at 880 Hz %.3f, left at 440 Hz %.5f (of the input's)\n",
                up / inputLevel, original / inputLevel);
    // These are power ratios: the octave may lose at most 3 dB, and the original tone must lie at
    // least 20 dB below the input.
    EXPECT_GT(up, 0.5 * inputLevel);
    EXPECT_LT(original, 0.01 * inputLevel);
}

TEST(Processor, AlikeSideVoicesShareOneEngineOutputUntilTheyPart)
{
    constexpr double kRate = 48000.0;
    constexpr size_t kFade = 1440; // 30 ms
    Host host(kRate, 512);
    host.voices().seedEngines(3);
    host.set("side_l", 300);
    host.set("side_r", 700);
    host.driver.activate();
    const size_t latency = host.driver.getLatency();

    // Three stretches of 0.6 s over one continuous input: side voices apart, alike, and apart
    // again.
    const size_t frames = 3 * 28800;
    const Stereo in = testsupport::midSideSines(frames, kRate, 300.0, 500.0);
    Stereo out(frames);
    const auto renderPart = [&](size_t begin, size_t end) {
        // Host state carries over from call to call, so the parts must be rendered in order and
        // without gaps. Otherwise the output would no longer line up with in, which the
        // measurements below index by absolute frame.
        Stereo part(end - begin);
        std::copy(in.left.begin() + begin, in.left.begin() + end, part.left.begin());
        std::copy(in.right.begin() + begin, in.right.begin() + end, part.right.begin());
        const Stereo result = host.render(part);
        std::copy(result.left.begin(), result.left.end(), out.left.begin() + begin);
        std::copy(result.right.begin(), result.right.end(), out.right.begin() + begin);
    };
    // How far the right output is from mirroring the left around the (dry) mid.
    const auto mirrorError = [&](size_t begin, size_t end) {
        // Left is mid plus side and right is mid minus side. If both use one side voice the
        // deviations cancel: mid + 0.1 and mid - 0.1 sum to 0. Two different voices leave a
        // remainder.
        double worst = 0.0;
        for (size_t i = begin; i < end; ++i) {
            // begin must not be smaller than the latency, or the unsigned index wraps round. The
            // delayed input can stand in for the mid output because the Mid voice keeps its
            // defaults.
            const double mid = static_cast<double>(in.mid(i - latency));
            const double left = static_cast<double>(out.left[i]);
            const double right = static_cast<double>(out.right[i]);
            worst = std::max(worst, std::fabs((left - mid) + (right - mid)));
        }
        return worst;
    };
    // Tone level of the voice on the right output (mid - right).
    const auto rightVoiceLevel = [&](size_t begin, size_t end, double hz) {
        // Right is mid minus the side voice, so subtracting it from the dry mid leaves Side R's
        // contribution alone.
        return testsupport::toneLevel([&](size_t i) { return in.mid(i - latency) - out.right[i]; },
                                      begin, end, hz, kRate);
    };
    // 300 cents up from 500 Hz is 594.6 Hz, and 700 cents up is 749.2 Hz.
    const double sideLHz = 500.0 * std::exp2(300.0 / 1200.0);
    const double sideRHz = 500.0 * std::exp2(700.0 / 1200.0);

    // Apart: the right output carries Side R's own voice.
    const size_t t1 = 28800;
    renderPart(0, t1);
    EXPECT_EQ(host.voices().sideShare(), 0.0f);
    // Measuring starts at 20000, past the latency of 8160 plus two engine blocks of 5760 (19680),
    // so the start-up of the engines is left out.
    EXPECT_GT(mirrorError(20000, t1), 0.01);
    EXPECT_GT(rightVoiceLevel(20000, t1, sideRHz), 10.0 * rightVoiceLevel(20000, t1, sideLHz));

    // Alike: after the crossfade the right side is the exact mirror of the left one.
    host.set("side_r", 300);
    const size_t t2 = 2 * 28800;
    renderPart(t1, t2);
    EXPECT_EQ(host.voices().sideShare(), 1.0f);
    // Skips the fade and one host block more before asking for an exact mirror.
    EXPECT_LT(mirrorError(t1 + kFade + 512, t2), 1e-6);
    EXPECT_GT(mirrorError(t1, t1 + kFade / 2), 0.001); // a crossfade, not a switch

    // Apart again: Side R's voice returns.
    host.set("side_r", 700);
    // The engine of Side R needs time to fill again after sharing, hence the same 20000 frames of
    // waiting as after the start.
    renderPart(t2, frames);
    EXPECT_EQ(host.voices().sideShare(), 0.0f);
    EXPECT_GT(mirrorError(t2 + 20000, frames), 0.01);
    EXPECT_GT(rightVoiceLevel(t2 + 20000, frames, sideRHz),
              10.0 * rightVoiceLevel(t2 + 20000, frames, sideLHz));
}

TEST(Processor, LinksInversionAndStatesLeaveTheAudioAlone)
{
    // The three voices have different pitches and LFOs, so a link or an inversion that reached the
    // audio would change at least one of them and show in the output.
    const std::vector<Setting> voices = {{"mid", 500},
                                         {"side_l", -300},
                                         {"side_l_lfo_rate", 5},
                                         {"side_l_lfo_amount", 50},
                                         {"side_r", 200},
                                         {"side_r_lfo_rate", 0.3f},
                                         {"side_r_lfo_amount", 200}};
    const std::vector<Setting> editorOnly = {
        {"link_lr", 0}, {"link_ml", 1}, {"link_mr", 1}, {"invert_lr", 1}};

    const Stereo in = noiseInput(24000);
    Stereo reference;
    // The first pass records the reference, the second adds the editor settings and states. Each
    // pass has its own host with the same seed, so nothing else differs and the outputs can be
    // compared exactly.
    for (int variant = 0; variant < 2; ++variant) {
        Host host(48000.0);
        host.voices().seedEngines(11);
        for (const Setting& s : voices)
            host.set(s.symbol, s.value);
        if (variant == 1) {
            for (const Setting& s : editorOnly)
                host.set(s.symbol, s.value);
            host.driver.setState("ui_scale", "2");
            host.driver.setState("preset_name", "Elsewhere");
        }
        host.driver.activate();
        Stereo out = host.render(in);
        if (variant == 0) {
            reference = std::move(out);
            continue;
        }
        EXPECT_EQ(out.left, reference.left);
        EXPECT_EQ(out.right, reference.right);
    }
}

TEST(Processor, VoiceVolumeScalesItsVoiceFromTheFirstBlockOn)
{
    const struct {
        float volumeDb;
        float gain;
    } cases[] = {{-60, 0},    {-59.95f, 0}, {-59.9f, 0.00101158f},
                 {-20, 0.1f}, {0, 1},       {19, 8.912509f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volumeDb);
        Host host(48000.0);
        host.set("mid_volume", c.volumeDb);
        host.driver.activate();
        const size_t latency = host.driver.getLatency();
        // The first latency frames are silent, which leaves 4096 frames of real audio to compare.
        const Stereo in = noiseInput(latency + 4096);
        const Stereo out = host.render(in);

        // The smoothed gain starts at its target after activation instead of gliding there.
        EXPECT_EQ(host.voices().gain(0), host.voices().targets(0).gain);
        // Being equal to the target is not enough for a voice that is off; the gain itself must be
        // exactly zero.
        if (c.gain == 0.0f) {
            EXPECT_EQ(host.voices().gain(0), 0.0f);
        }
        const auto scaledMid = [&](size_t i) { return c.gain * in.mid(i); };
        // The allowed error grows with the gain, as rounding errors are amplified along with the
        // signal: 2e-6 up to unity, about 1.8e-5 at 19 dB.
        EXPECT_LT(
            maxDelayError([&](size_t i) { return out.mid(i); }, scaledMid, latency, 0, in.frames()),
            2e-6 * static_cast<double>(std::max(1.0f, c.gain)));
        EXPECT_LT(maxDelayError([&](size_t i) { return out.side(i); },
                                [&](size_t i) { return in.side(i); }, latency, 0, in.frames()),
                  1e-6);
    }
}

TEST(Processor, FirstBlockAfterActivationStartsAtTheSetVolume)
{
    // A fresh instance restored with a low volume: the gain must not glide down from unity.
    Host host(48000.0);
    host.set("side_r_volume", -40);
    host.driver.activate();
    // One frame is enough to tell. A glide from unity with a 20 ms time constant would still be at
    // about 0.999 here, while -40 dB is 0.01.
    host.runSilence(1);
    EXPECT_EQ(host.voices().gain(2), host.voices().targets(2).gain);
    EXPECT_NEAR(host.voices().gain(2), 0.01f, 1e-6f);
}

TEST(Processor, VolumeChangesGlideWithATwentyMillisecondTimeConstant)
{
    constexpr double kRate = 48000.0;
    Host host(kRate, 480);
    host.driver.activate();
    // A first block at unity gain is needed: right after activation the gain would jump to its
    // target and there would be no glide to measure.
    host.runSilence(480);
    host.set("mid_volume", -20);
    // Share of the remaining distance covered per sample; 50 is 1 / 0.02 s, which gives about
    // 0.00104 at 48 kHz.
    const double c = 1.0 - std::exp(-50.0 / kRate);
    for (int n = 480; n <= 4800; n += 480) {
        host.runSilence(480);
        // The distance of 0.9 shrinks by e^(-n / 960): the gain is 0.646 after 480 frames, 0.431
        // after 960 and 0.106 after 4800.
        const double expected = 0.1 + 0.9 * std::pow(1.0 - c, n);
        ASSERT_NEAR(host.voices().gain(0), expected, 2e-4) << n;
    }
    host.runSilence(9600);
    // A pure exponential would still be about 3e-7 away after these 14400 frames, so equality
    // requires the gain to settle on its target.
    EXPECT_EQ(host.voices().gain(0), 0.1f); // lands exactly
}

TEST(Processor, NonFiniteParametersDoNotPoisonLaterAudio)
{
    // One block with broken values (a damaged project, a misbehaving host), then sane ones
    // that use every voice's engine and LFO: the voices must work again.
    Host host(48000.0);
    host.driver.activate();
    const std::vector<Setting> broken = {{"mid", kNaN},
                                         {"mid_volume", kNaN},
                                         {"side_l_lfo_rate", kNaN},
                                         {"side_l_lfo_amount", 100},
                                         {"side_r_lfo_amount", kInf}};
    // Sets each parameter broken above again, so anything still wrong afterwards comes from state
    // kept inside the voices.
    const std::vector<Setting> sane = {{"mid", 300},           {"mid_volume", 0},
                                       {"side_l_lfo_rate", 5}, {"side_l_lfo_amount", 50},
                                       {"side_r_lfo_rate", 6}, {"side_r_lfo_amount", 50}};
    for (const Setting& s : broken)
        host.set(s.symbol, s.value);
    host.render(noiseInput(512));
    for (const Setting& s : sane)
        host.set(s.symbol, s.value);

    // The render outlasts the latency, so the delayed audio of the broken block comes out within
    // it and has to be finite too.
    const Stereo in = noiseInput(host.driver.getLatency() + 8192);
    const Stereo out = host.render(in);
    for (size_t i = 0; i < out.frames(); ++i)
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
    const glimmerhorn::VoiceProcessor& v = host.voices();
    for (int voice = 1; voice < 3; ++voice) {
        // A NaN held in the smoothing would never decay and would fail this comparison; the depth
        // must have glided to the new value.
        EXPECT_NEAR(v.smoothedAmount(voice), 50.0f, 0.01f) << voice;
        EXPECT_NE(v.modDelay(voice), v.centerDelay()) << voice;
    }
    EXPECT_EQ(v.wetMix(0), 1.0f);
}

TEST(Processor, InPlaceBuffersGiveTheSameOutput)
{
    const Stereo in = noiseInput(20000);
    Stereo separate;
    // Copied before either run. The second pass overwrites it with its own output, while in stays
    // intact for the first.
    Stereo inPlace = in;
    for (int variant = 0; variant < 2; ++variant) {
        // Blocks of 300 frames are split into 256 + 44, so both a full and a partial chunk work on
        // shared buffers.
        Host host(48000.0, 300);
        host.voices().seedEngines(5);
        host.set("mid", -700);
        host.set("side_l_lfo_amount", 80);
        host.set("side_l_lfo_rate", 6);
        host.driver.activate();
        // Passing one object as input and output gives the driver identical pointers for both. A
        // frame written before its input was read would then change the result.
        if (variant == 0)
            separate = host.render(in);
        else
            host.renderInto(inPlace, inPlace);
    }
    EXPECT_EQ(inPlace.left, separate.left);
    EXPECT_EQ(inPlace.right, separate.right);
}

TEST(Processor, RunNeverAllocates)
{
    Host host(48000.0, 1024);
    // Covers pitch, free and synced LFOs and a volume change, so that the paths behind them run
    // while allocations are counted.
    const std::vector<Setting> settings = {
        {"mid", 700},           {"side_l", -500},      {"side_r", 1200},
        {"mid_lfo_amount", 50}, {"mid_lfo_rate", 5},   {"side_l_lfo_amount", 300},
        {"side_l_lfo_sync", 1}, {"side_l_lfo_div", 8}, {"side_r_lfo_amount", 1200},
        {"side_r_lfo_rate", 9}, {"side_r_volume", -12}};
    for (const Setting& s : settings)
        host.set(s.symbol, s.value);
    host.driver.activate();
    kit::TimePosition time;
    time.playing = true;
    time.bbt.valid = true;
    // A playing transport with a valid position makes the synced Side L LFO align its phase during
    // the run.
    time.bbt.bar = 4;
    host.driver.setTimePosition(time);

    const Stereo in = noiseInput(24000);
    Stereo out(in.frames());
    // Whatever allocates by design, such as the host, the input and the output storage, must be
    // created above this line.
    testsupport::AllocationScope scope;
    // render() would allocate its result and spoil the count, hence the variant with caller
    // storage.
    host.renderInto(in, out, 600);
    // With zero frames the buffer pointers may be null, so run() must not read through them.
    host.driver.run(nullptr, nullptr, 0);
    EXPECT_EQ(scope.count(), 0u);
}
