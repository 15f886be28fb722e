#include "engine/Radix4Fft.h"

#include "engine/FftTwiddle.h"
#include "engine/FftVector.h"

#include <algorithm>

namespace glimmerhorn {

namespace {

using namespace fftvector;

#if GLIMMERHORN_FFT_SSE
using Lanes = F4;
constexpr int kLanes = 4;
#else
using Lanes = float;
constexpr int kLanes = 1;
#endif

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
// lane count. t holds t1, t2, t3 (re, im), each repeated over kLanes floats. Column 0 has unit
// twiddles and skips the products (they would be exact anyway). A FixedStride above 0 is s
// known at compile time: with s one vector wide a column is one butterfly, and addressing its
// inputs by constant offsets saves setting up a loop for it.
template <bool Inverse, bool Twiddled, typename V, int FixedStride>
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
    constexpr int step = sizeof(V) / sizeof(float);
    for (int j = 0; j < s; j += step) {
        const Cx<V> x0{load<V>(a0r + j), load<V>(a0i + j)};
        Cx<V> y1{load<V>(a1r + j), load<V>(a1i + j)};
        Cx<V> y2{load<V>(a2r + j), load<V>(a2i + j)};
        Cx<V> y3{load<V>(a3r + j), load<V>(a3i + j)};
        if constexpr (Twiddled) {
            // Read from memory at each use rather than held in registers, which the data
            // needs more.
            y1 = rotate<Inverse>(y1, loadAligned<V>(t), loadAligned<V>(t + kLanes));
            y2 =
                rotate<Inverse>(y2, loadAligned<V>(t + 2 * kLanes), loadAligned<V>(t + 3 * kLanes));
            y3 =
                rotate<Inverse>(y3, loadAligned<V>(t + 4 * kLanes), loadAligned<V>(t + 5 * kLanes));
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
// twiddles from `columns`, 6 kLanes floats each (null when quarter is 1).
template <bool Inverse, typename V, int FixedStride>
void radix4Pass(int quarter, int s, const float* columns, In in, Out out)
{
    radix4Column<Inverse, false, V, FixedStride>(s, quarter, nullptr, in, out);
    for (int i = 1; i < quarter; ++i) {
        const int inOffset = 4 * i * s;
        const int outOffset = i * s;
        radix4Column<Inverse, true, V, FixedStride>(s, quarter, columns + (i - 1) * 6 * kLanes,
                                                    {in.re + inOffset, in.im + inOffset},
                                                    {out.re + outOffset, out.im + outOffset});
    }
}

template <bool Inverse>
void radix4PassAnyStride(int quarter, int s, const float* columns, In in, Out out)
{
    if (s == kLanes)
        radix4Pass<Inverse, Lanes, kLanes>(quarter, s, columns, in, out);
    else if (s == 4 * kLanes)
        radix4Pass<Inverse, Lanes, 4 * kLanes>(quarter, s, columns, in, out);
    else if (s % kLanes == 0)
        radix4Pass<Inverse, Lanes, 0>(quarter, s, columns, in, out);
    else
        radix4Pass<Inverse, float, 0>(quarter, s, columns, in, out);
}

// The top pass (stride 1): butterfly i reads four neighbouring inputs 4i .. 4i + 3, so the
// lanes run over i instead of j. `top` holds t1, t2, t3 (re, im) for every i, quarter each.
template <bool Inverse> void radix4TopPass(int quarter, const float* top, In in, Out out)
{
    const float* t1r = top;
    const float* t1i = t1r + quarter;
    const float* t2r = t1i + quarter;
    const float* t2i = t2r + quarter;
    const float* t3r = t2i + quarter;
    const float* t3i = t3r + quarter;
#if GLIMMERHORN_FFT_SSE
    if (quarter % 4 == 0) {
        for (int i = 0; i < quarter; i += 4) {
            F4 x0r = load<F4>(in.re + 4 * i), x1r = load<F4>(in.re + 4 * i + 4);
            F4 x2r = load<F4>(in.re + 4 * i + 8), x3r = load<F4>(in.re + 4 * i + 12);
            F4 x0i = load<F4>(in.im + 4 * i), x1i = load<F4>(in.im + 4 * i + 4);
            F4 x2i = load<F4>(in.im + 4 * i + 8), x3i = load<F4>(in.im + 4 * i + 12);
            transpose(x0r, x1r, x2r, x3r);
            transpose(x0i, x1i, x2i, x3i);
            const Cx<F4> y1 = rotate<Inverse>(Cx<F4>{x1r, x1i}, loadAligned<F4>(t1r + i),
                                              loadAligned<F4>(t1i + i));
            const Cx<F4> y2 = rotate<Inverse>(Cx<F4>{x2r, x2i}, loadAligned<F4>(t2r + i),
                                              loadAligned<F4>(t2i + i));
            const Cx<F4> y3 = rotate<Inverse>(Cx<F4>{x3r, x3i}, loadAligned<F4>(t3r + i),
                                              loadAligned<F4>(t3i + i));
            Cx<F4> z0, z1, z2, z3;
            butterfly4<Inverse>(Cx<F4>{x0r, x0i}, y1, y2, y3, z0, z1, z2, z3);
            store(out.re + i, z0.re);
            store(out.im + i, z0.im);
            store(out.re + i + quarter, z1.re);
            store(out.im + i + quarter, z1.im);
            store(out.re + i + 2 * quarter, z2.re);
            store(out.im + i + 2 * quarter, z2.im);
            store(out.re + i + 3 * quarter, z3.re);
            store(out.im + i + 3 * quarter, z3.im);
        }
        return;
    }
#endif
    for (int i = 0; i < quarter; ++i) {
        const Cx<float> x0{in.re[4 * i], in.im[4 * i]};
        const Cx<float> y1 =
            rotate<Inverse>(Cx<float>{in.re[4 * i + 1], in.im[4 * i + 1]}, t1r[i], t1i[i]);
        const Cx<float> y2 =
            rotate<Inverse>(Cx<float>{in.re[4 * i + 2], in.im[4 * i + 2]}, t2r[i], t2i[i]);
        const Cx<float> y3 =
            rotate<Inverse>(Cx<float>{in.re[4 * i + 3], in.im[4 * i + 3]}, t3r[i], t3i[i]);
        Cx<float> z0, z1, z2, z3;
        butterfly4<Inverse>(x0, y1, y2, y3, z0, z1, z2, z3);
        out.re[i] = z0.re;
        out.im[i] = z0.im;
        out.re[i + quarter] = z1.re;
        out.im[i + quarter] = z1.im;
        out.re[i + 2 * quarter] = z2.re;
        out.im[i + 2 * quarter] = z2.im;
        out.re[i + 3 * quarter] = z3.re;
        out.im[i + 3 * quarter] = z3.im;
    }
}

// The radix-2 bottom pass: sum and difference at stride s, the same both ways.
void radix2Pass(int s, In in, Out out)
{
    for (int j = 0; j < s; ++j) {
        const float ar = in.re[j], ai = in.im[j];
        const float br = in.re[j + s], bi = in.im[j + s];
        out.re[j] = ar + br;
        out.im[j] = ai + bi;
        out.re[j + s] = ar - br;
        out.im[j + s] = ai - bi;
    }
}

// Radix-4 passes above the bottom one (radix 2 or 4) for a size n >= 2.
int levelCount(int n)
{
    int levels = 0;
    for (int bottom = n; bottom > 4; bottom /= 4)
        ++levels;
    return levels;
}

} // namespace

void Radix4Fft::setSize(int n)
{
    // Any other size would make the passes read and write past the arrays: refuse it, so
    // that size() reports 0 and the transforms do nothing.
    const bool powerOfTwo = n > 0 && (n & (n - 1)) == 0;
    n_ = powerOfTwo ? n : 0;
    const double step = 1.0 / static_cast<double>(n_);
    // exp(-2 pi i k / n); a pass of size m reads it with step n / m.
    const auto twiddle = [step](int k) {
        return FftTwiddle::fromAngle(static_cast<double>(k) * (-2.0 * kFftPi) * step);
    };
    const int quarter = n_ / 4;
    topTwiddles_.resize(static_cast<std::size_t>(6 * quarter));
    for (int i = 0; i < quarter; ++i) {
        for (int r = 1; r <= 3; ++r) {
            const FftTwiddle t = twiddle(r * i);
            topTwiddles_[(2 * r - 2) * quarter + i] = t.re;
            topTwiddles_[(2 * r - 1) * quarter + i] = t.im;
        }
    }

    // The passes between the bottom and the top one, in the order transform() runs them.
    const int levels = n_ >= 2 ? levelCount(n_) : 0;
    int columns = 0;
    for (int level = levels - 1; level >= 1; --level)
        columns += n_ / (4 << (2 * level)) - 1;
    columnTwiddles_.resize(static_cast<std::size_t>(columns * 6 * kLanes));
    float* column = columnTwiddles_.data();
    for (int level = levels - 1; level >= 1; --level) {
        const int stride = 1 << (2 * level);
        for (int i = 1; i < n_ / (4 * stride); ++i) {
            for (int r = 1; r <= 3; ++r) {
                const FftTwiddle t = twiddle(r * i * stride);
                std::fill(column, column + kLanes, t.re);
                std::fill(column + kLanes, column + 2 * kLanes, t.im);
                column += 2 * kLanes;
            }
        }
    }
    scratch_.resize(static_cast<std::size_t>(2 * n_));
}

void Radix4Fft::forward(const float* inRe, const float* inIm, float* outRe, float* outIm)
{
    transform<false>(inRe, inIm, outRe, outIm);
}

void Radix4Fft::inverse(const float* inRe, const float* inIm, float* outRe, float* outIm)
{
    transform<true>(inRe, inIm, outRe, outIm);
}

// The recursion run(m, s) = run(m / 4, 4 s) into the other buffer, then one radix-4 pass,
// unrolled: the bottom pass reads the input and writes whichever buffer makes the passes
// above it alternate so that the top one lands in the caller's output.
template <bool Inverse>
void Radix4Fft::transform(const float* inRe, const float* inIm, float* outRe, float* outIm)
{
    const int n = n_;
    if (n <= 1) {
        if (n == 1) {
            outRe[0] = inRe[0];
            outIm[0] = inIm[0];
        }
        return;
    }
    const int levels = levelCount(n);
    const int bottom = n >> (2 * levels);
    const Out output{outRe, outIm};
    const Out scratch{scratch_.data(), scratch_.data() + n};
    auto bufferOf = [&](int level) { return level % 2 == 0 ? output : scratch; };

    const In input{inRe, inIm};
    const int bottomStride = n / bottom;
    if (bottom == 2)
        radix2Pass(bottomStride, input, bufferOf(levels));
    else
        radix4PassAnyStride<Inverse>(1, bottomStride, nullptr, input, bufferOf(levels));

    const float* columns = columnTwiddles_.data();
    for (int level = levels - 1; level >= 0; --level) {
        const Out from = bufferOf(level + 1);
        const In source{from.re, from.im};
        const int stride = 1 << (2 * level);
        const int quarter = n / (4 * stride);
        if (stride == 1) {
            radix4TopPass<Inverse>(quarter, topTwiddles_.data(), source, bufferOf(level));
        } else {
            radix4PassAnyStride<Inverse>(quarter, stride, columns, source, bufferOf(level));
            columns += (quarter - 1) * 6 * kLanes;
        }
    }
}

} // namespace glimmerhorn
