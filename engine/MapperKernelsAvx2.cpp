// The mapper's kernels for processors with AVX2 and FMA; compiled for them alone (see
// CMakeLists.txt), and only run where bestInstructionSet() found both.
#include "engine/MapperKernelBodies.h"

namespace glimmerhorn {

const MapperKernels& avx2FmaMapperKernels();

namespace {
constexpr MapperKernels kernels = makeMapperKernels<simd::Avx2Fma>(InstructionSet::Avx2Fma);
} // namespace

const MapperKernels& avx2FmaMapperKernels()
{
    return kernels;
}

} // namespace glimmerhorn
