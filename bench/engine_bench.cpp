// Cost of the pitch-shift engine: streaming at the plug-in's chunk size, and one STFT frame.
#include "engine/PitchShifter.h"
#include "engine/Stft.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double sampleRate = 48000.0;
constexpr int chunkFrames = 256;

// A few detuned partials with a slow tremolo and a little noise: enough peaks and motion
// that the peak mapping does real work.
std::vector<float> musicalSignal(int length)
{
    const double partials[][2] = {{110.0, 0.25}, {220.5, 0.15}, {329.0, 0.1},
                                  {440.0, 0.12}, {987.8, 0.05}, {2637.0, 0.02}};
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    std::vector<float> x(static_cast<std::size_t>(length));
    const double twoPi = 2.0 * 3.14159265358979323846;
    for (int n = 0; n < length; ++n) {
        const double t = n / sampleRate;
        double sum = 0.0;
        for (const auto& p : partials)
            sum += p[1] * std::sin(twoPi * p[0] * t);
        sum *= 0.8 + 0.2 * std::sin(twoPi * 0.5 * t);
        x[static_cast<std::size_t>(n)] = static_cast<float>(sum) + noise(random);
    }
    return x;
}

// Ten seconds of audio through one engine at +700 cents, in the processor's chunks, with the
// spectral stages on the instruction set given as the argument (the widest this processor has
// where it has not that one).
void PitchShifterStream(benchmark::State& state)
{
    const char* names[] = {"scalar", "SSE2", "AVX2+FMA"};
    const double seconds = 10.0;
    const auto input = musicalSignal(static_cast<int>(seconds * sampleRate));
    std::vector<float> output(input.size());
    glimmerhorn::PitchShifter shifter;
    shifter.seed(1);
    shifter.setInstructionSet(static_cast<glimmerhorn::InstructionSet>(state.range(0)));
    state.SetLabel(names[static_cast<int>(shifter.mapper().instructionSet())]);
    shifter.configure(static_cast<int>(0.12 * sampleRate), static_cast<int>(0.015 * sampleRate));
    const float factor = std::exp2(700.0f / 1200.0f);
    const float scaleLimit = static_cast<float>(8000.0 / sampleRate);

    for (auto _ : state) {
        shifter.reset();
        for (std::size_t done = 0; done < input.size(); done += chunkFrames) {
            const int n = static_cast<int>(std::min<std::size_t>(chunkFrames, input.size() - done));
            shifter.setTransposition(factor, scaleLimit);
            shifter.process(input.data() + done, n, output.data() + done, n);
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    // CPU seconds per second of audio (the share of one core one voice needs), and its inverse.
    state.counters["cpu_per_audio_s"] = benchmark::Counter(
        seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] =
        benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(PitchShifterStream)
    ->Arg(static_cast<int>(glimmerhorn::InstructionSet::Avx2Fma))
    ->Arg(static_cast<int>(glimmerhorn::InstructionSet::Sse2))
    ->Unit(benchmark::kMillisecond);

// One analyze + synthesize cycle of the STFT at 48 kHz (transform size 6144).
void StftFrame(benchmark::State& state)
{
    const int blockLength = static_cast<int>(0.12 * sampleRate);
    const int hop = static_cast<int>(0.015 * sampleRate);
    glimmerhorn::Stft stft;
    stft.configure(1, 1, blockLength, hop + 1);
    stft.setHop(hop);
    stft.reset(0.1f);
    const auto input = musicalSignal(hop);
    const float* channels[] = {input.data()};

    for (auto _ : state) {
        stft.writeInput(channels, hop);
        stft.analyze(0, 0);
        stft.synthesize(0);
        stft.advanceOutput(hop);
        benchmark::DoNotOptimize(stft.spectrum(0));
    }
}
BENCHMARK(StftFrame)->Unit(benchmark::kMicrosecond);

} // namespace
