/*
 * Converts stored sample bytes of uncompressed sound to floats. Describe builds each row of a
 * constant table, pairing a code with a loop that gathers a sample's bytes in LoadBits and scales
 * them in ToFloat. FindPcmFormat hands out a pointer into that table.
 */
#include "Src/native/tracks/PcmFormats.h"

#include <algorithm>
#include <bit>

namespace {

using enum AudioSampleType;

enum class Coding
{
    Unsigned,
    Signed,
    Float
};

template <size_t kBytes, std::endian kOrder>
uint64_t LoadBits(const uint8_t* source)
{
    // Bytes are folded in from the most significant down, so little-endian input is walked from
    // its end: 01 02 gives 0x0201.
    uint64_t bits = 0;
#pragma GCC unroll 8
    for (size_t index = 0; index < kBytes; ++index) {
        bits = bits << 8 | source[kOrder == std::endian::big ? index : kBytes - 1 - index];
    }
    return bits;
}

template <Coding kCoding, size_t kBytes>
float ToFloat(uint64_t bits)
{
    if constexpr (kCoding == Coding::Float && kBytes == sizeof(double)) {
        return float(std::bit_cast<double>(bits));
    } else if constexpr (kCoding == Coding::Float) {
        return std::bit_cast<float>(uint32_t(bits));
    } else {
        // The sample is moved to the top of 32 bits, so one scale serves all integer widths.
        // Unsigned sound has its midpoint taken off first: byte 0x80 becomes 0.0, while 0x00 wraps
        // to the lowest integer and becomes -1.0.
        constexpr uint32_t kSilence = kCoding == Coding::Unsigned ? 1u << 31 : 0;
        return float(int32_t(uint32_t(bits << (32 - 8 * kBytes)) - kSilence)) * 0x1p-31f;
    }
}

template <Coding kCoding, size_t kBytes, std::endian kOrder = std::endian::big>
constexpr PcmFormat Describe(const char (&code)[5], AudioSampleType sampleType)
{
    return {MakeFourCC(code), sampleType, kBytes,
            [](const uint8_t* source, size_t stride, float* output, size_t count) {
                // The stride counts source bytes, whereas the output is packed without gaps.
                for (size_t index = 0; index < count; ++index) {
                    output[index] =
                        ToFloat<kCoding, kBytes>(LoadBits<kBytes, kOrder>(source + index * stride));
                }
            }};
}

constexpr auto kLittle = std::endian::little;

constexpr PcmFormat kFormats[] = {
    Describe<Coding::Unsigned, 1>("raw ", UInt8),
    Describe<Coding::Signed, 1>("twos", Int8),
    Describe<Coding::Signed, 2, kLittle>("16le", Int16),
    Describe<Coding::Signed, 2>("16be", Int16BigEndian),
    Describe<Coding::Signed, 3, kLittle>("42ni", Int24),
    Describe<Coding::Signed, 3>("in24", Int24BigEndian),
    Describe<Coding::Signed, 4, kLittle>("23ni", Int32),
    Describe<Coding::Signed, 4>("in32", Int32BigEndian),
    Describe<Coding::Float, 4, kLittle>("23lf", Float32),
    Describe<Coding::Float, 4>("fl32", Float32),
    Describe<Coding::Float, 8, kLittle>("46lf", Float64),
    Describe<Coding::Float, 8>("fl64", Float64),
};

} // namespace

const PcmFormat* FindPcmFormat(FourCC code)
{
    // The table is static, so callers may keep the pointer.
    const PcmFormat* found = std::ranges::find(kFormats, code, &PcmFormat::code);
    return found != std::end(kFormats) ? found : nullptr;
}
