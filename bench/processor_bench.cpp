// Cost of the whole processor as a host drives it: ten seconds of stereo at 48 kHz in host
// blocks, reported as CPU seconds per second of audio.
#include "kit/PluginDriver.h"
#include "plugin/GlimmerhornPlugin.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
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
        // Every pass starts from a fresh activation; its allocations are the host's set-up, not
        // the cost of processing.
        state.PauseTiming();
        driver.deactivate();
        driver.activate();
        state.ResumeTiming();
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

double threadCpuMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

// The spectral work of every voice lands in the 256-frame chunk where its hop falls. Each
// chunk is timed on every pass and keeps its cheapest time (which drops preemption and
// interrupts); the worst of those is the chunk to budget for. The three engines start
// together, so their hops fall in the same chunk.
void ProcessorWorstChunk(benchmark::State& state)
{
    constexpr uint32_t block = 256;
    const int frames = static_cast<int>(kSeconds * kSampleRate);
    const std::vector<float> inLeft = channel(frames, 1.0, 1);
    const std::vector<float> inRight = channel(frames, 1.003, 2);
    std::vector<float> outLeft(inLeft.size());
    std::vector<float> outRight(inRight.size());
    std::vector<double> cheapest((inLeft.size() + block - 1) / block, 1e30);

    kit::PluginDriver driver(&glimmerhorn::createPlugin, kSampleRate, block);
    dynamic_cast<glimmerhorn::GlimmerhornPlugin&>(driver.plugin()).processor().seedEngines(1);
    const Settings settings = {
        {"mid", 700},           {"side_l", -500},          {"side_r", 1200},
        {"mid_lfo_amount", 50}, {"side_l_lfo_amount", 50}, {"side_r_lfo_amount", 50}};
    for (const auto& [symbol, value] : settings)
        driver.setParameterValue(static_cast<uint32_t>(driver.findParameter(symbol)), value);

    for (auto _ : state) {
        driver.deactivate();
        driver.activate();
        for (size_t chunk = 0; chunk < cheapest.size(); ++chunk) {
            const size_t done = chunk * block;
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(block, inLeft.size() - done));
            const float* inputs[2] = {inLeft.data() + done, inRight.data() + done};
            float* outputs[2] = {outLeft.data() + done, outRight.data() + done};
            const double start = threadCpuMicroseconds();
            driver.run(inputs, outputs, n);
            cheapest[chunk] = std::min(cheapest[chunk], threadCpuMicroseconds() - start);
        }
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::ClobberMemory();
    }
    // From the second hop on: the first block after activation also re-analyses.
    const size_t settled = 4;
    double worst = 0.0;
    double total = 0.0;
    for (size_t chunk = settled; chunk < cheapest.size(); ++chunk) {
        worst = std::max(worst, cheapest[chunk]);
        total += cheapest[chunk];
    }
    state.counters["worst_chunk_us"] = worst;
    state.counters["mean_chunk_us"] = total / static_cast<double>(cheapest.size() - settled);
    // A 256-frame chunk lasts 5333 us at 48 kHz.
    state.counters["worst_share_of_chunk"] = worst / (256.0 / kSampleRate * 1e6);
}
BENCHMARK(ProcessorWorstChunk)->Iterations(5)->Unit(benchmark::kMillisecond);

// Defaults: every voice dry, but the three engines still run.
void ProcessorDefaults(benchmark::State& state)
{
    runProcessor(state, {});
}
BENCHMARK(ProcessorDefaults)->Arg(512)->Unit(benchmark::kMillisecond);

} // namespace
