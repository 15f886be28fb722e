/*
 * Turns the host's transport snapshot into the position of one frame inside the block. The frame
 * number is settled first and is reported even when tempo or sample rate is unusable. Bar, beat
 * and tick are then derived from a position in quarter notes, and each early return before that
 * point leaves bbt untouched.
 */
#include "kit/vst3/host/HostTransport.h"

#include <cmath>
#include <limits>

namespace kit::vst3 {

namespace {

int32_t saturatingInt32(double value)
{
    // The negated test also catches NaN, which fails every ordinary comparison and would otherwise
    // reach the cast, where an unrepresentable value is undefined behaviour.
    if (!(value > static_cast<double>(std::numeric_limits<int32_t>::min())))
        return std::numeric_limits<int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// Hosts may report any sample position; the sum must not wrap.
int64 saturatingAdd(int64 a, int64 b)
{
    // The room left is compared before adding, because signed overflow is itself undefined and
    // could not be tested afterwards.
    if (b > 0 && a > std::numeric_limits<int64>::max() - b)
        return std::numeric_limits<int64>::max();
    if (b < 0 && a < std::numeric_limits<int64>::min() - b)
        return std::numeric_limits<int64>::min();
    return a + b;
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
    const int64 frame = saturatingAdd(context->projectTimeSamples, advance);
    // A position before the song start is reported as 0 since the field is unsigned, while `frame`
    // keeps its sign for the musical position below.
    position.frame = frame > 0 ? static_cast<uint64_t>(frame) : 0;

    const bool tempoValid =
        (state & kTempoValid) != 0 && std::isfinite(context->tempo) && context->tempo > 0.0;
    if (!tempoValid)
        return position;
    const bool musicValid =
        (state & kProjectTimeMusicValid) != 0 && std::isfinite(context->projectTimeMusic);

    double beatsPerBar = 4.0;
    double beatType = 4.0;
    if ((state & kTimeSigValid) != 0 && context->timeSigNumerator > 0 &&
        context->timeSigDenominator > 0) {
        beatsPerBar = context->timeSigNumerator;
        beatType = context->timeSigDenominator;
    }
    // In 6/8 a beat is 4 / 8 = 0.5 quarters and a bar is 6 * 0.5 = 3 quarters.
    const double quartersPerBeat = 4.0 / beatType;
    const double quartersPerBar = beatsPerBar * quartersPerBeat;

    const double sampleRate = context->sampleRate > 0.0 && std::isfinite(context->sampleRate)
                                  ? context->sampleRate
                                  : fallbackSampleRate;
    // Only counting from samples must divide by the rate; a musical position from the host does
    // without it.
    if (!musicValid && !(sampleRate > 0.0))
        return position;
    double quarters = 0.0;
    if (musicValid) {
        quarters = context->projectTimeMusic;
        // At tempo 120 and 48000 Hz, 24000 frames add 24000 * 120 / (60 * 48000) = 1 quarter.
        if (advance != 0 && sampleRate > 0.0)
            quarters += static_cast<double>(advance) * context->tempo / (60.0 * sampleRate);
    } else {
        // Some hosts send a tempo but no musical position: count quarter notes from the
        // song start at that tempo, so that synced LFOs still follow the host.
        quarters = static_cast<double>(frame) * context->tempo / (60.0 * sampleRate);
    }
    if (!std::isfinite(quarters))
        return position; // an absurd tempo or position: nothing musical to report

    // floor rather than truncation puts positions before the song start in the bar below: -1 in
    // 4/4 gives a bar start of -4, which is bar 0.
    double barStart = std::floor(quarters / quartersPerBar) * quartersPerBar;
    if (musicValid && (state & kBarPositionValid) != 0 &&
        std::isfinite(context->barPositionMusic)) {
        barStart = context->barPositionMusic;
        // The block may have crossed bar lines since the host's bar start.
        const double sinceBar = quarters - barStart;
        // In 4/4 with a host bar start of 4 and a position of 8.5, sinceBar is 4.5, so the start
        // moves on one bar to 8. A start that lies after the position moves back the same way.
        if (sinceBar >= quartersPerBar || sinceBar < 0.0)
            barStart += std::floor(sinceBar / quartersPerBar) * quartersPerBar;
    }

    const double beatsInBar = (quarters - barStart) / quartersPerBeat;
    const double beatIndex = std::floor(beatsInBar);

    auto& bbt = position.bbt;
    bbt.valid = true;
    // Position 5.5 in 4/4 has its bar start at 4, which gives bar 2, beat 2 and tick 0.5 * 1920 =
    // 960. Rounding absorbs the small error of the division, which a cast alone could turn into
    // the bar before.
    bbt.bar = saturatingInt32(std::round(barStart / quartersPerBar) + 1.0);
    bbt.beat = saturatingInt32(beatIndex + 1.0);
    bbt.tick = (beatsInBar - beatIndex) * kTicksPerBeat;
    bbt.beatsPerBar = static_cast<float>(beatsPerBar);
    bbt.beatType = static_cast<float>(beatType);
    bbt.ticksPerBeat = kTicksPerBeat;
    // Converted to double before subtracting, since a bar saturated at the int32 minimum would
    // overflow in integer arithmetic.
    bbt.barStartTick = (static_cast<double>(bbt.bar) - 1.0) * beatsPerBar * kTicksPerBeat;
    bbt.beatsPerMinute = context->tempo;
    return position;
}

} // namespace kit::vst3
