/*
 * Streams synthetic signals through a pitch shifter and judges what comes out: partial
 * frequencies, energy shares, levels, delay, or exact samples. Engines are prepared in the order
 * seed, configure, reset, and then fed chunk by chunk. The frequency tests skip a settling stretch
 * and hand the rest to a windowed spectrum that can be evaluated at any frequency. Others compare
 * runs that should agree, such as different chunkings or engines run alone and together. The
 * silence tests share an engine and an output buffer that carry state from one run to the next, so
 * the order of their calls matters.
 */
#include "engine/PitchShifter.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

namespace glimmerhorn {
namespace {

constexpr double pi = 3.14159265358979323846;

// --- Signal properties ------------------------------------------------------------------

struct Tone {
    // In Hz; the amplitude below is the peak value of the sine.
    double frequency;
    double amplitude;
};

// Partial i starts at a phase of 0.7 * i radians, so the partials do not all cross zero together
// at the first sample: the third one begins at 1.4 radians.
std::vector<float> tones(std::initializer_list<Tone> parts, double sampleRate, int length)
{
    std::vector<float> x(length);
    for (int n = 0; n < length; ++n) {
        double sum = 0.0;
        int index = 0;
        for (const Tone& t : parts)
            sum += t.amplitude * std::sin(2.0 * pi * t.frequency * n / sampleRate + 0.7 * index++);
        x[n] = static_cast<float>(sum);
    }
    return x;
}

// Positive when frequency lies above reference: 660 against 440 gives about 702. Both must be
// greater than zero.
double cents(double frequency, double reference)
{
    return 1200.0 * std::log2(frequency / reference);
}

// A stretch of a signal, Hann-windowed, with DFT values at any frequency.
class Spectrum {
  public:
    // The stretch from start to start + length must lie inside x; nothing checks it.
    Spectrum(const std::vector<float>& x, int start, int length, double sampleRate)
        : sampleRate_(sampleRate), windowed_(length)
    {
        for (int n = 0; n < length; ++n) {
            // The half-sample offset makes the window symmetric and keeps its ends above zero: for
            // length 4 the weights are about 0.146, 0.854, 0.854, 0.146.
            const double w = 0.5 - 0.5 * std::cos(2.0 * pi * (n + 0.5) / length);
            windowed_[n] = w * static_cast<double>(x[start + n]);
            // Kept as the denominator for energyFraction, so it has to be the energy after
            // windowing and not that of the raw signal.
            windowedEnergy_ += windowed_[n] * windowed_[n];
        }
    }

    // Sums the windowed samples against a rotating unit phasor, which allows frequencies between
    // DFT bins. Each call costs one pass over the stretch, which is why the searches below try to
    // make few of them.
    double power(double frequency) const
    {
        const double step = -2.0 * pi * frequency / sampleRate_;
        const std::complex<double> rotation(std::cos(step), std::sin(step));
        std::complex<double> phasor(1.0, 0.0);
        std::complex<double> sum(0.0, 0.0);
        for (std::size_t n = 0; n < windowed_.size(); ++n) {
            sum += windowed_[n] * phasor;
            phasor *= rotation;
            // Repeated multiplication lets the phasor's length drift by rounding; pulling it back
            // to 1 after each 1024 samples stops that from growing.
            if ((n & 1023) == 1023)
                phasor /= std::abs(phasor);
        }
        return std::norm(sum);
    }

    // The strongest component within 2 % (a third of a semitone) of near, located to a small
    // fraction of a bin.
    double peakFrequency(double near) const
    {
        // Half a second at 48 kHz gives bins 2 Hz wide and therefore a grid step of 0.5 Hz. A peak
        // outside the 2 % range cannot be returned, so callers also look at the energy share.
        const double binWidth = sampleRate_ / static_cast<double>(windowed_.size());
        double best = near;
        // Starting below zero lets the first grid point win even where the power is 0.
        double bestPower = -1.0;
        for (double f = near * 0.98; f <= near * 1.02; f += binWidth / 4) {
            const double p = power(f);
            if (p > bestPower) {
                bestPower = p;
                best = f;
            }
        }
        // Golden-section search on the main lobe around the best grid point.
        double lo = best - binWidth / 4;
        // One grid step to either side of the best point brackets the peak, provided that the main
        // lobe has a single maximum there.
        double hi = best + binWidth / 4;
        // The square of this ratio equals one minus the ratio, so after each cut one of the two
        // inner points falls on the place the next step needs. That saves one of two power() calls
        // per step.
        const double ratio = 0.6180339887498949;
        double a = hi - ratio * (hi - lo);
        double b = lo + ratio * (hi - lo);
        double pa = power(a);
        double pb = power(b);
        // A bracket 1 Hz wide shrinks by the ratio each time and gets below 1e-5 Hz after 24
        // steps.
        while (hi - lo > 1e-5) {
            // The peak lies left of b, so b becomes the upper end and the old a, with its power,
            // is reused as the new b.
            if (pa > pb) {
                hi = b;
                b = a;
                pb = pa;
                a = hi - ratio * (hi - lo);
                pa = power(a);
            } else {
                // The mirrored case, which also takes ties: the lower end moves up to a, and the
                // old b is reused as the new a.
                lo = a;
                a = b;
                pa = pb;
                b = lo + ratio * (hi - lo);
                pb = power(b);
            }
        }
        return 0.5 * (lo + hi);
    }

    // Share of the stretch's energy within halfWidth of frequency (Parseval over DFT bins).
    double energyFraction(double frequency, double halfWidth) const
    {
        // Over a full set of DFT bins the powers add up to length times the windowed energy. The
        // factor 2 adds the mirrored negative frequencies, so the band must stay between zero and
        // half the sample rate. A silent stretch has no energy to divide by.
        const double length = static_cast<double>(windowed_.size());
        const double binWidth = sampleRate_ / length;
        double band = 0.0;
        // Takes the whole bins inside the band, both edges included. With 2 Hz bins, 2000 Hz and a
        // half-width of 30 Hz, k runs from 985 to 1015.
        for (int k = static_cast<int>(std::ceil((frequency - halfWidth) / binWidth));
             k * binWidth <= frequency + halfWidth; ++k)
            band += power(k * binWidth);
        return 2.0 * band / (length * windowedEnergy_);
    }

  private:
    double sampleRate_;
    std::vector<double> windowed_;
    double windowedEnergy_ = 0.0;
};

// 1.5 % either side, but at least twice the Hann main lobe of a half-second stretch.
double bandHalfWidth(double frequency)
{
    // The 8 Hz floor takes over below about 533 Hz: 440 Hz gets 8 instead of 6.6, while 2000 Hz
    // gets 30.
    return std::max(frequency * 0.015, 8.0);
}

// --- Engine drivers ---------------------------------------------------------------------

struct Sizes {
    // Both lengths are in samples.
    int blockLength;
    int hop;
};

Sizes sizesFor(double sampleRate)
{
    // Blocks last 120 ms and hops 15 ms, with fractions cut off: 48000 Hz gives 5760 and 720, and
    // 44100 Hz gives a hop of 661 from 661.5.
    return {static_cast<int>(0.12 * sampleRate), static_cast<int>(0.015 * sampleRate)};
}

// The fixed default seed makes runs repeatable, as an engine that is not seeded explicitly starts
// from a random state. Seeding is a step of its own because reset leaves the generator where it
// is.
void prepare(PitchShifter& shifter, double sampleRate, std::uint32_t seed = 12345)
{
    const Sizes s = sizesFor(sampleRate);
    shifter.seed(seed);
    shifter.configure(s.blockLength, s.hop);
    shifter.reset();
}

// The vector instruction sets the spectral stages can run with on this processor, widest
// first (the scalar one only where there is none).
struct NamedSet {
    // The set to request, paired with a label for traces and printed results.
    InstructionSet set;
    const char* name;
};
// With AVX2 the result is AVX2+FMA followed by SSE2; with SSE2 alone it is just that one.
std::vector<NamedSet> availableSets()
{
    const NamedSet all[] = {{InstructionSet::Avx2Fma, "AVX2+FMA"},
                            {InstructionSet::Sse2, "SSE2"},
                            {InstructionSet::Scalar, "scalar"}};
    std::vector<NamedSet> sets;
    for (const NamedSet& s : all) {
        // Depends on the enumerators being ordered from narrow to wide, and on the list above
        // being widest first, so that the scalar entry is reached with an empty list only when
        // nothing else qualified.
        if (s.set <= bestInstructionSet() && (sets.empty() || s.set != InstructionSet::Scalar))
            sets.push_back(s);
    }
    return sets;
}

// Streams the input through a fresh engine in chunks as the processor does.
std::vector<float> shift(const std::vector<float>& input, float factor, double sampleRate,
                         const std::vector<int>& chunks = {256}, std::uint32_t seed = 12345,
                         InstructionSet set = bestInstructionSet())
{
    // A new engine per call keeps history from an earlier signal out of the result. The output has
    // the input's length and still contains the engine's delay, so the last part of the input is
    // not heard in it.
    PitchShifter shifter;
    prepare(shifter, sampleRate, seed);
    shifter.setInstructionSet(set);
    std::vector<float> output(input.size());
    std::size_t done = 0;
    for (std::size_t c = 0; done < input.size(); ++c) {
        // Chunk sizes repeat cyclically, and the final chunk is cut to what is left. The sizes
        // must be positive, since a list of zeros would make no progress.
        const int n = static_cast<int>(std::min<std::size_t>(
            static_cast<std::size_t>(chunks[c % chunks.size()]), input.size() - done));
        // The limit is passed as a fraction of the sample rate: 8000 Hz at 48 kHz is about 0.167.
        // It is set again before each chunk, so repeating the same values must not disturb the
        // stream.
        shifter.setTransposition(factor, static_cast<float>(8000.0 / sampleRate));
        shifter.process(input.data() + done, n, output.data() + done, n);
        done += static_cast<std::size_t>(n);
    }
    return output;
}

// The inverse of cents(): 1200 gives 2, 700 gives about 1.4983, and -1200 gives 0.5.
double factorOf(double cents)
{
    return std::exp2(cents / 1200.0);
}

// --- Transposition ----------------------------------------------------------------------

// Level of the stretch [start, start + length) of out relative to the same stretch of in.
double levelDb(const std::vector<float>& out, const std::vector<float>& in, int start, int length)
{
    // The delay is not compensated, so the figure is meaningful for signals whose level is steady
    // around the stretch. The input must not be silent there.
    double outEnergy = 0.0;
    double inEnergy = 0.0;
    for (int n = start; n < start + length; ++n) {
        outEnergy += static_cast<double>(out[n]) * static_cast<double>(out[n]);
        inEnergy += static_cast<double>(in[n]) * static_cast<double>(in[n]);
    }
    return 10.0 * std::log10(outEnergy / inEnergy);
}

// Checks three separate properties of a shifted sine: where its peak lies, how much of the energy
// is gathered around it, and whether its level is kept.
TEST(PitchShifter, TransposesASteadySine)
{
    const double sampleRate = 48000.0;
    // Three block lengths, 17280 samples here, cover the delay of one block and the engine's start
    // before anything is measured.
    const int settled = 3 * sizesFor(sampleRate).blockLength;
    const int measured = static_cast<int>(sampleRate / 2);
    // The shift of 9 cents is a factor of only about 1.005, which moves 440 Hz by some 2.3 Hz,
    // little more than one 2 Hz bin of the measurement.
    const double factors[] = {1200.0, 700.0, -1200.0, 9.0}; // cents
    struct Input {
        double frequency;
        double toleranceCents; // 0: measured and printed only
    };
    // Peaks sit at the energy centroid of their bins, which errs by a few cents for low tones.
    const Input inputs[] = {{2000.0, 0.5}, {440.0, 3.0}, {100.0, 0.0}};

    for (const NamedSet& set : availableSets()) {
        SCOPED_TRACE(set.name);
        std::printf("  %s\n", set.name);
        for (const double shiftCents : factors) {
            for (const Input& in : inputs) {
                SCOPED_TRACE(testing::Message()
                             << in.frequency << " Hz, " << shiftCents << " cents");
                const auto input = tones({{in.frequency, 0.5}}, sampleRate, settled + measured);
                const auto output = shift(input, static_cast<float>(factorOf(shiftCents)),
                                          sampleRate, {256}, 12345, set.set);
                const Spectrum spectrum(output, settled, measured, sampleRate);
                const double expected = in.frequency * factorOf(shiftCents);
                const double error = cents(spectrum.peakFrequency(expected), expected);
                const double fraction = spectrum.energyFraction(expected, bandHalfWidth(expected));
                const double level = levelDb(output, input, settled, measured);
                std::printf("  %6.0f Hz %+6.0f ct: error %+.3f ct, energy within 1.5 %% %.6f, "
                            "level %+.3f dB\n",
                            in.frequency, shiftCents, error, fraction, level);
                // The 100 Hz input has no pitch limit, but its energy share and level are still
                // held to the limits below.
                if (in.toleranceCents > 0.0) {
                    EXPECT_LT(std::abs(error), in.toleranceCents);
                }
                // This catches what the peak search cannot: energy left at the original pitch or
                // spread into other partials lowers the share even when the peak is in place.
                EXPECT_GT(fraction, 0.999);
                EXPECT_NEAR(level, 0.0, 0.5);
            }
        }
    }
}

// Every partial of a chord moves; above the scale limit a partial moves by the constant
// offset that the limit itself moves by, instead of by the factor.
TEST(PitchShifter, MovesEveryPartialOfAChord)
{
    const double sampleRate = 48000.0;
    const int settled = 3 * sizesFor(sampleRate).blockLength;
    const int measured = static_cast<int>(sampleRate / 2);
    // Stored limit for +700 cents: 8000 Hz / sqrt(factor).
    const double fifth = factorOf(700.0);
    // About 6536 Hz here. In the third case the 9000 Hz partial lies above it and moves up by
    // 0.4983 * 6536, about 3257 Hz, to 12257 Hz instead of the 13485 Hz that the factor would
    // give.
    const double limit = 8000.0 / std::sqrt(fifth);
    struct Case {
        const char* name;
        std::vector<Tone> parts;
        double factor;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"major triad up a fifth",
         {{261.63, 0.2}, {329.63, 0.2}, {392.0, 0.2}},
         fifth,
         {261.63 * fifth, 329.63 * fifth, 392.0 * fifth}},
        {"triad down an octave",
         {{523.25, 0.2}, {659.25, 0.2}, {784.0, 0.2}},
         0.5,
         {261.625, 329.625, 392.0}},
        {"partials either side of the limit",
         {{1000.0, 0.2}, {9000.0, 0.2}},
         fifth,
         {1000.0 * fifth, 9000.0 + (fifth - 1.0) * limit}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The partials are added one at a time because tones() takes a list written in the call,
        // while these come from a vector. Each therefore starts at phase zero.
        std::vector<float> input(static_cast<std::size_t>(settled + measured), 0.0f);
        for (std::size_t i = 0; i < c.parts.size(); ++i) {
            const auto part = tones({c.parts[i]}, sampleRate, settled + measured);
            for (std::size_t n = 0; n < input.size(); ++n)
                input[n] += part[n];
        }
        for (const NamedSet& set : availableSets()) {
            SCOPED_TRACE(set.name);
            const auto output =
                shift(input, static_cast<float>(c.factor), sampleRate, {256}, 12345, set.set);
            const Spectrum spectrum(output, settled, measured, sampleRate);
            double total = 0.0;
            for (const double expected : c.expected) {
                const double error = cents(spectrum.peakFrequency(expected), expected);
                const double fraction = spectrum.energyFraction(expected, bandHalfWidth(expected));
                std::printf("  %s, %s: %.1f Hz error %+.3f ct, energy share %.4f\n", set.name,
                            c.name, expected, error, fraction);
                EXPECT_LT(std::abs(error), 8.0) << expected << " Hz";
                // The partials go in equally strong, so a triad should give each about a third.
                // The limit of 0.8 / 3, about 0.267, leaves room for some imbalance.
                EXPECT_GT(fraction, 0.8 / static_cast<double>(c.expected.size()))
                    << expected << " Hz";
                total += fraction;
            }
            // The separate shares could each pass with stray energy between them; their sum bounds
            // that to 1 %.
            EXPECT_GT(total, 0.99);
        }
    }
}

// The instruction sets differ only in rounding (and fused multiply-adds). On partials without
// noise the outputs stay that close over seconds; with noise the phases of the noise bins
// wander apart from any rounding difference, as they do from one ulp changed in the input.
TEST(PitchShifter, InstructionSetsAgreeUpToRounding)
{
    const double sampleRate = 48000.0;
    const auto input =
        tones({{110.0, 0.25}, {220.5, 0.15}, {329.0, 0.1}, {987.8, 0.05}, {2637.0, 0.02}},
              sampleRate, static_cast<int>(2 * sampleRate));
    const auto sets = availableSets();
    for (const float factor : {1.5f, 0.7f, 1.0f}) {
        SCOPED_TRACE(factor);
        // The scalar run is the common reference, requested explicitly because availableSets()
        // leaves it out when a vector set exists.
        const auto reference =
            shift(input, factor, sampleRate, {256}, 12345, InstructionSet::Scalar);
        double energy = 0.0;
        for (const float y : reference)
            energy += static_cast<double>(y) * static_cast<double>(y);
        // Without real output the residual ratio below would mean nothing, so the test stops here
        // in that case.
        ASSERT_GT(energy, 1000.0);
        for (const NamedSet& set : sets) {
            const auto output = shift(input, factor, sampleRate, {256}, 12345, set.set);
            double difference = 0.0;
            for (std::size_t n = 0; n < output.size(); ++n) {
                const double d = static_cast<double>(output[n]) - static_cast<double>(reference[n]);
                difference += d * d;
            }
            // The lower bound keeps the logarithm finite when the two outputs are identical.
            const double residualDb = 10.0 * std::log10(std::max(difference, 1e-30) / energy);
            std::printf("  %s against scalar, factor %.2f: residual %.1f dB\n", set.name,
                        static_cast<double>(factor), residualDb);
            // -110 dB is an energy ratio of 1e-11, or about 3e-6 in amplitude.
            EXPECT_LT(residualDb, -110.0) << set.name;
        }
    }
}

// With a factor of exactly 1 the engine still analyses and resynthesises: the output is the
// input delayed by latency() = blockLength, not passed through.
TEST(PitchShifter, UnitFactorDelaysByTheReportedLatency)
{
    struct Case {
        double sampleRate;
        int blockLength;
        int hop;
        int binCount;
    };
    // The history is one block plus one hop plus one sample: 5292 + 661 + 1 = 5954 for the first
    // row.
    const Case cases[] = {
        {44100.0, 5292, 661, 3072}, {48000.0, 5760, 720, 3072}, {96000.0, 11520, 1440, 6144}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sampleRate);
        // This engine only answers questions about sizes and latency. The audio comes from the
        // separate one that shift() creates with the same settings.
        PitchShifter shifter;
        prepare(shifter, c.sampleRate);
        EXPECT_EQ(shifter.stft().blockLength(), c.blockLength);
        EXPECT_EQ(shifter.stft().hop(), c.hop);
        EXPECT_EQ(shifter.stft().binCount(), c.binCount);
        EXPECT_EQ(shifter.stft().historyLength(), c.blockLength + c.hop + 1);
        ASSERT_EQ(shifter.latency(), c.blockLength);

        // Noise does not repeat itself, so a delay that is off by even one sample cannot pass as
        // it might with a periodic tone.
        std::mt19937 random(3);
        std::normal_distribution<float> noise(0.0f, 0.3f);
        std::vector<float> input(static_cast<std::size_t>(4 * c.blockLength));
        for (float& x : input)
            x = noise(random);
        const auto output = shift(input, 1.0f, c.sampleRate);
        float worst = 0.0f;
        for (std::size_t n = 0; n < input.size(); ++n) {
            const std::size_t delay = static_cast<std::size_t>(shifter.latency());
            // Until the delay has elapsed the output must be silent. At 48 kHz output sample 5760
            // is compared with input sample 0.
            const float expected = n >= delay ? input[n - delay] : 0.0f;
            worst = std::max(worst, std::abs(output[n] - expected));
        }
        EXPECT_LT(worst, 1e-5f);
    }
}

// Sample rates far below any host's give zero-sized hops or blocks; the engine must still
// run and produce finite output.
TEST(PitchShifter, SurvivesDegenerateSizes)
{
    struct Case {
        int blockLength;
        int hop;
    };
    // A rate of 60 Hz leads to the pair 7 and 0, from 7.2 and 0.9 cut off. The pair 7 and 9 has a
    // hop longer than the block, leaving gaps between blocks.
    const Case cases[] = {{0, 0}, {1, 0}, {7, 0}, {7, 9}, {16, 2}};
    const auto input = tones({{3.0, 0.5}}, 60.0, 1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.blockLength << ", " << c.hop);
        PitchShifter shifter;
        shifter.configure(c.blockLength, c.hop);
        shifter.reset();
        // A block length of 0 is expected to behave as 1, so the latency does not drop to zero.
        EXPECT_EQ(shifter.latency(), std::max(c.blockLength, 1));
        std::vector<float> output(input.size());
        for (std::size_t i = 0; i < input.size(); i += 10) {
            shifter.setTransposition(1.5f, 0.5f);
            shifter.process(input.data() + i, 10, output.data() + i, 10);
        }
        EXPECT_TRUE(
            std::all_of(output.begin(), output.end(), [](float y) { return std::isfinite(y); }));
    }

    // Used before any configuration: silence rather than a crash.
    PitchShifter unconfigured;
    // Filled with ones so that the zeros expected afterwards must have been written by the call.
    std::vector<float> output(16, 1.0f);
    unconfigured.process(input.data(), 16, output.data(), 16);
    EXPECT_EQ(output, std::vector<float>(16, 0.0f));
}

// The stored limit is the given one divided by the square root of the factor: 0.2 with factor 4
// becomes 0.1, and 0.1 with factor 0.25 becomes 0.2. A limit of zero or less is stored as 1,
// whatever the factor.
TEST(PitchShifter, StoresTranspositionSettings)
{
    PitchShifter fresh;
    EXPECT_EQ(fresh.pitchFactor(), 1.0f);
    EXPECT_EQ(fresh.scaleLimit(), 0.5f);

    struct Case {
        float pitchFactor;
        float scaleLimit;
        float storedLimit;
    };
    const Case cases[] = {
        {1.0f, 0.3f, 0.3f}, {1.0f, 8000.0f / 44100.0f, 8000.0f / 44100.0f},
        {4.0f, 0.2f, 0.1f}, {0.25f, 0.1f, 0.2f},
        {2.0f, 0.0f, 1.0f}, {0.5f, -0.2f, 1.0f},
    };
    for (const Case& c : cases) {
        PitchShifter shifter;
        shifter.setTransposition(c.pitchFactor, c.scaleLimit);
        EXPECT_EQ(shifter.pitchFactor(), c.pitchFactor);
        // The limit has gone through a division and a root, so it is compared within a few units
        // in the last place, whereas the factor must come back exactly.
        EXPECT_FLOAT_EQ(shifter.scaleLimit(), c.storedLimit)
            << c.pitchFactor << ", " << c.scaleLimit;
    }
}

// --- Streaming --------------------------------------------------------------------------

TEST(PitchShifter, StartsABlockEveryHopWhateverTheChunking)
{
    // At this rate the hop is 661, a prime number, so the other chunk sizes larger than 1 do not
    // divide it and block starts fall at changing places inside the chunks.
    const double sampleRate = 44100.0;
    const int hop = sizesFor(sampleRate).hop;
    const auto input = tones({{330.0, 0.3}, {1975.0, 0.1}}, sampleRate, 40000);
    const std::vector<std::vector<int>> chunkings = {
        {256}, {1}, {7}, {661}, {1, 256, 3, 100, 17, 64, 255, 2, 128, 199}};

    // The first part follows the block counter through the most irregular chunking; the second
    // compares the audio itself.
    PitchShifter scheduled;
    prepare(scheduled, sampleRate);
    std::size_t done = 0;
    for (std::size_t c = 0; done < input.size(); ++c) {
        const int n = static_cast<int>(std::min<std::size_t>(
            static_cast<std::size_t>(chunkings.back()[c % chunkings.back().size()]),
            input.size() - done));
        std::vector<float> out(static_cast<std::size_t>(n));
        scheduled.setTransposition(1.5f, 0.2f);
        scheduled.process(input.data() + done, n, out.data(), n);
        done += static_cast<std::size_t>(n);
        // The counter runs from 1 to the hop: after 661 samples it reads 661, and after 662 it is
        // back at 1, because the first sample of a new hop starts a block.
        ASSERT_EQ(scheduled.samplesSinceBlock(), (done - 1) % hop + 1) << "after " << done;
    }

    const auto reference = shift(input, 1.5f, sampleRate, chunkings.front());
    for (const auto& chunks : chunkings) {
        SCOPED_TRACE(testing::Message() << chunks.size() << " chunk sizes from " << chunks[0]);
        // Exact equality holds only if block positions and arithmetic do not depend on how the
        // input is cut. The first entry repeats the reference chunking and so checks plain
        // repeatability.
        EXPECT_EQ(shift(input, 1.5f, sampleRate, chunks), reference);
    }
}

// Random vertical steps come in when input arrives in jumps of more than two hops, e.g. when
// time is stretched. The seed fixes them; reset does not reseed.
TEST(PitchShifter, RandomPhaseStepsFollowTheSeedAndSurviveReset)
{
    const double sampleRate = 48000.0;
    const auto input = tones({{440.0, 0.4}}, sampleRate, 8000);
    // 64 input frames spread over 256 output frames: most blocks see no new input.
    auto stretched = [&](PitchShifter& shifter) {
        // 8000 input samples make 125 calls of 256 output samples, which fills the 32000 samples
        // exactly.
        std::vector<float> output(4 * input.size());
        for (std::size_t i = 0; i < input.size() / 64; ++i) {
            shifter.setTransposition(1.25f, 0.15f);
            shifter.process(input.data() + 64 * i, 64, output.data() + 256 * i, 256);
        }
        return output;
    };
    PitchShifter first;
    prepare(first, sampleRate, 99);
    const auto once = stretched(first);
    // After the reset the audio history is gone but the generator continues from where the first
    // pass left it, which is why the second pass is expected to differ.
    first.reset();
    const auto again = stretched(first);

    PitchShifter sameSeed;
    prepare(sameSeed, sampleRate, 99);
    PitchShifter otherSeed;
    prepare(otherSeed, sampleRate, 100);

    // The comparison is exact, so the seed must determine the random steps completely.
    EXPECT_EQ(stretched(sameSeed), once);
    EXPECT_NE(stretched(otherSeed), once);
    EXPECT_NE(again, once);
}

// The random steps come from the minimal-standard generator, seeded into 1 .. 2^31 - 2.
TEST(PitchShifter, SeedsTheMinimalStandardGenerator)
{
    struct Case {
        std::uint32_t seed;
        std::uint32_t state;
    };
    // Each state is the seed modulo 2^31 - 1, with 0 replaced by 1: 2147483647 reduces to 0 and
    // becomes 1, while 4294967295 reduces to 1 directly. A state of 0 has to be avoided because a
    // purely multiplicative generator would stay there.
    const Case cases[] = {
        {0u, 1u},          {1u, 1u},          {5u, 5u},         {2147483646u, 2147483646u},
        {2147483647u, 1u}, {2147483648u, 1u}, {4294967295u, 1u}};
    for (const Case& c : cases) {
        PitchShifter shifter;
        shifter.seed(c.seed);
        EXPECT_EQ(shifter.mapper().jitterGenerator().state(), c.state) << "seed " << c.seed;
    }

    JitterGenerator generator;
    generator.seed(12345);
    // The standard library's generator of the same kind is the reference; with equal seeds the two
    // must agree draw for draw.
    std::minstd_rand oracle(12345);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(generator.next(), oracle()) << "draw " << i;

    // Seeded from the system: two engines practically never start alike.
    PitchShifter first;
    PitchShifter second;
    EXPECT_NE(first.mapper().jitterGenerator().state(), second.mapper().jitterGenerator().state());
}

// --- Silence ----------------------------------------------------------------------------

struct PitchShifterSilence : testing::Test {
    static constexpr double sampleRate = 48000.0;
    const Sizes sizes = sizesFor(sampleRate);
    PitchShifter shifter;
    // Holds the output of a single call, so run() must not be given more than 256 frames.
    std::vector<float> output = std::vector<float>(256);

    // Also called directly by a test that needs a newly prepared engine for each of its cases.
    void SetUp() override { prepare(shifter, sampleRate); }

    // Only whole chunks are processed and a shorter remainder is dropped. Each chunk overwrites
    // the output, so afterwards it holds the result of the last one.
    void run(const std::vector<float>& input, int frames = 256)
    {
        for (std::size_t i = 0; i + static_cast<std::size_t>(frames) <= input.size();
             i += static_cast<std::size_t>(frames)) {
            shifter.setTransposition(1.5f, 0.16f);
            shifter.process(input.data() + i, frames, output.data(), frames);
        }
    }

    // Sound, then enough silence (whole chunks of 256) to be in the silent state.
    void enterSilence()
    {
        run(tones({{440.0, 0.5}}, sampleRate, 256 * 40));
        // 2 * 5760 + 512 = 12032 samples are exactly 47 chunks. Two block lengths take 45 of them,
        // leaving two to spare.
        run(std::vector<float>(static_cast<std::size_t>(2 * sizes.blockLength + 512), 0.0f));
    }

    // Compares with the output of the latest call, so the input must be the chunk that was just
    // run.
    bool passedThrough(const std::vector<float>& input, int frames)
    {
        return std::equal(input.begin(), input.begin() + frames, output.begin());
    }
};

// Silence that is not digital zero: 1e-10 per sample sums to far below the floor.
std::vector<float> faintNoise(std::size_t length, std::uint32_t seed)
{
    // 256 such samples sum to at most 2.56e-18 when squared, against a floor of 1e-15. Being
    // nonzero, they let a test tell a passed-through input from plain zeros.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-1e-10f, 1e-10f);
    std::vector<float> x(length);
    for (float& v : x)
        v = noise(random);
    return x;
}

TEST_F(PitchShifterSilence, PassesInputThroughAfterTwoBlockLengthsOfSilence)
{
    run(tones({{440.0, 0.5}}, sampleRate, 256 * 40));
    const auto quiet = faintNoise(256, 1);
    std::uint64_t silentBefore = 0;
    double tailEnergy = 0.0;
    // With blocks of 5760 the loop makes 45 calls. None of them may pass the input through yet;
    // the call after the loop is the first that does.
    for (int call = 0; silentBefore < 2u * static_cast<std::uint64_t>(sizes.blockLength); ++call) {
        run(quiet);
        // The engine keeps processing: the delayed tail of the tone still comes out.
        EXPECT_FALSE(passedThrough(quiet, 256)) << "call " << call;
        for (float y : output)
            tailEnergy += static_cast<double>(y) * static_cast<double>(y);
        silentBefore += 256;
    }
    // Shows that the output during those calls was audible tone and not merely something different
    // from the input.
    EXPECT_GT(tailEnergy, 100.0);

    // The pointer is read again after the next run, so the bins must stay in place while process()
    // runs. The check for nonzero power shows there is something to be cleared.
    const BinState* bins = shifter.mapper().bins();
    EXPECT_TRUE(std::any_of(bins, bins + shifter.stft().binCount(),
                            [](const BinState& b) { return b.power != 0.0f; }));
    run(quiet);
    EXPECT_TRUE(passedThrough(quiet, 256));
    // Entering the silent state forgets the spectral memory.
    EXPECT_TRUE(std::all_of(bins, bins + shifter.stft().binCount(), [](const BinState& b) {
        return b.input.re == 0.0f && b.input.im == 0.0f && b.previousInput.re == 0.0f &&
               b.previousInput.im == 0.0f && b.output.re == 0.0f && b.output.im == 0.0f &&
               b.power == 0.0f;
    }));
    // Different noise shows that the engine stays in the silent state and copies the current input
    // instead of repeating the previous chunk.
    const auto other = faintNoise(256, 2);
    run(other);
    EXPECT_TRUE(passedThrough(other, 256));
}

// A call counts as sound when its summed squared input reaches 1e-15.
TEST_F(PitchShifterSilence, EnergyFloorSeparatesSilenceFromSound)
{
    struct Case {
        float energy;
        bool sound;
    };
    const Case cases[] = {{0.0f, false}, {1e-16f, false}, {1e-15f, true}, {1e-6f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.energy);
        // Each case starts from a new preparation, as the sound of an earlier case would otherwise
        // carry over.
        SetUp();
        enterSilence();
        float spike = std::sqrt(c.energy);
        // The rounded square root may square to slightly less than the wanted energy, so it is
        // nudged up until it reaches the floor. This matters for the case at exactly 1e-15; a zero
        // energy skips the loop.
        while (spike * spike < c.energy)
            spike = std::nextafter(spike, 1.0f);
        std::vector<float> input(64, 0.0f);
        // The spike is placed away from the start so that the counter below can tell the two
        // apart: 64 means blocks restarted at the call's first sample, whereas 54 would mean at
        // the spike.
        input[10] = spike;
        run(input, 64);
        EXPECT_EQ(passedThrough(input, 64), !c.sound);
        if (c.sound) {
            // Sound restarts the block schedule at the call's first sample.
            EXPECT_EQ(shifter.samplesSinceBlock(), 64u);
        }
    }
}

// When sound returns after the silent state, blocks restart at its first sample with the
// spectral memory cleared: from one block length on, the output is what a freshly reset
// engine makes of the same sound.
TEST_F(PitchShifterSilence, RestartsCleanlyWhenSoundReturns)
{
    enterSilence();
    const auto sound = tones({{523.25, 0.4}, {784.0, 0.2}}, sampleRate, 256 * 100);
    // The same chunks go through the engine woken from silence and through one that has just been
    // prepared, side by side.
    std::vector<float> restarted(sound.size());
    std::vector<float> fresh(sound.size());
    PitchShifter reference;
    prepare(reference, sampleRate);
    for (std::size_t i = 0; i < sound.size(); i += 256) {
        shifter.setTransposition(1.5f, 0.16f);
        shifter.process(sound.data() + i, 256, restarted.data() + i, 256);
        reference.setTransposition(1.5f, 0.16f);
        reference.process(sound.data() + i, 256, fresh.data() + i, 256);
    }
    const std::size_t settled = static_cast<std::size_t>(sizes.blockLength);
    // The first block length is left out of the comparison; after it the samples must match
    // exactly.
    EXPECT_TRUE(std::equal(restarted.begin() + settled, restarted.end(), fresh.begin() + settled));
    double energy = 0.0;
    for (std::size_t n = settled; n < restarted.size(); ++n)
        energy += static_cast<double>(restarted[n]) * static_cast<double>(restarted[n]);
    // Two silent outputs would also be equal, so real output is required as well.
    EXPECT_GT(energy, 100.0);
}

TEST_F(PitchShifterSilence, SilentStateRepeatsInputOverUnequalCounts)
{
    enterSilence();
    // The squares sum to 5e-18, below the floor, so the engine stays in the silent state.
    const float input[] = {1e-9f, -2e-9f};
    float out[5] = {};
    // Two input samples are asked to fill five outputs, so output i is input i modulo 2.
    shifter.process(input, 2, out, 5);
    EXPECT_EQ(std::vector<float>(out, out + 5),
              (std::vector<float>{1e-9f, -2e-9f, 1e-9f, -2e-9f, 1e-9f}));

    std::fill(out, out + 5, 7.0f);
    // With no input there is nothing to repeat, and the old contents must be replaced by zeros.
    shifter.process(input, 0, out, 5);
    EXPECT_EQ(std::vector<float>(out, out + 5), std::vector<float>(5, 0.0f));
}

// --- Real-time safety -------------------------------------------------------------------

TEST(PitchShifter, ProcessNeverAllocates)
{
    // Signals and buffers are created before the scope opens, so the count covers the streaming
    // alone.
    const double sampleRate = 48000.0;
    PitchShifter shifter;
    prepare(shifter, sampleRate);
    const auto sound = tones({{220.0, 0.3}, {1760.0, 0.1}}, sampleRate, 48000);
    const std::vector<float> silence(static_cast<std::size_t>(3 * sizesFor(sampleRate).blockLength),
                                     0.0f);
    std::vector<float> output(1024);
    const int chunks[] = {1, 256, 3, 100, 255, 17};

    testsupport::AllocationScope scope;
    std::size_t c = 0;
    // The chunk index c lives outside the lambda, so the cycle of sizes runs on from one signal to
    // the next and the changes of state fall at varied chunk positions.
    auto stream = [&](const std::vector<float>& input, float factor) {
        for (std::size_t done = 0; done < input.size(); ++c) {
            const int n = static_cast<int>(std::min<std::size_t>(
                static_cast<std::size_t>(chunks[c % 6]), input.size() - done));
            shifter.setTransposition(factor, 0.16f);
            shifter.process(input.data() + done, n, output.data(), n);
            done += static_cast<std::size_t>(n);
        }
    };
    stream(sound, 2.0f);                                    // peak mapping
    stream(sound, 1.0f);                                    // identity map
    // The silence lasts three block lengths, more than the two after which input is passed
    // through.
    stream(silence, 0.7f);                                  // into the silent state and through it
    stream(sound, 0.5f);                                    // restart
    shifter.process(sound.data(), 16, output.data(), 1000); // stretched: random steps
    shifter.process(sound.data(), 1000, output.data(), 16); // compressed: re-analysis
    EXPECT_EQ(scope.count(), 0u);
}

// processTogether() runs the shifters' refinements in one sweep where their blocks fall in
// the same call; each must still get exactly what process() alone gives it. The cases differ
// in what decides whether two shifters may share the sweep: sizes, instruction set, identity
// map, random steps after a restart, hops out of step after one of them went silent. Nine
// shifters are more than one sweep takes.
TEST(PitchShifter, ProcessTogetherGivesEachShifterItsOwnOutput)
{
    const double sampleRate = 48000.0;
    const int length = 4 * 48000;
    const auto sound = tones({{220.0, 0.3}, {1760.0, 0.1}, {523.0, 0.05}}, sampleRate, length);
    auto withGap = sound;
    // The gap of 20000 samples is longer than two block lengths of 5760, so the shifters fed with
    // it enter the silent state and restart when the sound returns.
    std::fill(withGap.begin() + 30000, withGap.begin() + 50000, 0.0f);
    struct Case {
        double sizesRate;
        float factor;
        const std::vector<float>* input;
        InstructionSet set;
    };
    const InstructionSet best = bestInstructionSet();
    const Case cases[] = {
        {sampleRate, 1.5f, &sound, best},
        {sampleRate, 0.75f, &withGap, best},
        {sampleRate, 1.0f, &sound, best},
        {44100.0, 1.2f, &sound, best},
        {sampleRate, 1.5f, &sound, InstructionSet::Sse2},
        {sampleRate, 2.0f, &withGap, best},
        {sampleRate, 0.5f, &sound, best},
        {sampleRate, 1.25f, &sound, best},
        {sampleRate, 1.1f, &withGap, best},
    };
    constexpr int count = static_cast<int>(std::size(cases));
    std::vector<PitchShifter> together(count);
    std::vector<PitchShifter> alone(count);
    std::vector<std::vector<float>> outTogether(count, std::vector<float>(length));
    std::vector<std::vector<float>> outAlone(count, std::vector<float>(length));
    for (int i = 0; i < count; ++i) {
        // Both engines of a pair get the same seed, so that their random steps match, while the
        // pairs differ among themselves.
        for (PitchShifter* s : {&together[i], &alone[i]}) {
            prepare(*s, cases[i].sizesRate, 100 + i);
            s->setInstructionSet(cases[i].set);
            s->setTransposition(cases[i].factor, 0.16f);
        }
    }
    // These point into the vector, which must not be resized from here on.
    PitchShifter* shifters[count];
    for (int i = 0; i < count; ++i)
        shifters[i] = &together[i];

    const int chunks[] = {1, 256, 3, 100, 255, 17};
    testsupport::AllocationScope scope;
    std::size_t c = 0;
    for (int done = 0; done < length; ++c) {
        // All shifters share one chunk length per call, as processTogether takes a single frame
        // count.
        const int n = std::min(chunks[c % std::size(chunks)], length - done);
        const float* inputs[count];
        float* outputs[count];
        for (int i = 0; i < count; ++i) {
            inputs[i] = cases[i].input->data() + done;
            outputs[i] = outTogether[i].data() + done;
            // The lone engine gets the same chunk in the same round, so the two differ only in how
            // the work is grouped.
            alone[i].process(inputs[i], n, outAlone[i].data() + done, n);
        }
        PitchShifter::processTogether(shifters, inputs, outputs, n, count);
        done += n;
    }
    EXPECT_EQ(scope.count(), 0u);
    for (int i = 0; i < count; ++i) {
        // Compares bytes, so a change in rounding caused by sharing the sweep would be found.
        EXPECT_EQ(std::memcmp(outTogether[i].data(), outAlone[i].data(), length * sizeof(float)), 0)
            << "shifter " << i;
        // Guards against both outputs being equal because they are silent. The stretch from 20000
        // to 28000 ends before the gap starts, so it applies to the inputs with a gap too.
        EXPECT_GT(levelDb(outTogether[i], sound, 20000, 8000), -20.0) << "shifter " << i;
    }
}

} // namespace
} // namespace glimmerhorn
