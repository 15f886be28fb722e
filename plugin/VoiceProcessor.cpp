#include "plugin/VoiceProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    // Without branches or a float select, so that the encode loop vectorises: the held value
    // is masked to +0 where the exponent field marks an infinity or a NaN.
    constexpr float limit = VoiceProcessor::kInputLimit;
    const float held = std::min(std::max(sample, -limit), limit);
    uint32_t bits;
    uint32_t heldBits;
    std::memcpy(&bits, &sample, sizeof bits);
    std::memcpy(&heldBits, &held, sizeof heldBits);
    const int32_t magnitude = static_cast<int32_t>(bits & 0x7fffffffu);
    heldBits &= 0u - static_cast<uint32_t>(magnitude < 0x7f800000);
    float result;
    std::memcpy(&result, &heldBits, sizeof result);
    return result;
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

// value's path toward target over count frames, one step per frame; a settled value (the
// usual case) is a constant.
void rampToward(float& value, float target, float step, float* out, int count)
{
    if (value == target) {
        std::fill(out, out + count, value);
        return;
    }
    for (int i = 0; i < count; ++i) {
        moveToward(value, target, step);
        out[i] = value;
    }
}

// Rings are read and written in at most two contiguous runs; count <= length.
void readRing(const float* ring, size_t length, size_t start, float* out, size_t count)
{
    const size_t first = std::min(count, length - start);
    std::copy(ring + start, ring + start + first, out);
    std::copy(ring, ring + (count - first), out + first);
}

void writeRing(float* ring, size_t length, size_t start, const float* in, size_t count)
{
    const size_t first = std::min(count, length - start);
    std::copy(in, in + first, ring + start);
    std::copy(in + first, in + count, ring);
}

// Catmull-Rom between y1 and y2.
float catmullRom(float t, float y0, float y1, float y2, float y3)
{
    return y1 + 0.5f * t *
                    ((y2 - y0) + t * ((2.0f * y0 - 5.0f * y1 + 4.0f * y2 - y3) +
                                      t * (3.0f * (y1 - y2) + y3 - y0)));
}

// Frame i of count reads the ring delays[i] behind the write position (firstWrite + i) & mask.
// Indices are offset by one ring length so that a position before the write start wraps to
// the end. The vector loop computes exactly what the scalar one does, four frames at a time.
void readDelayed(const float* ring, uint32_t mask, uint32_t firstWrite, const float* delays,
                 float* out, int count)
{
    const int32_t length = static_cast<int32_t>(mask + 1);
    int i = 0;
#if defined(__SSE2__)
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i maskV = _mm_set1_epi32(static_cast<int32_t>(mask));
    const __m128i one = _mm_set1_epi32(1);
    for (; i + 4 <= count; i += 4) {
        const __m128i write = _mm_and_si128(
            _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(firstWrite) + i), lanes), maskV);
        const __m128 position = _mm_sub_ps(_mm_cvtepi32_ps(write), _mm_loadu_ps(delays + i));
        // Floor: the truncation, less one where it rounded a negative position up.
        const __m128i truncated = _mm_cvttps_epi32(position);
        const __m128i k = _mm_add_epi32(
            truncated, _mm_castps_si128(_mm_cmplt_ps(position, _mm_cvtepi32_ps(truncated))));
        const __m128 t = _mm_sub_ps(position, _mm_cvtepi32_ps(k));
        const __m128i b = _mm_add_epi32(k, _mm_set1_epi32(length));
        alignas(16) int32_t taps[4][4];
        _mm_store_si128(reinterpret_cast<__m128i*>(taps[0]),
                        _mm_and_si128(_mm_sub_epi32(b, one), maskV));
        _mm_store_si128(reinterpret_cast<__m128i*>(taps[1]), _mm_and_si128(b, maskV));
        _mm_store_si128(reinterpret_cast<__m128i*>(taps[2]),
                        _mm_and_si128(_mm_add_epi32(b, one), maskV));
        _mm_store_si128(reinterpret_cast<__m128i*>(taps[3]),
                        _mm_and_si128(_mm_add_epi32(b, _mm_add_epi32(one, one)), maskV));
        __m128 y[4];
        for (int tap = 0; tap < 4; ++tap)
            y[tap] = _mm_setr_ps(ring[taps[tap][0]], ring[taps[tap][1]], ring[taps[tap][2]],
                                 ring[taps[tap][3]]);
        const auto times = [](float c, __m128 v) { return _mm_mul_ps(_mm_set1_ps(c), v); };
        const __m128 c2 = _mm_sub_ps(
            _mm_add_ps(_mm_sub_ps(times(2.0f, y[0]), times(5.0f, y[1])), times(4.0f, y[2])), y[3]);
        const __m128 c3 = _mm_sub_ps(_mm_add_ps(times(3.0f, _mm_sub_ps(y[1], y[2])), y[3]), y[0]);
        const __m128 inner =
            _mm_add_ps(_mm_sub_ps(y[2], y[0]), _mm_mul_ps(t, _mm_add_ps(c2, _mm_mul_ps(t, c3))));
        _mm_storeu_ps(out + i, _mm_add_ps(y[1], _mm_mul_ps(times(0.5f, t), inner)));
    }
#endif
    for (; i < count; ++i) {
        const float position =
            static_cast<float>((firstWrite + static_cast<uint32_t>(i)) & mask) - delays[i];
        const int32_t k = static_cast<int32_t>(std::floor(position));
        const float t = position - static_cast<float>(k);
        const uint32_t b = static_cast<uint32_t>(k + length);
        out[i] = catmullRom(t, ring[(b - 1) & mask], ring[b & mask], ring[(b + 1) & mask],
                            ring[(b + 2) & mask]);
    }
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
    // A frame reads at most maxDelay + 1 slots behind its write position; a run of frames
    // written ahead must stay clear of those.
    vibratoRunLimit_ = static_cast<int>(
        std::min<uint64_t>(kChunkFrames, ringLength - static_cast<uint64_t>(maxDelay_) - 1));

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

void VoiceProcessor::delayDry(int frames)
{
    // Each run reads the slots ahead of the write position (exactly engineLatency old) before
    // overwriting the ones it passes; a run shorter than the ring never reads its own writes.
    const size_t length = dryMid_.size();
    const int runLimit = static_cast<int>(std::min<size_t>(kChunkFrames, length - 1));
    for (int begin = 0; begin < frames; begin += runLimit) {
        const size_t count = static_cast<size_t>(std::min(runLimit, frames - begin));
        const size_t b = static_cast<size_t>(begin);
        size_t read = dryPosition_ + 1;
        if (read >= length)
            read = 0;
        readRing(dryMid_.data(), length, read, dryMidChunk_.data() + b, count);
        readRing(drySide_.data(), length, read, drySideChunk_.data() + b, count);
        writeRing(dryMid_.data(), length, dryPosition_, midBuffer_.data() + b, count);
        writeRing(drySide_.data(), length, dryPosition_, sideBuffer_.data() + b, count);
        dryPosition_ = (dryPosition_ + count) % length;
    }
}

void VoiceProcessor::crossfadeVoices(const PerVoice<ChunkPlan>& plans, float sideShareTarget,
                                     int frames)
{
    const size_t n = static_cast<size_t>(frames);
    Chunk wet;
    for (size_t v = 0; v < kVoices; ++v) {
        rampToward(wetMix_[v], plans[v].wetTarget, fadeStep_, wet.data(), frames);
        const float* dry = v == 0 ? dryMidChunk_.data() : drySideChunk_.data();
        float* signal = voiceSignal_[v].data();
        for (size_t i = 0; i < n; ++i)
            signal[i] = dry[i] + wet[i] * (signal[i] - dry[i]);
    }
    rampToward(sideShare_, sideShareTarget, fadeStep_, sideShareChunk_.data(), frames);
}

// Every voice's vibrato delay for every frame of the chunk. The depth, LFO and delay
// recurrences run in loops of their own, and the exp2f calls between them, so that no state
// has to survive a library call. Each recurrence is a chain from sample to sample, bound by
// the latency of its arithmetic: the three voices' chains are written side by side in one loop
// so that they overlap, each voice with exactly the operations it would get alone.
void VoiceProcessor::traceVibrato(const PerVoice<ChunkPlan>& plans, int frames)
{
    PerVoice<Chunk> depths;
    PerVoice<Chunk> ratios;

    const float smoothing = smoothCoefficient_;
    PerVoice<float> amount = smoothedAmount_;
    PerVoice<double> phase = lfoPhase;
    PerVoice<LfoSine> sine = lfoSine_;
    const auto lfoStep = [&](size_t v, int i) {
        amount[v] += (lfoAmountCents[v] - amount[v]) * smoothing;
        phase[v] += plans[v].phaseIncrement;
        if (phase[v] >= 1.0)
            phase[v] -= 1.0;
        // sin(2 pi phase) of the phase just advanced, stepped along with it.
        const float lfo = sine[v].next();
        const float depth = std::min(amount[v], plans[v].maxVibrato);
        depths[v][i] = depth;
        ratios[v][i] = depth * kCentsToOctaves * lfo;
    };
    for (int i = 0; i < frames; ++i) {
        lfoStep(0, i);
        lfoStep(1, i);
        lfoStep(2, i);
    }
    smoothedAmount_ = amount;
    lfoPhase = phase;
    lfoSine_ = sine;

    for (size_t v = 0; v < kVoices; ++v) {
        for (int i = 0; i < frames; ++i) {
            if (depths[v][i] >= kCentsEpsilon)
                ratios[v][i] = std::exp2(ratios[v][i]);
        }
    }

    const float center = centerDelay_;
    const float pull = recenterCoefficient_;
    const float maxDelay = maxDelay_;
    PerVoice<float> delay = modDelay_;
    const auto delayStep = [&](size_t v, int i) {
        float d = delay[v];
        if (depths[v][i] >= kCentsEpsilon) {
            // Reading at ratio / mean samples per sample swings the delay around its rest
            // value; the weak pull stops rounding from drifting it away.
            d += 1.0f - ratios[v][i] / plans[v].besselMean;
            d += (center - d) * pull;
            d = std::clamp(d, 2.0f, maxDelay); // maxDelay >= 100 from the lowest rate on
        } else if (d != center) {
            // Return to rest twenty times faster. Near rest a step can fall below half a
            // float spacing and round to nothing; then walk one spacing at a time, so the
            // delay always arrives exactly at rest without a jump.
            float next = d + (center - d) * (20.0f * pull);
            if (next == d)
                next = std::nextafter(d, center);
            if (std::fabs(center - next) < kRestSnap)
                next = center;
            d = next;
        }
        delay[v] = d;
        delayChunk_[v][static_cast<size_t>(i)] = d;
    };
    for (int i = 0; i < frames; ++i) {
        delayStep(0, i);
        delayStep(1, i);
        delayStep(2, i);
    }
    modDelay_ = delay;
}

void VoiceProcessor::runVibratoLines(int frames)
{
    const size_t length = modDelayMask_ + 1;
    const uint32_t mask = static_cast<uint32_t>(modDelayMask_);
    for (int begin = 0; begin < frames; begin += vibratoRunLimit_) {
        const int count = std::min(vibratoRunLimit_, frames - begin);
        const size_t b = static_cast<size_t>(begin);
        for (size_t v = 0; v < kVoices; ++v) {
            float* signal = voiceSignal_[v].data() + b;
            float* ring = modDelayLines_[v].data();
            writeRing(ring, length, modWritePosition_, signal, static_cast<size_t>(count));
            readDelayed(ring, mask, static_cast<uint32_t>(modWritePosition_),
                        delayChunk_[v].data() + b, signal, count);
        }
        modWritePosition_ = (modWritePosition_ + static_cast<uint64_t>(count)) & modDelayMask_;
    }
}

void VoiceProcessor::smoothGains(int frames)
{
    for (size_t v = 0; v < kVoices; ++v) {
        const float target = gainTarget[v];
        float gain = gain_[v];
        float* out = gainChunk_[v].data();
        if (gain == target) {
            std::fill(out, out + frames, gain);
            continue;
        }
        for (int i = 0; i < frames; ++i) {
            const float g = gain + (target - gain) * smoothCoefficient_;
            // The smoother only approaches its target; within 1e-4 (-80 dB, inaudible) it
            // lands on it, so a settled gain is exactly the target.
            gain = std::fabs(target - g) < 0.0001f ? target : g;
            out[i] = gain;
        }
        gain_[v] = gain;
    }
}

void VoiceProcessor::processBlock(const float* inLeft, const float* inRight, float* outLeft,
                                  float* outRight, int frames)
{
    const int n = std::clamp(frames, 0, kChunkFrames);
    if (n == 0)
        return;
    const size_t count = static_cast<size_t>(n);

    for (size_t i = 0; i < count; ++i) {
        const float left = boundedInput(inLeft[i]);
        const float right = boundedInput(inRight[i]);
        midBuffer_[i] = (left + right) * 0.5f;
        sideBuffer_[i] = (left - right) * 0.5f;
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
    PitchShifter* engines[] = {&engines_[0], &engines_[1], &engines_[2]};
    const float* inputs[] = {midBuffer_.data(), sideBuffer_.data(), sideBuffer_.data()};
    float* outputs[] = {voiceSignal_[0].data(), voiceSignal_[1].data(), voiceSignal_[2].data()};
    PitchShifter::processTogether(engines, inputs, outputs, n, kVoices);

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

    // The input of exactly engineLatency ago, crossfaded with the engine outputs.
    delayDry(n);
    crossfadeVoices(plans, sideShareTarget, n);
    traceVibrato(plans, n);
    runVibratoLines(n);
    smoothGains(n);

    // Left = mid + Side L; right = mid - Side R, or mid - Side L once the sides are alike.
    // Computed in the scratch arrays, which the compiler knows apart, then copied out.
    const PerVoice<Chunk>& y = voiceSignal_;
    const PerVoice<Chunk>& g = gainChunk_;
    for (size_t i = 0; i < count; ++i) {
        midBuffer_[i] = g[0][i] * y[0][i] + g[1][i] * y[1][i];
        sideBuffer_[i] =
            g[0][i] * y[0][i] + g[2][i] * ((y[2][i] - y[1][i]) * sideShareChunk_[i] - y[2][i]);
    }
    std::copy(midBuffer_.begin(), midBuffer_.begin() + n, outLeft);
    std::copy(sideBuffer_.begin(), sideBuffer_.begin() + n, outRight);

    // Side R continues exactly where Side L is when the sides part again.
    if (sidesAlike && sideShare_ >= 1.0f)
        modDelay_[2] = modDelay_[1];
}

} // namespace glimmerhorn
