// The spectral stages of one engine block: moves the peaks of the analysed spectrum to their
// transposed frequencies, decides which fractional input bin every output bin reads, and
// builds each output bin from the input energy there and a phase predicted from the previous
// block, refined by the phases of neighbouring output bins.
//
// Bin k stands for the normalised frequency (k + 1/2) / fftSize. All sizes are fixed by
// configure(); run() never allocates.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/Complex.h"
#include "engine/FixedBuffer.h"
#include "engine/JitterGenerator.h"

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

struct SpectralPeak {
    float inputBin = 0.0f;
    float outputBin = 0.0f;
};

// What the streaming side decided for one block.
struct BlockSettings {
    bool freshSpectrum = false;     // a new input block was analysed
    bool mappedFrequencies = false; // pitch factor != 1: peaks are moved
    float advanceRatio = 0.0f;      // hop / input samples since the previous block
    float pitchFactor = 1.0f;
    float scaleLimit = 0.5f; // normalised frequency up to which peaks are scaled
};

class SpectralMapper {
  public:
    static constexpr float energyFloor = 1e-15f;

    // Sizes every per-bin array (allocates; only while preparing). Existing per-bin values
    // other than the bin states survive when the size does not change.
    void configure(int fftSize, int hop);
    // Zeroes the bin states: the spectral memory of the stream.
    void clearBins();

    void seed(std::uint64_t value) { jitterGenerator_.seed(value); }
    const JitterGenerator& jitterGenerator() const { return jitterGenerator_; }

    int binCount() const { return binCount_; }
    BinState* bins() { return bins_.data(); }
    const BinState* bins() const { return bins_.data(); }
    const BinMapEntry* binMap() const { return binMap_.data(); }
    const SpectralPeak* peaks() const { return peaks_.data(); }
    int peakCount() const { return peakCount_; }

    // Runs the stages on the bins' input values and leaves the result in their output values.
    void run(const BlockSettings& settings);

  private:
    struct Position {
        int lo = 0;
        float frac = 0.0f;
        bool inside = false; // false when both neighbours lie outside the bins
    };

    // Linear interpolation between bins; bins outside 0 .. binCount - 1 read as zero.
    Position positionOf(float bin) const
    {
        Position p;
        // Also false for NaN; at or below -1 or at or above binCount only zeros are read.
        if (!(bin > -1.0f && bin < static_cast<float>(binCount_)))
            return p;
        // floor() without a library call: truncate, then step down for negative fractions.
        p.lo = static_cast<int>(bin);
        if (static_cast<float>(p.lo) > bin)
            --p.lo;
        p.frac = bin - static_cast<float>(p.lo);
        p.inside = true;
        return p;
    }
    template <typename Get> auto readAt(const Position& p, Get get) const
    {
        using Value = decltype(get(bins_[0]));
        if (!p.inside)
            return Value{};
        const Value low = p.lo >= 0 ? get(bins_[p.lo]) : Value{};
        const Value high = p.lo + 1 < binCount_ ? get(bins_[p.lo + 1]) : Value{};
        return low + (high - low) * p.frac;
    }
    Complex inputAt(float bin) const
    {
        return readAt(positionOf(bin), [](const BinState& b) { return b.input; });
    }

    void advancePhases();
    void measureEnergy();
    void smoothEnergy();
    void findPeaks(float pitchFactor, float scaleLimit);
    void mapBins();
    void identityMap();
    void estimate();
    void refinePhases(float advanceRatio);
    void keepInput();

    int fftSize_ = 0;
    int hop_ = 0;
    int binCount_ = 0;
    int neighbourReach_ = 0;

    FixedBuffer<BinState> bins_;
    FixedBuffer<float> binEnergy_;
    FixedBuffer<float> smoothedBinEnergy_;
    FixedBuffer<BinMapEntry> binMap_;
    FixedBuffer<BinEstimate> estimates_;
    FixedBuffer<SpectralPeak> peaks_; // capacity for the most peaks one block can have
    int peakCount_ = 0;
    float smoothingCarry_ = 0.0f;
    JitterGenerator jitterGenerator_;
};

} // namespace glimmerhorn
