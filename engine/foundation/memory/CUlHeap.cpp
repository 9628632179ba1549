/*
 * Serves memory from cached blocks where one fits, and otherwise from RawBlock after making room
 * in the budget. Reallocate moves blocks between the list in use and the size classes, and
 * mUsedBytes and mCachedBytes follow each move. Purge compares these counts and the working set
 * with the budget, asks the large allocators first and then frees cached blocks. mMutex must be
 * recursive: Purge locks it again under Reallocate, and so does an allocator that releases blocks
 * when asked.
 */
#include "engine/foundation/memory/CUlHeap.h"

#include "engine/foundation/memory/RawBlock.h"
#include "engine/foundation/system/MachineInfo.h"
#include "platform/core/AllocationFailures.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace Kestrine {

namespace {

constexpr uint64_t kSizeClassBytes = 8192;

[[gnu::init_priority(101)]] CUlHeap gHeap;

// Rounds down, so 20000 belongs to class 16384, which spans 16384 to 24575. A block of the right
// class can therefore still be too small for a request.
uint64_t SizeClass(uint64_t size)
{
    return size - size % kSizeClassBytes;
}

uint64_t Excess(uint64_t need, uint64_t available)
{
    return need > available ? need - available : 0;
}

} // namespace

/// Owned by its user through the pointer before its data, or by the cache.
struct CUlHeap::CBlock
{
    CBlock(uint8_t* memory, uint64_t rawSize)
        : size(rawSize), raw(memory), data(RawBlock::AlignedData(memory))
    {
        // Reallocate finds the block again through this pointer. AlignedMalloc keeps the raw
        // address in the same slot, so memory from one must not be released through the other.
        RawBlock::BackPointer(data) = this;
    }
    ~CBlock() { RawBlock::Free(raw); }

    uint64_t GetUsableBytes() const { return size - uint64_t(data - raw); }

    uint64_t size;
    uint8_t* raw;
    uint8_t* data;
    std::optional<CBlockList::iterator> node; ///< In the list of blocks in use.
};

CUlHeap::~CUlHeap()
{
    // The list goes with the heap. A block without a node is simply deleted when its user releases
    // it later.
    for (CBlock* block : mBlocksInUse)
        block->node.reset();
    FreeCachedBlocks(mCachedBytes);
}

CUlHeap& CUlHeap::GetInstance()
{
    return gHeap;
}

void* CUlHeap::Reallocate(void* old, uint64_t size, bool keepContents)
{
    const CUlMutexGuard guard(mMutex);
    auto* oldBlock = old ? static_cast<CBlock*>(RawBlock::BackPointer(old)) : nullptr;
    // Releasing first lets the new request reuse this memory. With contents to keep, the old block
    // is released only after the copy, so a failure leaves it untouched.
    if (oldBlock && (size == 0 || !keepContents))
        ReleaseBlock(std::exchange(oldBlock, nullptr));
    if (size == 0 || size > RawBlock::kMaxSize)
        return nullptr;

    CBlock* block = TakeCachedBlock(size + RawBlock::kOverhead);
    if (!block)
        block = AllocateBlock(size + RawBlock::kOverhead);
    if (!block)
        return nullptr;
    block->node = mBlocksInUse.insert(mBlocksInUse.end(), block);
    mUsedBytes += block->size;

    if (oldBlock) {
        std::memcpy(block->data, old, std::min(size, oldBlock->GetUsableBytes()));
        ReleaseBlock(oldBlock);
    }
    return block->data;
}

CUlHeap::CBlock* CUlHeap::TakeCachedBlock(uint64_t size)
{
    const auto sizeClass = mCachedBlocks.find(SizeClass(size));
    if (sizeClass == mCachedBlocks.end())
        return nullptr;
    CBlockList& blocks = sizeClass->second;
    const auto found = std::find_if(blocks.begin(), blocks.end(),
                                    [size](const CBlock* block) { return block->size >= size; });
    if (found == blocks.end())
        return nullptr;

    CBlock* const block = *found;
    blocks.erase(found);
    // FreeCachedBlocks takes a block from the first class without a null check, so no empty class
    // may stay in the map.
    if (blocks.empty())
        mCachedBlocks.erase(sizeClass);
    mCachedBytes -= block->size;
    return block;
}

CUlHeap::CBlock* CUlHeap::AllocateBlock(uint64_t size)
{
    Purge(size, false);
    void* raw = RawBlock::Allocate(size);
    // Purge returns true only when a large allocator gave memory back, so the retries end once
    // none does.
    while (!raw && Purge(size, true))
        raw = RawBlock::Allocate(size);
    if (!raw)
        vodurav::utility::NoteFailedAllocation();
    return raw ? new CBlock(static_cast<uint8_t*>(raw), size) : nullptr;
}

void CUlHeap::ReleaseBlock(CBlock* block)
{
    if (!block->node) {
        delete block;
        return;
    }

    CBlockList& cached = mCachedBlocks[SizeClass(block->size)];
    cached.splice(cached.end(), mBlocksInUse, *block->node);
    block->node.reset();
    mUsedBytes -= block->size;
    mCachedBytes += block->size;
    // The byte counts must be up to date here. The purge may delete this very block, as it does
    // with a budget of 0, so it must not be touched afterwards.
    if (mAutoPurge)
        Purge(0, false);
}

void CUlHeap::SetBudget(uint64_t bytes)
{
    const CUlMutexGuard guard(mMutex);
    if (bytes < std::exchange(mBudget, bytes))
        Purge(0, false);
}

bool CUlHeap::Purge(uint64_t extraBytes, bool lowerBudget)
{
    const CUlMutexGuard guard(mMutex);
    const uint64_t inBlocks = mCachedBytes + mUsedBytes;
    // Pages of a block that are not resident are missing from the working set. The maximum keeps
    // the subtraction of inBlocks below from wrapping around.
    const uint64_t workingSet = std::max(GetProcessWorkingSetBytes(), inBlocks);
    if (lowerBudget)
        mBudget = workingSet;
    mPeakOtherBytes = std::max(mPeakOtherBytes, workingSet - inBlocks);
    RaiseProbes(workingSet);

    const auto need = [&] { return mPeakOtherBytes + mUsedBytes + extraBytes; };
    // With a budget of 1000, 200 outside the blocks, 700 used, none cached and 150 extra, the need
    // is 1050 and the allocators are asked for 50. If they release 50, these move to the cache,
    // the need falls to 1000, and the next line frees the 50. That is why the need is computed
    // twice.
    const bool gaveBack = extraBytes != 0 && AskLargeAllocators(Excess(need(), mBudget));
    FreeCachedBlocks(Excess(need() + mCachedBytes, mBudget));
    return gaveBack;
}

void CUlHeap::RaiseProbes(uint64_t workingSet)
{
    if (mProbes.empty())
        return;
    uint64_t held = 0;
    for (const CLargeAllocator* allocator : mLargeAllocators)
        held += allocator->GetHeldBytes();
    for (CProbe* probe : mProbes)
        *probe = std::max(probe->load(), Excess(workingSet, held));
}

bool CUlHeap::AskLargeAllocators(uint64_t excess)
{
    // The blocks that they release must not start purges of their own.
    mAutoPurge = false;
    const uint64_t usedBefore = mUsedBytes;
    const auto givenBack = [&] { return Excess(usedBefore, mUsedBytes); };
    // Progress is measured by the fall of mUsedBytes, not by what an allocator reports. With no
    // excess, none is asked.
    for (size_t i = 0; i < mLargeAllocators.size() && givenBack() < excess; ++i)
        mLargeAllocators[i]->Release(excess - givenBack());
    mAutoPurge = true;
    return givenBack() > 0;
}

void CUlHeap::FreeCachedBlocks(uint64_t excess)
{
    while (excess > 0 && !mCachedBlocks.empty()) {
        // Every block of the smallest class is at least as large as the class's key.
        const std::unique_ptr<CBlock> block(TakeCachedBlock(mCachedBlocks.begin()->first));
        excess = Excess(excess, block->size);
    }
}

void CUlHeap::AddLargeAllocator(CLargeAllocator* allocator)
{
    const CUlMutexGuard guard(mMutex);
    const auto isLower = [allocator](const CLargeAllocator* other) {
        return other->GetPriority() < allocator->GetPriority();
    };
    // Inserting before the first lower priority keeps the list in descending order, and equal
    // priorities in the order they were added: 4 added to 5, 4, 3 goes just before the 3.
    mLargeAllocators.insert(std::find_if(mLargeAllocators.begin(), mLargeAllocators.end(), isLower),
                            allocator);
}

void CUlHeap::RemoveLargeAllocator(CLargeAllocator* allocator)
{
    const CUlMutexGuard guard(mMutex);
    const auto found = std::find(mLargeAllocators.begin(), mLargeAllocators.end(), allocator);
    if (found != mLargeAllocators.end())
        mLargeAllocators.erase(found);
}

void CUlHeap::AddProbe(CProbe* probe)
{
    const CUlMutexGuard guard(mMutex);
    mProbes.push_back(probe);
}

void CUlHeap::RemoveProbe(CProbe* probe)
{
    const CUlMutexGuard guard(mMutex);
    std::erase(mProbes, probe);
}

} // namespace Kestrine
