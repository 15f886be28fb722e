// The five built-in presets, in the order the preset list shows them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace glimmerhorn {

// The processor's parameter count, repeated here because the editor must not depend on the
// processor; a test checks that both agree.
constexpr std::size_t kPresetValueCount = 22;
constexpr std::size_t kFactoryPresetCount = 5;

struct FactoryPreset {
    const char* name;
    // Every parameter's value in its own unit, by parameter index.
    std::array<float, kPresetValueCount> values;
};

// Position 0 ("Init") holds the processor's defaults.
const std::array<FactoryPreset, kFactoryPresetCount>& factoryPresets();

// The preset with exactly this name, or nullptr.
const FactoryPreset* findFactoryPreset(std::string_view name);

} // namespace glimmerhorn
