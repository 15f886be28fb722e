// Turns the starting preset and --set into parameter values, checked against the processor's
// declarations, so that nothing out of range or misspelt ever reaches it.
#pragma once

#include "kit/Plugin.h"
#include "tools/render/CommandLine.h"
#include "ui/Parameters.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glimmerhorn::render {

struct ParameterValue {
    uint32_t index;
    float value;
};

struct ParameterSettingsResult {
    // In the order to apply: the preset's values first, then each --set in command-line order.
    std::vector<ParameterValue> values;
    std::string error; // empty on success

    bool ok() const { return error.empty(); }
};

// parameters are the processor's declarations, by index; preset holds the values loaded for
// --preset or --preset-file (see PresetSource.h), already inside their ranges.
ParameterSettingsResult resolveParameterSettings(const std::vector<kit::Parameter>& parameters,
                                                 const std::optional<ParameterValues>& preset,
                                                 const CommandLine& options);

} // namespace glimmerhorn::render
