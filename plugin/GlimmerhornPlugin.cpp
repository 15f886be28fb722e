/*
 * Connects the plug-in base to the voice core. Parameter values are stored as they arrive; at the
 * start of each run they are turned into per-voice targets, with unusable numbers replaced, and
 * the audio then goes through the core in pieces of at most one chunk. Targets are computed once
 * per run, so a value stored after that waits for the next one. Preparing the core for a sample
 * rate also renews the reported latency.
 */
#include "plugin/GlimmerhornPlugin.h"

#include <algorithm>
#include <cmath>

namespace glimmerhorn {

namespace {

constexpr double kFallbackBeatsPerSecond = 2.0; // 120 beats per minute
constexpr float kMaxLfoRateHz = 100.0f;
constexpr float kMinLfoRateHz = 0.005f; // slower than this, the LFO has no depth
constexpr float kSilentVolumeDb = -59.95f;
constexpr float kDecibelsToOctaves = 0.1660964f; // log2(10) / 20

uint32_t hintsOf(const ParameterInfo& info)
{
    switch (info.kind) {
    case ParameterKind::Switch:
        return kit::kParameterIsAutomatable | kit::kParameterIsBoolean | kit::kParameterIsInteger;
    case ParameterKind::Integer:
        return kit::kParameterIsAutomatable | kit::kParameterIsInteger;
    case ParameterKind::Continuous:
        break;
    }
    return kit::kParameterIsAutomatable;
}

// A value that is not finite (a broken project, a misbehaving host) must not poison the
// voice state for good: it counts as the neutral value instead.
float finiteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

float gainFromVolume(float volumeDb)
{
    // Written as a negated comparison so that NaN, which fails every comparison, ends in silence
    // as well. The limit sits just above the parameter's minimum of -60 dB, so the bottom of the
    // range is a true zero.
    if (!(volumeDb > kSilentVolumeDb))
        return 0.0f;
    // The same as 10^(dB / 20): 0 dB gives 1, 6 dB about 2 and the maximum of 19 dB about 8.9. An
    // infinite volume passes the test above, so the result is checked too.
    const float gain = std::exp2(volumeDb * kDecibelsToOctaves);
    return (gain >= 0.0f && std::isfinite(gain)) ? gain : 0.0f;
}

} // namespace

GlimmerhornPlugin::GlimmerhornPlugin()
    : kit::Plugin(kParameterCount, kStateCount), processor_(getSampleRate())
{
    for (int i = 0; i < kParameterCount; ++i)
        parameterValues_[static_cast<size_t>(i)] = parameterInfo(i).defaultValue;
    // Read after the core has its sample rate, since the figure comes from the core itself.
    setLatency(static_cast<uint32_t>(processor_.totalLatency()));
}

void GlimmerhornPlugin::initParameter(uint32_t index, kit::Parameter& parameter)
{
    if (index >= static_cast<uint32_t>(kParameterCount))
        return;
    const ParameterInfo& info = parameterInfo(static_cast<int>(index));
    parameter.hints = hintsOf(info);
    parameter.name = info.name;
    parameter.shortName = info.shortName;
    parameter.symbol = info.symbol;
    parameter.unit = info.unit;
    parameter.ranges.min = info.minimum;
    parameter.ranges.max = info.maximum;
    parameter.ranges.def = info.defaultValue;
    if (info.hasDivisionEnumeration) {
        parameter.enumValues.restrictedMode = true;
        // Cleared first, so that declaring the parameter again does not list the divisions twice.
        // Each label's value is its index in the division table.
        parameter.enumValues.values.clear();
        for (int d = 0; d < kTempoDivisionCount; ++d)
            parameter.enumValues.values.push_back({static_cast<float>(d), tempoDivision(d).label});
    }
}

void GlimmerhornPlugin::initState(uint32_t index, kit::State& state)
{
    if (index >= static_cast<uint32_t>(kStateCount))
        return;
    const StateInfo& info = stateInfo(static_cast<int>(index));
    state.key = info.key;
    state.defaultValue = info.defaultValue;
    state.label = info.label;
}

float GlimmerhornPlugin::getParameterValue(uint32_t index) const
{
    return index < parameterValues_.size() ? parameterValues_[index] : 0.0f;
}

void GlimmerhornPlugin::setParameterValue(uint32_t index, float value)
{
    if (index < parameterValues_.size())
        parameterValues_[index] = value;
}

void GlimmerhornPlugin::setState(const char*, const char*) {}

void GlimmerhornPlugin::prepare(double sampleRate)
{
    processor_.prepare(sampleRate);
    setLatency(static_cast<uint32_t>(processor_.totalLatency()));
}

void GlimmerhornPlugin::activate()
{
    prepare(getSampleRate());
}

void GlimmerhornPlugin::sampleRateChanged(double newSampleRate)
{
    prepare(newSampleRate);
}

void GlimmerhornPlugin::refreshWorkingValues()
{
    const auto value = [this](VoiceBlock block, int voice) {
        return parameterValues_[static_cast<size_t>(voiceParameter(block, voice))];
    };

    const kit::TimePosition& time = getTimePosition();
    const kit::TimePosition::BarBeatTick& bbt = time.bbt;
    // Without a usable tempo, synced LFOs run at the fallback speed and are not aligned to the
    // song.
    const bool tempoKnown = bbt.valid && bbt.beatsPerMinute > 1.0;
    const double beatsPerSecond = tempoKnown ? bbt.beatsPerMinute / 60.0 : kFallbackBeatsPerSecond;

    // Song position in quarter notes, for re-aligning synced LFOs while the transport plays.
    double songPosition = -1.0;
    if (tempoKnown && time.playing && bbt.ticksPerBeat > 0.0 && bbt.beatType > 0.0f) {
        // Bars and beats count from 1, and the last factor turns beats into quarter notes. In 6/8,
        // bar 2 beat 4 at tick 0 is (1 * 6 + 3) * 4 / 8 = 4.5 quarter notes. A position before the
        // first bar comes out negative and counts as unknown.
        songPosition =
            ((static_cast<double>(bbt.bar) - 1.0) * static_cast<double>(bbt.beatsPerBar) +
             (static_cast<double>(bbt.beat) - 1.0) + bbt.tick / bbt.ticksPerBeat) *
            4.0 / static_cast<double>(bbt.beatType);
    }
    const bool positionKnown = songPosition >= 0.0;

    for (int v = 0; v < VoiceProcessor::kVoices; ++v) {
        VoiceProcessor::VoiceTargets targets;
        targets.pitchCents = finiteOr(value(kPitchBlock, v), 0.0f);

        float rate;
        if (value(kLfoSyncBlock, v) > 0.5f) {
            const double quarterNotes =
                tempoDivision(tempoDivisionIndex(value(kLfoDivisionBlock, v))).quarterNotesPerCycle;
            // At 120 beats per minute a one-bar division of 4 quarter notes gives 2 / 4 = 0.5 Hz.
            rate = static_cast<float>(beatsPerSecond / quarterNotes);
            if (positionKnown) {
                // Only the fraction of a cycle matters: 9 quarter notes into the song, a division
                // of 4 gives 2.25 cycles and so phase 0.25. Setting it on every run makes the LFO
                // follow jumps and loops of the transport.
                const double cycles = songPosition / quarterNotes;
                processor_.setLfoPhase(v, cycles - std::floor(cycles));
            }
        } else {
            rate = finiteOr(value(kLfoRateBlock, v), 0.0f);
        }

        // Tested before the rate is clamped, so a zero, negative or replaced rate also removes the
        // depth. An LFO that hardly moves would otherwise hold the pitch off its setting.
        const float amount =
            rate >= kMinLfoRateHz ? finiteOr(value(kLfoAmountBlock, v), 0.0f) : 0.0f;
        targets.lfoAmountCents = std::max(amount, 0.0f);
        targets.lfoRateHz = std::clamp(rate, 0.0f, kMaxLfoRateHz);
        targets.gain = gainFromVolume(value(kVolumeBlock, v));
        processor_.setTargets(v, targets);
    }
}

void GlimmerhornPlugin::run(const float** inputs, float** outputs, uint32_t frames)
{
    refreshWorkingValues();

    constexpr uint32_t chunk = VoiceProcessor::kChunkFrames;
    // The last piece may be shorter than a chunk; with zero frames nothing is processed, though
    // the targets have been refreshed.
    for (uint32_t offset = 0; offset < frames;) {
        const uint32_t n = std::min(chunk, frames - offset);
        processor_.processBlock(inputs[0] + offset, inputs[1] + offset, outputs[0] + offset,
                                outputs[1] + offset, static_cast<int>(n));
        offset += n;
    }
}

std::unique_ptr<kit::Plugin> createPlugin()
{
    return std::make_unique<GlimmerhornPlugin>();
}

} // namespace glimmerhorn
