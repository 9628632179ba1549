/*
 * Replaces the shape from the current time on by splitting the list of point sets. BeginPointSet
 * opens an empty set at that time, the caller fills it, and MergeWithNeighbours joins it to the
 * sets around it where the point counts agree. The flag that the first returns must be handed to
 * the last, which puts the key's interpolation back.
 */
#include "engine/mask/model/CPointPair.h"

namespace Kestrine {
namespace {

/// The points from `start` on.
CContour::SPointSet Remainder(const std::vector<CPointPair>& points, double start)
{
    CContour::SPointSet set{.points = points, .startTime = start};
    for (CPointPair& point : set.points) {
        // A point whose keys all lie earlier gets one here first, or the removal below would leave
        // it with none.
        if (point.GetLastKeyTime() < start)
            point.SetKeys(start);
        point.RemoveKeysBefore(start);
        point.mActiveHandle.reset();
    }
    return set;
}

} // namespace

bool CContour::BeginPointSet()
{
    bool interpolates = false;
    bool continues = false;
    for (const CPointPair& point : Points()) {
        interpolates |= point.GetKeyFlagAt(mTime).value_or(false);
        continues |= point.GetLastKeyTime() > mTime + CUlAnimation::kTimeTolerance;
    }
    // The later part is copied before the keys are cut. With keys at 0 and 10 and the time at 4,
    // the old set ends a gap before 4, an empty one starts at 4, and the remainder starts a gap
    // after it.
    if (continues)
        mSets.insert(mSets.begin() + mCurrentSet + 1, Remainder(Points(), mTime + kSetGap));

    if (mTime > mSets[mCurrentSet].startTime + CUlAnimation::kTimeTolerance) {
        for (CPointPair& point : Points())
            point.EndKeysAt(mTime - kSetGap);
        mSets.emplace(mSets.begin() + ++mCurrentSet);
    }
    mSets[mCurrentSet] = {.startTime = mTime};
    InvalidateOutline();
    return interpolates;
}

bool CContour::MergeWithNext(size_t set)
{
    if (set + 1 >= mSets.size() || mSets[set].points.size() != mSets[set + 1].points.size())
        return false;
    for (size_t i = 0; i < mSets[set].points.size(); ++i)
        mSets[set].points[i].MergeKeys(mSets[set + 1].points[i]);
    mSets.erase(mSets.begin() + set + 1);
    return true;
}

void CContour::MergeWithNeighbours(bool interpolate)
{
    if (!Points().empty()) {
        // The following set goes first, while mCurrentSet is still valid. Merging into the
        // previous set erases the current one, so Reselect must run before Points() is used again.
        MergeWithNext(mCurrentSet);
        if (mCurrentSet > 0)
            MergeWithNext(mCurrentSet - 1);
    }
    Reselect();
    for (CPointPair& point : Points())
        point.SetKeyInterpolation(mTime, interpolate);
    NotifyChangeListener();
}

void CContour::CopyPointsFrom(const CContour& other)
{
    // Taken first, since `other` may be this contour.
    std::vector<CPointPair> points = other.GetPoints();
    const bool interpolate = BeginPointSet();
    for (CPointPair& point : points) {
        // Only the shape at this moment is taken over, as a single key, not the source's
        // animation.
        point.Evaluate(mTime);
        point.ClearKeys();
        point.SetKeys(mTime);
        AppendPoint(std::move(point));
    }
    MergeWithNeighbours(interpolate);
}

void CContour::BuildShapeInNewSet(EMaskShape shape, CUlVector2 size)
{
    const bool interpolate = BeginPointSet();
    BuildShapeContour(shape, size, {});
    MergeWithNeighbours(interpolate);
}

double CContour::GetNextSetTime() const
{
    return GetStartAfter(mCurrentSet);
}

} // namespace Kestrine
