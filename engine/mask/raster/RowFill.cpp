// From a row's spans to its coverage: 1 inside the inner outline, by the even-odd rule, and the
// falloff curve across the feather band.
#include "engine/mask/model/CPointPair.h"

#include <cstring>
#include <limits>
#include <utility>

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
    for (int lane = 0; lane < kLanes; ++lane)
        base[lane] = std::pow(base[lane], exponent[lane]);
    return base;
}

/// Exponent 0 is a linear ramp. A higher one bends it: late for weight 0, early for weight 1, and
/// into an S for weight 0.5.
Floats Falloff(Floats z, Floats exponent, Floats weight, bool exponentIsOne)
{
    const auto bend = [&](Floats v) {
        return exponentIsOne ? v * v * v : Power(v, 2 * exponent + 1);
    };
    const Floats late = bend(z);
    const Floats early = 1 - bend(1 - z);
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
                   mix(&SCrossing::weight), span.left.exponent == 1 && span.right.exponent == 1);
}

void FillBand(std::span<const SIntersection* const> covering, bool positive, const float* places,
              std::span<float> pixels)
{
    for (size_t first = 0; first < pixels.size(); first += kLanes) {
        Floats x, value{};
        std::memcpy(&x, places + first, sizeof(x));
        for (const SIntersection* span : covering)
            value = Max(FalloffAt(*span, x), value);
        const Floats coverage = positive ? Saturated(value) : 1 - Saturated(value);
        for (size_t lane = 0; lane < kLanes && first + lane < pixels.size(); ++lane) {
            if (value[lane] > 0)
                pixels[first + lane] = coverage[lane];
        }
    }
}

} // namespace

/// Where the pixels of a row are sampled, with a vector to spare. The places are a running sum in
/// single precision, and the same for every row of a picture.
const float* CContour::GetPlaces(float first, float step, uint32_t width)
{
    if (mPlaces.size() != size_t{width} + kLanes || mPlaces[0] != first || mPlaceStep != step) {
        mPlaces.resize(size_t{width} + kLanes);
        mPlaceStep = step;
        for (float& place : mPlaces)
            place = std::exchange(first, first + step);
    }
    return mPlaces.data();
}

void CContour::FillRow(double x0, double x1, uint32_t width, float* row)
{
    const float* const places = GetPlaces(float(x0), float((x1 - x0) / std::max(width, 1u)), width);
    bool passedOdd = false;
    std::vector<const SIntersection*> covering;
    // The leftmost start of the spans from each one on, so that a search can stop early.
    std::vector<float> starts(mSpans.size() + 1, std::numeric_limits<float>::infinity());
    for (size_t i = mSpans.size(); i-- > 0;)
        starts[i] = std::min(starts[i + 1], mSpans[i].left.x);

    // Each round fills the pixels up to the next place where a span begins or ends.
    auto first = mSpans.begin();
    for (size_t from = 0, to = 0; from < width; from = to) {
        const float x = places[from];
        for (; first != mSpans.end() && first->right.x < x; ++first)
            passedOdd ^= first->left.inner || first->right.inner;
        if (first == mSpans.end())
            return;

        bool inside = passedOdd;
        float limit = std::nextafter(first->right.x, std::numeric_limits<float>::infinity());
        covering.clear();
        for (auto span = first; span != mSpans.end(); ++span) {
            if (const float start = starts[span - mSpans.begin()]; start > x) {
                limit = std::min(limit, start);
                break;
            }
            if (span->left.x <= x) {
                inside ^= span->left.inner != 0;
                covering.push_back(&*span);
            } else {
                limit = std::min(limit, span->left.x);
            }
        }

        to = std::lower_bound(places + from + 1, places + width, limit) - places;
        if (inside)
            std::fill(row + from, row + to, mPositive ? 1.0f : 0.0f);
        else if (!covering.empty())
            FillBand(covering, mPositive, places + from, {row + from, row + to});
    }
}

} // namespace Kestrine
