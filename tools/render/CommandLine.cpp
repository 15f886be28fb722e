/*
 * Turns the argument list into one CommandLineResult in a single pass from left to right, then
 * judges the whole. The pass sorts arguments into file names and options, and checks an option's
 * value on the spot, so the first bad one sets the error and returns. File names are only
 * collected on the way, because whether a name is the input or the output depends on how many
 * there are. The checks after the loop are skipped once help was asked for.
 */
#include "tools/render/CommandLine.h"

#include <charconv>
#include <cmath>

namespace glimmerhorn::render {

namespace {

// Leaves value alone on failure. from_chars skips no spaces and takes no sign for an unsigned
// type, so " 64", "+64" and "-1" all fail.
bool parseBlockSize(const std::string& text, uint32_t& value)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    uint64_t parsed = 0;
    const auto [stop, ec] = std::from_chars(begin, end, parsed);
    // Comparing stop with end refuses trailing text: "512k" parses as 512 but stops at the 'k'.
    // Empty text and numbers too large for 64 bits arrive here as an error code.
    if (ec != std::errc() || stop != end || parsed == 0 || parsed > kMaxBlockSize)
        return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

} // namespace

// Writes value only on success. from_chars ignores the locale, so "0.5" reads the same everywhere
// and "0,5" is refused at the comma. A '+' directly before a '-' is not skipped, which makes "+-9"
// fail instead of reading as -9.
bool parseNumber(const std::string& text, double& value)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars takes no '+', but "+9" is the natural way to write an upward pitch.
    if (begin != end && *begin == '+' && begin + 1 != end && *(begin + 1) != '-')
        ++begin;
    double parsed = 0.0;
    const auto [stop, ec] = std::from_chars(begin, end, parsed);
    // from_chars accepts "inf" and "nan" as numbers, hence the test for a finite result.
    if (ec != std::errc() || stop != end || begin == end || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

// A repeated option overwrites its earlier value, except --set, which adds one more setting each
// time.
CommandLineResult parseCommandLine(const std::vector<std::string>& args)
{
    CommandLineResult result;
    CommandLine& options = result.options;
    std::vector<std::string> files;
    bool optionsEnded = false;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument count as file names too, so an empty path can get
        // through the loop and has to be caught at the end.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }

        // "--name=value" and "--name value" are the same.
        std::string name = arg;
        std::optional<std::string> inlineValue;
        // Only long options are split, and only at the first '=': "--set=gain=3" becomes the name
        // "--set" and the value "gain=3", while "-q=1" stays whole and ends up as an unknown
        // option.
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        // Takes the next argument whatever it looks like, so "--tempo -5" reads "-5" as the tempo.
        // Advancing i keeps the loop from treating the value as an argument of its own. An inline
        // value counts even when empty: "--preset=" does not reach for the next argument.
        auto takeValue = [&](std::string& value) {
            if (inlineValue) {
                value = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                result.error = "option " + name + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        // Refuses "--force=no", which would otherwise switch the flag on.
        auto noValue = [&] {
            if (inlineValue)
                result.error = "option " + name + " takes no value";
            return !inlineValue;
        };

        std::string value;
        if (name == "--help" || name == "-h") {
            if (!noValue())
                return result;
            // Parsing goes on after this, so a bad option later in the list still sets an error
            // beside the help flag.
            options.help = true;
        } else if (name == "--keep-latency") {
            if (!noValue())
                return result;
            options.keepLatency = true;
        } else if (name == "--force" || name == "-f") {
            if (!noValue())
                return result;
            options.force = true;
        } else if (name == "--quiet" || name == "-q") {
            if (!noValue())
                return result;
            options.quiet = true;
        } else if (name == "--set") {
            if (!takeValue(value))
                return result;
            // The first '=' ends the symbol, so a value may contain more of them. An empty symbol
            // is refused here, but an empty value passes and is left to resolveParameterSettings.
            const size_t eq = value.find('=');
            if (eq == std::string::npos || eq == 0) {
                result.error = "--set needs symbol=value, got " + quoted(value);
                return result;
            }
            options.settings.push_back({value.substr(0, eq), value.substr(eq + 1)});
        } else if (name == "--preset") {
            if (!takeValue(value))
                return result;
            if (value.empty()) {
                result.error = "--preset needs a preset name";
                return result;
            }
            options.preset = value;
        } else if (name == "--preset-file") {
            if (!takeValue(value))
                return result;
            if (value.empty()) {
                result.error = "--preset-file needs a file name";
                return result;
            }
            options.presetFile = value;
        } else if (name == "--tempo") {
            if (!takeValue(value))
                return result;
            double tempo = 0.0;
            // The lower limit is exclusive and the upper one inclusive: 1 is refused, 1.5 and 999
            // are accepted.
            if (!parseNumber(value, tempo) || tempo <= kMinTempo || tempo > kMaxTempo) {
                result.error = "--tempo must be a number of beats per minute above 1 and up to "
                               "999, got " +
                               quoted(value);
                return result;
            }
            options.tempo = tempo;
        } else if (name == "--block") {
            if (!takeValue(value))
                return result;
            if (!parseBlockSize(value, options.blockSize)) {
                result.error = "--block must be a whole number of frames from 1 to " +
                               std::to_string(kMaxBlockSize) + ", got " + quoted(value);
                return result;
            }
        } else {
            result.error = "unknown option " + quoted(name) + " (see --help)";
            return result;
        }
    }

    if (options.help)
        return result;
    // Both name the values to start from; taking either silently would render the wrong one.
    if (!options.preset.empty() && !options.presetFile.empty()) {
        result.error = "--preset and --preset-file both choose the starting preset: give one";
        return result;
    }
    if (files.empty()) {
        result.error = "missing output file name (see --help)";
    } else if (files.size() == 1) {
        options.outputPath = files[0];
    } else if (files.size() == 2) {
        options.inputPath = files[0];
        options.outputPath = files[1];
    } else {
        result.error = "too many file names: expected [INPUT] OUTPUT";
    }
    if (!result.ok())
        return result;
    // An argument of "" was counted as a file name above. An empty input path means the test
    // signal, so it must not come from a name that was given but empty.
    if (options.outputPath.empty())
        result.error = "missing output file name (see --help)";
    else if (files.size() == 2 && options.inputPath.empty())
        result.error = "empty input file name";
    return result;
}

} // namespace glimmerhorn::render
