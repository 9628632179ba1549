/*
 * Stores the queue in a vector, adding at the back and erasing from the front.
 */
#include "engine/foundation/process/CUlThreadSafeByteFifo.h"

#include <algorithm>
#include <cstring>

CUlThreadSafeByteFifo::CUlThreadSafeByteFifo()
{
    constexpr size_t kInitialCapacity = 4096;
    mBytes.reserve(kInitialCapacity);
}

void CUlThreadSafeByteFifo::Append(const void* data, uint32_t count)
{
    const auto* const bytes = static_cast<const uint8_t*>(data);
    mBytes.insert(mBytes.end(), bytes, bytes + count);
    mDataAvailable = true;
}

void CUlThreadSafeByteFifo::Discard(uint32_t count)
{
    // Discarding 10 of 4 bytes just empties the queue.
    mBytes.erase(mBytes.begin(), mBytes.begin() + std::min(count, GetSize()));
}

uint32_t CUlThreadSafeByteFifo::GetValue(size_t index, size_t size) const
{
    uint32_t value = 0;
    // With 5 bytes queued, a four-byte value fits at index 1 but not at 2.
    if (index + size <= mBytes.size())
        std::memcpy(&value, &mBytes[index], size);
    return value;
}
