/*
 * Splits a complex transform into a power of two and an odd factor q. setSize builds the tables
 * and scratch that later calls read, so it must come before forward or inverse. Both directions
 * run through one template, which regroups the input into q slices, transforms each with inner_
 * and joins them by twiddles and q-point butterflies in the caller's output. The scratch belongs
 * to the object, so one object must not run two transforms at once.
 */
#include "engine/Fft.h"

#include "engine/FftTwiddle.h"
#include "engine/FftVector.h"

namespace glimmerhorn {

using namespace fftvector;

Fft::Fft() : kernels_(&fftKernels(bestInstructionSet())) {}

void Fft::setInstructionSet(InstructionSet set)
{
    kernels_ = &fftKernels(set);
    // inner_ must be switched along with the outer passes. The outer twiddles are stored once per
    // v whatever the lane count, so they need no rebuild.
    inner_.setInstructionSet(set);
}

void Fft::setSize(int P)
{
    size_ = P > 0 ? P : 0;
    innerSize_ = 1;
    outerFactor_ = size_;
    // Halving stops at the odd rest: 6144 becomes 2048 * 3. Without the test for zero, size 0
    // would loop for ever.
    while (outerFactor_ > 0 && outerFactor_ % 2 == 0) {
        innerSize_ *= 2;
        outerFactor_ /= 2;
    }
    // With outer factor 1, size 0 takes the direct path to inner_ and every table below gets
    // length 0.
    if (size_ == 0) {
        innerSize_ = 0;
        outerFactor_ = 1;
    }
    inner_.setSize(innerSize_);

    const int q = outerFactor_;
    const int length = innerSize_;
    transposeScratch_.resize(q > 1 ? static_cast<std::size_t>(2 * size_) : 0u);
    const std::size_t entries = static_cast<std::size_t>((q - 1) * length);
    outerTwiddleRe_.resize(entries);
    outerTwiddleIm_.resize(entries);
    for (int j = 1; j < q; ++j) {
        for (int v = 0; v < length; ++v) {
            const double angle = static_cast<double>(v) * (-2.0 * kFftPi) * static_cast<double>(j) /
                                 static_cast<double>(q * length);
            const FftTwiddle t = FftTwiddle::fromAngle(angle);
            // Row j - 1, as slice 0 needs no twiddle: for q = 3 and length = 2048, j = 2 and v = 5
            // land at 2053 with angle -2 pi * 10 / 6144.
            outerTwiddleRe_[(j - 1) * length + v] = t.re;
            outerTwiddleIm_[(j - 1) * length + v] = t.im;
        }
    }

    const bool generic = q > 1 && q != 3 && q != 5;
    const std::size_t genericEntries = generic ? static_cast<std::size_t>(q) : 0u;
    dftRe_.resize(genericEntries);
    dftIm_.resize(genericEntries);
    column_.resize(2 * genericEntries);
    for (int r = 0; r < static_cast<int>(genericEntries); ++r) {
        const FftTwiddle t = FftTwiddle::fromAngle(static_cast<double>(r) * (-2.0 * kFftPi) /
                                                   static_cast<double>(q));
        dftRe_[r] = t.re;
        dftIm_[r] = t.im;
    }
}

void Fft::forward(const float* inRe, const float* inIm, float* outRe, float* outIm)
{
    transform<false>(inRe, inIm, outRe, outIm);
}

void Fft::inverse(const float* inRe, const float* inIm, float* outRe, float* outIm)
{
    transform<true>(inRe, inIm, outRe, outIm);
}

template <bool Inverse>
void Fft::transform(const float* inRe, const float* inIm, float* outRe, float* outIm)
{
    const int q = outerFactor_;
    const int length = innerSize_;
    if (q == 1) {
        if constexpr (Inverse)
            inner_.inverse(inRe, inIm, outRe, outIm);
        else
            inner_.forward(inRe, inIm, outRe, outIm);
        return;
    }
    // Slice j gathers every q-th input sample from j on.
    float* sliceRe = transposeScratch_.data();
    float* sliceIm = sliceRe + size_;
    kernels_->gather(q, length, inRe, sliceRe);
    kernels_->gather(q, length, inIm, sliceIm);
    for (int j = 0; j < q; ++j) {
        const int offset = j * length;
        if constexpr (Inverse)
            inner_.inverse(sliceRe + offset, sliceIm + offset, outRe + offset, outIm + offset);
        else
            inner_.forward(sliceRe + offset, sliceIm + offset, outRe + offset, outIm + offset);
    }
    // Slice j left its result at j * length, so each column v, v + length, .. can be combined in
    // place.
    outerPass<Inverse>(outRe, outIm);
}

template <bool Inverse> void Fft::outerPass(float* re, float* im)
{
    const float* twRe = outerTwiddleRe_.data();
    const float* twIm = outerTwiddleIm_.data();
    if (outerFactor_ == 3)
        kernels_->radix3[Inverse](innerSize_, twRe, twIm, re, im);
    else if (outerFactor_ == 5)
        kernels_->radix5[Inverse](innerSize_, twRe, twIm, re, im);
    else
        genericOuterPass<Inverse>(re, im);
}

// Any other odd factor: twiddle, then a direct q-point DFT of each column.
template <bool Inverse> void Fft::genericOuterPass(float* re, float* im)
{
    const int q = outerFactor_;
    const int length = innerSize_;
    float* columnRe = column_.data();
    float* columnIm = columnRe + q;
    for (int v = 0; v < length; ++v) {
        // The column is copied out first because each of its q outputs needs all q inputs, which
        // the results overwrite.
        columnRe[0] = re[v];
        columnIm[0] = im[v];
        for (int m = 1; m < q; ++m) {
            const int t = (m - 1) * length + v;
            const Cx<float> x = rotate<Inverse>(Cx<float>{re[m * length + v], im[m * length + v]},
                                                outerTwiddleRe_[t], outerTwiddleIm_[t]);
            columnRe[m] = x.re;
            columnIm[m] = x.im;
        }
        for (int m = 0; m < q; ++m) {
            float sumRe = 0.0f, sumIm = 0.0f;
            int r = 0; // e * m modulo q
            for (int e = 0; e < q; ++e) {
                const Cx<float> y =
                    rotate<Inverse>(Cx<float>{columnRe[e], columnIm[e]}, dftRe_[r], dftIm_[r]);
                sumRe += y.re;
                sumIm += y.im;
                r += m;
                // r and m are both below q, so one subtraction is enough: q = 7, m = 3 gives 0, 3,
                // 6, 2, 5, 1, 4.
                if (r >= q)
                    r -= q;
            }
            re[m * length + v] = sumRe;
            im[m * length + v] = sumIm;
        }
    }
}

} // namespace glimmerhorn
