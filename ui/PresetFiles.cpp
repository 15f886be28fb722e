/*
 * Converts parameter values to preset text and back, cleans typed names and reaches the preset
 * folder. Writing passes presetFileText's result to the kit's replaceFile; reading passes the
 * file's text to parsePresetText. Its result may be out of range, so a caller runs
 * clampPresetValues before using it. Both directions go through kPresetKeys, where a key's
 * position is its parameter index.
 */
#include "ui/PresetFiles.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace glimmerhorn {

// The order must follow the indices in param: "lfo_div_mid" is at 9, as kLfoDivision is. Renaming
// a key makes existing files lose that value to its default.
const std::array<const char*, kParameterCount> kPresetKeys = {
    "pitch_mid",         "pitch_side_l",      "pitch_side_r",    "link_lr",
    "link_ml",           "link_mr",           "lfo_rate_mid",    "lfo_rate_side_l",
    "lfo_rate_side_r",   "lfo_div_mid",       "lfo_div_side_l",  "lfo_div_side_r",
    "lfo_sync_mid",      "lfo_sync_side_l",   "lfo_sync_side_r", "lfo_amount_mid",
    "lfo_amount_side_l", "lfo_amount_side_r", "vol_mid",         "vol_side_l",
    "vol_side_r",        "invert_lr"};

namespace {

// fgets into a 160-byte buffer takes at most this many bytes per call.
constexpr std::size_t kChunkBytes = 159;

// Bytes from 0x80 up pass, so UTF-8 names survive. The first test also catches a zero byte, which
// strchr would find as the literal's terminator.
bool forbiddenInName(unsigned char c)
{
    return c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|.=", c) != nullptr;
}

bool isContinuationByte(unsigned char c)
{
    return c >= 0x80 && c <= 0xBF;
}

// An oversized number such as 1e60 becomes infinity, which clampPresetValues then turns into the
// range's upper end. NaN fails both comparisons and stays NaN.
float toFloat(double value)
{
    // Out-of-range conversions are undefined behaviour; name the infinity outright.
    if (value > static_cast<double>(FLT_MAX))
        return std::numeric_limits<float>::infinity();
    if (value < -static_cast<double>(FLT_MAX))
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// One chunk, NUL-terminated and writable, as the C string functions see it.
void applyChunk(char* chunk, ParameterValues& values)
{
    if (chunk[0] == '#')
        return;
    char* equals = std::strchr(chunk, '=');
    if (equals == nullptr)
        return;
    *equals = '\0';
    // An exact match, blanks included: "pitch_mid =5" has the key "pitch_mid " and is skipped.
    const auto key = std::find_if(kPresetKeys.begin(), kPresetKeys.end(),
                                  [chunk](const char* k) { return std::strcmp(k, chunk) == 0; });
    if (key == kPresetKeys.end())
        return;

    // Whichever of '.' and ',' the C library's locale does not take is swapped for the other.
    char* value = equals + 1;
    char* end = nullptr;
    double number = std::strtod(value, &end);
    // strtod stops at a mark it does not take: where '.' is the decimal mark, "1,5" first gives 1
    // with end on the comma, and the second pass gives 1.5. The line's own newline also stops it
    // but is not swapped.
    if (*end == '.' || *end == ',') {
        *end = *end == '.' ? ',' : '.';
        number = std::strtod(value, &end);
    }
    values[static_cast<std::size_t>(key - kPresetKeys.begin())] = toFloat(number);
}

// Inside [low, high]; below low, or NaN, gives low.
float clampLow(float value, float low, float high)
{
    // Written as a negation because NaN fails every comparison and so takes this branch.
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

// Uses the same threshold as isOn, so exactly 0.5 is off; NaN is off as well.
float toSwitch(float value)
{
    return value > 0.5f ? 1.0f : 0.0f;
}

} // namespace

std::string sanitizePresetName(std::string_view text)
{
    std::string name;
    for (const char c : text)
        if (!forbiddenInName(static_cast<unsigned char>(c)))
            name += c;

    // A name of blanks only has no last non-blank, so everything is erased. Trimming comes before
    // the length check so that outer blanks do not use up the limit.
    const std::size_t last = name.find_last_not_of(' ');
    name.erase(last == std::string::npos ? 0 : last + 1);
    name.erase(0, name.find_first_not_of(' '));

    if (name.size() > kPresetNameLimit) {
        name.resize(kPresetNameLimit);
        // Drop a character the cut went through, or the last whole one if it ended exactly.
        while (!name.empty() && isContinuationByte(static_cast<unsigned char>(name.back())))
            name.pop_back();
        // Bytes from 0xC0 up start a multi-byte character. With 27 letters and "é" the cut leaves
        // only its first byte, which is removed here, giving 27 bytes.
        if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0)
            name.pop_back();
    }
    return name;
}

std::string presetFileText(const ParameterValues& values)
{
    std::string text = std::string(kPresetHeader) + "\n";
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        char value[40];
        // Six significant digits hide the float's binary remainder: 0.1f is written as 0.1.
        std::snprintf(value, sizeof value, "%.6g", static_cast<double>(values[i]));
        // The C library writes the locale's decimal mark; files always hold '.'.
        for (char* c = value; *c != '\0'; ++c)
            if (*c == ',')
                *c = '.';
        text += kPresetKeys[i];
        text += '=';
        text += value;
        text += '\n';
    }
    return text;
}

ParameterValues parsePresetText(std::string_view text)
{
    // Keys absent from the text keep their defaults, so a partial file still gives a full set.
    ParameterValues values = kDefaultParameterValues;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // As fgets reads: up to 159 bytes, ending after a newline; a longer line arrives in
        // pieces that count as lines of their own.
        char chunk[kChunkBytes + 1];
        std::size_t n = 0;
        while (n < kChunkBytes && pos < text.size()) {
            chunk[n] = text[pos++];
            if (chunk[n++] == '\n')
                break;
        }
        // The buffer has one byte more than a chunk can fill, which leaves room for this
        // terminator.
        chunk[n] = '\0';
        applyChunk(chunk, values);
    }
    return values;
}

ParameterValues clampPresetValues(const ParameterValues& in)
{
    ParameterValues out = in;
    for (uint32_t v = 0; v < kVoiceCount; ++v) {
        out[param::kPitch + v] = clampLow(in[param::kPitch + v], -2400.0f, 2400.0f);
        // Rounds before clamping, so 12.7 becomes 13 and then 12, the last index of
        // kDivisionLabels.
        out[param::kLfoDivision + v] =
            clampLow(std::round(in[param::kLfoDivision + v]), 0.0f, kDivisionCount - 1);
        out[param::kLfoRate + v] = clampLow(in[param::kLfoRate + v], 0.0f, 40.0f);
        out[param::kLfoAmount + v] = clampLow(in[param::kLfoAmount + v], 0.0f, 1200.0f);
        out[param::kVolume + v] = clampLow(in[param::kVolume + v], -60.0f, 19.0f);
        out[param::kLfoSync + v] = toSwitch(in[param::kLfoSync + v]);
        // The links are not per voice, but there are three of them in a row, so the same loop
        // covers them.
        out[param::kLinkSideLR + v] = toSwitch(in[param::kLinkSideLR + v]);
    }
    out[param::kInvertSideLR] = toSwitch(in[param::kInvertSideLR]);
    return out;
}

std::vector<std::string> presetNamesFromFiles(const std::vector<std::string>& fileNames)
{
    // The last characters are cut without being compared with the suffix; the input must already
    // be filtered, as listUserPresets does through listFiles.
    const std::size_t suffix = std::strlen(kPresetSuffix);
    std::vector<std::string> names;
    for (const std::string& file : fileNames)
        if (file.size() > suffix)
            names.push_back(file.substr(0, file.size() - suffix));
    // std::string compares as unsigned bytes, shorter prefix first.
    std::sort(names.begin(), names.end());
    return names;
}

kit::files::Path presetFolder(bool create)
{
    kit::files::Path folder = kit::files::userSettingsFolder();
    // Goes from the outermost level inwards, so each folder is made before the one inside it.
    for (const char* level : {"Quorvane", "Glimmerhorn", "Presets"}) {
        folder = folder.child(level);
        if (create)
            kit::files::makeFolder(folder);
    }
    return folder;
}

bool writePresetFile(std::string_view name, const ParameterValues& values)
{
    // Only writing creates the folder; reading and listing pass false and leave the disk as it is.
    const kit::files::Path file = presetFolder(true).child(std::string(name) + kPresetSuffix);
    return kit::files::replaceFile(file, presetFileText(values));
}

std::optional<ParameterValues> readPresetFile(std::string_view name)
{
    const kit::files::Path file = presetFolder(false).child(std::string(name) + kPresetSuffix);
    std::string text;
    if (!kit::files::readFile(file, kPresetFileLimit, text))
        return std::nullopt;
    return parsePresetText(text);
}

std::vector<std::string> listUserPresets()
{
    return presetNamesFromFiles(kit::files::listFiles(presetFolder(false), kPresetSuffix));
}

} // namespace glimmerhorn
