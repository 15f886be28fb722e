// The state chunk that hosts store in their projects: writing and reading, independent of the
// host's stream interface.
//
// Layout: tokens, each text followed by one zero byte (markers below):
//   kStateBegin, (key, value) per state in the keys' byte order, kStateEnd (only if the plug-in
//       declares states),
//   kParametersBegin, (symbol, value) per parameter in index order (outputs and triggers
//       skipped), kParametersEnd (only if it declares parameters),
//   then the bytes FE 00.
// Integer-hinted parameters are written "%d" after rounding halves away from zero, the others
// "%.12g" of the float widened to double, always with a '.' point.
//
// Reading stops at a token that starts with FE (success). It fails on a section marker in the
// wrong place, a stream error or the end of the stream before FE; what was applied before the
// failure stays applied. Unknown symbols and undeclared state keys are skipped. A parameter
// value is held to its declared range, and a switch or integer to the values a host shows.
#pragma once

#include "kit/vst3/state/StateStore.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kit {
class PluginDriver;
}

namespace kit::vst3 {

// The section markers. Stored projects hold them: they never change.
namespace marker {
inline constexpr std::string_view kStateBegin = "__dpf_state_begin__";
inline constexpr std::string_view kStateEnd = "__dpf_state_end__";
inline constexpr std::string_view kParametersBegin = "__dpf_parameters_begin__";
inline constexpr std::string_view kParametersEnd = "__dpf_parameters_end__";
// Read and skipped with the value after it; never written.
inline constexpr std::string_view kProgram = "__dpf_program__";
} // namespace marker

// The host stream, one direction each. Implementations wrap the host's IBStream.
struct ByteSink {
    virtual ~ByteSink() = default;
    // Returns the number of bytes taken (may be fewer than size), or < 0 on error.
    virtual int32_t write(const uint8_t* data, int32_t size) = 0;
};

struct ByteSource {
    virtual ~ByteSource() = default;
    // Returns the number of bytes read (at most size), 0 at the end, or < 0 on error.
    virtual int32_t read(uint8_t* data, int32_t size) = 0;
};

// Told of every value a chunk sets, in chunk order.
class StateChunkListener {
  public:
    virtual ~StateChunkListener() = default;
    // A declared state took a new value (the store already holds it): tell the editor.
    virtual void stateChanged(const std::string& /*key*/, const std::string& /*value*/) {}
    // A parameter took a new plain value: refresh the host's view of it (the controller
    // side stores it here).
    virtual void parameterChanged(uint32_t /*pluginIndex*/, float /*plainValue*/) {}
    // The end mark was reached: refresh the view of all parameters.
    virtual void chunkComplete() {}
};

// The whole chunk as bytes (ends with 00 FE 00).
std::string buildStateChunk(const StateStore& states, const kit::PluginDriver& driver);

// Writes the chunk, repeating until every byte is taken. False if the sink reports an error
// or takes nothing.
bool writeStateChunk(ByteSink& sink, const StateStore& states, const kit::PluginDriver& driver);

// Processor side: every value goes to the store and the processor (setState,
// setParameterValue), then to the listener. True once the end mark is read.
bool readStateChunk(ByteSource& source, StateStore& states, kit::PluginDriver& processor,
                    StateChunkListener& listener);

// Controller side: the same reading, but parameter values only reach the listener (which
// keeps them); states go to the store and the listener. The driver only supplies declarations.
bool readStateChunkForController(ByteSource& source, StateStore& states,
                                 const kit::PluginDriver& declarations,
                                 StateChunkListener& listener);

} // namespace kit::vst3
