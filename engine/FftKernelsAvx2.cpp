// The transform passes for processors with AVX2; this file alone is compiled for it (see
// CMakeLists.txt), and only runs where bestInstructionSet() found it.
#include "engine/FftPasses.h"

namespace glimmerhorn {

const FftKernels& avx2FftKernels();

namespace {
#if GLIMMERHORN_FFT_AVX2
constexpr FftKernels kernels = makeFftKernels<F8>(InstructionSet::Avx2Fma);
#else
// GLIMMERHORN_FFT_PLAIN: the plain passes everywhere.
constexpr FftKernels kernels = makeFftKernels<float>(InstructionSet::Scalar);
#endif
} // namespace

const FftKernels& avx2FftKernels()
{
    return kernels;
}

} // namespace glimmerhorn
