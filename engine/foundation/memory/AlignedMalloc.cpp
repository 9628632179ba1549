#include "engine/foundation/memory/AlignedMalloc.h"

#include "engine/foundation/memory/RawBlock.h"

#include <sanitizer/asan_interface.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<AllocateHook> gAllocateHook = nullptr;
std::atomic<FreeHook> gFreeHook = nullptr;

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

void* AlignedMalloc(uint64_t size)
{
    if (size > RawBlock::kMaxSize)
        return nullptr;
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

void AlignedFree(void* memory)
{
    if (memory)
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
