// One register of float lanes for each instruction set the engine is built for, with the few
// operations its per-bin stages need, so that a stage is written once as a template and
// compiled for each set.
//
// mulAdd(a, b, c) = a b + c and mulSub(a, b, c) = a b - c round twice where the set has no
// fused multiply-add and once where it has. Everything else rounds as the plain operators.
// The wide set exists only in a translation unit compiled for it.
#pragma once

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>
#endif

namespace glimmerhorn::simd {

// Internal linkage: a translation unit built for a wider set must not lend its copies of these
// functions to the others at link time.
namespace {

// One lane: the reference arithmetic, and the tail of every vector loop.
struct Scalar {
    static constexpr int width = 1;
    float v;

    static Scalar broadcast(float x) { return {x}; }
    // p[i * stride] of every lane, and the reverse.
    static Scalar strided(const float* p, int) { return {*p}; }
    void storeStrided(float* p, int) const { *p = v; }
    // base[index[i] * stride] of every lane.
    static Scalar gather(const float* base, const int* index, int stride)
    {
        return {base[index[0] * stride]};
    }
    // Four consecutive floats at base + index[i] * stride, one vector per float.
    static void rows(const float* base, const int* index, int stride, Scalar& a, Scalar& b,
                     Scalar& c, Scalar& d)
    {
        const float* row = base + index[0] * stride;
        a = {row[0]};
        b = {row[1]};
        c = {row[2]};
        d = {row[3]};
    }
    // re0 im0 re1 im1 ... at p.
    static void storeInterleaved(float* p, Scalar re, Scalar im)
    {
        p[0] = re.v;
        p[1] = im.v;
    }
    // Clips bin to (-1, outside), anything else (NaN included) to outside, and splits it
    // into floor(bin), stored in index, and the fraction.
    static Scalar positions(Scalar bin, float outside, int* index)
    {
        const float p = bin.v > -1.0f && bin.v < outside ? bin.v : outside;
        int lo = static_cast<int>(p);
        lo -= static_cast<float>(lo) > p ? 1 : 0;
        index[0] = lo;
        return {p - static_cast<float>(lo)};
    }

    friend Scalar operator+(Scalar a, Scalar b) { return {a.v + b.v}; }
    friend Scalar operator-(Scalar a, Scalar b) { return {a.v - b.v}; }
    friend Scalar operator*(Scalar a, Scalar b) { return {a.v * b.v}; }
    friend Scalar operator/(Scalar a, Scalar b) { return {a.v / b.v}; }
    friend Scalar operator-(Scalar a) { return {-a.v}; }
    // a > b ? a : b, lane by lane (b where either is NaN).
    friend Scalar max(Scalar a, Scalar b) { return {a.v > b.v ? a.v : b.v}; }
    friend Scalar mulAdd(Scalar a, Scalar b, Scalar c) { return {a.v * b.v + c.v}; }
    friend Scalar mulSub(Scalar a, Scalar b, Scalar c) { return {a.v * b.v - c.v}; }
    static float mulAdd(float a, float b, float c) { return a * b + c; }
};

#if defined(__SSE2__)
struct Sse2 {
    static constexpr int width = 4;
    __m128 v;

    static Sse2 broadcast(float x) { return {_mm_set1_ps(x)}; }
    static Sse2 strided(const float* p, int stride)
    {
        return {_mm_setr_ps(p[0], p[stride], p[2 * stride], p[3 * stride])};
    }
    void storeStrided(float* p, int stride) const
    {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, v);
        for (int i = 0; i < 4; ++i)
            p[i * stride] = lanes[i];
    }
    static Sse2 gather(const float* base, const int* index, int stride)
    {
        return {_mm_setr_ps(base[index[0] * stride], base[index[1] * stride],
                            base[index[2] * stride], base[index[3] * stride])};
    }
    static void rows(const float* base, const int* index, int stride, Sse2& a, Sse2& b, Sse2& c,
                     Sse2& d)
    {
        __m128 r0 = _mm_loadu_ps(base + index[0] * stride);
        __m128 r1 = _mm_loadu_ps(base + index[1] * stride);
        __m128 r2 = _mm_loadu_ps(base + index[2] * stride);
        __m128 r3 = _mm_loadu_ps(base + index[3] * stride);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        a = {r0};
        b = {r1};
        c = {r2};
        d = {r3};
    }
    static void storeInterleaved(float* p, Sse2 re, Sse2 im)
    {
        _mm_storeu_ps(p, _mm_unpacklo_ps(re.v, im.v));
        _mm_storeu_ps(p + 4, _mm_unpackhi_ps(re.v, im.v));
    }
    static Sse2 positions(Sse2 bin, float outside, int* index)
    {
        const __m128 top = _mm_set1_ps(outside);
        const __m128 inside =
            _mm_and_ps(_mm_cmpgt_ps(bin.v, _mm_set1_ps(-1.0f)), _mm_cmplt_ps(bin.v, top));
        const __m128 p = _mm_or_ps(_mm_and_ps(inside, bin.v), _mm_andnot_ps(inside, top));
        __m128i lo = _mm_cvttps_epi32(p);
        lo = _mm_add_epi32(lo, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(lo), p)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(index), lo);
        return {_mm_sub_ps(p, _mm_cvtepi32_ps(lo))};
    }

    friend Sse2 operator+(Sse2 a, Sse2 b) { return {_mm_add_ps(a.v, b.v)}; }
    friend Sse2 operator-(Sse2 a, Sse2 b) { return {_mm_sub_ps(a.v, b.v)}; }
    friend Sse2 operator*(Sse2 a, Sse2 b) { return {_mm_mul_ps(a.v, b.v)}; }
    friend Sse2 operator/(Sse2 a, Sse2 b) { return {_mm_div_ps(a.v, b.v)}; }
    friend Sse2 operator-(Sse2 a) { return {_mm_sub_ps(_mm_setzero_ps(), a.v)}; }
    friend Sse2 max(Sse2 a, Sse2 b) { return {_mm_max_ps(a.v, b.v)}; }
    friend Sse2 mulAdd(Sse2 a, Sse2 b, Sse2 c) { return {_mm_add_ps(_mm_mul_ps(a.v, b.v), c.v)}; }
    friend Sse2 mulSub(Sse2 a, Sse2 b, Sse2 c) { return {_mm_sub_ps(_mm_mul_ps(a.v, b.v), c.v)}; }
    static float mulAdd(float a, float b, float c) { return a * b + c; }
};
#endif

#if defined(__AVX2__) && defined(__FMA__)
struct Avx2Fma {
    static constexpr int width = 8;
    __m256 v;

    // Strided and indexed lanes are loaded one by one: measured faster here than the gather
    // instructions, which are slow on several processors of this kind.

    static Avx2Fma broadcast(float x) { return {_mm256_set1_ps(x)}; }
    static Avx2Fma strided(const float* p, int stride)
    {
        return {_mm256_setr_ps(p[0], p[stride], p[2 * stride], p[3 * stride], p[4 * stride],
                               p[5 * stride], p[6 * stride], p[7 * stride])};
    }
    void storeStrided(float* p, int stride) const
    {
        float lanes[8]; // no 32-byte alignment: the Windows stack does not keep it
        _mm256_storeu_ps(lanes, v);
        for (int i = 0; i < 8; ++i)
            p[i * stride] = lanes[i];
    }
    static Avx2Fma gather(const float* base, const int* index, int stride)
    {
        auto at = [&](int i) { return base[index[i] * stride]; };
        return {_mm256_setr_ps(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7))};
    }
    // Rows i and i + 4 share a register, one per 128-bit half; the transposition of four
    // rows then runs in both halves at once and leaves the lanes in row order.
    static void rows(const float* base, const int* index, int stride, Avx2Fma& a, Avx2Fma& b,
                     Avx2Fma& c, Avx2Fma& d)
    {
        auto pair = [&](int i) {
            return _mm256_insertf128_ps(
                _mm256_castps128_ps256(_mm_loadu_ps(base + index[i] * stride)),
                _mm_loadu_ps(base + index[i + 4] * stride), 1);
        };
        const __m256 r0 = pair(0), r1 = pair(1), r2 = pair(2), r3 = pair(3);
        const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3);
        const __m256 t2 = _mm256_unpackhi_ps(r0, r1), t3 = _mm256_unpackhi_ps(r2, r3);
        a = {_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0))};
        b = {_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2))};
        c = {_mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0))};
        d = {_mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2))};
    }
    static void storeInterleaved(float* p, Avx2Fma re, Avx2Fma im)
    {
        const __m256 low = _mm256_unpacklo_ps(re.v, im.v);  // lanes 0 1 | 4 5
        const __m256 high = _mm256_unpackhi_ps(re.v, im.v); // lanes 2 3 | 6 7
        _mm256_storeu_ps(p, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }
    static Avx2Fma positions(Avx2Fma bin, float outside, int* index)
    {
        const __m256 top = _mm256_set1_ps(outside);
        const __m256 inside = _mm256_and_ps(_mm256_cmp_ps(bin.v, _mm256_set1_ps(-1.0f), _CMP_GT_OQ),
                                            _mm256_cmp_ps(bin.v, top, _CMP_LT_OQ));
        const __m256 p = _mm256_blendv_ps(top, bin.v, inside);
        __m256i lo = _mm256_cvttps_epi32(p);
        lo = _mm256_add_epi32(
            lo, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(lo), p, _CMP_GT_OQ)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(index), lo);
        return {_mm256_sub_ps(p, _mm256_cvtepi32_ps(lo))};
    }

    friend Avx2Fma operator+(Avx2Fma a, Avx2Fma b) { return {_mm256_add_ps(a.v, b.v)}; }
    friend Avx2Fma operator-(Avx2Fma a, Avx2Fma b) { return {_mm256_sub_ps(a.v, b.v)}; }
    friend Avx2Fma operator*(Avx2Fma a, Avx2Fma b) { return {_mm256_mul_ps(a.v, b.v)}; }
    friend Avx2Fma operator/(Avx2Fma a, Avx2Fma b) { return {_mm256_div_ps(a.v, b.v)}; }
    friend Avx2Fma operator-(Avx2Fma a) { return {_mm256_sub_ps(_mm256_setzero_ps(), a.v)}; }
    friend Avx2Fma max(Avx2Fma a, Avx2Fma b) { return {_mm256_max_ps(a.v, b.v)}; }
    friend Avx2Fma mulAdd(Avx2Fma a, Avx2Fma b, Avx2Fma c)
    {
        return {_mm256_fmadd_ps(a.v, b.v, c.v)};
    }
    friend Avx2Fma mulSub(Avx2Fma a, Avx2Fma b, Avx2Fma c)
    {
        return {_mm256_fmsub_ps(a.v, b.v, c.v)};
    }
    static float mulAdd(float a, float b, float c) { return std::fma(a, b, c); }
};
#endif

} // namespace
} // namespace glimmerhorn::simd
