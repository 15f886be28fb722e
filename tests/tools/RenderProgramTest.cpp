// glimmerhorn-render end to end: the built program on real files in a fresh folder.
#include "kit/PluginDriver.h"
#include "plugin/GlimmerhornPlugin.h"
#include "tests/tools/RenderTestSupport.h"
#include "tools/render/TestSignal.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace {

using namespace testsupport;

// At defaults the processor passes its input through, delayed by its latency.
constexpr float kIdentityTolerance = 1e-5f;
// At 48 kHz this is 0.625 s, long enough for the 0.05 s fade-in of makeSound to be a small part of
// it. The table of odd input files spells the number 30000 out in its messages and byte counts, so
// the two must change together.
constexpr size_t kInputFrames = 30000;

// Asks the processor itself for its latency, so the test needs no fixed number. The driver is
// activated before the question, and its block size of 512 differs from the 300 that the render
// under test uses.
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
    // Float samples go through the file unrounded, so the caller can compare the render with its
    // own input. A second call in the same folder overwrites both files of the first.
    writeSound(folder / "in.wav", input, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"in.wav", "out.wav"});
    const ProgramRun run = runRender(args, folder);
    // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and so don't
    // compile in a function that returns a Sound. After a failed run, readSound still follows and
    // reports a missing file as well.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return readSound(folder / "out.wav");
}

// One conversion: what is written as input, and which container and sample type must come out. The
// program is given only the two names, so the output name alone has to select outputFormat.
struct FormatCase {
    const char* input;
    int inputFormat;
    int sampleRate;
    int channels;
    const char* output;
    int outputFormat;
};

// Each case renders in its own folder and compares three things: the stored format, the shape
// (always stereo, even from mono) and the samples. "OUT.WAV" also checks that the extension is
// matched without regard to case.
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
        // The whole libsndfile format word is compared, container and sample type together, so a
        // FLAC file with 16-bit samples would fail here too.
        EXPECT_EQ(output.format, c.outputFormat);
        EXPECT_EQ(output.channels, 2);
        EXPECT_EQ(output.sampleRate, c.sampleRate);
        // Needed beside the comparison of samples: maxDifference looks only at frames that both
        // sounds have, so a render that stopped early could still match.
        EXPECT_EQ(output.frames(), kInputFrames);
        // A 24-bit step is about 1.2e-7, far below the tolerance of 1e-5. Rounding to 16 bits can
        // be off by about 1.5e-5, so output stored that coarsely would not pass.
        EXPECT_LT(maxDifference(output, input), kIdentityTolerance);
    }
}

// +19 dB drives the signal far beyond full scale: 24-bit files must clip, not wrap around.
TEST(Renderer, IntegerOutputsClipOvers)
{
    TempFolder folder;
    // A mono input plays equally on both sides and so lies wholly in the mid signal, which makes
    // mid_volume act on all of it.
    const Sound input = makeSound(48000, 1, kInputFrames);
    writeSound(folder / "in.wav", input, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const ProgramRun run = runRender({"--set", "mid_volume=19", "in.wav", "out.flac"}, folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const Sound output = readSound(folder / "out.flac");
    ASSERT_EQ(output.frames(), kInputFrames);
    size_t clipped = 0;
    for (size_t i = 0; i < kInputFrames; ++i) {
        // +19 dB is a factor of about 8.9, so an input of 0.2 would reach about 1.78 and must
        // clip. Quieter frames, such as those near zero crossings, may stay below full scale and
        // are skipped.
        if (std::abs(input.at(i, 0)) < 0.2f)
            continue;
        ++clipped;
        // A positive product means that both samples have the same sign. Integer wrap-around would
        // turn an over such as 1.2 into -0.8 and make the product negative.
        EXPECT_GT(output.at(i, 0) * input.at(i, 0), 0.0f) << "frame " << i;
        EXPECT_GT(std::abs(output.at(i, 0)), 0.99f) << "frame " << i;
    }
    // Keeps the loop from passing with nothing to check: more than 7500 of the 30000 frames must
    // have been loud enough to count.
    EXPECT_GT(clipped, kInputFrames / 4);
}

// Without the option the program removes the latency and the output lines up with the input. With
// it, the output must be longer by the latency, and the input must reappear that many frames
// later.
TEST(Renderer, KeepingTheLatencyDelaysTheOutputByExactlyIt)
{
    TempFolder folder;
    const Sound input = makeSound(48000, 2, kInputFrames);
    const Sound output = renderInput(folder, {"--keep-latency", "--block", "300"}, input);
    const size_t latency = processorLatency(48000.0);
    // With a latency of zero the checks below would hold even if the option did nothing.
    ASSERT_GT(latency, 0u);
    EXPECT_EQ(output.frames(), kInputFrames + latency);
    EXPECT_LT(maxDifference(output, input, latency), kIdentityTolerance);
}

// Replacing an existing output needs --force here (a failure case below shows why).
TEST(Renderer, WithoutInputItRendersTheBuiltInSignal)
{
    TempFolder folder;
    {
        // The stream is a temporary, destroyed at the end of the statement, so the text is flushed
        // and the file closed before the program starts.
        std::ofstream(folder / "demo.flac") << "an earlier render";
    }
    // One name alone is taken as the output. Here --force comes after it, which also shows that
    // options may follow file names.
    const ProgramRun run = runRender({"--quiet", "demo.flac", "--force"}, folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Progress and results are reported on stderr, so --quiet must leave it empty on success.
    EXPECT_EQ(run.err, "");

    const Sound output = readSound(folder / "demo.flac");
    const glimmerhorn::render::StereoAudio signal = glimmerhorn::render::makeTestSignal();
    Sound expected;
    // The signal keeps its channels in two separate vectors, while Sound is interleaved, so each
    // frame is appended as a left and right pair.
    for (size_t i = 0; i < signal.frames(); ++i)
        expected.samples.insert(expected.samples.end(), {signal.left[i], signal.right[i]});
    EXPECT_EQ(output.sampleRate, 48000);
    EXPECT_EQ(output.frames(), expected.frames());
    EXPECT_LT(maxDifference(output, expected), kIdentityTolerance);

    // Music in both the mid and the side signal, without clipping.
    float peak = 0.0f, side = 0.0f;
    for (size_t i = 0; i < expected.frames(); ++i) {
        peak = std::max({peak, std::abs(expected.at(i, 0)), std::abs(expected.at(i, 1))});
        // The difference of the channels is zero wherever both are equal, so a signal that was
        // mono in effect would leave side at 0 and fail the last check.
        side = std::max(side, std::abs(expected.at(i, 0) - expected.at(i, 1)));
    }
    EXPECT_GT(peak, 0.25f);
    EXPECT_LT(peak, 1.0f);
    EXPECT_GT(side, 0.05f);
}

// Whole files are compared, headers included, so a header field that changes from run to run would
// fail this just as differing samples would. The preset, the LFO and the tempo are set so that the
// moving parts of the processor take part.
TEST(Renderer, RepeatedRendersAreBitIdentical)
{
    TempFolder folder;
    writeSound(folder / "in.wav", makeSound(44100, 2, kInputFrames),
               SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // The input name closes the shared list, so the output name pushed onto each copy becomes the
    // second file name.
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
    // Here --set comes before --preset, so applying the options strictly in order would let the
    // preset overwrite mid=0. The lower-case name also checks that presets are found whatever
    // their case.
    EXPECT_LT(
        maxDifference(renderInput(folder, {"--set", "mid=0", "--preset", "sub mid"}, input), input),
        kIdentityTolerance);
}

// Renders the same synced LFO with and without a tempo. With a quarter note to the beat, 1/8 lasts
// 0.25 s at 120 BPM and about 0.226 s at 133, so within 0.625 s the two renders drift clearly
// apart.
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
    // The symbols come from the plug-in itself, so a parameter added there must show up in the
    // help without a change to this loop.
    kit::PluginDriver driver(&glimmerhorn::createPlugin, 48000.0, 512);
    for (uint32_t i = 0; i < driver.getParameterCount(); ++i) {
        const kit::Parameter& p = driver.getParameter(i);
        // The line break and two spaces before the symbol and the space after it demand a whole
        // entry. Without them "mid" would already be found inside "mid_volume".
        EXPECT_NE(run.out.find("\n  " + p.symbol + " "), std::string::npos) << p.symbol;
    }
    // Unlike the symbols, these texts are written out by hand: a changed range, choice or preset
    // name has to be changed here as well.
    for (const char* text :
         {"-2400 to 2400 ct", "0 to 40 Hz", "-60 to 19 dB", "0 to 1200 ct", "\"8 Bars\"",
          "\"1/32\"", "\"Init\"", "\"Wide Detune\"", "\"Octave Sides\"", "\"Slow Drift\"",
          "\"Sub Mid\"", "1000 to 1536000 Hz", "--keep-latency", "--tempo", "--block", "--set",
          "--preset"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

// One failing command line. The table uses exit code 2 for arguments that make no sense and 1 for
// files that cannot be read or written; message is a part of the expected line, not all of it.
struct ErrorCase {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
};

// Every failure: one line on stderr, a non-zero exit, and no output written or replaced.
TEST(Renderer, FailuresLeaveNoOutputAndKeepAnExistingOne)
{
    // Some rows sit right on an edge: 2401 is one past the range, "12ct" starts with a valid
    // number, and "inf" and "nan" are accepted by common number parsers yet must be refused.
    // "new.ogg" does not exist, so it gets past the check for a forgotten input to the one for the
    // format.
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
        // Both out.wav and out.mp3 exist before the run, so a program that opened its output
        // before checking everything else would be caught truncating them.
        const std::string precious = "an earlier render";
        {
            std::ofstream(folder / "out.wav") << precious;
        }
        {
            std::ofstream(folder / "out.mp3") << precious;
        }
        // Taken after all the files are in place and before the run, so any difference later is
        // the program's doing.
        const std::vector<std::string> before = folder.entries();

        const ProgramRun run = runRender(c.args, folder);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(run.err.rfind("glimmerhorn-render: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(folder.entries(), before); // no temporary file left behind
        // The list of entries compares names only; the contents show that the old file was not
        // emptied or rewritten.
        EXPECT_EQ(readBytes(folder / "out.wav"), precious);
        EXPECT_EQ(readBytes(folder / "out.mp3"), precious);
    }
}

// Overwrites bytes of a file in place, at the given distance after the first occurrence of a
// chunk id.
void patchAfter(const std::string& path, const std::string& chunk, size_t distance,
                const std::vector<unsigned char>& bytes)
{
    // The file is patched in memory and written back whole, so its length stays the same. The
    // distance counts from the first letter of the chunk id, and distance plus bytes must end
    // within the file, since the copy does not check.
    std::string data = readBytes(path);
    const size_t at = data.find(chunk);
    // A failure here returns from this function only: the caller goes on with an unpatched file,
    // and the test is marked as failed.
    ASSERT_NE(at, std::string::npos) << chunk;
    std::copy(bytes.begin(), bytes.end(),
              data.begin() + static_cast<std::ptrdiff_t>(at + distance));
    std::ofstream(path, std::ios::binary) << data;
}

// Writes a valid 48 kHz file and then changes only the rate in its header, so rates that
// libsndfile might refuse to write can still be tested.
void writeWavClaiming(const std::string& path, uint32_t sampleRate)
{
    writeSound(path, makeSound(48000, 2, kInputFrames), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // The rate lies 12 bytes after the start of the id: 4 for the id, 4 for the chunk size, 2 for
    // the format tag and 2 for the channel count. It is stored lowest byte first, so 1536000
    // (0x177000) becomes 00 70 17 00.
    patchAfter(path, "fmt ", 12,
               {static_cast<unsigned char>(sampleRate), static_cast<unsigned char>(sampleRate >> 8),
                static_cast<unsigned char>(sampleRate >> 16),
                static_cast<unsigned char>(sampleRate >> 24)});
}

// Keeps the header's frame count but drops bytes of data from the end.
void writeCutShort(const std::string& path, int format, uintmax_t dropBytes)
{
    // Relies on the samples being the last thing in the file. A stereo float frame takes 8 bytes,
    // so dropping 8 * 20000 leaves 10000 of the 30000 frames; 16-bit frames take 4. dropBytes must
    // not exceed the file size, or the unsigned subtraction wraps.
    writeSound(path, makeSound(48000, 2, kInputFrames), format);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - dropBytes);
}

// Half of a compressed file.
void writeFlacCutInHalf(const std::string& path)
{
    // How many frames survive depends on how well the sound compressed, so the case using this
    // accepts 1 to 29999 frames instead of one exact count.
    writeSound(path, makeSound(48000, 2, kInputFrames), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
}

// One odd file: make creates it at the path it is given, and the rest says what the program must
// do with it. Refused files can leave out the frame counts, and the output name matters only where
// the format itself is the problem.
struct OddInputCase {
    const char* what;
    std::function<void(const std::string& path)> make;
    int exitCode;
    std::string message;
    // Rendered frames, from..to; none for a refused file.
    size_t fewestFrames = 0;
    size_t mostFrames = 0;
    const char* output = "out.wav";
};

// Files as damage, odd tools and mistakes leave them: refused with a reason before anything is
// allocated for them, or rendered as far as they go with a warning.
TEST(Renderer, OddInputFilesAreRefusedOrRenderedAsFarAsTheyGo)
{
    const OddInputCase cases[] = {
        {"a rate of 2^31 - 1 Hz", [](auto& p) { writeWavClaiming(p, 2147483647u); }, 1,
         "'in.wav' has a sample rate of 2147483647 Hz; the plug-in runs at 1000 to 1536000 Hz"},
        {"a rate of 2^31 Hz", [](auto& p) { writeWavClaiming(p, 2147483648u); }, 1,
         "sample rate of 2147483648 Hz"},
        {"a rate of 0 Hz", [](auto& p) { writeWavClaiming(p, 0); }, 1, "sample rate of 0 Hz"},
        {"a rate of 999 Hz", [](auto& p) { writeWavClaiming(p, 999); }, 1, "sample rate of 999 Hz"},
        {"a rate of 1536001 Hz", [](auto& p) { writeWavClaiming(p, 1536001); }, 1,
         "sample rate of 1536001 Hz"},
        {"an AIFF at 2^31 Hz",
         [](auto& p) {
             writeSound(p, makeSound(48000, 2, 1000), SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
             // In an AIFF the rate follows the id (4), the size (4), the channels (2), the frame
             // count (4) and the sample size (2), hence 16. It is an 80-bit float: exponent 0x401e
             // minus the bias 0x3fff is 31, with a mantissa of 1.0, so 2^31.
             patchAfter(p, "COMM", 16, {0x40, 0x1e, 0x80, 0, 0, 0, 0, 0, 0, 0});
         },
         1, "sample rate of 2147483648 Hz"},
        {"the lowest rate", [](auto& p) { writeWavClaiming(p, 1000); }, 0,
         "wrote 'out.wav': 30000 frames at 1000 Hz", kInputFrames, kInputFrames},
        {"the highest rate", [](auto& p) { writeWavClaiming(p, 1536000); }, 0,
         "wrote 'out.wav': 30000 frames at 1536000 Hz", kInputFrames, kInputFrames},
        {"the highest rate into FLAC", [](auto& p) { writeWavClaiming(p, 1536000); }, 1,
         "cannot write 'out.flac': this format does not take audio at 1536000 Hz", 0, 0,
         "out.flac"},
        {"one frame",
         [](auto& p) { writeSound(p, makeSound(48000, 2, 1), SF_FORMAT_WAV | SF_FORMAT_FLOAT); }, 0,
         "wrote 'out.wav': 1 frame at 48000 Hz", 1, 1},
        {"a WAV cut short",
         [](auto& p) { writeCutShort(p, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8 * 20000); }, 0,
         "warning: 'in.wav' ends early: 10000 of the 30000 frames its header promises could be "
         "read; rendering those",
         10000, 10000},
        {"an AIFF cut short",
         [](auto& p) { writeCutShort(p, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 4 * 20000); }, 0,
         "warning: 'in.wav' ends early: 10000 of the 30000 frames", 10000, 10000},
        {"a FLAC cut short", writeFlacCutInHalf, 0, "warning: 'in.wav' ends early", 1,
         kInputFrames - 1},
        {"a FLAC cut inside its header",
         [](auto& p) {
             writeSound(p, makeSound(48000, 2, 1000), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
             // A FLAC file starts with a 4-byte marker, a 4-byte block header and 34 bytes of
             // stream information, 42 in all, so 30 bytes end in the middle of that.
             std::filesystem::resize_file(p, 30);
         },
         1, "cannot read 'in.wav': unsupported format or damaged file"},
        {"a folder", [](auto& p) { std::filesystem::create_directory(p); }, 1,
         "'in.wav' is a folder, not an audio file"},
        {"an empty file", [](auto& p) { std::ofstream{p}; }, 1,
         "'in.wav' is empty, not an audio file"},
    };
    for (const OddInputCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        // The name does not matter: the format is read from the contents.
        c.make(folder / "in.wav");
        // Read back only when a render is expected, because readSound fails the test on a file it
        // cannot open, and most refused files are of that kind or close to it.
        const Sound input = c.exitCode == 0 ? readSound(folder / "in.wav") : Sound{};
        const std::vector<std::string> before = folder.entries();

        const ProgramRun run = runRender({"in.wav", c.output}, folder);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // libsndfile's own texts say nothing to a user.
        for (const char* internal : {"SF_INFO", "Format not recognised", "rror :", "No Error"})
            EXPECT_EQ(run.err.find(internal), std::string::npos) << run.err;
        // A refusal must be a single line and leave the folder as it was. There is no output to
        // read then, so the case ends here.
        if (c.exitCode != 0) {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_EQ(folder.entries(), before);
            continue;
        }
        const Sound output = readSound(folder / c.output);
        EXPECT_GE(output.frames(), c.fewestFrames);
        EXPECT_LE(output.frames(), c.mostFrames);
        // What was read is rendered, and the warning counts it.
        EXPECT_LT(maxDifference(output, input), kIdentityTolerance);
        // Matters most for the cut FLAC, whose count is not in the table: the number in the
        // warning must equal the frames actually found in the output.
        if (run.err.find("warning") != std::string::npos) {
            EXPECT_NE(run.err.find(std::to_string(output.frames()) + " of the 30000 frames"),
                      std::string::npos)
                << run.err;
        }
    }
}

// A disk that fills up, early or with the very last bytes, fails the render with the system's
// reason, and no partial output appears.
TEST(Renderer, AFailedWriteSaysWhyAndLeavesNoOutput)
{
    for (const char* name : {"out.wav", "out.flac", "out.aiff"}) {
        for (const bool atTheEnd : {false, true}) {
            SCOPED_TRACE(testing::Message() << name << (atTheEnd ? ", the last byte" : ", early"));
            TempFolder folder;
            writeSound(folder / "in.wav", makeSound(48000, 2, kInputFrames),
                       SF_FORMAT_WAV | SF_FORMAT_FLOAT);
            // A first render without a limit shows how large the complete file is. The limits
            // below are derived from it, which works because repeated renders come out the same.
            ASSERT_EQ(runRender({"-q", "in.wav", name}, folder).exitCode, 0);
            const uintmax_t size = std::filesystem::file_size(folder / name);
            std::filesystem::remove(folder / name);

            // A float WAV of 30000 stereo frames is a little over 240000 bytes, so the early limit
            // falls near 60000. With size - 1 only the very last byte is refused, so an error that
            // appears as late as the final flush must still be noticed.
            const ProgramRun run =
                runRender({"in.wav", name}, folder, atTheEnd ? size - 1 : size / 4);
            EXPECT_EQ(run.exitCode, 1);
            // The whole of stderr is compared, not a part. The reason is taken from strerror,
            // since its wording belongs to the C library.
            EXPECT_EQ(run.err, std::string("glimmerhorn-render: cannot write '") + name +
                                   "': " + std::strerror(EFBIG) + "\n");
            EXPECT_EQ(folder.entries(), std::vector<std::string>{"in.wav"});
        }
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
    // The exact list also shows that no temporary file stays behind after a success.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"in.wav", "out.wav"}));
    // Readable like any file the user creates, not private like a temporary one.
    struct stat info {};
    ASSERT_EQ(stat((folder / "out.wav").c_str(), &info), 0);
    // Files made by mkstemp and the like get mode 0600, which lacks this bit. The check presumes a
    // umask that leaves group reading on, such as 022.
    EXPECT_NE(info.st_mode & S_IRGRP, 0u);
}

} // namespace
