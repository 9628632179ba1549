// Blocks of memory that are kept for the next user when released. Playback asks for the same large
// sizes over and over, and fresh pages cost more than decoding into them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vodurav::utility {

/// The blocks of 1 MiB and more that threads made while they counted for it, and that are still in
/// use, wherever they went since: the memory that one user has, as frames, pictures and other large
/// buffers, apart from what the rest of the process has.
class MemoryTally
{
public:
    /// Smaller blocks are cheap to fault in, and count for no tally.
    static constexpr size_t kSmallestCounted = size_t{1} << 20;

    size_t GetBytes() const { return mBytes.load(std::memory_order_relaxed); }
    /// Waits until they come to `bytes` or less, or until `longest` has passed: whether they did.
    bool WaitForAtMost(size_t bytes, std::chrono::microseconds longest) const;

private:
    friend class RecycledMemory;
    std::atomic<size_t> mBytes = 0;
};

/// While it lives, the large blocks that its thread makes count for the tally (none: for no tally).
class CountingFor
{
public:
    explicit CountingFor(std::shared_ptr<MemoryTally> tally);
    CountingFor(const CountingFor&) = delete;
    CountingFor& operator=(const CountingFor&) = delete;
    ~CountingFor();

private:
    std::shared_ptr<MemoryTally> mBefore;
};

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
    /// size, and counts for no tally.
    static uint8_t* TakeBlock(size_t size);
    static void ReturnBlock(uint8_t* data, size_t size);

    /// The block counts for its tally no more, as its maker does not answer for it from now on.
    /// Safe while others do the same, not while the block is replaced or destroyed.
    void LeaveTally();

    uint8_t* GetData() const { return mData; }
    size_t GetSize() const { return mSize; }

private:
    uint8_t* mData = nullptr;
    size_t mSize = 0;
    std::shared_ptr<MemoryTally> mTally;
};

} // namespace vodurav::utility
