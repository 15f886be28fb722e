/*
 * Builds a processor through a factory, copies its declarations into local tables, and then relays
 * values, states and audio blocks to it. Writes from the host land in a shared value table or a
 * mailbox, and handOver moves them into the processor at the start of a run and around activation.
 * While inactive, the UI-side setters call the processor directly instead. The active flag
 * therefore decides which thread may touch the processor, and changes of sample rate or buffer
 * size go through deactivate and activate to respect that.
 */
#include "kit/PluginDriver.h"

#include "kit/PluginDriverAccess.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <thread>

namespace kit {

namespace {
// Set only while a driver is creating its processor; construction never runs concurrently with
// another construction on the same thread.
thread_local double creatingSampleRate = 44100.0;
thread_local uint32_t creatingBufferSize = 512;
} // namespace

namespace detail {
// Returns the calling thread's copy, so drivers built on different threads cannot disturb each
// other. Outside a construction it still holds the last driver's value, or the default.
double pendingSampleRate()
{
    return creatingSampleRate;
}
uint32_t pendingBufferSize()
{
    return creatingBufferSize;
}
} // namespace detail

TimePosition advancedBy(const TimePosition& start, uint32_t frames, double sampleRate)
{
    TimePosition position = start;
    // A stopped transport comes back untouched, as does a zero-frame step.
    if (!start.playing || frames == 0)
        return position;
    position.frame = start.frame + frames;

    TimePosition::BarBeatTick& bbt = position.bbt;
    const double beatsPerBar = bbt.beatsPerBar > 0.0f ? static_cast<double>(bbt.beatsPerBar) : 4.0;
    const double beatType = bbt.beatType > 0.0f ? static_cast<double>(bbt.beatType) : 4.0;
    // The comparisons are negated so that NaN fails them too. The frame has already moved by then;
    // only the musical position stays behind.
    if (!bbt.valid || !(bbt.beatsPerMinute > 0.0) || !(bbt.ticksPerBeat > 0.0) ||
        !(sampleRate > 0.0))
        return position;

    // Counted from the host's own bar, so its bar numbering and bar start stay as it gave them.
    const double quarters = static_cast<double>(frames) * bbt.beatsPerMinute / (60.0 * sampleRate);
    // Beats are counted from zero here, while bbt.beat starts at one. The tempo is in quarters, so
    // beatType / 4 converts: in 6/8 one quarter is two beats. At 48000 Hz, 120 bpm and 4/4, 24000
    // frames are one quarter; from beat 4, tick 0 that gives 3 + 1 = 4, hence one bar crossed and
    // beat 1 of the next bar.
    const double beatsInBar = static_cast<double>(bbt.beat) - 1.0 + bbt.tick / bbt.ticksPerBeat +
                              quarters * beatType / 4.0;
    if (!std::isfinite(beatsInBar))
        return position;
    const double barsCrossed = std::floor(beatsInBar / beatsPerBar);
    const double inBar = beatsInBar - barsCrossed * beatsPerBar;
    // The upper limit uses ceil because a bar may hold a fractional number of beats: 3.5 beats
    // allow the indices 0 to 3.
    const double beatIndex = std::clamp(std::floor(inBar), 0.0, std::ceil(beatsPerBar) - 1.0);

    // Limited while still a double, since converting an out-of-range double to int32_t is
    // undefined.
    const double bar = std::clamp(static_cast<double>(bbt.bar) + barsCrossed,
                                  static_cast<double>(std::numeric_limits<int32_t>::min()),
                                  static_cast<double>(std::numeric_limits<int32_t>::max()));
    bbt.bar = static_cast<int32_t>(bar);
    bbt.beat = static_cast<int32_t>(beatIndex) + 1;
    bbt.tick = std::clamp((inBar - beatIndex) * bbt.ticksPerBeat, 0.0, bbt.ticksPerBeat);
    bbt.barStartTick += barsCrossed * beatsPerBar * bbt.ticksPerBeat;
    return position;
}

PluginDriver::PluginDriver(PluginFactory create, double sampleRate, uint32_t bufferSize)
{
    if (create == nullptr)
        throw std::invalid_argument("PluginDriver: no processor factory");
    // Both values must be in place before create() runs, because the processor's constructor
    // fetches them through the pending functions. A NaN rate fails the comparison and gets the
    // default as well.
    creatingSampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    creatingBufferSize = bufferSize > 0 ? bufferSize : 512;
    plugin_ = create();
    if (plugin_ == nullptr)
        throw std::invalid_argument("PluginDriver: the factory made no processor");

    parameters_.resize(plugin_->parameterCount_);
    for (uint32_t i = 0; i < plugin_->parameterCount_; ++i)
        plugin_->initParameter(i, parameters_[i]);

    states_.resize(plugin_->stateCount_);
    for (uint32_t i = 0; i < plugin_->stateCount_; ++i)
        plugin_->initState(i, states_[i]);

    inputs_.resize(plugin_->getAudioPortCount(true));
    for (uint32_t i = 0; i < inputs_.size(); ++i)
        plugin_->initAudioPort(true, i, inputs_[i]);
    outputs_.resize(plugin_->getAudioPortCount(false));
    for (uint32_t i = 0; i < outputs_.size(); ++i)
        plugin_->initAudioPort(false, i, outputs_[i]);

    // The processor's own starting values seed all three copies, so the first handOver finds no
    // difference and sends nothing. arriving_ also gets its size here, which tryRead needs because
    // it writes one float per parameter.
    handed_.resize(parameters_.size());
    for (uint32_t i = 0; i < parameters_.size(); ++i)
        handed_[i] = plugin_->getParameterValue(i);
    arriving_ = handed_;
    shared_ = std::make_unique<detail::SharedParameters>(handed_);
    mailbox_ = std::make_unique<detail::StateMailbox>(states_.size());
}

PluginDriver::~PluginDriver()
{
    if (active_)
        plugin_->deactivate();
}

const char* PluginDriver::getName() const
{
    return plugin_->getName();
}
const char* PluginDriver::getLabel() const
{
    return plugin_->getLabel();
}
const char* PluginDriver::getDescription() const
{
    return plugin_->getDescription();
}
const char* PluginDriver::getMaker() const
{
    return plugin_->getMaker();
}
const char* PluginDriver::getHomePage() const
{
    return plugin_->getHomePage();
}
const char* PluginDriver::getLicense() const
{
    return plugin_->getLicense();
}
uint32_t PluginDriver::getVersion() const
{
    return plugin_->getVersion();
}
int64_t PluginDriver::getUniqueId() const
{
    return plugin_->getUniqueId();
}

int32_t PluginDriver::findParameter(std::string_view symbol) const
{
    // With duplicate symbols the lowest index wins.
    for (size_t i = 0; i < parameters_.size(); ++i)
        if (parameters_[i].symbol == symbol)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t PluginDriver::findState(std::string_view key) const
{
    for (size_t i = 0; i < states_.size(); ++i)
        if (states_[i].key == key)
            return static_cast<int32_t>(i);
    return -1;
}

const AudioPort& PluginDriver::getAudioPort(bool input, uint32_t index) const
{
    // An index out of range throws std::out_of_range, unlike the parameter accessors, which
    // tolerate it.
    return input ? inputs_.at(index) : outputs_.at(index);
}

float PluginDriver::getParameterValue(uint32_t index) const
{
    // Reads the driver's copy, which may be newer than what the processor has received.
    return index < parameters_.size() ? shared_->load(index) : 0.0f;
}

void PluginDriver::setParameterValue(uint32_t index, float value)
{
    if (index >= parameters_.size())
        return;
    shared_->store(index, value);
    // While inactive no run can collect the value, so it is passed on directly. Recording it in
    // handed_ keeps the next handOver from sending it again; while active, handed_ belongs to the
    // audio thread and must not be touched here.
    if (!active_) {
        plugin_->setParameterValue(index, value);
        handed_[index] = value;
    }
}

void PluginDriver::automateParameter(uint32_t index, float value)
{
    // Stores only, even while inactive, because this caller is not the thread that may then touch
    // the processor.
    if (index < parameters_.size())
        shared_->store(index, value);
}

std::vector<float> PluginDriver::parameterSnapshot() const
{
    std::vector<float> values(parameters_.size());
    // A read that overlapped a group of automation points is repeated. Should the audio thread
    // stall inside one, the last read still holds whole values, each as new as can be.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Only the audio thread's counter is checked: groups of the UI thread are written by the
        // very thread that calls this.
        if (shared_->tryRead(detail::SharedParameters::kAudioThread, values.data()))
            break;
        std::this_thread::yield();
    }
    return values;
}

void PluginDriver::setState(const char* key, const char* value)
{
    if (key == nullptr || value == nullptr)
        return;
    const int32_t index = findState(key);
    if (index < 0)
        return;
    if (!active_) {
        plugin_->setState(key, value);
        return;
    }
    // During a restore the value is only posted; endRestore publishes it together with the others.
    mailbox_->post(static_cast<size_t>(index), value);
    if (!restoring_)
        mailbox_->publish();
}

void PluginDriver::beginRestore()
{
    // The open group makes tryRead fail in handOver, so runs keep the previous parameter values
    // until endRestore closes it.
    restoring_ = true;
    shared_->beginGroup(detail::SharedParameters::kUiThread);
}

void PluginDriver::endRestore()
{
    if (active_)
        mailbox_->publish();
    shared_->endGroup(detail::SharedParameters::kUiThread);
    restoring_ = false;
}

void PluginDriver::handOver()
{
    // After a failed read arriving_ may mix old and new values, so it is ignored and the next
    // handOver tries again. Several writes between two runs collapse into the newest one.
    if (shared_->tryRead(detail::SharedParameters::kUiThread, arriving_.data())) {
        for (uint32_t i = 0; i < arriving_.size(); ++i) {
            // Bit for bit, so that a NaN is handed over once, not at every run.
            if (std::memcmp(&arriving_[i], &handed_[i], sizeof(float)) != 0) {
                plugin_->setParameterValue(i, arriving_[i]);
                handed_[i] = arriving_[i];
            }
        }
    }
    mailbox_->take([this](size_t index, const std::string& value) {
        plugin_->setState(states_[index].key.c_str(), value.c_str());
    });
}

void PluginDriver::activate()
{
    if (active_)
        return;
    handOver(); // what arrived from the audio thread while inactive (flushed automation)
    active_ = true;
    plugin_->activate();
}

void PluginDriver::deactivate()
{
    if (!active_)
        return;
    // This has to come before the flag changes. Once inactive, setState bypasses the mailbox, so
    // an older value left there would overwrite a newer one at the next activation.
    handOver(); // what is still on its way, so that nothing waits while inactive
    active_ = false;
    plugin_->deactivate();
}

void PluginDriver::setSampleRate(double sampleRate)
{
    if (!(sampleRate > 0.0) || sampleRate == plugin_->sampleRate_)
        return;
    // Remembered first because deactivate clears the flag. The new rate is stored before the
    // callback, so the processor already sees it there and in the activation that follows.
    const bool wasActive = active_;
    deactivate();
    plugin_->sampleRate_ = sampleRate;
    plugin_->sampleRateChanged(sampleRate);
    if (wasActive)
        activate();
}

void PluginDriver::setBufferSize(uint32_t bufferSize)
{
    if (bufferSize == 0 || bufferSize == plugin_->bufferSize_)
        return;
    const bool wasActive = active_;
    deactivate();
    // This field is also the limit by which run splits blocks, so it may only change while no run
    // is under way.
    plugin_->bufferSize_ = bufferSize;
    plugin_->bufferSizeChanged(bufferSize);
    if (wasActive)
        activate();
}

void PluginDriver::run(const float** inputs, float** outputs, uint32_t frames)
{
    if (!active_) {
        for (uint32_t c = 0; c < outputs_.size(); ++c)
            if (outputs[c] != nullptr)
                std::memset(outputs[c], 0, sizeof(float) * frames);
        return;
    }
    handOver();
    // The loop below would not execute for an empty block, yet the processor is still called,
    // after receiving its pending changes.
    if (frames == 0) {
        plugin_->run(inputs, outputs, 0);
        return;
    }
    // The processor may rely on never seeing more than the announced buffer size.
    const uint32_t maxFrames = plugin_->bufferSize_;
    const float* in[8] = {};
    float* out[8] = {};
    const size_t inCount = std::min<size_t>(inputs_.size(), 8);
    const size_t outCount = std::min<size_t>(outputs_.size(), 8);
    // Each later part is computed from this copy rather than from the part before, so rounding
    // does not build up. With a buffer size of 512, 1200 frames run as 512, 512 and 176, at
    // offsets 0, 512 and 1024.
    const TimePosition start = plugin_->timePosition_;
    for (uint32_t offset = 0; offset < frames;) {
        const uint32_t n = std::min(maxFrames, frames - offset);
        if (offset != 0)
            plugin_->timePosition_ = advancedBy(start, offset, plugin_->sampleRate_);
        for (size_t c = 0; c < inCount; ++c)
            in[c] = inputs[c] + offset;
        for (size_t c = 0; c < outCount; ++c)
            out[c] = outputs[c] + offset;
        plugin_->run(in, out, n);
        offset += n;
    }
}

} // namespace kit
