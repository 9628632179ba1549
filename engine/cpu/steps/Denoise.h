// The edge-preserving average that keys and grain removal share. For kernel files only.
#pragma once

#include "engine/cpu/steps/Step.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {

/// A line's range is measured by these.
inline constexpr SStepConstant kBrightnessWeights = Xyz(0.9, 1, 0.8);
/// Rec. 601 luma over the 3 or 5 pixels of a line.
template <int kRadius>
inline constexpr SStepConstant kLineMeanWeights = kRadius == 1
                                                      ? Xyz(0.0996666667, 0.1956666667, 0.038)
                                                      : Xyz(0.0598, 0.1174, 0.0228);

inline constexpr auto kDenoise3Constants =
    Constants(Xyzw(-1, -1, 0, -1), Xyzw(1, -1, -1, 0), Xyzw(1, 0, -1, 1), Xyzw(0, 1, 1, 1),
              kBrightnessWeights, kLineMeanWeights<1>);
inline constexpr auto kDenoise5Constants =
    Constants(Xyzw(-2, -2, 0, -2), Xyzw(2, -2, -1, -1), Xyzw(0, -1, 1, -1), Xyzw(-2, 0, -1, 0),
              Xyzw(1, 0, 2, 0), Xyzw(-1, 1, 0, 1), Xyzw(1, 1, -2, 2), Xyzw(0, 2, 2, 2),
              kBrightnessWeights, kLineMeanWeights<2>);

/// The mean of a pixel and those of the four lines through it that are smooth: whose brightness
/// varies by less than `maxDiff.x` at black and `maxDiff.y` at white. The reach is kRadius, 1 or 2.
template <int kRadius>
KESTRINE_SHARED Color Denoise(const Block& b, const Color& maxDiff)
{
    constexpr int kDirections[][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    const Color centre = b.Source();
    const F32 centreMean = Dot3(centre, kLineMeanWeights<kRadius>);
    const F32 centreBrightness = Dot3(centre, kBrightnessWeights);

    Color total = centre;
    F32 smoothLines{};
    for (const auto& [dx, dy] : kDirections) {
        Color sum{};
        F32 darkest = centreBrightness, brightest = centreBrightness;
#pragma GCC unroll 5
        for (int i = -kRadius; i <= kRadius; ++i) {
            if (i == 0)
                continue;
            const Color tap = b.Source(i * dx, i * dy);
            const F32 brightness = Dot3(tap, kBrightnessWeights);
            sum = sum + tap;
            darkest = Min(darkest, brightness);
            brightest = Max(brightest, brightness);
        }
        const F32 mean = Clamp01(Dot3(sum, kLineMeanWeights<kRadius>) + centreMean);
        const F32 smooth = Lt(brightest - darkest, Lerp(mean, maxDiff.y, maxDiff.x));
        total = Mad(smooth, sum, total);
        smoothLines += smooth;
    }
    return total * Rcp(Mad(smoothLines, 2 * kRadius, 1.0f));
}

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
