// In-memory host streams and helpers for building chunks token by token.
#pragma once

#include "kit/vst3/state/StateChunk.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace chunktest {

using namespace kit::vst3::marker;
inline constexpr std::string_view kEnd = "\xFE"; // as a token: the bytes FE 00

// Every token followed by one zero byte.
inline std::string joinTokens(const std::vector<std::string>& tokens)
{
    std::string bytes;
    for (const std::string& token : tokens) {
        bytes += token;
        bytes.push_back('\0');
    }
    return bytes;
}

class MemorySource : public kit::vst3::ByteSource {
  public:
    explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}

    // At most this many bytes per read.
    int32_t pieceLimit = std::numeric_limits<int32_t>::max();
    // Reads fail once this many bytes were delivered (negative: never).
    int64_t failAt = -1;
    // Claims one byte more than asked for (a broken host stream).
    bool overclaim = false;

    int32_t largestRequest = 0;

    int32_t read(uint8_t* data, int32_t size) override
    {
        largestRequest = std::max(largestRequest, size);
        if (failAt >= 0 && static_cast<int64_t>(position_) >= failAt)
            return -1;
        size_t n = std::min<size_t>({static_cast<size_t>(size), static_cast<size_t>(pieceLimit),
                                     bytes_.size() - position_});
        if (failAt >= 0)
            n = std::min<size_t>(n, static_cast<size_t>(failAt) - position_);
        std::memcpy(data, bytes_.data() + position_, n);
        position_ += n;
        if (overclaim && n > 0)
            return static_cast<int32_t>(size) + 1;
        return static_cast<int32_t>(n);
    }

    size_t position() const { return position_; }

  private:
    std::string bytes_;
    size_t position_ = 0;
};

class MemorySink : public kit::vst3::ByteSink {
  public:
    // Bytes taken per call at most.
    int32_t takeLimit = std::numeric_limits<int32_t>::max();
    // From this call on (0-based) the sink answers `failure` instead.
    int32_t failFromCall = -1;
    int32_t failure = -1;

    std::string bytes;

    int32_t write(const uint8_t* data, int32_t size) override
    {
        if (failFromCall >= 0 && calls_++ >= failFromCall)
            return failure;
        const int32_t n = std::min(size, takeLimit);
        bytes.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
        return n;
    }

  private:
    int32_t calls_ = 0;
};

// Writes every event as one line, so that a whole read compares as one list.
class Recorder : public kit::vst3::StateChunkListener {
  public:
    std::vector<std::string> events;

    void stateChanged(const std::string& key, const std::string& value) override
    {
        events.push_back("state " + key + "=" + value);
    }
    void parameterChanged(uint32_t index, float value) override
    {
        char text[48];
        std::snprintf(text, sizeof text, "param %u=%.9g", index, static_cast<double>(value));
        events.push_back(text);
    }
    void chunkComplete() override { events.push_back("complete"); }
};

} // namespace chunktest
