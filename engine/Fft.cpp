#include "engine/Fft.h"

#include "engine/FftTwiddle.h"
#include "engine/FftVector.h"

namespace glimmerhorn {

namespace {

using namespace fftvector;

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
    constexpr int step = sizeof(V) / sizeof(float);
    for (int v = begin; v < end; v += step) {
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

template <bool Inverse, template <typename> class Radix, int Q>
void outerColumnsAllLanes(int length, const float* twRe, const float* twIm, float* re, float* im)
{
#if GLIMMERHORN_FFT_SSE
    const int vectorEnd = length - length % 4;
    outerColumns<Inverse, F4, Radix, Q>(0, vectorEnd, length, twRe, twIm, re, im);
#else
    const int vectorEnd = 0;
#endif
    outerColumns<Inverse, float, Radix, Q>(vectorEnd, length, length, twRe, twIm, re, im);
}

// slices[j * length + v] = in[v * q + j].
void gatherSlices(int q, int length, const float* in, float* slices)
{
    int begin = 0;
#if GLIMMERHORN_FFT_SSE
    if (q == 3) {
        float* x = slices;
        float* y = x + length;
        float* z = y + length;
        for (; begin + 4 <= length; begin += 4) {
            F4 a, b, c;
            loadTriples(in + 3 * begin, a, b, c);
            store(x + begin, a);
            store(y + begin, b);
            store(z + begin, c);
        }
    }
#endif
    for (int j = 0; j < q; ++j) {
        float* slice = slices + j * length;
        for (int v = begin; v < length; ++v)
            slice[v] = in[v * q + j];
    }
}

} // namespace

void Fft::setSize(int P)
{
    size_ = P > 0 ? P : 0;
    innerSize_ = 1;
    outerFactor_ = size_;
    while (outerFactor_ > 0 && outerFactor_ % 2 == 0) {
        innerSize_ *= 2;
        outerFactor_ /= 2;
    }
    if (size_ == 0) {
        innerSize_ = 0;
        outerFactor_ = 1;
    }
    inner_.setSize(innerSize_);

    const int q = outerFactor_;
    const int length = innerSize_;
    transposeScratch_.resize(q > 1 ? static_cast<std::size_t>(2 * size_) : 0u);
    const std::size_t entries = static_cast<std::size_t>((q - 1) * length);
    outerTwiddleRe_.resize(entries);
    outerTwiddleIm_.resize(entries);
    for (int j = 1; j < q; ++j) {
        for (int v = 0; v < length; ++v) {
            const double angle = static_cast<double>(v) * (-2.0 * kFftPi) * static_cast<double>(j) /
                                 static_cast<double>(q * length);
            const FftTwiddle t = FftTwiddle::fromAngle(angle);
            outerTwiddleRe_[(j - 1) * length + v] = t.re;
            outerTwiddleIm_[(j - 1) * length + v] = t.im;
        }
    }

    const bool generic = q > 1 && q != 3 && q != 5;
    const std::size_t genericEntries = generic ? static_cast<std::size_t>(q) : 0u;
    dftRe_.resize(genericEntries);
    dftIm_.resize(genericEntries);
    column_.resize(2 * genericEntries);
    for (int r = 0; r < static_cast<int>(genericEntries); ++r) {
        const FftTwiddle t = FftTwiddle::fromAngle(static_cast<double>(r) * (-2.0 * kFftPi) /
                                                   static_cast<double>(q));
        dftRe_[r] = t.re;
        dftIm_[r] = t.im;
    }
}

void Fft::forward(const float* inRe, const float* inIm, float* outRe, float* outIm)
{
    transform<false>(inRe, inIm, outRe, outIm);
}

void Fft::inverse(const float* inRe, const float* inIm, float* outRe, float* outIm)
{
    transform<true>(inRe, inIm, outRe, outIm);
}

template <bool Inverse>
void Fft::transform(const float* inRe, const float* inIm, float* outRe, float* outIm)
{
    const int q = outerFactor_;
    const int length = innerSize_;
    if (q == 1) {
        if constexpr (Inverse)
            inner_.inverse(inRe, inIm, outRe, outIm);
        else
            inner_.forward(inRe, inIm, outRe, outIm);
        return;
    }
    // Slice j gathers every q-th input sample from j on.
    float* sliceRe = transposeScratch_.data();
    float* sliceIm = sliceRe + size_;
    gatherSlices(q, length, inRe, sliceRe);
    gatherSlices(q, length, inIm, sliceIm);
    for (int j = 0; j < q; ++j) {
        const int offset = j * length;
        if constexpr (Inverse)
            inner_.inverse(sliceRe + offset, sliceIm + offset, outRe + offset, outIm + offset);
        else
            inner_.forward(sliceRe + offset, sliceIm + offset, outRe + offset, outIm + offset);
    }
    outerPass<Inverse>(outRe, outIm);
}

template <bool Inverse> void Fft::outerPass(float* re, float* im)
{
    const float* twRe = outerTwiddleRe_.data();
    const float* twIm = outerTwiddleIm_.data();
    if (outerFactor_ == 3)
        outerColumnsAllLanes<Inverse, Radix3, 3>(innerSize_, twRe, twIm, re, im);
    else if (outerFactor_ == 5)
        outerColumnsAllLanes<Inverse, Radix5, 5>(innerSize_, twRe, twIm, re, im);
    else
        genericOuterPass<Inverse>(re, im);
}

// Any other odd factor: twiddle, then a direct q-point DFT of each column.
template <bool Inverse> void Fft::genericOuterPass(float* re, float* im)
{
    const int q = outerFactor_;
    const int length = innerSize_;
    float* columnRe = column_.data();
    float* columnIm = columnRe + q;
    for (int v = 0; v < length; ++v) {
        columnRe[0] = re[v];
        columnIm[0] = im[v];
        for (int m = 1; m < q; ++m) {
            const int t = (m - 1) * length + v;
            const Cx<float> x = rotate<Inverse>(Cx<float>{re[m * length + v], im[m * length + v]},
                                                outerTwiddleRe_[t], outerTwiddleIm_[t]);
            columnRe[m] = x.re;
            columnIm[m] = x.im;
        }
        for (int m = 0; m < q; ++m) {
            float sumRe = 0.0f, sumIm = 0.0f;
            int r = 0; // e * m modulo q
            for (int e = 0; e < q; ++e) {
                const Cx<float> y =
                    rotate<Inverse>(Cx<float>{columnRe[e], columnIm[e]}, dftRe_[r], dftIm_[r]);
                sumRe += y.re;
                sumIm += y.im;
                r += m;
                if (r >= q)
                    r -= q;
            }
            re[m * length + v] = sumRe;
            im[m * length + v] = sumIm;
        }
    }
}

} // namespace glimmerhorn
