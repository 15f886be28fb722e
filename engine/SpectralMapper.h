// The spectral stages of one engine block: moves the peaks of the analysed spectrum to their
// transposed frequencies, decides which fractional input bin every output bin reads, and
// builds each output bin from the input energy there and a phase predicted from the previous
// block, refined by the phases of neighbouring output bins.
//
// Bin k stands for the normalised frequency (k + 1/2) / fftSize. All sizes are fixed by
// configure(); run() never allocates.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/Complex.h"
#include "engine/FixedBuffer.h"
#include "engine/JitterGenerator.h"
#include "engine/MapperKernels.h"
#include "engine/SpectralKernels.h"

namespace glimmerhorn {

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

    // Runs the vector stages with the widest instruction set this processor has.
    SpectralMapper();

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

    // run() in three steps, so that the refinement, the longest stage, can run for several
    // engines together: beginBlock, then refine or refineTogether, then endBlock.
    void beginBlock(const BlockSettings& settings);
    void refine();
    void endBlock();
    // refine() of every mapper, in one sweep for those that allow it (same sizes, fixed
    // vertical step); each result is the same as refine() alone gives. count <= maxTogether.
    static constexpr int maxTogether = 8;
    static void refineTogether(SpectralMapper* const* mappers, int count);

    // The two recurrences that run from bin to bin (energy smoothing and phase refinement)
    // are evaluated in a reordered form with a shorter dependency chain, equal up to float
    // rounding. Plain mode evaluates them exactly as written, one bin after the other; tests
    // use it as the reference.
    void setPlainArithmetic(bool plain) { plainArithmetic_ = plain; }
    // Runs the vector stages with this instruction set instead (never a wider one than the
    // processor has: that request falls back to the widest it has). Results of different sets
    // agree up to float rounding.
    void setInstructionSet(InstructionSet set);
    InstructionSet instructionSet() const { return kernels_->set; }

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

    class PhaseAdvance;
    // |input|^2 of bins [begin, end) into their power and both energy arrays.
    void measureEnergy(int begin, int end);
    template <typename Down, typename Up> void smoothEnergy(Down down, Up up);
    void findPeaks(float pitchFactor, float scaleLimit, PhaseAdvance& advance);
    void mapBins();
    void identityMap();
    void estimate();
    void refinePhases(float advanceRatio);
    bool refinesInOneSweep() const;
    // The vertical step of this block's twists, in input bins.
    float verticalStep() const { return std::max(advanceRatio_, 0.5f); }
    // The kernels' view of the arrays for estimateAndRefine().
    KernelData oneSweepData();
    // Vertical steps are random when input jumps by much more than a hop (step > 2).
    static bool randomSteps(float step) { return step > 2.0f; }
    void refinePhasesPlain();
    KernelData kernelData();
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
    FixedBuffer<float> rangeBuffer_; // the arrays of rangeConstants_
    FixedBuffer<int> rangeEnds_;
    FixedBuffer<std::uint64_t> aboveBits_; // working memory of the peak scan
    FixedBuffer<float> scanHistory_;
    RangeConstants rangeConstants_;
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
    bool freshSpectrum_ = false; // of the block between beginBlock() and endBlock()
    float advanceRatio_ = 0.0f;
    const SpectralKernels* kernels_ = nullptr;
    const MapperKernels* mapperKernels_ = nullptr;
    JitterGenerator jitterGenerator_;
};

} // namespace glimmerhorn
