// Preset files: names, the exact file text, the reading rules and the listing, in a temporary
// settings folder set through the environment. Runs on Linux and, under Wine, on Windows.
#include "EditorHarness.h"

#include "tests/support/SettingsFolder.h"
#include "ui/FactoryPresets.h"
#include "ui/PresetFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace glimmerhorn;
using glimmerhorn::test::CommaLocale;
using glimmerhorn::test::SettingsFolder;
namespace fs = std::filesystem;

namespace {

// The lines stand in parameter index order, 0 for pitch_mid to 21 for invert_lr, so this text also
// serves as the key to the bare indices used in the tests below. Numbers carry no decimal part
// when they are whole.
const std::string kInitText = "# Glimmerhorn preset\n"
                              "pitch_mid=0\n"
                              "pitch_side_l=0\n"
                              "pitch_side_r=0\n"
                              "link_lr=1\n"
                              "link_ml=0\n"
                              "link_mr=0\n"
                              "lfo_rate_mid=1\n"
                              "lfo_rate_side_l=1\n"
                              "lfo_rate_side_r=1\n"
                              "lfo_div_mid=6\n"
                              "lfo_div_side_l=6\n"
                              "lfo_div_side_r=6\n"
                              "lfo_sync_mid=0\n"
                              "lfo_sync_side_l=0\n"
                              "lfo_sync_side_r=0\n"
                              "lfo_amount_mid=0\n"
                              "lfo_amount_side_l=0\n"
                              "lfo_amount_side_r=0\n"
                              "vol_mid=0\n"
                              "vol_side_l=0\n"
                              "vol_side_r=0\n"
                              "invert_lr=0\n";

// A string literal with its NULs.
template <std::size_t N> std::string bytes(const char (&text)[N])
{
    // N counts the terminator the compiler appends, so one is taken off. Passing the length keeps
    // embedded NULs, where the plain constructor would stop at the first one.
    return std::string(text, N - 1);
}

std::string contentOf(const fs::path& file)
{
    // Binary mode keeps "\r\n" apart from "\n" on Windows, so the comparison is byte for byte. A
    // file that cannot be opened reads as an empty string.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const fs::path& file, const std::string& text)
{
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete when the function returns. An existing file is truncated first.
    std::ofstream(file, std::ios::binary) << text;
}

// Builds a full value set from the defaults and a few changes. The index is not checked here and
// must stay below kParameterCount; a repeated index takes its last value.
ParameterValues with(std::initializer_list<std::pair<uint32_t, float>> changes)
{
    ParameterValues v = kDefaultParameterValues;
    for (const auto& [index, value] : changes)
        v[index] = value;
    return v;
}

// Every regular file anywhere below a folder, as paths relative to it.
std::set<std::string> filesBelow(const fs::path& root)
{
    std::set<std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory())
            files.insert(fs::relative(e.path(), root).generic_u8string());
    // generic_u8string gives forward slashes on both systems, so the expected paths can be written
    // one way.
    return files;
}

// No settings folder at all: on Linux neither $XDG_CONFIG_HOME nor $HOME is usable.
class NoSettingsFolder {
  public:
    NoSettingsFolder()
    {
        SettingsFolder::setVariable("");
#if !defined(_WIN32)
        // HOME is copied before it is overwritten, because the pointer from getenv may no longer
        // be valid after setenv.
        if (const char* home = std::getenv("HOME"))
            home_ = home;
        ::setenv("HOME", "", 1);
#endif
    }
    ~NoSettingsFolder()
    {
#if !defined(_WIN32)
        ::setenv("HOME", home_.c_str(), 1);
#endif
    }

  private:
    std::string home_;
};

// Both ends are inclusive.
struct Range {
    float low, high;
};
// Gives the range a clamped value must lie in. The tests run from low to high index and each
// relies on the ones before it, so their order matters.
Range rangeOf(uint32_t index)
{
    if (index <= 2)
        return {-2400, 2400};
    // The on/off parameters. Indices 12 to 14 have to be caught here, or the test for index 17 and
    // below would give them 0 to 1200.
    if (index <= 5 || (index >= 12 && index <= 14) || index == 21)
        return {0, 1};
    if (index <= 8)
        return {0, 40};
    if (index <= 11)
        return {0, 12};
    if (index <= 17)
        return {0, 1200};
    // What is left is 18 to 20, the volumes, as 21 was taken by the switches above.
    return {-60, 19};
}

::testing::AssertionResult allInRange(const ParameterValues& v)
{
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        const Range r = rangeOf(i);
        // Written as a negated "inside" test so that NaN fails: every comparison with NaN is
        // false, and a plain "below low or above high" would let it pass.
        if (!(v[i] >= r.low && v[i] <= r.high))
            return ::testing::AssertionFailure() << "index " << i << " holds " << v[i];
        // Switches and lfo_div values must also be whole numbers. The range alone would accept 6.6
        // for index 9.
        const bool whole = (i >= 3 && i <= 5) || (i >= 9 && i <= 14) || i == 21;
        if (whole && v[i] != std::round(v[i]))
            return ::testing::AssertionFailure() << "index " << i << " holds " << v[i];
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(PresetFiles, SanitizingTypedNames)
{
    // 30 bytes, two more than a name may hold, so prefixes of it place a multi-byte character
    // exactly on the 28-byte cut.
    const std::string letters30 = "abcdefghijklmnopqrstuvwxyzABCD";
    struct Case {
        std::string typed;
        std::string name;
    };
    // The cases also fix the order of the steps. In " \t Lead \n" the tab and newline have to go
    // before blanks are trimmed, or a blank would remain beside them. The literal with control
    // characters is split before "c" because "\x7fc" would be read as one escape.
    const Case cases[] = {
        {"My/Preset: 1", "MyPreset 1"},
        {"   Bass   ", "Bass"},
        {"a.b=c", "abc"},
        {"Pad\tWide", "PadWide"},
        {"\\/:*?\"<>|.=", ""},
        {"..", ""},
        {"../../etc/passwd", "etcpasswd"},
        {"..\\..\\Windows", "Windows"},
        {std::string("a\0b\x01\x1f\x7f"
                     "c",
                     7),
         "abc"},
        {"  ", ""},
        {"", ""},
        {" \t Lead \n", "Lead"},
        {"Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xC3\xA9 \xE2\x82\xAC"}, // non-ASCII stays
        {letters30, letters30.substr(0, 28)},
        // 27 letters and é: the cut goes through é, which goes entirely.
        {letters30.substr(0, 27) + "\xC3\xA9", letters30.substr(0, 27)},
        // 26 letters, é, one more: é ends the 28 bytes and is removed as the last character.
        {letters30.substr(0, 26) + "\xC3\xA9" + "x", letters30.substr(0, 26)},
        // A four-byte character cut after two bytes.
        {letters30.substr(0, 26) + "\xF0\x9F\x8E\xB9", letters30.substr(0, 26)},
        // Blanks are trimmed before the cut, so blanks inside may end the name.
        {letters30.substr(0, 27) + " x", letters30.substr(0, 27) + " "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sanitizePresetName(c.typed), c.name) << '"' << c.typed << '"';
}

TEST(PresetFiles, FileTextIsExact)
{
    // Compares the whole text, so the heading line, the key order and the final newline are all
    // covered.
    EXPECT_EQ(presetFileText(kDefaultParameterValues), kInitText);

    // One value for each form a number can take: negative, fraction, rounded and exponent.
    // 1234.5678 comes out as 1234.57, six significant digits, and 1e-7 as 1e-07.
    const ParameterValues odd =
        with({{0, -1200}, {7, 0.25f}, {18, -6.5f}, {16, 1234.5678f}, {1, 1e-7f}, {2, 2400}});
    const std::string plain = presetFileText(odd);
    // The newlines on both sides pin the whole line, so "-1200" cannot match the start of a longer
    // number, nor the key the tail of another key.
    EXPECT_NE(plain.find("\npitch_mid=-1200\n"), std::string::npos);
    EXPECT_NE(plain.find("\nlfo_rate_side_l=0.25\n"), std::string::npos);
    EXPECT_NE(plain.find("\nvol_mid=-6.5\n"), std::string::npos);
    EXPECT_NE(plain.find("\nlfo_amount_side_l=1234.57\n"), std::string::npos);
    EXPECT_NE(plain.find("\npitch_side_l=1e-07\n"), std::string::npos);
}

TEST(PresetFiles, CommaDecimalLocale)
{
    const ParameterValues odd = with({{7, 0.25f}, {18, -6.5f}, {16, 1234.5678f}, {1, 1e-7f}});
    // Taken before CommaLocale is constructed, so it is the reference text from the ordinary
    // locale.
    const std::string plain = presetFileText(odd);
    CommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no comma-decimal locale on this system";
    EXPECT_EQ(presetFileText(odd), plain);
    EXPECT_EQ(presetFileText(kDefaultParameterValues), kInitText);
    EXPECT_NE(plain.find("\nvol_mid=-6.5\n"), std::string::npos);
    // Both decimal signs have to read as -6.5 while the locale expects a comma; a conversion that
    // simply followed the locale would stop at the point and give -6.
    EXPECT_EQ(parsePresetText("vol_mid=-6.5\n")[18], -6.5f);
    EXPECT_EQ(parsePresetText("vol_mid=-6,5\n")[18], -6.5f);
    EXPECT_EQ(parsePresetText(plain)[7], 0.25f);
    EXPECT_EQ(parsePresetText(plain)[18], -6.5f);
}

TEST(PresetFiles, ReadingRules)
{
    // "pitch_mid=" is 10 bytes, and 149 blanks bring it to 159, one full chunk. The 700 then
    // starts the next chunk, which has no key, and the blank value reads as 0.
    const std::string pad(149, ' ');
    struct Case {
        const char* what;
        std::string text;
        ParameterValues expected;
    };
    // Each case lists the complete expected set, so a line that wrongly changes some other
    // parameter is noticed too. In the case of exactly 159 bytes, 10 + 148 + 1, the 7 is the last
    // byte of its chunk and the newline forms a chunk of its own, after which vol_mid must still
    // be read.
    const Case cases[] = {
        {"comma decimal", "vol_mid=-6,5\n", with({{18, -6.5f}})},
        {"point decimal", "vol_mid=-6.5\n", with({{18, -6.5f}})},
        {"not a number gives 0", "lfo_rate_mid=abc\n", with({{6, 0}})},
        {"blank before '=' is another key", "vol_mid = 3\n", kDefaultParameterValues},
        {"blanks after '=' are skipped", "vol_mid=  3\n", with({{18, 3}})},
        {"case counts", "VOL_MID=3\n", kDefaultParameterValues},
        {"comments only", "# Glimmerhorn preset\n# nothing\n", kDefaultParameterValues},
        {"a commented key", "# pitch_mid=5\n", kDefaultParameterValues},
        {"any order, others default", "vol_side_r=2\npitch_mid=700\n", with({{0, 700}, {20, 2}})},
        {"last key wins", "pitch_mid=1\npitch_mid=2\npitch_mid=3\n", with({{0, 3}})},
        {"no newline at the end", "pitch_mid=5", with({{0, 5}})},
        {"CRLF line ends", "pitch_mid=5\r\nvol_mid=-3\r\n", with({{0, 5}, {18, -3}})},
        {"empty text", "", kDefaultParameterValues},
        {"unknown key", "pitch=5\nmid=3\n=4\n", kDefaultParameterValues},
        {"trailing garbage after the number", "pitch_mid=12abc\n", with({{0, 12}})},
        {"a second '=' belongs to the value", "pitch_mid==5\n", with({{0, 0}})},
        {"values are not clamped here", "vol_mid=30\nlfo_div_mid=6.6\n",
         with({{18, 30}, {9, 6.6f}})},
        // fgets takes 159 bytes at a time: the value after the padding is another chunk.
        {"a line longer than 159 bytes is cut", "pitch_mid=" + pad + "700\n", with({{0, 0}})},
        {"a key in the second chunk of a long line counts", std::string(159, 'x') + "pitch_mid=9\n",
         with({{0, 9}})},
        {"a chunk of exactly 159 bytes", "pitch_mid=" + std::string(148, '0') + "7\nvol_mid=1\n",
         with({{0, 7}, {18, 1}})},
        // The C string functions stop at a NUL inside a chunk.
        {"NUL ends the value",
         bytes("pitch_mid=5\0"
               "9\nvol_mid=2\n"),
         with({{0, 5}, {18, 2}})},
        {"NUL inside the key", bytes("pitch\0_mid=5\n"), kDefaultParameterValues},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ParameterValues v = parsePresetText(c.text);
        for (uint32_t i = 0; i < kParameterCount; ++i)
            EXPECT_EQ(v[i], c.expected[i]) << "index " << i;
    }
}

TEST(PresetFiles, ClampingKeepsEveryValueInItsRange)
{
    // NaN appears just as an input. If clamping let it through, EXPECT_EQ would fail, since NaN
    // equals nothing.
    const float nan = std::nanf("");
    const float inf = INFINITY;
    struct Case {
        uint32_t index;
        float in;
        float out;
    };
    // Fixes three rules: values outside the range go to the nearer end, NaN goes to the low end
    // (-2400 for index 2, -60 for index 20), and whole-number parameters are rounded. So 6.6
    // becomes 7 and 6.4 becomes 6 for the divisions, while for switches 0.51 gives 1 and exactly
    // 0.5 gives 0.
    const Case cases[] = {
        {0, 3000, 2400}, {1, -3000, -2400}, {2, nan, -2400}, {0, 700, 700},    {9, 6.6f, 7},
        {10, 6.4f, 6},   {11, -3, 0},       {9, 40, 12},     {9, nan, 0},      {6, 50, 40},
        {7, -1, 0},      {8, nan, 0},       {6, inf, 40},    {15, 5000, 1200}, {16, -inf, 0},
        {17, nan, 0},    {18, 30, 19},      {19, -100, -60}, {20, nan, -60},   {18, -6.5f, -6.5f},
        {12, 0.51f, 1},  {13, 0.5f, 0},     {14, nan, 0},    {3, 0.6f, 1},     {4, -inf, 0},
        {5, inf, 1},     {21, 0.7f, 1},     {21, nan, 0},
    };
    for (const Case& c : cases) {
        // Starts from the defaults each time, so one case cannot affect the next.
        ParameterValues v = kDefaultParameterValues;
        v[c.index] = c.in;
        EXPECT_EQ(clampPresetValues(v)[c.index], c.out) << "index " << c.index << " in " << c.in;
    }
}

TEST(PresetFiles, FuzzedTextsGiveDefinedValues)
{
    // Spellings that number parsers treat specially: NaN and infinity, overflow and underflow,
    // hexadecimal, doubled decimal signs, and values with no digits.
    const std::vector<std::string> numbers = {"nan",
                                              "-nan",
                                              "inf",
                                              "-inf",
                                              "infinity",
                                              "1e999",
                                              "-1e999",
                                              "1e-999",
                                              "0x1p3",
                                              "6.6",
                                              "-6,5",
                                              "",
                                              "  7",
                                              "abc",
                                              "1.5.3",
                                              "1,5,3",
                                              ",",
                                              ".",
                                              "99999999999999999999999",
                                              "-0",
                                              "4e38",
                                              "nan(123)",
                                              "\t3"};
    // The fixed seed makes a run repeatable, so the round number in a failure message is enough to
    // find the text again.
    std::mt19937 random(20240611);
    // Returns 0 to n - 1; n must not be 0.
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int pieces = static_cast<int>(pick(40));
        for (int p = 0; p < pieces; ++p) {
            // Cases 0 to 3 come up once in seven each, and the default takes the other three
            // sevenths, so known keys with odd values dominate.
            switch (pick(7)) {
            case 0: // random bytes, NULs included
                // The length is drawn once, in the loop's initializer, and then counted down.
                for (std::size_t i = pick(30); i > 0; --i)
                    text += static_cast<char>(random() & 0xFF);
                break;
            case 1: // a long line
                // Up to 399 letters, well beyond the 159-byte chunk, and without a newline, so the
                // next piece may begin anywhere within a chunk.
                text += std::string(pick(400), static_cast<char>('a' + pick(26)));
                break;
            case 2:
                // No newline follows, so the mark may comment out the next piece or land in the
                // middle of a line.
                text += "#";
                break;
            case 3:
                text += '\n';
                break;
            default: // a known key with an odd value
                text += kPresetKeys[pick(kParameterCount)];
                text += "=" + numbers[pick(numbers.size())];
                // One time in four the newline is left out and the next piece runs straight on
                // from the value.
                if (pick(4) != 0)
                    text += '\n';
                break;
            }
        }
        const ParameterValues read = parsePresetText(text);
        // The range is checked after clamping, because parsing alone may return NaN, infinity or
        // values outside the range.
        EXPECT_TRUE(allInRange(clampPresetValues(read))) << "round " << round;
        // The same text always reads the same.
        const ParameterValues again = parsePresetText(text);
        // Compares bytes, since a NaN read from the text would be unequal to itself under ==.
        EXPECT_EQ(std::memcmp(read.data(), again.data(), sizeof read), 0) << "round " << round;
    }
}

TEST(PresetFiles, WritingCreatesTheFolderAndTheExactFile)
{
    SettingsFolder settings;
    // Shows that the folders below come from writePresetFile and not from the test setup.
    ASSERT_FALSE(fs::exists(settings.root() / "Quorvane"));
    ASSERT_TRUE(writePresetFile("Init Copy", kDefaultParameterValues));
    EXPECT_EQ(contentOf(settings.presets() / "Init Copy.glh"), kInitText);

    // Overwritten without asking; the folder then holds just that file.
    const ParameterValues other = with({{18, -6.5f}, {0, -1200}});
    ASSERT_TRUE(writePresetFile("Init Copy", other));
    EXPECT_EQ(contentOf(settings.presets() / "Init Copy.glh"), presetFileText(other));
    // The set comparison also fails if a temporary file is left beside the preset.
    EXPECT_EQ(filesBelow(settings.root()),
              std::set<std::string>{"Quorvane/Glimmerhorn/Presets/Init Copy.glh"});

    // Every factory preset survives a trip through its file.
    for (const FactoryPreset& preset : factoryPresets()) {
        ASSERT_TRUE(writePresetFile(preset.name, preset.values));
        const std::optional<ParameterValues> back = readPresetFile(preset.name);
        ASSERT_TRUE(back.has_value()) << preset.name;
        // The comparison is exact, so factory values have to be numbers that the six-digit text
        // reproduces in full. One that needs more digits would fail here.
        for (uint32_t i = 0; i < kParameterCount; ++i)
            EXPECT_EQ((*back)[i], preset.values[i]) << preset.name << " index " << i;
    }
    // A missing file gives no value, which callers can tell apart from a file that reads as the
    // defaults.
    EXPECT_FALSE(readPresetFile("Missing").has_value());
}

TEST(PresetFiles, WritingFailsCleanlyWithoutAUsableFolder)
{
    {
        // Kept in its own block so that HOME is restored before SettingsFolder sets up the second
        // half.
        NoSettingsFolder none;
        EXPECT_TRUE(presetFolder(true).empty());
        EXPECT_FALSE(writePresetFile("Bass", kDefaultParameterValues));
        EXPECT_TRUE(listUserPresets().empty());
        EXPECT_FALSE(readPresetFile("Bass").has_value());
    }
    // A file where a folder level should be.
    SettingsFolder settings;
    // A regular file now has the name of the first folder level, so the folders below it cannot be
    // created.
    writeText(settings.root() / "Quorvane", "not a folder");
    EXPECT_FALSE(writePresetFile("Bass", kDefaultParameterValues));
    // The blocking file is still there and nothing was written elsewhere under the root.
    EXPECT_EQ(filesBelow(settings.root()), std::set<std::string>{"Quorvane"});
}

TEST(PresetFiles, ListingSortsByBytesAndSkipsWhatIsNoPreset)
{
    SettingsFolder settings;
    EXPECT_TRUE(listUserPresets().empty()); // no folder yet
    fs::create_directories(settings.presets());
    EXPECT_TRUE(listUserPresets().empty());
    // Besides other endings this includes ".glh", which has no name before the ending, and a name
    // beginning with ".tmp-".
    for (const char* name :
         {"Zeta.glh", "alpha.glh", "Pad.glh", "Pad 2.glh", "\xC3\xA9t\xC3\xA9.glh", "notes.txt",
          "Pad.glh.bak", ".glh", ".tmp-1-2"})
        writeText(settings.presets() / fs::u8path(name), "pitch_mid=1\n");
    // The ending is right, but a folder is not a preset.
    fs::create_directory(settings.presets() / "x.glh");
    // Names are compared without their ending: "Pad" comes before "Pad 2", although "Pad 2.glh"
    // sorts before "Pad.glh" because a blank is below a point. Upper case precedes lower case, so
    // "Zeta" comes before "alpha", and bytes above 0x7F come last.
    EXPECT_EQ(listUserPresets(),
              (std::vector<std::string>{"Pad", "Pad 2", "Zeta", "alpha", "\xC3\xA9t\xC3\xA9"}));
}

TEST(PresetFiles, NamesNeverLeaveTheFolder)
{
    SettingsFolder settings;
    // Path steps, absolute paths, an embedded NUL, device names, broken UTF-8, and characters that
    // straddle the 28-byte cut.
    std::vector<std::string> typed = {"..",
                                      "../x",
                                      "..\\x",
                                      "/",
                                      "\\",
                                      "/etc/passwd",
                                      "C:\\Windows\\x",
                                      "a/../../b",
                                      std::string("a\0/..", 5),
                                      "\x01\x02",
                                      ". .",
                                      " / ",
                                      "a:b",
                                      "x.glh",
                                      "CON",
                                      "nul",
                                      "\xC3",
                                      "\xFF\xFE",
                                      std::string(26, 'a') + "\xC3\xA9" + "/",
                                      std::string(40, '.'),
                                      std::string(27, 'b') + "\xE2\x82\xAC"};
    // And random typing from an alphabet of troublemakers.
    const std::vector<std::string> alphabet = {".",
                                               "/",
                                               "\\",
                                               std::string(1, '\0'),
                                               "\x01",
                                               "\x1f",
                                               "\x7f",
                                               " ",
                                               "a",
                                               "Z",
                                               ":",
                                               "=",
                                               "*",
                                               "\xC3\xA9",
                                               "\xE2\x82\xAC",
                                               "\xF0\x9F\x8E\xB9",
                                               "\xC3",
                                               "\x80",
                                               "\xFF",
                                               "~",
                                               "$"};
    std::mt19937 random(7);
    for (int i = 0; i < 150; ++i) {
        std::string t;
        // 0 to 39 pieces of up to four bytes each, so many of the names go past the length limit.
        for (std::size_t n = random() % 40; n > 0; --n)
            t += alphabet[random() % alphabet.size()];
        typed.push_back(t);
    }

    int stored = 0;
    for (const std::string& t : typed) {
        // Follows the route of a typed name: sanitize it, skip it if nothing remains, then write
        // the file. Input such as ".." ends here as an empty name.
        const std::string name = sanitizePresetName(t);
        if (name.empty())
            continue;
        ASSERT_LE(name.size(), kPresetNameLimit);
        // The length 6 brings the NUL into the set of forbidden characters; without it the set
        // would end before it.
        ASSERT_EQ(name.find_first_of(std::string("/\\:.=\0", 6)), std::string::npos) << name;
        const bool written = writePresetFile(name, kDefaultParameterValues);
#if !defined(_WIN32)
        ASSERT_TRUE(written) << name;
#endif
        // Device names and text that is no valid UTF-8 cannot be stored on Windows; whatever
        // is stored lies directly in the preset folder under the name given.
        stored += written;
        if (written) {
            EXPECT_TRUE(fs::is_regular_file(settings.presets() / fs::u8path(name + ".glh")))
                << name;
        }
        // The whole tree is searched again after each name, so the first name that puts a file
        // elsewhere is the one reported.
        for (const std::string& file : filesBelow(settings.root())) {
            ASSERT_EQ(fs::path(file).parent_path(), "Quorvane/Glimmerhorn/Presets")
                << file << " after " << name;
        }
    }
    // Guards against a run that proves nothing because nearly all names came out empty or were
    // refused.
    EXPECT_GT(stored, 20);
}

#if defined(_WIN32)
TEST(PresetFiles, DeviceNamesAreAFailedWrite)
{
    SettingsFolder settings;
    // Windows recognises device names in any mix of case, so both spellings are tried.
    for (const char* name : {"CON", "con", "Nul", "AUX", "PRN", "COM1", "com9", "LPT1", "lpt9"}) {
        EXPECT_FALSE(writePresetFile(name, kDefaultParameterValues)) << name;
        EXPECT_FALSE(readPresetFile(name).has_value()) << name;
    }
    // is_empty throws for a missing folder, so the folder must exist by now. It must also hold no
    // remains of the refused writes.
    EXPECT_TRUE(fs::is_empty(settings.presets()));
    // The name has to match as a whole; merely starting with CON is allowed.
    EXPECT_TRUE(writePresetFile("CONSOLE", kDefaultParameterValues));
}
#else
// Runs a call in a child process; false when it did not end within a few seconds (it would
// have hung the editor thread) or ended with a non-zero status.
template <typename Call> bool endsInTime(Call call)
{
    // The child has its own copy of memory, so a failed EXPECT in it would not reach the parent.
    // The calls therefore report failure through their exit status.
    const pid_t child = ::fork();
    if (child == 0) {
        // A call that returns counts as success. Leaving through _exit skips exit handlers and
        // destructors, so the child does not run the cleanup of test objects that belong to the
        // parent.
        call();
        ::_exit(0);
    }
    // 300 polls with 10 ms between them give a limit of about three seconds.
    for (int i = 0; i < 300; ++i) {
        int status = 0;
        // With WNOHANG waitpid returns 0 while the child is still running. A child ended by a
        // signal fails the WIFEXITED test and gives false.
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        ::usleep(10'000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Reached after the time limit, once the child has been killed and waited for, so no process
    // remains.
    return false;
}

TEST(PresetFiles, OnlyRegularFilesAreListedAndReadUpToTheBound)
{
    SettingsFolder settings;
    fs::create_directories(settings.presets());
    const fs::path dir = settings.presets();
    // Opening a pipe for reading blocks until a writer appears, and none ever does here. Code that
    // opened it in the plain way would hang.
    ASSERT_EQ(::mkfifo((dir / "Pipe.glh").c_str(), 0600), 0);
    fs::create_symlink(dir / "Pipe.glh", dir / "To Pipe.glh");
    // This one opens at once but never reaches an end of file, so reading until the end would not
    // return.
    fs::create_symlink("/dev/zero", dir / "Zeros.glh");
    writeText(dir / "Real.glh", "pitch_mid=5\n");
    // Links are judged by what they point to: this one counts as a preset, the two above do not.
    fs::create_symlink(dir / "Real.glh", dir / "To Real.glh");
    // A huge file: only its first 64 KiB count.
    writeText(dir / "Huge.glh", "pitch_mid=5\n" + std::string(70'000, '#') + "\npitch_mid=700\n");

    EXPECT_TRUE(endsInTime([] {
        // Compared inside the child, where exit status 1 stands for a wrong list.
        if (listUserPresets() != std::vector<std::string>{"Huge", "Real", "To Real"})
            ::_exit(1);
    }));
    for (const char* name : {"Pipe", "To Pipe", "Zeros"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(endsInTime([name] {
            if (readPresetFile(name).has_value())
                ::_exit(1);
        }));
    }
    const std::optional<ParameterValues> huge = readPresetFile("Huge");
    ASSERT_TRUE(huge.has_value());
    // The second pitch_mid begins at byte 70,013, past the 65,536 that are read. Had the whole
    // file been read, the last key would win and this would be 700.
    EXPECT_EQ((*huge)[0], 5.0f);
    EXPECT_EQ(readPresetFile("To Real").value()[0], 5.0f);
}

TEST(PresetFiles, AFailedSaveKeepsTheOldPreset)
{
    SettingsFolder settings;
    ASSERT_TRUE(writePresetFile("Keep", kDefaultParameterValues));

    // Files may not grow beyond 100 bytes: the new text fails part way, as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    // Lowers the soft limit alone. A process without privileges could not raise a lowered hard
    // limit again, and the saved values could not be restored.
    limit.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The result is kept and checked later, so that the limit and the signal are back to normal
    // before any assertion can leave the test or write output.
    const bool written = writePresetFile("Keep", with({{0, -1200}}));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);

    EXPECT_FALSE(written);
    // The old text is intact, so the new one was not written over it in place.
    EXPECT_EQ(contentOf(settings.presets() / "Keep.glh"), kInitText);
    // The partly written text must not stay behind under another name either.
    EXPECT_EQ(filesBelow(settings.root()),
              std::set<std::string>{"Quorvane/Glimmerhorn/Presets/Keep.glh"});
}
#endif
