// The parameters as a VST 3 host sees them: three read-only, hidden parameters of the binding
// first (buffer size, sample rate, latency), then every plug-in parameter at identifier
// index + 3. Titles, flags, step counts, defaults, normalisation and value texts all derive
// from the declarations that kit::PluginDriver collected; nothing here is program-specific.
//
// Texts are UTF-8; the binding converts them to UTF-16 for the host. Plain values are floats
// in the parameter's own unit, normalised values doubles in [0, 1].
#pragma once

#include "kit/Plugin.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kit {
class PluginDriver;
}

namespace kit::vst3 {

struct ParameterPresentation {
    std::string title;
    std::string shortTitle;
    std::string units;
    bool canAutomate = false;
    bool readOnly = false;
    bool hidden = false;
    bool isList = false;   // a restricted enumeration of at least two entries
    int32_t stepCount = 0; // 0 continuous, 1 toggle, n: n + 1 discrete values
    double defaultNormalised = 0.0;
};

class ParameterList {
  public:
    static constexpr uint32_t kBufferSizeId = 0;
    static constexpr uint32_t kSampleRateId = 1;
    static constexpr uint32_t kLatencyId = 2;
    static constexpr uint32_t kFirstPluginId = 3;

    // Copies the declarations; the hidden parameters' defaults are the driver's current
    // buffer size, sample rate and latency.
    explicit ParameterList(const kit::PluginDriver& driver);

    // Identifiers run from 0 to count() - 1.
    uint32_t count() const { return static_cast<uint32_t>(entries_.size()); }
    bool contains(uint32_t id) const { return id < entries_.size(); }
    // id must be < count().
    const ParameterPresentation& presentation(uint32_t id) const { return entries_.at(id).shown; }

    bool isPluginParameter(uint32_t id) const { return id >= kFirstPluginId && contains(id); }
    // The plug-in index of a plug-in parameter's identifier (id - 3).
    static constexpr uint32_t pluginIndex(uint32_t id) { return id - kFirstPluginId; }
    static constexpr uint32_t idOfPluginIndex(uint32_t index) { return index + kFirstPluginId; }

    // Unknown identifiers give 0 (and "" / false below).
    double toNormalised(uint32_t id, float plain) const;
    // Clamps, scales, then snaps switches to their ends and rounds integers (halves away
    // from zero).
    float toPlain(uint32_t id, double normalised) const;

    // Enumeration label, "%d" for switches and integers, else "%f" (always a '.' point).
    std::string valueText(uint32_t id, float plain) const;
    // The reverse, for text typed in the host: an enumeration label or a leading number
    // (blanks around and trailing text such as a unit are allowed). False if neither.
    bool parseValueText(uint32_t id, std::string_view text, float& plain) const;

  private:
    enum class Kind { continuous, toggle, integer, bufferSize };

    struct Entry {
        ParameterPresentation shown;
        Kind kind = Kind::continuous;
        float minimum = 0.0f;
        float maximum = 1.0f;
        std::vector<kit::ParameterEnumerationValue> labels;
    };

    std::vector<Entry> entries_;
};

} // namespace kit::vst3
