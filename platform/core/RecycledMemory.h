// Blocks of memory that are kept for the next user when released. Playback asks for the same large
// sizes over and over, and fresh pages cost more than decoding into them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vodurav::utility {

/// The content of a new block is undefined.
class RecycledMemory
{
public:
    static constexpr size_t kAlignment = 64;

    /// Never null, but without data when the size is 0 or cannot be had.
    static std::shared_ptr<RecycledMemory> Create(size_t size);

    RecycledMemory() = default;
    RecycledMemory(const RecycledMemory&) = delete;
    RecycledMemory& operator=(const RecycledMemory&) = delete;
    ~RecycledMemory();

    /// Replaces the block, content and all. After a failure there is no data.
    bool Allocate(size_t size);

    /// A block without an owner, for an allocator that keeps its size: aligned to kAlignment,
    /// content undefined, null when the size is 0 or cannot be had. It goes back with the same
    /// size.
    static uint8_t* TakeBlock(size_t size);
    static void ReturnBlock(uint8_t* data, size_t size);

    uint8_t* GetData() const { return mData; }
    size_t GetSize() const { return mSize; }

private:
    uint8_t* mData = nullptr;
    size_t mSize = 0;
};

} // namespace vodurav::utility
