// What no host should send but some do: sample rates far outside the usual ones, and input
// samples that are not numbers, infinite or absurdly loud. The processor must give defined,
// finite output for all of them and leave ordinary signals bit for bit as they were.
#include "engine/PitchShifter.h"
#include "tests/plugin/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

using glimmerhorn::VoiceProcessor;
using testsupport::Host;
using testsupport::Stereo;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kLimit = VoiceProcessor::kInputLimit;

// Every voice busy: pitch shifts up and down, a fast deep vibrato that drives the delay line
// against its clamps, and a boosted voice.
void busy(Host& host)
{
    host.voices().seedEngines(3);
    host.set("mid", 1900);
    host.set("side_l", -1700);
    host.set("mid_lfo_rate", 40);
    host.set("mid_lfo_amount", 1200);
    host.set("side_r_lfo_rate", 0.35f);
    host.set("side_r_lfo_amount", 400);
    host.set("side_r_volume", 19);
}

Stereo noiseInput(size_t frames)
{
    Stereo in(frames);
    in.left = testsupport::noise(frames, 4);
    in.right = testsupport::noise(frames, 5);
    return in;
}

bool allFinite(const Stereo& s)
{
    for (size_t i = 0; i < s.frames(); ++i)
        if (!std::isfinite(s.left[i]) || !std::isfinite(s.right[i]))
            return false;
    return true;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

} // namespace

TEST(HostileInput, AnySampleRateGivesDefinedFiniteOutput)
{
    // The rate the processor works at for each rate it is handed. Out of range it takes the
    // nearest usable one and then behaves exactly as if handed that one.
    const struct {
        double handed;
        double used;
    } cases[] = {
        {1000.0, 1000.0},
        {8000.0, 8000.0},
        {44100.0, 44100.0},
        {1536000.0, 1536000.0},
        {std::nan(""), 48000.0},
        {-std::numeric_limits<double>::infinity(), 1000.0},
        {-44100.0, 1000.0},
        {0.0, 1000.0},
        {1e-300, 1000.0}, // the smoothing coefficients would be infinite
        {9.0, 1000.0},    // the vibrato clamp would have its lower limit above its upper one
        {29.0, 1000.0},
        {999.9, 1000.0},
        {1e300, 1536000.0}, // the rings would ask for more memory than there is
        {std::numeric_limits<double>::infinity(), 1536000.0},
    };
    std::map<double, Stereo> outputAtRate;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "handed " << c.handed << " Hz");
        VoiceProcessor v(c.handed);
        v.seedEngines(3);
        EXPECT_EQ(v.sampleRate(), c.used);
        EXPECT_EQ(v.centerDelay(), static_cast<float>(std::lround(0.05 * c.used)));

        // Pitch shifts up and down, a fast deep vibrato that drives the delay line against its
        // clamps, and a slow one shared with the engine.
        v.setTargets(0, {1900.0f, 40.0f, 1200.0f, 1.0f});
        v.setTargets(1, {-1700.0f, 1.0f, 0.0f, 1.0f});
        v.setTargets(2, {0.0f, 0.35f, 400.0f, 1.0f});
        // A vibrato cycle and a few engine blocks.
        const Stereo in = noiseInput(static_cast<size_t>(0.05 * c.used) + 2048);
        Stereo out(in.frames());
        bool delaysClamped = true;
        for (size_t done = 0; done < in.frames(); done += VoiceProcessor::kChunkFrames) {
            const int n = static_cast<int>(
                std::min<size_t>(VoiceProcessor::kChunkFrames, in.frames() - done));
            v.processBlock(in.left.data() + done, in.right.data() + done, out.left.data() + done,
                           out.right.data() + done, n);
            for (int voice = 0; voice < 3; ++voice)
                delaysClamped =
                    delaysClamped && v.modDelay(voice) >= 2.0f && v.modDelay(voice) <= v.maxDelay();
        }
        EXPECT_TRUE(allFinite(out));
        EXPECT_TRUE(delaysClamped);
        const auto [reference, first] = outputAtRate.emplace(c.used, out);
        if (!first) {
            EXPECT_TRUE(sameBits(out.left, reference->second.left));
            EXPECT_TRUE(sameBits(out.right, reference->second.right));
        }

        // The plug-in reports the latency of the rate in use (the kit passes on every
        // positive rate).
        if (c.handed > 0.0) {
            Host host(c.handed);
            EXPECT_EQ(host.driver.getLatency(), static_cast<uint32_t>(v.totalLatency()));
        }
    }
}

TEST(HostileInput, OrdinarySamplesPassBitForBit)
{
    // At the defaults every voice is a plain delay: the output is mid + side and mid - side of
    // the input, computed here from the input as it was, with nothing bounded or replaced.
    std::vector<float> specials = {kLimit,
                                   -kLimit,
                                   std::nextafter(kLimit, 0.0f),
                                   12345.678f,
                                   -0.0f,
                                   std::numeric_limits<float>::min(),
                                   std::numeric_limits<float>::denorm_min(),
                                   -1e-40f,
                                   1.0f,
                                   -1.0f};
    Host host(48000.0);
    host.driver.activate();
    const size_t latency = host.driver.getLatency();
    Stereo in = noiseInput(latency + 4096);
    for (size_t i = 0; i < specials.size(); ++i) {
        in.left[latency / 2 + 7 * i] = specials[i];
        in.right[latency / 2 + 11 * i + 3] = specials[specials.size() - 1 - i];
        in.left[latency + 100 + i] = specials[i]; // and where the output is compared
        in.right[latency + 100 + i] = specials[i];
    }
    const Stereo out = host.render(in);

    std::vector<float> expectedLeft, expectedRight, left, right;
    for (size_t i = latency; i < out.frames(); ++i) {
        const float l = in.left[i - latency];
        const float r = in.right[i - latency];
        const float mid = (l + r) * 0.5f;
        const float side = (l - r) * 0.5f;
        expectedLeft.push_back(mid + side);
        expectedRight.push_back(mid + ((side - side) * 1.0f - side));
        left.push_back(out.left[i]);
        right.push_back(out.right[i]);
    }
    EXPECT_TRUE(sameBits(left, expectedLeft));
    EXPECT_TRUE(sameBits(right, expectedRight));
}

TEST(HostileInput, NonFiniteSamplesAreSilenceAndHugeOnesAreHeldAtTheLimit)
{
    // Each bad value, put into a busy processor's input, must give exactly the output of its
    // stand-in: one sample on the left, later a run on the right, later both channels.
    const struct {
        const char* name;
        float bad;
        float standIn;
    } cases[] = {
        {"NaN", kNaN, 0.0f},
        {"-NaN", -kNaN, 0.0f},
        {"+inf", kInf, 0.0f},
        {"-inf", -kInf, 0.0f},
        {"1e14", 1e14f, kLimit},
        {"-1e14", -1e14f, -kLimit},
        {"largest float", std::numeric_limits<float>::max(), kLimit},
        {"just above the limit", std::nextafter(kLimit, kInf), kLimit},
    };
    constexpr size_t kFrames = 48000;
    const auto withValue = [](float value) {
        Stereo in = noiseInput(kFrames);
        in.left[1000] = value;
        for (size_t i = 9000; i < 9300; ++i)
            in.right[i] = value;
        for (size_t i = 20000; i < 20010; ++i)
            in.left[i] = in.right[i] = value;
        return in;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stereo outputs[2];
        for (int run = 0; run < 2; ++run) {
            Host host(48000.0);
            busy(host);
            host.driver.activate();
            outputs[run] = host.render(withValue(run == 0 ? c.bad : c.standIn));
        }
        EXPECT_TRUE(allFinite(outputs[0]));
        EXPECT_TRUE(sameBits(outputs[0].left, outputs[1].left));
        EXPECT_TRUE(sameBits(outputs[0].right, outputs[1].right));
    }
}

TEST(HostileInput, InputAtTheLimitStaysFiniteAtTheHighestRateWithRoomToSpare)
{
    // The engines' sums grow with the cube of a bin's magnitude, and a bin gathers more input
    // the longer the block: the highest rate is the hardest case. A square wave swinging
    // between the limits puts almost all it has into a few bins.
    const double rate = VoiceProcessor::kHighestSampleRate;
    const auto square = [](size_t i, float amplitude) {
        return (i / 1200) % 2 == 0 ? amplitude : -amplitude;
    };
    Host host(rate);
    busy(host);
    host.driver.activate();
    const size_t frames = static_cast<size_t>(host.voices().engineLatency()) * 2;
    Stereo in(frames);
    for (size_t i = 0; i < frames; ++i) {
        in.left[i] = square(i, 1e14f); // held at the limit
        in.right[i] = -square(i + 500, kLimit);
    }
    EXPECT_TRUE(allFinite(host.render(in)));

    // One engine on its own, at thirty times the limit, shifting an octave up and down: the
    // limit is far from where the sums overflow (measured near 300 times the limit here).
    for (const float factor : {0.5f, 2.0f}) {
        SCOPED_TRACE(factor);
        glimmerhorn::PitchShifter engine;
        engine.seed(1);
        engine.configure(static_cast<int>(0.12 * rate), static_cast<int>(0.015 * rate));
        engine.reset();
        engine.setTransposition(factor, static_cast<float>(8000.0 / rate));
        std::vector<float> input(VoiceProcessor::kChunkFrames);
        std::vector<float> output(VoiceProcessor::kChunkFrames);
        bool finite = true;
        for (size_t done = 0; done < frames; done += input.size()) {
            for (size_t i = 0; i < input.size(); ++i)
                input[i] = square(done + i, 30.0f * kLimit);
            engine.process(input.data(), static_cast<int>(input.size()), output.data(),
                           static_cast<int>(output.size()));
            for (const float o : output)
                finite = finite && std::isfinite(o);
        }
        EXPECT_TRUE(finite);
    }
}
