/*
 * Converts a frame number into the transport position handed to the driver, or returns a
 * default-made position when there is no tempo.
 */
#include "tools/render/TransportClock.h"

#include <algorithm>
#include <cmath>

namespace glimmerhorn::render {

TransportClock::TransportClock(double sampleRate, std::optional<double> beatsPerMinute)
    : sampleRate_(sampleRate), beatsPerMinute_(beatsPerMinute)
{
}

kit::TimePosition TransportClock::at(uint64_t frame) const
{
    kit::TimePosition position;
    if (!beatsPerMinute_)
        return position;

    position.playing = true;
    position.frame = frame;
    auto& bbt = position.bbt;
    bbt.valid = true;
    bbt.beatsPerBar = static_cast<float>(kBeatsPerBar);
    bbt.beatType = 4.0f;
    bbt.ticksPerBeat = kTicksPerBeat;
    bbt.beatsPerMinute = *beatsPerMinute_;

    // Whole beats and ticks are counted from the frame each time, so no error accumulates.
    const double beats = static_cast<double>(frame) * *beatsPerMinute_ / (60.0 * sampleRate_);
    // At 48000 Hz and 120 BPM, frame 150000 is 6.25 beats from the start: bar 2, beat 3, tick 480,
    // with barStartTick 7680.
    const double wholeBeats = std::floor(beats);
    const auto beatIndex = static_cast<int64_t>(wholeBeats);
    const int64_t barIndex = beatIndex / kBeatsPerBar;
    // Bars and beats are reported from 1, while barIndex and beatIndex count from 0.
    bbt.bar = static_cast<int32_t>(barIndex + 1);
    bbt.beat = static_cast<int32_t>(beatIndex % kBeatsPerBar + 1);
    bbt.tick = std::clamp((beats - wholeBeats) * kTicksPerBeat, 0.0, kTicksPerBeat);
    bbt.barStartTick = static_cast<double>(barIndex * kBeatsPerBar) * kTicksPerBeat;
    return position;
}

} // namespace glimmerhorn::render
