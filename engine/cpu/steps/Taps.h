// Weighted sums over a pixel's neighbours. For kernel files only.
#pragma once

#include "engine/cpu/steps/Step.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {

inline constexpr auto kBoxOffsets =
    Constants(Xyzw(-1, -1, 0, 0), Xyzw(1, 1, 0, 0), Xyzw(-1, -1, 1, 1));
inline constexpr auto kNineTapOffsets =
    Constants(Xyzw(1, -1, 2, 0), Xyzw(-2, 3, -3, 0), Xyzw(4, -4, 0, 0));

/// A symmetric 3 x 3 filter. Its reach is 1.
struct BoxFilter : Step
{
    const char* scaleName = "invSum";
    Color center = Uniform("center");
    Color side = Uniform("side");
    Color corner = Uniform("corner");
    Color scale = Uniform(scaleName);

    KESTRINE_SHARED Color Apply(const Block& b, int unit) const
    {
        constexpr int kCorners[][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        constexpr int kSides[][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        Color sum = b.Texel(unit) * center;
#pragma GCC unroll 4
        for (const auto& [dx, dy] : kCorners)
            sum = Mad(corner, b.Texel(unit, dx, dy), sum);
#pragma GCC unroll 4
        for (const auto& [dx, dy] : kSides)
            sum = Mad(side, b.Texel(unit, dx, dy), sum);
        return sum * scale;
    }
};

enum class Axis
{
    Horizontal,
    Vertical
};

/// The texel `distance` pixels to the right or further down.
template <Axis kAxis>
KESTRINE_INLINE Color TapAlong(const Block& b, int distance, int unit = 0)
{
    return kAxis == Axis::Horizontal ? b.Texel(unit, distance, 0) : b.Texel(unit, 0, distance);
}

/// A filter of 2 * kRadius + 1 taps in a line: "w1" and on weight the pairs, and the centre has
/// weight 1.
template <int kRadius>
struct LineFilter
{
    explicit LineFilter(const Step& step)
    {
        constexpr const char* kNames[kMaxStepReach] = {"w1", "w2", "w3", "w4", "w5", "w6", "w7"};
        for (int i = 0; i < kRadius; ++i)
            weights[i] = step.Uniform(kNames[i]);
        scale = step.Uniform("invSum");
    }

    /// Before `scale`. `tap(distance)` gives a Color.
    template <class Tap>
    KESTRINE_INLINE Color Sum(const Tap& tap) const
    {
        Color sum = tap(0);
#pragma GCC unroll 7
        for (int distance = 1; distance <= kRadius; ++distance) {
            sum = Mad(weights[distance - 1], tap(distance), sum);
            sum = Mad(weights[distance - 1], tap(-distance), sum);
        }
        return sum;
    }

    template <Axis kAxis>
    KESTRINE_INLINE Color Apply(const Block& b, int unit = 0) const
    {
        return Sum([&](int distance) { return TapAlong<kAxis>(b, distance, unit); }) * scale;
    }

    Color weights[kRadius];
    Color scale;
};

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
