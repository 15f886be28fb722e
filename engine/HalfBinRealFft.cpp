#include "engine/HalfBinRealFft.h"

#include "engine/FftTwiddle.h"

namespace glimmerhorn {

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
    const float* cr = packTwiddleRe_.data();
    const float* ci = packTwiddleIm_.data();
    float* zRe = bufferB_.data();
    float* zIm = zRe + p;
    // Even samples as real parts, odd ones as imaginary parts, turned by exp(-2 pi i n / M).
    for (int n = 0; n < p; ++n) {
        const float re = time[2 * n], im = time[2 * n + 1];
        zRe[n] = re * cr[n] - im * ci[n];
        zIm[n] = im * cr[n] + re * ci[n];
    }
    float* spectrumRe = bufferA_.data();
    float* spectrumIm = spectrumRe + p;
    complex_.forward(zRe, zIm, spectrumRe, spectrumIm);

    // Bins k and P - 1 - k from the even-sample and odd-sample halves of Z at k + 1/2. Pairs
    // meet in the middle; with odd P the middle bin pairs with itself.
    const float* tr = halfBinTwiddleRe_.data();
    const float* ti = halfBinTwiddleIm_.data();
    for (int k = 0; 2 * k < p; ++k) {
        const int j = p - 1 - k;
        const float a = (spectrumRe[k] + spectrumRe[j]) * 0.5f;
        const float c = (spectrumIm[k] - spectrumIm[j]) * 0.5f;
        const float b = (spectrumRe[k] - spectrumRe[j]) * 0.5f;
        const float d = (spectrumIm[k] + spectrumIm[j]) * 0.5f;
        const float turnedRe = b * tr[k] - d * ti[k];
        const float turnedIm = b * ti[k] + d * tr[k];
        bins[2 * k] = a + turnedRe;
        bins[2 * k + 1] = c + turnedIm;
        bins[2 * j] = a - turnedRe;
        bins[2 * j + 1] = turnedIm - c;
    }
}

void HalfBinRealFft::inverse(const float* bins, float* time)
{
    const int p = size_ / 2;
    const float* tr = halfBinTwiddleRe_.data();
    const float* ti = halfBinTwiddleIm_.data();
    float* spectrumRe = bufferA_.data();
    float* spectrumIm = spectrumRe + p;
    // Twice the Z that the forward split started from.
    for (int k = 0; 2 * k < p; ++k) {
        const int j = p - 1 - k;
        const float f = bins[2 * k], g = bins[2 * k + 1];
        const float d = bins[2 * j], e = bins[2 * j + 1];
        const float l = (g + e) * ti[k] + (f - d) * tr[k];
        const float m = (g + e) * tr[k] - (f - d) * ti[k];
        spectrumRe[k] = f + d + l;
        spectrumIm[k] = (g - e) + m;
        spectrumRe[j] = f + d - l;
        spectrumIm[j] = m - (g - e);
    }
    float* zRe = bufferB_.data();
    float* zIm = zRe + p;
    complex_.inverse(spectrumRe, spectrumIm, zRe, zIm);

    const float* cr = packTwiddleRe_.data();
    const float* ci = packTwiddleIm_.data();
    for (int n = 0; n < p; ++n) {
        time[2 * n] = zRe[n] * cr[n] + zIm[n] * ci[n];
        time[2 * n + 1] = zIm[n] * cr[n] - zRe[n] * ci[n];
    }
}

} // namespace glimmerhorn
