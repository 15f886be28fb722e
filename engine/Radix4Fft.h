// Complex FFT of a power-of-two size over split (real / imaginary) arrays, done as
// self-sorting (Stockham) radix-4 passes with a radix-2 or radix-4 pass at the bottom.
// Unscaled both ways: inverse(forward(x)) == n * x.
#pragma once

#include "engine/FftKernels.h"
#include "engine/FixedBuffer.h"

namespace glimmerhorn {

class Radix4Fft {
  public:
    Radix4Fft();

    // n a power of two >= 2 (1 is accepted as a copy; any other n gives size 0, a transform
    // that does nothing). Allocates; call only while preparing.
    void setSize(int n);
    int size() const { return n_; }

    // Split arrays of n floats each; input untouched; in and out distinct.
    // Never allocate and keep no state between calls.
    void forward(const float* inRe, const float* inIm, float* outRe, float* outIm);
    void inverse(const float* inRe, const float* inIm, float* outRe, float* outIm);

    // The widest of the set and those this processor runs; the best one unless a test asks
    // for less. Never allocates, but rewrites a table: only while preparing.
    void setInstructionSet(InstructionSet set);
    InstructionSet instructionSet() const { return kernels_->set; }

  private:
    void layOutColumnTwiddles();
    void transform(int direction, const float* inRe, const float* inIm, float* outRe, float* outIm);

    const FftKernels* kernels_;
    int n_ = 0;
    // Twiddles t1, t2, t3 (re, im) of every column but the first of the passes between the
    // bottom and the top one, each value repeated over the kernels' vector lanes, so that a
    // column reads them from memory as whole vectors.
    FixedBuffer<float> columnTwiddles_;
    // The same values for the top pass (stride 1) laid out per butterfly index i, so that four
    // neighbouring butterflies load their twiddles as one vector: t1, t2, t3 re/im, n/4 each.
    FixedBuffer<float> topTwiddles_;
    // Second buffer of the ping-pong between passes: n real parts, then n imaginary parts.
    FixedBuffer<float> scratch_;
};

} // namespace glimmerhorn
