#include "engine/MapperKernels.h"

#include "engine/MapperKernelBodies.h"

namespace glimmerhorn {

#if defined(__x86_64__)
// Built with -mavx2 -mfma in a translation unit of its own.
const MapperKernels& avx2FmaMapperKernels();
#endif

namespace {

constexpr MapperKernels scalarKernels = makeMapperKernels<simd::Scalar>(InstructionSet::Scalar);
#if defined(__SSE2__)
constexpr MapperKernels sse2Kernels = makeMapperKernels<simd::Sse2>(InstructionSet::Sse2);
#endif

} // namespace

const MapperKernels& mapperKernels(InstructionSet set)
{
    switch (set) {
#if defined(__x86_64__)
    case InstructionSet::Avx2Fma:
        return avx2FmaMapperKernels();
#endif
#if defined(__SSE2__)
    case InstructionSet::Sse2:
        return sse2Kernels;
#endif
    default:
        return scalarKernels;
    }
}

} // namespace glimmerhorn
