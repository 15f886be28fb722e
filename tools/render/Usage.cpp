/*
 * Assembles the help text by streaming fixed passages around values that must match the program:
 * the largest block size, the parameters passed in and the factory presets. The parameter table is
 * laid out in two passes, one to measure the columns and one to print them. Named values are then
 * listed once per distinct list, with the rendered text of labelsOf() itself serving as the key
 * for comparison.
 */
#include "tools/render/Usage.h"

#include "tools/render/CommandLine.h"
#include "ui/FactoryPresets.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

namespace glimmerhorn::render {

namespace {

// Ends in the middle of the --block entry so that kMaxBlockSize can be streamed straight after it.
// The test signal's 6 seconds at 48 kHz and the 1920 ticks are plain text here, so a change in
// makeTestSignal() or TransportClock needs the same change here.
constexpr const char* kIntroduction = R"(Usage: glimmerhorn-render [options] [INPUT] OUTPUT

Runs audio through the Glimmerhorn processor the way a host does and writes the result.

INPUT is a WAV, FLAC or AIFF file (or anything else libsndfile reads; "-" reads standard
input), mono or stereo, at its own sample rate from 1000 to 1536000 Hz; a mono input feeds
both channels. An input that ends before its header says is rendered as far as it goes,
with a warning. Without INPUT a built-in test signal (6 seconds of music at 48 kHz) is
rendered, and it replaces an existing OUTPUT only with --force, since a lone file name may
be an input whose output name was forgotten.

OUTPUT is stereo at the input's sample rate; its extension selects the format: .wav (32-bit
float), .flac or .aif/.aiff (24-bit, anything beyond full scale clipped). OUTPUT appears only
when the render succeeded; an existing file is replaced then, and only then.

The output lines up with the input and has exactly as many frames: the processor's latency
is dropped from the start and its tail is flushed with silence.

Options (they may also follow the file names; "--" ends the options):
  --set SYMBOL=VALUE  set a parameter, repeatable; applied after --preset, whatever the order
  --preset NAME       start from a built-in preset (case does not matter)
  --tempo BPM         host tempo, above 1 and up to 999; the transport then plays from bar 1
                      in 4/4 (1920 ticks per beat). Without it the transport is stopped and
                      reports no tempo, and synced LFOs run at 120 BPM.
  --block N           host block size in frames, 1 to )";

// Continues the unfinished --block line, hence the leading space.
constexpr const char* kOptionsEnd = R"( (default 512)
  --keep-latency      keep the latency at the start: the output is longer by it
  -f, --force         with no INPUT, replace an existing OUTPUT by the built-in signal
  -q, --quiet         no progress bar and no summary line
  -h, --help          show this text
)";

constexpr const char* kExitStatus = R"(
Exit status: 0 on success, 1 when a file cannot be read or written, 2 for a bad command line.
)";

// Stream formatting drops trailing zeros, giving -1200 or 0.5 where std::to_string would give
// -1200.000000 or 0.500000.
std::string number(float value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

std::string rangeOf(const kit::Parameter& parameter)
{
    // A boolean is described by its hint alone; its ranges and unit are ignored.
    if ((parameter.hints & kit::kParameterIsBoolean) != 0)
        return "0 or 1";
    std::string text = number(parameter.ranges.min) + " to " + number(parameter.ranges.max);
    if (!parameter.unit.empty())
        text += " " + parameter.unit;
    return text;
}

// The named values as indented lines of at most 100 columns.
std::string labelsOf(const kit::Parameter& parameter)
{
    std::string text;
    size_t lineLength = 0;
    for (const auto& entry : parameter.enumValues.values) {
        const std::string item = number(entry.value) + " \"" + entry.label + "\"";
        // The 2 stands for the separator: at 90 columns an item of 8 characters stays on the line
        // and one of 9 starts the next.
        if (lineLength > 0 && lineLength + 2 + item.size() > 100) {
            text += ",\n";
            lineLength = 0;
        } else if (lineLength > 0) {
            text += ", ";
            lineLength += 2;
        }
        // True for the first item and after a break, so each line gets its indent here.
        if (lineLength == 0) {
            text += "  ";
            lineLength = 2;
        }
        text += item;
        lineLength += item.size();
    }
    return text;
}

} // namespace

std::string usageText(const std::vector<kit::Parameter>& parameters)
{
    std::ostringstream text;
    text << kIntroduction << kMaxBlockSize << kOptionsEnd;

    text << "\nParameters (SYMBOL, range and unit, default, name):\n";
    size_t symbolWidth = 0;
    size_t rangeWidth = 0;
    for (const kit::Parameter& parameter : parameters) {
        symbolWidth = std::max(symbolWidth, parameter.symbol.size());
        rangeWidth = std::max(rangeWidth, rangeOf(parameter).size());
    }
    for (const kit::Parameter& parameter : parameters) {
        // setw() holds for the next item only, so it is repeated per column, and the default is
        // joined into one string to be padded as a whole.
        text << "  " << std::left << std::setw(static_cast<int>(symbolWidth) + 2)
             << parameter.symbol << std::setw(static_cast<int>(rangeWidth) + 2)
             << rangeOf(parameter) << std::setw(14) << ("default " + number(parameter.ranges.def))
             << parameter.name << "\n";
    }

    // Parameters with a list of named values also take the names; equal lists are shown once.
    std::vector<std::string> shown;
    for (const kit::Parameter& parameter : parameters) {
        const std::string labels = labelsOf(parameter);
        if (labels.empty() || std::find(shown.begin(), shown.end(), labels) != shown.end())
            continue;
        shown.push_back(labels);
        std::string symbols;
        // Starts again from the first parameter, so symbols lists all that share this text, the
        // current one included.
        for (const kit::Parameter& other : parameters)
            if (labelsOf(other) == labels)
                symbols += (symbols.empty() ? "" : ", ") + other.symbol;
        text << "\nValues of " << symbols << " (a number or its name):\n" << labels << "\n";
    }

    text << "\nPresets:";
    // The first preset is recognised by its address, which requires factoryPresets() to return the
    // same container on each call.
    for (const FactoryPreset& preset : factoryPresets())
        text << (&preset == &factoryPresets().front() ? " \"" : ", \"") << preset.name << "\"";
    text << "\n";

    text << "\nExample:\n"
            "  glimmerhorn-render --preset \"Wide Detune\" --set mid=-1200 in.wav out.flac\n";
    text << kExitStatus;
    return text.str();
}

} // namespace glimmerhorn::render
