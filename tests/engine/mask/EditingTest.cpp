/*
 * Tests editing of mask contours over time: keys and point sets, selection, transforms, feather,
 * handles, listeners and undo. Edits act at the contour's current time, so SetTime comes before an
 * edit that is meant to make a key elsewhere, and many of them act on the points selected
 * beforehand. Most tests follow a small square whose results can be worked out by hand. The last
 * one applies long runs of random edits and checks that an earlier record still restores the mask
 * as it was.
 */
#include "tests/engine/mask/MaskSupport.h"

#include <numbers>

namespace Kestrine {
namespace {

// Tests address these corners by index: 0 is (10, 10), 1 is (50, 10) and 2 is (50, 50). Changing
// the order or the side of 40 changes the numbers expected below.
const std::vector<CUlVector2> kSquare = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};

using Keyframes = std::vector<std::pair<double, uint32_t>>;

Keyframes KeyframesOf(const CUlShadingMask& mask)
{
    Keyframes all;
    uint32_t kind = 99;
    // The walk ends when the next time is no later than the last one stored. The test for an empty
    // list admits the first key, whatever its time.
    for (double time = mask.GetFirstKeyframe(&kind); all.empty() || time > all.back().first;
         time = mask.GetNextKeyframe(time, &kind))
        all.emplace_back(time, kind);
    return all;
}

TEST(MaskKeys, SetsBeginMoveAndMergeAsTheEditorAsks)
{
    CUlShadingMask mask;
    CContour& contour = *mask.GetActiveContour();
    AddPolygon(contour, kSquare);
    contour.SetTime(10);
    contour.Translate({20, 0}, kEveryPoint);
    contour.SetTime(30);
    contour.Translate({0, 8}, kEveryPoint);

    CContour triangle;
    AddPolygon(triangle, {{0, 0}, {9, 0}, {0, 9}});
    contour.SetTime(20);
    // The triangle has three points and the square four, so it cannot be a key of the same set. It
    // becomes a set of its own at 20, and the square goes on in a further set from 21.
    contour.CopyPointsFrom(triangle);
    EXPECT_EQ(KeyframesOf(mask), (Keyframes{{0, kSetStart},
                                            {10, kInterpolatedKey},
                                            {20, kSetStart},
                                            {21, kSetStart},
                                            {30, kInterpolatedKey}}));
    EXPECT_EQ(contour.GetNextSetTime(), 21);

    // Neither move may pass a neighbour. The set start heading for 3 stops at 11, one after the
    // key at 10, and that key, heading for 99, then stays where it is.
    mask.MoveKeyframe(20, 3);
    mask.MoveKeyframe(10, 99);
    EXPECT_EQ(KeyframesOf(mask)[2].first, 11);
    EXPECT_EQ(KeyframesOf(mask)[1].first, 10);

    // Without the triangle's set, the two sets of the square on either side join again, so three
    // sets become one.
    mask.DeleteKeyframe(11);
    EXPECT_EQ(contour.GetPointSets().size(), 1u);
    // The next key must keep its own shape when it becomes the start.
    contour.SetTime(0);
    mask.DeleteKeyframe(0);
    EXPECT_TRUE(IsAt(contour.GetPoints()[0].mInner.position, {30, 10}));

    contour.SelectNearest({30, 10}, 1, ESelectMode::Replace, EPointChoice::Both);
    // With one point selected, this takes the key from that point alone. The others keep theirs,
    // so the time still appears, as kUnselectedKey, and the shift by 5 brings it to 35.
    mask.DeleteKeyframe(30);
    mask.ShiftKeyframes(5, true, false);
    EXPECT_EQ(KeyframesOf(mask), (Keyframes{{15, kInterpolatedKey}, {35, kUnselectedKey}}));
}

TEST(MaskKeys, AreFoundByTimeAfterThinningLeftTheTracksUnlike)
{
    CContour contour;
    AddPolygon(contour, kSquare, {{0, 0}, {60, 0}, {60, 60}, {0, 60}});
    for (const double time : {1, 2, 3}) {
        contour.SetTime(time);
        contour.AddKeyframe(false);
    }
    contour.SetTime(9);
    contour.Translate({5, 0}, kEveryPoint);
    contour.SimplifyKeys(0, 9, 0.01);
    const auto& tracks = contour.GetPoints()[0].mTracks;
    // A precondition for the rest: only if the inner track has lost keys do equal indices in the
    // two tracks stand for different times.
    ASSERT_LT(tracks[CPointPair::kInner].GetKeyCount(), 5u);

    // The key at 9 moves to 12, is copied to 20 and is deleted at 12. An outer track that ends in
    // 5@20 shows that each step found its key by time.
    contour.MoveKey(9, 12, false);
    contour.CopyKeysBetweenTimes(12, 20, false);
    contour.DeleteKey(12, false);
    EXPECT_EQ(tracks[CPointPair::kOuter].ToString(), "keep-const,value:0!@0;0@1;0@2;0@3;5@20");
}

TEST(MaskEditing, FeatherMovesOutwardByTheMiterInEitherWinding)
{
    for (const bool reversed : {false, true}) {
        CContour contour;
        AddPolygon(contour, reversed ? std::vector(kSquare.rbegin(), kSquare.rend()) : kSquare);
        contour.Feather(4, kEveryPoint);
        // Both edges at a corner move out by 4, so the corner moves by 4 on each axis: (10, 10)
        // goes to (6, 6), which is 1.2 times its distance from the centre (30, 30).
        for (const CPointPair& point : contour.GetPoints())
            EXPECT_TRUE(IsAt(point.mOuter.position, Lerp({30, 30}, point.mInner.position, 1.2)));
    }

    CContour circle;
    circle.BuildShapeContour(EMaskShape::Circle, {400, 400}, {});
    circle.Feather(10, kEveryPoint);
    // The circle has a radius of 100, so its feather has to follow a radius of 110 between the
    // points too, not just at them.
    for (const auto& vertex : circle.BuildOutline())
        EXPECT_NEAR(Length(vertex.outer - CUlVector2{200, 200}), 110, 0.8);
}

TEST(MaskEditing, TransformsAndHandlesKeepTheFeatherPointAttachedUntilItIsMovedAlone)
{
    CContour contour;
    AddPolygon(contour, kSquare);
    const CPointPair& point = contour.GetPoints()[1];
    contour.SelectNearest({49, 11}, 5, ESelectMode::Replace, EPointChoice::Both);
    contour.SetSplineSmooth(true, true, true);
    // The tangent runs parallel to the line between the neighbours (10, 10) and (50, 50) and is 20
    // long, which puts its handle near (64.14, 24.14).
    EXPECT_TRUE(IsAt(point.mInner.next, CUlVector2{1, 1} * std::sqrt(200.0)));

    ASSERT_TRUE(contour.HitTestHandle({64, 24}, 1, EPointChoice::Both));
    contour.MoveActiveHandle({0, -std::sqrt(200.0)}, true);
    // The move has left the next tangent at (14.14, 0). As the point is smooth, the previous one
    // swung round to (-20, 0) and kept its length of 20. The quarter turn brings it to (0, 20) and
    // the point from (50, 10) to (10, 10).
    contour.Rotate(std::numbers::pi / 2, {30, 30}, kSelection);
    EXPECT_TRUE(IsAt(point.mOuter.position, {10, 10}));
    EXPECT_TRUE(IsAt(point.mOuter.previous, {0, 20}));

    // Selecting the outer side and removing the inner one leaves the feather point to move alone.
    // The shear adds half of y to x, so it goes from 10 to 15 and the pair becomes detached.
    contour.SelectInRectangle({9, 9}, {11, 11}, ESelectMode::Add, EPointChoice::Outer);
    contour.SelectInRectangle({9, 9}, {11, 11}, ESelectMode::Remove, EPointChoice::Inner);
    contour.Shear({0.5, 0}, {0, 0}, 1, 0, kSelection);
    EXPECT_TRUE(point.mDetached);
    EXPECT_TRUE(IsAt(point.mInner.position, {10, 10}));
    EXPECT_TRUE(IsAt(point.mOuter.position, {15, 10}));
}

TEST(MaskEditing, AnInsertedPointLeavesTheCurveAloneAtEveryKeyOfItsNeighbours)
{
    CContour contour;
    contour.BuildShapeContour(EMaskShape::FeatheredEllipse, {600, 400}, {});
    for (const auto& [time, index] : {std::pair(10, 0), {17, 1}}) {
        contour.SetTime(time);
        contour.SelectNearest(contour.GetPoints()[index].mInner.position, 1, ESelectMode::Replace,
                              EPointChoice::Both);
        contour.Scale({1.3, 0.8}, {100, 50}, 1, 0, kSelection);
    }
    // The copy must be taken before the insertion, as it is the curve that the new outline is
    // measured against.
    CContour before(contour);
    const auto onCurve = before.FindNearestOutlinePoint({450, 100}, 500, EPointChoice::Inner);
    contour.AddPointAt(onCurve->position, 2, EPointChoice::Inner);
    ASSERT_EQ(contour.GetPoints().size(), 5u);
    EXPECT_TRUE(IsAt(contour.GetPoints()[1].mInner.position, onCurve->position, 0.6));

    // Point 0 has a key at 10 and point 1 at 17. A new point between them that lacked either key
    // would pull the curve away at that time.
    for (const double time : {0, 10, 17}) {
        before.SetTime(time);
        contour.SetTime(time);
        for (const auto& vertex : contour.BuildOutline()) {
            EXPECT_TRUE(before.FindNearestOutlinePoint(vertex.inner, 0.55, EPointChoice::Inner))
                << time;
            EXPECT_TRUE(before.FindNearestOutlinePoint(vertex.outer, 0.55, EPointChoice::Outer))
                << time;
        }
    }
}

/// Every position and tangent of the set in force.
std::vector<CUlVector2> KnotsOf(const CContour& contour)
{
    std::vector<CUlVector2> knots;
    for (const CPointPair& point : contour.GetPoints()) {
        for (const SKnot& knot : {point.mInner, point.mOuter})
            knots.insert(knots.end(), {knot.position, knot.previous, knot.next});
    }
    return knots;
}

TEST(MaskEditing, TheActiveHandleGoesWithItsPointAndWithItsSet)
{
    CContour contour;
    AddPolygon(contour, kSquare);
    contour.SelectNearest({50, 10}, 1, ESelectMode::Replace, EPointChoice::Inner);
    contour.SetSplineSmooth(true, true, true);
    ASSERT_TRUE(contour.HitTestHandle({64, 24}, 1, EPointChoice::Both));
    contour.DeleteSelectedPoints(true);
    // Taken after the deletion, so it holds the three points left. Moving the handle of the
    // deleted point must change none of them.
    const auto square = KnotsOf(contour);
    contour.MoveActiveHandle({5, 5}, true);
    EXPECT_EQ(KnotsOf(contour), square);

    // A set that goes takes its handle along.
    CContour circle;
    circle.BuildShapeContour(EMaskShape::Circle, {40, 40}, {});
    contour.SetTime(10);
    contour.CopyPointsFrom(circle);
    const SKnot& knot = contour.GetPoints()[0].mInner;
    // A handle lies at its knot's position plus the tangent. This one belongs to the circle's set,
    // which the deletion below removes.
    ASSERT_TRUE(contour.HitTestHandle(knot.position + knot.next, 0.5, EPointChoice::Inner));
    contour.DeleteKey(10, false);
    ASSERT_EQ(contour.GetPointSets().size(), 1u);
    contour.MoveActiveHandle({5, 5}, true);
    EXPECT_EQ(KnotsOf(contour), square);
}

TEST(MaskEditing, TheSelectionIsFoundNearItsPointsAndMovesWithItsWidget)
{
    CUlShadingMask mask;
    CContour& contour = *mask.GetActiveContour();
    AddPolygon(contour, kSquare);
    contour.SelectNearest({50, 10}, 1, ESelectMode::Replace, EPointChoice::Both);
    const struct
    {
        CUlVector2 position;
        bool selectedOnly, hit;
    } probes[] = {{{50.5, 10}, true, true},
                  {{51, 10}, true, false}, // strictly nearer than the distance
                  {{10, 10}, true, false},
                  {{10, 10.5}, false, true}};
    for (const auto& probe : probes)
        EXPECT_EQ(contour.HitTestPoints(probe.position, 1, EPointChoice::Both, probe.selectedOnly),
                  probe.hit)
            << probe.position.x << ", " << probe.position.y;

    // On the straight top edge, and nothing within reach far away.
    EXPECT_TRUE(IsAt(mask.FindNearestContourPoint({30, 12}, 5, EPointChoice::Inner), {30, 10}));
    // The centre is 20 away from every side, beyond the reach of 5, so the given position comes
    // back unchanged.
    EXPECT_TRUE(IsAt(mask.FindNearestContourPoint({30, 30}, 5, EPointChoice::Both), {30, 30}));

    const CUlVector2 widget = contour.GetWidget().GetPosition();
    // The selected corner moves from (50, 10) to (55, 8) on both its sides, and the widget moves
    // by the same offset, while the unselected corner after it stays.
    contour.TranslateSelection({5, -2}, true);
    EXPECT_TRUE(IsAt(contour.GetPoints()[1].mInner.position, {55, 8}));
    EXPECT_TRUE(IsAt(contour.GetPoints()[1].mOuter.position, {55, 8}));
    EXPECT_TRUE(IsAt(contour.GetPoints()[2].mInner.position, {50, 50}));
    EXPECT_TRUE(IsAt(contour.GetWidget().GetPosition(), widget + CUlVector2{5, -2}));

    // A key of its own at 10, deleted again from there.
    contour.SetTime(10);
    contour.Translate({0, 3}, kEveryPoint);
    EXPECT_EQ(KeyframesOf(mask).size(), 2u);
    contour.DeleteKeyAtCurrentTime(false);
    EXPECT_EQ(KeyframesOf(mask).size(), 1u);
}

TEST(MaskModel, TheActiveContourCarriesTheListenerAndClearingStartsAfresh)
{
    struct : IUlChangeListener
    {
        void OnChanged() override { ++calls; }
        int calls = 0;
    } listener;
    CUlShadingMask mask;
    AddPolygon(*mask.GetActiveContour(), kSquare);
    ASSERT_EQ(mask.MakeDataUnique().AddContour(std::make_unique<CContour>()), 1);
    mask.SetChangeListener(&listener);
    mask.GetActiveContour()->SelectAll(true);

    // Switching clears the selection of the contour that is left and hands the listener on to the
    // new one.
    mask.SetActiveContour(1);
    EXPECT_FALSE(mask.GetData().mContours[0]->HasSelection());
    EXPECT_EQ(mask.GetActiveContour(), mask.GetData().mContours[1].get());
    EXPECT_EQ(mask.GetChangeListener(), &listener);

    // The copy's active contour is the copy of the second.
    const auto copy = CUlSharedRef<CUlShadingMask>::Adopt(mask.Clone());
    EXPECT_TRUE(copy->GetActiveContour()->IsEmpty());
    EXPECT_NE(copy->GetActiveContour(), mask.GetActiveContour());
    EXPECT_NE(copy->GetInternalName(), mask.GetInternalName());

    // An index out of range leaves no active contour, and with it no listener to report. The mask
    // still remembers the listener, since Clear below brings it back.
    mask.SetActiveContour(7);
    EXPECT_EQ(mask.GetActiveContour(), nullptr);
    EXPECT_EQ(mask.GetChangeListener(), nullptr);

    const uint32_t full = mask.GetMemorySize();
    const int calls = listener.calls;
    mask.Clear();
    EXPECT_TRUE(mask.IsEmpty());
    EXPECT_EQ(mask.GetData().mContours.size(), 1u);
    EXPECT_EQ(mask.GetChangeListener(), &listener);
    EXPECT_EQ(listener.calls, calls + 1);
    // The new data's 1272 bytes, 272 for the mask and its name with the terminator.
    EXPECT_EQ(mask.GetMemorySize(), 1272 + 272 + mask.GetInternalName().GetLength() + 1);
    EXPECT_LT(mask.GetMemorySize(), full);
}

TEST(MaskEditing, DegenerateCornersGiveFiniteFeatherAndArea)
{
    // Twin points have an edge of no length, and the nearly straight corners and flat tangents
    // have little or nothing to take a direction from. Normalising any of these without care would
    // yield values that are not finite.
    const struct
    {
        std::vector<CUlVector2> corners;
        bool curved; // by SetSplineSmooth, so that a tangent towards a twin point is zero
        bool flat;   // zero tangents on curved points
    } cases[] = {{kSquare, false, true},
                 {{{10, 10}, {10, 10}, {50, 10}, {50, 50}}, true, false},
                 {{{0, 0}, {50, 1e-12}, {100, 0}}, false, false},
                 {{{0, 0}, {50, 1e-12}, {100, 0}}, true, false},
                 {{{20, 20}, {20, 20}}, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        CUlShadingMask mask;
        CContour& contour = *mask.GetActiveContour();
        for (const CUlVector2 corner : c.corners) {
            CPointPair point(corner, 0);
            point.mSpline = c.flat;
            point.SetKeys(0);
            contour.AppendPoint(point);
        }
        if (c.curved)
            contour.SetSplineSmoothAll(true, true, true);
        contour.Feather(5, kEveryPoint);
        for (const CUlVector2 value : KnotsOf(contour))
            ASSERT_TRUE(std::isfinite(value.x) && std::isfinite(value.y));
        EXPECT_TRUE(std::isfinite(contour.GetArea()));
        for (const float value : Rasterise(mask, 64, 48))
            ASSERT_TRUE(value >= 0 && value <= 1);
    }

    // A lone point has no neighbours to turn its tangents towards.
    CContour lone;
    CPointPair point({5, 5}, 0);
    point.mSpline = true;
    point.mInner = point.mOuter = {{5, 5}, {0, -3}, {4, 0}};
    point.SetKeys(0);
    lone.AppendPoint(point);
    // The point is marked as smooth, yet keeps the tangents it was given, although (0, -3) and (4,
    // 0) do not lie on one line.
    lone.SetSplineSmoothAll(true, true, true);
    EXPECT_TRUE(lone.GetPoints()[0].mSmooth);
    EXPECT_TRUE(IsAt(lone.GetPoints()[0].mInner.previous, {0, -3}));
}

/// Twice as fast towards the file.
struct SDoubling : IUlTimeMapping
{
    double ToFile(double time) const override { return time * 2; }
    double FromFile(double time) const override { return time / 2; }
};

void EditAtRandom(CUlShadingMask& mask, std::mt19937& random)
{
    const auto pick = [&](int count) { return int(random() % count); };
    const auto time = [&] { return pick(24) * 0.5; };
    // Just 25 places and 24 times are possible, so points often coincide and edits often meet an
    // existing key.
    const auto place = [&] { return CUlVector2{pick(5) * 15.0, pick(5) * 15.0}; };
    const auto flag = [&] { return pick(2) == 1; };
    // Fetched anew at each use, so that no reference outlives an edit that replaces the data or
    // the contour.
    const auto contour = [&]() -> CContour& { return *mask.MakeDataUnique().mContours[0]; };
    const SEditFlags flags{flag(), flag()};
    const std::function<void()> edits[] = {
        [&] { mask.SetTime(time()); },
        [&] { mask.DeleteKeyframe(time()); },
        [&] { mask.MoveKeyframe(time(), time()); },
        [&] { mask.ShiftKeyframes(pick(3) - 1, flag(), flag()); },
        [&] { mask.RemapKeyframeTimes(SDoubling(), ETimeMapDirection(pick(2)), flag(), flag()); },
        [&] { contour().AddPointAt(place(), 10, EPointChoice(pick(3))); },
        [&] { contour().SelectNearest(place(), 30, ESelectMode(pick(4)), EPointChoice(pick(3))); },
        [&] { contour().DeleteSelectedPoints(flag()); },
        [&] { contour().SetSplineSmooth(flag(), flag(), flag()); },
        [&] { contour().HitTestHandle(place(), 50, EPointChoice::Both); },
        [&] {
            contour().MoveActiveHandle({1, -2}, flag());
        },
        [&] { contour().Feather(pick(7) - 3, flags); },
        [&] {
            // The factor is 0, 0.5 or 1, so a scale can also collapse points onto a vertical line.
            contour().Scale({pick(3) * 0.5, 1}, place(), 1, 0, flags);
        },
        [&] { contour().AddKeyframe(flag()); },
        [&] { contour().ClearAnimation(pick(8) > 0); },
        [&] {
            contour().BuildShapeInNewSet(EMaskShape(pick(5)), {64, 48});
        },
        [&] { contour().CopyPointsFrom(contour()); },
        [&] { contour().CopyKeysBetweenTimes(time(), time(), flag()); },
        [&] { contour().SimplifyKeys(time(), time(), 0.5); }};
    // All the edits are listed on every call, but one alone runs. Some find nothing to act on,
    // such as a handle move with no active handle, and have to cope with that.
    edits[pick(std::size(edits))]();
}

TEST(MaskUndo, RecordsSurviveLongRandomEditing)
{
    std::mt19937 random(7);
    CUlShadingMask mask;
    EXPECT_EQ(mask.GetData().GetMemorySize(), 1272u);
    // The mask is carried over from round to round, so damage from one edit can build up through
    // 3,000 of them. The fixed seed gives the same random numbers in each run.
    for (int round = 0; round < 150; ++round) {
        const auto record = CUlSharedRef<CUlUndoData>::Adopt(mask.GetUndoData());
        const std::string before = TextOf(mask);
        for (int i = 0; i < 20; ++i)
            EditAtRandom(mask, random);

        CUlShadingMask restored;
        restored.RestoreUndoData(record.Get());
        // The mask is not an undo record, so this second call must leave the restored state alone,
        // as the text compared next shows.
        restored.RestoreUndoData(&mask);
        ASSERT_EQ(TextOf(restored), before);
        ASSERT_EQ(TextOf(mask).find("nan"), std::string::npos);
        ASSERT_TRUE(std::isfinite(mask.GetActiveContour()->GetArea()));
        // A copy is rasterised, so the mask under test goes into the next round without having
        // been drawn.
        CUlShadingMask copy(mask);
        for (const float value : Rasterise(copy, 64, 48))
            ASSERT_TRUE(value >= 0 && value <= 1);
    }
}

} // namespace
} // namespace Kestrine
