/*
 * Places the round controls and finds which control lies under a point. Mapping::toLayout, on a
 * mapping built by windowMapping, turns window pixels into the layout units the hit tests expect.
 * The knob and link tests take their centres from knobCentre and linkCentre, so moving a centre
 * moves its hit area too. Nothing is stored between calls.
 */
#include "ui/Layout.h"

#include <algorithm>
#include <cmath>

namespace glimmerhorn::layout {

namespace {

bool inCircle(float x, float y, Point centre, float radius)
{
    const float dx = x - centre.x;
    const float dy = y - centre.y;
    return dx * dx + dy * dy <= radius * radius;
}

bool inRect(float x, float y, float x0, float y0, float x1, float y1)
{
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

} // namespace

Point linkCentre(int link)
{
    const Point a = kPitchCentre[kLinks[link].voiceA];
    const Point b = kPitchCentre[kLinks[link].voiceB];
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
}

Point knobCentre(int knob)
{
    // Knobs are numbered row by row, one per voice: knob 5 is row 1, voice 2.
    const int row = knob / 3;
    const int voice = knob % 3;
    switch (row) {
    case kRowPitch:
        return kPitchCentre[voice];
    case kRowLfoRate:
        return {kLfoBlockX[voice] - kLfoKnobOffset, kLfoKnobY};
    case kRowLfoAmount:
        return {kLfoBlockX[voice] + kLfoKnobOffset, kLfoKnobY};
    default:
        return kVolumeCentre[voice];
    }
}

float knobTrackRadius(int knob)
{
    return knob / 3 == kRowPitch ? kBigTrackRadius : kSmallTrackRadius;
}

Point Mapping::toLayout(double px, double py) const
{
    // Takes off the centring offset before the scale. The division needs a scale other than zero,
    // which windowMapping's fallback to 1 ensures.
    return {(static_cast<float>(px) - offsetX) / scale, (static_cast<float>(py) - offsetY) / scale};
}

Mapping windowMapping(uint32_t width, uint32_t height)
{
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    // The tighter side decides: a 1520 × 672 window gives min(2, 1) = 1 and leaves 380 pixels free
    // on the left and on the right.
    float s = std::min(w / kWidth, h / kHeight);
    // A window of no size still maps somewhere finite.
    if (!(s > 0.0f))
        s = 1.0f;
    return {s, (w - kWidth * s) * 0.5f, (h - kHeight * s) * 0.5f};
}

int knobAt(float x, float y)
{
    for (int k = 0; k < kKnobCount; ++k) {
        const float radius = k / 3 == kRowPitch ? kBigHitRadius : kSmallHitRadius;
        if (inCircle(x, y, knobCentre(k), radius))
            return k;
    }
    return -1;
}

int linkAt(float x, float y)
{
    for (int l = 0; l < kLinkCount; ++l)
        if (inCircle(x, y, linkCentre(l), kLinkHitRadius))
            return l;
    return -1;
}

int syncSwitchAt(float x, float y)
{
    if (std::fabs(y - 608.0f) > 13.0f)
        return -1;
    for (int v = 0; v < kVoiceCount; ++v)
        if (std::fabs(x - (kLfoBlockX[v] - kLfoKnobOffset)) <= 30.0f)
            return v;
    return -1;
}

bool inInvertSwitch(float x, float y)
{
    // Covers y 361 to 387, clear of link 0's hit circle, which is centred at (380, 332) and ends
    // at y 352.
    return std::fabs(x - 380.0f) <= 36.0f && std::fabs(y - 374.0f) <= 13.0f;
}

bool inLogo(float x, float y)
{
    return inRect(x, y, 24, 19, 152, 47);
}
bool inPresetBox(float x, float y)
{
    return inRect(x, y, 456, 20, 646, 47);
}
bool inSaveButton(float x, float y)
{
    return inRect(x, y, 654, 20, 734, 47);
}
bool inResizeCorner(float x, float y)
{
    // The last 26 units each way, with no outer limit, so a point in the margin beyond the corner
    // counts too.
    return x >= 734.0f && y >= 646.0f;
}

} // namespace glimmerhorn::layout
