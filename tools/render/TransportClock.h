// The transport a host would report at a frame of the render: stopped and without musical
// time when no tempo is given, otherwise playing from bar 1 in 4/4 at a constant tempo.
#pragma once

#include "kit/Plugin.h"

#include <cstdint>
#include <optional>

namespace glimmerhorn::render {

class TransportClock {
  public:
    static constexpr double kTicksPerBeat = 1920.0;
    static constexpr int32_t kBeatsPerBar = 4;

    TransportClock(double sampleRate, std::optional<double> beatsPerMinute);

    kit::TimePosition at(uint64_t frame) const;

  private:
    double sampleRate_;
    std::optional<double> beatsPerMinute_;
};

} // namespace glimmerhorn::render
