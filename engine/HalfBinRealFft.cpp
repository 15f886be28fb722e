/*
 * Computes the real transform through a complex one of half the length, so most of the work here
 * is preparing tables and ordering the passes. setSize builds the tables and scratch buffers, so
 * it must run before either direction. Forward packs, transforms and splits; inverse merges,
 * transforms back and unpacks, crossing the same two buffers the other way, so one object can run
 * only one transform at a time.
 */
#include "engine/HalfBinRealFft.h"

#include "engine/FftTwiddle.h"

namespace glimmerhorn {

HalfBinRealFft::HalfBinRealFft() : kernels_(&fftKernels(bestInstructionSet())) {}

void HalfBinRealFft::setInstructionSet(InstructionSet set)
{
    kernels_ = &fftKernels(set);
    complex_.setInstructionSet(set);
}

void HalfBinRealFft::setSize(int M)
{
    // 7 becomes 6; zero and negative sizes become 0.
    size_ = M > 0 ? M - M % 2 : 0;
    const int p = size_ / 2;
    complex_.setSize(p);
    bufferA_.resize(static_cast<std::size_t>(2 * p));
    bufferB_.resize(static_cast<std::size_t>(2 * p));

    // For size 0 this divides by zero, but both table loops then run no passes and never use it.
    const double inverseSize = 1.0 / static_cast<double>(size_);
    packTwiddleRe_.resize(static_cast<std::size_t>(p));
    packTwiddleIm_.resize(static_cast<std::size_t>(p));
    for (int n = 0; n < p; ++n) {
        const FftTwiddle t =
            FftTwiddle::fromAngle(static_cast<double>(n) * (-2.0 * kFftPi) * inverseSize);
        packTwiddleRe_[n] = t.re;
        packTwiddleIm_[n] = t.im;
    }
    // Size 8 has 4 bins but 3 entries, k = 0 to 2.
    const int halfBinEntries = size_ > 0 ? size_ / 4 + 1 : 0;
    halfBinTwiddleRe_.resize(static_cast<std::size_t>(halfBinEntries));
    halfBinTwiddleIm_.resize(static_cast<std::size_t>(halfBinEntries));
    for (int k = 0; k < halfBinEntries; ++k) {
        // With size 8, k = 0 gives -pi/8 - pi/2 = -5 pi/8.
        const double angle =
            (static_cast<double>(k) * (-2.0 * kFftPi) - kFftPi) * inverseSize - kFftPi / 2.0;
        const FftTwiddle t = FftTwiddle::fromAngle(angle);
        halfBinTwiddleRe_[k] = t.re;
        halfBinTwiddleIm_[k] = t.im;
    }
}

void HalfBinRealFft::forward(const float* time, float* bins)
{
    const int p = size_ / 2;
    float* zRe = bufferB_.data();
    float* zIm = zRe + p;
    // Last read of time; bins is first written by split, so both may be one array.
    kernels_->pack(p, time, packTwiddleRe_.data(), packTwiddleIm_.data(), zRe, zIm);

    float* spectrumRe = bufferA_.data();
    float* spectrumIm = spectrumRe + p;
    complex_.forward(zRe, zIm, spectrumRe, spectrumIm);

    kernels_->split(p, spectrumRe, spectrumIm, halfBinTwiddleRe_.data(), halfBinTwiddleIm_.data(),
                    bins);
}

void HalfBinRealFft::inverse(const float* bins, float* time)
{
    const int p = size_ / 2;
    float* spectrumRe = bufferA_.data();
    float* spectrumIm = spectrumRe + p;
    kernels_->merge(p, bins, halfBinTwiddleRe_.data(), halfBinTwiddleIm_.data(), spectrumRe,
                    spectrumIm);

    float* zRe = bufferB_.data();
    float* zIm = zRe + p;
    complex_.inverse(spectrumRe, spectrumIm, zRe, zIm);

    kernels_->unpack(p, zRe, zIm, packTwiddleRe_.data(), packTwiddleIm_.data(), time);
}

} // namespace glimmerhorn
