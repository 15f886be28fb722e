/*
 * Keeps a table of parameters and converts their values between the host's normalised range of 0
 * to 1, plain floats and text. The constructor fills the table from the driver: three hidden
 * read-only entries first, then the driver's own parameters in order. An id is an index into that
 * table, so driver parameter 0 has id 3, and changing the order changes the ids. The conversions
 * work from the stored range, kind and labels, and answer an unknown id with zero, an empty text
 * or false.
 */
#include "kit/vst3/state/ParameterList.h"

#include "kit/PluginDriver.h"
#include "kit/vst3/state/NumberText.h"

#include <algorithm>
#include <cmath>

namespace kit::vst3 {

namespace {

// Hosts see these ranges for the binding's own parameters.
constexpr float kBufferSizeRange = 32768.0f;
constexpr float kSampleRateRange = 384000.0f;
constexpr float kLatencyRange = 3840000.0f;

// An enumeration entry matches a plain value within one float epsilon.
constexpr float kLabelTolerance = 1.1920929e-7f;

} // namespace

ParameterList::ParameterList(const kit::PluginDriver& driver)
{
    const auto addHidden = [this](const char* title, float range, Kind kind, float current) {
        Entry entry;
        entry.shown.title = title;
        entry.shown.shortTitle = title;
        entry.shown.units = "frames";
        entry.shown.readOnly = true;
        entry.shown.hidden = true;
        entry.shown.stepCount = kind == Kind::bufferSize ? 32767 : 0;
        entry.kind = kind;
        entry.minimum = 0.0f;
        entry.maximum = range;
        entries_.push_back(std::move(entry));
        // The default is worked out only after the push, since toNormalised looks the range up in
        // entries_ by id.
        entries_.back().shown.defaultNormalised = toNormalised(count() - 1, current);
    };
    addHidden("Buffer Size", kBufferSizeRange, Kind::bufferSize,
              static_cast<float>(driver.getBufferSize()));
    addHidden("Sample Rate", kSampleRateRange, Kind::continuous,
              static_cast<float>(driver.getSampleRate()));
    addHidden("Latency", kLatencyRange, Kind::continuous, static_cast<float>(driver.getLatency()));

    for (uint32_t i = 0; i < driver.getParameterCount(); ++i) {
        const kit::Parameter& parameter = driver.getParameter(i);
        Entry entry;
        entry.shown.title = parameter.name;
        entry.shown.shortTitle = parameter.shortName;
        entry.shown.units = parameter.unit;
        entry.minimum = parameter.ranges.min;
        entry.maximum = parameter.ranges.max;
        entry.labels = parameter.enumValues.values;

        const bool output = (parameter.hints & kParameterIsOutput) != 0;
        // An output is never automatable, even if its hints say so.
        entry.shown.canAutomate = !output && (parameter.hints & kParameterIsAutomatable) != 0;
        entry.shown.readOnly = output;
        // Labels alone make no list: the values must be restricted to them, and there must be at
        // least two.
        entry.shown.isList = parameter.enumValues.restrictedMode && entry.labels.size() >= 2;

        // The boolean hint wins when the integer hint is set as well.
        if ((parameter.hints & kParameterIsBoolean) != 0) {
            entry.kind = Kind::toggle;
            entry.shown.stepCount = 1;
        } else if ((parameter.hints & kParameterIsInteger) != 0) {
            entry.kind = Kind::integer;
            // Steps are the gaps between values: a list of three labels has 2, a range from 0 to
            // 10 has 10. A reversed range gives 0 instead of a negative count.
            entry.shown.stepCount =
                entry.shown.isList ? static_cast<int32_t>(entry.labels.size() - 1)
                                   : std::max(0, roundToInt32(static_cast<double>(entry.maximum) -
                                                              static_cast<double>(entry.minimum)));
        } else if (entry.shown.isList) {
            entry.shown.stepCount = static_cast<int32_t>(entry.labels.size() - 1);
        }
        entries_.push_back(std::move(entry));
        entries_.back().shown.defaultNormalised = toNormalised(count() - 1, parameter.ranges.def);
    }
}

// Scales linearly and clamps at both ends: with a range of -20 to 20, a plain 10 gives 30 / 40 =
// 0.75, and 25 gives 1.
double ParameterList::toNormalised(uint32_t id, float plain) const
{
    if (!contains(id))
        return 0.0;
    const Entry& entry = entries_[id];
    // A NaN or an empty range has no place in [0, 1]; the minimum is the safe answer.
    if (std::isnan(plain) || !(entry.maximum > entry.minimum) || plain <= entry.minimum)
        return 0.0;
    if (plain >= entry.maximum)
        return 1.0;
    // In double: a host's normalised value must lead back to the very same float.
    const auto minimum = static_cast<double>(entry.minimum);
    return (static_cast<double>(plain) - minimum) / (static_cast<double>(entry.maximum) - minimum);
}

// The inverse of toNormalised, in two stages: the value is clamped and scaled to the range, then
// snapped according to the entry's kind.
float ParameterList::toPlain(uint32_t id, double normalised) const
{
    if (!contains(id))
        return 0.0f;
    const Entry& entry = entries_[id];
    float plain;
    // NaN fails every comparison and would otherwise reach the scaling below, so it is tested by
    // name and gives the minimum.
    if (std::isnan(normalised) || normalised <= 0.0 || !(entry.maximum > entry.minimum))
        plain = entry.minimum;
    else if (normalised >= 1.0)
        plain = entry.maximum;
    else {
        const auto minimum = static_cast<double>(entry.minimum);
        // With a range of -20 to 20, 0.75 gives -20 + 0.75 * 40 = 10.
        plain = static_cast<float>(minimum +
                                   normalised * (static_cast<double>(entry.maximum) - minimum));
    }

    switch (entry.kind) {
    case Kind::toggle: {
        // Only values strictly above the middle switch on: in a range of 0 to 1, 0.5 gives 0 and
        // 0.51 gives 1.
        const float middle = entry.minimum + (entry.maximum - entry.minimum) / 2.0f;
        return plain > middle ? entry.maximum : entry.minimum;
    }
    case Kind::integer:
    case Kind::bufferSize:
        // In a range of 0 to 10, 0.26 scales to 2.6 and gives 3.
        return std::round(plain);
    case Kind::continuous:
        break;
    }
    return plain;
}

// A matching label comes before any number, and the first match wins. Otherwise continuous values
// get six decimals and the other kinds a whole number: 2.9 gives "2", and 3e9 saturates to
// "2147483647".
std::string ParameterList::valueText(uint32_t id, float plain) const
{
    if (!contains(id))
        return {};
    const Entry& entry = entries_[id];
    for (const kit::ParameterEnumerationValue& label : entry.labels)
        if (std::fabs(label.value - plain) < kLabelTolerance)
            return label.label;
    if (entry.kind == Kind::continuous)
        return formatFixed6(plain);
    // "%d" of the value: truncated toward zero, kept inside the int range.
    return formatInteger(roundToInt32(static_cast<double>(std::trunc(plain))));
}

bool ParameterList::parseValueText(uint32_t id, std::string_view text, float& plain) const
{
    plain = 0.0f;
    if (!contains(id))
        return false;
    // Labels must match exactly, including case, once outer blanks are gone. They are tried before
    // numbers, so a label "10" standing for 3 gives 3.
    const std::string_view wanted = trimBlanks(text);
    for (const kit::ParameterEnumerationValue& label : entries_[id].labels)
        if (label.label == wanted) {
            plain = label.value;
            return true;
        }
    // Text after the number is ignored, so "440 Hz" gives 440. The result is not clamped to the
    // parameter's range here; toNormalised does that.
    return parseLeadingNumber(wanted, plain);
}

} // namespace kit::vst3
