// The transform passes, written once over the lane type and compiled for each instruction set
// (FftKernels.cpp, FftKernelsAvx2.cpp). A pass does the same operations per element in the
// same order whatever the lane type, so every set gives the same bits.
#pragma once

#include "engine/FftKernels.h"
#include "engine/FftVector.h"

namespace glimmerhorn {
namespace {

using namespace fftvector;

// Split complex array views, so that the passes read as the formulas do.
struct In {
    const float* re;
    const float* im;
};
struct Out {
    float* re;
    float* im;
};

// Butterfly column i of a radix-4 pass: for j < s, the four inputs at (4i + r) s + j go to the
// outputs at (i + r Q) s + j. V decides how many j are done at once; s is a multiple of its
// lane count. t holds t1, t2, t3 (re, im), each repeated over TableLanes floats (at least V's
// lane count). Column 0 has unit twiddles and skips the products (they would be exact
// anyway). A FixedStride above 0 is s known at compile time: with s one vector wide a column
// is one butterfly, and addressing its inputs by constant offsets saves setting up a loop.
template <bool Inverse, bool Twiddled, typename V, int FixedStride, int TableLanes>
void radix4Column(int stride, int quarter, const float* t, In in, Out out)
{
    const int s = FixedStride > 0 ? FixedStride : stride;
    const float* a0r = in.re;
    const float* a1r = a0r + s;
    const float* a2r = a1r + s;
    const float* a3r = a2r + s;
    const float* a0i = in.im;
    const float* a1i = a0i + s;
    const float* a2i = a1i + s;
    const float* a3i = a2i + s;
    const int outStep = quarter * s;
    float* o0r = out.re;
    float* o1r = o0r + outStep;
    float* o2r = o1r + outStep;
    float* o3r = o2r + outStep;
    float* o0i = out.im;
    float* o1i = o0i + outStep;
    float* o2i = o1i + outStep;
    float* o3i = o2i + outStep;
    constexpr int step = width<V>();
    for (int j = 0; j < s; j += step) {
        const Cx<V> x0{load<V>(a0r + j), load<V>(a0i + j)};
        Cx<V> y1{load<V>(a1r + j), load<V>(a1i + j)};
        Cx<V> y2{load<V>(a2r + j), load<V>(a2i + j)};
        Cx<V> y3{load<V>(a3r + j), load<V>(a3i + j)};
        if constexpr (Twiddled) {
            // Read from memory at each use rather than held in registers, which the data
            // needs more.
            constexpr int k = TableLanes;
            y1 = rotate<Inverse>(y1, loadAligned<V>(t), loadAligned<V>(t + k));
            y2 = rotate<Inverse>(y2, loadAligned<V>(t + 2 * k), loadAligned<V>(t + 3 * k));
            y3 = rotate<Inverse>(y3, loadAligned<V>(t + 4 * k), loadAligned<V>(t + 5 * k));
        }
        Cx<V> z0, z1, z2, z3;
        butterfly4<Inverse>(x0, y1, y2, y3, z0, z1, z2, z3);
        store(o0r + j, z0.re);
        store(o0i + j, z0.im);
        store(o1r + j, z1.re);
        store(o1i + j, z1.im);
        store(o2r + j, z2.re);
        store(o2i + j, z2.im);
        store(o3r + j, z3.re);
        store(o3i + j, z3.im);
    }
}

// Radix-4 pass of size m = 4 * quarter at stride s; columns 1 .. quarter - 1 read their
// twiddles from `columns`, 6 TableLanes floats each (null when quarter is 1).
template <bool Inverse, typename V, int FixedStride, int TableLanes>
void radix4Pass(int quarter, int s, const float* columns, In in, Out out)
{
    radix4Column<Inverse, false, V, FixedStride, TableLanes>(s, quarter, nullptr, in, out);
    for (int i = 1; i < quarter; ++i) {
        const int inOffset = 4 * i * s;
        const int outOffset = i * s;
        radix4Column<Inverse, true, V, FixedStride, TableLanes>(
            s, quarter, columns + (i - 1) * 6 * TableLanes, {in.re + inOffset, in.im + inOffset},
            {out.re + outOffset, out.im + outOffset});
    }
}

// A pass at stride s half as wide as V: each vector takes a column in its low half and the next
// column in its high half, whose outputs follow on in memory. Column 0 (no twiddles) and an odd
// last column go alone at half width.
template <bool Inverse, typename V, int TableLanes>
void radix4PassColumnPairs(int quarter, const float* columns, In in, Out out)
{
    using Half = Narrower<V>;
    constexpr int s = width<Half>();
    static_assert(width<V>() == 2 * s && TableLanes >= s);
    const auto single = [&](int i) {
        const int inOffset = 4 * i * s;
        const int outOffset = i * s;
        radix4Column<Inverse, true, Half, s, TableLanes>(
            s, quarter, columns + (i - 1) * 6 * TableLanes, {in.re + inOffset, in.im + inOffset},
            {out.re + outOffset, out.im + outOffset});
    };
    radix4Column<Inverse, false, Half, s, TableLanes>(s, quarter, nullptr, in, out);
    const int outStep = quarter * s;
    int i = 1;
    for (; i + 1 < quarter; i += 2) {
        const float* re = in.re + 4 * i * s;
        const float* im = in.im + 4 * i * s;
        const float* t = columns + (i - 1) * 6 * TableLanes;
        const auto input = [&](int r) {
            return Cx<V>{loadHalves<V>(re + r * s, re + (4 + r) * s),
                         loadHalves<V>(im + r * s, im + (4 + r) * s)};
        };
        const auto twiddle = [&](int k) {
            return loadHalves<V>(t + k * TableLanes, t + (6 + k) * TableLanes);
        };
        const Cx<V> y1 = rotate<Inverse>(input(1), twiddle(0), twiddle(1));
        const Cx<V> y2 = rotate<Inverse>(input(2), twiddle(2), twiddle(3));
        const Cx<V> y3 = rotate<Inverse>(input(3), twiddle(4), twiddle(5));
        Cx<V> z[4];
        butterfly4<Inverse>(input(0), y1, y2, y3, z[0], z[1], z[2], z[3]);
        for (int r = 0; r < 4; ++r) {
            store(out.re + i * s + r * outStep, z[r].re);
            store(out.im + i * s + r * outStep, z[r].im);
        }
    }
    if (i < quarter)
        single(i);
}

// The widest lane type whose count divides s.
template <bool Inverse, typename V, int TableLanes>
void radix4PassAnyStride(int quarter, int s, const float* columns, In in, Out out)
{
    constexpr int w = width<V>();
    if constexpr (w == 1) {
        radix4Pass<Inverse, float, 0, TableLanes>(quarter, s, columns, in, out);
    } else {
        if constexpr (2 * width<Narrower<V>>() == w) {
            if (2 * s == w && quarter > 1) {
                radix4PassColumnPairs<Inverse, V, TableLanes>(quarter, columns, in, out);
                return;
            }
        }
        if (s == w)
            radix4Pass<Inverse, V, w, TableLanes>(quarter, s, columns, in, out);
        else if (s == 4 * w)
            radix4Pass<Inverse, V, 4 * w, TableLanes>(quarter, s, columns, in, out);
        else if (s % w == 0)
            radix4Pass<Inverse, V, 0, TableLanes>(quarter, s, columns, in, out);
        else
            radix4PassAnyStride<Inverse, Narrower<V>, TableLanes>(quarter, s, columns, in, out);
    }
}

// The top pass (stride 1): butterfly i reads four neighbouring inputs 4i .. 4i + 3, so the
// lanes run over i instead of j. `top` holds t1, t2, t3 (re, im) for every i, quarter each.
template <bool Inverse, typename V>
void radix4TopPass(int quarter, const float* top, In in, Out out)
{
    constexpr int w = width<V>();
    if constexpr (w > 1) {
        if (quarter % w != 0) {
            radix4TopPass<Inverse, Narrower<V>>(quarter, top, in, out);
            return;
        }
    }
    const float* t1r = top;
    const float* t1i = t1r + quarter;
    const float* t2r = t1i + quarter;
    const float* t2i = t2r + quarter;
    const float* t3r = t2i + quarter;
    const float* t3i = t3r + quarter;
    for (int i = 0; i < quarter; i += w) {
        V x0r, x1r, x2r, x3r, x0i, x1i, x2i, x3i;
        loadQuads(in.re + 4 * i, x0r, x1r, x2r, x3r);
        loadQuads(in.im + 4 * i, x0i, x1i, x2i, x3i);
        const Cx<V> y1 =
            rotate<Inverse>(Cx<V>{x1r, x1i}, loadAligned<V>(t1r + i), loadAligned<V>(t1i + i));
        const Cx<V> y2 =
            rotate<Inverse>(Cx<V>{x2r, x2i}, loadAligned<V>(t2r + i), loadAligned<V>(t2i + i));
        const Cx<V> y3 =
            rotate<Inverse>(Cx<V>{x3r, x3i}, loadAligned<V>(t3r + i), loadAligned<V>(t3i + i));
        Cx<V> z0, z1, z2, z3;
        butterfly4<Inverse>(Cx<V>{x0r, x0i}, y1, y2, y3, z0, z1, z2, z3);
        store(out.re + i, z0.re);
        store(out.im + i, z0.im);
        store(out.re + i + quarter, z1.re);
        store(out.im + i + quarter, z1.im);
        store(out.re + i + 2 * quarter, z2.re);
        store(out.im + i + 2 * quarter, z2.im);
        store(out.re + i + 3 * quarter, z3.re);
        store(out.im + i + 3 * quarter, z3.im);
    }
}

// The radix-2 bottom pass: sum and difference at stride s, the same both ways.
template <typename V> void radix2Pass(int begin, int end, int s, In in, Out out)
{
    for (int j = begin; j < end; j += width<V>()) {
        const V ar = load<V>(in.re + j), ai = load<V>(in.im + j);
        const V br = load<V>(in.re + j + s), bi = load<V>(in.im + j + s);
        store(out.re + j, ar + br);
        store(out.im + j, ai + bi);
        store(out.re + j + s, ar - br);
        store(out.im + j + s, ai - bi);
    }
}

// The recursion run(m, s) = run(m / 4, 4 s) into the other buffer, then one radix-4 pass,
// unrolled: the bottom pass reads the input and writes whichever buffer makes the passes
// above it alternate so that the top one lands in the caller's output.
template <bool Inverse, typename V, int TableLanes>
void radix4Transform(const Radix4Tables& tables, const float* inRe, const float* inIm, float* outRe,
                     float* outIm)
{
    const int n = tables.n;
    const int levels = radix4Levels(n);
    const int bottom = n >> (2 * levels);
    const Out output{outRe, outIm};
    const Out scratch{tables.scratch, tables.scratch + n};
    auto bufferOf = [&](int level) { return level % 2 == 0 ? output : scratch; };

    const In input{inRe, inIm};
    const int bottomStride = n / bottom;
    if (bottom == 2) {
        const int vectorEnd = bottomStride - bottomStride % width<V>();
        radix2Pass<V>(0, vectorEnd, bottomStride, input, bufferOf(levels));
        radix2Pass<float>(vectorEnd, bottomStride, bottomStride, input, bufferOf(levels));
    } else {
        radix4PassAnyStride<Inverse, V, TableLanes>(1, bottomStride, nullptr, input,
                                                    bufferOf(levels));
    }

    const float* columns = tables.columns;
    for (int level = levels - 1; level >= 0; --level) {
        const Out from = bufferOf(level + 1);
        const In source{from.re, from.im};
        const int stride = 1 << (2 * level);
        const int quarter = n / (4 * stride);
        if (stride == 1) {
            radix4TopPass<Inverse, V>(quarter, tables.top, source, bufferOf(level));
        } else {
            radix4PassAnyStride<Inverse, V, TableLanes>(quarter, stride, columns, source,
                                                        bufferOf(level));
            columns += (quarter - 1) * 6 * TableLanes;
        }
    }
}

// slices[j * length + v] = in[v * q + j].
template <typename V> void gatherSlices(int q, int length, const float* in, float* slices)
{
    int begin = 0;
    if (q == 3) {
        float* x = slices;
        float* y = x + length;
        float* z = y + length;
        for (; begin + width<V>() <= length; begin += width<V>()) {
            V a, b, c;
            loadTriples(in + 3 * begin, a, b, c);
            store(x + begin, a);
            store(y + begin, b);
            store(z + begin, c);
        }
    }
    for (int j = 0; j < q; ++j) {
        float* slice = slices + j * length;
        for (int v = begin; v < length; ++v)
            slice[v] = in[v * q + j];
    }
}

template <typename V> struct Radix3 {
    static constexpr float h = 0.5f;
    static constexpr float s = 0.8660254f; // sqrt(3) / 2

    template <bool Inverse> static void butterfly(Cx<V>* x)
    {
        const V hv = splat<V>(h), sv = splat<V>(s);
        const Cx<V> sum = x[1] + x[2];
        const Cx<V> diff = x[1] - x[2];
        const Cx<V> a{x[0].re - hv * sum.re, x[0].im - hv * sum.im};
        const Cx<V> b{sv * diff.re, sv * diff.im};
        const Cx<V> minusIb{a.re + b.im, a.im - b.re}; // a - i b
        const Cx<V> plusIb{a.re - b.im, a.im + b.re};  // a + i b
        x[0] = x[0] + sum;
        x[1] = Inverse ? plusIb : minusIb;
        x[2] = Inverse ? minusIb : plusIb;
    }
};

template <typename V> struct Radix5 {
    static constexpr float c1 = 0.309017f;   // cos 72
    static constexpr float c2 = 0.809017f;   // cos 36
    static constexpr float s1 = 0.95105654f; // sin 72
    static constexpr float s2 = 0.58778524f; // sin 36

    template <bool Inverse> static void butterfly(Cx<V>* x)
    {
        const V c1v = splat<V>(c1), c2v = splat<V>(c2), s1v = splat<V>(s1), s2v = splat<V>(s2);
        const Cx<V> a1 = x[1] + x[4], a2 = x[2] + x[3];
        const Cx<V> b1 = x[1] - x[4], b2 = x[2] - x[3];
        const Cx<V> t1{x[0].re + c1v * a1.re - c2v * a2.re, x[0].im + c1v * a1.im - c2v * a2.im};
        const Cx<V> t2{x[0].re - c2v * a1.re + c1v * a2.re, x[0].im - c2v * a1.im + c1v * a2.im};
        const Cx<V> u1{s1v * b1.re + s2v * b2.re, s1v * b1.im + s2v * b2.im};
        const Cx<V> u2{s2v * b1.re - s1v * b2.re, s2v * b1.im - s1v * b2.im};
        // t - i u and t + i u; the inverse swaps them.
        const Cx<V> t1Minus{t1.re + u1.im, t1.im - u1.re}, t1Plus{t1.re - u1.im, t1.im + u1.re};
        const Cx<V> t2Minus{t2.re + u2.im, t2.im - u2.re}, t2Plus{t2.re - u2.im, t2.im + u2.re};
        x[0] = x[0] + a1 + a2;
        x[1] = Inverse ? t1Plus : t1Minus;
        x[4] = Inverse ? t1Minus : t1Plus;
        x[2] = Inverse ? t2Plus : t2Minus;
        x[3] = Inverse ? t2Minus : t2Plus;
    }
};

// Twiddle multiply and q-point butterflies in one sweep over v, in place: column v holds the
// values at v + m L, m < q. V sets how many columns go at once.
template <bool Inverse, typename V, template <typename> class Radix, int Q>
void outerColumns(int begin, int end, int length, const float* twRe, const float* twIm, float* re,
                  float* im)
{
    for (int v = begin; v < end; v += width<V>()) {
        Cx<V> x[Q];
        x[0] = {load<V>(re + v), load<V>(im + v)};
        for (int m = 1; m < Q; ++m) {
            const int at = m * length + v;
            const int t = (m - 1) * length + v;
            x[m] = rotate<Inverse>(Cx<V>{load<V>(re + at), load<V>(im + at)},
                                   loadAligned<V>(twRe + t), loadAligned<V>(twIm + t));
        }
        Radix<V>::template butterfly<Inverse>(x);
        for (int m = 0; m < Q; ++m) {
            store(re + m * length + v, x[m].re);
            store(im + m * length + v, x[m].im);
        }
    }
}

template <bool Inverse, typename V, template <typename> class Radix, int Q>
void outerColumnsAllLanes(int length, const float* twRe, const float* twIm, float* re, float* im)
{
    const int vectorEnd = length - length % width<V>();
    outerColumns<Inverse, V, Radix, Q>(0, vectorEnd, length, twRe, twIm, re, im);
    outerColumns<Inverse, float, Radix, Q>(vectorEnd, length, length, twRe, twIm, re, im);
}

// z[n] = (x[2n] + i x[2n + 1]) exp(-2 pi i n / M): even samples as real parts, odd ones as
// imaginary parts.
template <typename V>
void packRange(int begin, int end, const float* time, const float* cr, const float* ci, float* zRe,
               float* zIm)
{
    for (int n = begin; n < end; n += width<V>()) {
        V re, im;
        loadPairs(time + 2 * n, re, im);
        const Cx<V> z =
            rotate<false>(Cx<V>{re, im}, loadAligned<V>(cr + n), loadAligned<V>(ci + n));
        store(zRe + n, z.re);
        store(zIm + n, z.im);
    }
}

// x[2n] + i x[2n + 1] = z[n] conj(exp(-2 pi i n / M)).
template <typename V>
void unpackRange(int begin, int end, const float* zRe, const float* zIm, const float* cr,
                 const float* ci, float* time)
{
    for (int n = begin; n < end; n += width<V>()) {
        const Cx<V> x = rotate<true>(Cx<V>{load<V>(zRe + n), load<V>(zIm + n)},
                                     loadAligned<V>(cr + n), loadAligned<V>(ci + n));
        storePairs(time + 2 * n, x.re, x.im);
    }
}

// Bins k and j = P - 1 - k from Z[k] and Z[j]: A + iC is the transform of the even samples and
// B + iD that of the odd samples times i, both at frequency k + 1/2. The lanes of a vector hold
// k, k + 1, ..; those of its partner j, j - 1, .., read from memory backwards.
template <typename V>
void splitRange(int begin, int end, int p, const float* zRe, const float* zIm, const float* tr,
                const float* ti, float* bins)
{
    constexpr int lanes = width<V>();
    const V half = splat<V>(0.5f);
    for (int k = begin; k < end; k += lanes) {
        const int low = p - lanes - k;
        const V kr = load<V>(zRe + k), ki = load<V>(zIm + k);
        const V jr = reversed(load<V>(zRe + low)), ji = reversed(load<V>(zIm + low));
        const V a = (kr + jr) * half;
        const V c = (ki - ji) * half;
        const V b = (kr - jr) * half;
        const V d = (ki + ji) * half;
        const V twr = loadAligned<V>(tr + k), twi = loadAligned<V>(ti + k);
        const V turnedRe = b * twr - d * twi;
        const V turnedIm = b * twi + d * twr;
        storePairs(bins + 2 * k, a + turnedRe, c + turnedIm);
        storePairs(bins + 2 * low, reversed(a - turnedRe), reversed(turnedIm - c));
    }
}

// The inverse of split, without its factor 0.5: Z comes out twice as large.
template <typename V>
void mergeRange(int begin, int end, int p, const float* bins, const float* tr, const float* ti,
                float* zRe, float* zIm)
{
    constexpr int lanes = width<V>();
    for (int k = begin; k < end; k += lanes) {
        const int low = p - lanes - k;
        V f, g, d, e;
        loadPairs(bins + 2 * k, f, g);
        loadPairs(bins + 2 * low, d, e);
        d = reversed(d);
        e = reversed(e);
        const V twr = loadAligned<V>(tr + k), twi = loadAligned<V>(ti + k);
        const V l = (g + e) * twi + (f - d) * twr;
        const V m = (g + e) * twr - (f - d) * twi;
        store(zRe + k, f + d + l);
        store(zIm + k, (g - e) + m);
        store(zRe + low, reversed(f + d - l));
        store(zIm + low, reversed(m - (g - e)));
    }
}

// The vector part, then the scalar rest; `pairs` of the split and merge are (p + 1) / 2, the
// middle bin of an odd p pairing with itself, which only the scalar code may do.
template <typename V>
void pack(int p, const float* time, const float* cr, const float* ci, float* zRe, float* zIm)
{
    const int vectorEnd = p - p % width<V>();
    packRange<V>(0, vectorEnd, time, cr, ci, zRe, zIm);
    packRange<float>(vectorEnd, p, time, cr, ci, zRe, zIm);
}

template <typename V>
void unpack(int p, const float* zRe, const float* zIm, const float* cr, const float* ci,
            float* time)
{
    const int vectorEnd = p - p % width<V>();
    unpackRange<V>(0, vectorEnd, zRe, zIm, cr, ci, time);
    unpackRange<float>(vectorEnd, p, zRe, zIm, cr, ci, time);
}

template <typename V>
void split(int p, const float* zRe, const float* zIm, const float* tr, const float* ti, float* bins)
{
    const int vectorEnd = p / 2 - (p / 2) % width<V>();
    splitRange<V>(0, vectorEnd, p, zRe, zIm, tr, ti, bins);
    splitRange<float>(vectorEnd, (p + 1) / 2, p, zRe, zIm, tr, ti, bins);
}

template <typename V>
void merge(int p, const float* bins, const float* tr, const float* ti, float* zRe, float* zIm)
{
    const int vectorEnd = p / 2 - (p / 2) % width<V>();
    mergeRange<V>(0, vectorEnd, p, bins, tr, ti, zRe, zIm);
    mergeRange<float>(vectorEnd, (p + 1) / 2, p, bins, tr, ti, zRe, zIm);
}

template <typename V> constexpr FftKernels makeFftKernels(InstructionSet set)
{
    constexpr int lanes = width<V>();
    FftKernels k;
    k.set = set;
    k.tableLanes = lanes;
    k.radix4[0] = radix4Transform<false, V, lanes>;
    k.radix4[1] = radix4Transform<true, V, lanes>;
    k.gather = gatherSlices<V>;
    k.radix3[0] = outerColumnsAllLanes<false, V, Radix3, 3>;
    k.radix3[1] = outerColumnsAllLanes<true, V, Radix3, 3>;
    k.radix5[0] = outerColumnsAllLanes<false, V, Radix5, 5>;
    k.radix5[1] = outerColumnsAllLanes<true, V, Radix5, 5>;
    k.pack = pack<V>;
    k.unpack = unpack<V>;
    k.split = split<V>;
    k.merge = merge<V>;
    return k;
}

} // namespace
} // namespace glimmerhorn
