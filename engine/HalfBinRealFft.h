// Real FFT of size M whose M/2 bins sit half a bin above the usual grid, with no DC and no
// Nyquist bin:  X[k] = sum_n x[n] exp(-2 pi i (k + 1/2) n / M),  k < M/2, and back
// x[n] = 2 sum_k Re(X[k] exp(+2 pi i (k + 1/2) n / M)). Unscaled: inverse(forward(x)) == M x.
// The real frame is packed into an M/2-point complex sequence for one `Fft`.
#pragma once

#include "engine/Fft.h"
#include "engine/FixedBuffer.h"

namespace glimmerhorn {

class HalfBinRealFft {
  public:
    HalfBinRealFft();

    // M even (a multiple of 4 in practice); an odd M is taken as M - 1, so that size() tells
    // and no transform goes past arrays of M floats. Allocates; only while preparing.
    void setSize(int M);
    int size() const { return size_; }
    int binCount() const { return size_ / 2; }

    // time: M floats. bins: M/2 complex values interleaved (re, im), i.e. M floats.
    // Never allocate and keep no state between calls; input untouched.
    void forward(const float* time, float* bins);
    void inverse(const float* bins, float* time);

    // The widest of the set and those this processor runs; the best one unless a test asks
    // for less. Never allocates, but rewrites a table: only while preparing.
    void setInstructionSet(InstructionSet set);
    InstructionSet instructionSet() const { return kernels_->set; }

  private:
    const FftKernels* kernels_;
    int size_ = 0;
    Fft complex_;
    // P complex values each, split: real parts, then imaginary parts.
    FixedBuffer<float> bufferA_;
    FixedBuffer<float> bufferB_;
    // Entry n = exp(-2 pi i n / M), n < M/2.
    FixedBuffer<float> packTwiddleRe_;
    FixedBuffer<float> packTwiddleIm_;
    // Entry k = exp(i (-2 pi (k + 1/2) / M - pi / 2)), k <= M/4.
    FixedBuffer<float> halfBinTwiddleRe_;
    FixedBuffer<float> halfBinTwiddleIm_;
};

} // namespace glimmerhorn
