// Twiddle factors for the transforms: the angle is worked out in double precision by the
// caller, rounded to float, and then turned into a single-precision cosine and sine, so the
// tables come out the same on every platform that has correctly rounded float angles.
#pragma once

#include <cmath>

namespace glimmerhorn {

struct FftTwiddle {
    float re;
    float im;

    static FftTwiddle fromAngle(double angle)
    {
        const float a = static_cast<float>(angle);
        return {std::cos(a), std::sin(a)};
    }
};

constexpr double kFftPi = 3.14159265358979323846;

} // namespace glimmerhorn
