// What is derived from the keys: the natural spline and the automatic slopes.
#include "engine/settings/curves/CUlAnimation.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using SKey = CUlAnimation::SKey;

constexpr double kValueTolerance = 1e-9;
// A Hermite segment is monotonic while its slopes stay within three times its secant.
constexpr double kMonotonicSlopeLimit = 3.0;

double Secant(const SKey& from, const SKey& to)
{
    return (to.mValue - from.mValue) / (to.mTime - from.mTime);
}

struct SSegment
{
    double rise;
    double secant;
};

// The segment that ends at a key, unless there is none or it is held.
std::optional<SSegment> InterpolatedSegment(std::span<const SKey> keys, size_t end)
{
    if (end == 0 || end >= keys.size() || !keys[end].mInterpolate)
        return std::nullopt;
    return SSegment{keys[end].mValue - keys[end - 1].mValue, Secant(keys[end - 1], keys[end])};
}

double MeanSecant(const std::optional<SSegment>& backward, const std::optional<SSegment>& forward)
{
    if (backward && forward)
        return (backward->secant + forward->secant) / 2.0;
    return backward ? backward->secant : forward ? forward->secant : 0.0;
}

double LimitOvershoot(double slope, const std::optional<SSegment>& segment)
{
    if (!segment)
        return slope;
    const double limit = kMonotonicSlopeLimit * segment->secant;
    return std::clamp(slope, std::min(limit, 0.0), std::max(limit, 0.0));
}

bool IsFlat(const std::optional<SSegment>& segment)
{
    return segment && std::abs(segment->rise) < kValueTolerance;
}

// One row of the spline's tridiagonal system. The defaults pin the curvature of an end key to 0.
struct SSplineRow
{
    double below = 0.0;
    double diagonal = 1.0;
    double above = 0.0;
    double rightSide = 0.0;
};

} // namespace

void CUlAnimation::ComputeSpline()
{
    const size_t count = mKeys.size();
    if (mInterpolation != EInterpolation::Cubic || count < 3)
        return;

    std::vector<SSplineRow> rows(count);
    for (size_t i = 1; i + 1 < count; ++i) {
        const SKey& previous = mKeys[i - 1];
        const SKey& key = mKeys[i];
        const SKey& next = mKeys[i + 1];
        rows[i] = {(key.mTime - previous.mTime) / 6.0, (next.mTime - previous.mTime) / 3.0,
                   (next.mTime - key.mTime) / 6.0, Secant(key, next) - Secant(previous, key)};
    }
    for (size_t i = 1; i < count; ++i) {
        const double factor = rows[i].below / rows[i - 1].diagonal;
        rows[i].diagonal -= factor * rows[i - 1].above;
        rows[i].rightSide -= factor * rows[i - 1].rightSide;
    }
    for (size_t i = count - 1; i-- > 0;)
        rows[i].rightSide -= rows[i].above / rows[i + 1].diagonal * rows[i + 1].rightSide;
    for (size_t i = 0; i < count; ++i)
        mKeys[i].mInSlope = rows[i].rightSide / rows[i].diagonal;
}

// An index without a key is ignored, so callers need not test for neighbours.
void CUlAnimation::ComputeAutoSlopes(uint32_t index)
{
    if (!HasAutoSlopes() || index >= GetKeyCount())
        return;

    const auto backward = InterpolatedSegment(mKeys, index);
    const auto forward = InterpolatedSegment(mKeys, index + 1);
    double slope = MeanSecant(backward, forward);
    if (mInterpolation == EInterpolation::KeepConst) {
        if (IsFlat(backward) || IsFlat(forward))
            slope = 0.0;
    } else if (mInterpolation != EInterpolation::FiniteDiff) {
        slope = LimitOvershoot(LimitOvershoot(slope, backward), forward);
    }
    mKeys[index].mInSlope = slope;
    mKeys[index].mOutSlope = slope;
}

void CUlAnimation::ComputeAutoSlopesAround(uint32_t index)
{
    for (const uint32_t neighbour : {index - 1, index, index + 1})
        ComputeAutoSlopes(neighbour);
}

void CUlAnimation::ComputeAllSlopes()
{
    ComputeSpline();
    for (uint32_t index = 0; index < GetKeyCount(); ++index)
        ComputeAutoSlopes(index);
}
