// The file seam against a real file system: a temporary settings folder set through the
// environment, with folders, links, pipes and devices where the system has them.
#include "kit/files/Files.h"
#include "tests/support/SettingsFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using glimmerhorn::test::SettingsFolder;
using kit::files::Path;
namespace fs = std::filesystem;

namespace {

// Reads in binary, so "\r\n" and NUL bytes arrive unchanged on every platform. A file that can't
// be opened also gives an empty string, so an empty result alone doesn't prove that the file
// exists.
std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. The temporary stream closes at the end of the statement, so the
// bytes are handed to the system before the next call looks at the file.
void writeText(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

// Names everything in the folder, subfolders included, so a forgotten temporary file shows up. A
// directory iterator promises no order; sorting lets callers compare against a fixed list.
std::vector<std::string> entriesOf(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(Files, DeviceNames)
{
    struct Case {
        const char* name;
        bool device;
    };
    // The part before the first dot decides, without regard to case or trailing spaces:
    // "nul.txt.glh" and "CON  .glh" are devices. A leading space makes an ordinary name, and so
    // does a number outside 1 to 9, as in "COM0" and "COM10". The bytes C2 B9 are a superscript
    // one, which counts as a digit here.
    const Case cases[] = {
        {"CON", true},       {"con", true},         {"Nul", true},         {"aux", true},
        {"PRN", true},       {"COM1", true},        {"com9", true},        {"LPT1", true},
        {"lpt9", true},      {"CON.glh", true},     {"nul.txt.glh", true}, {"CON ", true},
        {"CON  .glh", true}, {"COM\xC2\xB9", true}, {"conin$", true},      {"CONOUT$.glh", true},
        {"COM0", false},     {"COM10", false},      {"LPT", false},        {"CONSOLE", false},
        {"ACON", false},     {" CON", false},       {"Con Brio", false},   {"", false},
        {"NUL1", false},     {"Preset 01", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::files::isDeviceName(c.name), c.device) << '"' << c.name << '"';
}

TEST(Files, ChildNamesStayInTheirFolder)
{
    SettingsFolder settings;
    const Path folder = kit::files::userSettingsFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.child("a.glh").utf8(),
              folder.utf8() + (fs::path::preferred_separator == '/' ? "/" : "\\") + "a.glh");
    // The explicit length 3 keeps the NUL inside the name; built from the bare literal, the string
    // would end at "a", which is a valid child name.
    std::vector<std::string> refused = {"", ".", "..", "a/b", "/", std::string("a\0b", 3)};
#if defined(_WIN32)
    // Backslash and colon have a meaning in Windows paths, and device names are reserved there
    // even with an extension, so these are only expected to be refused on that system.
    for (const char* name : {"a\\b", "\\", "a:b", "CON.glh", "com1.glh", "LPT9"})
        refused.emplace_back(name);
#endif
    for (const std::string& name : refused)
        EXPECT_TRUE(folder.child(name).empty()) << '"' << name << '"';
    // The empty path carries a failure along: a child of it is empty too, so chained child() calls
    // need only one check at the end.
    EXPECT_TRUE(Path().child("a.glh").empty());
}

TEST(Files, SettingsFolderFromTheEnvironment)
{
    SettingsFolder settings;
    EXPECT_EQ(kit::files::userSettingsFolder().utf8(), settings.root().u8string());
    SettingsFolder::setVariable("");
#if defined(_WIN32)
    EXPECT_TRUE(kit::files::userSettingsFolder().empty());
#else
    // The XDG rules: unset, empty or relative falls back to ~/.config; without a usable home
    // there is no folder.
    const char* home = std::getenv("HOME");
    // Copied before the first setenv, which may invalidate the pointer getenv returned. Afterwards
    // the pointer itself only tells whether HOME was set at all.
    const std::string savedHome = home != nullptr ? home : "";
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(kit::files::userSettingsFolder().utf8(), "/home/someone/.config");
    SettingsFolder::setVariable("relative/config");
    EXPECT_EQ(kit::files::userSettingsFolder().utf8(), "/home/someone/.config");
    SettingsFolder::unset();
    EXPECT_EQ(kit::files::userSettingsFolder().utf8(), "/home/someone/.config");
    ::setenv("HOME", "", 1);
    EXPECT_TRUE(kit::files::userSettingsFolder().empty());
    ::setenv("HOME", "relative", 1);
    EXPECT_TRUE(kit::files::userSettingsFolder().empty());
    ::unsetenv("HOME");
    EXPECT_TRUE(kit::files::userSettingsFolder().empty());
    // If HOME was unset at the start, the unsetenv above has already put that state back.
    if (home != nullptr)
        ::setenv("HOME", savedHome.c_str(), 1);
#endif
}

TEST(Files, MakeFolderAndListOnlyRegularFilesWithTheSuffix)
{
    SettingsFolder settings;
    const Path root = kit::files::userSettingsFolder();
    const Path folder = root.child("Presets");
    EXPECT_TRUE(kit::files::makeFolder(folder));
    EXPECT_TRUE(kit::files::makeFolder(folder)); // already there
    // Only the last level is created; a missing parent makes the call fail.
    EXPECT_FALSE(kit::files::makeFolder(root.child("missing").child("deeper")));
    EXPECT_FALSE(kit::files::makeFolder(Path()));

    const fs::path dir = settings.root() / "Presets";
    writeText(dir / "Pad.glh", "x");
    writeText(dir / "notes.txt", "x");
    // The suffix has to end the name: "Pad.glh.old" merely contains it and is left out, while
    // ".glh", with nothing in front, still counts.
    writeText(dir / "Pad.glh.old", "x");
    writeText(dir / ".glh", "x");
    fs::create_directory(dir / "x.glh");
    std::vector<std::string> expected = {".glh", "Pad.glh"};
#if !defined(_WIN32)
    ASSERT_EQ(::mkfifo((dir / "Pipe.glh").c_str(), 0600), 0);
    // Links are judged by what they lead to: the one to a regular file is listed, those to a pipe,
    // a device or nothing are not.
    fs::create_symlink(dir / "Pad.glh", dir / "Linked.glh");
    fs::create_symlink(dir / "Pipe.glh", dir / "ToPipe.glh");
    fs::create_symlink("/dev/zero", dir / "Zero.glh");
    fs::create_symlink(dir / "gone", dir / "Dangling.glh");
    expected.push_back("Linked.glh");
#else
    // Windows compares names without case, so the system opens this as well.
    writeText(dir / "Upper.GLH", "x");
    expected.push_back("Upper.GLH");
#endif
    std::vector<std::string> listed = kit::files::listFiles(folder, ".glh");
    // Both sides are sorted because the order of listFiles() is not part of what is tested.
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);

    EXPECT_TRUE(kit::files::listFiles(root.child("missing"), ".glh").empty());
    EXPECT_TRUE(kit::files::listFiles(Path(), ".glh").empty());
}

TEST(Files, ReadsRegularFilesUpToTheBound)
{
    SettingsFolder settings;
    const Path root = kit::files::userSettingsFolder();
    std::string big(100'000, 'a');
    // Index 65535 is the last byte within the bound of 65536, so finding 'b' at the back shows
    // that the cut falls exactly there. A longer file is cut short and still counts as a success.
    big[65'535] = 'b';
    writeText(settings.root() / "big.glh", big);
    writeText(settings.root() / "small.glh", std::string("a\0b\r\n", 5));

    // Old content in the string shows that readFile() replaces it instead of appending.
    std::string content = "left over";
    ASSERT_TRUE(kit::files::readFile(root.child("big.glh"), 65'536, content));
    EXPECT_EQ(content.size(), 65'536u);
    EXPECT_EQ(content.back(), 'b');
    ASSERT_TRUE(kit::files::readFile(root.child("small.glh"), 65'536, content));
    EXPECT_EQ(content, std::string("a\0b\r\n", 5)); // bytes as they are, no newline translation

    fs::create_directory(settings.root() / "dir.glh");
    EXPECT_FALSE(kit::files::readFile(root.child("dir.glh"), 65'536, content));
    EXPECT_FALSE(kit::files::readFile(root.child("missing.glh"), 65'536, content));
    // The string held the five bytes of small.glh before the failed reads, so a failure must clear
    // it.
    EXPECT_TRUE(content.empty());
    EXPECT_FALSE(kit::files::readFile(Path(), 65'536, content));
}

#if !defined(_WIN32)
// Runs a call in a child process; false when it did not end within a few seconds (it would
// have hung the editor thread).
template <typename Call> bool endsInTime(Call call)
{
    // A blocked call can't be interrupted from within the same thread, but a child process can be
    // killed from outside.
    const pid_t child = ::fork();
    if (child == 0) {
        call();
        ::_exit(0);
    }
    // 300 polls with 10 ms between them give the child about three seconds.
    for (int i = 0; i < 300; ++i) {
        int status = 0;
        // WNOHANG returns 0 while the child still runs. Once it has ended, only a normal exit with
        // status 0 counts, so a crash or a call that exits with 1 also gives false.
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        ::usleep(10'000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return false;
}

TEST(Files, PipesAndDevicesAreNotRead)
{
    SettingsFolder settings;
    const fs::path dir = settings.root();
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
    ASSERT_EQ(::mkfifo((dir / "Pipe.glh").c_str(), 0600), 0);
    fs::create_symlink(dir / "Pipe.glh", dir / "ToPipe.glh");
    fs::create_symlink("/dev/zero", dir / "Zero.glh");
    const Path root = kit::files::userSettingsFolder();
    for (const char* name : {"Pipe.glh", "ToPipe.glh", "Zero.glh"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(endsInTime([&] {
            std::string content;
            // A bounded read of /dev/zero would end in time yet still be wrong, so success is
            // reported through the exit status; a failed expectation inside the child would not
            // reach the parent's results.
            if (kit::files::readFile(root.child(name), 65'536, content))
                ::_exit(1);
        }));
    }
}
#endif

TEST(Files, ReplaceWritesExactBytesAndLeavesNoTemporaryFile)
{
    SettingsFolder settings;
    const Path file = kit::files::userSettingsFolder().child("a.glh");
    ASSERT_TRUE(kit::files::replaceFile(file, "first\n"));
    EXPECT_EQ(contentOf(settings.root() / "a.glh"), "first\n");
    // Twelve bytes counted by hand, as the literal has a NUL in its middle: eight up to the
    // newline, the NUL, then "end".
    const std::string second("second\r\n\0end", 12);
    ASSERT_TRUE(kit::files::replaceFile(file, second));
    EXPECT_EQ(contentOf(settings.root() / "a.glh"), second);
    ASSERT_TRUE(kit::files::replaceFile(file, ""));
    EXPECT_EQ(contentOf(settings.root() / "a.glh"), "");
    // Also proves that the file replaced with nothing still exists, which its empty content could
    // not show.
    EXPECT_EQ(entriesOf(settings.root()), std::vector<std::string>{"a.glh"});

    // A folder in the way, a missing folder, no path: nothing written, nothing left over.
    fs::create_directory(settings.root() / "dir.glh");
    EXPECT_FALSE(kit::files::replaceFile(kit::files::userSettingsFolder().child("dir.glh"), "x"));
    EXPECT_FALSE(kit::files::replaceFile(
        kit::files::userSettingsFolder().child("missing").child("a.glh"), "x"));
    EXPECT_FALSE(kit::files::replaceFile(Path(), "x"));
    EXPECT_EQ(entriesOf(settings.root()), (std::vector<std::string>{"a.glh", "dir.glh"}));
    EXPECT_TRUE(fs::is_empty(settings.root() / "dir.glh"));
}

#if !defined(_WIN32)
TEST(Files, AWriteThatFailsMidwayKeepsTheOldFile)
{
    SettingsFolder settings;
    const Path file = kit::files::userSettingsFolder().child("a.glh");
    // The old 300 bytes are written before the limit applies. They differ from the new ones in
    // both length and letter, so a file overwritten in place or cut at 100 bytes would be noticed.
    const std::string old(300, 'o');
    ASSERT_TRUE(kit::files::replaceFile(file, old));

    // The system refuses to grow any file beyond 100 bytes: the write fails part way, as on a
    // full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    // Crossing the limit raises SIGXFSZ, which ends the process by default; with the signal
    // ignored, the write returns an error instead.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    // Only the soft limit goes down. The hard limit stays, which lets the process raise the soft
    // one again afterwards.
    limit.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The result is kept and checked later, because the limit holds for the whole process,
    // including any report the test runner writes to a file.
    const bool written = kit::files::replaceFile(file, std::string(400, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);

    EXPECT_FALSE(written);
    EXPECT_EQ(contentOf(settings.root() / "a.glh"), old);
    EXPECT_EQ(entriesOf(settings.root()), std::vector<std::string>{"a.glh"});
}
#endif
