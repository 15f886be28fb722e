// A small processor for the state-chunk and parameter-list tests: one parameter of every kind
// the VST 3 layer treats differently, and states whose keys sort differently by bytes than by
// declaration.
#pragma once

#include "kit/Plugin.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tiny {

enum Index : uint32_t {
    kGain,     // continuous -60..19, default 0
    kPitch,    // continuous -2400..2400, default 0
    kEnabled,  // switch, default 1
    kDivision, // integer, restricted enumeration of 4 labels, default 2
    kSteps,    // integer 0..10, default 2
    kOffset,   // integer -10..0, default -5
    kMode,     // continuous 0..2, open enumeration ("Off", "Half"), default 3 (out of range)
    kMeter,    // output
    kReset,    // trigger
    kCount
};

class TinyPlugin : public kit::Plugin {
  public:
    TinyPlugin();

    std::vector<std::pair<std::string, std::string>> stateCalls;
    // The value the processor itself holds (the driver keeps its own).
    float held(uint32_t index) const { return values_[index]; }

  protected:
    const char* getName() const override { return "Tiny"; }
    const char* getLabel() const override { return "Tiny"; }
    const char* getMaker() const override { return "Tests"; }
    const char* getLicense() const override { return "ISC"; }
    uint32_t getVersion() const override { return 0x010000; }
    int64_t getUniqueId() const override { return 0x54696e79; }

    void initParameter(uint32_t index, kit::Parameter& parameter) override;
    void initState(uint32_t index, kit::State& state) override;
    float getParameterValue(uint32_t index) const override;
    void setParameterValue(uint32_t index, float value) override;
    void setState(const char* key, const char* value) override;
    void run(const float**, float**, uint32_t) override {}

  private:
    std::array<float, kCount> values_{};
};

// The factory a driver is given.
std::unique_ptr<kit::Plugin> create();

// Accessor for the instance a driver created.
TinyPlugin& tinyOf(kit::PluginDriver& driver);

} // namespace tiny
