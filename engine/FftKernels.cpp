/*
 * Picks the table of transform passes for an instruction set, from constant tables that last as
 * long as the program, so callers may keep a pointer to the result.
 */
#include "engine/FftKernels.h"

#include "engine/FftPasses.h"

#include <algorithm>

namespace glimmerhorn {

#if GLIMMERHORN_FFT_SSE && defined(__x86_64__)
// Built with -mavx2 in a translation unit of its own.
const FftKernels& avx2FftKernels();
#endif

namespace {

constexpr FftKernels scalarFftKernels = makeFftKernels<float>(InstructionSet::Scalar);
#if GLIMMERHORN_FFT_SSE
constexpr FftKernels sse2FftKernels = makeFftKernels<F4>(InstructionSet::Sse2);
#endif

} // namespace

const FftKernels& fftKernels(InstructionSet set)
{
    // Taking the minimum relies on the enumerators running from narrow to wide.
    switch (std::min(set, bestInstructionSet())) {
#if GLIMMERHORN_FFT_SSE && defined(__x86_64__)
    case InstructionSet::Avx2Fma:
        return avx2FftKernels();
#endif
#if GLIMMERHORN_FFT_SSE
    case InstructionSet::Sse2:
        return sse2FftKernels;
#endif
    default:
        return scalarFftKernels;
    }
}

} // namespace glimmerhorn
