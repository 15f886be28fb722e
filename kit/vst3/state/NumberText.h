// Numbers as text, always with a '.' decimal point whatever the process locale: state chunks
// and value texts must read back the same on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kit::vst3 {

// printf("%d") of an integer.
std::string formatInteger(int64_t value);
// printf("%.12g") of the float widened to double ("123.400001526" for 123.4f).
std::string formatGeneral12(float value);
// printf("%f"): six decimals ("-2400.000000").
std::string formatFixed6(float value);

// The blanks strtod skips in the "C" locale: space, \t, \n, \v, \f and \r.
bool isBlank(char c);
// The text without leading and trailing blanks.
std::string_view trimBlanks(std::string_view text);

// Rounds halves away from zero and saturates to the int32 range; NaN gives 0.
int32_t roundToInt32(double value);

// Parses a leading decimal number the way strtod does in the "C" locale (leading blanks, a
// sign, digits with an optional '.' and exponent); trailing text is ignored. Returns false
// when no number leads the text or it is not a finite float; `value` is then 0.
bool parseLeadingNumber(std::string_view text, float& value);
// Parses a leading decimal integer the way strtol does (leading blanks, a sign, digits);
// "7.9" gives 7. Saturates to the int32 range. Returns false, with `value` 0, without digits.
bool parseLeadingInteger(std::string_view text, int32_t& value);

} // namespace kit::vst3
