// How the three voices follow each other through the links, and how knob positions map to
// parameter values. Pure functions of the editor's parameter copy.
//
// Knobs are numbered 3 × row + voice: row 0 pitch, 1 LFO rate, 2 LFO amount, 3 volume.
#pragma once

#include "ui/Parameters.h"

#include <array>
#include <cstdint>

namespace glimmerhorn {

constexpr int kKnobCount = 12;
enum KnobRow : int { kRowPitch = 0, kRowLfoRate = 1, kRowLfoAmount = 2, kRowVolume = 3 };

// Per voice: +1 moves with `voice`, −1 moves against it (inverted sides), 0 stays.
using LinkCoefficients = std::array<int, kVoiceCount>;
LinkCoefficients linkCoefficients(const ParameterValues& params, int voice);

// The parameter a knob of `row` edits for `voice`; the LFO rate row follows the voice's sync.
uint32_t knobParameter(const ParameterValues& params, int row, int voice);

// Position 0 to 1 of the current value of a knob in rows 1 to 3 (0 for the pitch row).
float knobPosition(const ParameterValues& params, int row, int voice);

// The value a position of a knob in rows 1 to 3 stands for, on the row's value grid.
float positionToValue(const ParameterValues& params, int row, int voice, float position);

} // namespace glimmerhorn
