#include "engine/HalfBinRealFft.h"

#include "engine/FftTwiddle.h"
#include "engine/FftVector.h"

namespace glimmerhorn {

namespace {

using namespace fftvector;

#if GLIMMERHORN_FFT_SSE
using Lanes = F4;
#else
using Lanes = float;
#endif
constexpr int kLanes = sizeof(Lanes) / sizeof(float);

// The largest multiple of the lane count not above count.
int vectorEnd(int count)
{
    return count - count % kLanes;
}

template <typename V> constexpr int laneCount()
{
    return sizeof(V) / sizeof(float);
}

// z[n] = (x[2n] + i x[2n + 1]) exp(-2 pi i n / M): even samples as real parts, odd ones as
// imaginary parts.
template <typename V>
void pack(int begin, int end, const float* time, const float* cr, const float* ci, float* zRe,
          float* zIm)
{
    for (int n = begin; n < end; n += laneCount<V>()) {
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
void unpack(int begin, int end, const float* zRe, const float* zIm, const float* cr,
            const float* ci, float* time)
{
    for (int n = begin; n < end; n += laneCount<V>()) {
        const Cx<V> x = rotate<true>(Cx<V>{load<V>(zRe + n), load<V>(zIm + n)},
                                     loadAligned<V>(cr + n), loadAligned<V>(ci + n));
        storePairs(time + 2 * n, x.re, x.im);
    }
}

// Bins k and j = P - 1 - k from Z[k] and Z[j]: A + iC is the transform of the even samples and
// B + iD that of the odd samples times i, both at frequency k + 1/2. The lanes of a vector hold
// k, k + 1, ..; those of its partner j, j - 1, .., read from memory backwards.
template <typename V>
void split(int begin, int end, int p, const float* zRe, const float* zIm, const float* tr,
           const float* ti, float* bins)
{
    constexpr int lanes = laneCount<V>();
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
void merge(int begin, int end, int p, const float* bins, const float* tr, const float* ti,
           float* zRe, float* zIm)
{
    constexpr int lanes = laneCount<V>();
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

} // namespace

void HalfBinRealFft::setSize(int M)
{
    size_ = M > 0 ? M - M % 2 : 0;
    const int p = size_ / 2;
    complex_.setSize(p);
    bufferA_.resize(static_cast<std::size_t>(2 * p));
    bufferB_.resize(static_cast<std::size_t>(2 * p));

    const double inverseSize = 1.0 / static_cast<double>(size_);
    packTwiddleRe_.resize(static_cast<std::size_t>(p));
    packTwiddleIm_.resize(static_cast<std::size_t>(p));
    for (int n = 0; n < p; ++n) {
        const FftTwiddle t =
            FftTwiddle::fromAngle(static_cast<double>(n) * (-2.0 * kFftPi) * inverseSize);
        packTwiddleRe_[n] = t.re;
        packTwiddleIm_[n] = t.im;
    }
    const int halfBinEntries = size_ > 0 ? size_ / 4 + 1 : 0;
    halfBinTwiddleRe_.resize(static_cast<std::size_t>(halfBinEntries));
    halfBinTwiddleIm_.resize(static_cast<std::size_t>(halfBinEntries));
    for (int k = 0; k < halfBinEntries; ++k) {
        const double angle =
            (static_cast<double>(k) * (-2.0 * kFftPi) - kFftPi) * inverseSize - kFftPi / 2.0;
        const FftTwiddle t = FftTwiddle::fromAngle(angle);
        halfBinTwiddleRe_[k] = t.re;
        halfBinTwiddleIm_[k] = t.im;
    }
}

void HalfBinRealFft::forward(const float* time, float* bins)
{
    const int p = size_ / 2;
    float* zRe = bufferB_.data();
    float* zIm = zRe + p;
    const int packEnd = vectorEnd(p);
    pack<Lanes>(0, packEnd, time, packTwiddleRe_.data(), packTwiddleIm_.data(), zRe, zIm);
    pack<float>(packEnd, p, time, packTwiddleRe_.data(), packTwiddleIm_.data(), zRe, zIm);

    float* spectrumRe = bufferA_.data();
    float* spectrumIm = spectrumRe + p;
    complex_.forward(zRe, zIm, spectrumRe, spectrumIm);

    // Pairs meet in the middle; with odd P the middle bin pairs with itself.
    const int pairEnd = vectorEnd(p / 2);
    const int pairs = (p + 1) / 2;
    const float* tr = halfBinTwiddleRe_.data();
    const float* ti = halfBinTwiddleIm_.data();
    split<Lanes>(0, pairEnd, p, spectrumRe, spectrumIm, tr, ti, bins);
    split<float>(pairEnd, pairs, p, spectrumRe, spectrumIm, tr, ti, bins);
}

void HalfBinRealFft::inverse(const float* bins, float* time)
{
    const int p = size_ / 2;
    float* spectrumRe = bufferA_.data();
    float* spectrumIm = spectrumRe + p;
    const int pairEnd = vectorEnd(p / 2);
    const int pairs = (p + 1) / 2;
    const float* tr = halfBinTwiddleRe_.data();
    const float* ti = halfBinTwiddleIm_.data();
    merge<Lanes>(0, pairEnd, p, bins, tr, ti, spectrumRe, spectrumIm);
    merge<float>(pairEnd, pairs, p, bins, tr, ti, spectrumRe, spectrumIm);

    float* zRe = bufferB_.data();
    float* zIm = zRe + p;
    complex_.inverse(spectrumRe, spectrumIm, zRe, zIm);

    const int packEnd = vectorEnd(p);
    unpack<Lanes>(0, packEnd, zRe, zIm, packTwiddleRe_.data(), packTwiddleIm_.data(), time);
    unpack<float>(packEnd, p, zRe, zIm, packTwiddleRe_.data(), packTwiddleIm_.data(), time);
}

} // namespace glimmerhorn
