// Drives the processor the way a host does (through kit::PluginDriver) and offers the few
// signal measurements the processor tests need.
#pragma once

#include "kit/PluginDriver.h"
#include "plugin/GlimmerhornPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace testsupport {

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;

    explicit Stereo(size_t frames = 0) : left(frames, 0.0f), right(frames, 0.0f) {}
    size_t frames() const { return left.size(); }
    float mid(size_t i) const { return (left[i] + right[i]) * 0.5f; }
    float side(size_t i) const { return (left[i] - right[i]) * 0.5f; }
};

constexpr double kPi = 3.141592653589793;

// Deterministic broadband test signal in [-0.5, 0.5).
inline std::vector<float> noise(size_t frames, uint32_t seed)
{
    std::vector<float> out(frames);
    uint32_t x = seed;
    for (float& v : out) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
    }
    return out;
}

// Stereo input made of a mid sine and a side sine.
inline Stereo midSideSines(size_t frames, double sampleRate, double midHz, double sideHz,
                           float amplitude = 0.25f)
{
    Stereo s(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const float m = amplitude * static_cast<float>(std::sin(2.0 * kPi * midHz * t));
        const float d = amplitude * static_cast<float>(std::sin(2.0 * kPi * sideHz * t));
        s.left[i] = m + d;
        s.right[i] = m - d;
    }
    return s;
}

// Power of one frequency in x[begin, end) (Goertzel), normalised to the squared amplitude
// of a full-scale sine at that frequency over whole periods.
template <typename Get>
double toneLevel(Get get, size_t begin, size_t end, double hz, double sampleRate)
{
    const double w = 2.0 * kPi * hz / sampleRate;
    double re = 0.0;
    double im = 0.0;
    for (size_t i = begin; i < end; ++i) {
        const double v = get(i);
        re += v * std::cos(w * static_cast<double>(i));
        im -= v * std::sin(w * static_cast<double>(i));
    }
    const double n = static_cast<double>(end - begin);
    return 4.0 * (re * re + im * im) / (n * n);
}

class Host {
  public:
    explicit Host(double sampleRate, uint32_t blockFrames = 512)
        : driver(&glimmerhorn::createPlugin, sampleRate, blockFrames), blockFrames_(blockFrames)
    {
    }

    kit::PluginDriver driver;

    glimmerhorn::GlimmerhornPlugin& plugin()
    {
        return dynamic_cast<glimmerhorn::GlimmerhornPlugin&>(driver.plugin());
    }
    glimmerhorn::VoiceProcessor& voices() { return plugin().processor(); }

    void set(std::string_view symbol, float value)
    {
        const int32_t index = driver.findParameter(symbol);
        ASSERT_GE(index, 0) << symbol;
        driver.setParameterValue(static_cast<uint32_t>(index), value);
    }

    // Runs the input through in host blocks of `block` frames (default: the buffer size;
    // the last block may be shorter).
    Stereo render(const Stereo& in, uint32_t block = 0)
    {
        Stereo out(in.frames());
        renderInto(in, out, block);
        return out;
    }

    // As render(), into caller storage of the same length: allocates nothing itself.
    void renderInto(const Stereo& in, Stereo& out, uint32_t block = 0)
    {
        if (block == 0)
            block = blockFrames_;
        for (size_t offset = 0; offset < in.frames(); offset += block) {
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(block, in.frames() - offset));
            const float* inputs[2] = {in.left.data() + offset, in.right.data() + offset};
            float* outputs[2] = {out.left.data() + offset, out.right.data() + offset};
            driver.run(inputs, outputs, n);
        }
    }

    // Runs silence, for tests that only look at the processor's state.
    void runSilence(size_t frames) { render(Stereo(frames)); }

    // A run with zero frames: the working values are refreshed, no audio moves.
    void refresh()
    {
        float buffer[1] = {0.0f};
        const float* inputs[2] = {buffer, buffer};
        float* outputs[2] = {buffer, buffer};
        driver.run(inputs, outputs, 0);
    }

  private:
    uint32_t blockFrames_;
};

} // namespace testsupport
