// Real FFT of size M whose bins sit half a bin off the usual grid:
// X[k] = sum_n x[n] exp(-2 pi i (k + 1/2) n / M), k = 0 .. M/2 - 1. Unscaled both ways.
#pragma once

#include "engine/Fft.h"
#include "engine/FixedBuffer.h"

namespace glimmerhorn {

class HalfBinRealFft {
public:
    // M even (a multiple of 4 in practice). Allocates; only while preparing.
    void setSize(int M);
    int size() const { return size_; }
    int binCount() const { return size_ / 2; }

    // time: M floats. bins: M/2 complex values interleaved (re, im), i.e. M floats.
    void forward(const float* time, float* bins);
    void inverse(const float* bins, float* time);

private:
    int size_ = 0;
};

}  // namespace glimmerhorn
