/*
 * Converts numbers to text and back with std::to_chars and std::from_chars, which ignore the
 * process locale. The two float formatters share formatDouble, and the two parsers share
 * skipBlanksAndSign before reading digits. Out of range input is treated differently:
 * parseLeadingNumber refuses it, while parseLeadingInteger and roundToInt32 saturate.
 */
#include "kit/vst3/state/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kit::vst3 {

namespace {

// Skips leading blanks and one sign; returns whether the sign was '-'.
bool skipBlanksAndSign(const char*& p, const char* end)
{
    while (p != end && isBlank(*p))
        ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    return negative;
}

std::string formatDouble(double value, std::chars_format format, int precision)
{
    // Large enough for "%f" of any float (39 integer digits) and any "%.12g".
    char buffer[64];
    // to_chars writes no terminating zero; result.ptr marks the end of the text. The longest fixed
    // output of a float is 47 characters: sign, 39 digits, point and six decimals.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    if (result.ec != std::errc())
        return "0";
    return std::string(buffer, result.ptr);
}

} // namespace

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The result points into the caller's characters and is valid only as long as they are.
std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string formatInteger(int64_t value)
{
    // The longest value, -9223372036854775808, takes 20 characters.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string formatGeneral12(float value)
{
    return formatDouble(static_cast<double>(value), std::chars_format::general, 12);
}

std::string formatFixed6(float value)
{
    return formatDouble(static_cast<double>(value), std::chars_format::fixed, 6);
}

int32_t roundToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    // The limits are tested before the cast, because converting a double outside the int32 range
    // is undefined. 3e9 gives 2147483647.
    if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(rounded);
}

bool parseLeadingNumber(std::string_view text, float& value)
{
    value = 0.0f;
    const char* p = text.data();
    const char* end = p + text.size();
    const bool negative = skipBlanksAndSign(p, end);
    // from_chars takes no sign of its own here: "+-1" is not a number.
    if (p == end || *p == '+' || *p == '-')
        return false;
    double parsed = 0.0;
    const auto result = std::from_chars(p, end, parsed, std::chars_format::general);
    // from_chars also accepts "inf" and "nan", which are refused here.
    if (result.ec != std::errc() || !std::isfinite(parsed))
        return false;
    // Tested while still a double: "1e39" fits a double but not a float.
    if (std::fabs(parsed) > static_cast<double>(std::numeric_limits<float>::max()))
        return false;
    value = static_cast<float>(negative ? -parsed : parsed);
    return true;
}

bool parseLeadingInteger(std::string_view text, int32_t& value)
{
    value = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    const bool negative = skipBlanksAndSign(p, end);
    if (p == end || *p < '0' || *p > '9')
        return false;
    // 2147483648 is the magnitude of the lowest int32, one more than the highest value has.
    constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    // Digits past the limit are skipped without being added, so the magnitude cannot overflow
    // however long the text is. "-99999999999" stops growing at 9999999999, is cut to 2147483648
    // and gives -2147483648; without the sign it gives 2147483647.
    for (; p != end && *p >= '0' && *p <= '9'; ++p)
        if (magnitude < limit)
            magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > limit)
        magnitude = limit;
    int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<int32_t>::max())
        signedValue = std::numeric_limits<int32_t>::max();
    value = static_cast<int32_t>(signedValue);
    return true;
}

} // namespace kit::vst3
