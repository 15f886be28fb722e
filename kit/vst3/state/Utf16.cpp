/*
 * Converts text between UTF-8 and UTF-16 and copies it into fixed arrays, replacing malformed
 * input instead of failing.
 */
#include "kit/vst3/state/Utf16.h"

#include "kit/Utf8.h"

#include <cstdint>

namespace kit::vst3 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point starting at text[pos] and advances pos past it.
char32_t decodeUtf8(std::string_view text, size_t& pos)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(pos);
    size_t length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07u;
    } else {
        ++pos;
        return kReplacement;
    }
    // Only the lead byte is skipped here and below, so decoding resumes at the next byte: E2 41
    // gives U+FFFD and then "A".
    if (pos + length > text.size()) {
        ++pos;
        return kReplacement;
    }
    for (size_t i = 1; i < length; ++i) {
        const uint8_t next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        cp = (cp << 6) | (next & 0x3Fu);
    }
    pos += length;
    // Smallest code point for each length, which rejects overlong forms: C0 80 decodes to 0, below
    // 0x80, and becomes a single U+FFFD.
    static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return kReplacement;
    return cp;
}

} // namespace

void copyToUtf16(std::string_view utf8, char16_t* dst, size_t capacity)
{
    if (dst == nullptr || capacity == 0)
        return;
    size_t used = 0;
    for (size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = decodeUtf8(utf8, pos);
        const size_t units = cp >= 0x10000 ? 2 : 1;
        // One unit is kept for the terminator. With capacity 3, "A" followed by U+1F600 needs 1 +
        // 2 units where 2 are free, so just "A" is written.
        if (used + units > capacity - 1)
            break;
        if (units == 2) {
            // U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and lower ten bits 0x200 give
            // DE00.
            const char32_t v = cp - 0x10000;
            dst[used++] = static_cast<char16_t>(0xD800 + (v >> 10));
            dst[used++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            dst[used++] = static_cast<char16_t>(cp);
        }
    }
    dst[used] = u'\0';
}

void copyToChars(std::string_view text, char* dst, size_t capacity)
{
    if (dst == nullptr || capacity == 0)
        return;
    // Counts bytes, not characters, so a cut can fall inside a multi-byte UTF-8 sequence.
    const size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    for (size_t i = 0; i < n; ++i)
        dst[i] = text[i];
    dst[n] = '\0';
}

std::string toUtf8(const char16_t* src, size_t maxUnits)
{
    std::string out;
    if (src == nullptr)
        return out;
    // The limit is tested before the unit is read, so an array without a terminator is not
    // overrun.
    for (size_t i = 0; i < maxUnits && src[i] != u'\0'; ++i) {
        const char16_t unit = src[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < maxUnits && src[i + 1] >= 0xDC00 &&
            src[i + 1] <= 0xDFFF) {
            const char32_t high = unit - 0xD800u;
            const char32_t low = src[i + 1] - 0xDC00u;
            kit::appendUtf8(out, 0x10000 + (high << 10) + low);
            // Skips the low half, which was used up with the high one.
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            kit::appendUtf8(out, kReplacement);
        } else {
            kit::appendUtf8(out, unit);
        }
    }
    return out;
}

} // namespace kit::vst3
