// The values that shader formulas compute with. For kernel files only.
//
// An F32 holds one number for each of kPixels neighbouring pixels, and a Color four of those. Where
// a Color is expected, an F32 or a float stands for the same value in every component.
#pragma once

#include "engine/cpu/machine/NativeKernel.h"
#include "engine/foundation/simd/Simd.h"

/// For large building blocks: one copy serves all steps, which keeps the kernel files quick to
/// compile.
#define KESTRINE_SHARED [[gnu::noinline]] inline

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {

inline constexpr int kPixels = kLanes<F32>;

/// As a colour: red, green, blue and alpha.
struct Color
{
    F32 x, y, z, w;
};

template <class T>
inline constexpr bool kHasComponents = std::is_same_v<T, Color> || std::is_same_v<T, SStepConstant>;

template <int kIndex, class T>
KESTRINE_INLINE F32 Component(const T& value)
{
    if constexpr (std::is_same_v<T, Color>)
        return kIndex == 0 ? value.x : kIndex == 1 ? value.y : kIndex == 2 ? value.z : value.w;
    else if constexpr (std::is_same_v<T, SStepConstant>)
        return Splat<F32>(value.values[kIndex]);
    else if constexpr (std::is_arithmetic_v<T>)
        return Splat<F32>(value);
    else
        return value;
}

template <class T>
KESTRINE_INLINE Color ToColor(const T& value)
{
    return {Component<0>(value), Component<1>(value), Component<2>(value), Component<3>(value)};
}

template <class C, class A>
KESTRINE_INLINE Color WithAlpha(const C& color, const A& alpha)
{
    return {Component<0>(color), Component<1>(color), Component<2>(color), Component<3>(alpha)};
}

// Texels in memory hold their four channels together. Texel group k, in one F32, is pixel k and,
// with eight lanes, also pixel k + 4.

template <class V = F32>
KESTRINE_INLINE V LoadTexelGroup(const void* low, [[maybe_unused]] const void* high)
{
    if constexpr (kLanes<V> == kVMComponents)
        return Load<V>(low);
    else
        return Join(Load<F32x4>(low), Load<F32x4>(high));
}

/// The lane of the last pixel in a texel group.
constexpr int HighLane(int group)
{
    return group + kPixels - kVMComponents;
}

template <int kGroup>
constexpr int LaneOfGroup(int i)
{
    return i / kVMComponents * kVMComponents + kGroup;
}

/// Each pixel's number, beside all four channels of its texel.
template <int kGroup>
KESTRINE_INLINE F32 SpreadOverGroup(F32 perPixel)
{
    return Permute<kPixels, LaneOfGroup<kGroup>>(perPixel, perPixel);
}

KESTRINE_INLINE Color FromTexelGroups(F32 first, F32 second, F32 third, F32 fourth)
{
    TransposeQuads(first, second, third, fourth);
    return {first, second, third, fourth};
}

KESTRINE_INLINE F32 LoadGroupOfRun(const float* texels, int group)
{
    return LoadTexelGroup(texels + group * kVMComponents, texels + HighLane(group) * kVMComponents);
}

/// kPixels consecutive texels.
KESTRINE_INLINE Color LoadTexels(const float* texels)
{
    return FromTexelGroups(LoadGroupOfRun(texels, 0), LoadGroupOfRun(texels, 1),
                           LoadGroupOfRun(texels, 2), LoadGroupOfRun(texels, 3));
}

template <class V>
KESTRINE_INLINE void StoreGroups(float* texels, V first, V second, V third, V fourth)
{
    constexpr int n = kLanes<V>;
    if constexpr (n == kVMComponents) {
        Store(texels, first);
        Store(texels + n, second);
        Store(texels + 2 * n, third);
        Store(texels + 3 * n, fourth);
    } else {
        Store(texels, Shuffle<0, 1, 2, 3, 8, 9, 10, 11>(first, second));
        Store(texels + n, Shuffle<0, 1, 2, 3, 8, 9, 10, 11>(third, fourth));
        Store(texels + 2 * n, Shuffle<4, 5, 6, 7, 12, 13, 14, 15>(first, second));
        Store(texels + 3 * n, Shuffle<4, 5, 6, 7, 12, 13, 14, 15>(third, fourth));
    }
}

KESTRINE_INLINE void StoreTexels(float* texels, Color color)
{
    TransposeQuads(color.x, color.y, color.z, color.w);
    StoreGroups(texels, color.x, color.y, color.z, color.w);
}

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
