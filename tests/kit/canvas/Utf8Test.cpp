// UTF-8 as every canvas decodes it: each malformed sequence is one U+FFFD, the decoder moves
// on at the byte that broke a sequence, and it never reads at or past the end it is given.
#include "kit/canvas/TextLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using kit::canvas::nextCodePoint;
constexpr uint32_t kBad = kit::canvas::kReplacementCharacter;

// The text in a heap block of exactly its size, so that a read past the end is a fault the
// address sanitizer reports.
std::vector<uint32_t> decode(const std::string& text)
{
    std::vector<unsigned char> bytes(text.begin(), text.end());
    std::vector<uint32_t> codePoints;
    const unsigned char* p = bytes.data();
    const unsigned char* end = p + bytes.size();
    while (p < end) {
        const unsigned char* before = p;
        codePoints.push_back(nextCodePoint(p, end));
        EXPECT_GT(p, before) << "no progress";
        EXPECT_LE(p, end) << "moved past the end";
    }
    return codePoints;
}

struct Case {
    const char* what;
    std::string bytes;
    std::vector<uint32_t> codePoints;
};

TEST(Utf8, DecodesEveryLengthUpToItsLimits)
{
    const Case cases[] = {
        {"one byte", "A\x7F", {0x41, 0x7F}},
        {"two bytes", "\xC2\x80\xDF\xBF", {0x80, 0x7FF}},
        {"three bytes", "\xE0\xA0\x80\xEF\xBF\xBF", {0x800, 0xFFFF}},
        {"around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", {0xD7FF, 0xE000}},
        {"four bytes", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", {0x10000, 0x10FFFF}},
        {"a NUL inside the text", std::string("a\0b", 3), {0x61, 0x00, 0x62}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode(c.bytes), c.codePoints);
    }
}

TEST(Utf8, EachMalformedSequenceIsOneReplacement)
{
    const Case cases[] = {
        {"lone continuation bytes", "\x80\xBF\x41", {kBad, kBad, 0x41}},
        {"overlong two bytes", "\xC0\x80\xC1\xBF", {kBad, kBad}},
        {"overlong three bytes", "\xE0\x80\x80\xE0\x9F\xBF", {kBad, kBad}},
        {"overlong four bytes", "\xF0\x80\x80\x80\xF0\x8F\xBF\xBF", {kBad, kBad}},
        {"surrogates", "\xED\xA0\x80\xED\xBF\xBF", {kBad, kBad}},
        {"past U+10FFFF", "\xF4\x90\x80\x80\xF7\xBF\xBF\xBF", {kBad, kBad}},
        {"bytes that start nothing", "\xF8\xFC\xFE\xFF\x41", {kBad, kBad, kBad, kBad, 0x41}},
        // The byte that cuts a sequence short starts the next character.
        {"cut by a letter", "\xE2\x82\x41", {kBad, 0x41}},
        {"cut by a lead byte", "\xE2\xC3\xA9", {kBad, 0xE9}},
        {"cut by another cut sequence", "\xF0\x9F\xE2\x82", {kBad, kBad}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode(c.bytes), c.codePoints);
    }
}

// A sequence that runs into the end: one replacement, and the end is where decoding stops
// even when the bytes after it would have completed the sequence.
TEST(Utf8, StopsAtTheEnd)
{
    for (const char* text : {"\xC3", "\xE2\x82", "\xF0\x9F\x98", "a\xF0"}) {
        SCOPED_TRACE(::testing::PrintToString(text));
        const std::vector<uint32_t> got = decode(text);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), kBad);
    }
    const std::string euro = "\xE2\x82\xAC";
    const auto* p = reinterpret_cast<const unsigned char*>(euro.data());
    const unsigned char* end = p + 2;
    EXPECT_EQ(nextCodePoint(p, end), kBad);
    EXPECT_EQ(p, end);
}

} // namespace
