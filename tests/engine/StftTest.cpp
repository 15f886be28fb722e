/*
 * Checks a short-time transform through its public calls: planned sizes, window shape, state after
 * a reset, phases of the bins and the rebuilt output. Input goes in through writeInput, analyze
 * fills a channel's spectrum from the newest block, synthesize adds that spectrum to the
 * overlapping output, and outputSample or readOutput takes the result out. outputSample leaves the
 * position where it is, so advanceOutput has to follow it, while readOutput moves on by itself.
 * The tests set up an instance by configure, setHop and reset, in that order.
 */
#include "engine/Stft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace glimmerhorn {
namespace {

struct EngineSizes {
    int sampleRate;
    int blockLength;
    int hop;
};

// The sizes the engine is configured with: trunc(0.12 sr) and trunc(0.015 sr).
const EngineSizes engineSizes[] = {{44100, 5292, 661}, {48000, 5760, 720}, {96000, 11520, 1440}};

// One input and one synthesis channel. The last configure argument adds to the block length to
// give the history, so hop + 1 leaves room to analyse a block that ends up to a hop before the
// newest sample. The 0.1 given to reset is the fraction checked by the prefill test.
Stft makeStft(int blockLength, int hop)
{
    Stft stft;
    stft.configure(1, 1, blockLength, hop + 1);
    stft.setHop(hop);
    stft.reset(0.1f);
    return stft;
}

TEST(Stft, PlansTransformSizesWithSupportedFactors)
{
    struct Case {
        int blockLength;
        int fftSize;
    };
    // 6720 would give 4 * 256 * 7; 7 is rounded up to 8.
    const Case cases[] = {{960, 1024},  {2646, 3072},   {3840, 4096},   {5292, 6144},
                          {5760, 6144}, {11520, 12288}, {23040, 24576}, {6720, 8192},
                          {1, 4},       {4, 4},         {5, 8}};
    // The planned size is at least the block length: 5292 / 1024 is 5.17, rounded up to 6, which
    // gives 6 * 1024 = 6144. Blocks of 1 and 4 samples both get 4, and 5 already needs 8.
    for (const Case& c : cases)
        EXPECT_EQ(Stft::plannedFftSize(c.blockLength), c.fftSize)
            << "blockLength " << c.blockLength;
}

TEST(Stft, ConfiguresTheEngineSizes)
{
    for (const EngineSizes& s : engineSizes) {
        SCOPED_TRACE(s.sampleRate);
        const Stft stft = makeStft(s.blockLength, s.hop);
        EXPECT_EQ(stft.fftSize(), s.sampleRate == 96000 ? 12288 : 6144);
        // Bins sit at k + 1/2, so there is no separate bin for zero or for half the sample rate,
        // and the count is M / 2 instead of M / 2 + 1.
        EXPECT_EQ(stft.binCount(), stft.fftSize() / 2);
        EXPECT_EQ(stft.historyLength(), s.blockLength + s.hop + 1);
        EXPECT_EQ(stft.windowPeak(), s.blockLength / 2);
        // About eight blocks overlap, and their squared windows have to add up to one. The peak
        // therefore stays below one: 0.70 squared is 0.49, roughly half of the sum.
        EXPECT_NEAR(stft.window()[stft.windowPeak()], 0.70f, 0.02f);
    }
}

TEST(Stft, WindowSquaresOverlapAddToOneAtTheHop)
{
    for (const EngineSizes& s : engineSizes) {
        SCOPED_TRACE(s.sampleRate);
        const Stft stft = makeStft(s.blockLength, s.hop);
        const float* w = stft.window();
        double worst = 0.0;
        // Each c is one position within a hop, and the inner loop visits the window samples that
        // overlap there. At 48 kHz that is 8 terms; at 44.1 kHz 5292 = 8 * 661 + 4, so the first
        // four positions get a ninth.
        for (int c = 0; c < s.hop; ++c) {
            double sum = 0.0;
            for (int i = c; i < s.blockLength; i += s.hop)
                sum += double(w[i]) * double(w[i]);
            worst = std::max(worst, std::abs(sum - 1.0));
        }
        EXPECT_LT(worst, 1e-6);
        // Symmetric bell around the peak, tiny at the edges.
        EXPECT_LT(w[0], 1e-4f);
        EXPECT_NEAR(w[stft.windowPeak() - 100], w[stft.windowPeak() + 100], 1e-6f);
    }
}

TEST(Stft, ResetPrefillsAFractionOfTheSteadyStateWeights)
{
    const EngineSizes s = engineSizes[1];
    const Stft stft = makeStft(s.blockLength, s.hop);
    EXPECT_EQ(stft.outputPosition(), s.hop);
    EXPECT_EQ(stft.inputPosition(), s.blockLength);
    EXPECT_EQ(stft.outputSample(0), 0.0f);

    const float* w = stft.window();
    const double size = stft.fftSize();
    for (int offset : {0, 1, 719, 2880, s.blockLength - s.hop - 1}) {
        double expected = 0.0;
        // The output position starts a hop into the block, hence the start at offset + hop. Offset
        // 0 sums the seven samples 720, 1440 up to 5040; the last offset, 5039, has just sample
        // 5759 left.
        for (int i = offset + s.hop; i < s.blockLength; i += s.hop)
            expected += size * double(w[i]) * double(w[i]);
        expected = 0.1 * expected + 1e-30;
        EXPECT_NEAR(stft.weightAhead(offset), expected, 1e-5 * expected) << "offset " << offset;
    }
    // The hop of positions just cleared by the reset hold the floor only.
    for (int offset = s.blockLength - s.hop; offset < s.blockLength; offset += 97)
        EXPECT_EQ(stft.weightAhead(offset), 1e-30f) << "offset " << offset;
}

// Every bin of an impulse d samples after the block's peak sample is
// window[peak + d] exp(-2 pi i (k + 1/2) d / M): phases refer to the peak sample.
TEST(Stft, AnalysisPhasesReferToTheWindowPeak)
{
    const int blockLength = 960;
    const int hop = 120;
    struct Case {
        int written;  // samples written before analysing (the ring wraps after 1081)
        int offset;   // analyze(0, offset)
        int distance; // impulse position relative to the analysed block's peak sample
    };
    // The distances -480 and 479 put the impulse on the first and last sample of the block, whose
    // peak is at 480. An offset of 120 needs 960 + 120 = 1080 samples of history, which just fits
    // in 1081.
    const Case cases[] = {{960, 0, 0},    {960, 0, 1},    {960, 0, -7},      {1500, 0, 0},
                          {1500, 120, 0}, {2000, 120, 3}, {3000, 120, -480}, {3000, 0, 479}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.written << " " << c.offset << " " << c.distance);
        Stft stft = makeStft(blockLength, hop);
        // For 2000 samples written, offset 120 and distance 3, the block starts at 2000 - 120 -
        // 960 = 920 and the impulse is at 920 + 480 + 3 = 1403.
        const int peak = stft.windowPeak();
        // The analysed block ends offset samples before the newest sample.
        const int blockStart = c.written - c.offset - blockLength;
        std::vector<float> input(c.written, 0.0f);
        input[blockStart + peak + c.distance] = 1.0f;
        for (int i = 0; i < c.written; i += 100) {
            const float* channel[] = {input.data() + i};
            stft.writeInput(channel, std::min(100, c.written - i));
        }
        stft.analyze(0, c.offset);

        const int m = stft.fftSize();
        const float gain = stft.window()[peak + c.distance];
        // Real and imaginary parts alternate, so bin k occupies the floats 2k and 2k + 1.
        const float* bins = stft.spectrum(0);
        for (int k = 0; k < stft.binCount(); k += 37) {
            const double angle = -2.0 * 3.14159265358979323846 * (k + 0.5) * c.distance / m;
            EXPECT_NEAR(bins[2 * k], double(gain) * std::cos(angle), 1e-6) << "bin " << k;
            EXPECT_NEAR(bins[2 * k + 1], double(gain) * std::sin(angle), 1e-6) << "bin " << k;
        }
    }
}

// Driven frame by frame with the spectra left alone, output sample n is input sample
// n - blockLength, from the first sample after the reset on.
TEST(Stft, UnchangedSpectraDelayTheInputByTheBlockLength)
{
    for (const EngineSizes& s : engineSizes) {
        SCOPED_TRACE(s.sampleRate);
        Stft stft = makeStft(s.blockLength, s.hop);
        const int length = 3 * s.blockLength + 5 * s.hop + 17;
        std::mt19937 random(7);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        std::vector<float> input(length);
        for (float& x : input)
            x = noise(random);

        std::vector<float> output(length);
        int written = 0;
        for (int n = 0; n < length; ++n) {
            // At n = 0 nothing is written and the block is the silence left by the reset. Later
            // blocks end at sample n - 1 and start at n - blockLength, which is the sample due at
            // output n. Synthesis must come before the read below, because sample n takes part in
            // this block's overlap.
            if (n % s.hop == 0) {
                const float* channel[] = {input.data() + written};
                stft.writeInput(channel, n - written);
                written = n;
                stft.analyze(0, 0);
                stft.synthesize(0);
            }
            output[n] = stft.outputSample(0);
            stft.advanceOutput(1);
        }

        float worst = 0.0f;
        for (int n = 0; n < length; ++n) {
            // The weights prefilled by the reset reach blockLength - hop samples ahead, 5040 of
            // 5760 at 48 kHz. They lie under this silent stretch and so do not scale down the
            // first real samples.
            const float expected = n < s.blockLength ? 0.0f : input[n - s.blockLength];
            worst = std::max(worst, std::abs(output[n] - expected));
        }
        EXPECT_LT(worst, 2e-5f);
    }
}

// Reading the output in runs (across the ring's end, up to a whole block) gives the same bits
// as reading it sample by sample, for every synthesis channel.
TEST(Stft, OutputReadInRunsEqualsOneSampleAtATime)
{
    const int blockLength = 100;
    const int hop = 30;
    struct Case {
        int runLength;
        int blockEvery; // output samples between synthesised blocks
    };
    // Runs need not divide the block interval: 7 in 30 ends with a run of 2, and 61 in 100 with a
    // run of 39.
    const Case cases[] = {{1, 30}, {7, 30}, {30, 30}, {29, 100}, {61, 100}, {100, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runLength);
        auto make = [&] {
            Stft stft;
            stft.configure(1, 2, blockLength, hop + 1);
            stft.setHop(hop);
            stft.reset(0.1f);
            return stft;
        };
        Stft bySample = make();
        Stft byRun = make();
        std::mt19937 random(3);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        std::vector<float> samples(hop);
        auto block = [&](Stft& stft) {
            const float* channels[] = {samples.data()};
            stft.writeInput(channels, hop);
            stft.analyze(0, 0);
            float* second = stft.spectrum(1);
            // The second channel has no input of its own. Halving it and flipping the sign of
            // every third float makes it differ from the first, so mixed-up channels would show.
            for (int k = 0; k < 2 * stft.binCount(); ++k)
                second[k] = 0.5f * stft.spectrum(0)[k] * (k % 3 == 0 ? -1.0f : 1.0f);
            stft.synthesize(0);
            stft.synthesize(1);
        };

        const int length = 7 * blockLength + 13;
        std::vector<float> expected[2] = {std::vector<float>(length), std::vector<float>(length)};
        std::vector<float> actual[2] = {std::vector<float>(length), std::vector<float>(length)};
        for (int start = 0; start < length; start += c.blockEvery) {
            for (float& x : samples)
                x = noise(random);
            block(bySample);
            block(byRun);
            const int end = std::min(start + c.blockEvery, length);
            for (int n = start; n < end; ++n) {
                // Both channels are read before advancing, because they share one output position.
                for (int channel = 0; channel < 2; ++channel)
                    expected[channel][n] = bySample.outputSample(channel);
                bySample.advanceOutput(1);
            }
            for (int n = start; n < end; n += c.runLength) {
                const int count = std::min(c.runLength, end - n);
                float* channels[] = {actual[0].data() + n, actual[1].data() + n};
                byRun.readOutput(channels, count);
            }
        }
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ(expected[channel], actual[channel]) << "channel " << channel;
        EXPECT_EQ(byRun.outputPosition(), bySample.outputPosition());
    }
}

} // namespace
} // namespace glimmerhorn
