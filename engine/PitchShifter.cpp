#include "engine/PitchShifter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace glimmerhorn {

namespace {

std::uint64_t systemSeed()
{
    try {
        std::random_device source;
        return source();
    } catch (...) {
        // No usable random source: the address of a local still differs between runs.
        int local = 0;
        return reinterpret_cast<std::uintptr_t>(&local);
    }
}

// The bin records lie sizeof(BinState) bytes apart and are only 4-byte aligned, so one complex
// field of theirs moves as 8-byte halves of the spectrum's 16-byte pairs of bins.
constexpr std::size_t binStride = sizeof(BinState);

// count spectrum bins (interleaved re, im) into the field of consecutive records at first.
void spectrumToBins(const float* spectrum, Complex* first, int count)
{
    char* to = reinterpret_cast<char*>(first);
    int k = 0;
#if defined(__SSE2__)
    for (; k + 4 <= count; k += 4) {
        const __m128 low = _mm_loadu_ps(spectrum + 2 * k);
        const __m128 high = _mm_loadu_ps(spectrum + 2 * k + 4);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + k * binStride), _mm_castps_si128(low));
        _mm_storeh_pi(reinterpret_cast<__m64*>(to + (k + 1) * binStride), low);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + (k + 2) * binStride),
                         _mm_castps_si128(high));
        _mm_storeh_pi(reinterpret_cast<__m64*>(to + (k + 3) * binStride), high);
    }
#endif
    for (; k < count; ++k)
        std::memcpy(to + k * binStride, spectrum + 2 * k, sizeof(Complex));
}

// The reverse: the field of count consecutive records into the spectrum.
void binsToSpectrum(const Complex* first, float* spectrum, int count)
{
    const char* from = reinterpret_cast<const char*>(first);
    int k = 0;
#if defined(__SSE2__)
    const auto pair = [&](int i) {
        const __m128 low = _mm_castsi128_ps(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + i * binStride)));
        return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(from + (i + 1) * binStride));
    };
    for (; k + 4 <= count; k += 4) {
        _mm_storeu_ps(spectrum + 2 * k, pair(k));
        _mm_storeu_ps(spectrum + 2 * k + 4, pair(k + 2));
    }
#endif
    for (; k < count; ++k)
        std::memcpy(spectrum + 2 * k, from + k * binStride, sizeof(Complex));
}

} // namespace

PitchShifter::PitchShifter()
{
    mapper_.seed(systemSeed());
}

void PitchShifter::configure(int blockLength, int hop)
{
    // Below about 67 Hz the hop, and below about 9 Hz the block, come out as zero; keep the
    // rings non-empty and the schedule moving instead of dividing by zero.
    blockLength = std::max(blockLength, 1);
    hop = std::clamp(hop, 1, blockLength);
    // The history reaches one hop and a sample further back than a block, for re-analysis of
    // the previous block.
    stft_.configure(1, 1, blockLength, hop + 1);
    stft_.setHop(hop);
    stft_.reset(0.1f);
    mapper_.configure(stft_.fftSize(), hop);
    clearBlockState();
}

void PitchShifter::reset()
{
    stft_.reset(0.1f);
    previousInputOffset_ = -1;
    mapper_.clearBins();
    clearBlockState();
    silentSampleCount_ = 0;
}

void PitchShifter::setTransposition(float pitchFactor, float scaleLimit)
{
    pitchFactor_ = pitchFactor;
    // Placing the limit at the geometric mean of its input and output positions keeps the
    // mapping continuous. A non-positive limit scales every peak.
    scaleLimit_ = scaleLimit > 0.0f ? scaleLimit / std::sqrt(pitchFactor) : 1.0f;
}

int PitchShifter::latency() const
{
    return (stft_.blockLength() - stft_.windowPeak()) + stft_.windowPeak();
}

void PitchShifter::process(const float* input, int inputFrames, float* output, int outputFrames)
{
    Call call{input, inputFrames, output, outputFrames};
    if (!beginCall(call))
        return;
    while (readUntilBlock(call)) {
        beginBlock(call);
        mapper_.refine();
        endBlock();
    }
    endCall(call);
}

void PitchShifter::processTogether(PitchShifter* const* shifters, const float* const* inputs,
                                   float* const* outputs, int frames, int count)
{
    constexpr int most = SpectralMapper::maxTogether;
    for (int first = most; first < count; first += most)
        processTogether(shifters + first, inputs + first, outputs + first, frames,
                        std::min(most, count - first));
    count = std::min(count, most);

    // Each shifter streams exactly as process() would; they only meet where blocks are due
    // in the same call, whose refinements run together.
    Call calls[most];
    bool streaming[most];
    for (int i = 0; i < count; ++i) {
        calls[i] = {inputs[i], frames, outputs[i], frames};
        streaming[i] = shifters[i]->beginCall(calls[i]);
    }
    for (;;) {
        SpectralMapper* mappers[most];
        PitchShifter* due[most];
        int dueCount = 0;
        for (int i = 0; i < count; ++i) {
            if (streaming[i] && shifters[i]->readUntilBlock(calls[i])) {
                shifters[i]->beginBlock(calls[i]);
                due[dueCount] = shifters[i];
                mappers[dueCount] = &shifters[i]->mapper_;
                ++dueCount;
            }
        }
        if (dueCount == 0)
            break;
        SpectralMapper::refineTogether(mappers, dueCount);
        for (int i = 0; i < dueCount; ++i)
            due[i]->endBlock();
    }
    for (int i = 0; i < count; ++i)
        if (streaming[i])
            shifters[i]->endCall(calls[i]);
}

bool PitchShifter::beginCall(Call& call)
{
    const float* input = call.input;
    const int inputFrames = call.inputFrames;
    float* output = call.output;
    const int outputFrames = call.outputFrames;
    const int blockLength = stft_.blockLength();
    const int hop = stft_.hop();
    if (blockLength == 0) {
        // Never configured: nothing to stream from.
        std::fill(output, output + std::max(outputFrames, 0), 0.0f);
        return false;
    }

    // 1. Silence detection on this call's input energy (NaN counts as silent).
    float energy = 0.0f;
    for (int i = 0; i < inputFrames; ++i)
        energy += input[i] * input[i];
    if (energy >= energyFloor_) {
        silentSampleCount_ = 0;
        clearOnSilence_ = true;
    } else if (silentSampleCount_ >= 2 * static_cast<std::uint64_t>(blockLength)) {
        // 2. Silent state: forget the spectral memory once, then pass the input through
        // undelayed while keeping the history filled for the restart.
        if (clearOnSilence_) {
            clearOnSilence_ = false;
            clearBlockState();
            mapper_.clearBins();
        }
        for (int i = 0; i < outputFrames; ++i)
            output[i] = inputFrames > 0 ? input[i % inputFrames] : 0.0f;
        const int count = std::min(inputFrames, blockLength + hop);
        if (count > 0)
            appendInput(input + (inputFrames - count), count);
        return false;
    } else if (inputFrames > 0) {
        silentSampleCount_ += static_cast<std::uint64_t>(inputFrames);
    }
    call.inputPerOutput = outputFrames > 0 ? 1.0f / static_cast<float>(outputFrames) : 0.0f;
    return true;
}

// 3. One output sample per frame, read in runs; a spectral block starts every hop output
// samples.
bool PitchShifter::readUntilBlock(Call& call)
{
    const int hop = stft_.hop();
    while (call.done < call.outputFrames) {
        if (samplesSinceBlock_ >= static_cast<std::uint64_t>(hop))
            return true;
        const int run =
            std::min(call.outputFrames - call.done, hop - static_cast<int>(samplesSinceBlock_));
        float* channels[] = {call.output + call.done};
        stft_.readOutput(channels, run);
        samplesSinceBlock_ += static_cast<std::uint64_t>(run);
        call.done += run;
    }
    return false;
}

void PitchShifter::beginBlock(Call& call)
{
    const int blockLength = stft_.blockLength();
    const int hop = stft_.hop();
    const int inputOffset =
        static_cast<int>(std::round(static_cast<float>(call.done) *
                                    static_cast<float>(call.inputFrames) * call.inputPerOutput));
    samplesSinceBlock_ = 0;
    const int inputAdvance = inputOffset - previousInputOffset_;
    previousInputOffset_ = inputOffset;

    // The history needs the input up to this block's newest sample.
    const int count = std::min(inputOffset - call.copied, blockLength + hop);
    if (count > 0)
        appendInput(call.input + (inputOffset - count), count);
    call.copied = inputOffset;

    freshSpectrum_ = inputAdvance > 0;
    mappedFrequencies_ = pitchFactor_ != 1.0f;
    if (freshSpectrum_)
        reanalysePrevious_ = std::abs(hop - inputAdvance) >= 2;
    advanceRatio_ = static_cast<float>(hop) / static_cast<float>(std::max(inputAdvance, 1));

    const int binCount = stft_.binCount();
    BinState* bins = mapper_.bins();
    // When the input did not advance by a hop, the block one hop back is not the one kept
    // from last time: analyse it afresh.
    if (freshSpectrum_ && reanalysePrevious_) {
        stft_.analyze(0, stft_.hop());
        spectrumToBins(stft_.spectrum(0), &bins[0].previousInput, binCount);
    }
    if (freshSpectrum_) {
        stft_.analyze(0, 0);
        spectrumToBins(stft_.spectrum(0), &bins[0].input, binCount);
    }

    BlockSettings settings;
    settings.freshSpectrum = freshSpectrum_;
    settings.mappedFrequencies = mappedFrequencies_;
    settings.advanceRatio = advanceRatio_;
    settings.pitchFactor = pitchFactor_;
    settings.scaleLimit = scaleLimit_;
    mapper_.beginBlock(settings);
}

void PitchShifter::endBlock()
{
    mapper_.endBlock();
    binsToSpectrum(&mapper_.bins()[0].output, stft_.spectrum(0), stft_.binCount());
    stft_.synthesize(0);
}

void PitchShifter::endCall(Call& call)
{
    const int blockLength = stft_.blockLength();
    const int hop = stft_.hop();
    // 4. The rest of this call's input goes into the history.
    const int count = std::min(call.inputFrames - call.copied, blockLength + hop);
    if (count > 0)
        appendInput(call.input + (call.inputFrames - count), count);

    // 5. Keep the last block's input position relative to the next call.
    previousInputOffset_ -= call.inputFrames;
}

void PitchShifter::clearBlockState()
{
    samplesSinceBlock_ = blockDue_;
    freshSpectrum_ = false;
    reanalysePrevious_ = false;
    mappedFrequencies_ = false;
    advanceRatio_ = 0.0f;
}

void PitchShifter::appendInput(const float* samples, int count)
{
    const float* channels[] = {samples};
    stft_.writeInput(channels, count);
}

} // namespace glimmerhorn
