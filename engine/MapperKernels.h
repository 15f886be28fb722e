// The spectral mapper's per-bin stages around the estimate (phase advance, energy, peak scan,
// bin map), one table of entry points per instruction set like the spectral kernels. Every
// set gives the same bits: the vector forms only take more bins per step.
#pragma once

#include <cstdint>

#include "engine/Complex.h"
#include "engine/SpectralKernels.h"

namespace glimmerhorn {

struct SpectralPeak {
    float inputBin = 0.0f;
    float outputBin = 0.0f;
};

// The constants of the ranges between two peaks: per range (from the lower peak, binCount / 2
// + 16 long), and copied to every output bin the range covers (binCount + 8 long).
struct RangeConstants {
    struct Arrays {
        float* from = nullptr;   // the lower peak's output bin
        float* offset = nullptr; // its input minus output bin
        float* change = nullptr; // the upper peak's offset minus the lower one's
        float* length = nullptr; // the distance of the two peaks
    };
    Arrays perRange;
    int* end = nullptr; // per range: the bin above its last one
    Arrays perBin;
};

// Working memory of a peak scan: one bit per bin (binCount / 64 + 2 words) and the run sums
// of every step (8 (binCount + 16) floats).
struct PeakScanScratch {
    std::uint64_t* aboveBits = nullptr;
    float* history = nullptr;
};

struct MapperKernels {
    InstructionSet set = InstructionSet::Scalar;
    // previousInput and output of every bin turned by its factor.
    void (*advancePhases)(BinState* bins, const Complex* factors, int binCount) = nullptr;
    // |input|^2 into power, energy and smoothed.
    void (*measureEnergy)(BinState* bins, float* energy, float* smoothed, int binCount) = nullptr;
    // The bin map of one or more peaks (ascending), map binCount long.
    void (*mapBins)(const SpectralPeak* peaks, int peakCount, int binCount,
                    const RangeConstants& ranges, BinMapEntry* map) = nullptr;
    // The runs of bins whose energy stands above the smoothed energy, in order: {sum of
    // k energy[k], sum of energy[k]} of each, summed upwards from the run's first bin. Returns
    // their number. energy and smoothed are readable up to binCount + 8, smoothed >= 0. Where
    // null, the mapper's own scan runs.
    int (*scanPeaks)(const float* energy, const float* smoothed, int binCount,
                     const PeakScanScratch& scratch, SpectralPeak* sums) = nullptr;
};

// The table of a set (Scalar where the build has none for it).
const MapperKernels& mapperKernels(InstructionSet set);

} // namespace glimmerhorn
