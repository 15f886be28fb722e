// The values --preset and --preset-file start from: a built-in preset, one of the user's
// preset files, or any preset file, read and range-checked exactly as the editor does.
#pragma once

#include "tools/render/CommandLine.h"
#include "ui/Parameters.h"

#include <optional>
#include <string>
#include <vector>

namespace glimmerhorn::render {

struct PresetSourceResult {
    std::optional<ParameterValues> values; // nothing when no preset was asked for
    std::string error;                     // empty on success
    bool unreadableFile = false;           // the error is about a file, not the command line

    bool ok() const { return error.empty(); }
};

// A name matches a built-in preset first, without regard to case, as the editor lists those
// first; then a user preset of exactly that name, else the only one that differs in case.
PresetSourceResult loadPreset(const CommandLine& options);

// The user preset folder as --help shows it, and the presets found there.
struct UserPresets {
    std::string folder; // empty when the system names no settings folder
    std::vector<std::string> names;
};
UserPresets findUserPresets();

} // namespace glimmerhorn::render
