// Complex FFT of a power-of-two size over split (real / imaginary) arrays.
// Unscaled both ways: inverse(forward(x)) == n * x.
#pragma once

#include "engine/FixedBuffer.h"

namespace glimmerhorn {

class Radix4Fft {
public:
    // n a power of two >= 2. Allocates; call only while preparing.
    void setSize(int n);
    int size() const { return n_; }

    // Split arrays of n floats each; input untouched; in and out distinct.
    // Never allocate and keep no state between calls.
    void forward(const float* inRe, const float* inIm, float* outRe, float* outIm);
    void inverse(const float* inRe, const float* inIm, float* outRe, float* outIm);

private:
    int n_ = 0;
};

}  // namespace glimmerhorn
