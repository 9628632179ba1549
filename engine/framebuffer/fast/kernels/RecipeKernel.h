// The form that all row kernels of the fast frame buffer have.
#pragma once

#include "engine/foundation/simd/SimdBuild.h"

#include <cstdint>

namespace Kestrine {

/// Consumes `count` vectors of 16 bytes, a multiple of its recipe's input units; there is no tail
/// to handle, and rows may lie at any address. Where a kernel takes several rows, the pointer leads
/// to an array of row pointers. A kernel that writes as much as it reads may work in place.
using RecipeKernel = void (*)(void* destination, const void* source, uint32_t count,
                              const void* constants);

/// One operation for samples of 1, 2 and 4 bytes.
struct SKernelsBySize
{
    RecipeKernel bytes1, bytes2, bytes4;
};

/// The constants of the kernels that combine every vector with one or two fixed ones.
struct SPatternConstants
{
    uint8_t first[16];
    uint8_t second[16];
};

} // namespace Kestrine
