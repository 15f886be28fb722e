// Single-precision complex value of the engine's spectra, with the few operations the
// spectral stages need. Plain arithmetic (no NaN/Inf recovery as in std::complex products),
// so the per-bin loops stay cheap.
#pragma once

#include <cmath>

namespace glimmerhorn {

struct Complex {
    float re = 0.0f;
    float im = 0.0f;
};

inline Complex operator+(Complex a, Complex b)
{
    return {a.re + b.re, a.im + b.im};
}
inline Complex operator-(Complex a, Complex b)
{
    return {a.re - b.re, a.im - b.im};
}
inline Complex operator*(Complex a, Complex b)
{
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline Complex operator*(Complex a, float s)
{
    return {a.re * s, a.im * s};
}
inline Complex& operator+=(Complex& a, Complex b)
{
    return a = a + b;
}
inline Complex& operator*=(Complex& a, Complex b)
{
    return a = a * b;
}
inline Complex conj(Complex a)
{
    return {a.re, -a.im};
}
// Squared magnitude.
inline float norm(Complex a)
{
    return a.re * a.re + a.im * a.im;
}

} // namespace glimmerhorn
