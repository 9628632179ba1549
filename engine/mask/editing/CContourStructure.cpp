/*
 * Changes what a contour is made of: whether its points are corners or curves, and which points it
 * has. The points form a closed ring, so neighbours are found modulo the count, and a point has an
 * inner and an outer knot, which stay equal until it is detached. Edits write to the current
 * values and then commit the point, whereas an insertion rewrites the keys of both neighbours. A
 * tangent is stored at half the distance to its control point, which is why the split halves its
 * results.
 */
#include "engine/mask/geometry/PlaneMath.h"
#include "engine/mask/model/CPointPair.h"

namespace Kestrine {
namespace {

constexpr double kLongestNewTangent = 20;
constexpr CUlVector2 kLonePointTangent{10, 0};

CUlVector2 TangentTowards(CUlVector2 from, CUlVector2 to)
{
    const CUlVector2 half = (to - from) / 2;
    // Neighbours 30 apart give a tangent of 15, those 100 apart the limit of 20 instead of 50.
    // Coincident points give a zero vector, which never reaches Unit.
    return Length(half) > kLongestNewTangent ? Unit(half) * kLongestNewTangent : half;
}

void MakeCurved(std::vector<CPointPair>& points, size_t index)
{
    const size_t count = points.size();
    for (SKnot CPointPair::*outline : {&CPointPair::mInner, &CPointPair::mOuter}) {
        SKnot& knot = points[index].*outline;
        // The count is added before 1 is taken off because the index is unsigned: of 4 points,
        // index 0 has (0 + 4 - 1) % 4 = 3 as its previous one.
        knot.previous =
            count == 1 ? -kLonePointTangent
                       : TangentTowards(knot.position,
                                        (points[(index + count - 1) % count].*outline).position);
        knot.next = count == 1 ? kLonePointTangent
                               : TangentTowards(knot.position,
                                                (points[(index + 1) % count].*outline).position);
    }
    if (!points[index].mDetached)
        points[index].mOuter = points[index].mInner;
}

void MakeTangentsOpposite(SKnot& knot)
{
    if (AreParallel(knot.previous, knot.next))
        return;
    // The new line runs from the tip of the previous tangent to that of the next, and both lengths
    // are kept. From (0, 10) and (10, 0) come about (-7.07, 7.07) and (7.07, -7.07).
    const CUlVector2 forward = Unit(knot.next - knot.previous);
    knot = {knot.position, -forward * Length(knot.previous), forward * Length(knot.next)};
}

/// De Casteljau's split: shortens the facing tangents of a and b, and gives the knot between them.
SKnot SplitCurve(SKnot& a, SKnot& b, double t)
{
    const CUlVector2 q0 = Lerp(a.position, a.NextControl(), t);
    const CUlVector2 q1 = Lerp(a.NextControl(), b.PreviousControl(), t);
    const CUlVector2 q2 = Lerp(b.PreviousControl(), b.position, t);
    const CUlVector2 r0 = Lerp(q0, q1, t);
    const CUlVector2 r1 = Lerp(q1, q2, t);
    const CUlVector2 split = Lerp(r0, r1, t);
    // The tangents may be overwritten only now, as the control points above are worked out from
    // them. With a at the origin, its control at (20, 0) and t = 0.5, q0 is (10, 0) and the new
    // tangent (5, 0).
    a.next = (q0 - a.position) / 2;
    b.previous = (q2 - b.position) / 2;
    return {split, (r0 - split) / 2, (r1 - split) / 2};
}

void SplitSegment(CPointPair& a, CPointPair& b, double t, CPointPair& middle)
{
    // One curved neighbour is enough to bend the segment, so the new point must then carry
    // tangents too. On a straight segment a and b stay untouched.
    middle.mSpline = middle.mSmooth = a.mSpline || b.mSpline;
    for (SKnot CPointPair::*outline : {&CPointPair::mInner, &CPointPair::mOuter}) {
        middle.*outline = middle.mSpline
                              ? SplitCurve(a.*outline, b.*outline, t)
                              : SKnot{Lerp((a.*outline).position, (b.*outline).position, t)};
    }
    middle.mFalloffExponent = Lerp(a.mFalloffExponent, b.mFalloffExponent, t);
    middle.mFalloffWeight = Lerp(a.mFalloffWeight, b.mFalloffWeight, t);
    middle.mDetached = a.mDetached || b.mDetached;
}

/// Gives the point the values that `original` has at the time, whatever keys it has gained since.
void EvaluateAs(CPointPair& point, CPointPair& original, double time)
{
    // Swapping lends the original's tracks without copying them. The second swap is needed to give
    // the point back the keys it has gathered so far.
    std::swap(point.mTracks, original.mTracks);
    point.Evaluate(time);
    std::swap(point.mTracks, original.mTracks);
}

} // namespace

void CContour::SetSplineSmooth(bool spline, bool smooth, bool offKey)
{
    std::vector<CPointPair>& points = Points();
    for (size_t i = 0; i < points.size(); ++i) {
        CPointPair& point = points[i];
        if (!point.IsEditable({.selectedOnly = true, .offKey = offKey}))
            continue;
        // A point already in the wanted state is not committed. For a corner the smooth flag makes
        // no difference.
        if (point.mSpline == spline && (!spline || point.mSmooth == smooth))
            continue;

        if (!spline) {
            point.mInner = {point.mInner.position};
            point.mOuter = {point.mOuter.position};
        } else if (!point.mSpline) {
            // Reads only the positions of the neighbours, which this loop leaves alone, so the
            // order of the points has no influence.
            MakeCurved(points, i);
        }
        // A lone point keeps the tangents that it has, which have no neighbour to point at.
        if (spline && smooth && !point.mSmooth && points.size() > 1) {
            MakeTangentsOpposite(point.mInner);
            MakeTangentsOpposite(point.mOuter);
        }
        // The flags change last, since the choices above depend on the old ones.
        point.mSpline = spline;
        point.mSmooth = spline && smooth;
        Commit(point);
    }
    if (offKey)
        NotifyChangeListener();
}

void CContour::SetSplineSmoothAll(bool spline, bool smooth, bool offKey)
{
    // The edit below reaches selected points only. The selection is not put back afterwards.
    SelectAll(true);
    SetSplineSmooth(spline, smooth, offKey);
}

void CContour::DeleteSelectedPoints(bool includingOffKey)
{
    // Removes the points whose inner knot is selected. Those that the loop below still finds are
    // selected in another way, and lose their separate outer knot instead of being removed.
    if (std::erase_if(Points(), [](const CPointPair& point) { return point.mSelected; }) > 0)
        InvalidateOutline();
    for (CPointPair& point : Points()) {
        if (!point.IsEditable({.selectedOnly = true, .offKey = includingOffKey}))
            continue;
        point.mDetached = point.mOuterSelected = false;
        point.mOuter = point.mInner;
        Commit(point);
    }
    SelectionChanged();
}

uint32_t CContour::InsertPoint(uint32_t index, double t)
{
    std::vector<CPointPair>& points = Points();
    // A bad index throws here, also for an empty contour, before the modulo could divide by zero.
    // The last index means the closing segment, whose end is point 0.
    CPointPair& a = points.at(index);
    CPointPair& b = points[(index + 1) % points.size()];
    // Copied before any key is set: the loop adds keys to a and b, and later times must still be
    // evaluated from the tracks as they were.
    CPointPair originalA = a;
    CPointPair originalB = b;

    double time = std::min(a.GetFirstKeyTime(), b.GetFirstKeyTime());
    // Without keys on either side, the loop runs once, at the contour's current time.
    if (time == DBL_MAX)
        time = mTime;
    CPointPair middle({}, time);
    // Visits the key times of both neighbours merged. Keys at 0 and 10 on one and at 5 on the
    // other give 0, 5 and 10. All three points get a key at each, because a split also shortens
    // the neighbours' tangents.
    while (time != DBL_MAX) {
        EvaluateAs(a, originalA, time);
        EvaluateAs(b, originalB, time);
        SplitSegment(a, b, t, middle);
        for (CPointPair* point : {&a, &b, &middle})
            point->SetKeys(time);
        // Where both neighbours hold their places, so must the point between them.
        if (originalA.GetKeyFlagAt(time) == false && originalB.GetKeyFlagAt(time) == false)
            middle.SetKeyInterpolation(time, false);
        time = std::min(originalA.GetNextKeyTime(time).value_or(DBL_MAX),
                        originalB.GetNextKeyTime(time).value_or(DBL_MAX));
    }

    // May reallocate the vector, so a and b must not be used from here on. The loop has left the
    // neighbours at the values of the last key time, hence the new evaluation.
    points.insert(points.begin() + index + 1, std::move(middle));
    EvaluatePoints();
    return index + 1;
}

void CContour::AddPointAt(CUlVector2 position, double maxDistance, EPointChoice which)
{
    if (HasSelection())
        SelectAll(false);

    // The index that an appended point will have. A hit on the outline replaces it with that of
    // the inserted point.
    size_t added = Points().size();
    if (const auto location = FindNearestOutlinePoint(position, maxDistance, which))
        added = InsertPoint(location->segment, location->t);
    else
        AppendPoint(CPointPair(position, mTime));
    Points()[added].mSelected = true;

    UpdateWidgetPosition(true);
    NotifyChangeListener();
}

} // namespace Kestrine
