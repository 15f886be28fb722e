// Numbers as text: the C library in the "C" locale is the reference, and a comma-decimal
// locale must change nothing.
#include "tests/kit/vst3/state/TinyPlugin.h"

#include "kit/PluginDriver.h"
#include "kit/vst3/state/NumberText.h"
#include "kit/vst3/state/ParameterList.h"
#include "kit/vst3/state/StateChunk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <random>
#include <sstream>

using namespace kit::vst3;

namespace {

// Checks the number formatters and parsers against snprintf, strtof and strtol, then repeats a few
// checks under a locale with a decimal comma. printed and the strto functions follow the process
// locale, so they serve as reference only while that is "C". CommaLocale changes it for one test
// and its destructor sets "C" again, which the other tests rely on in whatever order they run.
// Random floats come from fixed seeds, so a failure can be repeated.
std::string printed(const char* format, double value)
{
    char text[512];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Draws raw bit patterns instead of a uniform range, so every exponent is about equally likely,
// tiny denormals and both signs included. Patterns for infinity and NaN are drawn again. The copy
// through memcpy avoids reading an integer through a float pointer.
float randomFiniteFloat(std::mt19937& random)
{
    for (;;) {
        const auto bits = static_cast<uint32_t>(random());
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value))
            return value;
    }
}

} // namespace

TEST(NumberText, FormattingMatchesPrintfInTheCLocale)
{
    std::mt19937 random(42);
    // Chosen edges: both zeros, values on either side of the switch to exponent form such as 1e-7,
    // and the limits of float.
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 1.0f,
                                 -1.0f,
                                 123.4f,
                                 -2400.0f,
                                 0.1f,
                                 1e-7f,
                                 1e12f,
                                 123456789.0f,
                                 std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::denorm_min()};
    for (int i = 0; i < 20000; ++i)
        values.push_back(randomFiniteFloat(random));
    for (const float value : values) {
        // Widening a float to double is exact, so both sides format the same value.
        const auto wide = static_cast<double>(value);
        ASSERT_EQ(formatGeneral12(value), printed("%.12g", wide)) << wide;
        ASSERT_EQ(formatFixed6(value), printed("%f", wide)) << wide;
    }
    // The int64 minimum is included because its negation does not fit the type.
    for (const int64_t value :
         {int64_t{0}, int64_t{-7}, int64_t{2147483647}, std::numeric_limits<int64_t>::min()}) {
        char text[32];
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
        EXPECT_EQ(formatInteger(value), text);
    }
}

// 2.5 must give 3, where rounding half to even would give 2. Values beyond int32 stop at its
// limits and NaN gives 0; a plain cast of either would be undefined.
TEST(NumberText, RoundingIsHalfAwayFromZeroAndSaturates)
{
    const std::pair<double, int32_t> cases[] = {
        {0.5, 1},           {-0.5, -1},
        {1.5, 2},           {2.5, 3},
        {-2.5, -3},         {2.4999, 2},
        {1e300, INT32_MAX}, {-1e300, INT32_MIN},
        {std::nan(""), 0},  {std::numeric_limits<double>::infinity(), INT32_MAX}};
    for (const auto& [value, rounded] : cases)
        EXPECT_EQ(roundToInt32(value), rounded) << value;
}

TEST(NumberText, DecimalNumbersParseLikeStrtodInTheCLocale)
{
    // An exponent without digits is not part of the number, so "1e" and "1e+" both read as 1.
    const char* texts[] = {"1.5",      " -2.25x", "+3",    "1e3",   ".5",      "5.",
                           "-0",       "\t\n7",   "12abc", "1e-5",  "-1200.5", "3.4e38",
                           "0.000001", "1e",      "1e+",   "00012", "-.5e1",   "123.400001526"};
    for (const char* text : texts) {
        // No text here stands for -1, so a result left unwritten fails the comparison.
        float value = -1.0f;
        EXPECT_TRUE(parseLeadingNumber(text, value)) << text;
        EXPECT_EQ(value, std::strtof(text, nullptr)) << text;
    }
    // Not a (finite, decimal) number: 0 and false.
    const char* rejected[] = {"",    "abc", "-",         "+-1",  ".",     "e5",
                              "nan", "inf", "-infinity", "1e39", "1e999", "\xFE"};
    for (const char* text : rejected) {
        float value = -1.0f;
        EXPECT_FALSE(parseLeadingNumber(text, value)) << text;
        EXPECT_EQ(value, 0.0f) << text;
    }
    std::mt19937 random(3);
    // Nine significant digits are enough to identify a float, so the twelve of formatGeneral12
    // must bring back the exact value.
    for (int i = 0; i < 20000; ++i) {
        const float value = randomFiniteFloat(random);
        float back = 0.0f;
        ASSERT_TRUE(parseLeadingNumber(formatGeneral12(value), back));
        ASSERT_EQ(back, value);
    }
}

TEST(NumberText, IntegersParseAsTheirLeadingDigits)
{
    // Reading stops at the first character that is no decimal digit: "7.9" gives 7 and "0x10"
    // gives 0.
    const char* texts[] = {"7.9", "-12",        "+5",          "  42 apples", "0",
                           "-0",  "2147483647", "-2147483648", "0x10",        "007"};
    for (const char* text : texts) {
        int32_t value = -1;
        EXPECT_TRUE(parseLeadingInteger(text, value)) << text;
        EXPECT_EQ(value, std::strtol(text, nullptr, 10)) << text;
    }
    // Expected values are written out because long may have 64 bits, where strtol would return
    // 2147483648 instead of stopping at INT32_MAX. Saturating still counts as success.
    const std::pair<const char*, int32_t> saturated[] = {{"2147483648", INT32_MAX},
                                                         {"99999999999999999999999", INT32_MAX},
                                                         {"-2147483649", INT32_MIN}};
    for (const auto& [text, expected] : saturated) {
        int32_t value = 0;
        EXPECT_TRUE(parseLeadingInteger(text, value));
        EXPECT_EQ(value, expected) << text;
    }
    for (const char* text : {"", "x1", "-", "+", " ", ".5", "--1"}) {
        int32_t value = -1;
        EXPECT_FALSE(parseLeadingInteger(text, value)) << text;
        EXPECT_EQ(value, 0) << text;
    }
}

namespace {

// Replaces only the decimal point; digit grouping stays that of "C". The std::locale that receives
// it owns it and deletes it.
struct CommaPunctuation : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

// Builds a locale whose only difference from "C" is a ',' decimal point (no such locale is
// installed on the build machines) and makes it the process locale for the test's duration.
class CommaLocale {
  public:
    CommaLocale()
    {
#if !defined(_WIN32) // glibc's localedef builds the locale; elsewhere the tests skip
        // The random suffix keeps test processes running side by side out of each other's folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("comma-locale-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(folder_ / "out");
        std::ofstream(folder_ / "comma") << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep "
                                            "\".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
        const std::string command = "localedef -c -i '" + (folder_ / "comma").string() +
                                    "' -f ANSI_X3.4-1968 '" +
                                    (folder_ / "out" / "comma_TEST").string() + "' >/dev/null 2>&1";
        // Only a failure to start the command ends the attempt here. The exit status is not
        // examined; whether a usable locale came out shows in setlocale below.
        if (std::system(command.c_str()) == -1)
            return;
        // glibc looks for locales in LOCPATH, so it has to be set before setlocale.
        setenv("LOCPATH", (folder_ / "out").c_str(), 1);
        if (std::setlocale(LC_ALL, "comma_TEST") == nullptr)
            return;
        // The C++ side gets its comma from a facet: a named std::locale would leak glibc's
        // locale path under the leak checker.
        std::locale::global(std::locale(std::locale::classic(), new CommaPunctuation));
        // A stream takes the global locale when it is constructed, so this one must come after the
        // switch.
        std::ostringstream stream;
        stream << 0.5;
        // Both the C and the C++ side must really print a comma, otherwise the test would pass
        // without proving anything.
        active_ = printed("%.1f", 0.5) == "0,5" && stream.str() == "0,5";
#endif
    }

    // Also runs after a constructor that gave up early, so each step has to work when little or
    // nothing was set up.
    ~CommaLocale()
    {
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
#if !defined(_WIN32)
        unsetenv("LOCPATH");
#endif
        // The overload with an error code does not throw on file system errors, which would end
        // the program in a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    bool active() const
    {
        return active_;
    }

  private:
    std::filesystem::path folder_;
    bool active_ = false;
};

} // namespace

TEST(NumberText, CommaDecimalLocaleChangesNothing)
{
    // Declared first so that it outlives everything below and the whole test runs under the comma.
    CommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "localedef could not build a comma-decimal locale here";

    EXPECT_EQ(formatGeneral12(123.4f), "123.400001526");
    EXPECT_EQ(formatFixed6(-2400.0f), "-2400.000000");
    float value = 0.0f;
    // A parser that follows the locale would stop at the point and give -1200.
    EXPECT_TRUE(parseLeadingNumber("-1200.5", value));
    EXPECT_EQ(value, -1200.5f);

    kit::PluginDriver driver(&tiny::create, 44100.0, 512);
    driver.setParameterValue(tiny::kPitch, 123.4f);
    StateStore states(driver);
    const std::string chunk = buildStateChunk(states, driver);
    // Tokens in the chunk end in a zero byte, so the search text is joined as std::string; a C
    // string would end at the first zero.
    EXPECT_NE(chunk.find(std::string("pitch") + '\0' + "123.400001526" + '\0'), std::string::npos);

    ParameterList list(driver);
    EXPECT_EQ(list.valueText(ParameterList::idOfPluginIndex(tiny::kPitch), 0.5f), "0.500000");
}
