/*
 * Aligned allocation and the caching heap are driven through their public calls: first where
 * blocks lie and which sizes are refused, then what the heap keeps, counts and gives back.
 * Reallocate does all the heap's work here, allocating from null and freeing at size zero. The
 * budget decides whether freed blocks are cached, and Purge turns to the registered large
 * allocators when room runs out. Some tests depend on declaration order, since caches and threads
 * must end before the heap they use.
 */
#include "engine/foundation/memory/AlignedMalloc.h"
#include "engine/foundation/memory/CUlHeap.h"
#include "engine/foundation/system/MachineInfo.h"
#include "platform/core/Sanitizers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/resource.h>
#include <thread>

using Kestrine::CUlHeap;

namespace {

constexpr uint64_t kAmpleBudget = uint64_t{1} << 50;
// Each block counts this many bytes beyond its requested size in the heap's totals.
constexpr uint64_t kOverhead = 72;

TEST(AlignedMemory, FitsAndIsAlignedWhereverTheRawMemoryStarts)
{
    alignas(64) static uint8_t arena[512];
    // Static because the hooks are plain functions and their lambdas cannot capture locals.
    static uint8_t *raw, *freed;
    static size_t rawSize;
    SetAllocationHooks([](size_t size) -> void* { return rawSize = size, raw; },
                       [](void* memory) { freed = static_cast<uint8_t*>(memory); });
    // Tries each start within one 64 byte step, so every possible gap before the aligned address
    // occurs.
    for (raw = arena; raw < arena + 64; ++raw) {
        auto* const data = static_cast<uint8_t*>(AlignedMalloc(100));
        EXPECT_EQ((data - arena) % 64, 0);
        EXPECT_TRUE(data >= raw + 8 && data + 100 <= raw + rawSize);
        EXPECT_EQ(AlignedReallocate(data, 0), nullptr);
        // The hook must get back the address it handed out, not the aligned one.
        EXPECT_EQ(freed, raw);
    }
    // The hook would return memory for any size, so null here means that the overflow is caught
    // before it is called. Likewise 2^62 floats are 2^64 bytes, which would wrap to 0.
    EXPECT_EQ(AlignedMalloc(UINT64_MAX - 10), nullptr);
    EXPECT_EQ(AllocateAligned<float>(uint64_t{1} << 62), nullptr);

    SetAllocationHooks([](size_t) -> void* { return nullptr; }, nullptr);
    EXPECT_NE(AllocateAligned<float>(0), nullptr);
}

TEST(AlignedMemory, AWorkingFrameComesBackWithoutFreshPages)
{
#ifdef TOVALINE_SANITIZES_ADDRESSES
    GTEST_SKIP() << "blocks are not recycled where the address sanitizer watches";
#endif
    // A 1080p float frame, made and dropped at every render while another of its size lives on.
    constexpr size_t kFrame = size_t(1920) * 1080 * 16;
    // Counts the page faults of the whole process, minor and major; a page touched for the first
    // time adds one.
    const auto faults = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt + usage.ru_majflt;
    };
    const AlignedPtr<uint8_t> held = AllocateAligned<uint8_t>(kFrame);
    ASSERT_NE(held, nullptr);
    long fresh = 0;
    for (int render = 0; render < 4; ++render) {
        const long before = faults();
        const AlignedPtr<uint8_t> frame = AllocateAligned<uint8_t>(kFrame);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(frame.get()) % kMemoryAlignment, 0u);
        // Writing makes the pages real. Without it even fresh memory would cause hardly any
        // faults, and the comparison would show nothing.
        std::memset(frame.get(), render, kFrame);
        if (render == 0)
            fresh = faults() - before;
        else
            EXPECT_LT(faults() - before, fresh / 4) << "render " << render;
    }
}

TEST(Heap, CachesBlocksOnlyWithinTheBudget)
{
    CUlHeap heap;
    // Without a budget a freed block goes straight back, so neither total keeps a byte.
    heap.Reallocate(heap.Reallocate(nullptr, 1000, false), 0, false);
    EXPECT_EQ(heap.GetCachedBytes() + heap.GetUsedBytes(), 0u);

    heap.SetBudget(kAmpleBudget);
    void* const first = heap.Reallocate(nullptr, 20'000, false);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 0u);
    EXPECT_EQ(heap.Reallocate(first, 19'000, false), first);
    void* const larger = heap.Reallocate(first, 20'001, false);
    EXPECT_NE(larger, first) << "a cached block of the same class was too small";
    // Shrinking to 19'000 left the block as it was, so it is cached at its first size of 20'000.
    EXPECT_EQ(heap.GetCachedBytes(), 20'000 + kOverhead);
    EXPECT_EQ(heap.GetUsedBytes(), 20'001 + kOverhead);

    heap.Reallocate(larger, 0, false);
    heap.SetBudget(0);
    EXPECT_EQ(heap.GetCachedBytes(), 0u);
}

TEST(Heap, ContentsSurviveResizingFailureAndTheHeapItself)
{
    void* block;
    {
        CUlHeap heap;
        block = std::memcpy(heap.Reallocate(nullptr, 6, false), "pixel", 6);
        // A failed resize returns null and leaves the old block valid, as the next line needs.
        EXPECT_EQ(heap.Reallocate(block, UINT64_MAX - 10, true), nullptr);
        block = heap.Reallocate(heap.Reallocate(block, 100'000, true), 6, true);
    }
    EXPECT_STREQ(static_cast<char*>(block), "pixel");
    // The heap that made the block is gone; another must be able to free it.
    CUlHeap::GetInstance().Reallocate(block, 0, false);
}

TEST(Heap, AsksLargeAllocatorsByPriorityUntilThereIsRoom)
{
    // Larger than the rest of the process. It is never touched, so it costs no memory.
    static const uint64_t kHeld = GetProcessWorkingSetBytes() + (64 << 20);
    // Stands for a cache that gives up its one block whole, whatever amount is asked for. The
    // block is null afterwards, so the release in the destructor must cope with one already made.
    struct Cache : CUlHeap::CLargeAllocator
    {
        Cache(CUlHeap& owner, int32_t priority) : CLargeAllocator(priority), heap(owner) {}
        ~Cache() override { Release(0); }
        uint64_t GetHeldBytes() const override { return block ? kHeld : 0; }
        void Release(uint64_t) override { block = heap.Reallocate(block, 0, false); }

        // Declared before the block, whose initializer already allocates from it.
        CUlHeap& heap;
        void* block = heap.Reallocate(nullptr, kHeld, false);
    };

    CUlHeap heap;
    Cache low(heap, 1), high(heap, 2), removed(heap, 3);
    // Added out of priority order, so the order of asking cannot come from the order of adding.
    for (Cache* cache : {&low, &removed, &high})
        heap.AddLargeAllocator(cache);
    heap.RemoveLargeAllocator(&removed);
    CUlHeap::CProbe probe = 0;
    heap.AddProbe(&probe);

    heap.SetBudget(kAmpleBudget);
    EXPECT_FALSE(heap.Purge(kHeld, false));
    EXPECT_GE(probe, kHeld);

    // Three blocks are in use, so this is too much by far less than one of them.
    EXPECT_TRUE(heap.Purge(kAmpleBudget - 3 * kHeld, false));
    // Priority 2 is asked before 1, and its block alone makes enough room. The removed cache has
    // the highest priority but is no longer asked.
    EXPECT_TRUE(!high.block && low.block && removed.block);

    // The probe is a local that ends before the heap does, so it is taken out first.
    heap.RemoveProbe(&probe);
}

TEST(HeapThreads, BlocksAreNeverShared)
{
    CUlHeap heap;
    heap.SetBudget(kAmpleBudget);
    const auto work = [&](char mark) {
        for (int i = 0; i < 100; ++i) {
            // Equal sizes make both threads compete for the same cached blocks; a shared one would
            // show mixed marks.
            auto* const block =
                static_cast<char*>(std::memset(heap.Reallocate(nullptr, 500, false), mark, 500));
            EXPECT_EQ(std::count(block, block + 500, mark), 500);
            heap.Reallocate(block, 0, false);
        }
    };
    const std::jthread a(work, 'a'), b(work, 'b');
}

} // namespace
