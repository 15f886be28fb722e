// One transform per iteration at the engine's sizes: fftSize 6144 (bin count 3072) at 44.1
// and 48 kHz, 12288 (6144) at 96 kHz.
#include "engine/Fft.h"
#include "engine/HalfBinRealFft.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <vector>

namespace {

// The generator is built anew with a fixed seed, so equal counts give equal values on every call
// and every run times the same input.
std::vector<float> noise(std::size_t count)
{
    std::mt19937 generator(17);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> values(count);
    for (float& v : values)
        v = uniform(generator);
    return values;
}

void halfBinForward(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    glimmerhorn::HalfBinRealFft fft;
    fft.setSize(size);
    const std::vector<float> time = noise(static_cast<std::size_t>(size));
    // As many floats as samples: 6144 real samples give 3072 bins, stored as re, im pairs.
    std::vector<float> bins(static_cast<std::size_t>(size));
    for (auto _ : state) {
        fft.forward(time.data(), bins.data());
        // The pointer escapes here and ClobberMemory then counts as a read of everything it
        // reaches, so the compiler can't drop the transform as unused work.
        benchmark::DoNotOptimize(bins.data());
        benchmark::ClobberMemory();
    }
}

void halfBinInverse(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    glimmerhorn::HalfBinRealFft fft;
    fft.setSize(size);
    const std::vector<float> bins = noise(static_cast<std::size_t>(size));
    std::vector<float> time(static_cast<std::size_t>(size));
    for (auto _ : state) {
        fft.inverse(bins.data(), time.data());
        benchmark::DoNotOptimize(time.data());
        benchmark::ClobberMemory();
    }
}

// Direction is a template argument, so the branch in the timed loop is settled at compile time.
// Tables and buffers are set up before the loop and stay out of the timing.
template <bool Inverse> void complexTransform(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    const std::size_t n = static_cast<std::size_t>(size);
    glimmerhorn::Fft fft;
    fft.setSize(size);
    const std::vector<float> re = noise(n), im = noise(n);
    std::vector<float> outRe(n), outIm(n);
    for (auto _ : state) {
        if (Inverse)
            fft.inverse(re.data(), im.data(), outRe.data(), outIm.data());
        else
            fft.forward(re.data(), im.data(), outRe.data(), outIm.data());
        benchmark::DoNotOptimize(outRe.data());
        benchmark::ClobberMemory();
    }
}

void complexForward(benchmark::State& state)
{
    complexTransform<false>(state);
}
void complexInverse(benchmark::State& state)
{
    complexTransform<true>(state);
}

} // namespace

BENCHMARK(halfBinForward)->Arg(6144)->Arg(12288);
BENCHMARK(halfBinInverse)->Arg(6144)->Arg(12288);
// Half the sizes above, because the real transform of 6144 samples runs a complex one of 3072.
// Setting the two results side by side shows what its packing and splitting steps add.
BENCHMARK(complexForward)->Arg(3072)->Arg(6144);
BENCHMARK(complexInverse)->Arg(3072)->Arg(6144);
