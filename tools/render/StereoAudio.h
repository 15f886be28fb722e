// Two channels of audio held in memory.
#pragma once

#include <cstddef>
#include <vector>

namespace glimmerhorn::render {

struct StereoAudio {
    double sampleRate = 48000.0;
    std::vector<float> left;
    std::vector<float> right;

    size_t frames() const { return left.size(); }
};

} // namespace glimmerhorn::render
