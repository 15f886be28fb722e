// The built-in preset table against the processor's declarations.
#include "ui/FactoryPresets.h"
#include "kit/PluginDriver.h"
#include "plugin/GlimmerhornPlugin.h"

#include <gtest/gtest.h>

#include <map>

namespace glimmerhorn {
namespace {

// Compares the preset table with a live processor reached through kit::PluginDriver. Presets are
// indexed by parameter number while the expected changes are written by symbol, so a parameter
// moved on one side alone shows up as a mismatch. One test fixes names and lookup, one rebuilds
// the expected values from declared defaults plus changes, and one reads a new processor's current
// values. A symbol the processor lacks is reported as a failure and never used as an index.
float defaultOf(const kit::PluginDriver& driver, const char* symbol)
{
    const int32_t index = driver.findParameter(symbol);
    EXPECT_GE(index, 0) << symbol;
    return index < 0 ? 0.0f : driver.getParameter(static_cast<uint32_t>(index)).ranges.def;
}

TEST(FactoryPresets, FiveNamesInListOrder)
{
    const auto& presets = factoryPresets();
    const char* names[] = {"Init", "Wide Detune", "Octave Sides", "Slow Drift", "Sub Mid"};
    // Must stop the test on a mismatch: the loop indexes names by the preset count and would run
    // past its end.
    ASSERT_EQ(presets.size(), std::size(names));
    for (size_t i = 0; i < presets.size(); ++i) {
        EXPECT_STREQ(presets[i].name, names[i]);
        // Compares addresses: the lookup has to return the table's own entry, not a copy.
        EXPECT_EQ(findFactoryPreset(names[i]), &presets[i]);
    }
    EXPECT_EQ(findFactoryPreset("init"), nullptr);
    EXPECT_EQ(findFactoryPreset("Init "), nullptr);
}

// Each preset is the processor's defaults with the listed changes, by symbol.
TEST(FactoryPresets, EachIsTheDefaultsWithItsOwnChanges)
{
    const kit::PluginDriver driver(&glimmerhorn::createPlugin, 48000.0, 512);
    ASSERT_EQ(driver.getParameterCount(), kPresetValueCount);
    const std::map<std::string, std::map<std::string, float>> changes = {
        {"Init", {}},
        {"Wide Detune", {{"side_l", 9.0f}, {"side_r", -9.0f}, {"invert_lr", 1.0f}}},
        {"Octave Sides",
         {{"side_l", 1200.0f},
          {"side_r", 1200.0f},
          {"side_l_volume", -6.0f},
          {"side_r_volume", -6.0f}}},
        {"Slow Drift",
         {{"side_l_lfo_rate", 0.25f},
          {"side_r_lfo_rate", 0.25f},
          {"side_l_lfo_amount", 20.0f},
          {"side_r_lfo_amount", 20.0f}}},
        {"Sub Mid", {{"mid", -1200.0f}}},
    };
    for (const FactoryPreset& preset : factoryPresets()) {
        SCOPED_TRACE(preset.name);
        const auto& changed = changes.at(preset.name);
        // A misspelt symbol would never match in the loop below, and its change would go
        // unchecked.
        for (const auto& [symbol, value] : changed)
            EXPECT_GE(driver.findParameter(symbol), 0) << symbol;
        for (uint32_t i = 0; i < kPresetValueCount; ++i) {
            const kit::Parameter& parameter = driver.getParameter(i);
            const auto it = changed.find(parameter.symbol);
            const float expected = it != changed.end() ? it->second : parameter.ranges.def;
            EXPECT_EQ(preset.values[i], expected) << parameter.symbol;
        }
    }
    // The defaults themselves, as the presets' starting point.
    EXPECT_EQ(defaultOf(driver, "link_lr"), 1.0f);
    // Literal values catch a default changed in processor and presets together, which the loop
    // above would accept.
    EXPECT_EQ(defaultOf(driver, "mid_lfo_rate"), 1.0f);
    EXPECT_EQ(defaultOf(driver, "side_r_lfo_div"), 6.0f);
}

TEST(FactoryPresets, InitHoldsWhatAFreshProcessorReports)
{
    const kit::PluginDriver driver(&glimmerhorn::createPlugin, 44100.0, 512);
    const FactoryPreset& init = factoryPresets()[0];
    // Reads current values, not declared defaults, so a processor that starts elsewhere than it
    // declares fails here.
    for (uint32_t i = 0; i < kPresetValueCount; ++i)
        EXPECT_EQ(init.values[i], driver.getParameterValue(i)) << driver.getParameter(i).symbol;
}

} // namespace
} // namespace glimmerhorn
