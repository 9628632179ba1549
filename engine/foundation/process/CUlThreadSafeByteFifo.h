// A queue of bytes between two threads. It brings its own mutex but takes no lock itself: callers
// hold that mutex around every operation, so that several can form one step.
#pragma once

#include "engine/foundation/threads/CUlMutex.h"

#include <span>
#include <vector>

class CUlThreadSafeByteFifo
{
public:
    CUlThreadSafeByteFifo();
    virtual ~CUlThreadSafeByteFifo() = default;

    CUlMutex& GetMutex() { return mMutex; }

    void Append(const void* data, uint32_t count);
    /// Removes up to `count` bytes from the front.
    void Discard(uint32_t count);

    /// Set by every append, until the consumer clears it.
    bool IsDataAvailable() const { return mDataAvailable; }
    void ClearDataAvailable() { mDataAvailable = false; }

    uint32_t GetSize() const { return static_cast<uint32_t>(mBytes.size()); }
    std::span<const uint8_t> GetBytes() const { return mBytes; }
    // Little-endian; 0 unless the whole value is queued.
    uint8_t GetByte(uint32_t index) const { return static_cast<uint8_t>(GetValue(index, 1)); }
    uint16_t GetUInt16(uint32_t index) const { return static_cast<uint16_t>(GetValue(index, 2)); }
    uint32_t GetUInt32(uint32_t index) const { return GetValue(index, 4); }

private:
    uint32_t GetValue(size_t index, size_t size) const;

    CUlMutex mMutex;
    std::vector<uint8_t> mBytes;
    bool mDataAvailable = false;
};
