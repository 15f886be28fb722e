// glimmerhorn-render with the user's presets and preset files: the built program in a fresh
// folder whose "config" stands in for the user's settings folder.
#include "tests/tools/RenderTestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

void writeText(const std::string& path, const std::string& text)
{
    // An output stream does not create folders, so the parents are made first.
    fs::create_directories(fs::path(path).parent_path());
    // Binary mode keeps "\r\n" as written. The unnamed stream closes at the end of the statement,
    // so the text is in the file before the program under test starts.
    std::ofstream(path, std::ios::binary) << text;
}

void writeUserPreset(const TempFolder& folder, const std::string& name, const std::string& text)
{
    writeText(userPresetFolder(folder) + "/" + name + ".glh", text);
}

// Renders in.wav to a new file with these options and returns the file's bytes.
std::string renderedBytes(const TempFolder& folder, const std::vector<std::string>& options)
{
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-q", "in.wav", "out.wav"});
    const ProgramRun run = runRender(args, folder);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::string bytes = readBytes(folder / "out.wav");
    // Removed so that the next call cannot return the bytes of an earlier render.
    fs::remove(folder / "out.wav");
    return bytes;
}

struct SameSoundCase {
    const char* what;
    std::vector<std::string> presetOptions;
    std::vector<std::string> settings; // what the preset amounts to, as --set values
};

// A preset found by name or read from a path renders byte for byte as its values given with
// --set: read by the plug-in's rules (last key wins, ',' for '.', missing keys at their
// defaults) and brought into range as the plug-in does, NaN included.
TEST(RendererPresets, UserPresetsAndPresetFilesRenderAsTheirSettings)
{
    TempFolder folder;
    writeSound(folder / "in.wav", makeSound(48000, 2, 12000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // Preset files use their own key names: pitch_mid here is the parameter that --set calls mid.
    writeUserPreset(folder, "Big Sides",
                    "# Glimmerhorn preset\npitch_mid=-700\npitch_side_l=1200\n"
                    "lfo_amount_mid=30\nlfo_rate_mid=4.5\n");
    // Each line tests one reading rule. "-3,5" is read as -3.5, the second pitch_mid wins and is
    // brought from 5000 down to 2400, nan becomes 0, 0.7 becomes 1 for a switch, and the unknown
    // key is ignored. Line endings are mixed, and the last line has none.
    writeText(folder / "shared/odd one.glh", "vol_mid=-3,5\r\npitch_mid=100\npitch_mid=5000\n"
                                             "lfo_rate_mid=nan\nlfo_amount_mid=25\n"
                                             "lfo_sync_side_r=0.7\nno_such_key=3\nlink_lr=0");

    const std::vector<std::string> bigSides = {
        "--set", "mid=-700",          "--set", "side_l=1200",
        "--set", "mid_lfo_amount=30", "--set", "mid_lfo_rate=4.5"};
    // Each row is rendered twice, through the preset and through plain settings. In the last row
    // --set comes before --preset and still wins: mid ends at 300 and not at the preset's -700,
    // while the other preset values stay.
    const SameSoundCase cases[] = {
        {"a user preset by name", {"--preset", "Big Sides"}, bigSides},
        {"a user preset, case aside", {"--preset", "BIG sides"}, bigSides},
        {"a user preset by path",
         {"--preset-file", "config/Quorvane/Glimmerhorn/Presets/Big Sides.glh"},
         bigSides},
        {"a preset file anywhere",
         {"--preset-file=shared/odd one.glh"},
         {"--set", "mid_volume=-3.5", "--set", "mid=2400", "--set", "mid_lfo_rate=0", "--set",
          "mid_lfo_amount=25", "--set", "side_r_lfo_sync=1", "--set", "link_lr=0"}},
        {"--set after the preset, whatever the order",
         {"--set", "mid=300", "--preset", "Big Sides"},
         {"--set", "mid=300", "--set", "side_l=1200", "--set", "mid_lfo_amount=30", "--set",
          "mid_lfo_rate=4.5"}},
    };
    // The render without options is the control. If presets and settings were both ignored, the
    // two sides would still match, and only the comparison with this one would fail.
    const std::string untouched = renderedBytes(folder, {});
    for (const SameSoundCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string viaPreset = renderedBytes(folder, c.presetOptions);
        EXPECT_EQ(viaPreset, renderedBytes(folder, c.settings));
        EXPECT_NE(viaPreset, untouched);
    }
}

// The built-in presets come first, as in the plug-in's list: a user file of the same name
// changes nothing, and stays reachable by its path.
TEST(RendererPresets, BuiltInNamesWinOverUserPresets)
{
    TempFolder folder;
    writeSound(folder / "in.wav", makeSound(48000, 2, 12000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // Rendered before any user preset exists, so it can only be the built-in sound.
    const std::string builtIn = renderedBytes(folder, {"--preset", "Sub Mid"});

    writeUserPreset(folder, "Sub Mid", "pitch_mid=700\n");
    // One file for each spelling looked up below, so even an exact match on a user file must lose
    // to the built-in name.
    writeUserPreset(folder, "sub mid", "pitch_mid=500\n");
    EXPECT_EQ(renderedBytes(folder, {"--preset", "Sub Mid"}), builtIn);
    EXPECT_EQ(renderedBytes(folder, {"--preset", "sub mid"}), builtIn);
    // 700 is the value in "Sub Mid.glh", which shows that the path reaches the user's file and not
    // the built-in preset.
    EXPECT_EQ(renderedBytes(folder, {"--preset-file", userPresetFolder(folder) + "/Sub Mid.glh"}),
              renderedBytes(folder, {"--set", "mid=700"}));
}

// make prepares the folder before the program runs. In the table, exit code 1 goes with a preset
// file that cannot be read, and 2 with a name or a combination of options that is wrong.
struct PresetErrorCase {
    const char* what;
    std::function<void(const TempFolder&)> make;
    std::vector<std::string> args;
    int exitCode;
    std::string message;
};

// A preset that cannot be had stops the render with one line that says why, before anything
// is written.
TEST(RendererPresets, PresetsThatCannotBeHadAreClearErrors)
{
    // Opening a pipe for reading normally waits for a writer, and none ever comes here. The
    // program has to look at the file type first, or the test would hang.
    const auto fifo = [](const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    };
    const PresetErrorCase cases[] = {
        {"a missing file",
         [](auto&) {},
         {"--preset-file", "gone.glh"},
         1,
         "cannot read preset file 'gone.glh': no such file"},
        {"a folder",
         [](auto& f) { fs::create_directory(f / "dir.glh"); },
         {"--preset-file", "dir.glh"},
         1,
         "cannot read preset file 'dir.glh': it is a folder"},
        {"a pipe, which would block a reader",
         [&](auto& f) { fifo(f / "pipe.glh"); },
         {"--preset-file", "pipe.glh"},
         1,
         "cannot read preset file 'pipe.glh': it is not a regular file"},
        {"a link to nothing",
         [](auto& f) { fs::create_symlink(f / "nothing", f / "link.glh"); },
         {"--preset-file", "link.glh"},
         1,
         "cannot read preset file 'link.glh': no such file"},
        {"an unknown name, with what there is",
         [](auto& f) { writeUserPreset(f, "Mine", "pitch_mid=1\n"); },
         {"--preset", "Yours"},
         2,
         "unknown preset 'Yours' (built-in: 'Init', 'Wide Detune', 'Octave Sides', 'Slow "
         "Drift', 'Sub Mid'; user: 'Mine')"},
        {"an unknown name, no user presets",
         [](auto&) {},
         {"--preset", "Yours"},
         2,
         "; no user presets in '"},
        {"a pipe in the user folder is no preset",
         [&](auto& f) { fifo(userPresetFolder(f) + "/Pipe.glh"); },
         {"--preset", "Pipe"},
         2,
         "unknown preset 'Pipe'"},
        {"a name that differs in case from two user presets",
         [](auto& f) {
             // "ab" equals neither name exactly and both when case is ignored, so the program has
             // to name the two and not pick one.
             writeUserPreset(f, "Ab", "pitch_mid=1\n");
             writeUserPreset(f, "aB", "pitch_mid=2\n");
         },
         {"--preset", "ab"},
         2,
         "preset 'ab' matches the user presets 'Ab', 'aB'"},
        {"both kinds of preset",
         [](auto&) {},
         {"--preset", "Init", "--preset-file", "a.glh"},
         2,
         "--preset and --preset-file both choose the starting preset"},
    };
    for (const PresetErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so presets made for one do not turn up in the list another
        // expects.
        TempFolder folder;
        writeSound(folder / "in.wav", makeSound(48000, 2, 1000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        c.make(folder);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"in.wav", "out.wav"});
        const ProgramRun run = runRender(args, folder);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // Searching backwards from position 0 can only match at the start, so this checks that the
        // message begins with the program's name.
        EXPECT_EQ(run.err.rfind("glimmerhorn-render: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Exactly one newline means exactly one line, with no usage text or second error after it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(fs::exists(folder / "out.wav"));
    }
}

TEST(RendererPresets, AFileWithoutReadPermissionIsAClearError)
{
    // Root can read a file whatever its mode, so the error expected below would not occur.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop the superuser";
    TempFolder folder;
    writeText(folder / "locked.glh", "pitch_mid=1\n");
    // Permissions are taken away only after the text has been written.
    fs::permissions(folder / "locked.glh", fs::perms::none);
    const ProgramRun run = runRender({"--preset-file", "locked.glh", "-f", "out.wav"}, folder);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot read preset file 'locked.glh': Permission denied"),
              std::string::npos)
        << run.err;
}

// --help names the folder the presets are looked for in, as the environment makes it now.
TEST(RendererPresets, HelpShowsTheUserPresetFolder)
{
    TempFolder folder;
    const std::string presets = userPresetFolder(folder);
    // No preset has been written yet, so the help text has to name the folder and say that it is
    // empty.
    const ProgramRun empty = runRender({"--help"}, folder);
    EXPECT_NE(empty.out.find("\n  " + presets + "\nThere are none yet.\n"), std::string::npos)
        << empty.out;

    // Written in reverse order, so the sorted list expected below cannot come from the order of
    // creation. An empty file is still listed.
    writeUserPreset(folder, "Zed", "");
    writeUserPreset(folder, "Alpha", "");
    const ProgramRun two = runRender({"--help"}, folder);
    EXPECT_NE(two.out.find("\n  " + presets + "\nThere are:\n  \"Alpha\"\n  \"Zed\"\n"),
              std::string::npos)
        << two.out;

    // Without XDG_CONFIG_HOME (or with a relative one) the folder is under HOME.
    for (const char* xdg : {"XDG_CONFIG_HOME", "XDG_CONFIG_HOME=", "XDG_CONFIG_HOME=config"}) {
        SCOPED_TRACE(xdg);
        // '/' binds tighter than '+', so the path is joined first and then put after "HOME=". An
        // entry without '=' stands for a variable that is not set, which the next run uses for
        // HOME as well.
        const ProgramRun home = runRender({"--help"}, folder, 0, {xdg, "HOME=" + folder / "home"});
        EXPECT_NE(home.out.find("\n  " + folder / "home/.config/Quorvane/Glimmerhorn/Presets\n"),
                  std::string::npos)
            << home.out;
        const ProgramRun none = runRender({"--help"}, folder, 0, {xdg, "HOME"});
        // Having no place for user presets is not an error for --help: it says so and still
        // succeeds.
        EXPECT_EQ(none.exitCode, 0);
        EXPECT_NE(none.out.find("User presets: none, as neither XDG_CONFIG_HOME nor HOME"),
                  std::string::npos)
            << none.out;
    }
}

} // namespace
