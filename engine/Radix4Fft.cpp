#include "engine/Radix4Fft.h"

#include "engine/FftTwiddle.h"

#include <algorithm>

namespace glimmerhorn {

namespace {

// exp(-2 pi i k / n); a pass of size m reads it with step n / m.
FftTwiddle twiddle(int k, int n)
{
    const double step = 1.0 / static_cast<double>(n);
    return FftTwiddle::fromAngle(static_cast<double>(k) * (-2.0 * kFftPi) * step);
}

} // namespace

Radix4Fft::Radix4Fft() : kernels_(&fftKernels(bestInstructionSet())) {}

void Radix4Fft::setInstructionSet(InstructionSet set)
{
    kernels_ = &fftKernels(set);
    layOutColumnTwiddles();
}

void Radix4Fft::setSize(int n)
{
    // Any other size would make the passes read and write past the arrays: refuse it, so
    // that size() reports 0 and the transforms do nothing.
    const bool powerOfTwo = n > 0 && (n & (n - 1)) == 0;
    n_ = powerOfTwo ? n : 0;
    const int quarter = n_ / 4;
    topTwiddles_.resize(static_cast<std::size_t>(6 * quarter));
    for (int i = 0; i < quarter; ++i) {
        for (int r = 1; r <= 3; ++r) {
            const FftTwiddle t = twiddle(r * i, n_);
            topTwiddles_[(2 * r - 2) * quarter + i] = t.re;
            topTwiddles_[(2 * r - 1) * quarter + i] = t.im;
        }
    }
    // Room for the widest set, so that choosing another one needs no allocation.
    const int levels = n_ >= 2 ? radix4Levels(n_) : 0;
    int columns = 0;
    for (int level = levels - 1; level >= 1; --level)
        columns += n_ / (4 << (2 * level)) - 1;
    columnTwiddles_.resize(static_cast<std::size_t>(columns * 6 * kMaxTableLanes));
    layOutColumnTwiddles();
    scratch_.resize(static_cast<std::size_t>(2 * n_));
}

// The passes between the bottom and the top one, in the order the transform runs them, each
// twiddle repeated over the kernels' lanes.
void Radix4Fft::layOutColumnTwiddles()
{
    const int lanes = kernels_->tableLanes;
    const int levels = n_ >= 2 ? radix4Levels(n_) : 0;
    float* column = columnTwiddles_.data();
    for (int level = levels - 1; level >= 1; --level) {
        const int stride = 1 << (2 * level);
        for (int i = 1; i < n_ / (4 * stride); ++i) {
            for (int r = 1; r <= 3; ++r) {
                const FftTwiddle t = twiddle(r * i * stride, n_);
                std::fill(column, column + lanes, t.re);
                std::fill(column + lanes, column + 2 * lanes, t.im);
                column += 2 * lanes;
            }
        }
    }
}

void Radix4Fft::forward(const float* inRe, const float* inIm, float* outRe, float* outIm)
{
    transform(0, inRe, inIm, outRe, outIm);
}

void Radix4Fft::inverse(const float* inRe, const float* inIm, float* outRe, float* outIm)
{
    transform(1, inRe, inIm, outRe, outIm);
}

void Radix4Fft::transform(int direction, const float* inRe, const float* inIm, float* outRe,
                          float* outIm)
{
    if (n_ <= 1) {
        if (n_ == 1) {
            outRe[0] = inRe[0];
            outIm[0] = inIm[0];
        }
        return;
    }
    const Radix4Tables tables{n_, columnTwiddles_.data(), topTwiddles_.data(), scratch_.data()};
    kernels_->radix4[direction](tables, inRe, inIm, outRe, outIm);
}

} // namespace glimmerhorn
