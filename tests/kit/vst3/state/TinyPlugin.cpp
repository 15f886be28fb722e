/*
 * Gives the tests a processor that stores what it is told and makes no sound. create is the
 * factory handed to a driver; initParameter and initState supply the declarations, and values then
 * arrive through setParameterValue and setState. Parameter values are kept in an array ordered by
 * Index, while state calls are only logged. A test reaches the instance through tinyOf to see what
 * got through to it.
 */
#include "tests/kit/vst3/state/TinyPlugin.h"

#include "kit/PluginDriver.h"

namespace tiny {

namespace {

struct StateDeclaration {
    const char* key;
    const char* defaultValue;
};

// Declared out of byte order on purpose; "\xC3\xA9t\xC3\xA9" (UTF-8) sorts after ASCII.
constexpr StateDeclaration kStates[] = {
    {"zeta", "z"}, {"alpha", "a"}, {"\xC3\xA9t\xC3\xA9", "summer"}, {"Alpha", "A"}};

} // namespace

// The 4 is the number of entries in kStates and must change with it, because initState indexes
// that table without a check.
TinyPlugin::TinyPlugin() : kit::Plugin(kCount, 4)
{
    // In the order of Index, and equal to the defaults initParameter declares: the sixth, -5, is
    // offset and the seventh, 3, is mode.
    values_ = {0.0f, 0.0f, 1.0f, 2.0f, 2.0f, -5.0f, 3.0f, 0.0f, 0.0f};
    setLatency(1234);
}

void TinyPlugin::initParameter(uint32_t index, kit::Parameter& parameter)
{
    // Takes the default last, while the ranges structure wants it first.
    const auto set = [&](uint32_t hints, const char* name, const char* symbol, const char* unit,
                         float min, float max, float def) {
        parameter.hints = hints;
        parameter.name = name;
        parameter.symbol = symbol;
        parameter.unit = unit;
        parameter.ranges = {def, min, max};
    };
    constexpr uint32_t automatable = kit::kParameterIsAutomatable;
    constexpr uint32_t integer = automatable | kit::kParameterIsInteger;
    switch (index) {
    case kGain:
        set(automatable, "Gain", "gain", "dB", -60.0f, 19.0f, 0.0f);
        parameter.shortName = "Gn";
        break;
    case kPitch:
        set(automatable, "Pitch", "pitch", "ct", -2400.0f, 2400.0f, 0.0f);
        break;
    case kEnabled:
        set(integer | kit::kParameterIsBoolean, "Enabled", "enabled", "", 0.0f, 1.0f, 1.0f);
        break;
    case kDivision:
        set(integer, "Division", "division", "", 0.0f, 3.0f, 2.0f);
        parameter.enumValues.restrictedMode = true;
        parameter.enumValues.values = {
            {0.0f, "Slow"}, {1.0f, "1/4"}, {2.0f, "1/8"}, {3.0f, "Fast"}};
        break;
    case kSteps:
        set(integer, "Steps", "steps", "", 0.0f, 10.0f, 2.0f);
        break;
    case kOffset:
        set(integer, "Offset", "offset", "", -10.0f, 0.0f, -5.0f);
        break;
    case kMode:
        set(automatable, "Mode", "mode", "", 0.0f, 2.0f, 3.0f);
        parameter.enumValues.values = {{0.0f, "Off"}, {1.0f, "Half"}};
        break;
    case kMeter:
        set(automatable | kit::kParameterIsOutput, "Meter", "meter", "", 0.0f, 1.0f, 0.0f);
        break;
    case kReset:
        set(automatable | kit::kParameterIsTrigger, "Reset", "reset", "", 0.0f, 1.0f, 0.0f);
        break;
    default:
        break;
    }
}

void TinyPlugin::initState(uint32_t index, kit::State& state)
{
    state.key = kStates[index].key;
    state.defaultValue = kStates[index].defaultValue;
}

float TinyPlugin::getParameterValue(uint32_t index) const
{
    return index < kCount ? values_[index] : 0.0f;
}

void TinyPlugin::setParameterValue(uint32_t index, float value)
{
    if (index < kCount)
        values_[index] = value;
}

void TinyPlugin::setState(const char* key, const char* value)
{
    // Copies both strings, so the log stays valid after the caller's pointers are gone.
    stateCalls.emplace_back(key, value);
}

TinyPlugin& tinyOf(kit::PluginDriver& driver)
{
    // The cast is unchecked: the driver must have been built with create from this namespace.
    return static_cast<TinyPlugin&>(driver.plugin());
}

std::unique_ptr<kit::Plugin> create()
{
    return std::make_unique<TinyPlugin>();
}

} // namespace tiny
