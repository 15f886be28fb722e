// Everything in the VST 3 binary interface that differs between 64-bit Windows and the other
// platforms lives here and nowhere else: the calling-convention annotation, the result-code
// numbers, the byte order of interface identifiers and how module functions are exported.
// The rest of kit/vst3 is written once for every platform on top of these definitions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Methods of the interfaces carry the platform's COM convention. On x64 the keyword is
// accepted and ignored, but keeping it makes a 32-bit Windows build call correctly too.
#if defined(_WIN32)
#define KIT_VST3_CALL __stdcall
#define KIT_VST3_EXPORT extern "C" __declspec(dllexport)
#else
#define KIT_VST3_CALL
#define KIT_VST3_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace kit::vst3 {

using tresult = int32_t;

// Result codes: COM HRESULTs on Windows, small numbers on the other platforms (where errors are
// positive, so "negative means failure" is wrong: compare with kResultOk).
#if defined(_WIN32)
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
inline constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
#endif

// Sixteen identifier bytes in memory order, as queryInterface and createInstance compare them.
using UidBytes = std::array<uint8_t, 16>;

// The memory layout of an interface identifier declared as four words. Windows stores it as a
// Microsoft GUID (first word and the two halves of the second word little-endian); every other
// platform stores the four words big-endian.
constexpr UidBytes interfaceUid(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4)
{
    UidBytes b{};
#if defined(_WIN32)
    b[0] = static_cast<uint8_t>(l1);
    b[1] = static_cast<uint8_t>(l1 >> 8);
    b[2] = static_cast<uint8_t>(l1 >> 16);
    b[3] = static_cast<uint8_t>(l1 >> 24);
    b[4] = static_cast<uint8_t>(l2 >> 16);
    b[5] = static_cast<uint8_t>(l2 >> 24);
    b[6] = static_cast<uint8_t>(l2);
    b[7] = static_cast<uint8_t>(l2 >> 8);
#else
    b[0] = static_cast<uint8_t>(l1 >> 24);
    b[1] = static_cast<uint8_t>(l1 >> 16);
    b[2] = static_cast<uint8_t>(l1 >> 8);
    b[3] = static_cast<uint8_t>(l1);
    b[4] = static_cast<uint8_t>(l2 >> 24);
    b[5] = static_cast<uint8_t>(l2 >> 16);
    b[6] = static_cast<uint8_t>(l2 >> 8);
    b[7] = static_cast<uint8_t>(l2);
#endif
    for (int i = 0; i < 4; ++i) {
        b[static_cast<std::size_t>(8 + i)] = static_cast<uint8_t>(l3 >> (24 - 8 * i));
        b[static_cast<std::size_t>(12 + i)] = static_cast<uint8_t>(l4 >> (24 - 8 * i));
    }
    return b;
}

} // namespace kit::vst3
