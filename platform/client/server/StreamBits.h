// Reads the bits of a video stream's headers, the most significant of each byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace LobrinServer {

/// Past the end it reads `pastEnd` (0 or 1) for each bit, and is then spent: a header's reader
/// chooses the bit that no field it reads may end in, so that a header cut short never reads as
/// a whole one.
class StreamBits
{
public:
    StreamBits(std::span<const uint8_t> bytes, uint32_t pastEnd) : mBytes(bytes), mPastEnd(pastEnd)
    {}

    bool IsSpent() const { return mAt > mBytes.size() * 8; }

    uint32_t Read(int bits)
    {
        uint32_t value = 0;
        for (int bit = 0; bit < bits; ++bit, ++mAt) {
            const size_t byte = mAt / 8;
            value = value << 1 |
                    (byte < mBytes.size() ? (mBytes[byte] >> (7 - mAt % 8)) & 1 : mPastEnd);
        }
        return value;
    }

    bool Flag() { return Read(1) != 0; }

private:
    std::span<const uint8_t> mBytes;
    uint32_t mPastEnd;
    size_t mAt = 0;
};

} // namespace LobrinServer
