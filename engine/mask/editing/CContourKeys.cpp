/*
 * Finds, adds, moves, removes and retimes the keys of a contour. Its animation is a list of point
 * sets in order of time, each with a start time and points that carry their own keys. An edit at a
 * set's start therefore concerns the whole set, unless it is limited to the selection, while other
 * edits go to the keys of single points. Key times and set starts have to change together, and
 * afterwards the points are evaluated or the current set is chosen anew.
 */
#include "engine/mask/model/CPointPair.h"

namespace Kestrine {
namespace {

struct SKeyframe
{
    /// Takes the earlier of the two; at one time, the lower kind.
    void KeepEarlier(double otherTime, uint32_t otherKind)
    {
        // Times within the tolerance count as one keyframe, so the order of the points does not
        // affect which kind is reported.
        if (IsSameTime(otherTime, time) ? otherKind < kind : otherTime < time)
            *this = {otherTime, otherKind};
    }

    double time = DBL_MAX;
    uint32_t kind = kSetStart;
};

// The time stays DBL_MAX when no point has a later key. Points outside the selection still count
// towards the time, but report their keys as kUnselectedKey.
SKeyframe FirstKeyAfter(const CContour::SPointSet& set, double time, bool selectionOnly = false)
{
    SKeyframe first;
    for (const CPointPair& point : set.points) {
        uint32_t kind = 0;
        if (const std::optional<double> next = point.GetNextKeyTime(time, &kind))
            first.KeepEarlier(*next, point.IsIncluded(selectionOnly) ? kind : kUnselectedKey);
    }
    return first;
}

double LimitMove(double to, double lower, double upper)
{
    // Between 10 and 20, a move to 5 ends at 10, one to 15 stays, and one to 25 ends a gap short
    // of 20.
    return to > lower ? std::min(to, upper - CContour::kSetGap) : lower;
}

/// Removes the keys that every one of the tracks, all with the same key times, can do without.
void Thin(const std::vector<CUlAnimation*>& tracks, double tolerance)
{
    const std::vector<const CUlAnimation*> readOnly(tracks.begin(), tracks.end());
    const std::vector<double> errors =
        CUlAnimation::FindRedundantKeysJointly(readOnly, tolerance, true);
    // Runs from the last key to the first, so that a deletion does not shift the indices still to
    // be visited. One index serves all tracks, which is why they must share their key times.
    for (uint32_t key = errors.size(); key-- > 0;) {
        if (errors[key] == CUlAnimation::kKeepKey)
            continue;
        for (CUlAnimation* track : tracks)
            track->DeleteKey(key);
    }
}

bool ShareKeyTimes(const CUlAnimation& a, const CUlAnimation& b)
{
    return std::ranges::equal(a.GetKeys(), b.GetKeys(), IsSameTime, &CUlAnimation::SKey::mTime,
                              &CUlAnimation::SKey::mTime);
}

} // namespace

double CContour::GetFirstKeyframe(bool selectionOnly, uint32_t& kind) const
{
    const SPointSet& set = mSets.front();
    SKeyframe first;
    for (const CPointPair& point : set.points) {
        uint32_t pointKind = kHeldKey;
        const double time = point.GetFirstKeyTime(&pointKind);
        if (selectionOnly && point.IsAnySelected())
            first.KeepEarlier(time, pointKind);
    }
    // Reached with DBL_MAX too, when no selected point was looked at. A key's own kind is reported
    // only if it lies no later than the start of the set.
    if (first.time > set.startTime + CUlAnimation::kTimeTolerance)
        first = {set.startTime, selectionOnly ? kSetStartWithSelection : kSetStart};
    kind = first.kind;
    return first.time;
}

double CContour::GetNextKeyframe(double time, bool selectionOnly, uint32_t& kind) const
{
    // A time before the first set is searched from that set.
    const size_t set = FindSetAt(time).value_or(0);
    SKeyframe next = FirstKeyAfter(mSets[set], time, selectionOnly);
    if (next.time == DBL_MAX)
        next = {GetStartAfter(set), selectionOnly ? kSetStartWithSelection : kSetStart};
    // A result earlier than the time asked for means that nothing follows: asking at 7 gives 6,
    // and the kind is left unwritten.
    if (next.time == DBL_MAX)
        return time - 1;
    kind = next.kind;
    return next.time;
}

void CContour::DeleteKey(double time, bool selectionOnly)
{
    // At a set's start the set as a whole gives way. With selectionOnly, just the keys of the
    // included points go and the set keeps its start.
    if (const auto starting = FindSetStartingAt(time); starting && !selectionOnly) {
        DeleteSetStart(*starting);
        Reselect();
    } else if (const auto set = FindSetAt(time)) {
        for (CPointPair& point : mSets[*set].points) {
            if (point.IsIncluded(selectionOnly))
                point.DeleteKeyAt(time);
        }
        EvaluatePoints();
    }
}

void CContour::DeleteSetStart(size_t index)
{
    SPointSet& set = mSets[index];
    // The set now begins at its next key. Every point is evaluated and keyed there before its old
    // key goes, so points without a key of their own at that time keep their shape.
    if (const double next = FirstKeyAfter(set, set.startTime).time; next != DBL_MAX) {
        for (CPointPair& point : set.points) {
            point.Evaluate(next);
            point.SetKeys(next);
            point.DeleteKeyAt(set.startTime);
        }
        set.startTime = next;
        return;
    }

    // No later key means that the whole set goes. One empty set must remain, as other methods use
    // the front set unasked. Otherwise the sets on either side, now adjacent, are joined if their
    // point counts match.
    mSets.erase(mSets.begin() + index);
    if (mSets.empty())
        mSets.resize(1);
    else if (index > 0)
        MergeWithNext(index - 1);
}

void CContour::DeleteKeyAtCurrentTime(bool selectionOnly)
{
    DeleteKey(mTime, selectionOnly);
    NotifyChangeListener();
}

void CContour::MoveKey(double from, double to, bool selectionOnly)
{
    if (const auto starting = FindSetStartingAt(from); starting && !selectionOnly) {
        MoveSetStart(*starting, to);
        Reselect();
    } else if (const auto set = FindSetAt(from)) {
        // Keys of single points may not leave their set: they stay a gap after its start and a gap
        // before the next one.
        const double target = LimitMove(to, mSets[*set].startTime + kSetGap, GetStartAfter(*set));
        if (IsSameTime(target, from))
            return;
        for (CPointPair& point : mSets[*set].points) {
            if (point.IsIncluded(selectionOnly))
                point.MoveKeyAt(from, target);
        }
        EvaluatePoints();
    }
}

void CContour::MoveSetStart(size_t index, double to)
{
    SPointSet& set = mSets[index];
    double lower = -DBL_MAX;
    // The start may not pass the last key of the set before it, nor its own second key. If those
    // are at 4 and 10, a move to 2 ends a gap after 4, and one to 12 a gap before 10.
    if (index > 0) {
        lower = mSets[index - 1].startTime;
        for (const CPointPair& point : mSets[index - 1].points)
            lower = std::max(lower, point.GetLastKeyTime());
    }
    const double upper = std::min(FirstKeyAfter(set, set.startTime).time, GetStartAfter(index));
    const double target = LimitMove(to, lower + kSetGap, upper);
    // Neighbours closer than the gap leave no room to move in.
    if (target <= lower || target >= upper)
        return;
    // The keys are looked up by the old start, so it is overwritten only after this loop.
    for (CPointPair& point : set.points)
        point.MoveKeyAt(set.startTime, target);
    set.startTime = target;
}

void CContour::AddKeyframe(bool selectionOnly)
{
    SPointSet& set = mSets[mCurrentSet];
    if (IsSameTime(mTime, set.startTime))
        return;
    if (set.points.empty())
        return BuildShapeInNewSet(EMaskShape::FreeForm, {});

    bool anyKey = false;
    bool anyInterpolates = false;
    for (const CPointPair& point : set.points) {
        const auto flag =
            point.IsIncluded(selectionOnly) ? point.GetKeyFlagAt(mTime) : std::nullopt;
        anyKey |= flag.has_value();
        anyInterpolates |= flag.value_or(false);
    }
    // Where keys exist already, the call toggles them together: if one interpolates, all included
    // ones stop, otherwise all start. Only where none exists are new keys set.
    for (CPointPair& point : set.points) {
        if (!point.IsIncluded(selectionOnly))
            continue;
        if (anyKey)
            point.SetKeyInterpolation(mTime, !anyInterpolates);
        else
            point.SetKeys(mTime);
    }
    // A key placed before the set pulls its start back: a start of 5 and a key at 3 give 3.
    set.startTime = std::min(set.startTime, mTime);
    NotifyChangeListener();
}

void CContour::ClearAnimation(bool selectionOnly)
{
    if (!selectionOnly) {
        // The set on show is the one that survives, so it is moved to the front before the rest
        // are cut off.
        std::swap(mSets.front(), mSets[mCurrentSet]);
        mSets.resize(1);
        mCurrentSet = 0;
        mSets.front().startTime = 0;
    }
    for (CPointPair& point : Points()) {
        if (point.IsIncluded(selectionOnly)) {
            point.ClearKeys();
            point.SetKeys(mSets[mCurrentSet].startTime);
        }
    }
    EvaluatePoints();
    NotifyChangeListener();
}

void CContour::ShiftKeyframes(double offset, bool skipConstant)
{
    for (SPointSet& set : mSets) {
        for (CPointPair& point : set.points)
            point.ShiftKeys(offset, skipConstant);
    }
    MapSetStarts([offset](double time) { return time + offset; }, skipConstant);
}

void CContour::RemapKeyframeTimes(const IUlTimeMapping& mapping, ETimeMapDirection direction,
                                  bool skipConstant)
{
    for (SPointSet& set : mSets) {
        for (CPointPair& point : set.points)
            point.RemapKeys(mapping, direction, skipConstant);
    }
    MapSetStarts([&](double time) { return mapping.Map(time, direction); }, skipConstant);
}

void CContour::MapSetStarts(const std::function<double(double)>& map, bool skipConstant)
{
    // With skipConstant, a contour that is not animated and starts at 0 keeps its start. The map
    // must preserve the order of the sets, since they are not sorted here.
    if (!skipConstant || IsAnimated() || !IsSameTime(mSets.front().startTime, 0)) {
        for (SPointSet& set : mSets)
            set.startTime = map(set.startTime);
    }
    Reselect();
}

void CContour::CopyKeysBetweenTimes(double sourceTime, double targetTime, bool interpolate)
{
    const auto source = FindSetAt(sourceTime);
    const auto target = FindSetAt(targetTime);
    // Points are paired by index, so sets of different sizes cannot exchange keys.
    if (!source || !target || mSets[*source].points.size() != mSets[*target].points.size())
        return;
    for (size_t i = 0; i < mSets[*source].points.size(); ++i)
        mSets[*target].points[i].CopyKeysAt(mSets[*source].points[i], sourceTime, targetTime,
                                            interpolate);
    EvaluatePoints();
}

void CContour::SimplifyKeys(double from, double to, double tolerance)
{
    const auto set = FindSetAt(to);
    // The range has to lie within one set, so the set at its end must have begun by its start.
    if (!set || mSets[*set].startTime > from + CUlAnimation::kTimeTolerance ||
        mSets[*set].points.empty())
        return;

    // Points may have been keyed at different times: tracks that share theirs are thinned together.
    std::vector<std::vector<CUlAnimation*>> groups;
    for (CPointPair& point : mSets[*set].points) {
        for (CUlAnimation& track : std::span(point.mTracks.data(), CPointPair::kOuter)) {
            const auto group = std::ranges::find_if(
                groups, [&](const auto& g) { return ShareKeyTimes(*g.front(), track); });
            (group == groups.end() ? groups.emplace_back() : *group).push_back(&track);
        }
    }
    // The groups hold pointers into the points, which must not be added or removed until this loop
    // is done.
    for (const auto& group : groups)
        Thin(group, tolerance);
    EvaluatePoints();
    NotifyChangeListener();
}

} // namespace Kestrine
