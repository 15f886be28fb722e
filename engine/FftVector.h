// Four-lane float arithmetic for the transform passes. With SSE2 (every x86-64) an `F4` is
// one SSE register; elsewhere (or with GLIMMERHORN_FFT_PLAIN defined) the same templates run
// on plain floats. Intrinsics rather than auto-vectorised loops: g++ 12 does not vectorise the
// butterfly columns at -O2 at all, and at -O3, even with restrict pointers, the transforms ran
// about half as fast; the stride-1 top pass and the reversed split need shuffles it won't
// emit. Unaligned loads and stores: callers may pass any float arrays.
#pragma once

#if defined(__SSE2__) && !defined(GLIMMERHORN_FFT_PLAIN)
#define GLIMMERHORN_FFT_SSE 1
#include <emmintrin.h>
#endif

namespace glimmerhorn::fftvector {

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

// Four rows of four in, four columns out.
inline void transpose(F4& a, F4& b, F4& c, F4& d)
{
    _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v);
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

} // namespace glimmerhorn::fftvector
