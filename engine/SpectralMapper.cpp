#include "engine/SpectralMapper.h"

#include <algorithm>
#include <cmath>

namespace glimmerhorn {

namespace {

// Resizes a per-bin array; values survive when the size stays the same.
template <typename T> void resizeKeeping(FixedBuffer<T>& buffer, int size)
{
    const auto count = static_cast<std::size_t>(size);
    if (buffer.size() == count)
        return;
    FixedBuffer<T> resized(count);
    std::copy(buffer.begin(), buffer.begin() + std::min(buffer.size(), count), resized.begin());
    buffer = std::move(resized);
}

// A whole-numbered bin position as an index clipped to [0, limit]; safe for any float.
int clampedIndex(float wholeBin, int limit)
{
    if (!(wholeBin > 0.0f))
        return 0;
    return wholeBin < static_cast<float>(limit) ? static_cast<int>(wholeBin) : limit;
}

Complex operator/(Complex a, float d)
{
    return {a.re / d, a.im / d};
}

} // namespace

void SpectralMapper::configure(int fftSize, int hop)
{
    fftSize_ = fftSize;
    hop_ = hop;
    binCount_ = fftSize / 2;
    neighbourReach_ =
        static_cast<int>(std::round(static_cast<float>(fftSize) / static_cast<float>(hop)));

    bins_.resize(binCount_);
    // Two peaks are always separated by a bin that belongs to neither.
    peaks_.resize(binCount_ / 2);
    peakCount_ = 0;
    resizeKeeping(binEnergy_, binCount_);
    resizeKeeping(smoothedBinEnergy_, binCount_);
    resizeKeeping(binMap_, binCount_);
    resizeKeeping(estimates_, binCount_);
}

void SpectralMapper::clearBins()
{
    bins_.fill(BinState{});
}

void SpectralMapper::run(const BlockSettings& settings)
{
    // 1. Carry the last block's phases one hop forward at each bin's centre frequency.
    if (settings.freshSpectrum)
        advancePhases();

    // 2. Decide which input position every output bin reads.
    if (settings.mappedFrequencies) {
        measureEnergy();
        smoothEnergy();
        smoothEnergy();
        findPeaks(settings.pitchFactor, settings.scaleLimit);
        mapBins();
    } else {
        identityMap();
    }

    // 3. Phase-vocoder prediction of every output bin from its source's phase change.
    estimate();

    // 4. Refine each output phase from its neighbours, and set its magnitude.
    refinePhases(settings.advanceRatio);

    // 5. This block's input is the next block's previous input.
    if (settings.freshSpectrum)
        keepInput();
}

void SpectralMapper::advancePhases()
{
    const float twoPi = 6.28318530717958647692f;
    const float hop = static_cast<float>(hop_);
    const float size = static_cast<float>(fftSize_);
    const float first = twoPi * hop * 0.5f / size;
    const float step = twoPi * hop * (1.5f - 0.5f) / size;
    Complex factor{std::cos(first), std::sin(first)};
    const Complex increment{std::cos(step), std::sin(step)};
    for (BinState& bin : bins_) {
        bin.previousInput *= factor;
        bin.output *= factor;
        factor *= increment;
    }
}

void SpectralMapper::measureEnergy()
{
    for (int k = 0; k < binCount_; ++k) {
        BinState& bin = bins_[k];
        bin.power = norm(bin.input);
        binEnergy_[k] = bin.power;
        smoothedBinEnergy_[k] = bin.power;
    }
    smoothingCarry_ = 0.0f;
}

// One pass of a one-pole smoother down and then up the bins; the state carries over from
// the previous pass.
void SpectralMapper::smoothEnergy()
{
    const float slew =
        1.0f / (1.0f + 0.5f * (static_cast<float>(fftSize_) / static_cast<float>(hop_)));
    float e = smoothingCarry_;
    float* s = smoothedBinEnergy_.data();
    for (int k = binCount_ - 1; k >= 0; --k) {
        e += (s[k] - e) * slew;
        s[k] = e;
    }
    for (int k = 0; k < binCount_; ++k) {
        e += (s[k] - e) * slew;
        s[k] = e;
    }
    smoothingCarry_ = e;
}

// A peak is a run of bins whose energy stands above the smoothed energy; it sits at the
// run's energy centroid and moves to its transposed frequency: scaled up to the limit,
// shifted by a constant above it.
void SpectralMapper::findPeaks(float pitchFactor, float scaleLimit)
{
    const float size = static_cast<float>(fftSize_);
    const int capacity = static_cast<int>(peaks_.size());
    peakCount_ = 0;
    int k = 0;
    while (k < binCount_ && peakCount_ < capacity) {
        if (!(binEnergy_[k] > smoothedBinEnergy_[k])) {
            ++k;
            continue;
        }
        float weighted = 0.0f;
        float total = 0.0f;
        int j = k;
        for (; j < binCount_ && binEnergy_[j] > smoothedBinEnergy_[j]; ++j) {
            weighted += static_cast<float>(j) * binEnergy_[j];
            total += binEnergy_[j];
        }
        const float inputBin = weighted / total;
        const float frequency = (inputBin + 0.5f) / size;
        const float mapped = frequency <= scaleLimit
                                 ? frequency * pitchFactor
                                 : frequency + (pitchFactor - 1.0f) * scaleLimit;
        peaks_[peakCount_++] = {inputBin, size * mapped - 0.5f};
        k = j + 1; // bin j ended the run and fails the test
    }
}

// Near a peak an output bin reads the input at that peak's offset; between peaks the offset
// blends by a cubic smoothstep. Later ranges overwrite earlier ones where they touch.
void SpectralMapper::mapBins()
{
    if (peakCount_ == 0) {
        for (int k = 0; k < binCount_; ++k)
            binMap_[k] = {static_cast<float>(k), 1.0f};
        return;
    }

    const SpectralPeak& first = peaks_[0];
    const float firstOffset = first.inputBin - first.outputBin;
    const int firstEnd = clampedIndex(std::ceil(first.outputBin), binCount_);
    for (int k = 0; k < firstEnd; ++k)
        binMap_[k] = {static_cast<float>(k) + firstOffset, 1.0f};

    for (int p = 0; p + 1 < peakCount_; ++p) {
        const SpectralPeak& a = peaks_[p];
        const SpectralPeak& b = peaks_[p + 1];
        const float offsetA = a.inputBin - a.outputBin;
        const float change = (b.inputBin - b.outputBin) - offsetA;
        const float range = b.outputBin - a.outputBin;
        const int end = clampedIndex(std::ceil(b.outputBin), binCount_);
        for (int k = clampedIndex(std::ceil(a.outputBin), binCount_); k < end; ++k) {
            const float t = (static_cast<float>(k) - a.outputBin) / range;
            binMap_[k] = {static_cast<float>(k) + offsetA + change * t * t * (3.0f - 2.0f * t),
                          1.0f + 6.0f * t * (1.0f - t) * change / range};
        }
    }

    const SpectralPeak& last = peaks_[peakCount_ - 1];
    const float lastOffset = last.inputBin - last.outputBin;
    // Truncation toward zero, so a fractional last peak also rewrites the bin below it.
    for (int k = clampedIndex(std::trunc(last.outputBin), binCount_); k < binCount_; ++k)
        binMap_[k] = {static_cast<float>(k) + lastOffset, 1.0f};
}

void SpectralMapper::identityMap()
{
    for (int k = 0; k < binCount_; ++k) {
        bins_[k].power = norm(bins_[k].input);
        binMap_[k] = {static_cast<float>(k), 1.0f};
    }
}

void SpectralMapper::estimate()
{
    for (int k = 0; k < binCount_; ++k) {
        const BinMapEntry m = binMap_[k];
        const Position p = positionOf(m.sourceBin);
        BinEstimate& e = estimates_[k];
        const float previous = e.energy;
        e.energy = std::max(m.slope, 0.0f) * readAt(p, [](const BinState& b) { return b.power; });
        e.input = readAt(p, [](const BinState& b) { return b.input; });
        const Complex twist =
            e.input * conj(readAt(p, [](const BinState& b) { return b.previousInput; }));
        bins_[k].output = bins_[k].output * twist / (std::max(previous, e.energy) + energyFloor);
    }
}

void SpectralMapper::refinePhases(float advanceRatio)
{
    const float a = std::max(advanceRatio, 0.5f);
    const bool random = a > 2.0f;
    const float low = 4.0f - a;
    // Vertical step in input bins; random over [4 - a, a) when input jumps by much more than
    // a hop, where a fixed step would imprint a pattern.
    auto step = [&]() {
        if (!random)
            return a;
        const auto x = jitterGenerator_.next();
        return low + static_cast<float>(x - 1) * (a - low) * 4.656612873077392578125e-10f;
    };
    const int reach = neighbourReach_;
    const float farScale = static_cast<float>(reach);

    for (int k = 0; k < binCount_; ++k) {
        const BinEstimate& e = estimates_[k];
        Complex phase{};
        if (k > 0) {
            const float r = step();
            const float source = binMap_[k].sourceBin;
            phase += bins_[k - 1].output * (e.input * conj(inputAt(source - r)));
            if (k >= reach)
                phase += bins_[k - reach].output * (e.input * conj(inputAt(source - farScale * r)));
        }
        if (k < binCount_ - 1) {
            const float r = step();
            const Complex u = inputAt(binMap_[k + 1].sourceBin - r);
            phase += bins_[k + 1].output * conj(estimates_[k + 1].input * conj(u));
            if (k < binCount_ - reach) {
                const Complex far = inputAt(binMap_[k + reach].sourceBin - farScale * r);
                phase += bins_[k + reach].output * conj(estimates_[k + reach].input * conj(far));
            }
        }

        // Magnitude from the estimated energy; the phase sum's direction when it has one,
        // else the input's own phase.
        float n = norm(phase);
        if (!(n > energyFloor)) {
            phase = e.input;
            n = norm(e.input) + energyFloor;
        }
        bins_[k].output = phase * std::sqrt(e.energy / n);
    }
}

void SpectralMapper::keepInput()
{
    for (BinState& bin : bins_)
        bin.previousInput = bin.input;
}

} // namespace glimmerhorn
