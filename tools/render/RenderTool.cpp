/*
 * Turns one command line into one rendered file. The arguments are parsed, the input is read or
 * synthesised, a driver is built at the input's rate and given its parameter values, and render()
 * then feeds an OutputFile that is committed at the end. Whatever can be rejected from the names
 * and options is checked before audio is rendered. A failing step prints one line through fail()
 * and returns its exit status, so the later steps, commit() above all, are not reached.
 */
#include "tools/render/RenderTool.h"

#include "kit/PluginDriver.h"
#include "tools/render/AudioFiles.h"
#include "tools/render/CommandLine.h"
#include "tools/render/ParameterSettings.h"
#include "tools/render/ProgressBar.h"
#include "tools/render/Renderer.h"
#include "tools/render/TestSignal.h"
#include "tools/render/Usage.h"

#include <iomanip>
#include <memory>
#include <sys/stat.h>

namespace glimmerhorn::render {

namespace {

constexpr const char* kPrefix = "glimmerhorn-render: ";
// Shorter renders finish before a progress bar would tell anything.
constexpr double kProgressMinimumSeconds = 20.0;

// Entry i of the result is the driver's parameter i, so positions can serve as indices for
// setParameterValue().
std::vector<kit::Parameter> declaredParameters(const kit::PluginDriver& driver)
{
    std::vector<kit::Parameter> parameters;
    for (uint32_t i = 0; i < driver.getParameterCount(); ++i)
        parameters.push_back(driver.getParameter(i));
    return parameters;
}

// Follows symbolic links and counts directories too; a stat() that fails for whatever reason reads
// as not existing.
bool exists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Returns status unchanged so that callers can report and leave in one return statement.
int fail(std::ostream& err, int status, const std::string& message)
{
    err << kPrefix << message << std::endl;
    return status;
}

} // namespace

int runRenderTool(kit::PluginFactory createPlugin, const std::vector<std::string>& args,
                  std::ostream& out, std::ostream& err, std::FILE* progress)
{
    const CommandLineResult parsed = parseCommandLine(args);
    if (!parsed.ok())
        return fail(err, kExitUsageError, parsed.error);
    const CommandLine& options = parsed.options;

    // Help only needs the declared parameters, so a driver at a fixed rate is enough and no file
    // is touched.
    if (options.help) {
        const kit::PluginDriver driver(createPlugin, 48000.0, options.blockSize);
        out << usageText(declaredParameters(driver));
        return kExitSuccess;
    }

    const std::optional<int> format = outputFormatFor(options.outputPath);
    if (!format) {
        return fail(err, kExitUsageError,
                    "cannot tell the output format of '" + options.outputPath +
                        "': use a .wav, .flac, .aif or .aiff name");
    }

    if (options.inputPath.empty() && !options.force && exists(options.outputPath)) {
        return fail(err, kExitUsageError,
                    "'" + options.outputPath +
                        "' exists and no input was given; name an input and an output, or "
                        "add --force to replace it with the built-in signal");
    }

    StereoAudio input;
    if (options.inputPath.empty()) {
        input = makeTestSignal();
    } else {
        const AudioReadResult read = readAudioFile(options.inputPath, input);
        if (!read.ok())
            return fail(err, kExitFileError, read.error);
        // Shown even with --quiet: it is about the result, not the progress.
        if (!read.warning.empty())
            err << kPrefix << "warning: " << read.warning << std::endl;
    }

    // The input decides the rate; render() takes the transport's rate from the driver, so the two
    // must agree.
    kit::PluginDriver driver(createPlugin, input.sampleRate, options.blockSize);
    const ParameterSettingsResult settings =
        resolveParameterSettings(declaredParameters(driver), options);
    if (!settings.ok())
        return fail(err, kExitUsageError, settings.error);
    for (const ParameterValue& setting : settings.values)
        driver.setParameterValue(setting.index, setting.value);

    // Opened before rendering so that an unwritable output fails at once.
    OutputFile output;
    if (std::string error = output.open(options.outputPath, *format, input.sampleRate);
        !error.empty())
        return fail(err, kExitFileError, error);

    // At 48000 Hz the bar needs more than 960000 frames, so the built-in signal, at 6 seconds, is
    // rendered without one.
    const bool showProgress =
        progress != nullptr && !options.quiet &&
        static_cast<double>(input.frames()) > kProgressMinimumSeconds * input.sampleRate;
    ProgressBar bar(showProgress ? progress : nullptr);
    RenderSettings renderSettings;
    renderSettings.tempo = options.tempo;
    renderSettings.keepLatency = options.keepLatency;
    const RenderResult result = render(
        driver, input, renderSettings,
        [&](const float* left, const float* right, size_t frames) {
            return output.write(left, right, frames);
        },
        [&](uint64_t done, uint64_t total) { bar.update(done, total); });
    // Cleared before anything more goes to err, since the bar and the messages may share a
    // terminal line.
    bar.finish();
    if (!result.error.empty())
        return fail(err, kExitFileError, result.error);
    if (std::string error = output.commit(); !error.empty())
        return fail(err, kExitFileError, error);

    if (!options.quiet) {
        // With the default precision of 6, a rate of 1536000 would print as 1.536e+06.
        err << kPrefix << "wrote '" << options.outputPath
            << "': " << frameCount(result.outputFrames) << " at " << std::setprecision(12)
            << input.sampleRate << " Hz (latency " << frameCount(result.latency) << " "
            << (options.keepLatency ? "kept" : "compensated") << ")" << std::endl;
    }
    return kExitSuccess;
}

} // namespace glimmerhorn::render
