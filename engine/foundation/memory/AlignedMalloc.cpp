#include "engine/foundation/memory/AlignedMalloc.h"

#include "engine/foundation/memory/RawBlock.h"
#include "platform/core/AllocationFailures.h"
#include "platform/core/RecycledMemory.h"

#include <sanitizer/asan_interface.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<AllocateHook> gAllocateHook = nullptr;
std::atomic<FreeHook> gFreeHook = nullptr;

using vodurav::utility::RecycledMemory;

/// Working frames are made and dropped at every render; from the recycler they come back without
/// the kernel zeroing fresh pages under the first write into them.
constexpr uint64_t kSmallestRecycled = 1 << 20;
static_assert(RecycledMemory::kAlignment % kMemoryAlignment == 0);

/// The back pointer of a recycled block points here, and its size lies just before it.
const char gRecycledBlock = 0;

void* AllocateRecycled(uint64_t size)
{
    uint8_t* const block = RecycledMemory::TakeBlock(size + kMemoryAlignment);
    if (!block)
        return nullptr;
    uint8_t* const data = block + kMemoryAlignment;
    RawBlock::BackPointer(data) = const_cast<char*>(&gRecycledBlock);
    reinterpret_cast<uint64_t*>(data)[-2] = size;
    return data;
}

void FreeRecycled(void* data)
{
    const uint64_t size = static_cast<uint64_t*>(data)[-2];
    RecycledMemory::ReturnBlock(static_cast<uint8_t*>(data) - kMemoryAlignment,
                                size + kMemoryAlignment);
}

} // namespace

void* RawBlock::Allocate(size_t size)
{
    const AllocateHook hook = gAllocateHook;
    return hook ? hook(size) : std::malloc(size);
}

void RawBlock::Free(void* raw)
{
    const FreeHook hook = gFreeHook;
    hook ? hook(raw) : std::free(raw);
}

namespace {

void* AllocateAligned(uint64_t size)
{
    if (size > RawBlock::kMaxSize)
        return nullptr;
    if (size >= kSmallestRecycled && !gAllocateHook)
        return AllocateRecycled(size);
    auto* const raw = static_cast<uint8_t*>(RawBlock::Allocate(size + RawBlock::kOverhead));
    if (!raw)
        return nullptr;
    uint8_t* const data = RawBlock::AlignedData(raw);
    RawBlock::BackPointer(data) = raw;
    if (!gAllocateHook) {
        // The slack behind the data would hide small overruns from the address sanitizer.
        ASAN_POISON_MEMORY_REGION(data + size, RawBlock::kOverhead - size_t(data - raw));
    }
    return data;
}

} // namespace

void* AlignedMalloc(uint64_t size)
{
    void* const data = AllocateAligned(size);
    if (!data)
        vodurav::utility::NoteFailedAllocation();
    return data;
}

void AlignedFree(void* memory)
{
    if (memory && RawBlock::BackPointer(memory) == &gRecycledBlock)
        FreeRecycled(memory);
    else if (memory)
        RawBlock::Free(RawBlock::BackPointer(memory));
}

void* AlignedReallocate(void* memory, uint64_t size)
{
    AlignedFree(memory);
    return size == 0 ? nullptr : AlignedMalloc(size);
}

void SetAllocationHooks(AllocateHook allocate, FreeHook free)
{
    const bool both = allocate && free;
    gAllocateHook = both ? allocate : nullptr;
    gFreeHook = both ? free : nullptr;
}
