/*
 * Picks the point set in force at the current time, evaluates its points there, and discards
 * derived geometry when the shape changes. A change of time either re-evaluates the points of the
 * same set or, across a set's start, goes through reselection, which also places the widget.
 * Lookups rely on the sets being in order of start time and on there being at least one.
 */
#include "engine/mask/model/CPointPair.h"

#include <atomic>

namespace Kestrine {

// One empty set exists from the start, so indexing with mCurrentSet is valid before any point is
// added.
CContour::CContour() : mSets(1), mWidget(CUlTransformationWidget(true, true, true), *this)
{
    InvalidateOutline();
}

// Outlines and triangles are not copied; the copy gets its own stamp and a widget bound to itself.
CContour::CContour(const CContour& other)
    : mTime(other.mTime), mPositive(other.mPositive), mSets(other.mSets),
      mCurrentSet(other.mCurrentSet), mWidget(other.mWidget, *this)
{
    InvalidateOutline();
    UpdateWidgetPosition(false);
}

CContour::~CContour() = default;

void CContour::SetTime(double time)
{
    if (IsSameTime(time, mTime))
        return;
    mTime = time;
    // A time before the first start falls back to set 0: with starts 10 and 20, time 5 selects the
    // set at 10.
    if (FindSetAt(time).value_or(0) != mCurrentSet)
        Reselect();
    else
        EvaluatePoints();
}

void CContour::SetPositive(bool positive)
{
    mPositive = positive;
    InvalidateOutline();
}

void CContour::AppendPoint(CPointPair point)
{
    point.mActiveHandle.reset();
    Points().push_back(std::move(point));
    InvalidateOutline();
}

bool CContour::IsEmpty() const
{
    return mSets.size() == 1 && mSets[0].points.empty();
}

bool CContour::IsAnimated() const
{
    // With a single set, the points in force are all the points there are, so checking them
    // suffices.
    return mSets.size() > 1 || std::ranges::any_of(GetPoints(), [](const CPointPair& point) {
               return point.mTracks.Lead().GetKeyCount() > 1;
           });
}

uint32_t CContour::GetMemorySize() const
{
    constexpr size_t kNodeBytes = 24, kListCount = 6, kSetBytes = 80, kWidgetPositionBytes = 64,
                     kVertexBytes = 64, kPrimitiveBytes = 40, kPositionBytes = 16;
    size_t bytes = kNodeBytes * kListCount + sizeof(SIntersection) * mSpans.capacity();
    for (const auto* outline : {&mOutline, &mRasterOutline})
        if (*outline)
            bytes += (kNodeBytes + kVertexBytes) * (*outline)->size();
    if (mPrimitives)
        bytes += (kNodeBytes + kPrimitiveBytes) * mPrimitives->size() +
                 (kNodeBytes + kPositionBytes) * mCrossingVertexCount;
    for (const SPointSet& set : mSets) {
        bytes += kNodeBytes + kSetBytes + kWidgetPositionBytes * set.widgetPositions.size();
        for (const CPointPair& point : set.points)
            bytes += point.GetMemorySize();
    }
    return static_cast<uint32_t>(bytes);
}

void CContour::NotifyChangeListener() const
{
    if (mChangeListener)
        mChangeListener->OnChanged();
}

std::optional<size_t> CContour::FindSetAt(double time) const
{
    // Searching backwards makes the first match the latest start; the decrement inside the test
    // lets the unsigned index reach 0 without wrapping.
    for (size_t set = mSets.size(); set-- > 0;) {
        if (mSets[set].startTime <= time + CUlAnimation::kTimeTolerance)
            return set;
    }
    return std::nullopt;
}

std::optional<size_t> CContour::FindSetStartingAt(double time) const
{
    const std::optional<size_t> set = FindSetAt(time);
    return set && IsSameTime(mSets[*set].startTime, time) ? set : std::nullopt;
}

double CContour::GetStartAfter(size_t set) const
{
    return set + 1 < mSets.size() ? mSets[set + 1].startTime : DBL_MAX;
}

void CContour::Reselect()
{
    // The index must be set first, because Points() reads it during evaluation.
    mCurrentSet = FindSetAt(mTime).value_or(0);
    EvaluatePoints();
    UpdateWidgetPosition(false);
}

void CContour::EvaluatePoints()
{
    for (CPointPair& point : Points())
        point.Evaluate(mTime);
    InvalidateOutline();
}

void CContour::InvalidateOutline()
{
    // One atomic counter serves every contour, so stamps stay distinct across threads too.
    static std::atomic<uint64_t> lastStamp;
    mStamp = ++lastStamp;
    mOutline.reset();
    mRasterOutline.reset();
    mPrimitives.reset();
    mDeviceSetup.reset();
}

void CContour::Commit(CPointPair& point)
{
    point.SetKeys(mTime);
    InvalidateOutline();
}

} // namespace Kestrine
