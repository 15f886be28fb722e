// Bodies of the spectral kernels over a lane type V of SimdVector.h. Included only by the
// translation units that build one table each; everything here has internal linkage, so the
// copies compiled for different instruction sets never meet at link time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "engine/SimdVector.h"
#include "engine/SpectralKernels.h"

namespace glimmerhorn {
namespace {

constexpr float kernelEnergyFloor = 1e-15f;
constexpr int stateStride = sizeof(BinState) / sizeof(float);
constexpr int mapStride = sizeof(BinMapEntry) / sizeof(float);
constexpr int estimateStride = sizeof(BinEstimate) / sizeof(float);
static_assert(stateStride == 7 && mapStride == 2 && estimateStride == 3);
// estimateLanes() reads the records as rows of four floats across record boundaries.
static_assert(offsetof(BinState, input) == 0 && offsetof(BinState, previousInput) == 8 &&
              offsetof(BinState, power) == 24);

// Complex values of V::width bins, real and imaginary parts apart.
template <typename V> struct Lanes {
    V re;
    V im;
};

template <typename V> Lanes<V> operator*(Lanes<V> a, Lanes<V> b)
{
    return {mulSub(a.re, b.re, a.im * b.im), mulAdd(a.re, b.im, a.im * b.re)};
}
template <typename V> Lanes<V> conj(Lanes<V> a)
{
    return {a.re, -a.im};
}
template <typename V> V interpolate(V low, V high, V frac)
{
    return mulAdd(high - low, frac, low);
}

// The input read at fractional bins, as SpectralMapper::inputAt().
template <typename V> Lanes<V> inputAt(const KernelData& d, V bin)
{
    unsigned offset[V::width];
    const V frac = V::positions(bin, static_cast<float>(d.binCount), stateStride, offset);
    const float* rows = &d.bins[-1].input.re;
    V lowRe, lowIm, highRe, highIm, unused;
    V::rows(rows, offset, lowRe, lowIm, unused, unused);
    V::rows(rows + stateStride, offset, highRe, highIm, unused, unused);
    return {interpolate(lowRe, highRe, frac), interpolate(lowIm, highIm, frac)};
}

// What the twists of the same bins read again: their interpolated input and source positions.
template <typename V> struct Estimated {
    Lanes<V> in;
    V source;
};

// The estimate of bins k .. k + width - 1.
template <typename V> Estimated<V> estimateLanes(const KernelData& d, int k)
{
    BinEstimate* e = d.estimates + k;
    BinState* out = d.bins + k;

    V source, slope;
    V::interleaved(&d.map[k].sourceBin, source, slope);
    unsigned offset[V::width];
    const V frac = V::positions(source, static_cast<float>(d.binCount), stateStride, offset);
    // Three rows of four floats cover both records: the low one's input and previous input,
    // then its power and the high one's input and previous real part, then the high one's
    // previous imaginary part, output and power.
    const float* rows = &d.bins[-1].input.re;
    V lowInRe, lowInIm, lowPrevRe, lowPrevIm, lowPower, highInRe, highInIm, highPrevRe;
    V highPrevIm, highPower, unused;
    V::rows(rows, offset, lowInRe, lowInIm, lowPrevRe, lowPrevIm);
    V::rows(rows + stateStride - 1, offset, lowPower, highInRe, highInIm, highPrevRe);
    V::rows(rows + 2 * stateStride - 4, offset, highPrevIm, unused, unused, highPower);
    const Lanes<V> in{interpolate(lowInRe, highInRe, frac), interpolate(lowInIm, highInIm, frac)};
    const Lanes<V> previousIn{interpolate(lowPrevRe, highPrevRe, frac),
                              interpolate(lowPrevIm, highPrevIm, frac)};

    V previous, unusedRe, unusedIm;
    V::triples(&e->energy, previous, unusedRe, unusedIm);
    const V energy = max(V::broadcast(0.0f), slope) * interpolate(lowPower, highPower, frac);
    const Lanes<V> twist = in * conj(previousIn);
    Lanes<V> predicted;
    V::pairs(&out->output.re, stateStride, predicted.re, predicted.im);
    const V divisor = max(energy, previous) + V::broadcast(kernelEnergyFloor);
    const Lanes<V> turned = predicted * twist;

    V::storeTriples(&e->energy, energy, in.re, in.im);
    V::storePairs(&out->output.re, stateStride, turned.re / divisor, turned.im / divisor);
    return {in, source};
}

template <typename V> void estimate(const KernelData& d)
{
    int k = 0;
    for (; k + V::width <= d.binCount; k += V::width)
        estimateLanes<V>(d, k);
    for (; k < d.binCount; ++k)
        estimateLanes<simd::Scalar>(d, k);
}

// The lower near and far twists of bins k .. k + width - 1.
template <typename V>
void twistLanes(const KernelData& d, int k, Estimated<V> bins, float step, float farStep)
{
    const Lanes<V> nearTwist = bins.in * conj(inputAt(d, bins.source - V::broadcast(step)));
    const Lanes<V> farTwist = bins.in * conj(inputAt(d, bins.source - V::broadcast(farStep)));
    V::storeInterleaved(&d.nearTwist[k].re, nearTwist.re, nearTwist.im);
    V::storeInterleaved(&d.farTwist[k].re, farTwist.re, farTwist.im);
}

template <typename V> void twistLanes(const KernelData& d, int k, float step, float farStep)
{
    Estimated<V> bins;
    V unusedSlope, unusedEnergy;
    V::interleaved(&d.map[k].sourceBin, bins.source, unusedSlope);
    V::triples(&d.estimates[k].energy, unusedEnergy, bins.in.re, bins.in.im);
    twistLanes<V>(d, k, bins, step, farStep);
}

template <typename V> void measureTwists(const KernelData& d, float step)
{
    const float farStep = static_cast<float>(d.reach) * step;
    int k = 0;
    for (; k + V::width <= d.binCount; k += V::width)
        twistLanes<V>(d, k, step, farStep);
    for (; k < d.binCount; ++k)
        twistLanes<simd::Scalar>(d, k, step, farStep);
}

// Both for the same bins, the twists from the estimate's input and positions still in
// registers: all inlined here, so that nothing passes through memory. Kept out of line itself:
// inlined into every refinement loop, it grew the unit enough that the compiler stopped
// inlining the refinement's complex products.
template <typename V>
[[gnu::flatten, gnu::noinline]] void estimateAndTwistLanes(const KernelData& d, int k, float step,
                                                           float farStep)
{
    twistLanes<V>(d, k, estimateLanes<V>(d, k), step, farStep);
}

// Complex arithmetic of the refinement, with V's scalar multiply-add.
template <typename V> Complex product(Complex a, Complex b)
{
    return {V::mulAdd(a.re, b.re, -(a.im * b.im)), V::mulAdd(a.re, b.im, a.im * b.re)};
}
Complex sum(Complex a, Complex b)
{
    return {a.re + b.re, a.im + b.im};
}
Complex conjugate(Complex a)
{
    return {a.re, -a.im};
}

// Each output bin's phase is the sum of its neighbours' outputs turned by the twists; its
// magnitude comes from the estimated energy. Only the lower neighbour's output is produced by
// the bin just before, so the other three terms are summed first, and the lower one enters as
// that bin's unscaled phase sum times its gain: the chain from bin to bin is then one complex
// product, one multiply-add, the norm, division and square root.
//
// Where the upper twists are the lower ones of the bins above (UpperFromLower), they are read
// there. reach is every chain's d.reach, passed apart so that the chains share its index
// arithmetic.
template <typename V, bool Lower, bool Far, bool UpperNear, bool UpperFar, bool UpperFromLower>
[[gnu::always_inline]] inline void refineBin(const KernelData& d, int k, int reach,
                                             RefineCarry& carry)
{
    const BinEstimate* e = d.estimates;
    BinState* b = d.bins;
    Complex others{};
    if constexpr (Far)
        others = sum(others, product<V>(b[k - reach].output, d.farTwist[k]));
    if constexpr (UpperNear) {
        const Complex twist = UpperFromLower ? d.nearTwist[k + 1] : d.upperNear[k];
        others = sum(others, product<V>(b[k + 1].output, conjugate(twist)));
    }
    if constexpr (UpperFar) {
        const Complex twist = UpperFromLower ? d.farTwist[k + reach] : d.upperFar[k];
        others = sum(others, product<V>(b[k + reach].output, conjugate(twist)));
    }
    Complex phase = others;
    if constexpr (Lower) {
        const Complex turned = product<V>(carry.phase, d.nearTwist[k]);
        phase = {V::mulAdd(turned.re, carry.gain, others.re),
                 V::mulAdd(turned.im, carry.gain, others.im)};
    }

    float n = V::mulAdd(phase.re, phase.re, phase.im * phase.im);
    if (!(n > kernelEnergyFloor)) {
        phase = e[k].input;
        n = V::mulAdd(phase.re, phase.re, phase.im * phase.im) + kernelEnergyFloor;
    }
    const float gain = std::sqrt(e[k].energy / n);
    b[k].output = {phase.re * gain, phase.im * gain};
    carry = {phase, gain};
}

// Bin k of every chain, written out one after the other.
template <typename V, bool Lower, bool Far, bool UpperNear, bool UpperFar, bool UpperFromLower,
          int... C>
[[gnu::always_inline]] inline void refineBins(const KernelData* d, int k, int reach,
                                              RefineCarry* carry, std::integer_sequence<int, C...>)
{
    (refineBin<V, Lower, Far, UpperNear, UpperFar, UpperFromLower>(d[C], k, reach, carry[C]), ...);
}

// The refinement of bins [begin, end) of Chains independent sets of arrays (one per engine,
// all of the same size), bin by bin in step. Each chain alone is bound by the latency of its
// division and square root; side by side they overlap. Before each group of V::width bins,
// ahead[c](end of the group) may prepare the bins that chain c's group reads.
template <typename V, bool Lower, bool Far, bool UpperNear, bool UpperFar, int Chains,
          bool UpperFromLower, typename Ahead>
void refineSpan(const KernelData* d, int begin, int end, RefineCarry* carry, Ahead* ahead)
{
    const int reach = d[0].reach;
    RefineCarry local[Chains];
    for (int c = 0; c < Chains; ++c)
        local[c] = carry[c];
    for (int group = begin; group < end; group += V::width) {
        const int groupEnd = std::min(end, group + V::width);
        for (int c = 0; c < Chains; ++c)
            ahead[c](groupEnd);
        for (int k = group; k < groupEnd; ++k)
            refineBins<V, Lower, Far, UpperNear, UpperFar, UpperFromLower>(
                d, k, reach, local, std::make_integer_sequence<int, Chains>{});
    }
    for (int c = 0; c < Chains; ++c)
        carry[c] = local[c];
}

struct NothingAhead {
    void operator()(int) const {}
};

template <typename V, bool Lower, bool Far, bool UpperNear, bool UpperFar>
void refineRun(const KernelData& d, int begin, int end, RefineCarry& carry)
{
    NothingAhead ahead;
    refineSpan<V, Lower, Far, UpperNear, UpperFar, 1, false>(&d, begin, end, &carry, &ahead);
}

// The refinement of one run of bins in the one-sweep path, whose upper twists are the lower
// ones of the bins above.
template <typename V, int Chains, typename Ahead, int... Kinds>
void refineKind(int kind, const KernelData* d, int begin, int end, RefineCarry* carry, Ahead* ahead,
                std::integer_sequence<int, Kinds...>)
{
    ((kind == Kinds ? refineSpan<V, (Kinds & 8) != 0, (Kinds & 4) != 0, (Kinds & 2) != 0,
                                 (Kinds & 1) != 0, Chains, true>(d, begin, end, carry, ahead)
                    : void()),
     ...);
}

// The estimate and twists of the bins a refinement group reads (up to reach bins above it),
// computed just before it: they do not depend on the chain, so they run in its shadow. Every
// bin still takes the operations of the separate stages (vector groups from bin 0, the
// remainder one by one), so the results are the same bit for bit.
template <typename V> class RefinementAhead {
  public:
    RefinementAhead() = default;
    RefinementAhead(const KernelData& d, float step)
        : d_(&d), step_(step), farStep_(static_cast<float>(d.reach) * step),
          wholeEnd_(d.binCount - d.binCount % V::width)
    {
    }

    void operator()(int end)
    {
        const KernelData& d = *d_;
        const int need = std::min(d.binCount, end + d.reach);
        for (; ready_ < need && ready_ < wholeEnd_; ready_ += V::width)
            estimateAndTwistLanes<V>(d, ready_, step_, farStep_);
        for (; ready_ < need; ++ready_)
            estimateAndTwistLanes<simd::Scalar>(d, ready_, step_, farStep_);
    }

  private:
    const KernelData* d_ = nullptr;
    float step_ = 0.0f;
    float farStep_ = 0.0f;
    int wholeEnd_ = 0;
    int ready_ = 0;
};

// estimate, measureTwists and the refinement of Chains engines' bins in one sweep; all have
// the same binCount and reach.
template <typename V, int Chains>
void estimateAndRefineChains(const KernelData* d, const float* steps)
{
    RefinementAhead<V> ahead[Chains];
    RefineCarry carry[Chains];
    for (int c = 0; c < Chains; ++c)
        ahead[c] = RefinementAhead<V>(d[c], steps[c]);
    forEachNeighbourRun(d[0].binCount, d[0].reach, [&](int begin, int end, int kind) {
        refineKind<V, Chains>(kind, d, begin, end, carry, ahead,
                              std::make_integer_sequence<int, 16>{});
    });
}

template <typename V> void estimateAndRefine(const KernelData& d, float step)
{
    estimateAndRefineChains<V, 1>(&d, &step);
}

template <typename V>
void estimateAndRefineTogether(const KernelData* d, const float* steps, int count)
{
    for (int first = 0; first < count;) {
        const int left = count - first;
        if (left >= 3) {
            estimateAndRefineChains<V, 3>(d + first, steps + first);
            first += 3;
        } else if (left == 2) {
            estimateAndRefineChains<V, 2>(d + first, steps + first);
            first += 2;
        } else {
            estimateAndRefineChains<V, 1>(d + first, steps + first);
            first += 1;
        }
    }
}

template <typename V, int Kind> constexpr auto refineRunOf()
{
    return &refineRun<V, (Kind & 8) != 0, (Kind & 4) != 0, (Kind & 2) != 0, (Kind & 1) != 0>;
}

template <typename V, int... Kinds>
constexpr SpectralKernels makeKernels(InstructionSet set, std::integer_sequence<int, Kinds...>)
{
    SpectralKernels kernels;
    kernels.set = set;
    kernels.estimate = &estimate<V>;
    kernels.measureTwists = &measureTwists<V>;
    kernels.estimateAndRefine = &estimateAndRefine<V>;
    kernels.estimateAndRefineTogether = &estimateAndRefineTogether<V>;
    const RefineRun runs[] = {refineRunOf<V, Kinds>()...};
    for (int i = 0; i < 16; ++i)
        kernels.refineRun[i] = runs[i];
    return kernels;
}

template <typename V> constexpr SpectralKernels makeKernels(InstructionSet set)
{
    return makeKernels<V>(set, std::make_integer_sequence<int, 16>{});
}

} // namespace
} // namespace glimmerhorn
