#include "engine/Radix4Fft.h"

namespace glimmerhorn {

void Radix4Fft::setSize(int n) { n_ = n; }
void Radix4Fft::forward(const float*, const float*, float*, float*) {}
void Radix4Fft::inverse(const float*, const float*, float*, float*) {}

}  // namespace glimmerhorn
