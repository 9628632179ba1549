// The kernels that move and rearrange pixel memory. They take any count and any alignment.
#pragma once

#include "engine/foundation/simd/SimdBuild.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace Kestrine {

struct SMemoryKernels
{
    SimdBuild build;

    /// The areas must not overlap.
    void (*CopyMemoryBlock)(void* destination, const void* source, size_t bytes);
    void (*FillMemory32)(void* destination, uint32_t value, size_t count);
    /// Writes the 48 bytes of the pattern twice in each step.
    void (*FillPattern48)(void* destination, const void* pattern, size_t steps);
    /// Writes every 32-bit element of the source twice in a row.
    void (*DoublePixels32)(void* destination, const void* source, size_t sourceBytes);
    /// Moves each destination value the fraction t of the way to its source value.
    void (*LerpFloatRow)(float* destination, const float* source, size_t count, float t);

    /// Reverse, in place, a row of `count` elements of 16, 1, 2, 4 or 8 bytes.
    void (*ReverseRow)(void* row, size_t count);
    void (*ReverseRow8)(void* row, size_t count);
    void (*ReverseRow16)(void* row, size_t count);
    void (*ReverseRow32)(void* row, size_t count);
    void (*ReverseRow64)(void* row, size_t count);

    /// Reverse the bytes of `count` words, also in place. Reach them through the functions below.
    void (*SwapBytes16)(void* destination, const void* source, size_t count);
    void (*SwapBytes32)(void* destination, const void* source, size_t count);
};

KESTRINE_KERNEL_TABLE(SMemoryKernels, MemoryKernels)

/// Sets `count` 32-bit values. Short runs are not worth the call through the table.
inline void FillUInt32(uint32_t* destination, uint32_t value, size_t count)
{
    constexpr size_t kShortRun = 32;
    if (count < kShortRun)
        std::fill_n(destination, count, value);
    else
        MemoryKernels().FillMemory32(destination, value, count);
}

inline void SwapBytes16(void* destination, const void* source, size_t count)
{
    MemoryKernels(FeatureSet::B).SwapBytes16(destination, source, count);
}

inline void SwapBytes32(void* destination, const void* source, size_t count)
{
    MemoryKernels(FeatureSet::B).SwapBytes32(destination, source, count);
}

inline void SwapBytes16InPlace(void* buffer, size_t count)
{
    SwapBytes16(buffer, buffer, count);
}

inline void SwapBytes32InPlace(void* buffer, size_t count)
{
    SwapBytes32(buffer, buffer, count);
}

} // namespace Kestrine
