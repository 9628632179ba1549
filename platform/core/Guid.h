// 16-byte identifiers.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vodurav::utility {

struct Guid
{
    using Bytes = std::array<uint8_t, 16>;

    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    std::array<uint8_t, 8> data4{};

    static Guid CreateUnique();
    /// Reads the 36-character form, in either case.
    static std::optional<Guid> StringToGUID(std::string_view text);

    /// The byte form has its first three fields little-endian.
    static Guid FromBytes(const Bytes& bytes);
    Bytes GuidToBytes() const;

    /// 36 lower-case characters in groups of 8, 4, 4, 4 and 12.
    std::string AsUTF8String() const;
    std::u16string AsString() const;

    bool operator==(const Guid&) const = default;
    /// Orders the byte form as two signed 64-bit halves.
    std::strong_ordering operator<=>(const Guid& other) const;
};

} // namespace vodurav::utility
