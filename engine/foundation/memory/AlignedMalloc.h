// Memory for pixel and work buffers, aligned so that every vector kernel may use aligned accesses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

inline constexpr size_t kMemoryAlignment = 64;

/// Null when the memory cannot be had. A size of 0 gives a valid, distinct pointer.
void* AlignedMalloc(uint64_t size);
/// Null is ignored.
void AlignedFree(void* memory);
/// Frees `memory` and allocates anew: the content is NOT carried over. A size of 0 gives null.
void* AlignedReallocate(void* memory, uint64_t size);

using AllocateHook = void* (*)(size_t size);
using FreeHook = void (*)(void* memory);

/// Replaces malloc and free under all engine memory; unless both are given, restores them.
/// Memory must be released under the hooks that allocated it.
void SetAllocationHooks(AllocateHook allocate, FreeHook free);

struct AlignedDeleter
{
    void operator()(void* memory) const { AlignedFree(memory); }
};

template <class T>
using AlignedPtr = std::unique_ptr<T[], AlignedDeleter>;

/// Uninitialised room for `count` plain values; null when it cannot be had.
template <class T>
AlignedPtr<T> AllocateAligned(uint64_t count)
{
    if (count > UINT64_MAX / sizeof(T))
        return nullptr;
    return AlignedPtr<T>(static_cast<T*>(AlignedMalloc(count * sizeof(T))));
}
