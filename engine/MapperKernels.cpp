#include "engine/MapperKernels.h"

#include "engine/MapperKernelBodies.h"

namespace glimmerhorn {

#if defined(__x86_64__)
// Built with -mavx2 -mfma in a translation unit of its own.
extern const MapperKernels avx2FmaMapperKernels;
#endif

namespace {

constexpr MapperKernels scalarKernels = makeMapperKernels<simd::Scalar>(InstructionSet::Scalar);
#if defined(__SSE2__)
constexpr MapperKernels sse2Kernels = makeMapperKernels<simd::Sse2>(InstructionSet::Sse2);
#endif

} // namespace

const MapperKernels& mapperKernels(InstructionSet set)
{
    // Indexed by the set whose spectral kernels serve this one, so that both tables always
    // come from the same set.
    const MapperKernels* const tables[] = {
        &scalarKernels,
#if defined(__SSE2__)
        &sse2Kernels,
#else
        &scalarKernels,
#endif
#if defined(__x86_64__)
        &avx2FmaMapperKernels,
#else
        &scalarKernels,
#endif
    };
    return *tables[static_cast<int>(spectralKernels(set).set)];
}

} // namespace glimmerhorn
