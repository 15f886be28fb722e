/*
 * Builds the ordered list of index and value pairs to apply to the processor. Preset values come
 * first, one for each parameter, and the settings are appended after them. Duplicates are not
 * merged: a setting wins over the preset, or over an earlier setting, by standing later in the
 * list. An error can leave values partly filled, so check ok() before using them.
 */
#include "tools/render/ParameterSettings.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace glimmerhorn::render {

namespace {

// Stream output drops trailing zeros, so a limit of 20 shows as "20", where std::to_string would
// give "20.000000".
std::string formatNumber(float value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// Empty on success.
std::string parseValue(const kit::Parameter& parameter, const std::string& text, float& value)
{
    // Labels are tried before numbers and must match exactly, case included. A label's value is
    // taken as declared, without the range check below.
    for (const kit::ParameterEnumerationValue& entry : parameter.enumValues.values) {
        if (text == entry.label) {
            value = entry.value;
            return {};
        }
    }
    double number = 0.0;
    if (!parseNumber(text, number))
        return "value '" + text + "' for " + parameter.symbol + " is not a number";
    const auto& ranges = parameter.ranges;
    // Compared as double, before narrowing: with a maximum of 1, "1.00000001" is refused here, but
    // would round to exactly 1 as a float and pass.
    if (number < static_cast<double>(ranges.min) || number > static_cast<double>(ranges.max)) {
        std::string unit = parameter.unit.empty() ? "" : " " + parameter.unit;
        return "value " + text + " for " + parameter.symbol + " is outside " +
               formatNumber(ranges.min) + " to " + formatNumber(ranges.max) + unit;
    }
    // A fractional switch or division would only be rounded somewhere along the way.
    if ((parameter.hints & kit::kParameterIsInteger) != 0 && number != std::floor(number))
        return "value " + text + " for " + parameter.symbol + " must be a whole number";
    value = static_cast<float>(number);
    return {};
}

} // namespace

ParameterSettingsResult resolveParameterSettings(const std::vector<kit::Parameter>& parameters,
                                                 const std::optional<ParameterValues>& preset,
                                                 const CommandLine& options)
{
    ParameterSettingsResult result;

    if (preset) {
        // Preset values carry no symbols and are matched by position alone, so a different count
        // would leave them without a sure parameter.
        if (parameters.size() != preset->size()) {
            result.error = "the presets do not match the processor's " +
                           std::to_string(parameters.size()) + " parameters";
            return result;
        }
        for (uint32_t i = 0; i < preset->size(); ++i)
            result.values.push_back({i, (*preset)[i]});
    }

    for (const Setting& setting : options.settings) {
        const auto it =
            std::find_if(parameters.begin(), parameters.end(),
                         [&](const kit::Parameter& p) { return p.symbol == setting.symbol; });
        if (it == parameters.end()) {
            result.error = "unknown parameter symbol '" + setting.symbol + "' (see --help)";
            return result;
        }
        float value = 0.0f;
        if (std::string error = parseValue(*it, setting.value, value); !error.empty()) {
            result.error = error;
            return result;
        }
        // The position in parameters is the index the processor knows: the third declaration gives
        // 2.
        result.values.push_back({static_cast<uint32_t>(it - parameters.begin()), value});
    }
    return result;
}

} // namespace glimmerhorn::render
