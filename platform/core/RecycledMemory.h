// Blocks of memory that are kept for the next user when released. Playback asks for the same large
// sizes over and over, and fresh pages cost more than decoding into them.
#pragma once

#include <chrono>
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

    /// The bytes of the blocks of 1 MiB and more in use in the process now: frames, pictures and
    /// the other large buffers of play.
    static size_t GetLargeBytesInUse();
    /// The most of those that were in use at once so far.
    static size_t GetLargeBytesTop();
    /// Waits until those come to `bytes` or less, or until `longest` has passed: whether they
    /// did.
    static bool WaitForLargeBytesAtMost(size_t bytes, std::chrono::microseconds longest);

    uint8_t* GetData() const { return mData; }
    size_t GetSize() const { return mSize; }

private:
    uint8_t* mData = nullptr;
    size_t mSize = 0;
};

} // namespace vodurav::utility
