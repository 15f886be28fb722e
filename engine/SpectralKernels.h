// The per-bin records of the spectral mapper, and its stages that run as vector code: written
// once (SpectralKernelBodies.h) and compiled for each instruction set the machine may have,
// one table of entry points per set.
#pragma once

#include "engine/Complex.h"

namespace glimmerhorn {

struct BinState {
    Complex input;         // analysis of the current block
    Complex previousInput; // analysis of the block one hop earlier
    Complex output;        // value synthesised for this bin
    float power = 0.0f;    // |input|^2
};

struct BinMapEntry {
    float sourceBin = 0.0f; // fractional input bin that this output bin reads
    float slope = 0.0f;     // d sourceBin / d output bin
};

struct BinEstimate {
    float energy = 0.0f; // kept for the next block, which reads it as the previous value
    Complex input;
};

// From the narrowest: one lane, four lanes (SSE2), eight lanes with fused multiply-add.
enum class InstructionSet { Scalar, Sse2, Avx2Fma };

// The arrays the stages work on, all binCount long. bins points at bin 0 of an array with one
// zero record below it and two above the top bin.
struct KernelData {
    int binCount = 0;
    int reach = 0; // distance of the far neighbours
    BinState* bins = nullptr;
    const BinMapEntry* map = nullptr;
    BinEstimate* estimates = nullptr;
    Complex* nearTwist = nullptr;
    Complex* farTwist = nullptr;
    const Complex* upperNear = nullptr;
    const Complex* upperFar = nullptr;
};

// The refinement's state carried from one bin to the next: the lower neighbour's unscaled
// phase sum and its gain.
struct RefineCarry {
    Complex phase{};
    float gain = 0.0f;
};

// The refinement of bins [begin, end), all of which have the same neighbours.
using RefineRun = void (*)(const KernelData&, int begin, int end, RefineCarry&);

// Calls f(begin, end, kind) for the runs of bins, from the bottom up, over which the same
// neighbours exist; kind = lower * 8 + far * 4 + upperNear * 2 + upperFar.
template <typename F> void forEachNeighbourRun(int binCount, int reach, F f)
{
    int begin = 0;
    while (begin < binCount) {
        const int bounds[] = {1, reach, binCount - reach, binCount - 1, binCount};
        int end = binCount;
        for (const int bound : bounds)
            if (bound > begin && bound < end)
                end = bound;
        const int kind = (begin > 0 ? 8 : 0) + (begin >= reach ? 4 : 0) +
                         (begin < binCount - 1 ? 2 : 0) + (begin < binCount - reach ? 1 : 0);
        f(begin, end, kind);
        begin = end;
    }
}

struct SpectralKernels {
    InstructionSet set = InstructionSet::Scalar;
    // The phase-vocoder estimate of every output bin.
    void (*estimate)(const KernelData&) = nullptr;
    // Lower near and far twists of every bin, read step and reach x step below its source.
    void (*measureTwists)(const KernelData&, float step) = nullptr;
    // Indexed by lower * 8 + far * 4 + upperNear * 2 + upperFar: which neighbours exist.
    RefineRun refineRun[16] = {};
    // estimate, measureTwists and the refinement of every bin in one sweep, with the same
    // results; the upper twists must be the lower ones of the bins above.
    void (*estimateAndRefine)(const KernelData&, float step) = nullptr;
    // estimateAndRefine of count independent engines of the same size, their chains from bin
    // to bin run side by side; each gets the results it gets alone.
    void (*estimateAndRefineTogether)(const KernelData* data, const float* steps,
                                      int count) = nullptr;
};

// The best set this processor runs, and the table of a set (Scalar where the build has none
// for it).
InstructionSet bestInstructionSet();
const SpectralKernels& spectralKernels(InstructionSet set);

} // namespace glimmerhorn
