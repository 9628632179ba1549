/*
 * Times drawing a whole feathered mask against a bare falloff formula, run over as many pixels as
 * the mask left strictly between 0 and 1.
 */
#include "bench/support/Compare.h"
#include "engine/mask/model/CUlShadingMask.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

COMPARISON("Feathered ellipse mask, 1080p", "plain falloff loop over the band", 1.0)
{
    Kestrine::CUlShadingMask mask(Kestrine::EMaskShape::Parametric);
    std::vector<float> plane(kWidth * kHeight);
    const auto rasterise = [&] {
        mask.PrepareRasterization({0, 0, kWidth, kHeight}, false);
        for (int y = 0; y < kHeight; ++y)
            mask.RasterizeRow(y, 0, kWidth, kWidth, y, plane.data(), false);
    };
    // This first drawing fills the plane from which the ramp values are picked, so it must come
    // before the copy.
    rasterise();

    std::vector<float> ramps;
    std::ranges::copy_if(plane, std::back_inserter(ramps), [](float v) { return v > 0 && v < 1; });
    // Volatile keeps the compiler from folding these values into the formula. They give k = 3, low
    // = 0 and high = 1, so z = 0.5 yields 0.125 + 0.75 * 0.5 = 0.5.
    const volatile float exponent = 1, weight = 0.5f;
    return Bench::Race(rasterise, [&] {
        const float k = 2 * exponent + 1;
        const float high = std::clamp(2 * weight, 0.0f, 1.0f);
        const float low = std::clamp(2 * weight - 1, 0.0f, 1.0f);
        std::ranges::transform(ramps, plane.begin(), [=](float z) {
            const float late = std::pow(z, k);
            return late + (1 - std::pow(1 - z, k) - late) * (low + (high - low) * z);
        });
    });
}

} // namespace
