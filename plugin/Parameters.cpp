/*
 * Holds the constant tables of parameters, tempo divisions and states, and returns references into
 * them that stay valid as long as the program runs. A row's position is its index, so moving a row
 * changes what that index means. The table lookups do not check their index; callers must keep it
 * within the count, and tempoDivisionIndex does so for a raw parameter value.
 */
#include "plugin/Parameters.h"

#include <array>
#include <cstddef>

namespace glimmerhorn {

namespace {

using K = ParameterKind;

// Settings that exist per voice take three neighbouring rows, in the order Mid, Side L, Side R.
// For the sync rates, the maximum of 12 and the default of 6 are indices into kDivisions, where 6
// is "1/4"; they must follow any change to that table.
constexpr std::array<ParameterInfo, kParameterCount> kParameters{{
    {"Mid Pitch", "Mid", "mid", "ct", K::Continuous, -2400.0f, 2400.0f, 0.0f, false},
    {"Side L Pitch", "Side L", "side_l", "ct", K::Continuous, -2400.0f, 2400.0f, 0.0f, false},
    {"Side R Pitch", "Side R", "side_r", "ct", K::Continuous, -2400.0f, 2400.0f, 0.0f, false},
    {"Link Side L-R", "Link LR", "link_lr", "", K::Switch, 0.0f, 1.0f, 1.0f, false},
    {"Link Mid-Side L", "Link ML", "link_ml", "", K::Switch, 0.0f, 1.0f, 0.0f, false},
    {"Link Mid-Side R", "Link MR", "link_mr", "", K::Switch, 0.0f, 1.0f, 0.0f, false},
    {"Mid LFO Rate", "", "mid_lfo_rate", "Hz", K::Continuous, 0.0f, 40.0f, 1.0f, false},
    {"Side L LFO Rate", "", "side_l_lfo_rate", "Hz", K::Continuous, 0.0f, 40.0f, 1.0f, false},
    {"Side R LFO Rate", "", "side_r_lfo_rate", "Hz", K::Continuous, 0.0f, 40.0f, 1.0f, false},
    {"Mid LFO Sync Rate", "", "mid_lfo_div", "", K::Integer, 0.0f, 12.0f, 6.0f, true},
    {"Side L LFO Sync Rate", "", "side_l_lfo_div", "", K::Integer, 0.0f, 12.0f, 6.0f, true},
    {"Side R LFO Sync Rate", "", "side_r_lfo_div", "", K::Integer, 0.0f, 12.0f, 6.0f, true},
    {"Mid LFO Sync", "", "mid_lfo_sync", "", K::Switch, 0.0f, 1.0f, 0.0f, false},
    {"Side L LFO Sync", "", "side_l_lfo_sync", "", K::Switch, 0.0f, 1.0f, 0.0f, false},
    {"Side R LFO Sync", "", "side_r_lfo_sync", "", K::Switch, 0.0f, 1.0f, 0.0f, false},
    {"Mid LFO Amount", "", "mid_lfo_amount", "ct", K::Continuous, 0.0f, 1200.0f, 0.0f, false},
    {"Side L LFO Amount", "", "side_l_lfo_amount", "ct", K::Continuous, 0.0f, 1200.0f, 0.0f, false},
    {"Side R LFO Amount", "", "side_r_lfo_amount", "ct", K::Continuous, 0.0f, 1200.0f, 0.0f, false},
    // +19 dB is the real maximum, not a typo for +20 or +24.
    {"Mid Volume", "", "mid_volume", "dB", K::Continuous, -60.0f, 19.0f, 0.0f, false},
    {"Side L Volume", "", "side_l_volume", "dB", K::Continuous, -60.0f, 19.0f, 0.0f, false},
    {"Side R Volume", "", "side_r_volume", "dB", K::Continuous, -60.0f, 19.0f, 0.0f, false},
    {"Invert Side L-R", "Invert LR", "invert_lr", "", K::Switch, 0.0f, 1.0f, 0.0f, false},
}};

// Ordered by decreasing cycle length, so the dotted eighth comes before the quarter triplet.
constexpr std::array<TempoDivision, kTempoDivisionCount> kDivisions{{
    {"8 Bars", 32.0f},
    {"4 Bars", 16.0f},
    {"2 Bars", 8.0f},
    {"1 Bar", 4.0f},
    {"1/2", 2.0f},
    {"1/4D", 1.5f},
    {"1/4", 1.0f},
    {"1/8D", 0.75f},
    {"1/4T", 2.0f / 3.0f},
    {"1/8", 0.5f},
    {"1/8T", 1.0f / 3.0f},
    {"1/16", 0.25f},
    {"1/32", 0.125f},
}};

// Defaults are text, even for the scale. The row order is the index that initState is called with.
constexpr std::array<StateInfo, kStateCount> kStates{{
    {"ui_scale", "1", "UI Scale"},
    {"preset_name", "Init", "Preset Name"},
}};

} // namespace

const ParameterInfo& parameterInfo(int index)
{
    return kParameters[static_cast<std::size_t>(index)];
}

const TempoDivision& tempoDivision(int index)
{
    return kDivisions[static_cast<std::size_t>(index)];
}

int tempoDivisionIndex(float value)
{
    // Clamped in float before the conversion, so no value (not even NaN) converts out of range.
    const float rounded = value + 0.5f;
    // Anything below 0.5, negative values and NaN all land on the first division.
    if (!(rounded >= 1.0f))
        return 0;
    // From 11.5 upward, infinity included, the last division is used. In between, the cast drops
    // the fraction, so 5.4 becomes 5.9 and gives 5, while 5.5 becomes 6.0 and gives 6.
    if (rounded >= static_cast<float>(kTempoDivisionCount - 1))
        return kTempoDivisionCount - 1;
    return static_cast<int>(rounded);
}

const StateInfo& stateInfo(int index)
{
    return kStates[static_cast<std::size_t>(index)];
}

} // namespace glimmerhorn
