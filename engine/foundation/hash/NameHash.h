// The engine's name hash, usable at compile time: `case NameHash("Gamma"):`.
#pragma once

#include "engine/foundation/text/Ascii.h"

#include <array>
#include <cstdint>

inline constexpr uint32_t kCRC32Start = 0xFFFFFFFF;

inline constexpr std::array<uint32_t, 256> kCRC32Table = [] {
    constexpr uint32_t kReflectedPolynomial = 0xEDB88320;
    std::array<uint32_t, 256> table{};
    for (uint32_t byte = 0; byte < table.size(); ++byte) {
        uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (crc & 1 ? kReflectedPolynomial : 0);
        table[byte] = crc;
    }
    return table;
}();

constexpr uint32_t StepCRC32(uint32_t crc, uint8_t byte)
{
    return kCRC32Table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

/// The CRC-32 register over a name, upper-cased unless case matters.
constexpr uint32_t NameHash(std::string_view name, bool ignoreCase = true)
{
    uint32_t crc = kCRC32Start;
    for (char c : name)
        crc = StepCRC32(crc, static_cast<uint8_t>(ignoreCase ? ToAsciiUpper(c) : c));
    // No final inversion: stored files are ordered by this value.
    return crc;
}

/// For a static_assert over an array that is searched by hash alone. `getName` gives a row's name.
template <class Rows, class GetName>
constexpr bool NameHashesDiffer(const Rows& rows, GetName getName)
{
    std::array<uint32_t, sizeof(rows) / sizeof(rows[0])> hashes{};
    for (size_t i = 0; i < hashes.size(); ++i) {
        hashes[i] = NameHash(getName(rows[i]));
        for (size_t earlier = 0; earlier < i; ++earlier)
            if (hashes[earlier] == hashes[i])
                return false;
    }
    return true;
}
