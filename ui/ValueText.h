// The texts under the knobs and the "ui_scale" state text. Numbers always use a '.' decimal
// point, whatever the process's locale.
#pragma once

#include <cstddef>

namespace glimmerhorn {

// A short text in a fixed buffer, with whether it is drawn bright (a set value) or dim.
struct ValueText {
    char text[32] = {};
    bool bright = false;
};

// Pitch in cents as whole semitones ("+13 st") and the cents left over ("-50 ct").
struct PitchTexts {
    ValueText semitones;
    ValueText cents;
};
PitchTexts pitchTexts(float cents);

// "-inf dB" at the bottom of the range, else one decimal ("+6.0 dB", "0.0 dB").
ValueText volumeText(float decibels);

// LFO texts are bright while the LFO runs: a depth of at least half a cent at a rate that
// moves (synced, or free at 0.005 Hz or more).
bool lfoRunning(float amountCents, float rateHz, bool synced);
// Depth in semitones ("1.50 st").
ValueText lfoAmountText(float amountCents, bool running);
// Free rate in Hz ("1.08 Hz", "12.5 Hz", "0 Hz") or the tempo division's label.
ValueText lfoRateText(float rateHz, float division, bool synced, bool running);
// The division shown for a stored value: rounded, held to the 13 divisions.
int divisionIndex(float division);

// Formats `value` with `decimals` places and a '.' point into out (NUL-terminated, truncated
// to size). Returns the length written.
std::size_t formatFixed(char* out, std::size_t size, double value, int decimals,
                        bool forceSign = false);

// The editor scale as stored in "ui_scale": three decimals.
void formatScale(char (&out)[24], float scale);
// Reads a "ui_scale" text; 0 for anything that is not a number.
double parseScale(const char* text);

} // namespace glimmerhorn
