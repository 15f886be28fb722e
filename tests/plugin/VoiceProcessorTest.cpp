// The voice core on its own: sizes per sample rate, the split of LFO depth between delay
// line and engine, the vibrato delay's swing and its return to rest.
#include "plugin/VoiceProcessor.h"
#include "tests/plugin/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using glimmerhorn::VoiceProcessor;

namespace {

// Runs `frames` frames of a quiet noise through the core in chunks of `chunk` frames and calls
// watch() after each chunk.
template <typename Watch> void feed(VoiceProcessor& vp, size_t frames, int chunk, Watch watch)
{
    // Right is left one sample on, so that mid and side both carry sound.
    static const std::vector<float> source =
        testsupport::noise(VoiceProcessor::kChunkFrames + 1, 9);
    float outLeft[VoiceProcessor::kChunkFrames];
    float outRight[VoiceProcessor::kChunkFrames];
    for (size_t done = 0; done < frames;) {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(chunk), frames - done));
        vp.processBlock(source.data(), source.data() + 1, outLeft, outRight, n);
        done += static_cast<size_t>(n);
        watch();
    }
}

// The Mid voice's LFO, the other targets as they are.
void setLfo(VoiceProcessor& vp, float rateHz, float amountCents)
{
    VoiceProcessor::VoiceTargets targets = vp.targets(0);
    targets.lfoRateHz = rateHz;
    targets.lfoAmountCents = amountCents;
    vp.setTargets(0, targets);
}

void feed(VoiceProcessor& vp, size_t frames, int chunk = 256)
{
    feed(vp, frames, chunk, [] {});
}

// One 256-frame chunk of in (right is left one sample on) through `fine` one frame at a time
// and through `coarse` at once: adds the squared differences of their outputs to residual and
// the squared outputs of `fine` to total.
void compareChunking(VoiceProcessor& fine, VoiceProcessor& coarse, const float* in,
                     double& residual, double& total)
{
    float out[4][256];
    for (int i = 0; i < 256; ++i)
        fine.processBlock(in + i, in + i + 1, out[0] + i, out[1] + i, 1);
    coarse.processBlock(in, in + 1, out[2], out[3], 256);
    for (int i = 0; i < 256; ++i) {
        for (int side = 0; side < 2; ++side) {
            const double d = out[side][i] - out[side + 2][i];
            residual += d * d;
            total += static_cast<double>(out[side][i]) * static_cast<double>(out[side][i]);
        }
    }
}

} // namespace

TEST(VoiceProcessor, PrepareSizesEverythingForTheSampleRate)
{
    const struct {
        double rate;
        int engineLatency;
        float centerDelay;
        size_t ringLength;
    } cases[] = {
        {22050.0, 2646, 1103, 4096}, // 1102.5 rounds away from zero
        {44100.0, 5292, 2205, 8192},   {48000.0, 5760, 2400, 8192},
        {96000.0, 11520, 4800, 16384}, {192000.0, 23040, 9600, 32768},
    };
    VoiceProcessor vp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        for (int pass = 0; pass < 2; ++pass) { // preparing again gives the same result
            vp.prepare(c.rate);
            EXPECT_EQ(vp.engineLatency(), c.engineLatency);
            EXPECT_EQ(vp.centerDelay(), c.centerDelay);
            EXPECT_EQ(vp.maxDelay(), 2.0f * c.centerDelay);
            EXPECT_EQ(vp.totalLatency(), c.engineLatency + static_cast<int>(c.centerDelay));
            EXPECT_EQ(vp.modRingLength(), c.ringLength);
            for (int v = 0; v < 3; ++v) {
                EXPECT_EQ(vp.modDelay(v), c.centerDelay);
                EXPECT_EQ(vp.lfoPhaseOf(v), 0.0);
            }
            setLfo(vp, 7.0f, 100.0f);
            feed(vp, 1000); // leave some state behind for the second pass to clear
            setLfo(vp, 7.0f, 0.0f);
        }
    }
}

TEST(VoiceProcessor, LfoDepthIsSplitBetweenDelayLineAndEngine)
{
    // The engine's share of the depth and the delay line's mean-pitch correction, in cents.
    const struct {
        float rate, amount;
        float engineShare, correction;
        bool delayMoves;
        float wet;
    } cases[] = {
        {0.1f, 100, 100, 0, false, 1}, // too slow for the delay line
        {0.35f, 100, 20.05f, 0.92f, true, 1},
        {5, 50, 0, 0, true, 0},     // correction 0.36 ct dropped: the dry path suffices
        {5, 200, 0, 5.8f, true, 1}, // correction above 5 ct needs the engine
        {10, 1200, 0, 202, true, 1},
    };
    constexpr double kRate = 48000.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.amount << " ct");
        VoiceProcessor vp(kRate);
        setLfo(vp, c.rate, c.amount);
        // Put the middle of the first chunk at the LFO's crest.
        vp.setLfoPhase(0, 0.25 - static_cast<double>(c.rate) / kRate * 128.0);
        feed(vp, 256);
        const float cents = 1200.0f * std::log2(vp.engine(0).pitchFactor());
        EXPECT_NEAR(cents, c.engineShare + c.correction, 0.05f + 0.002f * c.correction);
        EXPECT_EQ(vp.wetMix(0), c.wet);
        EXPECT_EQ(vp.modDelay(0) != vp.centerDelay(), c.delayMoves);
    }
}

TEST(VoiceProcessor, FastVibratoSwingsTheDelayAroundItsRest)
{
    // 5 Hz, 50 ct: a read speed of 2^(50 sin / 1200) swings the delay by
    // (50 ln2 / 1200) / (2 pi 5 / 48000) = 44.1 samples either way. Started at the LFO's
    // crest the swing is centred on the rest delay from the first cycle; dividing the read
    // speed by its Bessel mean keeps it there (without, the mean sits 3.7 samples low over
    // this second). The weak pull toward rest lags the swing and leaves under a sample.
    constexpr double kRate = 48000.0;
    VoiceProcessor vp(kRate);
    setLfo(vp, 5.0f, 50.0f);
    vp.setLfoPhase(0, 0.25);
    float low = vp.modDelay(0);
    float high = low;
    double sum = 0.0;
    const size_t frames = 48000;
    feed(vp, frames, 1, [&] {
        low = std::min(low, vp.modDelay(0));
        high = std::max(high, vp.modDelay(0));
        sum += static_cast<double>(vp.modDelay(0));
    });
    const float center = vp.centerDelay();
    EXPECT_NEAR(high - center, 44.1f, 1.0f);
    EXPECT_NEAR(center - low, 44.1f, 1.0f);
    EXPECT_NEAR(sum / frames, center, 1.0);
    // The delay line carries it all: the engine stays untransposed and faded out.
    EXPECT_EQ(vp.engine(0).pitchFactor(), 1.0f);
    EXPECT_EQ(vp.wetMix(0), 0.0f);
}

TEST(VoiceProcessor, VibratoDelayReturnsExactlyToRestWithoutAJump)
{
    // Near rest a step of 10 / rate of the distance falls below half a float spacing; the
    // delay must still arrive at rest exactly, so the voice is again a plain delay.
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        VoiceProcessor vp(rate);
        setLfo(vp, 5.0f, 50.0f);
        feed(vp, static_cast<size_t>(rate * 0.53)); // stop near the widest swing
        ASSERT_GT(std::fabs(vp.modDelay(0) - vp.centerDelay()), 20.0f);

        setLfo(vp, 5.0f, 0.0f);
        float previous = vp.modDelay(0);
        float largestLastStep = 0.0f;
        size_t arrival = 0;
        size_t frame = 0;
        feed(vp, static_cast<size_t>(rate * 2.0), 1, [&] {
            ++frame;
            const float now = vp.modDelay(0);
            if (now == vp.centerDelay() && previous != vp.centerDelay()) {
                arrival = frame;
                largestLastStep = std::fabs(now - previous);
            }
            previous = now;
        });
        EXPECT_EQ(vp.modDelay(0), vp.centerDelay());
        EXPECT_GT(arrival, 0u);
        // No jump: the last step is at most the snap distance plus one float spacing.
        EXPECT_LE(largestLastStep, 0.003f);
        std::printf("  rest reached %.3f s after the depth went to 0 at %.0f Hz\n",
                    static_cast<double>(arrival) / rate, rate);

        // Back to a whole-sample delay: the output is the input, delayed, to the sample.
        const size_t latency = static_cast<size_t>(vp.totalLatency());
        const size_t frames = latency + 4096;
        const std::vector<float> left = testsupport::noise(frames, 21);
        const std::vector<float> right = testsupport::noise(frames, 22);
        std::vector<float> outLeft(frames);
        std::vector<float> outRight(frames);
        for (size_t done = 0; done < frames; done += VoiceProcessor::kChunkFrames) {
            const int n =
                static_cast<int>(std::min<size_t>(VoiceProcessor::kChunkFrames, frames - done));
            vp.processBlock(left.data() + done, right.data() + done, outLeft.data() + done,
                            outRight.data() + done, n);
        }
        double worst = 0.0;
        for (size_t i = latency; i < frames; ++i)
            worst = std::max({worst, std::fabs(double{outLeft[i]} - double{left[i - latency]}),
                              std::fabs(double{outRight[i]} - double{right[i - latency]})});
        EXPECT_LT(worst, 1e-6);
    }
}

TEST(VoiceProcessor, VibratoFollowsTheLfoPhaseWhateverTheChunkSize)
{
    // Within a chunk the vibrato's sine comes from a rotating phasor started at the chunk's
    // phase. In one-frame chunks it is started at every sample, which is the sine itself; in
    // full chunks it runs 256 steps. Both must swing the delay alike, also across a phase
    // re-alignment, a rate change and Side R taking Side L's phase. Depths stay small enough
    // that every voice is dry, so the output is the vibrato alone.
    struct Case {
        float rate[3];
        float amount[3];
    };
    const Case cases[] = {
        {{5.0f, 1.0f, 17.3f}, {50.0f, 150.0f, 120.0f}},
        {{0.5f, 2.5f, 2.5f}, {100.0f, 80.0f, 80.0f}}, // sides alike: one phase
        {{40.0f, 9.0f, 0.7f}, {150.0f, 1.0f, 60.0f}},
    };
    for (const Case& c : cases) {
        VoiceProcessor fine(48000.0);
        VoiceProcessor coarse(48000.0);
        for (VoiceProcessor* vp : {&fine, &coarse})
            for (int v = 0; v < 3; ++v)
                vp->setTargets(v, {0.0f, c.rate[v], c.amount[v], 1.0f});
        const std::vector<float> source = testsupport::noise(150 * 256 + 1, 4);
        double residual = 0.0;
        double total = 0.0;
        for (int chunk = 0; chunk < 150; ++chunk) {
            if (chunk == 60) {
                fine.setLfoPhase(0, 0.75);
                coarse.setLfoPhase(0, 0.75);
            }
            if (chunk == 100) {
                for (VoiceProcessor* vp : {&fine, &coarse})
                    vp->setTargets(1, {0.0f, c.rate[1] * 1.5f, c.amount[1], 1.0f});
            }
            compareChunking(fine, coarse, source.data() + chunk * 256, residual, total);
            for (int v = 0; v < 3; ++v) {
                ASSERT_EQ(fine.lfoPhaseOf(v), coarse.lfoPhaseOf(v)) << chunk;
                ASSERT_NEAR(fine.modDelay(v), coarse.modDelay(v), 1e-3f) << "voice " << v;
                ASSERT_EQ(fine.wetMix(v), 0.0f);
            }
        }
        // Float rounding of the sine at most: far below anything audible.
        EXPECT_LT(10.0 * std::log10(residual / total + 1e-30), -100.0);
    }
}

TEST(VoiceProcessor, ShortRingsGiveFullChunksTheOutputOfSingleFrames)
{
    // A chunk's dry and vibrato samples go through the rings in runs. Where a ring has less
    // slack than a chunk (the dry ring at 1 kHz is 121 long, the vibrato ring at 39.96 kHz
    // has 99 slots beyond the longest delay, at 1 kHz 27), a run must stop before it would
    // overwrite what a later frame of it still reads.
    for (const double rate : {1000.0, 39960.0}) {
        SCOPED_TRACE(rate);
        VoiceProcessor fine(rate);
        VoiceProcessor coarse(rate);
        for (VoiceProcessor* vp : {&fine, &coarse}) {
            vp->setTargets(0, {0.0f, 5.0f, 100.0f, 1.0f}); // swings the Mid delay, stays dry
            vp->setTargets(1, {0.0f, 3.0f, 40.0f, 0.5f});
        }
        const std::vector<float> source = testsupport::noise(40 * 256 + 1, 6);
        double residual = 0.0;
        double total = 0.0;
        for (int chunk = 0; chunk < 40; ++chunk) {
            compareChunking(fine, coarse, source.data() + chunk * 256, residual, total);
        }
        ASSERT_GT(total, 0.0);
        // The LFO's phasor rounds differently in long chunks; nothing else may differ.
        EXPECT_LT(10.0 * std::log10(residual / total + 1e-30), -100.0);
    }
}

TEST(LfoSine, StaysWithinFloatRoundingOfTheSineOverAChunk)
{
    // Phase advanced and wrapped as the processor does it; the phasor must give the sine of
    // the phase just advanced, from any start, at any rate up to the fastest LFO.
    struct Case {
        double phase;
        double rateHz;
    };
    const Case cases[] = {{0.0, 1.0}, {0.25, 5.0}, {0.999, 40.0}, {0.5, 0.01}, {0.123, 17.3}};
    for (const Case& c : cases) {
        const double increment = c.rateHz / 44100.0;
        glimmerhorn::LfoSine lfo;
        lfo.start(c.phase, increment);
        double phase = c.phase;
        for (int i = 0; i < VoiceProcessor::kChunkFrames; ++i) {
            phase += increment;
            if (phase >= 1.0)
                phase -= 1.0;
            const float expected = static_cast<float>(std::sin(6.283185307179586 * phase));
            ASSERT_NEAR(lfo.next(), expected, 1.2e-7f) << "rate " << c.rateHz << " step " << i;
        }
    }
}
