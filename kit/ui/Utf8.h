// Typed text for the editor's character events: one code point as UTF-8, and which code points
// count as text at all.
#pragma once

#include <cstdint>

namespace kit::ui {

// UTF-8 of a code point into out (at least 5 bytes, NUL-terminated); the byte count.
int encodeUtf8(uint32_t c, char* out);

// A character that is text: no control character, no surrogate half.
inline bool isTextCharacter(uint32_t c)
{
    return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) && !(c >= 0xD800 && c < 0xE000) &&
           c <= 0x10FFFF;
}

} // namespace kit::ui
