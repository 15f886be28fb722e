// The host side of the plug-in base: creates a processor, collects its declarations once,
// and drives it the way every host binding (and the offline renderer) must.
//
// Contracts kept here so that no binding has to remember them:
// - the processor is created with the driver's sample rate and buffer size;
// - a sample-rate or buffer-size change while active deactivates, notifies and reactivates;
// - run() is only forwarded while active, and never with more than the buffer size;
// - the processor sees parameter values and states only on the thread that runs it: the
//   driver keeps every value itself (any thread may set or read it) and hands changes over
//   at the start of each run, or at once while inactive.
#pragma once

#include "kit/Plugin.h"
#include "kit/SharedValues.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// The transport `frames` frames after `start` at this sample rate: a playing transport moves its
// frame and, when valid, its bar, beat and tick at its tempo (quarter notes per minute); a
// stopped one stays where it is.
TimePosition advancedBy(const TimePosition& start, uint32_t frames, double sampleRate);

class PluginDriver {
  public:
    // `create` makes the processor (a null factory throws std::invalid_argument).
    PluginDriver(PluginFactory create, double sampleRate, uint32_t bufferSize);
    ~PluginDriver();

    PluginDriver(const PluginDriver&) = delete;
    PluginDriver& operator=(const PluginDriver&) = delete;

    // ---- Identity -------------------------------------------------------------------------
    const char* getName() const;
    const char* getLabel() const;
    const char* getDescription() const;
    const char* getMaker() const;
    const char* getHomePage() const;
    const char* getLicense() const;
    uint32_t getVersion() const;
    int64_t getUniqueId() const;

    // ---- Declarations (collected at construction) ----------------------------------------
    uint32_t getParameterCount() const { return static_cast<uint32_t>(parameters_.size()); }
    const Parameter& getParameter(uint32_t index) const { return parameters_.at(index); }
    // Index of the parameter with this symbol, or -1.
    int32_t findParameter(std::string_view symbol) const;

    uint32_t getStateCount() const { return static_cast<uint32_t>(states_.size()); }
    const State& getState(uint32_t index) const { return states_.at(index); }

    uint32_t getAudioInputCount() const { return static_cast<uint32_t>(inputs_.size()); }
    uint32_t getAudioOutputCount() const { return static_cast<uint32_t>(outputs_.size()); }
    const AudioPort& getAudioPort(bool input, uint32_t index) const;

    // ---- Values ---------------------------------------------------------------------------
    // Out-of-range indices read 0 and are ignored on write.
    // Any thread: the latest value, as a saved state holds it.
    float getParameterValue(uint32_t index) const;
    // The host's UI thread (or a user that runs everything on one thread): reaches the
    // processor at once while inactive, else at the start of the next run.
    void setParameterValue(uint32_t index, float value);
    // The audio thread, between runs (host automation): reaches the processor at the start of
    // the next run or activation, never before.
    void automateParameter(uint32_t index, float value);
    // UI thread: every value at one moment, never part of a group of automation points. The
    // audio thread does not wait for it.
    std::vector<float> parameterSnapshot() const;
    // UI thread: as setParameterValue; the caller keeps the state values (the processor may
    // ignore them). Undeclared keys are ignored.
    void setState(const char* key, const char* value);

    // UI thread: values and states set between these two reach the processor in one run; a run
    // that starts meanwhile keeps the previous ones. Not nested.
    void beginRestore();
    void endRestore();
    // Audio thread: the automation points of one frame, which a snapshot takes all or none of.
    void beginAutomation() { shared_->beginGroup(detail::SharedParameters::kAudioThread); }
    void endAutomation() { shared_->endGroup(detail::SharedParameters::kAudioThread); }

    // ---- Life cycle -----------------------------------------------------------------------
    bool isActive() const { return active_; }
    void activate();
    void deactivate();
    double getSampleRate() const { return plugin_->sampleRate_; }
    uint32_t getBufferSize() const { return plugin_->bufferSize_; }
    // No-op when unchanged or not positive; otherwise the processor is told, deactivated and
    // reactivated around the change if it was active.
    void setSampleRate(double sampleRate);
    void setBufferSize(uint32_t bufferSize);
    uint32_t getLatency() const { return plugin_->latency_; }

    // ---- Audio thread ---------------------------------------------------------------------
    void setTimePosition(const TimePosition& position) { plugin_->timePosition_ = position; }
    // Outputs are zeroed when inactive. Blocks longer than the buffer size are split; each part
    // sees the transport moved on to its first frame.
    void run(const float** inputs, float** outputs, uint32_t frames);

    Plugin& plugin() { return *plugin_; }

  private:
    // The thread that runs the processor, or the UI thread while no run can happen.
    void handOver();

    std::unique_ptr<Plugin> plugin_;
    std::vector<Parameter> parameters_;
    std::vector<State> states_;
    std::vector<AudioPort> inputs_;
    std::vector<AudioPort> outputs_;
    bool active_ = false;

    std::unique_ptr<detail::SharedParameters> shared_;
    std::unique_ptr<detail::StateMailbox> mailbox_;
    bool restoring_ = false;    // UI thread
    std::vector<float> handed_; // what the processor holds
    std::vector<float> arriving_;
};

} // namespace kit
