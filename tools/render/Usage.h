// The --help text, with the parameters as the processor declares them and the user presets
// as they are now.
#pragma once

#include "kit/Plugin.h"
#include "tools/render/PresetSource.h"

#include <string>
#include <vector>

namespace glimmerhorn::render {

std::string usageText(const std::vector<kit::Parameter>& parameters, const UserPresets& user);

} // namespace glimmerhorn::render
