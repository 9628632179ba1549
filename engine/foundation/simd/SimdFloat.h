// Operations on vectors of four floats, or of eight in the AVX builds. Include Simd.h.
#pragma once

#include "engine/foundation/simd/SimdVector.h"

namespace Kestrine::KESTRINE_SIMD_BUILD {

template <class V>
KESTRINE_INLINE V Abs(V v)
{
    return BitCast<V>(BitCast<Like<uint32_t, V>>(v) & 0x7FFFFFFFu);
}

/// a * b + c: rounded once in the AVX2 build, twice in the others.
template <class V>
KESTRINE_INLINE V MulAdd(V a, V b, V c)
{
    if constexpr (!kHasAvx2)
        return a * b + c;
    else if constexpr (sizeof(V) == 32)
        return _mm256_fmadd_ps(a, b, c);
    else
        return _mm_fmadd_ps(a, b, c);
}

template <class V>
KESTRINE_INLINE V Sqrt(V v)
{
    if constexpr (sizeof(V) == 32)
        return _mm256_sqrt_ps(v);
    else
        return _mm_sqrt_ps(v);
}

/// By the current rounding mode, normally to nearest even. NaN and overflow give INT32_MIN.
template <class V>
KESTRINE_INLINE Like<int32_t, V> RoundToInt(V v)
{
    if constexpr (sizeof(V) == 32)
        return BitCast<Like<int32_t, V>>(_mm256_cvtps_epi32(v));
    else
        return BitCast<I32x4>(_mm_cvtps_epi32(v));
}

/// Toward zero. NaN and overflow give INT32_MIN.
template <class V>
KESTRINE_INLINE Like<int32_t, V> TruncateToInt(V v)
{
    if constexpr (sizeof(V) == 32)
        return BitCast<Like<int32_t, V>>(_mm256_cvttps_epi32(v));
    else
        return BitCast<I32x4>(_mm_cvttps_epi32(v));
}

template <class V>
KESTRINE_INLINE V Floor(V v)
{
    if constexpr (sizeof(V) == 32) {
        return _mm256_floor_ps(v);
    } else if constexpr (kHasSse41) {
        return _mm_floor_ps(v);
    } else {
        constexpr float kAllWholeFrom = 0x1p23f;
        const V whole = Convert<float>(TruncateToInt(v));
        const V below = whole > v ? whole - 1.0f : whole;
        return ((Abs(v) < kAllWholeFrom) & (v != below)) ? below : v;
    }
}

/// Bit i is set where lane i of a comparison of 32-bit lanes is true.
template <class M>
KESTRINE_INLINE int MaskBits(M mask)
{
    if constexpr (sizeof(M) == 32)
        return _mm256_movemask_ps(BitCast<Like<float, M>>(mask));
    else
        return _mm_movemask_ps(BitCast<F32x4>(mask));
}

template <int kFirst, int kStep, int kOther>
constexpr int PairedInQuads(int i)
{
    const int inQuad = i % 4;
    return i - inQuad + kFirst +
           (kStep == 1 ? inQuad / 2 + inQuad % 2 * kOther : inQuad % 2 + inQuad / 2 * kOther);
}

/// Transposes the 4 x 4 block in each 16 bytes: pixels become channels, and back again. With eight
/// lanes, the low halves form one block and the high halves another.
template <class V>
KESTRINE_INLINE void TransposeQuads(V& a, V& b, V& c, V& d)
{
    constexpr int n = kLanes<V>;
    const V abLow = Permute<n, PairedInQuads<0, 1, n>>(a, b);
    const V abHigh = Permute<n, PairedInQuads<2, 1, n>>(a, b);
    const V cdLow = Permute<n, PairedInQuads<0, 1, n>>(c, d);
    const V cdHigh = Permute<n, PairedInQuads<2, 1, n>>(c, d);
    a = Permute<n, PairedInQuads<0, 2, n>>(abLow, cdLow);
    b = Permute<n, PairedInQuads<2, 2, n>>(abLow, cdLow);
    c = Permute<n, PairedInQuads<0, 2, n>>(abHigh, cdHigh);
    d = Permute<n, PairedInQuads<2, 2, n>>(abHigh, cdHigh);
}

/// The processor's half-float conversions, which round to nearest even. AVX2 build only.
template <class H>
KESTRINE_INLINE Like<float, H> HalfToFloatF16C(H halves)
{
    static_assert(sizeof(H) == 16);
    return _mm256_cvtph_ps(
        BitCast<std::conditional_t<sizeof(H) == 16, Vec<long long, 2>, H>>(halves));
}

/// The halves are held in a register: compilers like to fold the conversion into the store that
/// follows, and that form of the instruction is several times slower on some processors.
template <class V>
KESTRINE_INLINE Like<uint16_t, V> FloatToHalfF16C(V v)
{
    auto halves = _mm256_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT);
    asm("" : "+x"(halves));
    return BitCast<Like<uint16_t, V>>(halves);
}

} // namespace Kestrine::KESTRINE_SIMD_BUILD
