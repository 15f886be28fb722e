// The plug-in base: what a processor declares to a host and what it may ask of it.
//
// A processor derives from kit::Plugin and overrides the declaration and processing
// operations. Hosts never see a Plugin directly: they go through kit::PluginDriver
// (PluginDriver.h), which creates the processor, caches its declarations and calls
// it in the order the contracts below assume.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit {

// Parameter hint bits.
enum ParameterHint : uint32_t {
    kParameterIsAutomatable = 1u << 0,
    kParameterIsBoolean = 1u << 1,
    kParameterIsInteger = 1u << 2,
    kParameterIsOutput = 1u << 4,
    kParameterIsTrigger = (1u << 5) | kParameterIsBoolean,
};

struct ParameterRanges {
    float def = 0.0f;
    float min = 0.0f;
    float max = 1.0f;
};

struct ParameterEnumerationValue {
    float value = 0.0f;
    std::string label;
};

struct ParameterEnumerationValues {
    bool restrictedMode = false; // the host offers exactly these values
    std::vector<ParameterEnumerationValue> values;
};

struct Parameter {
    uint32_t hints = 0;
    std::string name;
    std::string shortName;
    std::string symbol;
    std::string unit;
    ParameterRanges ranges;
    ParameterEnumerationValues enumValues;
};

struct State {
    std::string key;
    std::string defaultValue;
    std::string label;
};

struct AudioPort {
    std::string name;
    std::string symbol;
};

// Host transport, as the host reported it for the first frame of the current run.
struct TimePosition {
    bool playing = false;
    uint64_t frame = 0;

    struct BarBeatTick {
        bool valid = false;
        int32_t bar = 1;   // 1-based
        int32_t beat = 1;  // 1-based, within the bar
        double tick = 0.0; // within the beat
        double barStartTick = 0.0;
        float beatsPerBar = 4.0f;
        float beatType = 4.0f;
        double ticksPerBeat = 1920.0;
        double beatsPerMinute = 120.0;
    } bbt;
};

class PluginDriver;

class Plugin {
  public:
    // The sample rate and buffer size that getSampleRate() and getBufferSize() report in the
    // constructor come from the PluginDriver that is creating this instance.
    Plugin(uint32_t parameterCount, uint32_t stateCount);
    virtual ~Plugin();

    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // ---- Services the processor may call ----------------------------------------------

    double getSampleRate() const noexcept;
    uint32_t getBufferSize() const noexcept;
    // Valid inside run(): the transport at the run's first frame.
    const TimePosition& getTimePosition() const noexcept;
    // Reported to the host as the processing latency in frames.
    void setLatency(uint32_t frames) noexcept;

  protected:
    // ---- Identity (any thread, constant answers) ---------------------------------------

    virtual const char* getName() const = 0;
    virtual const char* getLabel() const = 0;
    virtual const char* getDescription() const { return ""; }
    virtual const char* getMaker() const = 0;
    virtual const char* getHomePage() const { return ""; }
    virtual const char* getLicense() const = 0;
    virtual uint32_t getVersion() const = 0; // major << 16 | minor << 8 | micro
    virtual int64_t getUniqueId() const = 0;

    // ---- Declarations (called once per instance, right after construction) -------------

    // Number of audio ports of a direction; two (a stereo pair) unless overridden.
    virtual uint32_t getAudioPortCount(bool input) const;

    // Default: kit names ("Audio Input 1", "audio_in_1", ...) left untouched if already set.
    virtual void initAudioPort(bool input, uint32_t index, AudioPort& port);
    virtual void initParameter(uint32_t index, Parameter& parameter) = 0;
    virtual void initState(uint32_t index, State& state);

    // ---- Values: on the thread that runs the processor, at the start of a run, or while no
    // run can happen. The kit keeps every value itself and asks getParameterValue once, for
    // the initial values.

    virtual float getParameterValue(uint32_t index) const = 0;
    virtual void setParameterValue(uint32_t index, float value) = 0;
    virtual void setState(const char* key, const char* value);

    // ---- Life cycle (never concurrent with run) ----------------------------------------

    virtual void activate() {}
    virtual void deactivate() {}
    virtual void sampleRateChanged(double newSampleRate);
    virtual void bufferSizeChanged(uint32_t newBufferSize);

    // ---- Audio thread: must not allocate, lock or do I/O -------------------------------

    virtual void run(const float** inputs, float** outputs, uint32_t frames) = 0;

  private:
    friend class PluginDriver;

    uint32_t parameterCount_;
    uint32_t stateCount_;
    double sampleRate_;
    uint32_t bufferSize_;
    uint32_t latency_ = 0;
    TimePosition timePosition_;
};

// Creates a new instance of a program's processor. Whoever hosts the kit (a format layer, a
// tool, a test) is handed one and passes it to the PluginDriver; the kit never names it.
using PluginFactory = std::unique_ptr<Plugin> (*)();

} // namespace kit
