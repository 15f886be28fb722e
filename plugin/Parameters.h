// The plug-in's parameter table, tempo divisions, states and identity: the one place that
// the processor, the host binding, the renderer and the editor read them from.
//
// Indices and keys are a contract with stored projects and presets: never reorder.
#pragma once

#include <cstdint>

namespace glimmerhorn {

constexpr int kParameterCount = 22;

enum ParameterIndex : int {
    kMidPitch = 0,
    kSideLPitch,
    kSideRPitch,
    kLinkSideLR,
    kLinkMidSideL,
    kLinkMidSideR,
    kMidLfoRate,
    kSideLLfoRate,
    kSideRLfoRate,
    kMidLfoDivision,
    kSideLLfoDivision,
    kSideRLfoDivision,
    kMidLfoSync,
    kSideLLfoSync,
    kSideRLfoSync,
    kMidLfoAmount,
    kSideLLfoAmount,
    kSideRLfoAmount,
    kMidVolume,
    kSideLVolume,
    kSideRVolume,
    kInvertSideLR,
};

// First index of each per-voice block; voice v's parameter sits at block + v.
enum VoiceBlock : int {
    kPitchBlock = kMidPitch,
    kLfoRateBlock = kMidLfoRate,
    kLfoDivisionBlock = kMidLfoDivision,
    kLfoSyncBlock = kMidLfoSync,
    kLfoAmountBlock = kMidLfoAmount,
    kVolumeBlock = kMidVolume,
};

constexpr int voiceParameter(VoiceBlock block, int voice)
{
    return block + voice;
}

enum class ParameterKind {
    Continuous,
    Integer, // whole numbers; the sync rates also carry the division enumeration
    Switch,  // 0 or 1
};

struct ParameterInfo {
    const char* name;
    const char* shortName; // "" where none is given
    const char* symbol;
    const char* unit; // "" where none is given
    ParameterKind kind;
    float minimum;
    float maximum;
    float defaultValue;
    bool hasDivisionEnumeration; // the sync rates: the tempo divisions, restricted to the list
};

// index in 0 .. kParameterCount - 1.
const ParameterInfo& parameterInfo(int index);

constexpr int kTempoDivisionCount = 13;

struct TempoDivision {
    const char* label;
    float quarterNotesPerCycle; // bars count as four quarter notes whatever the signature
};

// index in 0 .. kTempoDivisionCount - 1, ordered from "8 Bars" to "1/32".
const TempoDivision& tempoDivision(int index);

// Division entry of a stored "LFO Sync Rate" value: rounded half up, then clamped to the
// table (12.6 selects 12, -3 selects 0; not-a-number selects 0).
int tempoDivisionIndex(float value);

// Both states belong to the editor; the processor ignores their values.
constexpr int kStateCount = 2;

enum StateIndex : int {
    kUiScaleState = 0,
    kPresetNameState,
};

struct StateInfo {
    const char* key;
    const char* defaultValue;
    const char* label;
};

// index in 0 .. kStateCount - 1.
const StateInfo& stateInfo(int index);

namespace identity {
constexpr const char* kName = "Glimmerhorn";
constexpr const char* kLabel = "Glimmerhorn";
constexpr const char* kDescription =
    "Pitch-Shifter mit getrennter Tonhoehe und eigenem LFO fuer Mitte, linke und rechte Seite.";
constexpr const char* kMaker = "Quorvane";
constexpr const char* kHomePage = "";
constexpr const char* kLicense = "ISC";
constexpr uint32_t kVersion = (1u << 16) | (2u << 8) | 1u; // 1.2.1
// "GlH1" read as a big-endian 32-bit integer.
constexpr int64_t kUniqueId = (int64_t{'G'} << 24) | ('l' << 16) | ('H' << 8) | '1';
} // namespace identity

} // namespace glimmerhorn
