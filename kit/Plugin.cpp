/*
 * Supplies what a processor inherits: accessors over values held per instance, two ports per
 * direction with numbered names, and state and rate-change hooks that do nothing unless
 * overridden. setLatency() only stores its value, which PluginDriver can read as a friend.
 */
#include "kit/Plugin.h"

#include "kit/PluginDriverAccess.h"

#include <string>

namespace kit {

// The base is initialised before a derived constructor's members and body, so a processor can
// already size its buffers there from getSampleRate() and getBufferSize().
Plugin::Plugin(uint32_t parameterCount, uint32_t stateCount)
    : parameterCount_(parameterCount), stateCount_(stateCount),
      sampleRate_(detail::pendingSampleRate()), bufferSize_(detail::pendingBufferSize())
{
}

Plugin::~Plugin() = default;

double Plugin::getSampleRate() const noexcept
{
    return sampleRate_;
}
uint32_t Plugin::getBufferSize() const noexcept
{
    return bufferSize_;
}
const TimePosition& Plugin::getTimePosition() const noexcept
{
    return timePosition_;
}
void Plugin::setLatency(uint32_t frames) noexcept
{
    latency_ = frames;
}

uint32_t Plugin::getAudioPortCount(bool) const
{
    return 2;
}

void Plugin::initAudioPort(bool input, uint32_t index, AudioPort& port)
{
    const std::string number = std::to_string(index + 1);
    if (port.name.empty())
        port.name = std::string(input ? "Audio Input " : "Audio Output ") + number;
    if (port.symbol.empty())
        port.symbol = std::string(input ? "audio_in_" : "audio_out_") + number;
}

void Plugin::initState(uint32_t, State&) {}
void Plugin::setState(const char*, const char*) {}
void Plugin::sampleRateChanged(double) {}
void Plugin::bufferSizeChanged(uint32_t) {}

} // namespace kit
