#include "engine/SpectralMapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

namespace glimmerhorn {
namespace {

// A small transform (200 samples, 100 bins) where peaks can sit on exact frequencies: two
// equal bins k and k + 1 have their centroid at k + 1/2, normalised frequency (k + 1) / 200.
struct SpectralMapping : testing::Test {
    SpectralMapper mapper;
    static constexpr int fftSize = 200;
    static constexpr int binCount = 100;

    void SetUp() override
    {
        mapper.configure(fftSize, 25);
        mapper.clearBins();
    }

    void setPairs(std::initializer_list<int> firstBins)
    {
        for (int k : firstBins) {
            mapper.bins()[k].input = {1.0f, 0.0f};
            mapper.bins()[k + 1].input = {1.0f, 0.0f};
        }
    }

    void run(float pitchFactor, float scaleLimit)
    {
        BlockSettings settings;
        settings.freshSpectrum = true;
        settings.mappedFrequencies = pitchFactor != 1.0f;
        settings.advanceRatio = 1.0f;
        settings.pitchFactor = pitchFactor;
        settings.scaleLimit = scaleLimit;
        mapper.run(settings);
    }

    bool identityMap() const
    {
        for (int k = 0; k < binCount; ++k) {
            if (mapper.binMap()[k].sourceBin != static_cast<float>(k) ||
                mapper.binMap()[k].slope != 1.0f)
                return false;
        }
        return true;
    }
};

// Factor 2 with a stored limit of 0.1: 0.05 is scaled to 0.1, the limit itself to 0.2, and
// 0.2 is shifted to 0.3.
TEST_F(SpectralMapping, ScalesPeaksBelowTheLimitAndShiftsThoseAbove)
{
    setPairs({9, 19, 39});
    run(2.0f, 0.1f);
    ASSERT_EQ(mapper.peakCount(), 3);
    const float expected[][2] = {{9.5f, 19.5f}, {19.5f, 39.5f}, {39.5f, 59.5f}};
    for (int p = 0; p < 3; ++p) {
        EXPECT_FLOAT_EQ(mapper.peaks()[p].inputBin, expected[p][0]) << "peak " << p;
        EXPECT_NEAR(mapper.peaks()[p].outputBin, expected[p][1], 1e-4f) << "peak " << p;
    }

    // Constant offsets near the first and last peaks, a smoothstep between; bin 59 lies below
    // the last peak but takes the last peak's offset.
    struct Entry {
        int bin;
        float sourceBin;
        float slope;
    };
    // Between the peaks at output bins 19.5 and 39.5 the offset goes from -10 to -20:
    // t = (k - 19.5) / 20, sourceBin = k - 10 - 10 t^2 (3 - 2t), slope = 1 - 3 t (1 - t).
    const Entry entries[] = {{0, -10.0f, 1.0f},           {19, 9.0f, 1.0f},
                             {20, 9.981563f, 0.926875f},  {30, 14.625313f, 0.251875f},
                             {39, 19.018437f, 0.926875f}, {59, 39.0f, 1.0f},
                             {60, 40.0f, 1.0f},           {99, 79.0f, 1.0f}};
    for (const Entry& e : entries) {
        EXPECT_NEAR(mapper.binMap()[e.bin].sourceBin, e.sourceBin, 1e-4f) << "bin " << e.bin;
        EXPECT_NEAR(mapper.binMap()[e.bin].slope, e.slope, 1e-4f) << "bin " << e.bin;
    }
}

// Peaks at uneven distances, so that the ranges between them have every length from one bin
// up: every bin of the map follows its two peaks, none keeps a value meant for a neighbour.
TEST_F(SpectralMapping, MapsEveryBinBetweenUnevenlySpacedPeaks)
{
    setPairs({2, 5, 9, 12, 16, 22, 25, 31, 36, 43, 46, 51, 59, 62, 66});
    run(1.3f, 0.5f);
    const int count = mapper.peakCount();
    ASSERT_EQ(count, 15);
    const SpectralPeak* peaks = mapper.peaks();
    auto offset = [&](int p) { return peaks[p].inputBin - peaks[p].outputBin; };
    for (int k = 0; k < binCount; ++k) {
        const float bin = static_cast<float>(k);
        double source = static_cast<double>(bin + offset(0));
        double slope = 1.0;
        if (bin >= std::trunc(peaks[count - 1].outputBin)) {
            source = static_cast<double>(bin + offset(count - 1));
        } else {
            for (int p = 0; p + 1 < count; ++p) {
                if (bin < std::ceil(peaks[p].outputBin) || bin >= std::ceil(peaks[p + 1].outputBin))
                    continue;
                const double from = peaks[p].outputBin;
                const double to = peaks[p + 1].outputBin;
                const double at = bin;
                const double range = to - from;
                const double t = (at - from) / range;
                const double change = static_cast<double>(offset(p + 1) - offset(p));
                source = static_cast<double>(bin + offset(p)) + change * t * t * (3.0 - 2.0 * t);
                slope = 1.0 + 6.0 * t * (1.0 - t) * change / range;
            }
        }
        EXPECT_NEAR(mapper.binMap()[k].sourceBin, source, 1e-4) << "bin " << k;
        EXPECT_NEAR(mapper.binMap()[k].slope, slope, 1e-4) << "bin " << k;
    }
}

TEST_F(SpectralMapping, FallsBackToTheIdentityMap)
{
    struct Case {
        const char* name;
        float pitchFactor;
        bool withPeaks;
    };
    const Case cases[] = {{"silent spectrum", 2.0f, false}, {"unit factor", 1.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.withPeaks)
            setPairs({9, 39});
        run(c.pitchFactor, 0.1f);
        EXPECT_EQ(mapper.peakCount(), 0);
        EXPECT_TRUE(identityMap());
    }
}

TEST_F(SpectralMapping, PeakAtTheTopBinEndsTheScan)
{
    setPairs({9, binCount - 2});
    run(0.5f, 1.0f);
    ASSERT_EQ(mapper.peakCount(), 2);
    EXPECT_FLOAT_EQ(mapper.peaks()[1].inputBin, binCount - 1.5f);
    // 99 / 200 halves to 0.2475, output bin 49.
    EXPECT_NEAR(mapper.peaks()[1].outputBin, 49.0f, 1e-4f);
}

// Every other bin loud: the most peaks one block can hold, all kept without growing.
TEST_F(SpectralMapping, HoldsAPeakInEveryOtherBin)
{
    for (int k = 0; k < binCount; k += 2)
        mapper.bins()[k].input = {1.0f, 0.0f};
    run(1.5f, 0.5f);
    ASSERT_EQ(mapper.peakCount(), binCount / 2);
    EXPECT_FLOAT_EQ(mapper.peaks()[binCount / 2 - 1].inputBin, binCount - 2.0f);
}

// Output magnitudes come from the input energy at the source position; from silence the
// phase of the first bin is the input's and propagates upwards.
TEST_F(SpectralMapping, OutputTakesTheInputEnergyAndPhaseAfterAReset)
{
    for (int k = 0; k < binCount; ++k)
        mapper.bins()[k].input = {0.6f, 0.8f};
    run(1.0f, 0.5f);
    for (int k = 0; k < binCount; k += 11) {
        EXPECT_NEAR(mapper.bins()[k].output.re, 0.6f, 1e-5f) << "bin " << k;
        EXPECT_NEAR(mapper.bins()[k].output.im, 0.8f, 1e-5f) << "bin " << k;
    }
}

// The bin map written range by range, each bin from its own range's constants.
std::vector<BinMapEntry> referenceMap(const std::vector<SpectralPeak>& peaks, int binCount)
{
    auto index = [&](float wholeBin) {
        return static_cast<int>(std::clamp(wholeBin, 0.0f, static_cast<float>(binCount)));
    };
    auto offset = [&](std::size_t p) { return peaks[p].inputBin - peaks[p].outputBin; };
    std::vector<BinMapEntry> map(static_cast<std::size_t>(binCount));
    for (int k = 0; k < index(std::ceil(peaks[0].outputBin)); ++k)
        map[k] = {static_cast<float>(k) + offset(0), 1.0f};
    for (std::size_t p = 0; p + 1 < peaks.size(); ++p) {
        const float from = peaks[p].outputBin;
        const float length = peaks[p + 1].outputBin - from;
        const float change = offset(p + 1) - offset(p);
        for (int k = index(std::ceil(from)); k < index(std::ceil(peaks[p + 1].outputBin)); ++k) {
            const float t = (static_cast<float>(k) - from) / length;
            map[k] = {static_cast<float>(k) + offset(p) + change * t * t * (3.0f - 2.0f * t),
                      1.0f + 6.0f * t * (1.0f - t) * change / length};
        }
    }
    for (int k = index(std::trunc(peaks.back().outputBin)); k < binCount; ++k)
        map[k] = {static_cast<float>(k) + offset(peaks.size() - 1), 1.0f};
    return map;
}

// Every instruction set maps the bins bit for bit as the range-by-range reference, for peaks
// from one to many, ranges from under a bin (none of its own) to longer than a vector, and
// peaks beyond either end of the spectrum.
TEST(SpectralMapperArithmetic, EverySetMapsBinsExactlyAsRangeByRange)
{
    constexpr int binCount = 259; // not a whole number of vectors
    constexpr int perBin = binCount + 8;
    constexpr int perRange = binCount / 2 + 16;
    std::vector<float> arrays(4 * (perBin + perRange));
    std::vector<int> ends(perRange);
    float* at = arrays.data();
    auto next = [&](int size) { return std::exchange(at, at + size); };
    RangeConstants ranges;
    ranges.perRange = {next(perRange), next(perRange), next(perRange), next(perRange)};
    ranges.end = ends.data();
    ranges.perBin = {next(perBin), next(perBin), next(perBin), next(perBin)};
    std::mt19937 random(5);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    for (int layout = 0; layout < 300; ++layout) {
        const int count = 1 + layout % 40;
        const float longest = layout % 3 == 0 ? 2.0f : 30.0f;
        std::vector<SpectralPeak> peaks;
        float input = -4.0f + 8.0f * uniform(random);
        float output = -6.0f + 12.0f * uniform(random);
        for (int p = 0; p < count; ++p) {
            peaks.push_back({input, output});
            input += 2.0f + 10.0f * uniform(random);
            output += 0.05f + longest * uniform(random);
        }
        const std::vector<BinMapEntry> expected = referenceMap(peaks, binCount);
        for (const InstructionSet set :
             {InstructionSet::Scalar, InstructionSet::Sse2, InstructionSet::Avx2Fma}) {
            if (set > bestInstructionSet())
                continue;
            std::vector<BinMapEntry> map(binCount);
            mapperKernels(set).mapBins(peaks.data(), count, binCount, ranges, map.data());
            EXPECT_EQ(std::memcmp(map.data(), expected.data(), sizeof(BinMapEntry) * binCount), 0)
                << "layout " << layout << ", set " << static_cast<int>(set);
        }
    }
}

// The runs of bins above the smoothed energy, summed one bin after the other.
std::vector<SpectralPeak> referenceRuns(const std::vector<float>& energy,
                                        const std::vector<float>& smoothed, int binCount)
{
    std::vector<SpectralPeak> runs;
    bool inRun = false;
    SpectralPeak sum{};
    for (int k = 0; k <= binCount; ++k) {
        if (k < binCount && energy[k] > smoothed[k]) {
            sum = {sum.inputBin + static_cast<float>(k) * energy[k], sum.outputBin + energy[k]};
            inRun = true;
        } else {
            if (inRun)
                runs.push_back(sum);
            sum = {};
            inRun = false;
        }
    }
    return runs;
}

// A set's own peak scan finds every run with the sums of the one-bin-at-a-time scan, bit for
// bit: runs across the points where the scan cuts the bins into segments, at either end,
// everywhere, nowhere.
TEST(SpectralMapperArithmetic, PeakScansSumTheRunsExactly)
{
    struct Case {
        const char* name;
        int binCount;
        float aboveShare; // of bins, at random; 1 = all, 0 = none
        int spacing;      // > 0: above in every spacing-th bin instead
    };
    const Case cases[] = {{"sparse", 259, 0.3f, 0},      {"dense", 259, 0.9f, 0},
                          {"long runs", 3072, 0.99f, 0}, {"every other bin", 128, 0.0f, 2},
                          {"all above", 200, 1.0f, 0},   {"none above", 100, 0.0f, 0},
                          {"tiny", 5, 0.6f, 0},          {"whole words", 3072, 0.5f, 0}};
    std::mt19937 random(9);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = c.binCount;
        std::vector<float> energy(n + 16), smoothed(n + 16);
        for (int k = 0; k < n; ++k) {
            energy[k] = uniform(random) + 0.01f;
            const bool above = c.spacing > 0 ? k % c.spacing == 0 : uniform(random) < c.aboveShare;
            smoothed[k] = energy[k] * (above ? 0.5f : 1.5f);
        }
        const std::vector<SpectralPeak> expected = referenceRuns(energy, smoothed, n);
        std::vector<std::uint64_t> bits(n / 64 + 2);
        std::vector<float> history(8 * (n + 16));
        for (const InstructionSet set :
             {InstructionSet::Scalar, InstructionSet::Sse2, InstructionSet::Avx2Fma}) {
            const MapperKernels& kernels = mapperKernels(std::min(set, bestInstructionSet()));
            if (kernels.scanPeaks == nullptr)
                continue;
            std::vector<SpectralPeak> runs(n / 2 + 1);
            const int count = kernels.scanPeaks(energy.data(), smoothed.data(), n,
                                                {bits.data(), history.data()}, runs.data());
            ASSERT_EQ(count, static_cast<int>(expected.size()));
            if (count > 0) {
                EXPECT_EQ(std::memcmp(runs.data(), expected.data(), sizeof(SpectralPeak) * count),
                          0);
            }
        }
    }
}

void compareWithPlainArithmetic(InstructionSet set)
{
    struct Case {
        const char* name;
        float pitchFactor;
        float advanceRatio;
    };
    const Case cases[] = {{"fifth up", 1.5f, 1.0f},
                          {"octave down", 0.5f, 1.0f},
                          {"unit factor", 1.0f, 1.0f},
                          {"random steps", 1.25f, 3.0f}};
    constexpr int fftSize = 518; // 259 bins: blocks of four or eight leave three over
    constexpr int binCount = fftSize / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpectralMapper fast;
        SpectralMapper plain;
        fast.setInstructionSet(set);
        plain.setPlainArithmetic(true);
        for (SpectralMapper* m : {&fast, &plain}) {
            m->configure(fftSize, 60);
            m->clearBins();
            m->seed(7);
        }
        std::mt19937 random(11);
        std::normal_distribution<float> noise(0.0f, 0.01f);
        for (int block = 0; block < 6; ++block) {
            // A few partials over noise, drifting from block to block.
            for (int k = 0; k < binCount; ++k) {
                const float partial =
                    (k % 37 == 5 || k % 37 == 6) ? 1.0f + 0.1f * static_cast<float>(block) : 0.0f;
                const Complex x{partial + noise(random), noise(random)};
                fast.bins()[k].input = x;
                plain.bins()[k].input = x;
            }
            BlockSettings settings;
            settings.freshSpectrum = true;
            settings.mappedFrequencies = c.pitchFactor != 1.0f;
            settings.advanceRatio = c.advanceRatio;
            settings.pitchFactor = c.pitchFactor;
            settings.scaleLimit = 0.3f;
            fast.run(settings);
            plain.run(settings);

            if (settings.mappedFrequencies) {
                for (int k = 0; k < binCount; ++k) {
                    const float expected = plain.smoothedBinEnergy()[k];
                    ASSERT_NEAR(fast.smoothedBinEnergy()[k], expected, 1e-5f * expected)
                        << "block " << block << ", bin " << k;
                }
            }
            ASSERT_EQ(fast.peakCount(), plain.peakCount()) << "block " << block;
            float largest = 0.0f;
            float worst = 0.0f;
            for (int k = 0; k < binCount; ++k) {
                const Complex a = fast.bins()[k].output;
                const Complex b = plain.bins()[k].output;
                largest = std::max(largest, std::sqrt(norm(b)));
                worst = std::max(worst, std::sqrt(norm(a - b)));
            }
            ASSERT_GT(largest, 0.0f);
            EXPECT_LT(worst, 1e-5f * largest) << "block " << block;
        }
    }
}

// The reordered recurrences and the vector stages of every instruction set agree with the
// plain arithmetic up to float rounding, block after block, with peaks moved, without, and
// with random vertical steps.
TEST(SpectralMapperArithmetic, ReorderedRecurrencesMatchThePlainOnes)
{
    for (const InstructionSet set :
         {InstructionSet::Scalar, InstructionSet::Sse2, InstructionSet::Avx2Fma}) {
        if (set > bestInstructionSet())
            continue;
        SCOPED_TRACE(static_cast<int>(set));
        compareWithPlainArithmetic(set);
    }
}

} // namespace
} // namespace glimmerhorn
