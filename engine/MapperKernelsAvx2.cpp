// The mapper's kernels for processors with AVX2 and FMA; compiled for them alone (see
// CMakeLists.txt), and only run where bestInstructionSet() found both.
#include "engine/MapperKernelBodies.h"

namespace glimmerhorn {

extern const MapperKernels avx2FmaMapperKernels;
constexpr MapperKernels avx2FmaMapperKernels =
    makeMapperKernels<simd::Avx2Fma>(InstructionSet::Avx2Fma);

} // namespace glimmerhorn
