/*
 * Exercises an allocator that is called through static functions, so idle blocks left by one test
 * are still there for the next. The first test follows single blocks by address, the second puts
 * shared objects into them, and the third has eight threads take and return blocks at once. Each
 * block is released with a size of the class it was taken from.
 */
#include "platform/core/SmallBlockAllocator.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using vodurav::utility::SmallBlockAllocator;

namespace {

struct Sized
{
    explicit Sized(int& alive) : alive(alive) { ++alive; }
    ~Sized() { --alive; }
    int& alive;
    char bytes[300];
};

TEST(SmallBlockAllocator, AReleasedBlockServesTheNextObjectOfItsSizeOnly)
{
    void* first = SmallBlockAllocator::Allocate(130);
    // The count is read while the block is out and compared relatively, because earlier code in
    // the process may have left idle blocks of this size.
    const size_t idle = SmallBlockAllocator::CountIdleBlocks(130);
    SmallBlockAllocator::Release(first, 130);
    EXPECT_EQ(SmallBlockAllocator::CountIdleBlocks(192), idle + 1);
    // 129 to 192 bytes share a block size; 193 is the next one.
    void* other = SmallBlockAllocator::Allocate(193);
    EXPECT_NE(other, first);
    void* same = SmallBlockAllocator::Allocate(150);
    EXPECT_EQ(same, first);
    SmallBlockAllocator::Release(other, 193);
    SmallBlockAllocator::Release(same, 150);

    // Larger blocks go back to the heap.
    constexpr size_t kLarge = SmallBlockAllocator::kLargestBlock + 1;
    SmallBlockAllocator::Release(SmallBlockAllocator::Allocate(kLarge), kLarge);
    EXPECT_EQ(SmallBlockAllocator::CountIdleBlocks(kLarge), 0u);
    SmallBlockAllocator::Release(nullptr, 100);
}

TEST(SmallBlockAllocator, SharedObjectsLiveAndDieInItsBlocks)
{
    int alive = 0;
    SmallBlockAllocator::STLAllocator<Sized> allocator;
    auto object = boost::allocate_shared<Sized>(allocator, alive);
    auto other = std::allocate_shared<Sized>(allocator, alive);
    EXPECT_EQ(alive, 2);
    object.reset();
    other.reset();
    EXPECT_EQ(alive, 0);
    // The count times the size of Sized, over 300 bytes, exceeds size_t about threefold. A wrapped
    // product would yield a block far too small.
    EXPECT_THROW(allocator.allocate(size_t(-1) / 100), std::bad_array_new_length);
    // allocate_shared rebinds the allocator to its own node type, so allocators of different types
    // must be interchangeable.
    EXPECT_TRUE(allocator == SmallBlockAllocator::STLAllocator<int>());
}

TEST(SmallBlockAllocatorThreads, BlocksPassBetweenThreadsWithoutSharing)
{
    const auto work = [](int seed) {
        std::vector<std::pair<char*, size_t>> held;
        for (int turn = 0; turn < 20000; ++turn) {
            const size_t size = 1 + (turn * 37 + seed * 11) % 700;
            auto* block = static_cast<char*>(SmallBlockAllocator::Allocate(size));
            std::fill_n(block, size, char(seed));
            held.emplace_back(block, size);
            if (turn % 3 != 0) {
                const auto [taken, takenSize] = held[size_t(turn * 7) % held.size()];
                // Each thread fills its blocks with its own seed, so a block handed to two threads
                // at once shows foreign bytes here.
                EXPECT_EQ(size_t(std::count(taken, taken + takenSize, char(seed))), takenSize);
                // Swapping with the last entry makes removal cheap. The binding above is a copy,
                // so it still names the released block afterwards.
                std::swap(held[size_t(turn * 7) % held.size()], held.back());
                held.pop_back();
                SmallBlockAllocator::Release(taken, takenSize);
            }
        }
        for (const auto& [block, size] : held)
            SmallBlockAllocator::Release(block, size);
    };
    std::vector<std::jthread> threads;
    for (int seed = 1; seed <= 8; ++seed)
        threads.emplace_back(work, seed);
}

} // namespace
