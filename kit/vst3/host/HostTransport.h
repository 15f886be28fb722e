// The host's ProcessContext as the kit's TimePosition, for any frame of the current block:
// when a block is split (automation points), each part must see the transport of its own
// first frame, or a tempo-synced LFO would jump back at every split.
#pragma once

#include "kit/Plugin.h"
#include "kit/vst3/abi/Types.h"

namespace kit::vst3 {

// Ticks per beat that the kit reports; any fixed resolution works, the processor divides.
inline constexpr double kTicksPerBeat = 1920.0;

// The transport `offset` frames after the block start described by `context` (may be null:
// stopped, nothing valid). Musical time advances only while the host reports playing. With a
// valid tempo but no musical position, the position is counted from the sample position.
// Extreme host values saturate; bar and beat never wrap.
// `fallbackSampleRate` is used when the context's own rate is missing.
kit::TimePosition timePositionAt(const ProcessContext* context, int64 offset,
                                 double fallbackSampleRate);

} // namespace kit::vst3
