/*
 * Widens the soft edge of a contour by pushing outer knots away from the shape, and averages or
 * shifts the falloff of its points. For each editable point the push direction comes from the
 * edges of the inner control polygon that meet there, and a ray test decides which side is
 * outside. Feathering reads the inner knots and moves only the outer ones, so a point's direction
 * does not depend on how far its neighbours have already been pushed.
 */
#include "engine/mask/geometry/PlaneMath.h"
#include "engine/mask/model/CPointPair.h"

namespace Kestrine {
namespace {

constexpr double kLongestMiter = 1000;
constexpr double kLeastAdvance = 1e-5;

bool IsTiny(CUlVector2 v)
{
    return SquaredLength(v) < kGeometryTolerance;
}

/// Half-open, so that a ray through a corner, as along a square's diagonal, counts once.
bool RayCrosses(CUlVector2 from, CUlVector2 direction, CUlVector2 a, CUlVector2 b)
{
    const double sideA = Cross(direction, a - from);
    const double sideB = Cross(direction, b - from);
    // The signs differ here, so the divisor cannot be 0: sides 3 and -1 put the crossing at 3 / 4
    // of the edge. The least advance drops edges that touch the start of the ray, such as the two
    // that meet in the corner itself.
    return (sideA > 0) != (sideB > 0) &&
           Dot(Lerp(a, b, sideA / (sideA - sideB)) - from, direction) > kLeastAdvance;
}

} // namespace

bool CContour::IsOutsideDirection(CUlVector2 from, CUlVector2 towards) const
{
    const std::vector<CPointPair>& points = GetPoints();
    // Even-odd rule: with no crossing the ray is outside, and each crossing flips the answer. The
    // control polygon stands in for the curve, three edges per segment, and the modulo closes it.
    bool outside = true;
    for (size_t i = 0; i < points.size(); ++i) {
        const SKnot& a = points[i].mInner;
        const SKnot& b = points[(i + 1) % points.size()].mInner;
        const CUlVector2 polygon[] = {a.position, a.NextControl(), b.PreviousControl(), b.position};
        for (size_t edge = 0; edge + 1 < std::size(polygon); ++edge)
            outside ^= RayCrosses(from, towards - from, polygon[edge], polygon[edge + 1]);
    }
    return outside;
}

/// Where a corner of the control polygon goes when both its edges move outward by one unit.
CUlVector2 CContour::GetFeatherDirection(CUlVector2 corner, CUlVector2 arriving,
                                         CUlVector2 leaving) const
{
    // An edge too short to have a direction borrows that of the other, as if the outline ran
    // straight on.
    const CUlVector2 a = Unit(IsTiny(arriving) ? leaving : arriving);
    const CUlVector2 b = Unit(IsTiny(leaving) ? arriving : leaving);
    // At a square's corner the dot product is 0, the root about 0.71 and the resulting length
    // about 1.41, which moves both edges by one unit. The floor below keeps a sharp spike from
    // going further than 1000 units.
    const double sineOfHalfCorner = std::sqrt(Saturate((1 + Dot(a, b)) / 2));
    const CUlVector2 along = Unit(a + b) / std::max(sineOfHalfCorner, 1 / kLongestMiter);
    const CUlVector2 across{-along.y, along.x};
    return IsOutsideDirection(corner, corner + across) ? across : -across;
}

void CContour::FeatherPoint(size_t index, double amount)
{
    std::vector<CPointPair>& points = Points();
    const SKnot& before = points[(index + points.size() - 1) % points.size()].mInner;
    const SKnot& after = points[(index + 1) % points.size()].mInner;
    CPointPair& point = points[index];
    const SKnot& knot = point.mInner;
    SKnot& outer = point.mOuter;

    if (!point.mSpline) {
        outer.position = outer.position +
                         GetFeatherDirection(knot.position, knot.position - before.NextControl(),
                                             after.PreviousControl() - knot.position) *
                             amount;
        return;
    }

    const CUlVector2 back = GetFeatherDirection(
        knot.PreviousControl(), knot.PreviousControl() - before.NextControl(), -knot.previous);
    const CUlVector2 forth = GetFeatherDirection(knot.NextControl(), knot.next,
                                                 after.PreviousControl() - knot.NextControl());
    // The control point with the shorter handle counts for more: lengths 1 and 3 give a mix of 3 /
    // 4 back and 1 / 4 forth. Two empty handles would divide by 0, so they take the other branch.
    const double reach = Length(knot.previous) + Length(knot.next);
    CUlVector2 middle;
    if (point.mSmooth && reach > 0) {
        // This mix keeps the outer point on the line between its two control points.
        middle = Lerp(back, forth, Length(knot.previous) / reach);
    } else {
        middle = GetFeatherDirection(
            knot.position,
            IsTiny(knot.previous * 2) ? knot.position - before.position : knot.previous * -2,
            IsTiny(knot.next * 2) ? after.position - knot.position : knot.next * 2);
    }
    outer.position = outer.position + middle * amount;
    // Half the difference is enough because the handles count double: the position plus twice this
    // vector moves by exactly back * amount.
    outer.previous = outer.previous + (back - middle) * (amount / 2);
    outer.next = outer.next + (forth - middle) * (amount / 2);
}

void CContour::Feather(double amount, SEditFlags flags)
{
    std::vector<CPointPair>& points = Points();
    // A lone point has no neighbours to take a direction from.
    if (points.size() < 2)
        return;
    for (size_t i = 0; i < points.size(); ++i) {
        if (!points[i].IsEditable(flags))
            continue;
        FeatherPoint(i, amount);
        points[i].mDetached = true;
        Commit(points[i]);
    }
    if (flags.offKey)
        NotifyChangeListener();
}

CContour::SFalloff CContour::GetAverageFalloff(bool selectedOnly) const
{
    SFalloff sum;
    const CPointPair* first = nullptr;
    int count = 0;
    for (const CPointPair& point : GetPoints()) {
        if (!point.IsIncluded(selectedOnly))
            continue;
        if (count++ == 0)
            first = &point;
        sum.exponent += point.mFalloffExponent;
        sum.weight += point.mFalloffWeight;
        sum.mixed |=
            std::abs(point.mFalloffExponent - first->mFalloffExponent) > kGeometryTolerance ||
            std::abs(point.mFalloffWeight - first->mFalloffWeight) > kGeometryTolerance;
    }
    // With no point included there is nothing to divide by, and the default falloff is returned.
    return count == 0 ? sum : SFalloff{sum.exponent / count, sum.weight / count, sum.mixed};
}

void CContour::SetSelectionFalloff(double exponent, double weight, bool selectedOnly,
                                   bool allPoints)
{
    // Taken before any point changes. Points are shifted by the distance to this mean, which keeps
    // their differences: 0.2 and 0.6 have the mean 0.4, so a target of 0.5 makes them 0.3 and 0.7.
    // Clamping to 0..1 can narrow the spread at the ends.
    const SFalloff mean = GetAverageFalloff(selectedOnly);
    for (CPointPair& point : Points()) {
        if (!point.IsEditable({.selectedOnly = selectedOnly, .offKey = allPoints}))
            continue;
        point.mFalloffExponent = Saturate(point.mFalloffExponent + (exponent - mean.exponent));
        point.mFalloffWeight = Saturate(point.mFalloffWeight + (weight - mean.weight));
        Commit(point);
    }
}

} // namespace Kestrine
