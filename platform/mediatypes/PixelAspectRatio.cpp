#include "platform/mediatypes/PixelAspectRatio.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace zelmediatypes {

PixelAspectRatio NormalizePixelAspect(PixelAspectRatio aspect)
{
    // Matched by their terms, not their values: 20/22 is only reduced.
    constexpr std::pair<PixelAspectRatio, PixelAspectRatio> kReplacements[] = {
        {{10, 11}, {648, 720}}, {{59, 54}, {768, 720}}, {{40, 33}, {6, 5}}, {{118, 81}, {64, 45}}};
    constexpr uint32_t kLargestTerm = 32767;

    for (const auto& [stored, replacement] : kReplacements) {
        if (aspect.numerator == stored.numerator && aspect.denominator == stored.denominator) {
            return replacement;
        }
    }
    const auto divideBy = [&](uint32_t divisor) {
        aspect = {aspect.numerator / divisor, aspect.denominator / divisor};
    };
    if (aspect.IsKnown()) {
        divideBy(std::gcd(aspect.numerator, aspect.denominator));
    }
    if (std::max(aspect.numerator, aspect.denominator) > kLargestTerm) {
        divideBy(kLargestTerm);
    }
    return aspect;
}

} // namespace zelmediatypes
