// The fixed 760 × 672 layout: where everything sits, the hit areas, and the mapping from
// window pixels to layout units. All positions are layout units.
#pragma once

#include "ui/VoiceLinks.h"

namespace glimmerhorn::layout {

constexpr float kWidth = 760.0f;
constexpr float kHeight = 672.0f;
// 672 / 760 in single precision: the height that keeps the layout's aspect for a width.
constexpr float kAspect = 0.8842106f;

struct Point {
    float x;
    float y;
};

constexpr Point kPitchCentre[kVoiceCount] = {{380, 152}, {215, 332}, {545, 332}};
constexpr Point kVolumeCentre[kVoiceCount] = {{504, 152}, {84, 332}, {676, 332}};
constexpr float kLfoBlockX[kVoiceCount] = {380, 150, 610};
constexpr float kLfoKnobY = 530;
constexpr float kLfoKnobOffset = 46;

constexpr float kBigTrackRadius = 52, kBigCapRadius = 37, kBigHitRadius = 64;
constexpr float kSmallTrackRadius = 34, kSmallCapRadius = 23, kSmallHitRadius = 44;

// Link 0 joins Side L and Side R, link 1 Mid and Side L, link 2 Mid and Side R.
struct Link {
    int voiceA;
    int voiceB;
    uint32_t parameter;
};
constexpr int kLinkCount = 3;
constexpr Link kLinks[kLinkCount] = {
    {1, 2, param::kLinkSideLR}, {0, 1, param::kLinkMidSideL}, {0, 2, param::kLinkMidSideR}};
constexpr float kLinkButtonRadius = 15, kLinkHitRadius = 20;
Point linkCentre(int link);

Point knobCentre(int knob);
float knobTrackRadius(int knob);

// Where a pointer in window pixels lands in the layout, which is scaled uniformly and centred.
struct Mapping {
    float scale;
    float offsetX;
    float offsetY;
    Point toLayout(double px, double py) const;
};
Mapping windowMapping(uint32_t width, uint32_t height);

// Hit checks; boundaries count as inside. −1 when nothing is hit.
int knobAt(float x, float y);
int linkAt(float x, float y);
int syncSwitchAt(float x, float y);
bool inInvertSwitch(float x, float y);
bool inLogo(float x, float y);
bool inPresetBox(float x, float y);
bool inSaveButton(float x, float y);
bool inResizeCorner(float x, float y);

} // namespace glimmerhorn::layout
