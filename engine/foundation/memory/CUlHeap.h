// A block allocator with a memory budget. Released blocks wait in size classes for their next use
// for as long as the process's working set stays within the budget; beyond it they are freed, and
// registered large allocators are asked to give memory back.
#pragma once

#include "engine/foundation/threads/CUlMutex.h"

#include <atomic>
#include <list>
#include <map>
#include <vector>

namespace Kestrine {

class CUlHeap
{
public:
    /// Something that holds blocks of the heap, such as a cache, and can let go of some.
    class CLargeAllocator
    {
    public:
        /// Allocators of higher priority are asked first.
        explicit CLargeAllocator(int32_t priority) : mPriority(priority) {}
        virtual ~CLargeAllocator() = default;

        virtual uint64_t GetHeldBytes() const = 0;
        /// Called with the heap locked; it may release blocks.
        virtual void Release(uint64_t bytesWanted) = 0;
        int32_t GetPriority() const { return mPriority; }

    private:
        int32_t mPriority;
    };

    /// Raised to the highest working set seen, less what the large allocators held at the time.
    using CProbe = std::atomic<uint64_t>;

    CUlHeap() = default;
    /// Blocks still in use stay valid, and are freed directly when they are released to any heap.
    ~CUlHeap();

    /// Built before every other global object, and destroyed after them.
    static CUlHeap& GetInstance();

    /// Allocates (`old` null), resizes or releases (`size` 0) memory aligned like AlignedMalloc's.
    /// Null on failure; an old block whose contents were to be kept then stays valid.
    void* Reallocate(void* old, uint64_t size, bool keepContents);

    /// With the initial budget of 0, nothing is cached.
    void SetBudget(uint64_t bytes);
    /// Makes room in the budget for `extraBytes`; `lowerBudget` first sets it to the working set.
    /// True when a large allocator gave memory back.
    bool Purge(uint64_t extraBytes, bool lowerBudget);

    // The heap owns neither allocators nor probes.
    void AddLargeAllocator(CLargeAllocator* allocator);
    void RemoveLargeAllocator(CLargeAllocator* allocator);
    void AddProbe(CProbe* probe);
    void RemoveProbe(CProbe* probe);

    uint64_t GetUsedBytes() const { return mUsedBytes; }
    uint64_t GetCachedBytes() const { return mCachedBytes; }

private:
    struct CBlock;
    using CBlockList = std::list<CBlock*>;

    CBlock* TakeCachedBlock(uint64_t size);
    CBlock* AllocateBlock(uint64_t size);
    void ReleaseBlock(CBlock* block);
    void RaiseProbes(uint64_t workingSet);
    bool AskLargeAllocators(uint64_t excess);
    void FreeCachedBlocks(uint64_t excess);

    CUlMutex mMutex;
    uint64_t mBudget = 0;
    std::atomic<uint64_t> mUsedBytes = 0;
    std::atomic<uint64_t> mCachedBytes = 0;
    uint64_t mPeakOtherBytes = 0; ///< Of the working set that is not in blocks.
    bool mAutoPurge = true;
    CBlockList mBlocksInUse;
    std::map<uint64_t, CBlockList> mCachedBlocks; ///< By size class, oldest first.
    std::vector<CLargeAllocator*> mLargeAllocators;
    std::vector<CProbe*> mProbes;
};

} // namespace Kestrine
