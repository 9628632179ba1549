/*
 * Computes each output sample from the source samples around its centre, which is mapped back into
 * the source row. The mode selects one sample, a blend of two, or a weighted sum of four or six.
 * Source and destination must not overlap, because the source is still read after output has been
 * written.
 */
#include "engine/framebuffer/fast/ResampleRow.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

float CubicWeight(float distance)
{
    // Both pieces are 0 at distance 1, where they meet, and the outer one returns to 0 at 2.
    // Halfway between samples the weights are 0.5625 for the near taps and -0.0625 for the far
    // ones, which add up to 1.
    const float d = std::abs(distance);
    return d <= 1 ? (1.5f * d - 2.5f) * d * d + 1 : ((-0.5f * d + 2.5f) * d - 4) * d + 2;
}

float LanczosWeight(float distance, float lobes)
{
    const float angle = std::numbers::pi_v<float> * distance;
    // The product of two sinc functions, sin(a) / a and the same at a / lobes. Distance 0 would
    // divide 0 by 0, so its limit of 1 is returned directly.
    return distance == 0 ? 1 : lobes * std::sin(angle) * std::sin(angle / lobes) / (angle * angle);
}

} // namespace

void ResampleRow(const float* source, float* destination, uint32_t sourceCount,
                 uint32_t destinationCount, ResampleMode mode)
{
    using enum ResampleMode;
    // An empty source leaves the destination untouched. It must be caught first, as `sourceCount -
    // 1` would wrap around.
    if (sourceCount == 0)
        return;
    const auto at = [=](int64_t i) { return source[std::clamp<int64_t>(i, 0, sourceCount - 1)]; };
    const float scale = static_cast<float>(sourceCount) / static_cast<float>(destinationCount);
    const int reach = mode >= Lanczos3 ? 3 : 2;

    for (uint32_t i = 0; i < destinationCount; ++i) {
        // `centre` counts from the row's edge and `x` from the middle of sample 0. Halving 4
        // samples gives centre 1 and x = 0.5 for the first output, so Linear averages samples 0
        // and 1.
        const float centre = (static_cast<float>(i) + 0.5f) * scale, x = centre - 0.5f;
        float sum = 0;
        if (mode <= Nearest) {
            sum = at(static_cast<int64_t>(centre));
        } else if (mode == Linear) {
            // When 2 samples become 4, the first x is -0.25: left is -1 and share is 0.75. Both
            // taps then read sample 0.
            const auto left = static_cast<int64_t>(std::floor(x));
            const float share = x - std::floor(x);
            sum = (1 - share) * at(left) + share * at(left + 1);
        } else {
            const auto middle = static_cast<int64_t>(x);
            // For x = 2.5 a reach of 2 takes samples 1 to 4, and a reach of 3 takes 0 to 5.
            for (int64_t tap = middle - reach + 1; tap <= middle + reach; ++tap) {
                const float distance = x - static_cast<float>(tap);
                sum += at(tap) *
                       (mode == Cubic ? CubicWeight(distance) : LanczosWeight(distance, reach));
            }
        }
        destination[i] = sum;
    }
}
