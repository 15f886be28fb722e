#include "engine/SpectralMapper.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

} // namespace

SpectralMapper::SpectralMapper()
{
    setInstructionSet(bestInstructionSet());
}

void SpectralMapper::setInstructionSet(InstructionSet set)
{
    kernels_ = &spectralKernels(std::min(set, bestInstructionSet()));
    mapperKernels_ = &mapperKernels(kernels_->set);
}

KernelData SpectralMapper::kernelData()
{
    KernelData data;
    data.binCount = binCount_;
    data.reach = neighbourReach_;
    data.bins = bins();
    data.map = binMap_.data();
    data.estimates = estimates_.data();
    data.nearTwist = nearTwist_.data();
    data.farTwist = farTwist_.data();
    data.upperNear = upperNear_;
    data.upperFar = upperFar_;
    return data;
}

void SpectralMapper::configure(int fftSize, int hop)
{
    fftSize_ = fftSize;
    hop_ = hop;
    binCount_ = fftSize / 2;
    neighbourReach_ =
        static_cast<int>(std::round(static_cast<float>(fftSize) / static_cast<float>(hop)));

    bins_.resize(static_cast<std::size_t>(binCount_) + 3);
    nearTwist_.resize(binCount_);
    farTwist_.resize(binCount_);
    upperNearTwist_.resize(binCount_);
    upperFarTwist_.resize(binCount_);

    // The factors of the phase advance, generated incrementally as the advance has always
    // done it, once here instead of in every block.
    advanceFactors_.resize(binCount_);
    const float twoPi = 6.28318530717958647692f;
    const float first = twoPi * static_cast<float>(hop) * 0.5f / static_cast<float>(fftSize);
    const float step =
        twoPi * static_cast<float>(hop) * (1.5f - 0.5f) / static_cast<float>(fftSize);
    Complex factor{std::cos(first), std::sin(first)};
    const Complex increment{std::cos(step), std::sin(step)};
    for (Complex& f : advanceFactors_) {
        f = factor;
        factor *= increment;
    }
    // Two peaks are always separated by a bin that belongs to neither; one more entry takes
    // the candidates of findPeaks() that are not kept.
    peaks_.resize(binCount_ / 2 + 1);
    peakCount_ = 0;
    // Padded: a peak scan reads whole vectors past the top.
    resizeKeeping(binEnergy_, binCount_ + 16);
    resizeKeeping(smoothedBinEnergy_, binCount_ + 16);
    aboveBits_.resize(static_cast<std::size_t>(binCount_ / 64 + 2));
    scanHistory_.resize(static_cast<std::size_t>(8 * (binCount_ + 16)));
    resizeKeeping(binMap_, binCount_);
    // Per bin, each range's constants may be written up to seven bins past the range.
    const int perBin = binCount_ + 8;
    const int perRange = binCount_ / 2 + 16;
    rangeBuffer_.resize(static_cast<std::size_t>(4 * (perBin + perRange)));
    rangeEnds_.resize(static_cast<std::size_t>(perRange));
    float* arrays = rangeBuffer_.data();
    auto next = [&](int size) { return std::exchange(arrays, arrays + size); };
    rangeConstants_.perRange = {next(perRange), next(perRange), next(perRange), next(perRange)};
    rangeConstants_.end = rangeEnds_.data();
    rangeConstants_.perBin = {next(perBin), next(perBin), next(perBin), next(perBin)};
    resizeKeeping(estimates_, binCount_);
}

void SpectralMapper::clearBins()
{
    bins_.fill(BinState{});
}

// The smoothing is a chain from bin to bin that leaves most of the processor idle; the phase
// advance, independent of it, fills that time: a piece of it for every few bins smoothed.
class SpectralMapper::PhaseAdvance {
  public:
    PhaseAdvance(SpectralMapper& mapper, int binCount) : mapper_(mapper), end_(binCount) {}

    void operator()(int from, int to)
    {
        smoothed_ += to - from;
        if (smoothed_ >= smoothedPerPiece) {
            smoothed_ -= smoothedPerPiece;
            advance(std::min(end_ - done_, piece));
        }
    }
    void finish() { advance(end_ - done_); }

  private:
    // One piece per three pieces' worth of smoothed bins: the three smoothing passes before
    // the last carry the whole advance.
    static constexpr int piece = 32;
    static constexpr int smoothedPerPiece = 3 * piece;

    void advance(int count)
    {
        if (count <= 0)
            return;
        mapper_.mapperKernels_->advancePhases(mapper_.bins() + done_,
                                              mapper_.advanceFactors_.data() + done_, count);
        done_ += count;
    }

    SpectralMapper& mapper_;
    int end_;
    int done_ = 0;
    int smoothed_ = 0;
};

void SpectralMapper::run(const BlockSettings& settings)
{
    beginBlock(settings);
    refine();
    endBlock();
}

void SpectralMapper::beginBlock(const BlockSettings& settings)
{
    freshSpectrum_ = settings.freshSpectrum;
    advanceRatio_ = settings.advanceRatio;

    // 1. Carry the last block's phases one hop forward at each bin's centre frequency.
    // 2. Decide which input position every output bin reads.
    // Where peaks are moved, the phase advance runs in pieces alongside the energy smoothing.
    PhaseAdvance advance(*this, settings.freshSpectrum ? binCount_ : 0);
    if (settings.mappedFrequencies) {
        findPeaks(settings.pitchFactor, settings.scaleLimit, advance);
        mapBins();
    } else {
        identityMap();
    }
    advance.finish();
}

bool SpectralMapper::refinesInOneSweep() const
{
    return !plainArithmetic_ && !randomSteps(verticalStep());
}

KernelData SpectralMapper::oneSweepData()
{
    // With a fixed step up and down, the upper twists are the lower ones of the bins above.
    upperNear_ = nearTwist_.data() + 1;
    upperFar_ = farTwist_.data() + neighbourReach_;
    return kernelData();
}

void SpectralMapper::refine()
{
    // 3. Phase-vocoder prediction of every output bin from its source's phase change.
    // 4. Refine each output phase from its neighbours, and set its magnitude.
    // With a fixed vertical step both run in one sweep (estimateAndRefine()).
    if (refinesInOneSweep()) {
        kernels_->estimateAndRefine(oneSweepData(), verticalStep());
    } else {
        estimate();
        refinePhases(advanceRatio_);
    }
}

void SpectralMapper::refineTogether(SpectralMapper* const* mappers, int count)
{
    // Mappers that sweep in one go with the same sizes and instruction set as the first such
    // one share its sweep; the others refine alone.
    KernelData data[maxTogether];
    float steps[maxTogether];
    int joined = 0;
    const SpectralMapper* first = nullptr;
    for (int i = 0; i < count; ++i) {
        SpectralMapper& m = *mappers[i];
        const bool fits = first == nullptr || (m.binCount_ == first->binCount_ &&
                                               m.neighbourReach_ == first->neighbourReach_ &&
                                               m.kernels_ == first->kernels_);
        if (!m.refinesInOneSweep() || !fits || joined == maxTogether) {
            m.refine();
            continue;
        }
        first = first == nullptr ? &m : first;
        data[joined] = m.oneSweepData();
        steps[joined] = m.verticalStep();
        ++joined;
    }
    if (joined > 0)
        first->kernels_->estimateAndRefineTogether(data, steps, joined);
}

void SpectralMapper::endBlock()
{
    // 5. This block's input is the next block's previous input.
    if (freshSpectrum_)
        keepInput();
}

void SpectralMapper::measureEnergy(int begin, int end)
{
    mapperKernels_->measureEnergy(bins() + begin, binEnergy_.data() + begin,
                                  smoothedBinEnergy_.data() + begin, end - begin);
}

namespace {

#if defined(__SSE2__)
// Lane j moved to lane j + n (up) or j - n (down), zeros shifted in.
template <int Lanes> __m128 shiftedUp(__m128 x)
{
    return _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(x), 4 * Lanes));
}
template <int Lanes> __m128 shiftedDown(__m128 x)
{
    return _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(x), 4 * Lanes));
}
#endif

// The one-pole smoother e <- e + (s - e) slew, as e <- c e + slew s with c = 1 - slew, over
// s[begin, end) upwards or downwards; returns the last e. Four bins at a time, each block's
// own response (a prefix sum weighted by powers of c) is formed apart from the incoming e, so
// that the chain from block to block is one multiply-add instead of four. The next block's e
// is that multiply-add done on every lane with the last lane's operands, so that no shuffle
// waits on it.
struct NothingAfter {
    void operator()(int, int) const {}
};

// after(from, to) is called once bins [from, to) hold their final values.
template <typename After = NothingAfter>
float smoothUpwards(float* s, int begin, int end, float e, float slew, After after = {})
{
    const float c = 1.0f - slew;
    int k = begin;
#if defined(__SSE2__)
    const float c2 = c * c;
    const __m128 gain = _mm_set1_ps(slew);
    const __m128 c1v = _mm_set1_ps(c);
    const __m128 c2v = _mm_set1_ps(c2);
    const __m128 powers = _mm_setr_ps(c, c2, c2 * c, c2 * c2);
    const __m128 c4v = _mm_set1_ps(c2 * c2);
    __m128 carry = _mm_set1_ps(e);
    for (; k + 4 <= end; k += 4) {
        const __m128 t = _mm_mul_ps(_mm_loadu_ps(s + k), gain);
        const __m128 u = _mm_add_ps(t, _mm_mul_ps(c1v, shiftedUp<1>(t)));
        const __m128 own = _mm_add_ps(u, _mm_mul_ps(c2v, shiftedUp<2>(u)));
        const __m128 ownLast = _mm_shuffle_ps(own, own, _MM_SHUFFLE(3, 3, 3, 3));
        _mm_storeu_ps(s + k, _mm_add_ps(own, _mm_mul_ps(powers, carry)));
        carry = _mm_add_ps(ownLast, _mm_mul_ps(c4v, carry));
        after(k, k + 4);
    }
    e = _mm_cvtss_f32(carry);
#endif
    for (; k < end; ++k) {
        s[k] = e = c * e + slew * s[k];
        after(k, k + 1);
    }
    return e;
}

// The same downwards; after(from, to) follows each stretch.
template <typename After = NothingAfter>
float smoothDownwards(float* s, int begin, int end, float e, float slew, After after = {})
{
    const float c = 1.0f - slew;
    int k = end;
#if defined(__SSE2__)
    // The bins above the last whole block of four, counted from begin, go first.
    for (; (k - begin) % 4 != 0; --k) {
        s[k - 1] = e = c * e + slew * s[k - 1];
        after(k - 1, k);
    }
    const float c2 = c * c;
    const __m128 gain = _mm_set1_ps(slew);
    const __m128 c1v = _mm_set1_ps(c);
    const __m128 c2v = _mm_set1_ps(c2);
    const __m128 powers = _mm_setr_ps(c2 * c2, c2 * c, c2, c);
    const __m128 c4v = _mm_set1_ps(c2 * c2);
    __m128 carry = _mm_set1_ps(e);
    for (; k - 4 >= begin; k -= 4) {
        const __m128 t = _mm_mul_ps(_mm_loadu_ps(s + k - 4), gain);
        const __m128 u = _mm_add_ps(t, _mm_mul_ps(c1v, shiftedDown<1>(t)));
        const __m128 own = _mm_add_ps(u, _mm_mul_ps(c2v, shiftedDown<2>(u)));
        const __m128 ownFirst = _mm_shuffle_ps(own, own, _MM_SHUFFLE(0, 0, 0, 0));
        _mm_storeu_ps(s + k - 4, _mm_add_ps(own, _mm_mul_ps(powers, carry)));
        carry = _mm_add_ps(ownFirst, _mm_mul_ps(c4v, carry));
        after(k - 4, k);
    }
    e = _mm_cvtss_f32(carry);
#endif
    for (; k > begin; --k) {
        s[k - 1] = e = c * e + slew * s[k - 1];
        after(k - 1, k);
    }
    return e;
}

} // namespace

// One pass of a one-pole smoother down and then up the bins; the state carries over from
// the previous pass. down(from, to) and up(from, to) follow the two halves stretch by stretch.
template <typename Down, typename Up> void SpectralMapper::smoothEnergy(Down down, Up up)
{
    const float slew =
        1.0f / (1.0f + 0.5f * (static_cast<float>(fftSize_) / static_cast<float>(hop_)));
    float e = smoothingCarry_;
    float* s = smoothedBinEnergy_.data();
    if (plainArithmetic_) {
        for (int k = binCount_ - 1; k >= 0; --k) {
            e += (s[k] - e) * slew;
            s[k] = e;
        }
        down(0, binCount_);
        for (int k = 0; k < binCount_; ++k) {
            e += (s[k] - e) * slew;
            s[k] = e;
        }
        up(0, binCount_);
    } else {
        e = smoothDownwards(s, 0, binCount_, e, slew, down);
        e = smoothUpwards(s, 0, binCount_, e, slew, up);
    }
    smoothingCarry_ = e;
}

namespace {

// Which bins stand above is close to random for a branch predictor, so the scan does not
// branch on it: every bin extends or restarts the run's sums and writes them as a candidate
// into the next free entry, which is kept only where a run has just ended. The entry after
// the last one takes the candidates once the list is full. Bins are taken in stretches, in
// order.
class PeakScan {
  public:
    PeakScan(const float* energy, const float* smoothed, SpectralPeak* sums, int capacity)
        : energy_(energy), smoothed_(smoothed), sums_(sums), capacity_(capacity)
    {
    }

    void scan(int begin, int end)
    {
#if defined(__SSE2__)
        // The run's sums {weighted, total} in one register, cleared by a mask where a bin is
        // not above, so that the chain from bin to bin is one addition and one AND.
        const __m128 step = _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f);
        for (int k = begin; k < end; ++k) {
            const __m128 e = _mm_set1_ps(energy_[k]);
            const __m128 above = _mm_cmpgt_ps(e, _mm_set1_ps(smoothed_[k]));
            _mm_storel_pi(reinterpret_cast<__m64*>(&sums_[count_]), run_);
            const bool isAbove = (_mm_movemask_ps(above) & 1) != 0;
            count_ = std::min(count_ + (inRun_ && !isAbove ? 1 : 0), capacity_);
            run_ = _mm_and_ps(_mm_add_ps(run_, _mm_mul_ps(index_, e)), above);
            index_ = _mm_add_ps(index_, step);
            inRun_ = isAbove;
        }
#else
        for (int k = begin; k < end; ++k) {
            const bool above = energy_[k] > smoothed_[k];
            sums_[count_] = {weighted_, total_};
            count_ = std::min(count_ + (inRun_ && !above ? 1 : 0), capacity_);
            weighted_ = above ? weighted_ + static_cast<float>(k) * energy_[k] : 0.0f;
            total_ = above ? total_ + energy_[k] : 0.0f;
            inRun_ = above;
        }
#endif
    }

    // The number of candidates, {weighted, total} each, a run that reaches the top included.
    int finish()
    {
#if defined(__SSE2__)
        _mm_storel_pi(reinterpret_cast<__m64*>(&sums_[count_]), run_);
#else
        sums_[count_] = {weighted_, total_};
#endif
        return std::min(count_ + (inRun_ ? 1 : 0), capacity_);
    }

  private:
    const float* energy_;
    const float* smoothed_;
    SpectralPeak* sums_;
    int capacity_;
    int count_ = 0;
    bool inRun_ = false;
#if defined(__SSE2__)
    __m128 run_ = _mm_setzero_ps();
    __m128 index_ = _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f); // {k, 1}
#else
    float weighted_ = 0.0f;
    float total_ = 0.0f;
#endif
};

} // namespace

// A peak is a run of bins whose energy stands above the smoothed energy (smoothed in two
// passes); it sits at the run's energy centroid and moves to its transposed frequency: scaled
// up to the limit, shifted by a constant above it.
void SpectralMapper::findPeaks(float pitchFactor, float scaleLimit, PhaseAdvance& advance)
{
    smoothingCarry_ = 0.0f;
    if (plainArithmetic_) {
        measureEnergy(0, binCount_);
        smoothEnergy(std::ref(advance), std::ref(advance));
    } else {
        // The energy is measured piece by piece a little ahead of the first downward pass,
        // so that the measurement too runs in the shadow of the smoothing's chain.
        constexpr int piece = 32;
        int measured = std::max(0, binCount_ - 2 * piece);
        measureEnergy(measured, binCount_);
        auto down = [&](int from, int to) {
            if (from - piece < measured) {
                const int next = std::max(0, measured - piece);
                measureEnergy(next, measured);
                measured = next;
            }
            advance(from, to);
        };
        smoothEnergy(down, std::ref(advance));
    }
    SpectralPeak* sums = peaks_.data(); // {weighted, total} until converted below
    int count = 0;
    if (mapperKernels_->scanPeaks && !plainArithmetic_) {
        smoothEnergy(std::ref(advance), NothingAfter{});
        count = mapperKernels_->scanPeaks(binEnergy_.data(), smoothedBinEnergy_.data(), binCount_,
                                          {aboveBits_.data(), scanHistory_.data()}, sums);
    } else {
        // Both the smoothing and the scan are chains from bin to bin; the scan follows the
        // last upward half stretch by stretch, so that the two chains overlap.
        PeakScan peakScan(binEnergy_.data(), smoothedBinEnergy_.data(), sums,
                          static_cast<int>(peaks_.size()) - 1);
        smoothEnergy(std::ref(advance), [&](int from, int to) { peakScan.scan(from, to); });
        count = peakScan.finish();
    }

    const float size = static_cast<float>(fftSize_);
    for (int p = 0; p < count; ++p) {
        const float inputBin = sums[p].inputBin / sums[p].outputBin;
        const float frequency = (inputBin + 0.5f) / size;
        const float mapped = frequency <= scaleLimit
                                 ? frequency * pitchFactor
                                 : frequency + (pitchFactor - 1.0f) * scaleLimit;
        peaks_[p] = {inputBin, size * mapped - 0.5f};
    }
    peakCount_ = count;
}

// The map from the peaks (MapperKernelBodies.h); without peaks, the identity.
void SpectralMapper::mapBins()
{
    if (peakCount_ == 0) {
        for (int k = 0; k < binCount_; ++k)
            binMap_[k] = {static_cast<float>(k), 1.0f};
        return;
    }
    mapperKernels_->mapBins(peaks_.data(), peakCount_, binCount_, rangeConstants_, binMap_.data());
}

void SpectralMapper::identityMap()
{
    BinState* b = bins();
    for (int k = 0; k < binCount_; ++k) {
        b[k].power = norm(b[k].input);
        binMap_[k] = {static_cast<float>(k), 1.0f};
    }
}

void SpectralMapper::estimate()
{
    const KernelData data = kernelData();
    (plainArithmetic_ ? spectralKernels(InstructionSet::Scalar) : *kernels_).estimate(data);
}

// The input's phase change from each output bin's neighbours to the bin itself, read a
// vertical step below each source position. None of it depends on the outputs, so it is
// measured for all bins before the bin-to-bin recurrence of refinePhases() runs.
void SpectralMapper::measureTwists(float advanceRatio)
{
    const float a = std::max(advanceRatio, 0.5f);
    const bool random = randomSteps(a);
    const int reach = neighbourReach_;
    const float farScale = static_cast<float>(reach);
    const BinMapEntry* map = binMap_.data();
    const BinEstimate* e = estimates_.data();
    Complex* nearTwist = nearTwist_.data();
    Complex* farTwist = farTwist_.data();

    if (!random) {
        // The same step up and down: bin k's upper twists are bin k + 1's lower near twist
        // and bin k + reach's lower far twist.
        const KernelData data = kernelData();
        (plainArithmetic_ ? spectralKernels(InstructionSet::Scalar) : *kernels_)
            .measureTwists(data, a);
        return;
    }

    // Vertical step in input bins, random over [4 - a, a) when input jumps by much more than
    // a hop, where a fixed step would imprint a pattern. Drawn bin by bin, the lower step
    // before the upper one.
    const float low = 4.0f - a;
    auto step = [&]() {
        const auto x = jitterGenerator_.next();
        return low + static_cast<float>(x - 1) * (a - low) * 4.656612873077392578125e-10f;
    };
    Complex* upperNear = upperNearTwist_.data();
    Complex* upperFar = upperFarTwist_.data();
    for (int k = 0; k < binCount_; ++k) {
        if (k > 0) {
            const float r = step();
            const float source = map[k].sourceBin;
            nearTwist[k] = e[k].input * conj(inputAt(source - r));
            if (k >= reach)
                farTwist[k] = e[k].input * conj(inputAt(source - farScale * r));
        }
        if (k < binCount_ - 1) {
            const float r = step();
            upperNear[k] = e[k + 1].input * conj(inputAt(map[k + 1].sourceBin - r));
            if (k < binCount_ - reach)
                upperFar[k] =
                    e[k + reach].input * conj(inputAt(map[k + reach].sourceBin - farScale * r));
        }
    }
}

// Each output bin's phase is the sum of its neighbours' outputs turned by the twists; its
// magnitude comes from the estimated energy (refineRun() in SpectralKernelBodies.h).
void SpectralMapper::refinePhases(float advanceRatio)
{
    measureTwists(advanceRatio);
    const bool random = randomSteps(std::max(advanceRatio, 0.5f));
    const int reach = neighbourReach_;
    upperNear_ = random ? upperNearTwist_.data() : nearTwist_.data() + 1;
    upperFar_ = random ? upperFarTwist_.data() : farTwist_.data() + reach;
    if (plainArithmetic_) {
        refinePhasesPlain();
        return;
    }

    // Bins are taken in runs over which the same neighbours exist, so that the loop over a
    // run does not test them bin by bin.
    const KernelData data = kernelData();
    RefineCarry carry;
    forEachNeighbourRun(binCount_, reach, [&](int begin, int end, int kind) {
        kernels_->refineRun[kind](data, begin, end, carry);
    });
}

// The same, with the terms summed in their written order.
void SpectralMapper::refinePhasesPlain()
{
    const int reach = neighbourReach_;
    const Complex* nearTwist = nearTwist_.data();
    const Complex* farTwist = farTwist_.data();
    BinState* b = bins();
    for (int k = 0; k < binCount_; ++k) {
        const BinEstimate& e = estimates_[k];
        Complex phase{};
        if (k > 0) {
            phase += b[k - 1].output * nearTwist[k];
            if (k >= reach)
                phase += b[k - reach].output * farTwist[k];
        }
        if (k < binCount_ - 1) {
            phase += b[k + 1].output * conj(upperNear_[k]);
            if (k < binCount_ - reach)
                phase += b[k + reach].output * conj(upperFar_[k]);
        }

        // Magnitude from the estimated energy; the phase sum's direction when it has one,
        // else the input's own phase.
        float n = norm(phase);
        if (!(n > energyFloor)) {
            phase = e.input;
            n = norm(e.input) + energyFloor;
        }
        b[k].output = phase * std::sqrt(e.energy / n);
    }
}

void SpectralMapper::keepInput()
{
    BinState* b = bins();
    int k = 0;
    // Four records per step: the loop's own work is most of a single 8-byte move.
    for (; k + 4 <= binCount_; k += 4) {
        b[k].previousInput = b[k].input;
        b[k + 1].previousInput = b[k + 1].input;
        b[k + 2].previousInput = b[k + 2].input;
        b[k + 3].previousInput = b[k + 3].input;
    }
    for (; k < binCount_; ++k)
        b[k].previousInput = b[k].input;
}

} // namespace glimmerhorn
