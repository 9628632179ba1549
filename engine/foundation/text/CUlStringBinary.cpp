// Raw bytes as text: hexadecimal, or an "X" followed by the bytes' bits in groups of six, least
// significant first.
#include "engine/foundation/text/CUlString.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {
constexpr std::string_view kHexDigits = "0123456789ABCDEF";
constexpr std::string_view kAlphabet =
    "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr char kPackedMark = 'X';
constexpr uint32_t kGroupBits = 6;
constexpr uint32_t kGroupMask = 63;

using DigitValues = std::array<uint8_t, 256>;

/// The value of each character; one that is no digit counts as 0.
constexpr DigitValues MakeDigitValues(std::string_view digits)
{
    DigitValues values{};
    for (size_t i = 0; i < digits.size(); ++i)
        values[static_cast<uint8_t>(digits[i])] = static_cast<uint8_t>(i);
    return values;
}

constexpr DigitValues kGroupValues = MakeDigitValues(kAlphabet);
constexpr DigitValues kHexValues = MakeDigitValues(kHexDigits);

uint8_t HexValue(char c)
{
    return kHexValues[static_cast<uint8_t>(ToAsciiUpper(c))];
}

bool IsHexDigit(char c)
{
    return c == '0' || HexValue(c) != 0;
}

/// The two digits of each byte, high first.
constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
    std::array<std::array<char, 2>, 256> pairs{};
    for (size_t byte = 0; byte < pairs.size(); ++byte)
        pairs[byte] = {kHexDigits[byte >> 4], kHexDigits[byte & 15]};
    return pairs;
}();

void WriteHex(std::span<const uint8_t> bytes, char* digits)
{
    for (uint8_t byte : bytes) {
        std::memcpy(digits, kHexPairs[byte].data(), 2);
        digits += 2;
    }
}

std::string EncodeHex(std::span<const uint8_t> bytes)
{
    std::string text(2 * bytes.size(), '\0');
    WriteHex(bytes, text.data());
    return text;
}

std::string EncodePacked(std::span<const uint8_t> bytes)
{
    std::string text(1, kPackedMark);
    uint32_t bits = 0;
    uint32_t bitCount = 0;
    for (uint8_t byte : bytes) {
        bits |= uint32_t(byte) << bitCount;
        for (bitCount += 8; bitCount >= kGroupBits; bitCount -= kGroupBits, bits >>= kGroupBits)
            text += kAlphabet[bits & kGroupMask];
    }
    if (bitCount > 0)
        text += kAlphabet[bits];
    return text;
}

void DecodePacked(const char* groups, std::span<uint8_t> bytes)
{
    uint32_t bits = 0;
    uint32_t bitCount = 0;
    for (uint8_t& byte : bytes) {
        for (; bitCount < 8; bitCount += kGroupBits)
            bits |= uint32_t(kGroupValues[static_cast<uint8_t>(*groups++)]) << bitCount;
        byte = static_cast<uint8_t>(bits);
        bits >>= 8;
        bitCount -= 8;
    }
}

void DecodeHex(const char* digits, std::span<uint8_t> bytes)
{
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(HexValue(digits[0]) << 4 | HexValue(digits[1]));
        digits += 2;
    }
}
} // namespace

uint32_t CUlString::EncodeBinaryText(const void* bytes, uint32_t count, bool hex)
{
    const std::span source(static_cast<const uint8_t*>(bytes), count);
    mBuffer = hex ? EncodeHex(source) : EncodePacked(source);
    mStart = 0;
    return GetLength();
}

void CUlString::AppendHexText(std::span<const uint8_t> bytes)
{
    // Through a small block, since growing the text first would write every byte twice.
    constexpr size_t kBlockBytes = 2048;
    char digits[2 * kBlockBytes];
    for (size_t done = 0; done < bytes.size(); done += kBlockBytes) {
        const auto block = bytes.subspan(done, std::min(kBlockBytes, bytes.size() - done));
        WriteHex(block, digits);
        mBuffer.append(digits, 2 * block.size());
    }
}

uint32_t CUlString::GetBinaryTextSize() const
{
    return GetBinaryTextSize(View());
}

bool CUlString::DecodeBinaryText(void* bytes, uint32_t size) const
{
    return DecodeBinaryText(View(), bytes, size);
}

uint32_t CUlString::GetBinaryTextSize(std::string_view text)
{
    if (!text.empty() && text.front() == kPackedMark) {
        const uint64_t groups = text.size() - 1;
        const bool endsInUselessGroup = groups % 4 == 1;
        return endsInUselessGroup ? 0 : static_cast<uint32_t>(groups * kGroupBits / 8);
    }
    const bool isHex = text.size() % 2 == 0 && std::ranges::all_of(text, IsHexDigit);
    return isHex ? static_cast<uint32_t>(text.size() / 2) : 0;
}

bool CUlString::DecodeBinaryText(std::string_view text, void* bytes, uint32_t size)
{
    const uint32_t count = GetBinaryTextSize(text);
    if (count == 0 || count > size)
        return false;
    const std::span target(static_cast<uint8_t*>(bytes), count);
    if (text.front() == kPackedMark)
        DecodePacked(text.data() + 1, target);
    else
        DecodeHex(text.data(), target);
    return true;
}
