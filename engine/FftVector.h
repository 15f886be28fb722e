// Float lanes for the transform passes. With SSE2 (every x86-64) an `F4` is one SSE register,
// and in a translation unit built with AVX2 an `F8` is one AVX register; elsewhere (or with
// GLIMMERHORN_FFT_PLAIN defined) the same templates run on plain floats. Every operation is
// lane by lane, so a wider type gives the same bits per element. Intrinsics rather than
// auto-vectorised loops: g++ 12 does not vectorise the butterfly columns at -O2 at all, and at -O3,
// even with restrict pointers, the transforms ran about half as fast; the stride-1 top pass and the
// reversed split need shuffles it won't emit. Unaligned loads and stores: callers may pass any
// float arrays.
#pragma once

#if defined(__SSE2__) && !defined(GLIMMERHORN_FFT_PLAIN)
#define GLIMMERHORN_FFT_SSE 1
#include <emmintrin.h>
#if defined(__AVX2__)
#define GLIMMERHORN_FFT_AVX2 1
#include <immintrin.h>
#endif
#endif

namespace glimmerhorn::fftvector {

// Internal linkage: a translation unit built for a wider set must not lend its copies of these
// functions to the others at link time.
namespace {

// A complex value (or four of them, one per lane) with its real and imaginary parts apart.
template <typename V> struct Cx {
    V re;
    V im;
};

template <typename V> inline Cx<V> operator+(Cx<V> a, Cx<V> b)
{
    return {a.re + b.re, a.im + b.im};
}

template <typename V> inline Cx<V> operator-(Cx<V> a, Cx<V> b)
{
    return {a.re - b.re, a.im - b.im};
}

// x * t in the forward direction, x * conj(t) in the inverse one.
template <bool Inverse, typename V> inline Cx<V> rotate(Cx<V> x, V tr, V ti)
{
    if constexpr (Inverse)
        return {x.re * tr + x.im * ti, x.im * tr - x.re * ti};
    else
        return {x.re * tr - x.im * ti, x.im * tr + x.re * ti};
}

// The radix-4 butterfly on already twiddled inputs, natural output order.
template <bool Inverse, typename V>
inline void butterfly4(Cx<V> x0, Cx<V> y1, Cx<V> y2, Cx<V> y3, Cx<V>& o0, Cx<V>& o1, Cx<V>& o2,
                       Cx<V>& o3)
{
    const Cx<V> a = x0 + y2;
    const Cx<V> b = x0 - y2;
    const Cx<V> c = y1 + y3;
    const Cx<V> e = y1 - y3;
    o0 = a + c;
    o2 = a - c;
    // b - i e and b + i e; the inverse swaps them.
    const Cx<V> minus{b.re + e.im, b.im - e.re};
    const Cx<V> plus{b.re - e.im, b.im + e.re};
    o1 = Inverse ? plus : minus;
    o3 = Inverse ? minus : plus;
}

template <typename V> V load(const float* p);
// p aligned to a whole vector (16 bytes), so that the load can be an arithmetic operand.
template <typename V> V loadAligned(const float* p);
template <typename V> V splat(float v);
// Two runs of half a vector each, at low and at high.
template <typename V> V loadHalves(const float* low, const float* high);

template <> inline float load<float>(const float* p)
{
    return *p;
}
template <> inline float loadAligned<float>(const float* p)
{
    return *p;
}
template <> inline float splat<float>(float v)
{
    return v;
}
inline void store(float* p, float v)
{
    *p = v;
}
inline float reversed(float a)
{
    return a;
}
inline void loadPairs(const float* p, float& even, float& odd)
{
    even = p[0];
    odd = p[1];
}
inline void storePairs(float* p, float even, float odd)
{
    p[0] = even;
    p[1] = odd;
}
// Three neighbouring floats at p, one per output.
inline void loadTriples(const float* p, float& x, float& y, float& z)
{
    x = p[0];
    y = p[1];
    z = p[2];
}
// Four neighbouring floats at p, one per output.
inline void loadQuads(const float* p, float& x0, float& x1, float& x2, float& x3)
{
    x0 = p[0];
    x1 = p[1];
    x2 = p[2];
    x3 = p[3];
}

template <typename V> constexpr int width()
{
    return static_cast<int>(sizeof(V) / sizeof(float));
}

// The next narrower lane type, for the edges a wide type cannot cover.
template <typename V> struct NarrowerOf {
    using Type = float;
};
template <typename V> using Narrower = typename NarrowerOf<V>::Type;

#if GLIMMERHORN_FFT_SSE
struct F4 {
    __m128 v;
};
inline F4 operator+(F4 a, F4 b)
{
    return {_mm_add_ps(a.v, b.v)};
}
inline F4 operator-(F4 a, F4 b)
{
    return {_mm_sub_ps(a.v, b.v)};
}
inline F4 operator*(F4 a, F4 b)
{
    return {_mm_mul_ps(a.v, b.v)};
}
template <> inline F4 load<F4>(const float* p)
{
    return {_mm_loadu_ps(p)};
}
template <> inline F4 loadAligned<F4>(const float* p)
{
    return {_mm_load_ps(p)};
}
template <> inline F4 splat<F4>(float v)
{
    return {_mm_set1_ps(v)};
}
inline void store(float* p, F4 v)
{
    _mm_storeu_ps(p, v.v);
}

// Sixteen floats at p: x_r gets p[4 l + r] in lane l.
inline void loadQuads(const float* p, F4& x0, F4& x1, F4& x2, F4& x3)
{
    x0 = load<F4>(p);
    x1 = load<F4>(p + 4);
    x2 = load<F4>(p + 8);
    x3 = load<F4>(p + 12);
    _MM_TRANSPOSE4_PS(x0.v, x1.v, x2.v, x3.v);
}

inline F4 reversed(F4 a)
{
    return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(0, 1, 2, 3))};
}

// Eight floats (e0 o0 e1 o1 ..) at p into the even ones and the odd ones.
inline void loadPairs(const float* p, F4& even, F4& odd)
{
    const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4);
    even.v = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    odd.v = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}

// The reverse of loadPairs.
inline void storePairs(float* p, F4 even, F4 odd)
{
    _mm_storeu_ps(p, _mm_unpacklo_ps(even.v, odd.v));
    _mm_storeu_ps(p + 4, _mm_unpackhi_ps(even.v, odd.v));
}

// Twelve floats (x0 y0 z0 x1 y1 z1 ..) at p into x, y and z.
inline void loadTriples(const float* p, F4& x, F4& y, F4& z)
{
    const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4), c = _mm_loadu_ps(p + 8);
    // Each result takes two lanes from one shuffle and two from another.
    const __m128 x01 = _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 3, 0, 0)); // a0 . a3 .
    const __m128 x23 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(0, 1, 0, 2)); // b2 . c1 .
    const __m128 y01 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 0, 1)); // a1 . b0 .
    const __m128 y23 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(0, 2, 0, 3)); // b3 . c2 .
    const __m128 z01 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 1, 0, 2)); // a2 . b1 .
    const __m128 z23 = _mm_shuffle_ps(c, c, _MM_SHUFFLE(0, 3, 0, 0)); // c0 . c3 .
    x.v = _mm_shuffle_ps(x01, x23, _MM_SHUFFLE(2, 0, 2, 0));
    y.v = _mm_shuffle_ps(y01, y23, _MM_SHUFFLE(2, 0, 2, 0));
    z.v = _mm_shuffle_ps(z01, z23, _MM_SHUFFLE(2, 0, 2, 0));
}
#endif

#if GLIMMERHORN_FFT_AVX2
struct F8 {
    __m256 v;
};
template <> struct NarrowerOf<F8> {
    using Type = F4;
};
inline F8 operator+(F8 a, F8 b)
{
    return {_mm256_add_ps(a.v, b.v)};
}
inline F8 operator-(F8 a, F8 b)
{
    return {_mm256_sub_ps(a.v, b.v)};
}
inline F8 operator*(F8 a, F8 b)
{
    return {_mm256_mul_ps(a.v, b.v)};
}
template <> inline F8 load<F8>(const float* p)
{
    return {_mm256_loadu_ps(p)};
}
// Tables are only 16-byte aligned per row; with VEX an unaligned load still folds into the
// arithmetic.
template <> inline F8 loadAligned<F8>(const float* p)
{
    return {_mm256_loadu_ps(p)};
}
template <> inline F8 splat<F8>(float v)
{
    return {_mm256_set1_ps(v)};
}
template <> inline F8 loadHalves<F8>(const float* low, const float* high)
{
    return {_mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1)};
}
inline void store(float* p, F8 v)
{
    _mm256_storeu_ps(p, v.v);
}

inline F8 reversed(F8 a)
{
    const __m256 inHalves = _mm256_permute_ps(a.v, _MM_SHUFFLE(0, 1, 2, 3));
    return {_mm256_permute2f128_ps(inHalves, inHalves, 1)};
}

inline void loadPairs(const float* p, F8& even, F8& odd)
{
    const __m256 a = _mm256_loadu_ps(p), b = _mm256_loadu_ps(p + 8);
    // The shuffles work within 128-bit halves; the permutes put the halves in order.
    const __m256 e = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 o = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    even.v = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(e), _MM_SHUFFLE(3, 1, 2, 0)));
    odd.v = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(o), _MM_SHUFFLE(3, 1, 2, 0)));
}

inline void storePairs(float* p, F8 even, F8 odd)
{
    const __m256 low = _mm256_unpacklo_ps(even.v, odd.v);
    const __m256 high = _mm256_unpackhi_ps(even.v, odd.v);
    _mm256_storeu_ps(p, _mm256_permute2f128_ps(low, high, 0x20));
    _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(low, high, 0x31));
}

// Twenty-four floats (x0 y0 z0 x1 y1 z1 ..) at p into x, y and z. Each lane first takes its
// float from whichever of the three loads holds one it needs there; one permute per result
// then puts them in order.
inline void loadTriples(const float* p, F8& x, F8& y, F8& z)
{
    const __m256 a = _mm256_loadu_ps(p), b = _mm256_loadu_ps(p + 8), c = _mm256_loadu_ps(p + 16);
    const __m256 xs = _mm256_blend_ps(_mm256_blend_ps(a, b, 0x92), c, 0x24); // a0 b1 c2 a3 ..
    const __m256 ys = _mm256_blend_ps(_mm256_blend_ps(a, b, 0x24), c, 0x49); // c0 a1 b2 c3 ..
    const __m256 zs = _mm256_blend_ps(_mm256_blend_ps(a, b, 0x49), c, 0x92); // b0 c1 a2 b3 ..
    x.v = _mm256_permutevar8x32_ps(xs, _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
    y.v = _mm256_permutevar8x32_ps(ys, _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6));
    z.v = _mm256_permutevar8x32_ps(zs, _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
}

// Thirty-two floats at p: x_r gets p[4 l + r] in lane l. Rows of four from p and p + 16 share
// a register, so that the in-half transpose leaves the lanes in order.
inline void loadQuads(const float* p, F8& x0, F8& x1, F8& x2, F8& x3)
{
    const auto row = [p](int r) { return loadHalves<F8>(p + 4 * r, p + 16 + 4 * r).v; };
    const __m256 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3);
    const __m256 t2 = _mm256_unpackhi_ps(r0, r1), t3 = _mm256_unpackhi_ps(r2, r3);
    x0.v = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
    x1.v = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
    x2.v = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
    x3.v = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
}
#endif

} // namespace
} // namespace glimmerhorn::fftvector
