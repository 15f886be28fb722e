// Complex FFT of size P = innerSize * outerFactor: innerSize the largest power of two dividing
// P, outerFactor the odd rest (3 or 5 for the engine's sizes; other odd factors fall back to a
// direct DFT over that factor). Unscaled both ways: inverse(forward(x)) == P * x.
#pragma once

#include "engine/FixedBuffer.h"
#include "engine/Radix4Fft.h"

namespace glimmerhorn {

class Fft {
  public:
    Fft();

    // P = innerSize * outerFactor, odd part 1, 3 or 5. Allocates; only while preparing.
    void setSize(int P);
    int size() const { return size_; }
    int innerSize() const { return innerSize_; }
    int outerFactor() const { return outerFactor_; }

    // Split arrays of size() floats each; input untouched; in and out distinct.
    // Never allocate and keep no state between calls.
    void forward(const float* inRe, const float* inIm, float* outRe, float* outIm);
    void inverse(const float* inRe, const float* inIm, float* outRe, float* outIm);

    // The widest of the set and those this processor runs; the best one unless a test asks
    // for less. Never allocates, but rewrites a table: only while preparing.
    void setInstructionSet(InstructionSet set);
    InstructionSet instructionSet() const { return kernels_->set; }

  private:
    template <bool Inverse>
    void transform(const float* inRe, const float* inIm, float* outRe, float* outIm);
    template <bool Inverse> void outerPass(float* re, float* im);
    template <bool Inverse> void genericOuterPass(float* re, float* im);

    const FftKernels* kernels_;
    int size_ = 0;
    int innerSize_ = 0;
    int outerFactor_ = 1;
    Radix4Fft inner_;
    // Input regrouped into outerFactor slices of innerSize: real parts, then imaginary parts.
    FixedBuffer<float> transposeScratch_;
    // Entry (j - 1) * innerSize + v = exp(-2 pi i v j / P), j = 1 .. outerFactor - 1.
    FixedBuffer<float> outerTwiddleRe_;
    FixedBuffer<float> outerTwiddleIm_;
    // Only for odd factors other than 3 and 5: exp(-2 pi i r / q), r < q, and one column of q
    // values.
    FixedBuffer<float> dftRe_;
    FixedBuffer<float> dftIm_;
    FixedBuffer<float> column_;
};

} // namespace glimmerhorn
