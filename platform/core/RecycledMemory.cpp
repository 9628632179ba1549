#include "platform/core/RecycledMemory.h"

#include "platform/core/Sanitizers.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <sys/mman.h>

namespace vodurav::utility {
namespace {

#ifdef TOVALINE_SANITIZES_ADDRESSES
// Recycling would hide overruns and stale pointers from the sanitizer.
constexpr size_t kSmallestRecycled = SIZE_MAX;
#else
constexpr size_t kSmallestRecycled = 128 << 10;
#endif

constexpr size_t kLargestBlock = size_t{2} << 30;
constexpr size_t kIdleBudget = 96 << 20;

/// Eight sizes to an octave, so that compressed samples of similar sizes share blocks.
size_t RoundToSizeClass(size_t size)
{
    const size_t step = std::bit_floor(size) / 8;
    return (size + step - 1) / step * step;
}

/// Large blocks come straight from the system, so that what is released really leaves the process.
class IdleBlocks
{
public:
    uint8_t* Take(size_t capacity)
    {
        if (uint8_t* idle = TakeIdle(capacity)) {
            return idle;
        }
        void* pages =
            mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) {
            return nullptr;
        }
        madvise(pages, capacity, MADV_HUGEPAGE);
        return static_cast<uint8_t*>(pages);
    }

    void Return(uint8_t* data, size_t capacity)
    {
        const std::lock_guard lock(mMutex);
        mBlocks.push_front({data, capacity});
        for (mBytes += capacity; mBytes > kIdleBudget; mBlocks.pop_back()) {
            munmap(mBlocks.back().data, mBlocks.back().capacity);
            mBytes -= mBlocks.back().capacity;
        }
    }

private:
    struct Block
    {
        uint8_t* data;
        size_t capacity;
    };

    uint8_t* TakeIdle(size_t capacity)
    {
        const std::lock_guard lock(mMutex);
        const auto block = std::find_if(mBlocks.begin(), mBlocks.end(), [&](const Block& idle) {
            return idle.capacity == capacity;
        });
        if (block == mBlocks.end()) {
            return nullptr;
        }
        uint8_t* data = block->data;
        mBytes -= capacity;
        mBlocks.erase(block);
        return data;
    }

    std::mutex mMutex;
    std::deque<Block> mBlocks; ///< The most recently used first.
    size_t mBytes = 0;
};

// Made when the library loads, and so destroyed after every user of it.
IdleBlocks gIdleBlocks;

uint8_t* AllocateBlock(size_t size)
{
    if (size == 0 || size > kLargestBlock) {
        return nullptr;
    }
    if (size >= kSmallestRecycled) {
        return gIdleBlocks.Take(RoundToSizeClass(size));
    }
    void* data = nullptr;
    const bool allocated = posix_memalign(&data, RecycledMemory::kAlignment, size) == 0;
    return allocated ? static_cast<uint8_t*>(data) : nullptr;
}

void ReleaseBlock(uint8_t* data, size_t size)
{
    if (size >= kSmallestRecycled) {
        gIdleBlocks.Return(data, RoundToSizeClass(size));
    } else {
        std::free(data);
    }
}

} // namespace

std::shared_ptr<RecycledMemory> RecycledMemory::Create(size_t size)
{
    auto memory = std::make_shared<RecycledMemory>();
    memory->Allocate(size);
    return memory;
}

RecycledMemory::~RecycledMemory()
{
    ReleaseBlock(mData, mSize);
}

bool RecycledMemory::Allocate(size_t size)
{
    ReleaseBlock(mData, mSize);
    mData = AllocateBlock(size);
    mSize = mData ? size : 0;
    return mSize == size;
}

} // namespace vodurav::utility
