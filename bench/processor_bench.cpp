// Cost of the whole processor as a host drives it: ten seconds of stereo at 48 kHz in host
// blocks, reported as CPU seconds per second of audio.
#include "kit/PluginDriver.h"
#include "plugin/GlimmerhornPlugin.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr double kSampleRate = 48000.0;
constexpr double kSeconds = 10.0;

// Partials on both channels, partly out of phase so that mid and side both carry sound.
std::vector<float> channel(int length, double detune, uint32_t seed)
{
    const double partials[][2] = {{110.0, 0.2}, {220.5, 0.12}, {329.0, 0.08},
                                  {440.0, 0.1}, {987.8, 0.04}, {2637.0, 0.02}};
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    std::vector<float> x(static_cast<size_t>(length));
    const double twoPi = 6.283185307179586;
    for (int n = 0; n < length; ++n) {
        const double t = n / kSampleRate;
        double sum = 0.0;
        for (const auto& p : partials)
            sum += p[1] * std::sin(twoPi * p[0] * detune * t);
        x[static_cast<size_t>(n)] = static_cast<float>(sum) + noise(random);
    }
    return x;
}

using Settings = std::vector<std::pair<std::string_view, float>>;

void runProcessor(benchmark::State& state, const Settings& settings)
{
    const uint32_t block = static_cast<uint32_t>(state.range(0));
    const int frames = static_cast<int>(kSeconds * kSampleRate);
    const std::vector<float> inLeft = channel(frames, 1.0, 1);
    const std::vector<float> inRight = channel(frames, 1.003, 2);
    std::vector<float> outLeft(inLeft.size());
    std::vector<float> outRight(inRight.size());

    kit::PluginDriver driver(&glimmerhorn::createPlugin, kSampleRate, block);
    dynamic_cast<glimmerhorn::GlimmerhornPlugin&>(driver.plugin()).processor().seedEngines(1);
    for (const auto& [symbol, value] : settings)
        driver.setParameterValue(static_cast<uint32_t>(driver.findParameter(symbol)), value);

    for (auto _ : state) {
        driver.deactivate();
        driver.activate();
        for (size_t done = 0; done < inLeft.size(); done += block) {
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(block, inLeft.size() - done));
            const float* inputs[2] = {inLeft.data() + done, inRight.data() + done};
            float* outputs[2] = {outLeft.data() + done, outRight.data() + done};
            driver.run(inputs, outputs, n);
        }
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::DoNotOptimize(outRight.data());
        benchmark::ClobberMemory();
    }
    state.counters["cpu_per_audio_s"] = benchmark::Counter(
        kSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] =
        benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

// All three voices transposed, each with a 50-cent LFO at the default 1 Hz (carried by the
// vibrato delay lines, so every voice also pays its per-sample sine and exp2).
void ProcessorTransposedWithVibrato(benchmark::State& state)
{
    runProcessor(state, {{"mid", 700},
                         {"side_l", -500},
                         {"side_r", 1200},
                         {"mid_lfo_amount", 50},
                         {"side_l_lfo_amount", 50},
                         {"side_r_lfo_amount", 50}});
}
BENCHMARK(ProcessorTransposedWithVibrato)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

// Defaults: every voice dry, but the three engines still run.
void ProcessorDefaults(benchmark::State& state)
{
    runProcessor(state, {});
}
BENCHMARK(ProcessorDefaults)->Arg(512)->Unit(benchmark::kMillisecond);

} // namespace
