/*
 * Makes identifiers and converts them between fields, bytes and text. The byte form is the
 * struct's own little-endian memory, so a bit cast converts either way. Parsing fills the bytes
 * first and then casts them.
 */
#include "platform/core/Guid.h"

#include "platform/core/Text.h"

#include <bit>
#include <charconv>
#include <fmt/format.h>
#include <random>

namespace vodurav::utility {

Guid Guid::CreateUnique()
{
    thread_local std::random_device random;
    auto guid =
        std::bit_cast<Guid>(std::array<uint32_t, 4>{random(), random(), random(), random()});
    // The version and variant marks of a random identifier (RFC 4122).
    guid.data3 = uint16_t((guid.data3 & 0x0FFF) | 0x4000);
    // Keeps the low six bits and sets the top two to 10: 0xFF becomes 0xBF.
    guid.data4[0] = uint8_t((guid.data4[0] & 0x3F) | 0x80);
    return guid;
}

std::optional<Guid> Guid::StringToGUID(std::string_view text)
{
    // Where the two digits of each byte of the byte form stand.
    static constexpr uint8_t kPositions[] = {6,  4,  2,  0,  11, 9,  16, 14,
                                             19, 21, 24, 26, 28, 30, 32, 34};

    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-') {
        return std::nullopt;
    }
    Bytes bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Text beginning "00112233" gives 0x33 as byte 0, from characters 6 and 7, so that data1
        // becomes 0x00112233.
        const char* digits = text.data() + kPositions[i];
        // Parsing stops at the first character that is no hex digit, so "4g" ends one short and is
        // refused.
        if (std::from_chars(digits, digits + 2, bytes[i], 16).ptr != digits + 2) {
            return std::nullopt;
        }
    }
    return FromBytes(bytes);
}

Guid Guid::FromBytes(const Bytes& bytes)
{
    return std::bit_cast<Guid>(bytes);
}

Guid::Bytes Guid::GuidToBytes() const
{
    return std::bit_cast<Bytes>(*this);
}

std::string Guid::AsUTF8String() const
{
    const auto node = data4.begin() + 2;
    return fmt::format("{:08x}-{:04x}-{:04x}-{:02x}-{:02x}", data1, data2, data3,
                       fmt::join(data4.begin(), node, ""), fmt::join(node, data4.end(), ""));
}

std::u16string Guid::AsString() const
{
    return UTF8to16(AsUTF8String());
}

std::strong_ordering Guid::operator<=>(const Guid& other) const
{
    using Halves = std::array<int64_t, 2>;
    // Byte 7 weighs most in the first half, and a value of 0x80 or more there sorts before zero.
    return std::bit_cast<Halves>(*this) <=> std::bit_cast<Halves>(other);
}

} // namespace vodurav::utility
