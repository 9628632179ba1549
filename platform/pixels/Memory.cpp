// Copies and scratch memory.
#include "platform/pixels/Pixwell.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr size_t kAlignment = 64;
// Together these two limits keep idle memory to 512 MiB at most: 8 blocks of 64 MiB.
constexpr size_t kMostIdleBlocks = 8;
constexpr size_t kLargestIdleBlock = size_t{64} << 20;

struct Block
{
    void* memory = nullptr;
    size_t size = 0;
};

class IdleBlocks
{
public:
    // Keep makes room before it appends, so the list never outgrows this reserve and giving a
    // block back allocates nothing.
    IdleBlocks() { mBlocks.reserve(kMostIdleBlocks); }
    ~IdleBlocks()
    {
        for (const Block& block : mBlocks)
            std::free(block.memory);
    }

    /// A block that is not wastefully large, or an empty one.
    Block Take(size_t size)
    {
        const std::lock_guard lock(mMutex);
        const auto found = std::ranges::find_if(mBlocks, [&](const Block& block) {
            // A request for 1000 bytes takes a block of 1024 or 1984, but leaves one of 2048, as
            // half of that is over 1000.
            return block.size >= size && block.size / 2 <= size;
        });
        if (found == mBlocks.end())
            return {};
        // Copied first, because erasing invalidates the iterator.
        const Block block = *found;
        mBlocks.erase(found);
        return block;
    }

    void Keep(const Block& block)
    {
        const std::lock_guard lock(mMutex);
        if (mBlocks.size() == kMostIdleBlocks) {
            std::free(mBlocks.front().memory);
            mBlocks.erase(mBlocks.begin());
        }
        mBlocks.push_back(block);
    }

private:
    std::mutex mMutex;
    std::vector<Block> mBlocks; ///< the oldest first
};

IdleBlocks gIdleBlocks;

} // namespace

void PW_CopyMemory(void* destination, const void* source, size_t size)
{
    // An empty copy may come with null pointers, which memmove does not allow even for no bytes.
    if (size > 0)
        std::memmove(destination, source, size);
}

void* PW_AllocateTransientMemoryBlock(size_t size, void** block, void** token)
{
    Block found = gIdleBlocks.Take(size);
    // The bound keeps the rounding below from overflowing.
    if (!found.memory && size < PTRDIFF_MAX) {
        // Always rounds past the size, to a multiple of the alignment: 0 gives 64, 64 gives 128.
        found.size = (size / kAlignment + 1) * kAlignment;
        found.memory = std::aligned_alloc(kAlignment, found.size);
    }
    // The token carries the block's size.
    *token = reinterpret_cast<void*>(found.size);
    return *block = found.memory;
}

void PW_FreeTransientMemoryBlock(void* block, void* token)
{
    const auto size = reinterpret_cast<size_t>(token);
    // The token must be the one handed out with this block, since Take later trusts its size.
    if (block && size <= kLargestIdleBlock)
        gIdleBlocks.Keep({block, size});
    else
        std::free(block);
}
