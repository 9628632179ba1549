// The width of a pixel over its height.
#pragma once

#include <cstdint>

namespace zelmediatypes {

struct PixelAspectRatio
{
    uint32_t numerator = 1;
    uint32_t denominator = 1;

    constexpr bool IsKnown() const { return numerator != 0 && denominator != 0; }

    /// An unknown ratio counts as square.
    constexpr double ToDouble() const { return IsKnown() ? double(numerator) / denominator : 1.0; }

    /// By value: 2/2 is square. Unknown ratios equal only each other.
    constexpr bool operator==(const PixelAspectRatio& other) const
    {
        if (!IsKnown() || !other.IsKnown()) {
            return IsKnown() == other.IsKnown();
        }
        return uint64_t{numerator} * other.denominator == uint64_t{other.numerator} * denominator;
    }
};

constexpr PixelAspectRatio kPixelAspectRatio_Unknown{0, 0};
constexpr PixelAspectRatio kPixelAspectRatio_Square{1, 1};
constexpr PixelAspectRatio kPixelAspectRatio_DVNTSC{10, 11};
constexpr PixelAspectRatio kPixelAspectRatio_DVNTSCWide{40, 33};
constexpr PixelAspectRatio kPixelAspectRatio_DVPAL{768, 702};
constexpr PixelAspectRatio kPixelAspectRatio_DVPALWide{1024, 702};

/// The ratio that the host is told of one that a movie states ('pasp'), on either road: the
/// television ratios of BT.601 become the host's own (40/33 is 6/5), any other known one is
/// reduced, and one with a term beyond 15 bits is scaled down to fit. Zero terms stay.
PixelAspectRatio NormalizePixelAspect(PixelAspectRatio aspect);

} // namespace zelmediatypes
