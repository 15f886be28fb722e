// Scalar types, constants and plain structs of the VST 3 binary interface, declared from the
// published layout facts. Natural alignment gives the same offsets on every 64-bit target, so
// no packing directive is used; the static_asserts pin every offset hosts rely on.
#pragma once

#include "kit/vst3/abi/Platform.h"

#include <cstddef>
#include <cstdint>

namespace kit::vst3 {

using uint8 = uint8_t;
using int16 = int16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;

using TBool = uint8_t; // any non-zero value is true; a C++ bool may not hold 2..255
using char8 = char;
using char16 = char16_t;
using TChar = char16_t;
using String128 = TChar[128];
using FIDString = const char*;
using TUID = char[16];

using ParamID = uint32;
using ParamValue = double;
using SampleRate = double;
using TSamples = int64;
using TQuarterNotes = double;
using Sample32 = float;
using Sample64 = double;
using SpeakerArrangement = uint64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;

// ---- Constants ----------------------------------------------------------------------------

enum MediaTypes : int32 { kAudio = 0, kEvent = 1 };
// The interfaces pass these as plain int32 aliases, so an implementation can receive numbers that
// match no enumerator.
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };
enum BusFlags : uint32 { kDefaultActive = 1u << 0 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };

// An arrangement holds one bit per speaker, so the channel count is the number of set bits: 0x3
// has two, 0x80000 has one.
inline constexpr SpeakerArrangement kSpeakerArrStereo = 0x3;
inline constexpr SpeakerArrangement kSpeakerArrMono = 0x80000;
inline constexpr uint32 kNoTail = 0;

// Bits for PFactoryInfo::flags.
enum FactoryFlags : int32 {
    kClassesDiscardable = 1 << 0,
    kComponentNonDiscardable = 1 << 3,
    kUnicode = 1 << 4,
};

// The value for the cardinality field of the class descriptions, setting no particular limit on
// instances.
inline constexpr int32 kManyInstances = 0x7FFFFFFF;
enum ComponentFlags : uint32 { kDistributable = 1u << 0 };

// Hosts match these category texts exactly. The longer one needs 27 bytes with its NUL, which fits
// the 32-byte category field.
inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";
inline constexpr const char* kVstComponentControllerClass = "Component Controller Class";

// Only the flags this layer reads or sets.
enum ProcessContextStates : uint32 {
    // Apart from kPlaying, each bit says that the matching ProcessContext field holds a usable
    // value; test it before reading the field.
    kPlaying = 1u << 1,
    kProjectTimeMusicValid = 1u << 9,
    kTempoValid = 1u << 10,
    kBarPositionValid = 1u << 11,
    kTimeSigValid = 1u << 13,
};

// These are not the state bits above: tempo is bit 6 here but bit 10 there, and bit 10 here asks
// for the transport state. Mixing the two sets compiles without an error.
enum ProcessContextRequirementFlags : uint32 {
    kNeedProjectTimeMusic = 1u << 2,
    kNeedBarPositionMusic = 1u << 3,
    kNeedTempo = 1u << 6,
    kNeedTimeSignature = 1u << 7,
    kNeedTransportState = 1u << 10,
};

// Bits combine, so an automatable list parameter has 1 + 8 = 9. Bit 2 has no name here.
enum ParameterFlags : int32 {
    kNoParameterFlags = 0,
    kCanAutomate = 1 << 0,
    kIsReadOnly = 1 << 1,
    kIsList = 1 << 3,
    kIsHidden = 1 << 4,
};

// Passed to IComponentHandler::restartComponent to tell the host that the value of
// getLatencySamples has changed.
enum RestartFlags : int32 { kLatencyChanged = 1 << 3 };

enum SeekModes : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

inline constexpr UnitID kRootUnitId = 0;

// ---- Structs ------------------------------------------------------------------------------

struct PFactoryInfo {
    // Text lives inside the struct, and each array must also hold the terminating NUL, leaving 63
    // characters for the vendor.
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};

struct PClassInfo {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};

// Starts with the same four fields as PClassInfo, so the first 116 bytes are laid out identically
// and the additions follow.
struct PClassInfo2 {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};

// Only name, vendor, version and sdkVersion become 16-bit; category and subCategories stay 8-bit.
// The wider name moves classFlags from offset 116 to 180.
struct PClassInfoW {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char16 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

struct BusInfo {
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

// Three int32 fields end at byte 12, and four bytes of padding bring sampleRate to 16.
struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

struct AudioBusBuffers {
    int32 numChannels;
    // One bit per channel, with bit 0 for the first: a fully silent stereo bus has the value 3.
    uint64 silenceFlags;
    // Both members share the same eight bytes; symbolicSampleSize in ProcessData tells which one
    // to use.
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

struct FrameRate {
    uint32 framesPerSecond;
    uint32 flags;
};

struct Chord {
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

// The state field comes first because it tells which of the optional values after it may be read.
struct ProcessContext {
    uint32 state;
    double sampleRate;
    TSamples projectTimeSamples;
    int64 systemTime;
    TSamples continousTimeSamples;
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    int32 samplesToNextClock;
};

// ProcessData holds only pointers to these, so declarations are enough. Interfaces.h includes this
// header, and including it here would be circular.
class IParameterChanges;
class IEventList;

struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    // May be 0 when a host only wants to deliver parameter changes, so code must not assume there
    // are samples to process.
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    // Hosts may pass null here, so check the pointer before looking at the state bits.
    ProcessContext* processContext;
};

struct ParameterInfo {
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // The number of steps, not of values: 0 means continuous, 1 a switch, and 3 a parameter with
    // four values.
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

// Holds edges rather than a size: the width is right - left and the height is bottom - top.
struct ViewRect {
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
};

// ---- Layout checks ------------------------------------------------------------------------

static_assert(sizeof(TBool) == 1 && sizeof(char16) == 2 && sizeof(void*) == 8);

// The three texts take 64 + 256 + 128 = 448 bytes, and flags brings the total to 452.
static_assert(sizeof(PFactoryInfo) == 452 && alignof(PFactoryInfo) == 4);
static_assert(offsetof(PFactoryInfo, url) == 64 && offsetof(PFactoryInfo, email) == 320);
static_assert(offsetof(PFactoryInfo, flags) == 448);

static_assert(sizeof(PClassInfo) == 116 && alignof(PClassInfo) == 4);
static_assert(offsetof(PClassInfo, cardinality) == 16 && offsetof(PClassInfo, category) == 20);
static_assert(offsetof(PClassInfo, name) == 52);

static_assert(sizeof(PClassInfo2) == 440 && alignof(PClassInfo2) == 4);
static_assert(offsetof(PClassInfo2, classFlags) == 116);
static_assert(offsetof(PClassInfo2, subCategories) == 120);
static_assert(offsetof(PClassInfo2, vendor) == 248 && offsetof(PClassInfo2, version) == 312);
static_assert(offsetof(PClassInfo2, sdkVersion) == 376);

// The four 16-bit texts take 128 bytes each instead of 64, which accounts for the 256 bytes beyond
// PClassInfo2.
static_assert(sizeof(PClassInfoW) == 696 && alignof(PClassInfoW) == 4);
static_assert(offsetof(PClassInfoW, name) == 52 && offsetof(PClassInfoW, classFlags) == 180);
static_assert(offsetof(PClassInfoW, subCategories) == 184);
static_assert(offsetof(PClassInfoW, vendor) == 312 && offsetof(PClassInfoW, version) == 440);
static_assert(offsetof(PClassInfoW, sdkVersion) == 568);

static_assert(sizeof(BusInfo) == 276 && alignof(BusInfo) == 4);
static_assert(offsetof(BusInfo, channelCount) == 8 && offsetof(BusInfo, name) == 12);
static_assert(offsetof(BusInfo, busType) == 268 && offsetof(BusInfo, flags) == 272);

static_assert(sizeof(RoutingInfo) == 12);

static_assert(sizeof(ProcessSetup) == 24 && alignof(ProcessSetup) == 8);
static_assert(offsetof(ProcessSetup, maxSamplesPerBlock) == 8);
static_assert(offsetof(ProcessSetup, sampleRate) == 16);

static_assert(sizeof(AudioBusBuffers) == 24 && alignof(AudioBusBuffers) == 8);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8);
static_assert(offsetof(AudioBusBuffers, channelBuffers32) == 16);

// Five int32 counts end at byte 20, padding moves the first pointer to 24, and seven 8-byte
// pointers end at 80.
static_assert(sizeof(ProcessData) == 80 && alignof(ProcessData) == 8);
static_assert(offsetof(ProcessData, numOutputs) == 16 && offsetof(ProcessData, inputs) == 24);
static_assert(offsetof(ProcessData, outputs) == 32);
static_assert(offsetof(ProcessData, inputParameterChanges) == 40);
static_assert(offsetof(ProcessData, outputParameterChanges) == 48);
static_assert(offsetof(ProcessData, inputEvents) == 56);
static_assert(offsetof(ProcessData, outputEvents) == 64);
static_assert(offsetof(ProcessData, processContext) == 72);

// Chord needs only 2-byte alignment, so its four bytes fit between offsets 88 and 92 of
// ProcessContext without padding.
static_assert(sizeof(FrameRate) == 8 && sizeof(Chord) == 4 && alignof(Chord) == 2);

// The last field ends at 108; the 8-byte alignment of the doubles rounds the size up to 112.
static_assert(sizeof(ProcessContext) == 112 && alignof(ProcessContext) == 8);
static_assert(offsetof(ProcessContext, sampleRate) == 8);
static_assert(offsetof(ProcessContext, projectTimeSamples) == 16);
static_assert(offsetof(ProcessContext, systemTime) == 24);
static_assert(offsetof(ProcessContext, continousTimeSamples) == 32);
static_assert(offsetof(ProcessContext, projectTimeMusic) == 40);
static_assert(offsetof(ProcessContext, barPositionMusic) == 48);
static_assert(offsetof(ProcessContext, cycleStartMusic) == 56);
static_assert(offsetof(ProcessContext, cycleEndMusic) == 64);
static_assert(offsetof(ProcessContext, tempo) == 72);
static_assert(offsetof(ProcessContext, timeSigNumerator) == 80);
static_assert(offsetof(ProcessContext, timeSigDenominator) == 84);
static_assert(offsetof(ProcessContext, chord) == 88);
static_assert(offsetof(ProcessContext, smpteOffsetSubframes) == 92);
static_assert(offsetof(ProcessContext, frameRate) == 96);
static_assert(offsetof(ProcessContext, samplesToNextClock) == 104);

// The id and three 256-byte texts end at 772. With stepCount the offset reaches 776, already a
// multiple of 8, so no padding precedes the double.
static_assert(sizeof(ParameterInfo) == 792 && alignof(ParameterInfo) == 8);
static_assert(offsetof(ParameterInfo, title) == 4 && offsetof(ParameterInfo, shortTitle) == 260);
static_assert(offsetof(ParameterInfo, units) == 516);
static_assert(offsetof(ParameterInfo, stepCount) == 772);
static_assert(offsetof(ParameterInfo, defaultNormalizedValue) == 776);
static_assert(offsetof(ParameterInfo, unitId) == 784 && offsetof(ParameterInfo, flags) == 788);

static_assert(sizeof(ViewRect) == 16);

} // namespace kit::vst3
