/*
 * Reads the character map, metrics and kerning straight from the embedded font's tables, and
 * registers the same bytes with GDI+ to get a family for drawing. load() runs once behind
 * builtInFont() and the result is const from then on. The tables are read before the GDI+ session
 * starts, so the measures are there even when the family stays null. Lookups are binary searches,
 * so the character ranges must be in ascending order and the kerning pairs sorted.
 */
#include "kit/gdiplus/BuiltInFont.h"

#include "kit/gdiplus/Session.h"

#include <windows.h>
// GDI+ needs the Windows headers first.
#include <gdiplus.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace kit::gdiplus {

extern const unsigned char kDejaVuSans[];
extern const std::size_t kDejaVuSansSize;

namespace {

// Big-endian reads within the font's bytes; out of range reads give zero, so a damaged
// table yields missing glyphs rather than reads past the end.
struct Reader {
    const unsigned char* data;
    std::size_t size;
    uint32_t u16(std::size_t at) const
    {
        return at + 2 <= size ? uint32_t(data[at]) << 8 | data[at + 1] : 0;
    }
    // The narrowing to 16 bits restores the sign: 0xFE1D becomes -483.
    int32_t s16(std::size_t at) const { return int16_t(uint16_t(u16(at))); }
    uint32_t u32(std::size_t at) const { return at + 4 <= size ? u16(at) << 16 | u16(at + 2) : 0; }
    std::size_t table(const char tag[4]) const
    {
        // The table count sits at byte 4 and 16-byte records start at byte 12, each with its tag
        // first and its offset at +8. Zero can mean "not found" because the file header occupies
        // offset 0.
        const uint32_t count = u16(4);
        for (uint32_t i = 0; i < count; ++i) {
            const std::size_t record = 12 + std::size_t(i) * 16;
            if (record + 16 <= size && std::memcmp(data + record, tag, 4) == 0)
                return u32(record + 8);
        }
        return 0;
    }
};

void readCmap(const Reader& r, BuiltInFont& font)
{
    const std::size_t cmap = r.table("cmap");
    if (!cmap)
        return;
    // The Unicode subtable: full repertoire (format 12) if there is one, else the BMP's.
    std::size_t bmp = 0, full = 0;
    for (uint32_t i = 0, n = r.u16(cmap + 2); i < n; ++i) {
        const std::size_t record = cmap + 4 + std::size_t(i) * 8;
        const uint32_t platform = r.u16(record), encoding = r.u16(record + 2);
        const std::size_t sub = cmap + r.u32(record + 4);
        const uint32_t format = r.u16(sub);
        if (platform == 3 && encoding == 10 && format == 12)
            full = sub;
        else if ((platform == 3 && encoding == 1) || platform == 0) {
            // The first format 4 subtable is kept; later ones do not replace it.
            if (format == 4 && !bmp)
                bmp = sub;
        }
    }
    if (full) {
        // Groups are stored in file order without sorting, so glyphIndex relies on the font
        // listing them in ascending order.
        for (uint32_t i = 0, n = r.u32(full + 12); i < n; ++i) {
            const std::size_t group = full + 16 + std::size_t(i) * 12;
            font.cmap.push_back({r.u32(group), r.u32(group + 4), r.u32(group + 8)});
        }
        return;
    }
    if (!bmp)
        return;
    // The field holds twice the segment count.
    const uint32_t segments = r.u16(bmp + 6) / 2;
    // Four parallel arrays of 16-bit values, with 2 padding bytes after the first. For 3 segments
    // they start at bmp + 14, + 22, + 28 and + 34.
    const std::size_t ends = bmp + 14, starts = ends + 2 * segments + 2,
                      deltas = starts + 2 * segments, offsets = deltas + 2 * segments;
    for (uint32_t s = 0; s < segments; ++s) {
        const uint32_t first = r.u16(starts + 2 * s), last = r.u16(ends + 2 * s);
        const uint32_t delta = r.u16(deltas + 2 * s), offset = r.u16(offsets + 2 * s);
        // 0xFFFF is skipped because it only marks the closing segment.
        for (uint32_t c = first; c <= last && c != 0xFFFF; ++c) {
            uint32_t glyph = 0;
            if (offset == 0) {
                // The sum wraps at 16 bits, so a large delta acts as a negative one: 0x41 + 0xFFE3
                // gives glyph 0x24.
                glyph = (c + delta) & 0xFFFF;
            } else {
                // The offset counts from its own slot in the offsets array, hence the slot's
                // address in the sum. A zero found there means no glyph, so delta is not added.
                glyph = r.u16(offsets + 2 * s + offset + 2 * (c - first));
                if (glyph)
                    glyph = (glyph + delta) & 0xFFFF;
            }
            if (glyph)
                font.cmap.push_back({c, c, glyph});
        }
    }
}

void readMetrics(const Reader& r, BuiltInFont& font)
{
    const std::size_t head = r.table("head"), hhea = r.table("hhea"), hmtx = r.table("hmtx");
    const std::size_t maxp = r.table("maxp");
    // A missing table or a zero value leaves the default in place.
    if (head && r.u16(head + 18))
        font.unitsPerEm = r.u16(head + 18);
    if (hhea) {
        font.ascender = r.s16(hhea + 4);
        font.descender = r.s16(hhea + 6);
    }
    const uint32_t glyphs = maxp ? r.u16(maxp + 4) : 0;
    const uint32_t metrics = hhea ? r.u16(hhea + 34) : 0;
    if (!hmtx || metrics == 0)
        return;
    font.advances.resize(glyphs);
    // Glyphs past the last full record share its advance: with 3 records, glyph 7 reads record 2,
    // at hmtx + 8.
    for (uint32_t g = 0; g < glyphs; ++g)
        font.advances[g] = uint16_t(r.u16(hmtx + 4 * std::min(g, metrics - 1)));
}

void readKerning(const Reader& r, BuiltInFont& font)
{
    // The classic 'kern' table, horizontal pairs (format 0).
    const std::size_t kern = r.table("kern");
    if (!kern || r.u16(kern) != 0)
        return;
    std::size_t sub = kern + 4;
    for (uint32_t t = 0, n = r.u16(kern + 2); t < n; ++t) {
        const uint32_t length = r.u16(sub + 2), coverage = r.u16(sub + 4);
        // The high byte of coverage is the format and the lowest bit marks horizontal kerning.
        if ((coverage >> 8) == 0 && (coverage & 1)) {
            for (uint32_t i = 0, pairs = r.u16(sub + 6); i < pairs; ++i) {
                const std::size_t pair = sub + 14 + std::size_t(i) * 6;
                // Left and right fill the top bits so that plain numeric order is pair order. Left
                // 1, right 2, value -5 packs to 0x000100020000FFFB.
                font.kernPairs.push_back(uint64_t(r.u16(pair)) << 48 |
                                         uint64_t(r.u16(pair + 2)) << 32 | r.u16(pair + 4));
            }
        }
        // Advances past skipped subtables too, so the next one is read from its own start.
        sub += length;
    }
    // kerning() needs this order for its binary search.
    std::sort(font.kernPairs.begin(), font.kernPairs.end());
}

BuiltInFont load()
{
    BuiltInFont font;
    const Reader r{kDejaVuSans, kDejaVuSansSize};
    readCmap(r, font);
    readMetrics(r, font);
    readKerning(r, font);

    using namespace Gdiplus::DllExports;
    if (!startSession())
        return font;
    Gdiplus::GpFontCollection* collection = nullptr;
    if (GdipNewPrivateFontCollection(&collection) != Gdiplus::Ok)
        return font;
    INT count = 0;
    if (GdipPrivateAddMemoryFont(collection, kDejaVuSans, INT(kDejaVuSansSize)) == Gdiplus::Ok &&
        GdipGetFontCollectionFamilyCount(collection, &count) == Gdiplus::Ok && count > 0) {
        INT found = 0;
        GdipGetFontCollectionFamilyList(collection, 1, &font.family, &found);
        // The family counts only if the list call really delivered one.
        if (found != 1)
            font.family = nullptr;
    }
    // The collection stays: its family refers to it for the life of the process.
    return font;
}

} // namespace

uint16_t BuiltInFont::glyphIndex(uint32_t codePoint) const
{
    // Finds the first range that starts after the code point; the one before it is the only range
    // that can hold it. With a range 0x20 to 0x7E starting at glyph 3, 0x41 gives 3 + 0x21 = 36.
    auto it = std::upper_bound(cmap.begin(), cmap.end(), codePoint,
                               [](uint32_t c, const Range& range) { return c < range.first; });
    if (it == cmap.begin())
        return 0;
    --it;
    return codePoint <= it->last ? uint16_t(it->glyph + (codePoint - it->first)) : 0;
}

int BuiltInFont::advance(uint16_t glyph) const
{
    return glyph < advances.size() ? advances[glyph] : 0;
}

int BuiltInFont::kerning(uint16_t left, uint16_t right) const
{
    // The value bits are zero, so the key sorts at or before any entry for this pair, and the
    // search lands on that entry whatever its value.
    const uint64_t key = uint64_t(left) << 48 | uint64_t(right) << 32;
    auto it = std::lower_bound(kernPairs.begin(), kernPairs.end(), key);
    if (it != kernPairs.end() && (*it >> 32) == (key >> 32))
        return int16_t(uint16_t(*it & 0xFFFF));
    return 0;
}

const BuiltInFont& builtInFont()
{
    static const BuiltInFont font = load();
    return font;
}

} // namespace kit::gdiplus
