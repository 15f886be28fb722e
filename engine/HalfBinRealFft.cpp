#include "engine/HalfBinRealFft.h"

namespace glimmerhorn {

void HalfBinRealFft::setSize(int M) { size_ = M; }
void HalfBinRealFft::forward(const float*, float*) {}
void HalfBinRealFft::inverse(const float*, float*) {}

}  // namespace glimmerhorn
