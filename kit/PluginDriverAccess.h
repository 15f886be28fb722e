// Hand-over of the creating driver's sample rate and buffer size to the Plugin constructor.
#pragma once

#include <cstdint>

namespace kit::detail {

double pendingSampleRate();
uint32_t pendingBufferSize();

} // namespace kit::detail
