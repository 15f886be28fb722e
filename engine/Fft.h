// Complex FFT of size P = innerSize * outerFactor with outerFactor 1, 3 or 5 and a
// power-of-two innerSize. Unscaled both ways.
#pragma once

#include "engine/FixedBuffer.h"
#include "engine/Radix4Fft.h"

namespace glimmerhorn {

class Fft {
public:
    // P = innerSize * outerFactor, odd part 1, 3 or 5. Allocates; only while preparing.
    void setSize(int P);
    int size() const { return size_; }
    int innerSize() const { return innerSize_; }
    int outerFactor() const { return outerFactor_; }

    // Split arrays of size() floats each; input untouched; in and out distinct.
    void forward(const float* inRe, const float* inIm, float* outRe, float* outIm);
    void inverse(const float* inRe, const float* inIm, float* outRe, float* outIm);

private:
    int size_ = 0;
    int innerSize_ = 0;
    int outerFactor_ = 1;
};

}  // namespace glimmerhorn
