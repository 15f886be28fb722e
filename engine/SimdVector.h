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
    // p[i * stride] and p[i * stride + 1] of every lane, and the reverse.
    static void pairs(const float* p, int, Scalar& a, Scalar& b)
    {
        a = {p[0]};
        b = {p[1]};
    }
    static void storePairs(float* p, int, Scalar a, Scalar b)
    {
        p[0] = a.v;
        p[1] = b.v;
    }
    // a0 b0 c0 a1 b1 c1 ... at p, and the reverse.
    static void triples(const float* p, Scalar& a, Scalar& b, Scalar& c)
    {
        a = {p[0]};
        b = {p[1]};
        c = {p[2]};
    }
    static void storeTriples(float* p, Scalar a, Scalar b, Scalar c)
    {
        p[0] = a.v;
        p[1] = b.v;
        p[2] = c.v;
    }
    // Four consecutive floats at base + offset[i], one vector per float.
    static void rows(const float* base, const unsigned* offset, Scalar& a, Scalar& b, Scalar& c,
                     Scalar& d)
    {
        const float* row = base + offset[0];
        a = {row[0]};
        b = {row[1]};
        c = {row[2]};
        d = {row[3]};
    }
    // re0 im0 re1 im1 ... at p, and the reverse.
    static void interleaved(const float* p, Scalar& re, Scalar& im)
    {
        re = {p[0]};
        im = {p[1]};
    }
    static void storeInterleaved(float* p, Scalar re, Scalar im)
    {
        p[0] = re.v;
        p[1] = im.v;
    }
    // Clips bin to (-1, outside), anything else (NaN included) to outside, and splits it
    // into floor(bin) and the fraction. Stores (floor(bin) + 1) * stride in offset: where the
    // record of that bin starts in records of stride floats, counted from one below bin 0.
    static Scalar positions(Scalar bin, float outside, int stride, unsigned* offset)
    {
        const float p = bin.v > -1.0f && bin.v < outside ? bin.v : outside;
        int lo = static_cast<int>(p);
        lo -= static_cast<float>(lo) > p ? 1 : 0;
        offset[0] = static_cast<unsigned>((lo + 1) * stride);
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
    // Two floats of a lane at once; a0 b0 a1 b1 in a register, then apart.
    static void pairs(const float* p, int stride, Sse2& a, Sse2& b)
    {
        const __m128 low = _mm_loadh_pi(loadPair(p), reinterpret_cast<const __m64*>(p + stride));
        const __m128 high =
            _mm_loadh_pi(loadPair(p + 2 * stride), reinterpret_cast<const __m64*>(p + 3 * stride));
        a = {_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))};
        b = {_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))};
    }
    static void storePairs(float* p, int stride, Sse2 a, Sse2 b)
    {
        const __m128 low = _mm_unpacklo_ps(a.v, b.v);
        const __m128 high = _mm_unpackhi_ps(a.v, b.v);
        _mm_storel_pi(reinterpret_cast<__m64*>(p), low);
        _mm_storeh_pi(reinterpret_cast<__m64*>(p + stride), low);
        _mm_storel_pi(reinterpret_cast<__m64*>(p + 2 * stride), high);
        _mm_storeh_pi(reinterpret_cast<__m64*>(p + 3 * stride), high);
    }
    // x y z = a0 b0 c0 a1 | b1 c1 a2 b2 | c2 a3 b3 c3.
    static void triples(const float* p, Sse2& a, Sse2& b, Sse2& c)
    {
        const __m128 x = _mm_loadu_ps(p);
        const __m128 y = _mm_loadu_ps(p + 4);
        const __m128 z = _mm_loadu_ps(p + 8);
        const __m128 xy = _mm_shuffle_ps(x, y, _MM_SHUFFLE(0, 0, 1, 1)); // b0 b0 b1 b1
        const __m128 yz = _mm_shuffle_ps(y, z, _MM_SHUFFLE(2, 2, 3, 3)); // b2 b2 b3 b3
        a = {_mm_shuffle_ps(x, _mm_shuffle_ps(y, z, _MM_SHUFFLE(1, 1, 2, 2)),
                            _MM_SHUFFLE(2, 0, 3, 0))};
        b = {_mm_shuffle_ps(xy, yz, _MM_SHUFFLE(2, 0, 2, 0))};
        c = {_mm_shuffle_ps(_mm_shuffle_ps(x, y, _MM_SHUFFLE(1, 1, 2, 2)), z,
                            _MM_SHUFFLE(3, 0, 2, 0))};
    }
    static void storeTriples(float* p, Sse2 a, Sse2 b, Sse2 c)
    {
        const __m128 low = _mm_unpacklo_ps(a.v, b.v);                          // a0 b0 a1 b1
        const __m128 high = _mm_unpackhi_ps(a.v, b.v);                         // a2 b2 a3 b3
        const __m128 ca = _mm_shuffle_ps(c.v, low, _MM_SHUFFLE(2, 2, 0, 0));   // c0 c0 a1 a1
        const __m128 bc = _mm_shuffle_ps(low, c.v, _MM_SHUFFLE(1, 1, 3, 3));   // b1 b1 c1 c1
        const __m128 cab = _mm_shuffle_ps(c.v, high, _MM_SHUFFLE(3, 2, 3, 2)); // c2 c3 a3 b3
        _mm_storeu_ps(p, _mm_shuffle_ps(low, ca, _MM_SHUFFLE(2, 0, 1, 0)));
        _mm_storeu_ps(p + 4, _mm_shuffle_ps(bc, high, _MM_SHUFFLE(1, 0, 2, 1)));
        _mm_storeu_ps(p + 8, _mm_shuffle_ps(cab, cab, _MM_SHUFFLE(1, 3, 2, 0)));
    }
    static void rows(const float* base, const unsigned* offset, Sse2& a, Sse2& b, Sse2& c, Sse2& d)
    {
        __m128 r0 = _mm_loadu_ps(base + offset[0]);
        __m128 r1 = _mm_loadu_ps(base + offset[1]);
        __m128 r2 = _mm_loadu_ps(base + offset[2]);
        __m128 r3 = _mm_loadu_ps(base + offset[3]);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        a = {r0};
        b = {r1};
        c = {r2};
        d = {r3};
    }
    static void interleaved(const float* p, Sse2& re, Sse2& im)
    {
        const __m128 low = _mm_loadu_ps(p);
        const __m128 high = _mm_loadu_ps(p + 4);
        re = {_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))};
        im = {_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))};
    }
    static void storeInterleaved(float* p, Sse2 re, Sse2 im)
    {
        _mm_storeu_ps(p, _mm_unpacklo_ps(re.v, im.v));
        _mm_storeu_ps(p + 4, _mm_unpackhi_ps(re.v, im.v));
    }
    // The offsets from the floor as a float: integers this small multiply exactly.
    static Sse2 positions(Sse2 bin, float outside, int stride, unsigned* offset)
    {
        const __m128 top = _mm_set1_ps(outside);
        const __m128 inside =
            _mm_and_ps(_mm_cmpgt_ps(bin.v, _mm_set1_ps(-1.0f)), _mm_cmplt_ps(bin.v, top));
        const __m128 p = _mm_or_ps(_mm_and_ps(inside, bin.v), _mm_andnot_ps(inside, top));
        __m128i lo = _mm_cvttps_epi32(p);
        lo = _mm_add_epi32(lo, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(lo), p)));
        const __m128 low = _mm_cvtepi32_ps(lo);
        const __m128 step = _mm_set1_ps(static_cast<float>(stride));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(offset),
                         _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(low, _mm_set1_ps(1.0f)), step)));
        return {_mm_sub_ps(p, low)};
    }
    // Two floats at p in the low half, zeros above.
    static __m128 loadPair(const float* p)
    {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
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

    // Indexed rows are loaded one by one: measured faster here than the gather instructions,
    // which are slow on several processors of this kind.

    static Avx2Fma broadcast(float x) { return {_mm256_set1_ps(x)}; }
    // Lanes i and i + 1 share one 8-byte load; lanes 0 1 | 4 5 and 2 3 | 6 7 then come apart
    // with one shuffle per float.
    static void pairs(const float* p, int stride, Avx2Fma& a, Avx2Fma& b)
    {
        auto two = [&](int i) {
            return _mm_loadh_pi(loadPair(p + i * stride),
                                reinterpret_cast<const __m64*>(p + (i + 1) * stride));
        };
        const __m256 low = _mm256_insertf128_ps(_mm256_castps128_ps256(two(0)), two(4), 1);
        const __m256 high = _mm256_insertf128_ps(_mm256_castps128_ps256(two(2)), two(6), 1);
        a = {_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))};
        b = {_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))};
    }
    static void storePairs(float* p, int stride, Avx2Fma a, Avx2Fma b)
    {
        const __m256 low = _mm256_unpacklo_ps(a.v, b.v);  // lanes 0 1 | 4 5
        const __m256 high = _mm256_unpackhi_ps(a.v, b.v); // lanes 2 3 | 6 7
        auto put = [&](int i, __m128 two) {
            _mm_storel_pi(reinterpret_cast<__m64*>(p + i * stride), two);
            _mm_storeh_pi(reinterpret_cast<__m64*>(p + (i + 1) * stride), two);
        };
        put(0, _mm256_castps256_ps128(low));
        put(2, _mm256_castps256_ps128(high));
        put(4, _mm256_extractf128_ps(low, 1));
        put(6, _mm256_extractf128_ps(high, 1));
    }
    // The 24 floats as three loads; each float takes its lanes from all three by a blend and
    // puts them in order by one permutation. The stores reverse it.
    static void triples(const float* p, Avx2Fma& a, Avx2Fma& b, Avx2Fma& c)
    {
        const __m256 x = _mm256_loadu_ps(p);
        const __m256 y = _mm256_loadu_ps(p + 8);
        const __m256 z = _mm256_loadu_ps(p + 16);
        a = {_mm256_permutevar8x32_ps(_mm256_blend_ps(_mm256_blend_ps(x, y, 0x92), z, 0x24),
                                      _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5))};
        b = {_mm256_permutevar8x32_ps(_mm256_blend_ps(_mm256_blend_ps(x, y, 0x24), z, 0x49),
                                      _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6))};
        c = {_mm256_permutevar8x32_ps(_mm256_blend_ps(_mm256_blend_ps(x, y, 0x49), z, 0x92),
                                      _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7))};
    }
    static void storeTriples(float* p, Avx2Fma a, Avx2Fma b, Avx2Fma c)
    {
        // Float j of the 24 is float j % 3 of lane j / 3.
        auto part = [&](__m256i lane, int fromB, int fromC) {
            return _mm256_blend_ps(_mm256_blend_ps(_mm256_permutevar8x32_ps(a.v, lane),
                                                   _mm256_permutevar8x32_ps(b.v, lane), fromB),
                                   _mm256_permutevar8x32_ps(c.v, lane), fromC);
        };
        _mm256_storeu_ps(p, part(_mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2), 0x92, 0x24));
        _mm256_storeu_ps(p + 8, part(_mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5), 0x24, 0x49));
        _mm256_storeu_ps(p + 16, part(_mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7), 0x49, 0x92));
    }
    // Rows i and i + 4 share a register, one per 128-bit half; the transposition of four
    // rows then runs in both halves at once and leaves the lanes in row order.
    static void rows(const float* base, const unsigned* offset, Avx2Fma& a, Avx2Fma& b, Avx2Fma& c,
                     Avx2Fma& d)
    {
        auto pair = [&](int i) {
            return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(base + offset[i])),
                                        _mm_loadu_ps(base + offset[i + 4]), 1);
        };
        const __m256 r0 = pair(0), r1 = pair(1), r2 = pair(2), r3 = pair(3);
        const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3);
        const __m256 t2 = _mm256_unpackhi_ps(r0, r1), t3 = _mm256_unpackhi_ps(r2, r3);
        a = {_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0))};
        b = {_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2))};
        c = {_mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0))};
        d = {_mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2))};
    }
    // Lanes 0 1 4 5 | 2 3 6 7 after one shuffle; the permutation swaps the middle quarters.
    static void interleaved(const float* p, Avx2Fma& re, Avx2Fma& im)
    {
        const __m256 low = _mm256_loadu_ps(p);
        const __m256 high = _mm256_loadu_ps(p + 8);
        auto order = [](__m256 v) {
            return _mm256_castpd_ps(
                _mm256_permute4x64_pd(_mm256_castps_pd(v), _MM_SHUFFLE(3, 1, 2, 0)));
        };
        re = {order(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)))};
        im = {order(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)))};
    }
    static void storeInterleaved(float* p, Avx2Fma re, Avx2Fma im)
    {
        const __m256 low = _mm256_unpacklo_ps(re.v, im.v);  // lanes 0 1 | 4 5
        const __m256 high = _mm256_unpackhi_ps(re.v, im.v); // lanes 2 3 | 6 7
        _mm256_storeu_ps(p, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }
    // floor() rounds exactly, and so do the integer-valued multiply-add and conversion.
    static Avx2Fma positions(Avx2Fma bin, float outside, int stride, unsigned* offset)
    {
        const __m256 top = _mm256_set1_ps(outside);
        const __m256 inside = _mm256_and_ps(_mm256_cmp_ps(bin.v, _mm256_set1_ps(-1.0f), _CMP_GT_OQ),
                                            _mm256_cmp_ps(bin.v, top, _CMP_LT_OQ));
        const __m256 p = _mm256_blendv_ps(top, bin.v, inside);
        const __m256 lo = _mm256_floor_ps(p);
        const __m256 step = _mm256_set1_ps(static_cast<float>(stride));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(offset),
                            _mm256_cvttps_epi32(_mm256_fmadd_ps(lo, step, step)));
        return {_mm256_sub_ps(p, lo)};
    }
    static __m128 loadPair(const float* p)
    {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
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
