// UTF-8 of one code point: the one encoder every part of the kit writes text with.
#pragma once

#include <string>

namespace kit {

// Writes the code point (at most U+10FFFF) into out, which has room for 4 bytes; the byte count.
inline int encodeUtf8(char32_t c, char* out)
{
    int n = 0;
    if (c < 0x80) {
        out[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
        out[n++] = static_cast<char>(0xC0 | (c >> 6));
        out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out[n++] = static_cast<char>(0xE0 | (c >> 12));
        out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out[n++] = static_cast<char>(0xF0 | (c >> 18));
        out[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    return n;
}

inline void appendUtf8(std::string& out, char32_t c)
{
    char bytes[4];
    out.append(bytes, static_cast<size_t>(encodeUtf8(c, bytes)));
}

} // namespace kit
