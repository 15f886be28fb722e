// A stand-in processor for the render loop's tests: a pure delay of a chosen latency, which
// records the transport and block sizes it was run with.
#pragma once

#include "kit/Plugin.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace testsupport {

struct DelayProcessorLog {
    // Read by the next processor created.
    static uint32_t latency;
    // What every run() saw, for the processor created last.
    static std::vector<kit::TimePosition> positions;
    static std::vector<uint32_t> blockSizes;
};

// A new delay processor, for a driver.
std::unique_ptr<kit::Plugin> createDelayProcessor();

} // namespace testsupport
