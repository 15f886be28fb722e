// Text that crosses the interface: UTF-8 from the plug-in side into hosts' fixed UTF-16 and
// 8-bit arrays, and typed UTF-16 back.
#include "kit/vst3/state/Utf16.h"

#include <gtest/gtest.h>

#include <string>

using kit::vst3::copyToChars;
using kit::vst3::copyToUtf16;
using kit::vst3::toUtf8;

TEST(Utf16, ConvertsCutsAtCodePointsAndAlwaysTerminates)
{
    struct Case {
        const char* utf8;
        size_t capacity;
        std::u16string expected;
    };
    const Case cases[] = {
        {"Mid Pitch", 128, u"Mid Pitch"},
        {"Mid Pitch", 4, u"Mid"},
        {"Tonh\xC3\xB6he", 128, u"Tonh\u00F6he"},
        {"\xE2\x82\xAC 5", 128, u"\u20AC 5"},
        {"a\xF0\x9F\x8E\xB5", 128, u"a\U0001F3B5"}, // a surrogate pair
        {"a\xF0\x9F\x8E\xB5", 3, u"a"},             // the pair does not fit: not split
        {"bad \xFF byte", 128, u"bad \uFFFD byte"},
        {"cut \xE2\x82", 128, u"cut \uFFFD\uFFFD"}, // truncated sequence
        {"", 1, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::u16string buffer(c.capacity + 1, u'#');
        copyToUtf16(c.utf8, buffer.data(), c.capacity);
        EXPECT_EQ(std::u16string(buffer.c_str()), c.expected);
        EXPECT_EQ(buffer[c.capacity], u'#') << "wrote past the array";
    }
}

TEST(Utf16, ReadsHostTextBack)
{
    EXPECT_EQ(toUtf8(u"1/4T", 128), "1/4T");
    EXPECT_EQ(toUtf8(u"Tonh\u00F6he \u20AC", 128), "Tonh\xC3\xB6he \xE2\x82\xAC");
    EXPECT_EQ(toUtf8(u"\U0001F3B5", 128), "\xF0\x9F\x8E\xB5");
    EXPECT_EQ(toUtf8(u"x\xD800y", 128), "x\xEF\xBF\xBDy"); // an unpaired surrogate
    const char16_t unterminated[4] = {u'a', u'b', u'c', u'd'};
    EXPECT_EQ(toUtf8(unterminated, 4), "abcd");
    EXPECT_EQ(toUtf8(nullptr, 4), "");
}

TEST(Utf16, EightBitFieldsAreCutToTheirArrays)
{
    char field[8];
    copyToChars("Quorvane Audio", field, sizeof(field));
    EXPECT_STREQ(field, "Quorvan");
    copyToChars("", field, sizeof(field));
    EXPECT_STREQ(field, "");
}
