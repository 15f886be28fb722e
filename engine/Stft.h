// Short-time Fourier analysis and overlap-add synthesis of one engine.
//
// Each analysis channel keeps a ring of recent input. analyze() windows the newest block,
// rotates it so that the window's peak sample is the frame's time origin (the samples before
// the peak fold to the end of the frame with inverted sign, as the half-bin transform is
// anti-periodic) and transforms it. synthesize() transforms a spectrum back, windows it again
// and adds it into an output ring, while a shared weight ring sums fftSize x window^2 of every
// frame. outputSample() and readOutput() divide the two, so the output has unit gain whatever
// window and hop.
//
// Calling order: configure, setHop, reset; then writeInput / analyze / synthesize /
// readOutput (or outputSample / advanceOutput) on the audio thread, which never allocate.
#pragma once

#include "engine/FixedBuffer.h"
#include "engine/HalfBinRealFft.h"

namespace glimmerhorn {

class Stft {
  public:
    // Transform size for a block: 4 * f * g >= blockLength, f a power of two, g in {1..6, 8},
    // so that the complex transform of half that size has an odd factor of 1, 3 or 5 only.
    static int plannedFftSize(int blockLength);

    // Allocates every buffer; historyLength = blockLength + extraHistory. Only while preparing.
    void configure(int analysisChannelCount, int synthesisChannelCount, int blockLength,
                   int extraHistory);
    // The transform's instruction set (the best one this processor runs unless a test asks for
    // less); every set gives the same bits. Only while preparing.
    void setInstructionSet(InstructionSet set) { transform_.setInstructionSet(set); }
    // Builds the Kaiser window normalised to unit power at this hop (1 <= hop <= blockLength).
    void setHop(int hop);
    // Clears the signal state and pre-fills the weights as if frames had been synthesised at
    // every hop in the past, scaled by historyWeight, so that the first outputs after a reset
    // fade in instead of being divided by a near-zero weight.
    void reset(float historyWeight);

    // Appends count (<= historyLength) samples of every analysis channel.
    void writeInput(const float* const* channels, int count);
    // Spectrum of the blockLength samples ending offset samples before the newest one
    // (offset <= historyLength - blockLength).
    void analyze(int channel, int offset);
    // binCount complex bins, interleaved (re, im).
    float* spectrum(int channel) { return spectra_.data() + 2 * channel * binCount_; }
    const float* spectrum(int channel) const { return spectra_.data() + 2 * channel * binCount_; }
    // Overlap-adds the channel's spectrum at the output position (channel 0 adds the weights).
    void synthesize(int channel);
    float outputSample(int channel) const
    {
        return outputAccumulator_[channel * blockLength_ + outputPosition_] /
               weightRing_[outputPosition_];
    }
    // Reads count (<= blockLength) output samples of every synthesis channel, the same values as
    // outputSample() then advanceOutput(1) one at a time, and moves past them.
    void readOutput(float* const* channels, int count);
    // Clears count (<= blockLength) output positions and moves past them.
    void advanceOutput(int count)
    {
        for (int k = 0; k < count; ++k) {
            for (int c = 0; c < synthesisChannelCount_; ++c)
                outputAccumulator_[c * blockLength_ + outputPosition_] = 0.0f;
            weightRing_[outputPosition_] = weightFloor_;
            if (++outputPosition_ == blockLength_)
                outputPosition_ = 0;
        }
    }

    int blockLength() const { return blockLength_; }
    int hop() const { return hop_; }
    int fftSize() const { return fftSize_; }
    int binCount() const { return binCount_; }
    int historyLength() const { return historyLength_; }
    int windowPeak() const { return windowPeak_; }
    const float* window() const { return window_.data(); }
    int inputPosition() const { return inputPosition_; }
    int outputPosition() const { return outputPosition_; }
    // Accumulated weight offset samples ahead of the output position.
    float weightAhead(int offset) const
    {
        return weightRing_[(outputPosition_ + offset) % blockLength_];
    }

  private:
    void addWindowWeights();

    static constexpr float weightFloor_ = 1e-30f;

    int analysisChannelCount_ = 0;
    int synthesisChannelCount_ = 0;
    int blockLength_ = 0;
    int hop_ = 0;
    int fftSize_ = 0;
    int binCount_ = 0;
    int historyLength_ = 0;
    int windowPeak_ = 0;
    int inputPosition_ = 0;
    int outputPosition_ = 0;

    FixedBuffer<float> inputHistory_;
    FixedBuffer<float> outputAccumulator_;
    FixedBuffer<float> weightRing_;
    FixedBuffer<float> window_;
    FixedBuffer<float> frameWeights_; // fftSize x window^2, what each frame adds to the weights
    FixedBuffer<float> spectra_;
    FixedBuffer<float> timeFrame_;
    HalfBinRealFft transform_;
};

} // namespace glimmerhorn
