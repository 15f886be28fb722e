// Parsing the command line and resolving parameter values, without a processor.
#include "tools/render/CommandLine.h"
#include "tools/render/ParameterSettings.h"
#include "tools/render/PresetSource.h"

#include <gtest/gtest.h>

namespace glimmerhorn::render {
namespace {

TEST(RendererCommandLine, FileNamesAndOptionsInAnyOrder)
{
    struct Case {
        std::vector<std::string> args;
        std::string input, output;
    };
    // A lone name is the output and leaves the input empty; with two, the input comes first. After
    // "--" a name may begin with a dash, and a single "-" is a name in its own right, not an
    // option.
    const Case cases[] = {
        {{"out.wav"}, "", "out.wav"},
        {{"in.wav", "out.wav"}, "in.wav", "out.wav"},
        {{"in.wav", "--keep-latency", "out.wav"}, "in.wav", "out.wav"},
        {{"in.wav", "out.wav", "--block", "64"}, "in.wav", "out.wav"},
        {{"--", "-in.wav", "-out.wav"}, "-in.wav", "-out.wav"},
        {{"-", "out.wav"}, "-", "out.wav"},
    };
    for (const Case& c : cases) {
        // Names the failing row, since every row shares the same assertions.
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CommandLineResult result = parseCommandLine(c.args);
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_EQ(result.options.inputPath, c.input);
        EXPECT_EQ(result.options.outputPath, c.output);
    }
}

TEST(RendererCommandLine, OptionsTakeTheirValuesInBothSpellings)
{
    // Mixes "--name value" with "--name=value". "mid=-1200" shows that a setting may hold a
    // negative number, and "Sub Mid" that a value may contain a space.
    const CommandLineResult result =
        parseCommandLine({"--set", "mid=-1200", "--set=side_l=+9", "--preset=Sub Mid", "--tempo",
                          "97.5", "--block=128", "--keep-latency", "-q", "x.flac", "--force"});
    ASSERT_TRUE(result.ok()) << result.error;
    const CommandLine& o = result.options;
    ASSERT_EQ(o.settings.size(), 2u);
    EXPECT_EQ(o.settings[0].symbol, "mid");
    // Values are still text at this stage, sign included; resolveParameterSettings turns them into
    // numbers once the parameter is known.
    EXPECT_EQ(o.settings[0].value, "-1200");
    EXPECT_EQ(o.settings[1].symbol, "side_l");
    EXPECT_EQ(o.settings[1].value, "+9");
    EXPECT_EQ(o.preset, "Sub Mid");
    EXPECT_EQ(o.tempo, 97.5);
    EXPECT_EQ(o.blockSize, 128u);
    EXPECT_TRUE(o.keepLatency);
    EXPECT_TRUE(o.quiet);
    EXPECT_TRUE(o.force);

    // Only the first '=' separates the option from its value, so the one inside the file name
    // survives.
    EXPECT_EQ(parseCommandLine({"--preset-file=my presets/a=b.glh", "o.wav"}).options.presetFile,
              "my presets/a=b.glh");
    EXPECT_EQ(parseCommandLine({"o.wav", "--preset-file", "a.glh"}).options.presetFile, "a.glh");
}

TEST(RendererCommandLine, DefaultsAreAStoppedTransportAnd512FrameBlocks)
{
    const CommandLineResult result = parseCommandLine({"out.wav"});
    ASSERT_TRUE(result.ok());
    // An empty optional, not a zero, is what says that no tempo was given.
    EXPECT_FALSE(result.options.tempo.has_value());
    EXPECT_EQ(result.options.blockSize, 512u);
    EXPECT_FALSE(result.options.keepLatency);
    EXPECT_FALSE(result.options.force);
    EXPECT_TRUE(result.options.preset.empty());
}

TEST(RendererCommandLine, HelpNeedsNoFileNames)
{
    const CommandLineResult result = parseCommandLine({"--help"});
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result.options.help);
}

TEST(RendererCommandLine, RejectsBadArguments)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Grouped by cause: file names, unknown options, missing or empty values, options that exclude
    // each other, then numbers. The block sizes include 65537 and a number too large for 64 bits,
    // which must be refused and not wrapped round to something small. "inf" and "nan" are there
    // because common number parsers accept them.
    const Case cases[] = {
        {{}, "missing output file name"},
        {{"--keep-latency"}, "missing output file name"},
        {{""}, "missing output file name"},
        {{"a.wav", "b.wav", "c.wav"}, "too many file names"},
        {{"--frobnicate", "o.wav"}, "unknown option '--frobnicate'"},
        {{"-x", "o.wav"}, "unknown option '-x'"},
        {{"o.wav", "--set"}, "--set needs a value"},
        {{"--set", "mid", "o.wav"}, "--set needs symbol=value"},
        {{"--set", "=3", "o.wav"}, "--set needs symbol=value"},
        {{"--preset", "", "o.wav"}, "--preset needs a preset name"},
        {{"--preset-file", "", "o.wav"}, "--preset-file needs a file name"},
        {{"o.wav", "--preset-file"}, "--preset-file needs a value"},
        {{"--preset", "Init", "--preset-file", "a.glh", "o.wav"},
         "--preset and --preset-file both choose the starting preset"},
        {{"--keep-latency=yes", "o.wav"}, "takes no value"},
        {{"--block", "0", "o.wav"}, "--block must be"},
        {{"--block", "-5", "o.wav"}, "--block must be"},
        {{"--block", "12.5", "o.wav"}, "--block must be"},
        {{"--block", "64k", "o.wav"}, "--block must be"},
        {{"--block", "65537", "o.wav"}, "--block must be"},
        {{"--block", "99999999999999999999", "o.wav"}, "--block must be"},
        {{"--tempo", "fast", "o.wav"}, "--tempo must be"},
        {{"--tempo", "1", "o.wav"}, "--tempo must be"},
        {{"--tempo", "1000", "o.wav"}, "--tempo must be"},
        {{"--tempo", "inf", "o.wav"}, "--tempo must be"},
        {{"--tempo", "nan", "o.wav"}, "--tempo must be"},
        {{"--tempo", "120bpm", "o.wav"}, "--tempo must be"},
        {{"--tempo", "", "o.wav"}, "--tempo must be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CommandLineResult result = parseCommandLine(c.args);
        EXPECT_FALSE(result.ok());
        // A substring is enough, so a row such as "--block must be" does not pin down the wording
        // of the range that follows.
        EXPECT_NE(result.error.find(c.message), std::string::npos) << result.error;
    }
}

TEST(RendererCommandLine, NumbersMustBeWhollyFiniteDecimals)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // A single leading '+' is allowed but needs a number without a sign after it, so "+9" passes
    // and "+-3" does not. "3x" and "3 " fail because the whole text has to be used up, and "1e999"
    // because it overflows a double.
    const Case cases[] = {
        {"0", true, 0.0},   {"-1200", true, -1200.0}, {"+9", true, 9.0}, {"0.25", true, 0.25},
        {".5", true, 0.5},  {"1e3", true, 1000.0},    {"", false, 0},    {"+", false, 0},
        {"+-3", false, 0},  {"++3", false, 0},        {"3x", false, 0},  {"3 ", false, 0},
        {"0x10", false, 0}, {"1,5", false, 0},        {"inf", false, 0}, {"-inf", false, 0},
        {"nan", false, 0},  {"1e999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects -77, so a parser that reports success without storing a result is caught.
        double value = -77.0;
        EXPECT_EQ(parseNumber(c.text, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

// A few declarations shaped like the processor's: continuous with a unit, a switch, and an
// integer with named values.
std::vector<kit::Parameter> declarations()
{
    // The count matters: the preset test below expects 22 preset values, one per parameter, ahead
    // of the --set values.
    std::vector<kit::Parameter> parameters(22);
    // Gives every parameter a distinct symbol first; the three that the tests use are then
    // renamed.
    for (size_t i = 0; i < parameters.size(); ++i)
        parameters[i].symbol = "p" + std::to_string(i);
    parameters[0].symbol = "mid";
    parameters[0].unit = "ct";
    // The order is default, minimum, maximum: 0 within -2400 to 2400.
    parameters[0].ranges = {0.0f, -2400.0f, 2400.0f};
    parameters[3].symbol = "link_lr";
    // No range is set here, so the "outside 0 to 1" case relies on the one a new Parameter starts
    // with.
    parameters[3].hints =
        kit::kParameterIsAutomatable | kit::kParameterIsBoolean | kit::kParameterIsInteger;
    parameters[9].symbol = "mid_lfo_div";
    parameters[9].hints = kit::kParameterIsAutomatable | kit::kParameterIsInteger;
    parameters[9].ranges = {6.0f, 0.0f, 12.0f};
    // Only some of the whole numbers have names. 7 has none but is still accepted as a number,
    // while "1/64" is neither a name nor a number.
    parameters[9].enumValues.values = {{0.0f, "8 Bars"}, {6.0f, "1/4"}, {12.0f, "1/32"}};
    return parameters;
}

// Takes options through the same three steps each time: parse, load the preset, then resolve
// against the declarations above. A parse failure is reported as a test failure here, so cases
// meant to fail have to fail in one of the later two steps.
ParameterSettingsResult resolve(const std::vector<std::string>& args)
{
    std::vector<std::string> withOutput = args;
    // The parser insists on an output name, so one is added here to keep it out of every table
    // row.
    withOutput.push_back("o.wav");
    const CommandLineResult parsed = parseCommandLine(withOutput);
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    const PresetSourceResult preset = loadPreset(parsed.options);
    // A preset error is passed on in the settings result, which lets "unknown preset" share a
    // table with the value errors.
    if (!preset.ok())
        return {{}, preset.error};
    return resolveParameterSettings(declarations(), preset.values, parsed.options);
}

TEST(RendererSettings, PresetValuesComeFirstThenEachSetInOrder)
{
    const ParameterSettingsResult result =
        resolve({"--set", "mid=700", "--preset", "sub mid", "--set", "mid=-5"});
    ASSERT_TRUE(result.ok()) << result.error;
    // 22 values from the preset and one for each of the two --set options.
    ASSERT_EQ(result.values.size(), 24u);
    EXPECT_EQ(result.values[0].index, 0u);
    // The preset was asked for as "sub mid", so this also shows that case is ignored in preset
    // names.
    EXPECT_EQ(result.values[0].value, -1200.0f); // Sub Mid
    // Entries 22 and 23 are the --set values in the order given, although --preset stood between
    // them. Nothing is merged: mid appears three times, and applying the list in order leaves -5.
    EXPECT_EQ(result.values[22].index, 0u);
    EXPECT_EQ(result.values[22].value, 700.0f);
    EXPECT_EQ(result.values[23].value, -5.0f); // the last one given wins
}

TEST(RendererSettings, AcceptsValuesInRangeAndNamedValues)
{
    struct Case {
        std::string setting;
        uint32_t index;
        float value;
    };
    // Both ends of a range are allowed. A named value gives its number, so "1/32" becomes 12 and
    // "8 Bars", space included, becomes 0.
    const Case cases[] = {
        {"mid=-2400", 0, -2400.0f},      {"mid=2400", 0, 2400.0f},   {"mid=12.5", 0, 12.5f},
        {"link_lr=0", 3, 0.0f},          {"link_lr=1", 3, 1.0f},     {"mid_lfo_div=1/32", 9, 12.0f},
        {"mid_lfo_div=8 Bars", 9, 0.0f}, {"mid_lfo_div=7", 9, 7.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const ParameterSettingsResult result = resolve({"--set", c.setting});
        ASSERT_TRUE(result.ok()) << result.error;
        // Without --preset there are no preset values, so the one setting is the whole list.
        ASSERT_EQ(result.values.size(), 1u);
        EXPECT_EQ(result.values[0].index, c.index);
        EXPECT_EQ(result.values[0].value, c.value);
    }
}

TEST(RendererSettings, RejectsUnknownNamesAndBadValues)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Symbols are matched with their case, so "MID" is unknown although "mid" exists. A unit is
    // not accepted after a number, as in "5ct". "0.5" lies inside 0 to 1 and is refused only for
    // not being whole, while "2" is whole and refused for its range.
    const Case cases[] = {
        {{"--set", "pitch=3"}, "unknown parameter symbol 'pitch'"},
        {{"--set", "MID=3"}, "unknown parameter symbol 'MID'"},
        {{"--preset", "Wide"}, "unknown preset 'Wide'"},
        {{"--set", "mid=abc"}, "is not a number"},
        {{"--set", "mid="}, "is not a number"},
        {{"--set", "mid=5ct"}, "is not a number"},
        {{"--set", "mid=nan"}, "is not a number"},
        {{"--set", "mid=inf"}, "is not a number"},
        {{"--set", "mid=2400.5"}, "outside -2400 to 2400 ct"},
        {{"--set", "mid=-5000"}, "outside -2400 to 2400 ct"},
        {{"--set", "link_lr=2"}, "outside 0 to 1"},
        {{"--set", "link_lr=0.5"}, "must be a whole number"},
        {{"--set", "mid_lfo_div=6.4"}, "must be a whole number"},
        {{"--set", "mid_lfo_div=1/64"}, "is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ParameterSettingsResult result = resolve(c.args);
        EXPECT_FALSE(result.ok());
        EXPECT_NE(result.error.find(c.message), std::string::npos) << result.error;
    }
}

} // namespace
} // namespace glimmerhorn::render
