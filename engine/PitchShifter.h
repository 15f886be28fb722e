// Streaming spectral pitch shifter of one mono voice.
//
// Every hop output samples it analyses the newest block of input, moves the spectral peaks
// to their transposed frequencies and overlap-adds the resynthesis; each output sample is
// read from the overlap-add ring. The delay is latency() = blockLength samples. After a long
// enough run of silent input it stops spectral work, clears its spectral memory once and
// passes the input straight through until sound returns.
//
// Calling order: construct; configure + reset whenever the sample rate is set (allocates);
// then setTransposition / process pairs on the audio thread, which never allocate.
#pragma once

#include <cstdint>

#include "engine/SpectralMapper.h"
#include "engine/Stft.h"

namespace glimmerhorn {

class PitchShifter {
  public:
    // Seeds the random phase steps from the operating system's random source.
    PitchShifter();

    // Sizes every buffer for this block length and hop; always followed by reset().
    void configure(int blockLength, int hop);
    // Clears the stream: input history, output ring, spectral memory, block schedule.
    void reset();

    // pitchFactor multiplies frequencies; peaks above scaleLimit (cycles per sample) are
    // shifted by a constant instead. Takes effect at the next block.
    void setTransposition(float pitchFactor, float scaleLimit);
    int latency() const;

    // Equal frame counts keep time; unequal ones map output time linearly onto input time.
    // input and output must not overlap.
    void process(const float* input, int inputFrames, float* output, int outputFrames);
    // process() of count shifters with frames in and out each, their spectral blocks
    // refined together where they fall in the same call (the refinement of one block waits
    // on a chain from bin to bin; several chains overlap). Every output is the same as
    // process() alone gives. The shifters must be distinct; inputs may be shared.
    static void processTogether(PitchShifter* const* shifters, const float* const* inputs,
                                float* const* outputs, int frames, int count);

    float pitchFactor() const { return pitchFactor_; }
    float scaleLimit() const { return scaleLimit_; }
    // Explicit seed for reproducible runs.
    void seed(std::uint32_t value) { mapper_.seed(value); }
    // The spectral stages run with the widest instruction set the processor has; this picks a
    // narrower one (tests compare them). Results agree up to float rounding.
    void setInstructionSet(InstructionSet set)
    {
        mapper_.setInstructionSet(set);
        stft_.setInstructionSet(set);
    }

    // Output samples read since the last spectral block started.
    std::uint64_t samplesSinceBlock() const { return samplesSinceBlock_; }
    const Stft& stft() const { return stft_; }
    const SpectralMapper& mapper() const { return mapper_; }

  private:
    static constexpr float energyFloor_ = 1e-15f;
    static constexpr std::uint64_t blockDue_ = ~std::uint64_t{0};

    // One call of process(), taken in steps.
    struct Call {
        const float* input = nullptr;
        int inputFrames = 0;
        float* output = nullptr;
        int outputFrames = 0;
        float inputPerOutput = 0.0f;
        int done = 0;   // output samples written
        int copied = 0; // input samples in the history
    };
    // Silence handling; false when the call is complete (silent or never configured).
    bool beginCall(Call& call);
    // Reads output up to the next block start (true) or the end of the call (false).
    bool readUntilBlock(Call& call);
    // A spectral block: analysis and the mapper's stages up to the refinement, then after it.
    void beginBlock(Call& call);
    void endBlock();
    void endCall(Call& call);

    void clearBlockState();
    void appendInput(const float* samples, int count);

    float pitchFactor_ = 1.0f;
    float scaleLimit_ = 0.5f;

    Stft stft_;
    SpectralMapper mapper_;

    // Streaming state. samplesSinceBlock counts output samples since the last block start;
    // blockDue_ makes the next output sample start a block.
    std::uint64_t samplesSinceBlock_ = blockDue_;
    std::int32_t previousInputOffset_ = -1; // relative to the start of the next call
    std::uint64_t silentSampleCount_ = 0;
    bool clearOnSilence_ = true;
    bool freshSpectrum_ = false;
    bool reanalysePrevious_ = false;
    bool mappedFrequencies_ = false;
    float advanceRatio_ = 0.0f;
};

} // namespace glimmerhorn
