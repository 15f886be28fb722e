// The processor's parameters as the editor sees them: indices, defaults and division labels.
// Repeated here because the editor must not depend on the processor; a test checks that the
// two tables agree.
#pragma once

#include "ui/FactoryPresets.h"

#include <array>
#include <cstdint>

namespace glimmerhorn {

constexpr int kVoiceCount = 3;
constexpr uint32_t kParameterCount = 22;
static_assert(kParameterCount == kPresetValueCount);

using ParameterValues = std::array<float, kParameterCount>;

// First index of each per-voice block; voice v's parameter is block + v.
namespace param {
constexpr uint32_t kPitch = 0;
constexpr uint32_t kLinkSideLR = 3;
constexpr uint32_t kLinkMidSideL = 4;
constexpr uint32_t kLinkMidSideR = 5;
constexpr uint32_t kLfoRate = 6;
constexpr uint32_t kLfoDivision = 9;
constexpr uint32_t kLfoSync = 12;
constexpr uint32_t kLfoAmount = 15;
constexpr uint32_t kVolume = 18;
constexpr uint32_t kInvertSideLR = 21;
} // namespace param

constexpr ParameterValues kDefaultParameterValues = {0, 0, 0, 1, 0, 0, 1, 1, 1, 6, 6,
                                                     6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

constexpr int kDivisionCount = 13;
constexpr std::array<const char*, kDivisionCount> kDivisionLabels = {
    "8 Bars", "4 Bars", "2 Bars", "1 Bar", "1/2",  "1/4D", "1/4",
    "1/8D",   "1/4T",   "1/8",    "1/8T",  "1/16", "1/32"};

// Switches, links and the inversion are on above one half.
constexpr bool isOn(float value)
{
    return value > 0.5f;
}

} // namespace glimmerhorn
