// Runs audio through a processor the way a host does: blocks of the driver's buffer size,
// the transport set before each block, and the processor's latency taken care of.
#pragma once

#include "kit/PluginDriver.h"
#include "tools/render/StereoAudio.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace glimmerhorn::render {

struct RenderSettings {
    std::optional<double> tempo; // beats per minute; set means a playing transport
    // Without it the first latency frames are dropped so that the output lines up with the
    // input; with it they are kept. Either way the tail is flushed with silence.
    bool keepLatency = false;
};

// Receives each finished piece of output in order; a non-empty result stops the render.
using OutputSink = std::function<std::string(const float* left, const float* right, size_t frames)>;
// Frames processed so far and in all.
using ProgressSink = std::function<void(uint64_t done, uint64_t total)>;

struct RenderResult {
    uint64_t outputFrames = 0;
    uint32_t latency = 0;
    std::string error; // from the output sink
};

// Activates the driver if needed; the input's sample rate is assumed to be the driver's.
RenderResult render(kit::PluginDriver& driver, const StereoAudio& input,
                    const RenderSettings& settings, const OutputSink& output,
                    const ProgressSink& progress = {});

} // namespace glimmerhorn::render
