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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    BinState* bins() { return bins_.data() + 1; }
    const BinState* bins() const { return bins_.data() + 1; }
    const BinMapEntry* binMap() const { return binMap_.data(); }
    const float* smoothedBinEnergy() const { return smoothedBinEnergy_.data(); }
    const SpectralPeak* peaks() const { return peaks_.data(); }
    int peakCount() const { return peakCount_; }

    // Runs the stages on the bins' input values and leaves the result in their output values.
    void run(const BlockSettings& settings);

    // The two recurrences that run from bin to bin (energy smoothing and phase refinement)
    // are evaluated in a reordered form with a shorter dependency chain, equal up to float
    // rounding. Plain mode evaluates them exactly as written, one bin after the other; tests
    // use it as the reference.
    void setPlainArithmetic(bool plain) { plainArithmetic_ = plain; }

#if defined(__SSE2__)
    // Complex values of four bins, real and imaginary parts apart.
    struct Lanes {
        __m128 re;
        __m128 im;
    };
#endif

  private:
    struct Position {
        int lo = -1;
        float frac = 0.0f;
    };

    // Linear interpolation between bins; bins outside 0 .. binCount - 1 read as zero. The
    // bin array carries one zero record below bin 0 and two above the top bin, so that a
    // read never branches: any position outside (-1, binCount), NaN included, reads the two
    // records above the top, which hold zeros.
    Position positionOf(float bin) const
    {
        const float outside = static_cast<float>(binCount_);
        const float p = bin > -1.0f && bin < outside ? bin : outside;
        // floor() without a library call: truncate, then step down for negative fractions.
        int lo = static_cast<int>(p);
        lo -= static_cast<float>(lo) > p ? 1 : 0;
        return {lo, p - static_cast<float>(lo)};
    }
    template <typename Get> auto readAt(const Position& p, Get get) const
    {
        const BinState* b = bins();
        const auto low = get(b[p.lo]);
        return low + (get(b[p.lo + 1]) - low) * p.frac;
    }
    Complex inputAt(float bin) const
    {
        return readAt(positionOf(bin), [](const BinState& b) { return b.input; });
    }
#if defined(__SSE2__)
    __m128 positions4(__m128 bin, int* index) const;
    Lanes inputAt4(__m128 bin) const; // inputAt() of four bins
    void estimate4(int k);
#endif

    void advancePhases();
    void measureEnergy();
    void smoothEnergy();
    void findPeaks(float pitchFactor, float scaleLimit);
    void mapBins();
    void identityMap();
    void estimate();
    void refinePhases(float advanceRatio);
    // The refinement's state carried from one bin to the next: the lower neighbour's unscaled
    // phase sum and its gain.
    struct RefineCarry {
        Complex phase{};
        float gain = 0.0f;
    };
    // The refinement of bins [begin, end), all of which have the same neighbours.
    template <bool Lower, bool Far, bool UpperNear, bool UpperFar>
    void refineRun(int begin, int end, RefineCarry& carry);
    using RefineRun = void (SpectralMapper::*)(int, int, RefineCarry&);
    static const RefineRun refineRuns[16];
    void refinePhasesPlain();
    void measureTwists(float advanceRatio);
    void keepInput();

    int fftSize_ = 0;
    int hop_ = 0;
    int binCount_ = 0;
    int neighbourReach_ = 0;

    FixedBuffer<BinState> bins_;          // binCount + 3 records: bin k at k + 1, zeros around them
    FixedBuffer<Complex> advanceFactors_; // per-bin phase gain of a steady sinusoid in one hop
    FixedBuffer<float> binEnergy_;
    FixedBuffer<float> smoothedBinEnergy_;
    FixedBuffer<BinMapEntry> binMap_;
    FixedBuffer<BinEstimate> estimates_;
    // Phase change from each output bin's neighbours to itself, measured on the input: the
    // lower near and far neighbours, and (only when steps are random) the upper ones.
    FixedBuffer<Complex> nearTwist_;
    FixedBuffer<Complex> farTwist_;
    FixedBuffer<Complex> upperNearTwist_;
    FixedBuffer<Complex> upperFarTwist_;
    const Complex* upperNear_ = nullptr; // the upper twists of this block
    const Complex* upperFar_ = nullptr;
    FixedBuffer<SpectralPeak> peaks_; // capacity for the most peaks one block can have
    int peakCount_ = 0;
    float smoothingCarry_ = 0.0f;
    bool plainArithmetic_ = false;
    JitterGenerator jitterGenerator_;
};

} // namespace glimmerhorn
