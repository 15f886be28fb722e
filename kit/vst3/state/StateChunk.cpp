/*
 * Turns the plug-in's states and parameter values into one run of zero-terminated tokens, and
 * back. Writing builds the whole chunk in memory first, then hands it to the sink in as many
 * pieces as that takes. Reading gathers bytes into tokens, lets the section markers drive a small
 * state machine and pairs the other tokens up as key and value. A pair is applied as soon as its
 * value is complete, with the listener told last.
 */
#include "kit/vst3/state/StateChunk.h"

#include "kit/PluginDriver.h"
#include "kit/vst3/state/NumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

namespace kit::vst3 {

namespace {

using namespace marker;

// One byte in two types, for text and for raw input: where char is signed, kEndMark is -2 and
// would not equal a uint8_t of 254.
constexpr char kEndMark = '\xFE';
constexpr uint8_t kEndByte = 0xFE;
constexpr int32_t kPieceSize = 511;

bool writtenToChunk(const kit::Parameter& parameter)
{
    // The trigger hint is compared as a whole mask, so a parameter with just some of its bits is
    // still written.
    return (parameter.hints & kParameterIsOutput) == 0 &&
           (parameter.hints & kParameterIsTrigger) != kParameterIsTrigger;
}

// A token may hold neither a zero byte (it would end the token early) nor FF, and may not
// begin with FE (a reader would take it for the end mark). Such bytes are dropped so that a
// stray byte in a state value costs that byte, not the rest of the chunk.
void appendToken(std::string& chunk, std::string_view text)
{
    // Stays set until a byte is kept: FE FE 41 is written as 41, while 41 FE keeps its FE.
    bool leading = true;
    for (const char c : text) {
        if (c == '\0' || c == '\xFF' || (leading && c == kEndMark))
            continue;
        leading = false;
        chunk.push_back(c);
    }
    chunk.push_back('\0');
}

// Branches on the same hint as parseParameterText(); the two must change together or saved values
// no longer read back.
std::string parameterText(const kit::Parameter& parameter, float value)
{
    if ((parameter.hints & kParameterIsInteger) != 0)
        return formatInteger(roundToInt32(static_cast<double>(value)));
    return formatGeneral12(value);
}

float parseParameterText(const kit::Parameter& parameter, std::string_view text)
{
    if ((parameter.hints & kParameterIsInteger) != 0) {
        int32_t whole = 0;
        parseLeadingInteger(text, whole);
        return static_cast<float>(whole);
    }
    float value = 0.0f;
    parseLeadingNumber(text, value);
    return value;
}

// A damaged or foreign chunk may hold any number. It is held to the declared range, and a
// switch or integer to the values a host shows, so that what plays, what the host shows and
// what is saved again agree. A value inside the range is kept exactly.
float declaredValue(const kit::Parameter& parameter, float value)
{
    // The negated test also catches a NaN bound. A NaN value needs its own check, since it fails
    // both comparisons and would pass through unchanged.
    const float minimum = parameter.ranges.min;
    const float maximum = parameter.ranges.max;
    if (!(maximum > minimum) || std::isnan(value) || value < minimum)
        value = minimum;
    else if (value > maximum)
        value = maximum;
    // The midpoint counts as off: in a range of 0 to 1, 0.5 gives 0 and 0.6 gives 1.
    if ((parameter.hints & kParameterIsBoolean) != 0)
        return value > minimum + (maximum - minimum) / 2.0f ? maximum : minimum;
    if ((parameter.hints & kParameterIsInteger) != 0)
        return std::round(value);
    return value;
}

// Cuts the stream into tokens and follows the sections.
class ChunkReader {
  public:
    // A null processor means reading for the controller. An object serves one read(), because mode
    // and tokens are not reset.
    ChunkReader(StateStore& states, const kit::PluginDriver& declarations,
                kit::PluginDriver* processor, StateChunkListener& listener)
        : states_(states), declarations_(declarations), processor_(processor), listener_(listener)
    {
    }

    // token_ outlives each piece, so a token split over two reads is joined again. The end mark is
    // tested whether or not a value is due, so a key directly followed by FE is dropped, and a
    // section still open does not prevent success.
    bool read(ByteSource& source)
    {
        uint8_t piece[kPieceSize];
        for (;;) {
            const int32_t got = source.read(piece, kPieceSize);
            // A count above the buffer size would send the loop past the end of piece, so it ends
            // the read as an error does.
            if (got <= 0 || got > kPieceSize)
                return false;
            for (int32_t i = 0; i < got; ++i) {
                const uint8_t byte = piece[i];
                if (token_.empty() && byte == kEndByte) {
                    listener_.chunkComplete();
                    return true;
                }
                if (byte != 0) {
                    token_.push_back(static_cast<char>(byte));
                    continue;
                }
                if (!takeToken())
                    return false;
                token_.clear();
            }
        }
    }

  private:
    enum class Mode { start, inStates, betweenSections, inParameters, afterParameters };

    // False when the token is a marker that may not stand here.
    bool takeToken()
    {
        // Must come before the marker tests: a state value that happens to spell a marker is still
        // just a value.
        if (expectingValue_) {
            expectingValue_ = false;
            applyPair();
            return true;
        }
        // State sections may stand only before the parameters; once in afterParameters, every
        // marker is refused.
        if (token_ == kStateBegin)
            return enter(mode_ == Mode::start || mode_ == Mode::betweenSections, Mode::inStates);
        if (token_ == kStateEnd)
            return enter(mode_ == Mode::inStates, Mode::betweenSections);
        if (token_ == kParametersBegin)
            return enter(mode_ == Mode::start || mode_ == Mode::betweenSections,
                         Mode::inParameters);
        if (token_ == kParametersEnd)
            return enter(mode_ == Mode::inParameters, Mode::afterParameters);
        if (token_ == kProgram) {
            // The program number that follows is not used: this layer has no programs.
            if (!enter(mode_ == Mode::start, Mode::betweenSections))
                return false;
            // betweenSections makes applyPair() ignore the value that follows, and a section may
            // still begin after it.
            key_.clear();
            expectingValue_ = true;
            return true;
        }
        // Swapping saves a copy; the old key left in token_ is cleared by read() before the next
        // byte arrives.
        key_.swap(token_);
        expectingValue_ = true;
        return true;
    }

    // A refused marker leaves the mode alone, and the false travels through takeToken() to end
    // read().
    bool enter(bool allowed, Mode next)
    {
        if (allowed)
            mode_ = next;
        return allowed;
    }

    // Pairs outside both sections match neither branch and vanish, so stray text there does no
    // more than use up two tokens.
    void applyPair()
    {
        const std::string& value = token_;
        if (mode_ == Mode::inStates) {
            // The store decides first: an undeclared key reaches neither the processor nor the
            // listener.
            if (!states_.set(key_, value))
                return;
            if (processor_ != nullptr)
                processor_->setState(key_.c_str(), value.c_str());
            listener_.stateChanged(key_, value);
        } else if (mode_ == Mode::inParameters) {
            const int32_t found = declarations_.findParameter(key_);
            if (found < 0)
                return;
            const auto index = static_cast<uint32_t>(found);
            const kit::Parameter& parameter = declarations_.getParameter(index);
            // Outputs belong to the processor; a chunk cannot set them.
            if ((parameter.hints & kParameterIsOutput) != 0)
                return;
            // Triggers pass this point although buildStateChunk() leaves them out; only outputs
            // are refused.
            const float plain = declaredValue(parameter, parseParameterText(parameter, value));
            if (processor_ != nullptr)
                processor_->setParameterValue(index, plain);
            listener_.parameterChanged(index, plain);
        }
    }

    StateStore& states_;
    // On the processor side this and processor_ are the same driver.
    const kit::PluginDriver& declarations_;
    kit::PluginDriver* processor_;
    StateChunkListener& listener_;

    Mode mode_ = Mode::start;
    bool expectingValue_ = false;
    std::string key_;
    std::string token_;
};

} // namespace

// With no states and one continuous parameter "gain" at 0.5, the result is the begin marker,
// "gain", "0.5" and the end marker, each followed by 00, then FE 00.
std::string buildStateChunk(const StateStore& states, const kit::PluginDriver& driver)
{
    std::string chunk;
    if (driver.getStateCount() > 0) {
        appendToken(chunk, kStateBegin);
        for (const auto& [key, value] : states.entries()) {
            appendToken(chunk, key);
            appendToken(chunk, value);
        }
        appendToken(chunk, kStateEnd);
    }
    if (driver.getParameterCount() > 0) {
        appendToken(chunk, kParametersBegin);
        // Indexed by parameter number, so skipped parameters keep their place in it.
        const std::vector<float> values = driver.parameterSnapshot();
        for (uint32_t i = 0; i < driver.getParameterCount(); ++i) {
            const kit::Parameter& parameter = driver.getParameter(i);
            if (!writtenToChunk(parameter))
                continue;
            appendToken(chunk, parameter.symbol);
            appendToken(chunk, parameterText(parameter, values[i]));
        }
        appendToken(chunk, kParametersEnd);
    }
    // Pushed directly because appendToken() would drop a leading FE.
    chunk.push_back(kEndMark);
    chunk.push_back('\0');
    return chunk;
}

bool writeStateChunk(ByteSink& sink, const StateStore& states, const kit::PluginDriver& driver)
{
    const std::string chunk = buildStateChunk(states, driver);
    const auto* data = reinterpret_cast<const uint8_t*>(chunk.data());
    size_t offset = 0;
    while (offset < chunk.size()) {
        // The sink counts in int32_t, so a larger rest is offered in several calls.
        const auto wanted = static_cast<int32_t>(
            std::min<size_t>(chunk.size() - offset, std::numeric_limits<int32_t>::max()));
        const int32_t taken = sink.write(data + offset, wanted);
        // Zero would repeat the loop forever, and a count above wanted would push offset past the
        // end of the chunk.
        if (taken <= 0 || taken > wanted)
            return false;
        offset += static_cast<size_t>(taken);
    }
    return true;
}

bool readStateChunk(ByteSource& source, StateStore& states, kit::PluginDriver& processor,
                    StateChunkListener& listener)
{
    // The processor serves both as the source of declarations and as the target of the values.
    return ChunkReader(states, processor, &processor, listener).read(source);
}

bool readStateChunkForController(ByteSource& source, StateStore& states,
                                 const kit::PluginDriver& declarations,
                                 StateChunkListener& listener)
{
    return ChunkReader(states, declarations, nullptr, listener).read(source);
}

} // namespace kit::vst3
