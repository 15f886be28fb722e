// Text conversion at the interface boundary: the plug-in side is UTF-8, hosts see UTF-16
// (char16_t, never wchar_t, which is 4 bytes on Linux) or 8-bit ASCII in fixed arrays.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kit::vst3 {

// Writes UTF-8 text as NUL-terminated UTF-16 into dst[capacity], cutting at a code point
// boundary (a surrogate pair is never split). Invalid UTF-8 bytes become U+FFFD.
void copyToUtf16(std::string_view utf8, char16_t* dst, size_t capacity);

// Writes 8-bit text, NUL-terminated, into dst[capacity], cut to capacity - 1 bytes.
void copyToChars(std::string_view text, char* dst, size_t capacity);

// Reads NUL-terminated UTF-16 (at most maxUnits units) as UTF-8. Unpaired surrogates
// become U+FFFD.
std::string toUtf8(const char16_t* src, size_t maxUnits);

} // namespace kit::vst3
