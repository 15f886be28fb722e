/*
 * Works out which voices move together when one is dragged, and converts between parameter values
 * and knob positions. knobPosition and positionToValue are inverse curves up to the value grid, so
 * a change to one needs the matching change in the other. Both ask the voice's sync switch whether
 * the rate row means a division or a free rate, as knobParameter does. Nothing is stored between
 * calls.
 */
#include "ui/VoiceLinks.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace glimmerhorn {

namespace {

// NaN from a host becomes 0 rather than travelling into positions and drags.
float clamp01(float x)
{
    if (!(x > 0.0f))
        return 0.0f;
    return std::min(x, 1.0f);
}

bool synced(const ParameterValues& params, int voice)
{
    return isOn(params[param::kLfoSync + voice]);
}

// Carries a moved side to the other side through a link, in both directions.
void follow(LinkCoefficients& c, int a, int b, int sign)
{
    // Only a zero is filled in, so a coefficient once set keeps its sign. As sign is 1 or -1, the
    // same product serves both directions.
    if (c[a] != 0 && c[b] == 0)
        c[b] = sign * c[a];
    else if (c[a] == 0 && c[b] != 0)
        c[a] = sign * c[b];
}

} // namespace

LinkCoefficients linkCoefficients(const ParameterValues& params, int voice)
{
    LinkCoefficients c{0, 0, 0};
    if (voice < 0 || voice >= kVoiceCount)
        return c;
    // The moved voice is the seed from which the links spread. With voice 0 moved and the inverted
    // 1–2 link and the 0–1 link on, the first pass sets c[1] to 1 and the second sets c[2] to -1.
    c[voice] = 1;
    // Two passes reach a voice joined only through a third one.
    for (int pass = 0; pass < 2; ++pass) {
        if (isOn(params[param::kLinkSideLR]))
            follow(c, 1, 2, isOn(params[param::kInvertSideLR]) ? -1 : 1);
        if (isOn(params[param::kLinkMidSideL]))
            follow(c, 0, 1, 1);
        if (isOn(params[param::kLinkMidSideR]))
            follow(c, 0, 2, 1);
    }
    return c;
}

uint32_t knobParameter(const ParameterValues& params, int row, int voice)
{
    switch (row) {
    case kRowPitch:
        return param::kPitch + voice;
    case kRowLfoRate:
        return (synced(params, voice) ? param::kLfoDivision : param::kLfoRate) + voice;
    case kRowLfoAmount:
        return param::kLfoAmount + voice;
    default:
        return param::kVolume + voice;
    }
}

float knobPosition(const ParameterValues& params, int row, int voice)
{
    switch (row) {
    case kRowLfoRate:
        if (synced(params, voice))
            return clamp01(params[param::kLfoDivision + voice] * 0.083333336f);
        // Inverse of 40p³: 5 Hz is 0.125 of 40, whose cube root is position 0.5.
        return clamp01(std::cbrt(std::max(params[param::kLfoRate + voice], 0.0f) * 0.025f));
    case kRowLfoAmount: {
        const float share = params[param::kLfoAmount + voice] * 0.00083333335f;
        // Zero, negative, denormal and NaN shares all fail this test, so sqrt sees only normal
        // positive numbers.
        if (!(share >= FLT_MIN))
            return 0.0f;
        return std::min(std::sqrt(share), 1.0f);
    }
    case kRowVolume:
        // Linear from -60 dB at 0 to +19 dB at 1, a span of 79 dB; 0 dB sits at about 0.76.
        return clamp01(params[param::kVolume + voice] * 0.012658228f + 0.7594937f);
    default:
        return 0.0f;
    }
}

float positionToValue(const ParameterValues& params, int row, int voice, float p)
{
    switch (row) {
    case kRowLfoRate: {
        if (synced(params, voice))
            return std::round(12.0f * p);
        const float rate = p * p * 40.0f * p;
        // Also keeps zero away from the logarithm below.
        if (rate < 0.005f)
            return 0.0f;
        // Three significant digits: the grid step is 10^(floor(log10 rate) − 2).
        const float step = std::exp2(std::floor(std::log10(rate)) * 3.321928f - 6.643856f);
        // At p = 0.3 the rate is 1.08 Hz, the step 0.01 and the result 1.08; at p = 0.68, 12.577
        // Hz goes to 12.6 on a step of 0.1.
        return std::min(std::round(rate / step) * step, 40.0f);
    }
    case kRowLfoAmount:
        return std::round(1200.0f * p * p);
    case kRowVolume:
        if (p < 0.0f)
            return -60.0f;
        // Rounds in tenths of a decibel: p = 0.5 gives 395 - 600 = -205, so -20.5 dB.
        return std::round(790.0f * std::min(p, 1.0f) - 600.0f) * 0.1f;
    default:
        return p;
    }
}

} // namespace glimmerhorn
