#include "ui/FactoryPresets.h"

namespace glimmerhorn {

namespace {

// Columns follow the parameter indices:
//   pitch M/L/R, link LR/ML/MR, LFO rate M/L/R, sync rate M/L/R, sync M/L/R,
//   LFO amount M/L/R, volume M/L/R, invert LR.
const std::array<FactoryPreset, kFactoryPresetCount> kPresets = {{
    {"Init", {0, 0, 0, 1, 0, 0, 1, 1, 1, 6, 6, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Wide Detune", {0, 9, -9, 1, 0, 0, 1, 1, 1, 6, 6, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    {"Octave Sides", {0, 1200, 1200, 1, 0, 0, 1, 1, 1, 6, 6, 6, 0, 0, 0, 0, 0, 0, 0, -6, -6, 0}},
    {"Slow Drift", {0, 0, 0, 1, 0, 0, 1, 0.25f, 0.25f, 6, 6, 6, 0, 0, 0, 0, 20, 20, 0, 0, 0, 0}},
    {"Sub Mid", {-1200, 0, 0, 1, 0, 0, 1, 1, 1, 6, 6, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
}};

} // namespace

const std::array<FactoryPreset, kFactoryPresetCount>& factoryPresets()
{
    return kPresets;
}

const FactoryPreset* findFactoryPreset(std::string_view name)
{
    for (const FactoryPreset& preset : kPresets)
        if (name == preset.name)
            return &preset;
    return nullptr;
}

} // namespace glimmerhorn
