#include "platform/core/RecycledMemory.h"
#include "platform/core/Sanitizers.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using vodurav::utility::RecycledMemory;

namespace {

/// The page faults that the kernel counted for this process so far.
long CountPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

/// Takes `count` blocks at once, writes every byte of them and releases them; gives the faults.
long FaultsOfARound(size_t size, int count)
{
    const long before = CountPageFaults();
    std::vector<std::shared_ptr<RecycledMemory>> blocks;
    for (int i = 0; i < count; ++i) {
        blocks.push_back(RecycledMemory::Create(size));
        EXPECT_EQ(blocks.back()->GetSize(), size);
        std::memset(blocks.back()->GetData(), i, size);
    }
    return CountPageFaults() - before;
}

class RecycledMemoryTest : public testing::Test
{
protected:
    void SetUp() override
    {
#ifdef TOVALINE_SANITIZES_ADDRESSES
        GTEST_SKIP() << "blocks are not recycled where the address sanitizer watches";
#endif
    }

    /// A 1080p frame of float RGBA; each test takes a size of its own, so that none sees the
    /// blocks that another left.
    static constexpr size_t kFrame = size_t(1920) * 1080 * 16;
    /// Six such frames are more than the budget of sizes that rest, and not one fault short of
    /// mapping them afresh: 2 MiB pages, or 4 KiB pages where the system gives no large ones.
    static constexpr int kFrames = 6;
    static constexpr long kFreshFaults = long(kFrame / (2 << 20));
};

TEST_F(RecycledMemoryTest, ASizeInUseKeepsAsManyBlocksAsWereUsedAtOnce)
{
    const size_t size = kFrame;
    const auto held = RecycledMemory::Create(size); // the frame a cache keeps between rounds
    EXPECT_GE(FaultsOfARound(size, kFrames), kFrames * kFreshFaults);
    for (int round = 0; round < 3; ++round)
        EXPECT_LT(FaultsOfARound(size, kFrames), kFreshFaults) << "round " << round;
}

// Play needs more as it starts than it does since: the blocks that only its start had in use go
// back, or their pages would stay with the process for the rest of play.
TEST_F(RecycledMemoryTest, ASizeThatNeedsFewerBlocksThanBeforeGivesTheRestBack)
{
    const size_t size = kFrame + (12 << 20);
    const auto held = RecycledMemory::Create(size);
    FaultsOfARound(size, kFrames);
    // Two at a time for some spans of takes: the idle blocks beyond three go.
    for (int round = 0; round < 40; ++round)
        EXPECT_LT(FaultsOfARound(size, 2), kFreshFaults) << "round " << round;
    EXPECT_GE(FaultsOfARound(size, kFrames), (kFrames - 2) * kFreshFaults);
    // Needed again, they stay again.
    EXPECT_LT(FaultsOfARound(size, kFrames), kFreshFaults);
}

TEST_F(RecycledMemoryTest, ASizeAtRestGivesBackWhatIsBeyondTheBudget)
{
    const size_t size = kFrame + (4 << 20);
    FaultsOfARound(size, kFrames);
    // The budget keeps two of them; the others are mapped and faulted again.
    EXPECT_GE(FaultsOfARound(size, kFrames), (kFrames - 2) * kFreshFaults);
}

TEST_F(RecycledMemoryTest, ASmallSizeInUseKeepsOnlyAFewMoreThanItUses)
{
    // Below 1 MiB, of a class of its own, in pages of 4 KiB.
    constexpr size_t size = 208 << 10;
    constexpr long pagesOfBlock = long(size / 4096);
    constexpr int burst = 16;
    const auto held = RecycledMemory::Create(size);
    FaultsOfARound(size, burst);
    // One in use and two spare stay of the burst; the rest are mapped and faulted again.
    EXPECT_GE(FaultsOfARound(size, burst), (burst - 3) * pagesOfBlock);
    EXPECT_LT(FaultsOfARound(size, 3), pagesOfBlock);
}

TEST_F(RecycledMemoryTest, SmallSizesShareOneBudgetOfIdleBlocks)
{
    // Sixteen classes of their own between 272 KiB and 1 MiB, each in use and with two spare
    // blocks: some 18 MiB, of which the idle blocks below 1 MiB keep 8.
    std::vector<size_t> sizes;
    for (size_t size = 272 << 10; size < (1 << 20);
         size += size < (512 << 10) ? 32 << 10 : 64 << 10)
        sizes.push_back(size);
    ASSERT_EQ(sizes.size(), 16u);
    std::vector<std::shared_ptr<RecycledMemory>> held;
    size_t spareBytes = 0;
    for (const size_t size : sizes) {
        held.push_back(RecycledMemory::Create(size));
        FaultsOfARound(size, 2);
        spareBytes += 2 * size;
    }
    long faults = 0;
    for (const size_t size : sizes)
        faults += FaultsOfARound(size, 2);
    EXPECT_GE(faults, long((spareBytes - (8 << 20)) / 4096));
    // Within the budget, the spare blocks of a size are still there for it.
    FaultsOfARound(sizes.back(), 2);
    EXPECT_LT(FaultsOfARound(sizes.back(), 2), long(sizes.back() / 4096));
}

/// The process's mapped bytes, as the limit on its address space counts them.
size_t AddressSpaceInUse()
{
    size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return pages * size_t(sysconf(_SC_PAGESIZE));
}

// A decode that fails for want of memory releases its frames on the way out, where nothing can
// be thrown: a release finds no memory for keeping the block idle either, and must still not end
// the process.
TEST_F(RecycledMemoryTest, BlocksAreReleasedWhenNothingMoreCanBeAllocated)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer's allocator ends the process when the heap runs out";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto body = [] {
        // Blocks of one size, which grow its idle list, and of sizes that then rest.
        std::array<std::shared_ptr<RecycledMemory>, 80> blocks;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const size_t size = i < 64 ? (size_t{3} << 20) + 4096 : (size_t{40} << 10) << (i - 64);
            blocks[i] = RecycledMemory::Create(size);
            if (blocks[i]->GetSize() != size)
                return 2;
        }
        const rlim_t limit = AddressSpaceInUse() + (rlim_t{8} << 20);
        const rlimit tight{limit, limit};
        if (setrlimit(RLIMIT_AS, &tight) != 0)
            return 3;
        // The heap is used up to its last small chunk, and what it had is never given back.
        void* volatile kept = nullptr;
        for (size_t chunk = size_t{1} << 20; chunk >= 16; chunk /= 2) {
            do {
                kept = std::malloc(chunk);
            } while (kept != nullptr);
        }
        // A size never seen has no entry, nor memory for one: no block, and no exception.
        if (RecycledMemory::TakeBlock(size_t{7} << 20) != nullptr)
            return 4;
        for (std::shared_ptr<RecycledMemory>& block : blocks)
            block.reset();
        return 0;
    };
    EXPECT_EXIT(std::_Exit(body()), testing::ExitedWithCode(0), "");
}

TEST(RecycledMemory, ThreadsSharingSizesGetBlocksOfTheirOwn)
{
    std::vector<std::thread> threads;
    std::atomic<int> damaged = 0;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &damaged] {
            for (int round = 0; round < 200; ++round) {
                const size_t size = (size_t(1) << 20) * (1 + (t + round) % 3);
                const auto block = RecycledMemory::Create(size);
                std::memset(block->GetData(), t, size);
                std::this_thread::yield();
                for (size_t i = 0; i < size; i += 4093)
                    damaged += block->GetData()[i] != t;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(damaged, 0);
}

// Play waits on a tally: it must follow every large block made for it, wherever the block goes
// and whoever releases it, count nothing else, and wake a waiter as soon as a release brings it low
// enough.
TEST(RecycledMemory, ATallyCountsTheLargeBlocksMadeForItWhereverTheyGo)
{
    using vodurav::utility::CountingFor;
    using vodurav::utility::MemoryTally;
    constexpr size_t kLarge = (size_t(3) << 20) + 4097;
    const auto tally = std::make_shared<MemoryTally>();
    const auto other = std::make_shared<MemoryTally>();
    std::shared_ptr<RecycledMemory> first, second, small, elsewhere, inner;
    {
        const CountingFor counting(tally);
        first = RecycledMemory::Create(kLarge);
        second = RecycledMemory::Create(kLarge);
        small = RecycledMemory::Create((size_t(1) << 20) - 1);
        {
            const CountingFor nested(other);
            inner = RecycledMemory::Create(kLarge);
        }
        // Back to the first when the nested one ends.
        elsewhere = RecycledMemory::Create(2 * kLarge);
        // Ownerless blocks belong to allocators that count for nobody.
        RecycledMemory::ReturnBlock(RecycledMemory::TakeBlock(kLarge), kLarge);
    }
    const auto outside = RecycledMemory::Create(4 * kLarge);
    EXPECT_EQ(tally->GetBytes(), 4 * kLarge);
    EXPECT_EQ(other->GetBytes(), kLarge);
    // Released on another thread, as a host releases frames.
    std::thread([&] { elsewhere.reset(); }).join();
    EXPECT_EQ(tally->GetBytes(), 2 * kLarge);
    EXPECT_FALSE(tally->WaitForAtMost(kLarge, std::chrono::microseconds(2000)));

    std::atomic<bool> came = false;
    std::thread waiter([&] { came = tally->WaitForAtMost(kLarge, std::chrono::seconds(20)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(came);
    const auto started = std::chrono::steady_clock::now();
    second.reset();
    waiter.join();
    EXPECT_TRUE(came);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // A block made again outside any tally leaves its old one.
    first->Allocate(2 * kLarge);
    EXPECT_EQ(tally->GetBytes(), 0u);
    inner.reset();
    EXPECT_EQ(other->GetBytes(), 0u);
}

} // namespace
