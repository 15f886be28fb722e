#include "kit/vst3/host/HostTransport.h"

#include <cmath>
#include <limits>

namespace kit::vst3 {

namespace {

int32_t saturatingInt32(double value)
{
    if (!(value > static_cast<double>(std::numeric_limits<int32_t>::min())))
        return std::numeric_limits<int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

} // namespace

kit::TimePosition timePositionAt(const ProcessContext* context, int64 offset,
                                 double fallbackSampleRate)
{
    kit::TimePosition position;
    if (context == nullptr)
        return position;

    const uint32 state = context->state;
    position.playing = (state & kPlaying) != 0;
    const int64 advance = position.playing ? offset : 0;
    const int64 frame = context->projectTimeSamples + advance;
    position.frame = frame > 0 ? static_cast<uint64_t>(frame) : 0;

    const bool tempoValid =
        (state & kTempoValid) != 0 && std::isfinite(context->tempo) && context->tempo > 0.0;
    const bool musicValid =
        (state & kProjectTimeMusicValid) != 0 && std::isfinite(context->projectTimeMusic);
    if (!tempoValid || !musicValid)
        return position;

    double beatsPerBar = 4.0;
    double beatType = 4.0;
    if ((state & kTimeSigValid) != 0 && context->timeSigNumerator > 0 &&
        context->timeSigDenominator > 0) {
        beatsPerBar = context->timeSigNumerator;
        beatType = context->timeSigDenominator;
    }
    const double quartersPerBeat = 4.0 / beatType;
    const double quartersPerBar = beatsPerBar * quartersPerBeat;

    const double sampleRate = context->sampleRate > 0.0 && std::isfinite(context->sampleRate)
                                  ? context->sampleRate
                                  : fallbackSampleRate;
    double quarters = context->projectTimeMusic;
    if (advance != 0 && sampleRate > 0.0)
        quarters += static_cast<double>(advance) * context->tempo / (60.0 * sampleRate);

    double barStart = std::floor(quarters / quartersPerBar) * quartersPerBar;
    if ((state & kBarPositionValid) != 0 && std::isfinite(context->barPositionMusic)) {
        barStart = context->barPositionMusic;
        // The block may have crossed bar lines since the host's bar start.
        const double sinceBar = quarters - barStart;
        if (sinceBar >= quartersPerBar || sinceBar < 0.0)
            barStart += std::floor(sinceBar / quartersPerBar) * quartersPerBar;
    }

    const double beatsInBar = (quarters - barStart) / quartersPerBeat;
    const double beatIndex = std::floor(beatsInBar);
    const int32_t bar = saturatingInt32(std::round(barStart / quartersPerBar));

    auto& bbt = position.bbt;
    bbt.valid = true;
    bbt.bar = bar == std::numeric_limits<int32_t>::max() ? bar : bar + 1;
    bbt.beat = saturatingInt32(beatIndex) + 1;
    bbt.tick = (beatsInBar - beatIndex) * kTicksPerBeat;
    bbt.beatsPerBar = static_cast<float>(beatsPerBar);
    bbt.beatType = static_cast<float>(beatType);
    bbt.ticksPerBeat = kTicksPerBeat;
    bbt.barStartTick = static_cast<double>(bbt.bar - 1) * beatsPerBar * kTicksPerBeat;
    bbt.beatsPerMinute = context->tempo;
    return position;
}

} // namespace kit::vst3
