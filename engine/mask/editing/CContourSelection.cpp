/*
 * Keeps track of which knots of a contour are selected, finds knots and handles near a position,
 * and places the transform widget. Selection changes end in SelectionChanged, which settles the
 * widget before telling the listener. Each point set remembers where the widget stood for its
 * latest selections, so that returning to one brings the widget back. Searches for the nearest
 * item share one rule: it must be closer than the limit and than all items before it.
 */
#include "engine/mask/geometry/PlaneMath.h"
#include "engine/mask/model/CPointPair.h"

namespace Kestrine {
namespace {

constexpr size_t kRememberedSelections = 5;

/// Calls visit(point, knot, its selection flag, whether it is inner) for the knots chosen, each
/// inner one before its outer one.
template <class Points, class Visit>
void ForEachKnot(Points& points, EPointChoice which, Visit visit)
{
    for (auto& point : points) {
        if (which != EPointChoice::Outer)
            visit(point, point.mInner, point.mSelected, true);
        if (which != EPointChoice::Inner)
            visit(point, point.mOuter, point.mOuterSelected, false);
    }
}

void Select(bool& flag, ESelectMode mode)
{
    // Toggle flips the flag and Remove clears it; the other modes set it.
    flag = mode == ESelectMode::Toggle ? !flag : mode != ESelectMode::Remove;
}

/// Lets through each candidate that is nearer than all before it.
struct SNearest
{
    bool Improves(CUlVector2 candidate)
    {
        const double candidateDistance = Length(candidate - position);
        // Being strict, this gives a tie to the knot visited first, so an inner knot wins over its
        // own outer one in the same place.
        if (!(candidateDistance < distance))
            return false;
        distance = candidateDistance;
        return true;
    }

    CUlVector2 position;
    double distance;
};

/// Of the selection when that holds two or more knots, otherwise of all.
CUlVector2 CentreOf(const std::vector<CPointPair>& points)
{
    CUlVector2 sumOfAll, sumOfSelected;
    int all = 0, selected = 0;
    ForEachKnot(points, EPointChoice::Both, [&](auto& point, auto& knot, bool flag, bool inner) {
        // An outer knot that is not detached has no say in the centre.
        if (!inner && !point.mDetached)
            return;
        sumOfAll = sumOfAll + knot.position;
        ++all;
        if (flag) {
            sumOfSelected = sumOfSelected + knot.position;
            ++selected;
        }
    });
    // The points must not be empty, or this divides by 0; the caller returns early in that case.
    // With one knot of four selected, the centre is still that of all four.
    return selected >= 2 ? sumOfSelected / selected : sumOfAll / all;
}

} // namespace

void CContour::SelectionChanged()
{
    UpdateWidgetPosition(false);
    NotifyChangeListener();
}

void CContour::SelectAll(bool selected)
{
    for (CPointPair& point : Points())
        point.mSelected = point.mOuterSelected = selected;
    SelectionChanged();
}

void CContour::SelectNearest(CUlVector2 position, double maxDistance, ESelectMode mode,
                             EPointChoice which)
{
    // Replace clears inner and outer knots alike, whatever `which` says, and does so even if
    // nothing is near. A click on empty space thus deselects everything.
    const bool clears = mode == ESelectMode::Replace && !Points().empty();
    if (clears)
        ForEachKnot(Points(), EPointChoice::Both,
                    [](auto&, auto&, bool& flag, bool) { flag = false; });

    SNearest nearest{position, maxDistance};
    bool* found = nullptr;
    ForEachKnot(Points(), which, [&](auto&, auto& knot, bool& flag, bool) {
        if (nearest.Improves(knot.position))
            found = &flag;
    });
    if (found)
        Select(*found, mode);
    if (found || clears)
        SelectionChanged();
}

void CContour::SelectInRectangle(CUlVector2 corner, CUlVector2 opposite, ESelectMode mode,
                                 EPointChoice which)
{
    // The corners may come in any order, and knots on the border count as inside.
    const auto between = [](double v, double a, double b) {
        return v >= std::min(a, b) && v <= std::max(a, b);
    };
    ForEachKnot(Points(), which, [&](auto&, auto& knot, bool& flag, bool) {
        if (between(knot.position.x, corner.x, opposite.x) &&
            between(knot.position.y, corner.y, opposite.y))
            Select(flag, mode);
        else if (mode == ESelectMode::Replace)
            flag = false;
    });
    SelectionChanged();
}

bool CContour::HitTestPoints(CUlVector2 position, double maxDistance, EPointChoice which,
                             bool selectedOnly) const
{
    bool hit = false;
    ForEachKnot(GetPoints(), which, [&](auto&, auto& knot, bool flag, bool) {
        hit |= (flag || !selectedOnly) && Length(knot.position - position) < maxDistance;
    });
    return hit;
}

bool CContour::HitTestHandle(CUlVector2 position, double maxDistance, EPointChoice which)
{
    // All sets are cleared, not just the current one, so that at most one handle is active
    // afterwards.
    for (SPointSet& set : mSets) {
        for (CPointPair& point : set.points)
            point.mActiveHandle.reset();
    }

    SNearest nearest{position, maxDistance};
    CPointPair* owner = nullptr;
    CPointPair::SHandle handle{};
    ForEachKnot(Points(), which, [&](CPointPair& point, const SKnot& knot, bool, bool inner) {
        // Only spline points offer handles, and an outer knot only once it is detached.
        if (!point.mSpline || (!inner && !point.mDetached))
            return;
        for (const bool next : {false, true}) {
            if (nearest.Improves(knot.position + (next ? knot.next : knot.previous))) {
                owner = &point;
                handle = {inner, next};
            }
        }
    });
    if (owner)
        owner->mActiveHandle = handle;
    return owner != nullptr;
}

void CContour::UpdateWidgetPosition(bool reset)
{
    SPointSet& set = mSets[mCurrentSet];
    set.hasSelection = std::ranges::any_of(set.points, &CPointPair::IsAnySelected);
    if (set.points.empty())
        return;

    // Starts from where the widget is now, so a selection not seen before leaves it in place
    // unless a reset is due.
    SWidgetPosition entry{{}, mWidget.GetPosition(), mWidget.GetAngle()};
    // Two flags per point form the key of the memory. A changed number of points changes its
    // length, so older entries no longer match.
    for (const CPointPair& point : set.points)
        entry.selection.insert(entry.selection.end(),
                               {point.mSelected, point.mOuterSelected && point.mDetached});

    auto& memory = set.widgetPositions;
    if (memory.empty()) {
        reset = true;
    } else {
        // The front entry belongs to the selection in force until now. It takes the widget's
        // present place before the lookup, or a move made since then would be lost.
        memory.front().centre = entry.centre;
        memory.front().angle = entry.angle;
    }
    if (const auto known = std::ranges::find(memory, entry.selection, &SWidgetPosition::selection);
        known != memory.end()) {
        // The entry is taken out here and put back at the front below, which keeps the list in
        // order of last use.
        entry = std::move(*known);
        memory.erase(known);
    }
    if (reset) {
        entry.centre = CentreOf(set.points);
        entry.angle = 0;
    }

    mWidget.SetPosition(entry.centre, entry.angle);
    memory.insert(memory.begin(), std::move(entry));
    // A sixth selection pushes out the one unused for longest.
    if (memory.size() > kRememberedSelections)
        memory.pop_back();
}

} // namespace Kestrine
