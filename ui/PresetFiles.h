// User presets as files: one plain-text file per preset in a per-user folder, named after the
// preset. The file text, the name rules and the reading rules are shared by every system; the
// folder and the file operations come from the kit's file seam.
#pragma once

#include "kit/files/Files.h"
#include "ui/Parameters.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glimmerhorn {

// Names are cut to this many bytes, never inside a UTF-8 character.
constexpr std::size_t kPresetNameLimit = 28;
// Far above any real preset (about 450 bytes); the rest of a larger file is not read.
constexpr std::size_t kPresetFileLimit = 64 * 1024;
inline constexpr const char* kPresetSuffix = ".glh";
inline constexpr const char* kPresetHeader = "# Glimmerhorn preset";

// The file's own keys, by parameter index.
extern const std::array<const char*, kParameterCount> kPresetKeys;

// A typed name as a file name: control bytes, DEL and \/:*?"<>|.= dropped, blanks trimmed,
// cut to 28 bytes without leaving a partial character. May be empty.
std::string sanitizePresetName(std::string_view text);

// The file's exact bytes: the header line and one key=value line per parameter, LF endings,
// '.' as decimal mark whatever the locale.
std::string presetFileText(const ParameterValues& values);

// Values read from a file's text, starting from the defaults: lines are taken in chunks of at
// most 159 bytes, '#' lines and lines without '=' are skipped, keys match exactly, a value
// with ',' for '.' (or the other way round) still parses, the last of repeated keys wins and
// text that is no number gives 0. The values are not range-checked: see clampPresetValues.
ParameterValues parsePresetText(std::string_view text);

// Every value brought into its parameter's range; switches become 0 or 1, divisions whole
// numbers. A NaN takes the range's lower end.
ParameterValues clampPresetValues(const ParameterValues& values);

// Preset names from the folder's file names: the suffix removed, empty names left out, sorted
// by bytes.
std::vector<std::string> presetNamesFromFiles(const std::vector<std::string>& fileNames);

// ---- On disk: the folder is <settings>/Quorvane/Glimmerhorn/Presets.

// Empty when the system names no settings folder; create makes the missing levels.
kit::files::Path presetFolder(bool create);
// Name already sanitized and not empty. False when nothing was stored; an older file of that
// name then stays as it was.
bool writePresetFile(std::string_view name, const ParameterValues& values);
// Nothing when the file cannot be read.
std::optional<ParameterValues> readPresetFile(std::string_view name);
// The user presets' names, sorted by bytes.
std::vector<std::string> listUserPresets();

} // namespace glimmerhorn
