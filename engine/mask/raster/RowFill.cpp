// From a row's spans to its coverage: 1 inside the inner outline, by the even-odd rule, and the
// falloff curve across the feather band.
#include "engine/mask/model/CPointPair.h"

#include <limits>

namespace Kestrine {
namespace {

constexpr float kNarrowSpan = 0.001f;

/// The band is worked four pixels at a time.
constexpr int kLanes = 4;
using Floats = float __attribute__((vector_size(kLanes * sizeof(float))));

Floats Max(Floats a, Floats b)
{
    return a > b ? a : b;
}

Floats Saturated(Floats value)
{
    return value > 0 ? (value < 1 ? value : 1) : 0;
}

Floats Power(Floats base, Floats exponent)
{
    // 3 is what the default exponent gives.
    Floats power = base * base * base;
    for (int lane = 0; lane < kLanes; ++lane) {
        if (exponent[lane] != 3)
            power[lane] = std::pow(base[lane], exponent[lane]);
    }
    return power;
}

/// Exponent 0 is a linear ramp. A higher one bends it: late for weight 0, early for weight 1, and
/// into an S for weight 0.5.
Floats Falloff(Floats z, Floats exponent, Floats weight)
{
    const Floats k = 2 * exponent + 1;
    const Floats late = Power(z, k);
    const Floats early = 1 - Power(1 - z, k);
    const Floats atOuter = Saturated(2 * weight - 1);
    const Floats atInner = Saturated(2 * weight);
    return late + (early - late) * (atOuter + (atInner - atOuter) * z);
}

Floats FalloffAt(const SIntersection& span, Floats x)
{
    const Floats fromLeft = Max(x - span.left.x, span.left.x - x);
    const Floats sum = fromLeft + Max(x - span.right.x, span.right.x - x);
    const Floats share = sum > kNarrowSpan ? fromLeft / sum : 0.5f;
    const auto mix = [&](float SCrossing::*value) {
        return span.left.*value + (span.right.*value - span.left.*value) * share;
    };
    return Falloff(Saturated(mix(&SCrossing::z)), mix(&SCrossing::exponent),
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
        for (bool more = true; more;) {
            float* const pixels = row;
            Floats places{}, value{};
            for (int lane = 0; lane < kLanes && more; ++lane) {
                places[lane] = x;
                more = advance();
            }
            for (const SIntersection* span : covering)
                value = Max(FalloffAt(*span, places), value);
            const Floats coverage = mPositive ? Saturated(value) : 1 - Saturated(value);
            for (int lane = 0; lane < row - pixels; ++lane) {
                if (value[lane] > 0)
                    pixels[lane] = coverage[lane];
            }
        }
    }
}

} // namespace Kestrine
