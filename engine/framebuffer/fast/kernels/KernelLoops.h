// The loops and lane moves that the row kernels have in common. For *.simd.cpp files only.
#pragma once

#include "engine/foundation/simd/Simd.h"
#include "engine/framebuffer/fast/kernels/RecipeKernel.h"

namespace Kestrine::KESTRINE_SIMD_BUILD {

using Bytes = Native<uint8_t>;
using Shorts = Native<uint16_t>;
using Words = Native<uint32_t>;
/// As many floats as there are words, for the kernels that mix the two.
using Floats = Like<float, Words>;

inline constexpr size_t kVectorBytes = 16;

KESTRINE_INLINE size_t BytesIn(uint32_t count)
{
    return count * kVectorBytes;
}

KESTRINE_INLINE uint8_t* At(void* row, size_t offset)
{
    return static_cast<uint8_t*>(row) + offset;
}

KESTRINE_INLINE const uint8_t* At(const void* row, size_t offset)
{
    return static_cast<const uint8_t*>(row) + offset;
}

/// The row pointers that a kernel is given in place of one row.
template <int N>
struct SRows
{
    uint8_t* row[N];
};

/// Calls body.operator()<I>() for I from 0 to N - 1.
template <int N, class Body>
KESTRINE_INLINE void Unrolled(Body body)
{
    [&]<int... kIndex>(std::integer_sequence<int, kIndex...>)
    {
        (body.template operator()<kIndex>(), ...);
    }
    (std::make_integer_sequence<int, N>{});
}

/// Lane i is valueOf(i).
template <class V, class ValueOf>
KESTRINE_INLINE V Generate(ValueOf valueOf)
{
    return [&]<int... kIndex>(std::integer_sequence<int, kIndex...>)
    {
        return V{static_cast<Lane<V>>(valueOf(kIndex))...};
    }
    (std::make_integer_sequence<int, kLanes<V>>{});
}

/// The same 16 bytes in each block of a vector.
template <class V>
KESTRINE_INLINE V LoadRepeated(const void* from)
{
    const auto block = Load<Vec<Lane<V>, kVectorBytes / sizeof(Lane<V>)>>(from);
    if constexpr (sizeof(V) == kVectorBytes)
        return block;
    else
        return Join(block, block);
}

template <int kLane>
constexpr int LaneOfQuad(int i)
{
    return i - i % 4 + kLane;
}

/// Every four lanes take the value of one of them.
template <int kLane, class V>
KESTRINE_INLINE V BroadcastInQuads(V v)
{
    return Permute<kLanes<V>, LaneOfQuad<kLane>>(v, v);
}

/// Writes map(v) for every V of a row of whole cache lines; the two rows may be the same.
template <class V, class Map>
KESTRINE_INLINE void MapRow(void* destination, const void* source, uint32_t count, Map map)
{
    constexpr size_t kLineBytes = 64;
    for (size_t line = 0; line < BytesIn(count); line += kLineBytes) {
#pragma GCC unroll 4
        for (size_t at = 0; at < kLineBytes; at += sizeof(V))
            Store(At(destination, line + at), map(Load<V>(At(source, line + at))));
    }
}

} // namespace Kestrine::KESTRINE_SIMD_BUILD
