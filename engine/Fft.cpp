#include "engine/Fft.h"

namespace glimmerhorn {

void Fft::setSize(int P) { size_ = P; innerSize_ = P; outerFactor_ = 1; }
void Fft::forward(const float*, const float*, float*, float*) {}
void Fft::inverse(const float*, const float*, float*, float*) {}

}  // namespace glimmerhorn
