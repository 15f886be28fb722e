// The renderer's command line, parsed without knowing the processor: symbols, preset names
// and values are checked later against its declarations (ParameterSettings.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glimmerhorn::render {

struct Setting {
    std::string symbol;
    std::string value; // as typed; a number or an enumeration label
};

struct CommandLine {
    std::string inputPath; // empty: the built-in test signal
    std::string outputPath;
    std::string preset;            // a preset's name; empty: none
    std::string presetFile;        // a preset file's path; empty: none
    std::vector<Setting> settings; // in the order given
    std::optional<double> tempo;   // beats per minute; set means a playing transport
    uint32_t blockSize = 512;
    bool keepLatency = false;
    // Without an input, an existing output is only replaced with this: a forgotten output
    // name must not turn the intended input into the rendered test signal.
    bool force = false;
    bool quiet = false;
    bool help = false;
};

struct CommandLineResult {
    CommandLine options;
    std::string error; // empty on success

    bool ok() const { return error.empty(); }
};

constexpr double kMinTempo = 1.0; // exclusive: the processor ignores tempos of 1 BPM or less
constexpr double kMaxTempo = 999.0;
constexpr uint32_t kMaxBlockSize = 65536;

// args excludes the program name. Options and file names may come in any order; "--" ends the
// options. With --help nothing else is required.
CommandLineResult parseCommandLine(const std::vector<std::string>& args);

// The whole text must be a finite decimal number (an optional leading '+' is accepted).
bool parseNumber(const std::string& text, double& value);

} // namespace glimmerhorn::render
