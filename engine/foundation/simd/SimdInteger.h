// Operations on integer vectors of 16 bytes, or of 32 in the AVX2 build. Include Simd.h.
#pragma once

#include "engine/foundation/simd/SimdVector.h"

namespace Kestrine::KESTRINE_SIMD_BUILD {

/// The vector as the intrinsics take it.
template <class V>
KESTRINE_INLINE auto Raw(V v)
{
    return BitCast<Vec<long long, sizeof(V) / 8>>(v);
}

/// The same bytes as lanes of T.
template <class T, class V>
KESTRINE_INLINE Vec<T, sizeof(V) / sizeof(T)> As(V v)
{
    return BitCast<Vec<T, sizeof(V) / sizeof(T)>>(v);
}

// Calls the 16- or 32-byte form of an instruction, and gives its result as lanes of T.
#define KESTRINE_BY_WIDTH(T, instruction, a, b)                                                    \
    if constexpr (sizeof(a) == 32)                                                                 \
        return As<T>(_mm256_##instruction(Raw(a), Raw(b)));                                        \
    else                                                                                           \
        return As<T>(_mm_##instruction(Raw(a), Raw(b)))

/// (a + b + 1) / 2 of unsigned 8- or 16-bit lanes.
template <class V>
KESTRINE_INLINE V Average(V a, V b)
{
    if constexpr (sizeof(Lane<V>) == 1) {
        KESTRINE_BY_WIDTH(uint8_t, avg_epu8, a, b);
    } else {
        KESTRINE_BY_WIDTH(uint16_t, avg_epu16, a, b);
    }
}

/// Of unsigned 8- or 16-bit lanes.
template <class V>
KESTRINE_INLINE V AddSaturated(V a, V b)
{
    if constexpr (sizeof(Lane<V>) == 1) {
        KESTRINE_BY_WIDTH(uint8_t, adds_epu8, a, b);
    } else {
        KESTRINE_BY_WIDTH(uint16_t, adds_epu16, a, b);
    }
}

template <class V>
KESTRINE_INLINE V SubtractSaturated(V a, V b)
{
    if constexpr (sizeof(Lane<V>) == 1) {
        KESTRINE_BY_WIDTH(uint8_t, subs_epu8, a, b);
    } else {
        KESTRINE_BY_WIDTH(uint16_t, subs_epu16, a, b);
    }
}

/// (a * b) >> 16 of 16-bit lanes.
template <class V>
KESTRINE_INLINE V MultiplyHigh(V a, V b)
{
    if constexpr (std::is_signed_v<Lane<V>>) {
        KESTRINE_BY_WIDTH(int16_t, mulhi_epi16, a, b);
    } else {
        KESTRINE_BY_WIDTH(uint16_t, mulhi_epu16, a, b);
    }
}

/// a0 * b0 + a1 * b1, a2 * b2 + a3 * b3, ... of signed 16-bit lanes, as 32-bit lanes.
template <class V>
KESTRINE_INLINE auto MultiplyAddPairs(V a, V b)
{
    KESTRINE_BY_WIDTH(int32_t, madd_epi16, a, b);
}

/// Like Pack, but each 16 bytes of the result hold the lanes of the same 16 bytes of a, then of b.
template <class T, class V>
KESTRINE_INLINE Vec<T, 2 * kLanes<V>> PackInBlocks(V a, V b)
{
    static_assert(std::is_signed_v<Lane<V>> && sizeof(Lane<V>) == 2 * sizeof(T));
    if constexpr (std::is_same_v<T, uint8_t>) {
        KESTRINE_BY_WIDTH(T, packus_epi16, a, b);
    } else if constexpr (std::is_same_v<T, int16_t>) {
        KESTRINE_BY_WIDTH(T, packs_epi32, a, b);
    } else if constexpr (kHasSse41) {
        KESTRINE_BY_WIDTH(T, packus_epi32, a, b);
    } else {
        constexpr uint16_t kBias = 0x8000;
        return As<T>(PackInBlocks<int16_t>(Max(a, V{}) - kBias, Max(b, V{}) - kBias)) ^ kBias;
    }
}

/// The signed lanes of a, then of b, saturated to T (uint8_t, int16_t or uint16_t), half their
/// size.
template <class T, class V>
KESTRINE_INLINE Vec<T, 2 * kLanes<V>> Pack(V a, V b)
{
    const auto packed = PackInBlocks<T>(a, b);
    if constexpr (sizeof(V) == 32)
        return As<T>(Shuffle<0, 2, 1, 3>(Raw(packed), Raw(packed)));
    else
        return packed;
}

/// Unsigned lanes widened to T, which must fill one register. Convert would do it lane by lane.
template <class T, class V>
KESTRINE_INLINE Like<T, V> Widen(V v)
{
    using From = Lane<V>;
    constexpr size_t kBytes = sizeof(Like<T, V>);
    static_assert(std::is_unsigned_v<From> && sizeof(V) >= 4 && (kBytes == 16 || kBytes == 32));
    using Word = std::conditional_t<sizeof(V) == 4, uint32_t, uint64_t>;
    Vec<From, 16 / sizeof(From)> low;
    if constexpr (sizeof(V) == 16)
        low = v;
    else
        low = As<From>(Vec<Word, 16 / sizeof(Word)>{BitCast<Word>(v)});

    constexpr decltype(low) kZero{};
    if constexpr (kBytes == 32 && !kHasAvx2)
        return Join(Widen<T>(LowHalf(v)), Widen<T>(HighHalf(v)));
    else if constexpr (kBytes == 32 && sizeof(T) == 2)
        return As<T>(_mm256_cvtepu8_epi16(Raw(low)));
    else if constexpr (kBytes == 32 && sizeof(From) == 2)
        return As<T>(_mm256_cvtepu16_epi32(Raw(low)));
    else if constexpr (kBytes == 32)
        return As<T>(_mm256_cvtepu8_epi32(Raw(low)));
    else if constexpr (sizeof(T) == 2 * sizeof(From))
        return As<T>(InterleaveLow(low, kZero));
    else
        return As<T>(InterleaveLow(As<uint16_t>(InterleaveLow(low, kZero)), As<uint16_t>(kZero)));
}

/// Byte i of each 16 bytes becomes byte map[i] of the same 16, or zero where map[i] has its top bit
/// set. SSE2 has no such instruction, so a kernel that matters there should shift instead.
template <class V>
KESTRINE_INLINE V PickBytes(V bytes, V map)
{
    if constexpr (kHasSse41) {
        KESTRINE_BY_WIDTH(uint8_t, shuffle_epi8, bytes, map);
    } else {
        V picked{};
        for (int i = 0; i < kLanes<V>; ++i)
            picked[i] = map[i] & 0x80 ? 0 : bytes[map[i] & 15];
        return picked;
    }
}

#undef KESTRINE_BY_WIDTH

template <int kWordBytes>
constexpr int ByteReversed(int i)
{
    return i ^ (kWordBytes - 1);
}

/// Reverses the bytes of every 16- or 32-bit lane.
template <class V>
KESTRINE_INLINE V SwapLaneBytes(V v)
{
    constexpr int kWordBytes = sizeof(Lane<V>);
    if constexpr (kHasSse41) {
        const auto bytes = As<uint8_t>(v);
        return BitCast<V>(Permute<sizeof(V), ByteReversed<kWordBytes>>(bytes, bytes));
    } else {
        const auto words =
            As<uint16_t>(kWordBytes == 4 ? v << (4 * kWordBytes) | v >> (4 * kWordBytes) : v);
        return BitCast<V>(words << 8 | words >> 8);
    }
}

} // namespace Kestrine::KESTRINE_SIMD_BUILD
