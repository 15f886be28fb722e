// The host's IBStream seen as the byte sink or source that the state chunk code uses. Both
// borrow the stream for the duration of one getState/setState call.
#pragma once

#include "kit/vst3/abi/Interfaces.h"
#include "kit/vst3/state/StateChunk.h"

namespace kit::vst3 {

class HostStreamSink final : public ByteSink {
  public:
    explicit HostStreamSink(IBStream& stream) : stream_(stream) {}
    int32_t write(const uint8_t* data, int32_t size) override;

  private:
    IBStream& stream_;
};

class HostStreamSource final : public ByteSource {
  public:
    explicit HostStreamSource(IBStream& stream) : stream_(stream) {}
    int32_t read(uint8_t* data, int32_t size) override;

  private:
    IBStream& stream_;
};

} // namespace kit::vst3
