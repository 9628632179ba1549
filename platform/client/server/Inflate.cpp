#include "platform/client/server/Inflate.h"

#include <array>
#include <cstdint>
#include <span>

namespace LobrinServer {
namespace {

constexpr int kLongestCode = 15;
constexpr size_t kLiteralCodes = 288; // of which 286 may occur
constexpr size_t kDistanceCodes = 32; // of which 30 may occur
constexpr int kEndOfBlock = 256;

// Of the length codes 257 to 285, and of the distance codes: the least value, and how many extra
// bits add to it.
constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                  15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                    4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                    9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the lengths of the code-length code.
constexpr std::array<uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

/// Reads bits from the least significant of each byte on, as deflate packs them.
class BitReader
{
public:
    explicit BitReader(std::string_view bytes) : mBytes(bytes) {}

    /// `count` bits, the first read the least significant; false once the bytes run out.
    bool Read(int count, uint32_t& value)
    {
        value = 0;
        for (int bit = 0; bit < count; ++bit) {
            if (mAt >= mBytes.size()) {
                return false;
            }
            value |= uint32_t((uint8_t(mBytes[mAt]) >> mBit) & 1) << bit;
            if (++mBit == 8) {
                mBit = 0;
                ++mAt;
            }
        }
        return true;
    }
    /// Skips to the next whole byte.
    void Align()
    {
        if (mBit != 0) {
            mBit = 0;
            ++mAt;
        }
    }
    size_t ByteAt() const { return mAt; }
    void SkipBytes(size_t count) { mAt += count; }
    std::string_view Bytes() const { return mBytes; }

private:
    std::string_view mBytes;
    size_t mAt = 0;
    int mBit = 0;
};

/// A canonical Huffman code: how many codes have each length, and the symbols in the order of
/// their codes.
struct Code
{
    std::array<uint16_t, kLongestCode + 1> counts{};
    std::array<uint16_t, kLiteralCodes> symbols{};

    /// False where the lengths give more codes than their bits can hold, or fewer: a code that
    /// leaves some of them unused is taken only where it is one code of one bit, and never for the
    /// code of the code lengths, as zlib takes them. No code at all is taken, and fails once used.
    bool Build(std::span<const uint8_t> lengths, bool isOfCodeLengths = false)
    {
        counts.fill(0);
        for (const uint8_t length : lengths) {
            ++counts[length];
        }
        counts[0] = 0;
        int left = 1;
        int longest = 0;
        for (int length = 1; length <= kLongestCode; ++length) {
            left = left * 2 - counts[length];
            if (left < 0) {
                return false;
            }
            longest = counts[length] != 0 ? length : longest;
        }
        if (longest != 0 && left > 0 && (isOfCodeLengths || longest != 1)) {
            return false;
        }
        std::array<uint16_t, kLongestCode + 2> next{};
        for (int length = 1; length <= kLongestCode; ++length) {
            next[length + 1] = uint16_t(next[length] + counts[length]);
        }
        for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
            if (lengths[symbol] != 0) {
                symbols[next[lengths[symbol]]++] = uint16_t(symbol);
            }
        }
        return true;
    }

    /// The next symbol; -1 where the bits run out or make no code.
    int Decode(BitReader& bits) const
    {
        // Codes of one length are consecutive, and follow those of the length before, doubled.
        int code = 0;
        int first = 0;
        int index = 0;
        for (int length = 1; length <= kLongestCode; ++length) {
            uint32_t bit = 0;
            if (!bits.Read(1, bit)) {
                return -1;
            }
            code |= int(bit);
            const int count = counts[length];
            if (code - first < count) {
                return symbols[index + code - first];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }
};

class Inflater
{
public:
    /// `room` bounds what it makes: nothing more is written.
    Inflater(std::string_view deflated, size_t room) : mBits(deflated), mRoom(room) {}

    bool Run()
    {
        uint32_t isLast = 0;
        do {
            uint32_t type = 0;
            if (!mBits.Read(1, isLast) || !mBits.Read(2, type)) {
                return false;
            }
            const bool done = type == 0   ? Stored()
                              : type == 1 ? Fixed()
                              : type == 2 ? Dynamic()
                                          : false;
            if (!done) {
                return false;
            }
        } while (isLast == 0);
        return true;
    }
    std::string& Out() { return mOut; }
    /// Where the deflated data ends, in bytes.
    size_t End()
    {
        mBits.Align();
        return mBits.ByteAt();
    }

private:
    bool Stored()
    {
        mBits.Align();
        const std::string_view bytes = mBits.Bytes();
        const size_t at = mBits.ByteAt();
        if (bytes.size() < at + 4) {
            return false;
        }
        const auto byte = [&](size_t offset) { return uint32_t(uint8_t(bytes[at + offset])); };
        const uint32_t length = byte(0) | byte(1) << 8;
        const uint32_t complement = byte(2) | byte(3) << 8;
        if ((length ^ 0xFFFF) != complement || bytes.size() - at - 4 < length ||
            mRoom - mOut.size() < length) {
            return false;
        }
        mOut.append(bytes.substr(at + 4, length));
        mBits.SkipBytes(4 + length);
        return true;
    }

    bool Fixed()
    {
        std::array<uint8_t, kLiteralCodes> literals{};
        for (size_t symbol = 0; symbol < kLiteralCodes; ++symbol) {
            literals[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
        }
        std::array<uint8_t, kDistanceCodes> distances{};
        distances.fill(5);
        Code literal;
        Code distance;
        return literal.Build(literals) && distance.Build(distances) && Codes(literal, distance);
    }

    bool Dynamic()
    {
        uint32_t literalCount = 0;
        uint32_t distanceCount = 0;
        uint32_t lengthCount = 0;
        if (!mBits.Read(5, literalCount) || !mBits.Read(5, distanceCount) ||
            !mBits.Read(4, lengthCount)) {
            return false;
        }
        literalCount += 257;
        distanceCount += 1;
        lengthCount += 4;
        if (literalCount > 286 || distanceCount > 30) {
            return false;
        }
        std::array<uint8_t, kCodeLengthOrder.size()> codeLengths{};
        for (uint32_t at = 0; at < lengthCount; ++at) {
            uint32_t length = 0;
            if (!mBits.Read(3, length)) {
                return false;
            }
            codeLengths[kCodeLengthOrder[at]] = uint8_t(length);
        }
        Code lengthCode;
        if (!lengthCode.Build(codeLengths, true)) {
            return false;
        }
        // The lengths of both codes run on as one list, and a repeat may cross from one to the
        // other.
        std::array<uint8_t, kLiteralCodes + kDistanceCodes> lengths{};
        const uint32_t total = literalCount + distanceCount;
        for (uint32_t at = 0; at < total;) {
            const int symbol = lengthCode.Decode(mBits);
            if (symbol < 0) {
                return false;
            }
            if (symbol < 16) {
                lengths[at++] = uint8_t(symbol);
                continue;
            }
            uint32_t repeat = 0;
            uint8_t value = 0;
            if (symbol == 16) {
                if (at == 0 || !mBits.Read(2, repeat)) {
                    return false;
                }
                value = lengths[at - 1];
                repeat += 3;
            } else if (!mBits.Read(symbol == 17 ? 3 : 7, repeat)) {
                return false;
            } else {
                repeat += symbol == 17 ? 3 : 11;
            }
            if (at + repeat > total) {
                return false;
            }
            for (; repeat > 0; --repeat) {
                lengths[at++] = value;
            }
        }
        if (lengths[kEndOfBlock] == 0) {
            return false;
        }
        Code literal;
        Code distance;
        return literal.Build(std::span(lengths).first(literalCount)) &&
               distance.Build(std::span(lengths).subspan(literalCount, distanceCount)) &&
               Codes(literal, distance);
    }

    /// The literals and copies of a block, to its end.
    bool Codes(const Code& literal, const Code& distance)
    {
        for (;;) {
            const int symbol = literal.Decode(mBits);
            if (symbol < 0) {
                return false;
            }
            if (symbol == kEndOfBlock) {
                return true;
            }
            if (symbol < kEndOfBlock) {
                if (mOut.size() == mRoom) {
                    return false;
                }
                mOut.push_back(char(symbol));
                continue;
            }
            const size_t lengthAt = size_t(symbol - kEndOfBlock - 1);
            uint32_t extra = 0;
            if (lengthAt >= kLengthBase.size() || !mBits.Read(kLengthExtra[lengthAt], extra)) {
                return false;
            }
            const size_t length = kLengthBase[lengthAt] + extra;
            const int distanceAt = distance.Decode(mBits);
            if (distanceAt < 0 || size_t(distanceAt) >= kDistanceBase.size() ||
                !mBits.Read(kDistanceExtra[size_t(distanceAt)], extra)) {
                return false;
            }
            const size_t back = kDistanceBase[size_t(distanceAt)] + extra;
            if (back > mOut.size() || mRoom - mOut.size() < length) {
                return false;
            }
            // A copy may overlap what it makes, so it goes a byte at a time.
            for (size_t at = 0; at < length; ++at) {
                mOut.push_back(mOut[mOut.size() - back]);
            }
        }
    }

    BitReader mBits;
    size_t mRoom;
    std::string mOut;
};

uint32_t Adler32(std::string_view bytes)
{
    constexpr uint32_t kModulus = 65521;
    uint32_t low = 1;
    uint32_t high = 0;
    for (const char byte : bytes) {
        low = (low + uint8_t(byte)) % kModulus;
        high = (high + low) % kModulus;
    }
    return high << 16 | low;
}

} // namespace

std::optional<std::string> InflateZlib(std::string_view stream, size_t room)
{
    constexpr size_t kHeaderSize = 2;
    constexpr size_t kChecksumSize = 4;
    constexpr uint32_t kDeflate = 8;
    constexpr uint32_t kLargestWindow = 7; // 2^(8 + 7) bytes
    constexpr uint32_t kPresetDictionary = 0x20;
    if (stream.size() < kHeaderSize + kChecksumSize) {
        return std::nullopt;
    }
    const uint32_t method = uint8_t(stream[0]);
    const uint32_t flags = uint8_t(stream[1]);
    if ((method & 0x0F) != kDeflate || (method >> 4) > kLargestWindow ||
        (method << 8 | flags) % 31 != 0 || (flags & kPresetDictionary) != 0) {
        return std::nullopt;
    }
    Inflater inflater(stream.substr(kHeaderSize), room);
    if (!inflater.Run()) {
        return std::nullopt;
    }
    const size_t end = kHeaderSize + inflater.End();
    if (stream.size() < end + kChecksumSize) {
        return std::nullopt;
    }
    uint32_t checksum = 0;
    for (size_t at = 0; at < kChecksumSize; ++at) {
        checksum = checksum << 8 | uint8_t(stream[end + at]);
    }
    if (checksum != Adler32(inflater.Out())) {
        return std::nullopt;
    }
    return std::move(inflater.Out());
}

} // namespace LobrinServer
