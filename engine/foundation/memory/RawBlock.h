// The layout that AlignedMalloc and the block heap share: a raw allocation, an aligned address
// inside it, and one pointer stored just before that address.
#pragma once

#include "engine/foundation/memory/AlignedMalloc.h"

namespace RawBlock {

inline constexpr size_t kOverhead = kMemoryAlignment + sizeof(void*);
/// The largest size to which the overhead can be added.
inline constexpr uint64_t kMaxSize = PTRDIFF_MAX - kOverhead;

/// Both go through the allocation hooks.
void* Allocate(size_t size);
void Free(void* raw);

inline uint8_t* AlignedData(void* raw)
{
    const size_t excess = (reinterpret_cast<uintptr_t>(raw) + kOverhead - 1) % kMemoryAlignment;
    return static_cast<uint8_t*>(raw) + (kOverhead - 1 - excess);
}

inline void*& BackPointer(void* data)
{
    return static_cast<void**>(data)[-1];
}

} // namespace RawBlock
