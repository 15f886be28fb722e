// What a WAV or AIFF header itself states. libsndfile refuses some sample rates without
// saying which, and quietly shortens a file whose data ends before its header says; reading
// the header directly lets the renderer tell the user both.
#pragma once

#include <cstdint>
#include <optional>

namespace glimmerhorn::render {

struct HeaderFacts {
    std::optional<double> sampleRate;
    // Frames the header promises; unset for streamed files that leave the length open and
    // for formats other than WAV and AIFF.
    std::optional<uint64_t> frames;
};

// Reads from the start of an open file without moving its offset. Empty facts for anything
// that is not a WAV or AIFF file.
HeaderFacts readHeaderFacts(int fd);

} // namespace glimmerhorn::render
