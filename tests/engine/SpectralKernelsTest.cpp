#include "engine/SpectralKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace glimmerhorn {
namespace {

// The records of the kernels over binCount bins, with noise everywhere and source positions
// that leave the input range at both ends (and one NaN), as stretched maps do.
struct KernelRecords {
    std::vector<BinState> states;
    std::vector<BinMapEntry> map;
    std::vector<BinEstimate> estimates;
    std::vector<Complex> nearTwist;
    std::vector<Complex> farTwist;

    KernelRecords(int binCount, float factor, unsigned seed)
        : states(static_cast<std::size_t>(binCount) + 3), map(static_cast<std::size_t>(binCount)),
          estimates(map.size()), nearTwist(map.size()), farTwist(map.size())
    {
        std::mt19937 random(seed);
        std::normal_distribution<float> noise(0.0f, 1.0f);
        std::uniform_real_distribution<float> jitter(-0.5f, 0.5f);
        // The zero records below bin 0 and above the top bin stay zero.
        for (std::size_t i = 1; i <= map.size(); ++i) {
            BinState& s = states[i];
            s.input = {noise(random), noise(random)};
            s.previousInput = {noise(random), noise(random)};
            s.output = {noise(random), noise(random)};
            s.power = s.input.re * s.input.re + s.input.im * s.input.im;
        }
        for (int k = 0; k < binCount; ++k) {
            const auto i = static_cast<std::size_t>(k);
            map[i] = {static_cast<float>(k) * factor - 2.0f + jitter(random), jitter(random)};
            estimates[i].energy = std::abs(noise(random));
        }
        map[map.size() / 2].sourceBin = std::numeric_limits<float>::quiet_NaN();
    }

    KernelData data(int reach)
    {
        KernelData d;
        d.binCount = static_cast<int>(map.size());
        d.reach = reach;
        d.bins = states.data() + 1;
        d.map = map.data();
        d.estimates = estimates.data();
        d.nearTwist = nearTwist.data();
        d.farTwist = farTwist.data();
        d.upperNear = nearTwist.data() + 1;
        d.upperFar = farTwist.data() + reach;
        return d;
    }
};

template <typename T> bool sameBits(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// The sweep that runs estimate and twists ahead of the refinement group by group, and the
// stages one after another, give the same bits on every instruction set: in the records left
// for the next block, in the twists and in the outputs. Bin counts leave remainders for
// vectors of four and eight.
TEST(SpectralKernels, OneSweepMatchesTheSeparateStagesBitForBit)
{
    struct Case {
        const char* name;
        int binCount;
        int reach;
        float factor;
        float step;
    };
    const Case cases[] = {{"fifth up", 259, 9, 1.5f, 1.0f},
                          {"octave down, small step", 261, 4, 0.5f, 0.5f},
                          {"stretched, large step", 270, 9, 1.1f, 2.0f},
                          {"fewer bins than a vector", 7, 2, 1.0f, 1.0f}};
    for (const InstructionSet set :
         {InstructionSet::Scalar, InstructionSet::Sse2, InstructionSet::Avx2Fma}) {
        if (set > bestInstructionSet())
            continue;
        const SpectralKernels& kernels = spectralKernels(set);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", set " << static_cast<int>(set));
            KernelRecords swept(c.binCount, c.factor, 5);
            KernelRecords staged(c.binCount, c.factor, 5);

            kernels.estimateAndRefine(swept.data(c.reach), c.step);

            const KernelData d = staged.data(c.reach);
            kernels.estimate(d);
            kernels.measureTwists(d, c.step);
            RefineCarry carry;
            forEachNeighbourRun(c.binCount, c.reach, [&](int begin, int end, int kind) {
                kernels.refineRun[kind](d, begin, end, carry);
            });

            EXPECT_TRUE(sameBits(swept.estimates, staged.estimates));
            EXPECT_TRUE(sameBits(swept.nearTwist, staged.nearTwist));
            EXPECT_TRUE(sameBits(swept.farTwist, staged.farTwist));
            EXPECT_TRUE(sameBits(swept.states, staged.states));
        }
    }
}

} // namespace
} // namespace glimmerhorn
