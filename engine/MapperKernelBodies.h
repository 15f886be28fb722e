// Bodies of the spectral mapper's per-bin stages around the estimate (phase advance, energy,
// bin map), one version per instruction set, all with the same operations on every bin so that
// each set gives the same bits. Included only by the translation units that build the kernel
// tables; internal linkage, so that the copies for different sets never meet at link time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/MapperKernels.h"
#include "engine/SimdVector.h"

namespace glimmerhorn {
namespace {

// Consecutive floats as lanes, and back.
template <typename V> struct Contiguous;
template <> struct Contiguous<simd::Scalar> {
    static simd::Scalar load(const float* p) { return {*p}; }
    static void store(float* p, simd::Scalar x) { *p = x.v; }
};
#if defined(__SSE2__)
template <> struct Contiguous<simd::Sse2> {
    static simd::Sse2 load(const float* p) { return {_mm_loadu_ps(p)}; }
    static void store(float* p, simd::Sse2 x) { _mm_storeu_ps(p, x.v); }
};
#endif
#if defined(__AVX2__) && defined(__FMA__)
template <> struct Contiguous<simd::Avx2Fma> {
    static simd::Avx2Fma load(const float* p) { return {_mm256_loadu_ps(p)}; }
    static void store(float* p, simd::Avx2Fma x) { _mm256_storeu_ps(p, x.v); }
};
#endif
template <typename V> V loadLanes(const float* p)
{
    return Contiguous<V>::load(p);
}
template <typename V> void storeLanes(float* p, V x)
{
    Contiguous<V>::store(p, x);
}

// Lane i holds bin k + i.
template <typename V> V binLanes(int k)
{
    static constexpr float ascending[8] = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f};
    static_assert(V::width <= 8);
    return V::broadcast(static_cast<float>(k)) + loadLanes<V>(ascending);
}

// A whole-numbered bin position as an index clipped to [0, limit]; safe for any float.
int clampedIndex(float wholeBin, int limit)
{
    if (!(wholeBin > 0.0f))
        return 0;
    return wholeBin < static_cast<float>(limit) ? static_cast<int>(wholeBin) : limit;
}

// Bins [begin, end) read the input at a constant offset.
template <typename V> void mapAtOffset(BinMapEntry* map, int begin, int end, float offset)
{
    int k = begin;
    for (; k + V::width <= end; k += V::width)
        V::storeInterleaved(&map[k].sourceBin, binLanes<V>(k) + V::broadcast(offset),
                            V::broadcast(1.0f));
    for (; k < end; ++k)
        map[k] = {static_cast<float>(k) + offset, 1.0f};
}

// Bins k .. k + width - 1 between two peaks, from their range's constants: the offset blends
// by a cubic smoothstep.
template <typename V> void mapBetweenPeaks(const RangeConstants::Arrays& r, BinMapEntry* map, int k)
{
    const V bin = binLanes<V>(k);
    const V change = loadLanes<V>(r.change + k);
    const V length = loadLanes<V>(r.length + k);
    const V t = (bin - loadLanes<V>(r.from + k)) / length;
    const V curve = V::broadcast(3.0f) - V::broadcast(2.0f) * t;
    const V source = (bin + loadLanes<V>(r.offset + k)) + change * t * t * curve;
    const V bend = V::broadcast(6.0f) * t * (V::broadcast(1.0f) - t);
    const V slope = V::broadcast(1.0f) + bend * change / length;
    V::storeInterleaved(&map[k].sourceBin, source, slope);
}

// The constants of range p, between peaks p and p + 1.
void rangeConstantsOf(const SpectralPeak* peaks, int p, int binCount, const RangeConstants& r)
{
    const SpectralPeak& a = peaks[p];
    const SpectralPeak& b = peaks[p + 1];
    const float offsetA = a.inputBin - a.outputBin;
    r.perRange.from[p] = a.outputBin;
    r.perRange.offset[p] = offsetA;
    r.perRange.change[p] = (b.inputBin - b.outputBin) - offsetA;
    r.perRange.length[p] = b.outputBin - a.outputBin;
    r.end[p] = clampedIndex(std::ceil(b.outputBin), binCount);
}

#if defined(__AVX2__) && defined(__FMA__)
// The same for eight ranges at a time, as long as there are eight; returns the next range.
int rangeConstantsAvx2(const SpectralPeak* peaks, int ranges, int binCount, const RangeConstants& r)
{
    int p = 0;
    for (; p + 8 <= ranges; p += 8) {
        // Eight peaks' inputs and outputs apart, in order.
        auto split = [](const float* at, __m256& input, __m256& output) {
            const __m256 low = _mm256_loadu_ps(at);
            const __m256 high = _mm256_loadu_ps(at + 8);
            const auto ordered = [](__m256 x) {
                return _mm256_castpd_ps(
                    _mm256_permute4x64_pd(_mm256_castps_pd(x), _MM_SHUFFLE(3, 1, 2, 0)));
            };
            input = ordered(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
            output = ordered(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
        };
        __m256 inA, outA, inB, outB;
        split(&peaks[p].inputBin, inA, outA);
        split(&peaks[p + 1].inputBin, inB, outB);
        const __m256 offsetA = _mm256_sub_ps(inA, outA);
        _mm256_storeu_ps(r.perRange.from + p, outA);
        _mm256_storeu_ps(r.perRange.offset + p, offsetA);
        _mm256_storeu_ps(r.perRange.change + p, _mm256_sub_ps(_mm256_sub_ps(inB, outB), offsetA));
        _mm256_storeu_ps(r.perRange.length + p, _mm256_sub_ps(outB, outA));
        // clampedIndex(): the maximum with 0 takes 0 for NaN, then at most binCount.
        const __m256 whole = _mm256_round_ps(outB, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
        const __m256 clipped = _mm256_min_ps(_mm256_max_ps(whole, _mm256_setzero_ps()),
                                             _mm256_set1_ps(static_cast<float>(binCount)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.end + p), _mm256_cvttps_epi32(clipped));
    }
    return p;
}
#endif

// Near a peak an output bin reads the input at that peak's offset; between peaks the offset
// blends by a cubic smoothstep. Later ranges overwrite earlier ones where they touch. Peaks
// are a few bins apart, so each range's constants are first copied to its bins (a whole
// vector at a time, reaching past the range's end: the next range rewrites those), and then
// all bins between the peaks are mapped in one vector loop.
template <typename V>
void mapBins(const SpectralPeak* peaks, int peakCount, int binCount, const RangeConstants& ranges,
             BinMapEntry* map)
{
    const RangeConstants r = ranges; // held in registers: vector stores may alias anything
    const SpectralPeak& first = peaks[0];
    const int firstEnd = clampedIndex(std::ceil(first.outputBin), binCount);
    mapAtOffset<V>(map, 0, firstEnd, first.inputBin - first.outputBin);

    const int rangeCount = peakCount - 1;
    int p = 0;
#if defined(__AVX2__) && defined(__FMA__)
    if constexpr (V::width >= 8)
        p = rangeConstantsAvx2(peaks, rangeCount, binCount, r);
#endif
    for (; p < rangeCount; ++p)
        rangeConstantsOf(peaks, p, binCount, r);

    int begin = firstEnd; // each range starts where the one below ended
    int lowest = firstEnd;
    int highest = firstEnd;
    for (p = 0; p < rangeCount; ++p) {
        const int end = r.end[p];
        for (int k = begin; k < end; k += V::width) {
            storeLanes(r.perBin.from + k, V::broadcast(r.perRange.from[p]));
            storeLanes(r.perBin.offset + k, V::broadcast(r.perRange.offset[p]));
            storeLanes(r.perBin.change + k, V::broadcast(r.perRange.change[p]));
            storeLanes(r.perBin.length + k, V::broadcast(r.perRange.length[p]));
        }
        begin = end;
        lowest = std::min(lowest, end);
        highest = std::max(highest, end);
    }
    int k = lowest;
    for (; k + V::width <= highest; k += V::width)
        mapBetweenPeaks<V>(r.perBin, map, k);
    for (; k < highest; ++k)
        mapBetweenPeaks<simd::Scalar>(r.perBin, map, k);

    const SpectralPeak& last = peaks[peakCount - 1];
    // Truncation toward zero, so a fractional last peak also rewrites the bin below it.
    mapAtOffset<V>(map, clampedIndex(std::trunc(last.outputBin), binCount), binCount,
                   last.inputBin - last.outputBin);
}

// The plain forms: a complex product per value, a squared magnitude per bin.
void advancePhasesFrom(BinState* b, const Complex* factor, int k, int binCount)
{
    for (; k < binCount; ++k) {
        b[k].previousInput *= factor[k];
        b[k].output *= factor[k];
    }
}

void measureEnergyFrom(BinState* b, float* energy, float* smoothed, int k, int binCount)
{
    for (; k < binCount; ++k) {
        BinState& bin = b[k];
        bin.power = norm(bin.input);
        energy[k] = bin.power;
        smoothed[k] = bin.power;
    }
}

#if defined(__SSE2__)
// previousInput and output lie next to each other: both turn by the same factor in one
// register, with the operations of the complex product (a negated product added equals the
// product subtracted), so the result is the same.
static_assert(offsetof(BinState, output) == offsetof(BinState, previousInput) + 8);

int advancePhasesSse2(BinState* b, const Complex* factor, int k, int binCount)
{
    const __m128 negateRe = _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f);
    for (; k < binCount; ++k) {
        float* p = &b[k].previousInput.re;
        const __m128 x = _mm_loadu_ps(p);
        const __m128 swapped = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1));
        const __m128 re = _mm_set1_ps(factor[k].re);
        const __m128 im = _mm_set1_ps(factor[k].im);
        _mm_storeu_ps(p,
                      _mm_add_ps(_mm_mul_ps(x, re), _mm_xor_ps(_mm_mul_ps(swapped, im), negateRe)));
    }
    return k;
}

// Four bins at a time, the same products and sum; the two energy arrays take whole vectors.
int measureEnergySse2(BinState* b, float* energy, float* smoothed, int k, int binCount)
{
    for (; k + 4 <= binCount; k += 4) {
        const auto pair = [&](int i) {
            // The records are only 4-byte aligned: an unaligned 8-byte load.
            return _mm_castsi128_ps(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&b[k + i].input)));
        };
        const __m128 low = _mm_movelh_ps(pair(0), pair(1));  // re0 im0 re1 im1
        const __m128 high = _mm_movelh_ps(pair(2), pair(3)); // re2 im2 re3 im3
        const __m128 re = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 power = _mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im));
        _mm_storeu_ps(energy + k, power);
        _mm_storeu_ps(smoothed + k, power);
        alignas(16) float p[4];
        _mm_store_ps(p, power);
        for (int i = 0; i < 4; ++i)
            b[k + i].power = p[i];
    }
    return k;
}
#endif

#if defined(__AVX2__) && defined(__FMA__)
// Two bins per step, as advancePhasesSse2(): each 128-bit half holds one bin's two values.
int advancePhasesAvx2(BinState* b, const Complex* factor, int k, int binCount)
{
    const __m256 negateRe = _mm256_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f);
    const __m256i reLanes = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2);
    const __m256i imLanes = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
    for (; k + 2 <= binCount; k += 2) {
        float* p0 = &b[k].previousInput.re;
        float* p1 = &b[k + 1].previousInput.re;
        const __m256 x =
            _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p0)), _mm_loadu_ps(p1), 1);
        const __m256 swapped = _mm256_permute_ps(x, _MM_SHUFFLE(2, 3, 0, 1));
        const __m256 factors = _mm256_castps128_ps256(_mm_loadu_ps(&factor[k].re));
        const __m256 re = _mm256_permutevar8x32_ps(factors, reLanes);
        const __m256 im = _mm256_permutevar8x32_ps(factors, imLanes);
        const __m256 turned = _mm256_add_ps(_mm256_mul_ps(x, re),
                                            _mm256_xor_ps(_mm256_mul_ps(swapped, im), negateRe));
        _mm_storeu_ps(p0, _mm256_castps256_ps128(turned));
        _mm_storeu_ps(p1, _mm256_extractf128_ps(turned, 1));
    }
    return k;
}

// Eight bins at a time, as measureEnergySse2().
int measureEnergyAvx2(BinState* b, float* energy, float* smoothed, int k, int binCount)
{
    for (; k + 8 <= binCount; k += 8) {
        const auto pair = [&](int i) { // re_i im_i re_i+1 im_i+1
            const __m128 low = _mm_castsi128_ps(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&b[k + i].input)));
            return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(&b[k + i + 1].input));
        };
        const __m256 low = _mm256_insertf128_ps(_mm256_castps128_ps256(pair(0)), pair(4), 1);
        const __m256 high = _mm256_insertf128_ps(_mm256_castps128_ps256(pair(2)), pair(6), 1);
        const __m256 re = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 im = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
        const __m256 power = _mm256_add_ps(_mm256_mul_ps(re, re), _mm256_mul_ps(im, im));
        _mm256_storeu_ps(energy + k, power);
        _mm256_storeu_ps(smoothed + k, power);
        float p[8]; // no 32-byte alignment: the Windows stack does not keep it
        _mm256_storeu_ps(p, power);
        for (int i = 0; i < 8; ++i)
            b[k + i].power = p[i];
    }
    return k;
}
#endif

#if defined(__AVX2__) && defined(__FMA__)
// The run sums are chains from bin to bin (an addition, then a mask that clears them after
// a run); one chain runs four times as long as the other work of a bin. So the bins are cut
// into four segments, each starting after a bin that is not above, and the four are summed
// side by side in one register with the same operations. The sums after every step are kept,
// and those at the end of a run are read out afterwards.
int scanPeaksAvx2(const float* energy, const float* smoothed, int binCount,
                  const PeakScanScratch& scratch, SpectralPeak* sums)
{
    std::uint64_t* bits = scratch.aboveBits;
    const int words = binCount / 64 + 1; // one more bit, never set, ends a run at the top
    for (int w = 0; w < words; ++w) {
        std::uint64_t word = 0;
        for (int j = 0; j < 64 && w * 64 + j < binCount; j += 8) {
            const int k = w * 64 + j;
            const __m256 above = _mm256_cmp_ps(_mm256_loadu_ps(energy + k),
                                               _mm256_loadu_ps(smoothed + k), _CMP_GT_OQ);
            std::uint64_t byte = static_cast<std::uint64_t>(_mm256_movemask_ps(above));
            if (binCount - k < 8)
                byte &= (std::uint64_t{1} << (binCount - k)) - 1;
            word |= byte << j;
        }
        bits[w] = word;
    }
    bits[words] = 0;
    auto isAbove = [&](int k) { return (bits[k >> 6] >> (k & 63) & 1) != 0; };

    constexpr int segments = 4;
    int start[segments + 1];
    start[0] = 0;
    for (int j = 1; j < segments; ++j) {
        int k = std::max(start[j - 1], j * binCount / segments);
        while (k < binCount && k > 0 && isAbove(k - 1))
            ++k;
        start[j] = k;
    }
    start[segments] = binCount;
    int longest = 0;
    for (int j = 0; j < segments; ++j)
        longest = std::max(longest, start[j + 1] - start[j]);
    // A run that reaches the end of its segment is read one step later.
    const int steps = (longest + 1 + 7) / 8 * 8;

    const __m256 zero = _mm256_setzero_ps();
    const __m256i ascending = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    float* history = scratch.history;
    __m256 run = zero;
    for (int i = 0; i < steps; i += 8) {
        // Lanes 2j, 2j + 1 of step t: {k energy, energy} of segment j's bin i + t where it is
        // above, else zeros.
        __m256 low[segments], high[segments];
        for (int j = 0; j < segments; ++j) {
            const int k = std::min(start[j] + i, binCount);
            const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(start[j] + i), ascending);
            const __m256 e = _mm256_loadu_ps(energy + k);
            const __m256 inside =
                _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(start[j + 1]), index));
            const __m256 above =
                _mm256_and_ps(_mm256_cmp_ps(e, _mm256_loadu_ps(smoothed + k), _CMP_GT_OQ), inside);
            const __m256 weighted =
                _mm256_and_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(index), e), above);
            const __m256 total = _mm256_and_ps(e, above);
            low[j] = _mm256_unpacklo_ps(weighted, total);  // bins 0 1 | 4 5
            high[j] = _mm256_unpackhi_ps(weighted, total); // bins 2 3 | 6 7
        }
        auto pairs = [](__m256 a, __m256 b, bool second) {
            const __m256d x = _mm256_castps_pd(a), y = _mm256_castps_pd(b);
            return _mm256_castpd_ps(second ? _mm256_unpackhi_pd(x, y) : _mm256_unpacklo_pd(x, y));
        };
        __m256 step[8];
        for (int t = 0; t < 4; ++t) { // steps t and t + 4
            const __m256* half = t % 2 == 0 ? low : high;
            const bool second = t >= 2;
            const __m256 ab = pairs(half[0], half[1], second); // segments 0 1 | 0 1
            const __m256 cd = pairs(half[2], half[3], second); // segments 2 3 | 2 3
            step[(t % 2) * 2 + (t / 2)] = _mm256_permute2f128_ps(ab, cd, 0x20);
            step[(t % 2) * 2 + (t / 2) + 4] = _mm256_permute2f128_ps(ab, cd, 0x31);
        }
        for (int t = 0; t < 8; ++t) {
            _mm256_storeu_ps(history + 8 * (i + t), run);
            // Above exactly where the energy is positive (it exceeds a smoothed energy >= 0).
            const __m256 above = _mm256_cmp_ps(_mm256_movehdup_ps(step[t]), zero, _CMP_GT_OQ);
            run = _mm256_and_ps(_mm256_add_ps(run, step[t]), above);
        }
    }

    // Runs end where a bin above is followed by one that is not.
    int count = 0;
    int segment = 0;
    std::uint64_t carry = 0;
    for (int w = 0; w <= words; ++w) {
        std::uint64_t ends = (bits[w] << 1 | carry) & ~bits[w];
        carry = bits[w] >> 63;
        while (ends != 0) {
            const int k = w * 64 + __builtin_ctzll(ends); // the bin after the run
            ends &= ends - 1;
            while (k > start[segment + 1])
                ++segment;
            const float* sum = history + 8 * (k - start[segment]) + 2 * segment;
            sums[count++] = {sum[0], sum[1]};
        }
    }
    return count;
}
#endif

template <typename V> void advancePhases(BinState* b, const Complex* factor, int binCount)
{
    int k = 0;
#if defined(__AVX2__) && defined(__FMA__)
    if constexpr (V::width >= 8)
        k = advancePhasesAvx2(b, factor, k, binCount);
#endif
#if defined(__SSE2__)
    if constexpr (V::width >= 4)
        k = advancePhasesSse2(b, factor, k, binCount);
#endif
    advancePhasesFrom(b, factor, k, binCount);
}

template <typename V> void measureEnergy(BinState* b, float* energy, float* smoothed, int binCount)
{
    int k = 0;
#if defined(__AVX2__) && defined(__FMA__)
    if constexpr (V::width >= 8)
        k = measureEnergyAvx2(b, energy, smoothed, k, binCount);
#endif
#if defined(__SSE2__)
    if constexpr (V::width >= 4)
        k = measureEnergySse2(b, energy, smoothed, k, binCount);
#endif
    measureEnergyFrom(b, energy, smoothed, k, binCount);
}

template <typename V> constexpr MapperKernels makeMapperKernels(InstructionSet set)
{
    MapperKernels kernels;
    kernels.set = set;
    kernels.advancePhases = &advancePhases<V>;
    kernels.measureEnergy = &measureEnergy<V>;
    kernels.mapBins = &mapBins<V>;
#if defined(__AVX2__) && defined(__FMA__)
    if constexpr (V::width >= 8)
        kernels.scanPeaks = &scanPeaksAvx2;
#endif
    return kernels;
}

} // namespace
} // namespace glimmerhorn
