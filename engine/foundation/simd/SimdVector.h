// Vector types, and the operations that suit every kind of lane. Include Simd.h.
#pragma once

#include "engine/foundation/simd/SimdBuild.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include <immintrin.h>

#define KESTRINE_INLINE [[gnu::always_inline]] inline

namespace Kestrine::KESTRINE_SIMD_BUILD {

inline constexpr SimdBuild kThisBuild = SimdBuild::KESTRINE_SIMD_BUILD;
inline constexpr bool kHasSse41 = kThisBuild >= SimdBuild::Sse41;
inline constexpr bool kHasAvx = kThisBuild >= SimdBuild::Avx;
inline constexpr bool kHasAvx2 = kThisBuild >= SimdBuild::Avx2;

/// AVX widens only the float instructions; the integer ones follow with AVX2.
inline constexpr int kFloatBytes = kHasAvx ? 32 : 16;
inline constexpr int kIntegerBytes = kHasAvx2 ? 32 : 16;

template <class T, int N>
struct VectorOf
{
    typedef T Type __attribute__((vector_size(N * sizeof(T))));
};

/// N lanes of T. Arithmetic, shifts, comparisons, `?:` and `[]` work on it lane by lane.
template <class T, int N>
using Vec = typename VectorOf<T, N>::Type;

template <class V>
using Lane = std::remove_cvref_t<decltype(std::declval<V>()[0])>;

template <class V>
inline constexpr int kLanes = sizeof(V) / sizeof(Lane<V>);

/// As many lanes as V, of T.
template <class T, class V>
using Like = Vec<T, kLanes<V>>;

/// The widest vector of T that this build computes with in one register.
template <class T>
using Native = Vec<T, (std::is_floating_point_v<T> ? kFloatBytes : kIntegerBytes) / sizeof(T)>;

using F32 = Native<float>;
using F32x4 = Vec<float, 4>;
using I32x4 = Vec<int32_t, 4>;
using U32x4 = Vec<uint32_t, 4>;
using U16x8 = Vec<uint16_t, 8>;
using U8x16 = Vec<uint8_t, 16>;

// Memory. No alignment is needed.

template <class V>
KESTRINE_INLINE V Load(const void* from)
{
    V v;
    __builtin_memcpy(&v, from, sizeof v);
    return v;
}

template <class V>
KESTRINE_INLINE void Store(void* to, V v)
{
    __builtin_memcpy(to, &v, sizeof v);
}

/// For the end of a row: touches only the first `bytes` bytes. The rest loads as zero.
template <class V>
KESTRINE_INLINE V LoadPart(const void* from, size_t bytes)
{
    V v{};
    __builtin_memcpy(&v, from, bytes);
    return v;
}

template <class V>
KESTRINE_INLINE void StorePart(void* to, V v, size_t bytes)
{
    __builtin_memcpy(to, &v, bytes);
}

// Lanes.

template <class To, class From>
KESTRINE_INLINE To BitCast(From v)
{
    return __builtin_bit_cast(To, v);
}

/// Each lane converted as by static_cast.
template <class T, class V>
KESTRINE_INLINE Like<T, V> Convert(V v)
{
    return __builtin_convertvector(v, Like<T, V>);
}

template <class V>
KESTRINE_INLINE V Splat(Lane<V> value)
{
    // Subtracting zero keeps the sign of a negative zero; adding it would not.
    return value - V{};
}

/// The lanes named; those of b are numbered after those of a.
template <int... kIndex, class V>
KESTRINE_INLINE Vec<Lane<V>, sizeof...(kIndex)> Shuffle(V a, V b)
{
    return __builtin_shufflevector(a, b, kIndex...);
}

template <auto kSourceOf, class V, int... kIndex>
KESTRINE_INLINE auto PermuteLanes(V a, V b, std::integer_sequence<int, kIndex...>)
{
    return Shuffle<kSourceOf(kIndex)...>(a, b);
}

/// A shuffle given by a rule: lane i of the N that result is lane kSourceOf(i) of a and b.
template <int N, auto kSourceOf, class V>
KESTRINE_INLINE Vec<Lane<V>, N> Permute(V a, V b)
{
    return PermuteLanes<kSourceOf>(a, b, std::make_integer_sequence<int, N>{});
}

template <int kFirst, int kStep>
constexpr int Strided(int i)
{
    return kFirst + i * kStep;
}

template <int kFirst, int kOther>
constexpr int Alternating(int i)
{
    return kFirst + i / 2 + i % 2 * kOther;
}

template <class V>
KESTRINE_INLINE auto LowHalf(V v)
{
    return Permute<kLanes<V> / 2, Strided<0, 1>>(v, v);
}

template <class V>
KESTRINE_INLINE auto HighHalf(V v)
{
    return Permute<kLanes<V> / 2, Strided<kLanes<V> / 2, 1>>(v, v);
}

template <class V>
KESTRINE_INLINE auto Join(V low, V high)
{
    return Permute<2 * kLanes<V>, Strided<0, 1>>(low, high);
}

template <class V>
KESTRINE_INLINE V Reverse(V v)
{
    return Permute<kLanes<V>, Strided<kLanes<V> - 1, -1>>(v, v);
}

/// a0 b0 a1 b1 ... from the low halves of a and b.
template <class V>
KESTRINE_INLINE V InterleaveLow(V a, V b)
{
    return Permute<kLanes<V>, Alternating<0, kLanes<V>>>(a, b);
}

template <class V>
KESTRINE_INLINE V InterleaveHigh(V a, V b)
{
    return Permute<kLanes<V>, Alternating<kLanes<V> / 2, kLanes<V>>>(a, b);
}

/// a0 a2 ... b0 b2 ...
template <class V>
KESTRINE_INLINE V EvenLanes(V a, V b)
{
    return Permute<kLanes<V>, Strided<0, 2>>(a, b);
}

template <class V>
KESTRINE_INLINE V OddLanes(V a, V b)
{
    return Permute<kLanes<V>, Strided<1, 2>>(a, b);
}

// Arithmetic.

/// As the processor's instruction: b when either is NaN. These three serve scalars too.
template <class V>
KESTRINE_INLINE V Min(V a, V b)
{
    return a < b ? a : b;
}

template <class V>
KESTRINE_INLINE V Max(V a, V b)
{
    return a > b ? a : b;
}

/// NaN gives `low`.
template <class V>
KESTRINE_INLINE V Clamp(V v, V low, V high)
{
    return Min(Max(v, low), high);
}

} // namespace Kestrine::KESTRINE_SIMD_BUILD
