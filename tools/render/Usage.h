// The --help text, with the parameters as the processor declares them.
#pragma once

#include "kit/Plugin.h"

#include <string>
#include <vector>

namespace glimmerhorn::render {

std::string usageText(const std::vector<kit::Parameter>& parameters);

} // namespace glimmerhorn::render
