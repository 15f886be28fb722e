// The audio core of the plug-in: mid/side matrix, three pitch-shifted voices with their LFOs,
// vibrato delay lines, crossfades and gains.
//
// Threads: prepare() while no processing runs (it allocates); processBlock() on the audio
// thread only (never allocates, locks or blocks). The owner sets each voice's targets (and
// re-aligns synced LFO phases) on the audio thread right before processBlock().
#pragma once

#include "engine/FixedBuffer.h"
#include "engine/PitchShifter.h"
#include "plugin/LfoSine.h"

#include <array>
#include <cstdint>

namespace glimmerhorn {

class VoiceProcessor {
  public:
    static constexpr int kVoices = 3; // 0 Mid, 1 Side L, 2 Side R
    static constexpr int kChunkFrames = 256;

    // prepare() takes any rate and works at the nearest one in this range (a rate that is not
    // a number gives kDefaultSampleRate): below the floor the vibrato ring has no room to
    // swing and the coefficients grow without bound, above the ceiling the buffers would.
    static constexpr double kLowestSampleRate = 1000.0;
    static constexpr double kHighestSampleRate = 1536000.0;
    static constexpr double kDefaultSampleRate = 48000.0;

    // Input samples beyond +-kInputLimit (+120 dBFS) are held at it and non-finite ones count
    // as silence, so that no input can overflow the engines' spectral sums. Every sample of
    // a real signal passes untouched.
    static constexpr float kInputLimit = 1.0e6f;

    template <typename T> using PerVoice = std::array<T, kVoices>;

    // What the owner asks of a voice, refreshed once per host block.
    struct VoiceTargets {
        float pitchCents = 0.0f;
        float lfoRateHz = 1.0f;      // effective rate, 0 .. 100 Hz
        float lfoAmountCents = 0.0f; // depth target, >= 0
        float gain = 1.0f;           // linear
    };

    // Prepared for this rate at once, so that a new processor is ready to process.
    explicit VoiceProcessor(double sampleRate = kDefaultSampleRate);

    // Sizes and clears everything for a sample rate: engines configured and reset, rings
    // cleared, vibrato delays at rest, LFO phases 0, crossfades dry, smoothers snapped on the
    // next block. sampleRate() tells the rate in use.
    void prepare(double sampleRate);

    // One chunk of 1 .. kChunkFrames frames. Inputs may alias outputs: every input sample of
    // the chunk is read before any output is written.
    void processBlock(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                      int frames);

    // voice in 0 .. kVoices - 1.
    void setTargets(int voice, const VoiceTargets& targets)
    {
        const auto v = static_cast<size_t>(voice);
        pitchCents[v] = targets.pitchCents;
        lfoRateHz[v] = targets.lfoRateHz;
        lfoAmountCents[v] = targets.lfoAmountCents;
        gainTarget[v] = targets.gain;
    }
    VoiceTargets targets(int voice) const
    {
        const auto v = static_cast<size_t>(voice);
        return {pitchCents[v], lfoRateHz[v], lfoAmountCents[v], gainTarget[v]};
    }
    // The LFO's phase in cycles, [0, 1); synced LFOs re-align it to the song position.
    void setLfoPhase(int voice, double cycles) { lfoPhase[static_cast<size_t>(voice)] = cycles; }
    double lfoPhaseOf(int voice) const { return lfoPhase[static_cast<size_t>(voice)]; }

    // Fixes the engines' random phase steps (voice v gets seed + v), for reproducible output.
    void seedEngines(uint32_t seed);

    // ---- Observers ------------------------------------------------------------------------
    double sampleRate() const { return sampleRate_; }
    int engineLatency() const { return engineLatency_; }
    int totalLatency() const { return totalLatency_; }
    float centerDelay() const { return centerDelay_; }
    float maxDelay() const { return maxDelay_; }
    std::size_t modRingLength() const { return modDelayMask_ + 1; }
    float modDelay(int voice) const { return modDelay_[static_cast<size_t>(voice)]; }
    float gain(int voice) const { return gain_[static_cast<size_t>(voice)]; }
    float wetMix(int voice) const { return wetMix_[static_cast<size_t>(voice)]; }
    float smoothedAmount(int voice) const { return smoothedAmount_[static_cast<size_t>(voice)]; }
    float sideShare() const { return sideShare_; }
    const PitchShifter& engine(int voice) const { return engines_[static_cast<size_t>(voice)]; }

  private:
    // The targets, as the processing reads them.
    PerVoice<float> pitchCents{0.0f, 0.0f, 0.0f};
    PerVoice<float> lfoRateHz{1.0f, 1.0f, 1.0f};
    PerVoice<float> lfoAmountCents{0.0f, 0.0f, 0.0f};
    PerVoice<float> gainTarget{1.0f, 1.0f, 1.0f};
    PerVoice<double> lfoPhase{0.0, 0.0, 0.0};
    PerVoice<LfoSine> lfoSine_; // follows lfoPhase through each chunk

    // What one chunk derives for a voice before its sample loop.
    struct ChunkPlan {
        float maxVibrato = 0.0f; // largest depth the delay line takes at this rate (cents)
        float besselMean = 1.0f; // mean of the delay line's read speed over one LFO cycle
        double phaseIncrement = 0.0;
        float wetTarget = 0.0f;
    };

    using Chunk = std::array<float, kChunkFrames>;

    ChunkPlan planVoice(int voice, int frames, float scaleLimit);
    // The stages after the engines, each over the whole chunk (or runs of it) rather than
    // frame by frame, so that the loops without a recurrence vectorise.
    void delayDry(int frames);
    void crossfadeVoices(const PerVoice<ChunkPlan>& plans, float sideShareTarget, int frames);
    void traceVibrato(const PerVoice<ChunkPlan>& plans, int frames);
    void runVibratoLines(int frames);
    void smoothGains(int frames);

    PerVoice<PitchShifter> engines_;
    double sampleRate_ = kDefaultSampleRate;
    int engineLatency_ = 0;
    int totalLatency_ = 0;
    FixedBuffer<float> dryMid_;
    FixedBuffer<float> drySide_;
    uint64_t dryPosition_ = 0;
    PerVoice<FixedBuffer<float>> modDelayLines_;
    uint64_t modDelayMask_ = 0;
    uint64_t modWritePosition_ = 0;
    PerVoice<float> modDelay_{0.0f, 0.0f, 0.0f};
    float centerDelay_ = 0.0f;
    float maxDelay_ = 0.0f;
    PerVoice<float> smoothedAmount_{0.0f, 0.0f, 0.0f};
    PerVoice<float> gain_{1.0f, 1.0f, 1.0f};
    PerVoice<float> wetMix_{0.0f, 0.0f, 0.0f};
    float sideShare_ = 1.0f;
    float fadeStep_ = 0.001f;
    float smoothCoefficient_ = 0.001f;
    float recenterCoefficient_ = 0.00001f;
    bool firstBlock_ = true;
    // Frames a vibrato ring takes in one go: every frame's reads still find what the frame by
    // frame order would have left there (the ring's slack beyond the longest delay).
    int vibratoRunLimit_ = kChunkFrames;

    // Scratch of one chunk. A voice's signal is its engine output, then the crossfaded input
    // of its delay line, then the delay line's output.
    Chunk midBuffer_{};
    Chunk sideBuffer_{};
    Chunk dryMidChunk_{};
    Chunk drySideChunk_{};
    Chunk sideShareChunk_{};
    PerVoice<Chunk> voiceSignal_{};
    PerVoice<Chunk> delayChunk_{};
    PerVoice<Chunk> gainChunk_{};
};

} // namespace glimmerhorn
