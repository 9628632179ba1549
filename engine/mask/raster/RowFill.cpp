// From a row's spans to its coverage: 1 inside the inner outline, by the even-odd rule, and the
// falloff curve across the feather band.
#include "engine/mask/model/CPointPair.h"

#include <limits>

namespace Kestrine {
namespace {

constexpr float kNarrowSpan = 0.001f;

float Power(float base, float exponent)
{
    // 3 is what the default exponent gives.
    return exponent == 3 ? base * base * base : std::pow(base, exponent);
}

/// Exponent 0 is a linear ramp. A higher one bends it: late for weight 0, early for weight 1, and
/// into an S for weight 0.5.
float Falloff(float z, float exponent, float weight)
{
    const float k = 2 * exponent + 1;
    const float late = Power(z, k);
    const float early = 1 - Power(1 - z, k);
    const float atOuter = std::clamp(2 * weight - 1, 0.0f, 1.0f);
    const float atInner = std::clamp(2 * weight, 0.0f, 1.0f);
    return late + (early - late) * (atOuter + (atInner - atOuter) * z);
}

float FalloffAt(const SIntersection& span, float x)
{
    const float fromLeft = std::abs(x - span.left.x);
    const float sum = fromLeft + std::abs(x - span.right.x);
    const float share = sum > kNarrowSpan ? fromLeft / sum : 0.5f;
    const auto mix = [&](float SCrossing::*value) {
        return span.left.*value + (span.right.*value - span.left.*value) * share;
    };
    return Falloff(std::clamp(mix(&SCrossing::z), 0.0f, 1.0f), mix(&SCrossing::exponent),
                   mix(&SCrossing::weight));
}

} // namespace

void CContour::FillRow(double x0, double x1, uint32_t width, float* row) const
{
    const float step = float((x1 - x0) / std::max(width, 1u));
    float x = float(x0);
    float* const end = row + width;
    bool passedOdd = false;
    std::vector<const SIntersection*> covering;

    // Each round fills the pixels up to the next place where a span begins or ends.
    for (auto first = mSpans.begin(); row < end;) {
        for (; first != mSpans.end() && first->right.x < x; ++first)
            passedOdd ^= first->left.inner || first->right.inner;
        if (first == mSpans.end())
            return;

        bool inside = passedOdd;
        float limit = std::nextafter(first->right.x, std::numeric_limits<float>::infinity());
        covering.clear();
        for (auto span = first; span != mSpans.end(); ++span) {
            if (span->left.x <= x) {
                inside ^= span->left.inner != 0;
                covering.push_back(&*span);
            } else {
                limit = std::min(limit, span->left.x);
            }
        }

        const auto advance = [&] {
            x += step;
            return ++row < end && x < limit;
        };
        if (inside) {
            do
                *row = mPositive ? 1.0f : 0.0f;
            while (advance());
            continue;
        }
        do {
            float value = 0;
            for (const SIntersection* span : covering)
                value = std::max(value, FalloffAt(*span, x));
            if (value > 0)
                *row = mPositive ? std::min(value, 1.0f) : 1 - std::min(value, 1.0f);
        } while (advance());
    }
}

} // namespace Kestrine
