#include "kit/vst3/host/HostStream.h"

namespace kit::vst3 {

int32_t HostStreamSink::write(const uint8_t* data, int32_t size)
{
    int32 written = 0;
    // The interface takes a non-const buffer but never writes into it.
    const tresult result = stream_.write(const_cast<uint8_t*>(data), size, &written);
    if (result != kResultOk)
        return -1;
    // A host that reports more than it was given must not move us past the end.
    return written < 0 ? -1 : (written > size ? size : written);
}

int32_t HostStreamSource::read(uint8_t* data, int32_t size)
{
    int32 got = 0;
    const tresult result = stream_.read(data, size, &got);
    if (result != kResultOk)
        return -1;
    return got < 0 ? -1 : (got > size ? size : got);
}

} // namespace kit::vst3
