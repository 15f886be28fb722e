#include "plugin/VoiceProcessor.h"

#include <algorithm>
#include <cmath>

namespace glimmerhorn {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kCentsToOctaves = 1.0f / 1200.0f;
// Below these the pitch offset, the LFO depth and the side differences count as zero.
constexpr float kCentsEpsilon = 0.005f;
constexpr float kRateEpsilon = 0.000001f;
// Closer than this, the returning vibrato delay is put exactly at rest.
constexpr float kRestSnap = 0.002f;

// Peak pitch deviation (cents) that the delay line can render at an LFO rate: a sinusoidal
// swing of 44 ms gives 1200 log2(1 + 2 pi 0.044 r); a smoothstep from 0.2 Hz to 0.5 Hz leaves
// slow LFOs entirely to the engine.
float vibratoCapacity(float rateHz)
{
    const float w = std::clamp(rateHz * 3.3333333f - 0.6666667f, 0.0f, 1.0f);
    return w * w * (3.0f - 2.0f * w) * 1200.0f * std::log2(1.0f + 0.27646017f * rateHz);
}

// Mean over one LFO cycle of the read speed 2^(depth sin(theta) / 1200): the modified Bessel
// function I0 at depth ln2 / 1200, as its power series cut after twelve terms.
float besselMean(float depthCents)
{
    constexpr float c1 = 8.341199e-8f; // (ln 2 / 2400)^2
    const float u2 = depthCents * depthCents;
    float term = 1.0f;
    float sum = 1.0f;
    for (int k = 1; k <= 11; ++k) {
        term = term * (c1 / static_cast<float>(k * k)) * u2;
        sum += term;
    }
    return sum;
}

// The engines' largest intermediate values grow with the cube of a bin's magnitude (the phase
// sums of the spectral mapper multiply an output bin by two input bins). A bin of input held
// within kInputLimit stays below kInputLimit x the window's sum, 4.6e10 at the highest rate
// (1.4e9 at 48 kHz); a single sample of 1e13 already reaches 7e12, whose cube is FLT_MAX.
float boundedInput(float sample)
{
    if (std::fabs(sample) <= VoiceProcessor::kInputLimit)
        return sample;
    return std::isfinite(sample) ? std::copysign(VoiceProcessor::kInputLimit, sample) : 0.0f;
}

double usableSampleRate(double rate)
{
    if (std::isnan(rate))
        return VoiceProcessor::kDefaultSampleRate;
    return std::clamp(rate, VoiceProcessor::kLowestSampleRate, VoiceProcessor::kHighestSampleRate);
}

void moveToward(float& value, float target, float step)
{
    if (target > value)
        value = std::min(value + step, target);
    else if (target < value)
        value = std::max(value - step, target);
}

} // namespace

VoiceProcessor::VoiceProcessor(double sampleRate)
{
    prepare(sampleRate);
}

void VoiceProcessor::prepare(double sampleRate)
{
    sampleRate = usableSampleRate(sampleRate);
    sampleRate_ = sampleRate;

    const int blockLength = static_cast<int>(0.12 * sampleRate);
    const int hop = static_cast<int>(0.015 * sampleRate);
    for (PitchShifter& engine : engines_) {
        engine.configure(blockLength, hop);
        engine.reset();
    }
    engineLatency_ = engines_[0].latency();

    const long center = std::lround(0.05 * sampleRate);
    centerDelay_ = static_cast<float>(center);
    maxDelay_ = 2.0f * centerDelay_;
    totalLatency_ = engineLatency_ + static_cast<int>(center);

    // One slot more than the latency: the slot about to be overwritten is exactly that old.
    dryMid_.resize(static_cast<size_t>(engineLatency_) + 1);
    drySide_.resize(static_cast<size_t>(engineLatency_) + 1);
    dryPosition_ = 0;

    // Room for the longest delay plus the interpolator's reach, as a power of two.
    uint64_t ringLength = 64;
    while (ringLength < static_cast<uint64_t>(maxDelay_) + 8)
        ringLength *= 2;
    modDelayMask_ = ringLength - 1;
    modWritePosition_ = 0;

    for (size_t v = 0; v < kVoices; ++v) {
        modDelayLines_[v].resize(ringLength);
        modDelay_[v] = centerDelay_;
        lfoPhase[v] = 0.0;
        smoothedAmount_[v] = 0.0f;
        wetMix_[v] = 0.0f;
        gain_[v] = gainTarget[v];
    }

    recenterCoefficient_ = static_cast<float>(0.5 / sampleRate);
    sideShare_ = 1.0f;
    fadeStep_ = static_cast<float>(33.333333333333336 / sampleRate);             // 30 ms crossfades
    smoothCoefficient_ = static_cast<float>(1.0 - std::exp(-50.0 / sampleRate)); // 20 ms
    firstBlock_ = true;
}

void VoiceProcessor::seedEngines(uint32_t seed)
{
    for (size_t v = 0; v < kVoices; ++v)
        engines_[v].seed(seed + static_cast<uint32_t>(v));
}

VoiceProcessor::ChunkPlan VoiceProcessor::planVoice(int voice, int frames, float scaleLimit)
{
    const size_t v = static_cast<size_t>(voice);
    const float rate = lfoRateHz[v];
    const float amount = lfoAmountCents[v];
    const float pitch = pitchCents[v];

    ChunkPlan plan;
    plan.maxVibrato = vibratoCapacity(rate);
    plan.phaseIncrement = static_cast<double>(rate) / sampleRate_;

    // The delay line takes what it can; its read speed averages besselMean, which the engine
    // compensates so that the voice's mean pitch stays put.
    const float delayShare = std::min(plan.maxVibrato, amount);
    plan.besselMean = besselMean(delayShare);
    float compensation = 1200.0f * std::log2(plan.besselMean);
    const float engineShare = std::max(amount - plan.maxVibrato, 0.0f);

    const bool needsEngine = std::fabs(pitch) >= kCentsEpsilon || engineShare >= kCentsEpsilon;
    // Below 5 cents, about the smallest pitch difference ears notice, the mean-pitch error is
    // left alone rather than bringing in the engine (and its colouring) just to correct it.
    if (!needsEngine && compensation < 5.0f)
        compensation = 0.0f;

    // The engine follows the LFO once per chunk, at the chunk's middle.
    const double middlePhase = lfoPhase[v] + plan.phaseIncrement * (frames * 0.5);
    const float s = static_cast<float>(std::sin(kTwoPi * middlePhase));
    const float factor = std::exp2((engineShare * s + pitch + compensation) * kCentsToOctaves);
    engines_[v].setTransposition(factor, scaleLimit);

    plan.wetTarget = (needsEngine || compensation > 0.0f) ? 1.0f : 0.0f;
    lfoSine_[v].start(lfoPhase[v], plan.phaseIncrement);
    return plan;
}

void VoiceProcessor::advanceVibrato(int voice, const ChunkPlan& plan)
{
    const size_t v = static_cast<size_t>(voice);
    smoothedAmount_[v] += (lfoAmountCents[v] - smoothedAmount_[v]) * smoothCoefficient_;

    double phase = lfoPhase[v] + plan.phaseIncrement;
    if (phase >= 1.0)
        phase -= 1.0;
    lfoPhase[v] = phase;
    // sin(2 pi phase) of the phase just advanced, stepped along with it.
    const float lfo = lfoSine_[v].next();

    float& delay = modDelay_[v];
    const float depth = std::min(smoothedAmount_[v], plan.maxVibrato);
    if (depth >= kCentsEpsilon) {
        // Reading at ratio / mean samples per sample swings the delay around its rest value;
        // the weak pull stops rounding from drifting it away.
        const float ratio = std::exp2(depth * kCentsToOctaves * lfo);
        delay += 1.0f - ratio / plan.besselMean;
        delay += (centerDelay_ - delay) * recenterCoefficient_;
        delay = std::clamp(delay, 2.0f, maxDelay_); // maxDelay_ >= 100 from the lowest rate on
    } else if (delay != centerDelay_) {
        // Return to rest twenty times faster. Near rest a step can fall below half a float
        // spacing and round to nothing; then walk one spacing at a time, so the delay always
        // arrives exactly at rest without a jump.
        float next = delay + (centerDelay_ - delay) * (20.0f * recenterCoefficient_);
        if (next == delay)
            next = std::nextafter(delay, centerDelay_);
        if (std::fabs(centerDelay_ - next) < kRestSnap)
            next = centerDelay_;
        delay = next;
    }
}

float VoiceProcessor::readVibrato(int voice) const
{
    const FixedBuffer<float>& ring = modDelayLines_[static_cast<size_t>(voice)];
    const float position =
        static_cast<float>(modWritePosition_) - modDelay_[static_cast<size_t>(voice)];
    const int32_t k = static_cast<int32_t>(std::floor(position));
    const float t = position - static_cast<float>(k);
    // Offset by one ring length so that a position before the write start wraps to the end.
    const uint64_t b =
        static_cast<uint64_t>(static_cast<int64_t>(k + static_cast<int32_t>(modDelayMask_ + 1)));
    const float y0 = ring[(b - 1) & modDelayMask_];
    const float y1 = ring[b & modDelayMask_];
    const float y2 = ring[(b + 1) & modDelayMask_];
    const float y3 = ring[(b + 2) & modDelayMask_];
    // Catmull-Rom between y1 and y2.
    return y1 + 0.5f * t *
                    ((y2 - y0) + t * ((2.0f * y0 - 5.0f * y1 + 4.0f * y2 - y3) +
                                      t * (3.0f * (y1 - y2) + y3 - y0)));
}

void VoiceProcessor::processBlock(const float* inLeft, const float* inRight, float* outLeft,
                                  float* outRight, int frames)
{
    const int n = std::clamp(frames, 0, kChunkFrames);
    if (n == 0)
        return;

    for (int i = 0; i < n; ++i) {
        const float left = boundedInput(inLeft[i]);
        const float right = boundedInput(inRight[i]);
        midBuffer_[static_cast<size_t>(i)] = (left + right) * 0.5f;
        sideBuffer_[static_cast<size_t>(i)] = (left - right) * 0.5f;
    }

    // Side R runs in phase with Side L whenever their rates agree.
    if (std::fabs(lfoRateHz[1] - lfoRateHz[2]) < kRateEpsilon)
        lfoPhase[2] = lfoPhase[1];

    // Above 8 kHz partials carry air and sibilance rather than pitch: shifting them by a constant
    // instead of scaling them keeps an upward shift from pushing them past Nyquist.
    const float scaleLimit = static_cast<float>(8000.0 / sampleRate_);
    PerVoice<ChunkPlan> plans;
    for (int v = 0; v < kVoices; ++v)
        plans[static_cast<size_t>(v)] = planVoice(v, n, scaleLimit);

    // All engines run every chunk, also when faded out, so they are ready when faded in.
    engines_[0].process(midBuffer_.data(), n, engineOutput_[0].data(), n);
    engines_[1].process(sideBuffer_.data(), n, engineOutput_[1].data(), n);
    engines_[2].process(sideBuffer_.data(), n, engineOutput_[2].data(), n);

    const bool sidesAlike = std::fabs(pitchCents[1] - pitchCents[2]) < kCentsEpsilon &&
                            std::fabs(lfoAmountCents[1] - lfoAmountCents[2]) < kCentsEpsilon &&
                            (std::fabs(lfoRateHz[1] - lfoRateHz[2]) < kRateEpsilon ||
                             lfoAmountCents[1] < kCentsEpsilon);
    const float sideShareTarget = sidesAlike ? 1.0f : 0.0f;

    // Smoothing starts at the targets after prepare instead of fading in from its defaults.
    if (firstBlock_) {
        for (size_t v = 0; v < kVoices; ++v) {
            wetMix_[v] = plans[v].wetTarget;
            smoothedAmount_[v] = lfoAmountCents[v];
            gain_[v] = gainTarget[v];
        }
        sideShare_ = sideShareTarget;
        firstBlock_ = false;
    }

    const size_t dryLength = dryMid_.size();
    for (int i = 0; i < n; ++i) {
        const size_t frame = static_cast<size_t>(i);

        // The slot after the write position holds the input of exactly engineLatency ago.
        dryMid_[dryPosition_] = midBuffer_[frame];
        drySide_[dryPosition_] = sideBuffer_[frame];
        uint64_t read = dryPosition_ + 1;
        if (read >= dryLength)
            read = 0;
        const float dm = dryMid_[read];
        const float ds = drySide_[read];

        for (size_t v = 0; v < kVoices; ++v)
            moveToward(wetMix_[v], plans[v].wetTarget, fadeStep_);
        moveToward(sideShare_, sideShareTarget, fadeStep_);

        const PerVoice<float> voiceInput{
            dm + wetMix_[0] * (engineOutput_[0][frame] - dm),
            ds + wetMix_[1] * (engineOutput_[1][frame] - ds),
            ds + wetMix_[2] * (engineOutput_[2][frame] - ds),
        };

        PerVoice<float> y;
        for (int v = 0; v < kVoices; ++v) {
            const size_t u = static_cast<size_t>(v);
            advanceVibrato(v, plans[u]);
            modDelayLines_[u][modWritePosition_] = voiceInput[u];
            y[u] = readVibrato(v);

            const float g = gain_[u] + (gainTarget[u] - gain_[u]) * smoothCoefficient_;
            // The smoother only approaches its target; within 1e-4 (-80 dB, inaudible) it lands
            // on it, so a settled gain is exactly the target.
            gain_[u] = std::fabs(gainTarget[u] - g) < 0.0001f ? gainTarget[u] : g;
        }
        modWritePosition_ = (modWritePosition_ + 1) & modDelayMask_;

        // Left = mid + Side L; right = mid - Side R, or mid - Side L once the sides are alike.
        outLeft[i] = gain_[0] * y[0] + gain_[1] * y[1];
        outRight[i] = gain_[0] * y[0] + gain_[2] * ((y[2] - y[1]) * sideShare_ - y[2]);

        dryPosition_ = read;
    }

    // Side R continues exactly where Side L is when the sides part again.
    if (sidesAlike && sideShare_ >= 1.0f)
        modDelay_[2] = modDelay_[1];
}

} // namespace glimmerhorn
