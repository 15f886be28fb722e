/*
 * Tests the processor at run time for the widest kernels and maps each set to its constant table.
 */
#include "engine/SpectralKernels.h"

#include "engine/SpectralKernelBodies.h"

namespace glimmerhorn {

#if defined(__x86_64__)
// Built with -mavx2 -mfma in a translation unit of its own.
const SpectralKernels& avx2FmaKernels();
#endif

namespace {

constexpr SpectralKernels scalarKernels = makeKernels<simd::Scalar>(InstructionSet::Scalar);
#if defined(__SSE2__)
constexpr SpectralKernels sse2Kernels = makeKernels<simd::Sse2>(InstructionSet::Sse2);
#endif

} // namespace

InstructionSet bestInstructionSet()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    // Both are needed: that table's code is compiled with both flags.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return InstructionSet::Avx2Fma;
#endif
#if defined(__SSE2__)
    // No run-time test: the whole build already assumes SSE2.
    return InstructionSet::Sse2;
#else
    return InstructionSet::Scalar;
#endif
}

const SpectralKernels& spectralKernels(InstructionSet set)
{
    switch (set) {
#if defined(__x86_64__)
    case InstructionSet::Avx2Fma:
        return avx2FmaKernels();
#endif
#if defined(__SSE2__)
    case InstructionSet::Sse2:
        return sse2Kernels;
#endif
    // The returned table's own set may therefore differ from the one requested.
    default:
        return scalarKernels;
    }
}

} // namespace glimmerhorn
