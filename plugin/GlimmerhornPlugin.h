// The processor as the plug-in base sees it: declarations, parameter storage, life cycle and
// the per-host-block entry that feeds VoiceProcessor.
#pragma once

#include "kit/Plugin.h"
#include "plugin/Parameters.h"
#include "plugin/VoiceProcessor.h"

#include <array>
#include <cstdint>
#include <memory>

namespace glimmerhorn {

class GlimmerhornPlugin : public kit::Plugin {
  public:
    GlimmerhornPlugin();

    // The audio core, for hosts of the processor that need to look inside (tests, tools).
    VoiceProcessor& processor() { return processor_; }
    const VoiceProcessor& processor() const { return processor_; }

  protected:
    // ---- Identity (any thread) -------------------------------------------------------------
    const char* getName() const override { return identity::kName; }
    const char* getLabel() const override { return identity::kLabel; }
    const char* getDescription() const override { return identity::kDescription; }
    const char* getMaker() const override { return identity::kMaker; }
    const char* getHomePage() const override { return identity::kHomePage; }
    const char* getLicense() const override { return identity::kLicense; }
    uint32_t getVersion() const override { return identity::kVersion; }
    int64_t getUniqueId() const override { return identity::kUniqueId; }

    // ---- Declarations ------------------------------------------------------------------------
    void initParameter(uint32_t index, kit::Parameter& parameter) override;
    void initState(uint32_t index, kit::State& state) override;

    // ---- Values: plain stores, exactly as received ----------------------------------------
    float getParameterValue(uint32_t index) const override;
    void setParameterValue(uint32_t index, float value) override;
    // Both states are the editor's; the processor has no use for them.
    void setState(const char* key, const char* value) override;

    // ---- Life cycle (never concurrent with run) -------------------------------------------
    void activate() override;
    void sampleRateChanged(double newSampleRate) override;

    // ---- Audio thread ---------------------------------------------------------------------
    void run(const float** inputs, float** outputs, uint32_t frames) override;

  private:
    void prepare(double sampleRate);
    void refreshWorkingValues();

    VoiceProcessor processor_;
    std::array<float, kParameterCount> parameterValues_{};
};

// A new processor, for whoever hosts it through the kit (the module, the renderer, tests).
std::unique_ptr<kit::Plugin> createPlugin();

} // namespace glimmerhorn
