/*
 * Stretches a rectangle's left and right edges by the pixel aspect ratio.
 */
#include "platform/framework/IVideoFrame.h"

#include <algorithm>
#include <cmath>

namespace TV {

SvRect AdjustPixelAspectRectToSquarePixelRect(const SvRect& rect,
                                              zelmediatypes::PixelAspectRatio aspect)
{
    const auto scale = [&](int32_t x) {
        // Clamped while still a double, because converting one outside int32_t's range is
        // undefined.
        return int32_t(std::clamp<double>(std::round(x * aspect.ToDouble()), INT32_MIN, INT32_MAX));
    };
    return {scale(rect.left), rect.top, scale(rect.right), rect.bottom};
}

} // namespace TV
