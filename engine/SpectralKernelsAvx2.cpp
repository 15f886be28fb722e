// The spectral kernels for processors with AVX2 and FMA; this file alone is compiled for them
// (see CMakeLists.txt), and only runs where bestInstructionSet() found both.
#include "engine/SpectralKernelBodies.h"

namespace glimmerhorn {

const SpectralKernels& avx2FmaKernels();

namespace {
constexpr SpectralKernels kernels = makeKernels<simd::Avx2Fma>(InstructionSet::Avx2Fma);
} // namespace

const SpectralKernels& avx2FmaKernels()
{
    return kernels;
}

} // namespace glimmerhorn
