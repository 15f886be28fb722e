// The Windows module, loaded under Wine with LoadLibraryW, against the Linux module's reference
// rendering of the same session (made by the WindowsModule.LinuxReference step).
#include "tests/windows/ModuleRender.h"

#include "tests/support/vst3/PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using moduleparity::Rendering;

// Where WindowsModule.LinuxReference writes, relative to the test's working folder.
constexpr const char* kReferenceFolder = "linux-reference";

// How far one channel of a rendering is from the reference, segment by segment.
struct Difference {
    double maxAbs = 0.0; // largest sample difference
    size_t maxAbsAt = 0;
    double worstLevelDb = 0.0;    // largest level difference of a segment, in dB
    double worstErrorDb = -200.0; // largest difference energy relative to the segment's energy
    double peak = 0.0;            // of the reference
};

constexpr size_t kSegment = 4096;
// Below this RMS a segment counts as silence and is left out of the level and error checks.
constexpr double kSilentRms = 1e-3;

Difference compare(const std::vector<float>& actual, const std::vector<float>& expected)
{
    Difference d;
    const size_t frames = std::min(actual.size(), expected.size());
    for (size_t start = 0; start < frames; start += kSegment) {
        const size_t end = std::min(frames, start + kSegment);
        double actualEnergy = 0.0;
        double expectedEnergy = 0.0;
        double errorEnergy = 0.0;
        for (size_t i = start; i < end; ++i) {
            const auto a = static_cast<double>(actual[i]);
            const auto e = static_cast<double>(expected[i]);
            actualEnergy += a * a;
            expectedEnergy += e * e;
            errorEnergy += (a - e) * (a - e);
            if (std::fabs(a - e) > d.maxAbs) {
                d.maxAbs = std::fabs(a - e);
                d.maxAbsAt = i;
            }
            d.peak = std::max(d.peak, std::fabs(e));
        }
        if (std::sqrt(expectedEnergy / static_cast<double>(end - start)) < kSilentRms)
            continue;
        const double level = 10.0 * std::log10(std::max(actualEnergy, 1e-30) / expectedEnergy);
        const double error = 10.0 * std::log10(std::max(errorEnergy, 1e-30) / expectedEnergy);
        d.worstLevelDb = std::max(d.worstLevelDb, std::fabs(level));
        d.worstErrorDb = std::max(d.worstErrorDb, error);
    }
    return d;
}

class WindowsModule : public ::testing::Test {
  protected:
    void SetUp() override
    {
        std::string error;
        if (!moduleparity::readRendering(kReferenceFolder, linux_, error))
            GTEST_SKIP() << "no Linux reference (" << error << ")";
        windows_ = moduleparity::renderThroughModule(vst3host::modulePath());
        ASSERT_EQ(windows_.error, "");
    }

    Rendering linux_;
    Rendering windows_;
};

TEST_F(WindowsModule, WritesTheSameStateChunksAsTheLinuxModule)
{
    EXPECT_EQ(windows_.defaultChunk, linux_.defaultChunk);
    EXPECT_EQ(windows_.changedChunk, linux_.changedChunk);
    // A chunk that both sides failed to write in the same way would compare equal too.
    EXPECT_NE(windows_.changedChunk, windows_.defaultChunk);
    EXPECT_EQ(windows_.defaultChunk.substr(windows_.defaultChunk.size() - 3),
              std::string("\0\xFE\0", 3));
}

TEST_F(WindowsModule, RendersTheSameAudioAsTheLinuxModule)
{
    ASSERT_EQ(windows_.left.size(), linux_.left.size());
    ASSERT_EQ(windows_.right.size(), linux_.right.size());

    // The builds differ in their C runtimes' sin, exp2f and the like, so the first outputs
    // already differ in the last bits, and the engine's phase propagation then lets such
    // differences grow (one ulp changed in one input sample does the same on one platform).
    // So the waveforms are compared segment by segment: the same level to a hundredth of a dB
    // and a difference far below the signal. A wrong pitch, gain, channel or block alignment
    // fails both by a wide margin.
    constexpr double kLevelToleranceDb = 0.01;
    constexpr double kErrorLimitDb = -20.0;
    const Difference channels[] = {compare(windows_.left, linux_.left),
                                   compare(windows_.right, linux_.right)};
    for (int c = 0; c < 2; ++c) {
        const Difference& d = channels[c];
        const char* name = c == 0 ? "left" : "right";
        SCOPED_TRACE(name);
        std::printf("%s: largest sample difference %.3g at frame %zu, level within %.2g dB, "
                    "difference at most %.1f dB below the signal\n",
                    name, d.maxAbs, d.maxAbsAt, d.worstLevelDb, -d.worstErrorDb);
        RecordProperty(std::string(name) + "_max_difference", std::to_string(d.maxAbs));
        RecordProperty(std::string(name) + "_worst_error_db", std::to_string(d.worstErrorDb));
        // Silence on both sides would match as well.
        EXPECT_GT(d.peak, 0.1);
        EXPECT_LE(d.worstLevelDb, kLevelToleranceDb);
        EXPECT_LE(d.worstErrorDb, kErrorLimitDb);
    }
}

} // namespace
