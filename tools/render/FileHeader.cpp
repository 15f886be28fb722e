/*
 * Takes the sample rate and frame count straight from a WAV or AIFF header. The first 12 bytes
 * choose the format, then walkChunks hands each chunk to that format's callback until the callback
 * returns false or a chunk header can't be read in full. Reads go through pread at explicit
 * offsets, and a failed one leaves the facts it would have given unset.
 */
#include "tools/render/FileHeader.h"

#include <cmath>
#include <cstring>
#include <unistd.h>

namespace glimmerhorn::render {

namespace {

// A short read counts as failure, which is how walkChunks notices the end of the file.
bool readAt(int fd, uint64_t offset, unsigned char* data, size_t size)
{
    return pread(fd, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

uint32_t little32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint32_t big32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

// AIFF keeps its sample rate as an 80-bit extended float.
double extended80(const unsigned char* p)
{
    // The exponent is biased by 16383, and the mantissa has an explicit integer bit above 63
    // fraction bits. For 44100 the exponent is 16398 and the mantissa 44100 × 2^48, so ldexp
    // scales by 2^-48.
    const int exponent = (p[0] & 0x7f) << 8 | p[1];
    uint64_t mantissa = 0;
    for (int i = 2; i < 10; ++i)
        mantissa = mantissa << 8 | p[i];
    const double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    return (p[0] & 0x80) != 0 ? -value : value;
}

// Chunks follow a 12-byte file header, each an id, a size and the size's bytes padded to even.
template <typename OnChunk> void walkChunks(int fd, bool bigEndian, OnChunk onChunk)
{
    uint64_t offset = 12;
    unsigned char chunk[8];
    while (readAt(fd, offset, chunk, sizeof(chunk))) {
        const uint32_t size = bigEndian ? big32(chunk + 4) : little32(chunk + 4);
        if (!onChunk(chunk, size, offset + 8))
            return;
        // The sum is 64-bit, so a size near 4 GiB can't wrap the offset back. A chunk of 5 bytes
        // at offset 12 puts the next one at 26: 8 for its header, 5 of data, 1 of padding.
        offset += 8 + static_cast<uint64_t>(size) + (size & 1);
    }
}

// The frame count needs the block size from "fmt ", so a "data" chunk that comes first leaves
// frames unset.
HeaderFacts wavFacts(int fd)
{
    HeaderFacts facts;
    uint32_t blockAlign = 0;
    walkChunks(fd, false, [&](const unsigned char* id, uint32_t size, uint64_t body) {
        if (std::memcmp(id, "fmt ", 4) == 0) {
            unsigned char format[14];
            if (size < sizeof(format) || !readAt(fd, body, format, sizeof(format)))
                return false;
            facts.sampleRate = little32(format + 4);
            // Bytes per frame over all channels: 16-bit stereo gives 4, so 1000 data bytes make
            // 250 frames.
            blockAlign = static_cast<uint32_t>(format[12] | format[13] << 8);
            return true;
        }
        if (std::memcmp(id, "data", 4) == 0) {
            // Streamed writers leave 0 or all ones here until they know the length.
            if (blockAlign > 0 && size != 0 && size != 0xffffffffu)
                facts.frames = size / blockAlign;
            // Ends the walk even without a usable size, since a placeholder length would lead to a
            // meaningless offset.
            return false;
        }
        return true;
    });
    return facts;
}

// One COMM chunk holds both facts, with the frame count at byte 2 and the rate at byte 8. The walk
// stops there even if the chunk is too short, leaving both unset.
HeaderFacts aiffFacts(int fd)
{
    HeaderFacts facts;
    walkChunks(fd, true, [&](const unsigned char* id, uint32_t size, uint64_t body) {
        if (std::memcmp(id, "COMM", 4) != 0)
            return true;
        unsigned char common[18];
        if (size >= sizeof(common) && readAt(fd, body, common, sizeof(common))) {
            facts.frames = big32(common + 2);
            facts.sampleRate = extended80(common + 8);
        }
        return false;
    });
    return facts;
}

} // namespace

HeaderFacts readHeaderFacts(int fd)
{
    unsigned char start[12];
    if (!readAt(fd, 0, start, sizeof(start)))
        return {};
    if (std::memcmp(start, "RIFF", 4) == 0 && std::memcmp(start + 8, "WAVE", 4) == 0)
        return wavFacts(fd);
    if (std::memcmp(start, "FORM", 4) == 0 &&
        (std::memcmp(start + 8, "AIFF", 4) == 0 || std::memcmp(start + 8, "AIFC", 4) == 0))
        return aiffFacts(fd);
    return {};
}

} // namespace glimmerhorn::render
