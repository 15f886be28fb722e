// glimmerhorn-render end to end: the built program on real files in a fresh folder.
#include "kit/PluginDriver.h"
#include "plugin/GlimmerhornPlugin.h"
#include "tests/tools/RenderTestSupport.h"
#include "tools/render/TestSignal.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

namespace {

using namespace testsupport;

// At defaults the processor passes its input through, delayed by its latency.
constexpr float kIdentityTolerance = 1e-5f;
constexpr size_t kInputFrames = 30000;

uint32_t processorLatency(double sampleRate)
{
    kit::PluginDriver driver(&glimmerhorn::createPlugin, sampleRate, 512);
    driver.activate();
    return driver.getLatency();
}

// Renders in.wav (written first) to out.wav with extra arguments and reads the result.
Sound renderInput(const TempFolder& folder, const std::vector<std::string>& options,
                  const Sound& input)
{
    writeSound(folder / "in.wav", input, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"in.wav", "out.wav"});
    const ProgramRun run = runRender(args, folder);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return readSound(folder / "out.wav");
}

struct FormatCase {
    const char* input;
    int inputFormat;
    int sampleRate;
    int channels;
    const char* output;
    int outputFormat;
};

TEST(Renderer, AtDefaultsTheOutputIsTheInputInEveryFormat)
{
    const FormatCase cases[] = {
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, "out.wav",
         SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, "out.flac",
         SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 44100, 2, "out.aiff",
         SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 96000, 1, "OUT.WAV",
         SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"in.aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 32000, 2, "out.aif",
         SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.input << " (" << c.channels << " ch, " << c.sampleRate
                                        << " Hz) to " << c.output);
        TempFolder folder;
        writeSound(folder / c.input, makeSound(c.sampleRate, c.channels, kInputFrames),
                   c.inputFormat);
        // Compared with the input as stored, after its own quantisation.
        const Sound input = readSound(folder / c.input);
        const ProgramRun run = runRender({c.input, c.output}, folder);
        ASSERT_EQ(run.exitCode, 0) << run.err;

        const Sound output = readSound(folder / c.output);
        EXPECT_EQ(output.format, c.outputFormat);
        EXPECT_EQ(output.channels, 2);
        EXPECT_EQ(output.sampleRate, c.sampleRate);
        EXPECT_EQ(output.frames(), kInputFrames);
        EXPECT_LT(maxDifference(output, input), kIdentityTolerance);
    }
}

// +19 dB drives the signal far beyond full scale: 24-bit files must clip, not wrap around.
TEST(Renderer, IntegerOutputsClipOvers)
{
    TempFolder folder;
    const Sound input = makeSound(48000, 1, kInputFrames);
    writeSound(folder / "in.wav", input, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const ProgramRun run = runRender({"--set", "mid_volume=19", "in.wav", "out.flac"}, folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const Sound output = readSound(folder / "out.flac");
    ASSERT_EQ(output.frames(), kInputFrames);
    size_t clipped = 0;
    for (size_t i = 0; i < kInputFrames; ++i) {
        if (std::abs(input.at(i, 0)) < 0.2f)
            continue;
        ++clipped;
        EXPECT_GT(output.at(i, 0) * input.at(i, 0), 0.0f) << "frame " << i;
        EXPECT_GT(std::abs(output.at(i, 0)), 0.99f) << "frame " << i;
    }
    EXPECT_GT(clipped, kInputFrames / 4);
}

TEST(Renderer, KeepingTheLatencyDelaysTheOutputByExactlyIt)
{
    TempFolder folder;
    const Sound input = makeSound(48000, 2, kInputFrames);
    const Sound output = renderInput(folder, {"--keep-latency", "--block", "300"}, input);
    const size_t latency = processorLatency(48000.0);
    ASSERT_GT(latency, 0u);
    EXPECT_EQ(output.frames(), kInputFrames + latency);
    EXPECT_LT(maxDifference(output, input, latency), kIdentityTolerance);
}

// Replacing an existing output needs --force here (a failure case below shows why).
TEST(Renderer, WithoutInputItRendersTheBuiltInSignal)
{
    TempFolder folder;
    {
        std::ofstream(folder / "demo.flac") << "an earlier render";
    }
    const ProgramRun run = runRender({"--quiet", "demo.flac", "--force"}, folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const Sound output = readSound(folder / "demo.flac");
    const glimmerhorn::render::StereoAudio signal = glimmerhorn::render::makeTestSignal();
    Sound expected;
    for (size_t i = 0; i < signal.frames(); ++i)
        expected.samples.insert(expected.samples.end(), {signal.left[i], signal.right[i]});
    EXPECT_EQ(output.sampleRate, 48000);
    EXPECT_EQ(output.frames(), expected.frames());
    EXPECT_LT(maxDifference(output, expected), kIdentityTolerance);

    // Music in both the mid and the side signal, without clipping.
    float peak = 0.0f, side = 0.0f;
    for (size_t i = 0; i < expected.frames(); ++i) {
        peak = std::max({peak, std::abs(expected.at(i, 0)), std::abs(expected.at(i, 1))});
        side = std::max(side, std::abs(expected.at(i, 0) - expected.at(i, 1)));
    }
    EXPECT_GT(peak, 0.25f);
    EXPECT_LT(peak, 1.0f);
    EXPECT_GT(side, 0.05f);
}

TEST(Renderer, RepeatedRendersAreBitIdentical)
{
    TempFolder folder;
    writeSound(folder / "in.wav", makeSound(44100, 2, kInputFrames),
               SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const std::vector<std::string> settings = {
        "--preset", "Octave Sides", "--set", "mid_lfo_amount=30", "--tempo", "100", "in.wav"};
    std::vector<std::string> first = settings, second = settings;
    first.push_back("a.wav");
    second.push_back("b.wav");
    ASSERT_EQ(runRender(first, folder).exitCode, 0);
    ASSERT_EQ(runRender(second, folder).exitCode, 0);

    const std::string a = readBytes(folder / "a.wav");
    EXPECT_EQ(a, readBytes(folder / "b.wav"));
    // Not trivially so: the preset changes the sound.
    EXPECT_GT(maxDifference(readSound(folder / "a.wav"), readSound(folder / "in.wav")), 0.01f);
}

TEST(Renderer, SetValuesOverrideThePresetWhateverTheirOrder)
{
    TempFolder folder;
    const Sound input = makeSound(48000, 2, kInputFrames);
    // "Sub Mid" transposes the mid voice; setting it back makes the render an identity again.
    EXPECT_GT(maxDifference(renderInput(folder, {"--preset", "Sub Mid"}, input), input), 0.01f);
    EXPECT_LT(
        maxDifference(renderInput(folder, {"--set", "mid=0", "--preset", "sub mid"}, input), input),
        kIdentityTolerance);
}

TEST(Renderer, TempoDrivesASyncedLfo)
{
    TempFolder folder;
    const Sound input = makeSound(48000, 2, kInputFrames);
    const std::vector<std::string> synced = {
        "--set", "mid_lfo_sync=1", "--set", "mid_lfo_div=1/8", "--set", "mid_lfo_amount=100"};
    const Sound stopped = renderInput(folder, synced, input);
    std::vector<std::string> withTempo = synced;
    withTempo.insert(withTempo.end(), {"--tempo", "133"});
    const Sound playing = renderInput(folder, withTempo, input);

    EXPECT_EQ(playing.frames(), kInputFrames);
    EXPECT_GT(maxDifference(playing, input), 0.01f);   // the LFO moves the pitch
    EXPECT_GT(maxDifference(playing, stopped), 0.01f); // at 133 BPM, not the stopped 120
}

TEST(Renderer, HelpListsEverySymbolWithItsRangeAndThePresets)
{
    TempFolder folder;
    const ProgramRun run = runRender({"--help"}, folder);
    ASSERT_EQ(run.exitCode, 0);
    kit::PluginDriver driver(&glimmerhorn::createPlugin, 48000.0, 512);
    for (uint32_t i = 0; i < driver.getParameterCount(); ++i) {
        const kit::Parameter& p = driver.getParameter(i);
        EXPECT_NE(run.out.find("\n  " + p.symbol + " "), std::string::npos) << p.symbol;
    }
    for (const char* text :
         {"-2400 to 2400 ct", "0 to 40 Hz", "-60 to 19 dB", "0 to 1200 ct", "\"8 Bars\"",
          "\"1/32\"", "\"Init\"", "\"Wide Detune\"", "\"Octave Sides\"", "\"Slow Drift\"",
          "\"Sub Mid\"", "--keep-latency", "--tempo", "--block", "--set", "--preset"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

struct ErrorCase {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
};

// Every failure: one line on stderr, a non-zero exit, and no output written or replaced.
TEST(Renderer, FailuresLeaveNoOutputAndKeepAnExistingOne)
{
    const ErrorCase cases[] = {
        {{"missing.wav", "out.wav"}, 1, "cannot read 'missing.wav'"},
        {{"junk.wav", "out.wav"}, 1, "cannot read 'junk.wav'"},
        {{"three.wav", "out.wav"}, 1, "3 channels"},
        {{"--set", "pitch=3", "in.wav", "out.wav"}, 2, "unknown parameter symbol 'pitch'"},
        {{"--preset", "Loud", "in.wav", "out.wav"}, 2, "unknown preset 'Loud'"},
        {{"--set", "mid=up", "in.wav", "out.wav"}, 2, "is not a number"},
        {{"--set", "mid=12ct", "in.wav", "out.wav"}, 2, "is not a number"},
        {{"--set", "mid=inf", "in.wav", "out.wav"}, 2, "is not a number"},
        {{"--set", "mid=nan", "in.wav", "out.wav"}, 2, "is not a number"},
        {{"--set", "mid=2401", "in.wav", "out.wav"}, 2, "outside -2400 to 2400 ct"},
        {{"--set", "side_r_volume=20", "in.wav", "out.wav"}, 2, "outside -60 to 19 dB"},
        {{"--block", "0", "in.wav", "out.wav"}, 2, "--block must be"},
        {{"--tempo", "0", "in.wav", "out.wav"}, 2, "--tempo must be"},
        // A lone name is the output; an existing file there is likely a forgotten input.
        {{"in.wav"}, 2, "'in.wav' exists and no input was given"},
        {{"new.ogg"}, 2, "cannot tell the output format of 'new.ogg'"},
        {{"--quiet"}, 2, "missing output file name"},
        {{"--loud", "in.wav", "out.wav"}, 2, "unknown option '--loud'"},
        {{"in.wav", "out.mp3"}, 2, "cannot tell the output format"},
        {{"in.wav", "nowhere/out.wav"}, 1, "cannot write 'nowhere/out.wav'"},
        {{"in.wav", "folder.wav"}, 1, "'folder.wav' is a folder"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        TempFolder folder;
        writeSound(folder / "in.wav", makeSound(48000, 2, 1000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        writeSound(folder / "three.wav", makeSound(48000, 3, 1000),
                   SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        {
            std::ofstream(folder / "junk.wav") << "not a sound file\n";
        }
        std::filesystem::create_directory(folder / "folder.wav");
        const std::string precious = "an earlier render";
        {
            std::ofstream(folder / "out.wav") << precious;
        }
        {
            std::ofstream(folder / "out.mp3") << precious;
        }
        const std::vector<std::string> before = folder.entries();

        const ProgramRun run = runRender(c.args, folder);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err.rfind("glimmerhorn-render: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(folder.entries(), before); // no temporary file left behind
        EXPECT_EQ(readBytes(folder / "out.wav"), precious);
        EXPECT_EQ(readBytes(folder / "out.mp3"), precious);
    }
}

TEST(Renderer, ASuccessfulRenderReplacesAnExistingOutput)
{
    TempFolder folder;
    {
        std::ofstream(folder / "out.wav") << "an earlier render";
    }
    const Sound output = renderInput(folder, {"-q"}, makeSound(48000, 1, kInputFrames));
    EXPECT_EQ(output.frames(), kInputFrames);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"in.wav", "out.wav"}));
    // Readable like any file the user creates, not private like a temporary one.
    struct stat info {};
    ASSERT_EQ(stat((folder / "out.wav").c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IRGRP, 0u);
}

} // namespace
