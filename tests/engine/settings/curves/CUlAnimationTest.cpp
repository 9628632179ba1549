/*
 * Checks curves of keys over time: their values between and beyond the keys, search, editing,
 * thinning and the text form. Most tests parse a curve from text, sample or edit it, and read the
 * result back with ToString. The text names the interpolation and extrapolation, then lists keys
 * as value@time. Hermite keys carry an incoming and an outgoing slope after the value, and an
 * exclamation mark holds the segment that ends at its key. Edited curves are also compared with
 * fresh ones parsed from their own text.
 */
#include "engine/settings/curves/CUlAnimation.h"

#include <gmock/gmock.h>

#include <array>
#include <cmath>

namespace {

using EInterpolation = CUlAnimation::EInterpolation;
using testing::ElementsAre;

constexpr double kKeep = CUlAnimation::kKeepKey;
constexpr uint32_t kNone = CUlAnimation::kNoKey;

CUlAnimation Curve(const CUlString& text)
{
    CUlAnimation curve;
    EXPECT_TRUE(curve.FromString(text)) << text;
    return curve;
}

void ExpectSameShape(const CUlAnimation& actual, const CUlAnimation& expected)
{
    // The odd step makes samples fall between the keys, and the 3 on either side takes in the
    // extrapolation.
    for (double time = expected.GetStartTime() - 3; time < expected.GetEndTime() + 3; time += 0.37)
        ASSERT_NEAR(actual.EvaluateAnimation(time), expected.EvaluateAnimation(time), 1e-9)
            << "at " << time << " of " << expected.ToString();
}

TEST(Curve, GivesTheValuesWorkedOutByHand)
{
    // With keys at 2 and 12 the period is 10. Repeat takes 14 back to 4, giving 3, and mirror runs
    // backwards from 12 to 10, giving 9. Offset adds the rise of 20 for each period passed: 37 is
    // time 7 three periods on, 11 + 60 = 71. In the offset curve with a held key, time 5 falls in
    // the held segment and stays 1, while 7 gives 4 + 4 = 8.
    const struct
    {
        const char* curve;
        std::vector<std::pair<double, double>> samples;
    } cases[] = {
        {"linear,value:", {{3, 0}}},
        {"linear,slope:7@2", {{-1, 7}, {9, 7}}},
        {"linear,value:1@2;11@7;5@10", {{-3, 1}, {3, 3}, {7, 11}, {9, 7}, {12, 5}}},
        {"step,value:1@2;11@7;5@10", {{6.99, 1}, {7, 11}, {10, 5}}},
        {"linear,value:1@2;11!@7;5@10", {{6.99, 1}, {7, 11}, {9, 7}}},
        {"linear,repeat:1@2;11@12", {{14, 3}, {-1, 8}, {22, 1}, {-29, 10}}},
        {"linear,mirror:1@2;11@12", {{14, 9}, {-1, 4}, {25, 4}, {-11, 8}, {32, 11}}},
        {"linear,offset:1@2;21@12", {{14, 25}, {-1, -5}, {37, 71}}},
        // Held values get no offset.
        {"step,offset:1@2;21@12", {{14, 1}}},
        {"linear,offset:1@0;3!@2;5@4", {{5, 1}, {7, 8}}},
        {"hermite,offset:0/0|0@0;1/0|0@1", {{0.25, 0.15625}, {2.25, 2.15625}}},
        // The inner slopes make the lines; a steep outer slope holds the value.
        {"hermite,slope:1/9|2@0;4/-3|9@5", {{-2, -3}, {7, -2}}},
        {"hermite,slope:1/2000000|2@0;4/-3|-1000000@5", {{-2, 1}, {7, 4}}},
        // Slopes of t^3 - 2t, which a Hermite segment reproduces.
        {"hermite,value:-1/7|1@1;56/46|7@4", {{2, 4}, {3, 21}}},
        {"cubic,value:2@0;6@8", {{2, 3}}},
        {"cubic,offset:0@0;1@1;0@2", {{0.5, 0.6875}, {1, 1}, {3.5, 0.6875}}},
        // 6 M1 + 2 M2 = -18 and 2 M1 + 6 M2 = 24 give the curvatures -4.875 and 5.625.
        {"cubic,value:0@0;2@1;0@3;3@4", {{0.5, 1.3046875}, {2, 0.8125}, {3.5, 1.1484375}}},
        // Slopes 2, 0.5 and -1.
        {"finite-diff,slope:0@0;2@1;0@3", {{-1, -2}, {0.5, 1.1875}, {2, 1.375}, {5, -2}}},
    };
    for (const auto& test : cases) {
        const CUlAnimation curve = Curve(test.curve);
        for (const auto& [time, value] : test.samples)
            EXPECT_NEAR(curve.EvaluateAnimation(time), value, 1e-12)
                << test.curve << " at " << time;
    }
}

TEST(Curve, EachKindOfAutomaticSlopeFollowsItsRule)
{
    // finite-diff averages the slopes of the two segments: (0 + 3) / 2 = 1.5. keep-const gives 0
    // beside a flat segment. non-overshoot gives 0 at a peak and limits the average to three times
    // the gentler slope: for 10 and 0.5 that is 1.5 instead of 5.25.
    const std::pair<const char*, double> cases[] = {
        {"finite-diff,value:5@0;5@1;8@2", 1.5},
        {"finite-diff,value:0@0;5!@1;8@2", 3}, // a held segment doesn't count
        {"finite-diff,value:0@0;5!@1;8!@2", 0},
        {"keep-const,value:5@0;5@1;8@2", 0},
        {"keep-const,value:2@0;5@1;5@2", 0},
        {"keep-const,value:5@0;5!@1;8@2", 3},
        {"keep-const,value:0@0;10@1;10.5@2", 5.25},
        {"non-overshoot,value:0@0;10@1;10.5@2", 1.5},
        {"non-overshoot,value:0@0;-0.5@1;-10.5@2", -1.5},
        {"non-overshoot,value:0@0;10@1;9@2", 0},
        {"non-over-const,value:0@0;10@1;10.5@2", 1.5},
    };
    for (const auto& [text, slope] : cases) {
        const CUlAnimation::SKey middle = Curve(text).GetKey(1);
        EXPECT_EQ(middle.mInSlope, slope) << text;
        EXPECT_EQ(middle.mOutSlope, slope) << text;
    }
}

TEST(Curve, FindsKeysAroundATime)
{
    using enum CUlAnimation::EFindMode;
    const CUlAnimation curve = Curve("linear,value:0@2;0@4;0@10");
    // Time 3 lies midway between two keys, and the tie goes to the earlier. The search for a later
    // key still answers with the last key at that key's own time, index 2 at 10, and gives kNone
    // beyond it.
    const struct
    {
        double time;
        uint32_t atOrBefore, nearest, atOrAfter, later;
    } cases[] = {{1, kNone, 0, 0, 0}, {3, 0, 0, 1, 1},  {4, 1, 1, 1, 2},
                 {7.1, 1, 2, 2, 2},   {10, 2, 2, 2, 2}, {11, 2, 2, kNone, kNone}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.time);
        EXPECT_EQ(curve.FindKey(test.time, AtOrBefore), test.atOrBefore);
        EXPECT_EQ(curve.FindKey(test.time, Nearest), test.nearest);
        EXPECT_EQ(curve.FindKey(test.time, AtOrAfter), test.atOrAfter);
        EXPECT_EQ(CUlAnimation::FindKeyIndex(test.time, curve.GetKeys(), ESearchMode::FirstGreater),
                  test.later);
    }
    EXPECT_EQ(CUlAnimation().FindKey(0, Nearest), kNone);
}

TEST(Curve, TimesThatAreNotFiniteDoNoHarm)
{
    // At a time that is not finite this curve has its first key's value, and an edit with such a
    // time is refused without touching the keys.
    CUlAnimation curve = Curve("cubic,repeat:3@0;4@1;6@2");
    EXPECT_EQ(curve.EvaluateAnimation(NAN), 3);
    EXPECT_EQ(curve.EvaluateAnimation(INFINITY), 3);
    EXPECT_EQ(curve.SetAnimationKey(1, NAN), kNone);
    EXPECT_EQ(curve.MoveKey(1, INFINITY), kNone);
    EXPECT_EQ(curve.ToString(), "cubic,repeat:3@0;4@1;6@2");
}

TEST(Curve, KeysAreSetMovedAndJoinedInTimeOrder)
{
    CUlAnimation curve = Curve("hermite,value:1/2|3@5;4/5|6@9");
    // A time 5e-10 away counts as the same key, which is overwritten in place, while 1e-8 away
    // makes a new one. The false argument shows up below as the exclamation mark of a held
    // segment.
    EXPECT_EQ(curve.SetAnimationKey(7, 5 + 5e-10, false), 0u);
    EXPECT_EQ(curve.SetAnimationKey(8, 9 - 1e-8), 1u);
    EXPECT_EQ(curve.GetKeyCount(), 3u);
    curve.DeleteKey(1);
    // The key passes the one at 9 to stay in time order, so its index becomes 1.
    EXPECT_EQ(curve.MoveKey(0, 12), 1u);
    EXPECT_TRUE(curve.AddKeys(Curve("hermite,value:0/1|-1@10")));
    curve.ShiftTimes(-1);
    // Times stretch around 8: 9 becomes 10 and 11 becomes 14. The slopes are halved to match, 5|6
    // to 2.5|3.
    curve.ScaleTimes(8, 2);
    EXPECT_EQ(curve.ToString(), "hermite,value:4/2.5|3@8;0/0.5|-0.5@10;7/1|1.5!@14");

    // The same tolerance spares a key that lies 5e-10 on the wrong side of the bound.
    curve.RemoveKeysBefore(10 + 5e-10);
    curve.RemoveKeysAfter(10 - 5e-10);
    EXPECT_EQ(curve.ToString(), "hermite,value:0/0.5|-0.5@10");

    // Room for keys grows a hundred at a time.
    CUlAnimation many;
    for (int time = 0; time <= 100; ++time)
        many.SetAnimationKey(0, time);
    EXPECT_EQ(many.GetKeyCapacity(), 200u);

    CUlAnimation automatic = Curve("0@0;2@1");
    // Setting slopes by hand makes the curve a hermite one, and the other key keeps the slope of 2
    // that had been worked out for it.
    automatic.SetKeySlopes(0, 0, 1);
    EXPECT_EQ(automatic.ToString(), "hermite,value:0/0|1@0;2/2|2@1");
}

struct SUnevenMapping : IUlTimeMapping
{
    // The derivative, 1 + 0.5 cos(time), stays positive, so the keys are spaced unevenly but keep
    // their order. FromFile is not the inverse, just a shift by 100.
    double ToFile(double time) const override { return time + 0.5 * std::sin(time); }
    double FromFile(double time) const override { return time - 100; }
};

// The text holds no derived data, so a curve read from it shows what the edited one should be.
TEST(Curve, NoEditLeavesAStaleSplineOrSlope)
{
    const std::function<void(CUlAnimation&)> edits[] = {
        [](auto& curve) { curve.SetAnimationKey(-4, 3.5); },
        [](auto& curve) { curve.SetKeyValue(2, 9); },
        [](auto& curve) { curve.SetKeyFlag(3, false); },
        [](auto& curve) { curve.DeleteKey(2); },
        [](auto& curve) { curve.MoveKey(1, 8); },
        [](auto& curve) { curve.AddKeys(Curve("5@-2;1@6")); },
        [](auto& curve) { curve.ScaleTimes(1, 2.5); },
        [](auto& curve) { curve.RemapKeyTimes(SUnevenMapping(), ETimeMapDirection::ToFile); },
        [](auto& curve) { curve.RemoveKeysAfter(8); },
        [](auto& curve) { curve.RemoveKeysBefore(1); },
        [](auto& curve) {
            // The interpolation is switched first, so that the cut acts on a curve that is already
            // cubic.
            curve.SetInterpolation(EInterpolation::Cubic);
            curve.RemoveKeysAfter(8);
        },
        [](auto& curve) {
            curve.SetInterpolation(EInterpolation::Cubic);
            curve.RemoveKeysBefore(1);
        },
        [](auto& curve) { curve.SetInterpolation(EInterpolation::KeepConst); },
    };
    for (const char* kind : {"cubic", "finite-diff", "non-overshoot"}) {
        for (const auto& edit : edits) {
            CUlAnimation curve = Curve(CUlString(kind) + ",value:0@0;3@1;3@3;-2@4;7@7;1@11");
            edit(curve);
            ExpectSameShape(curve, Curve(curve.ToString()));
        }
    }

    CUlAnimation curve = Curve("linear,value:1@100;2@101");
    curve.RemapKeyTimes(SUnevenMapping(), ETimeMapDirection::FromFile);
    EXPECT_EQ(curve.ToString(), "linear,value:1@0;2@1");
}

TEST(Curve, ThinningMarksOnlyWhatTheToleranceAllows)
{
    // The result has one entry per key: the error of leaving it out, or kKeep. In the third curve
    // the line without the first inner key gives 0.375 at time 1, where the value is 0.625, hence
    // 0.25.
    EXPECT_THAT(Curve("linear,value:0@0;1@1;2@2;3@3").FindRedundantKeys(0, false),
                ElementsAre(kKeep, 0, 0, kKeep));
    EXPECT_THAT(Curve("linear,value:0@0;1@1;0@2").FindRedundantKeys(0.5, false),
                ElementsAre(kKeep, kKeep, kKeep));
    // Each inner key could go alone; once the first has, the second costs 0.75.
    EXPECT_THAT(Curve("linear,value:0@0;0.625@1;0.75@2;0@4;9@5").FindRedundantKeys(0.5, false),
                ElementsAre(kKeep, 0.25, kKeep, kKeep, kKeep));

    // Since all values are equal, even the last key can go. Passing true keeps the key that ends a
    // held segment, even at a tolerance of kKeep.
    const CUlAnimation held = Curve("linear,value:1@0;1!@1;1@2");
    EXPECT_THAT(held.FindRedundantKeys(0, false), ElementsAre(kKeep, 0, 0));
    EXPECT_THAT(held.FindRedundantKeys(kKeep, true), ElementsAre(kKeep, kKeep, 0));

    // A key's joint error is the larger of the two curves' errors: without time 1, x loses nothing
    // and y 0.25. Without time 2, y would be 2.5 instead of 0, so that key stays.
    const CUlAnimation x = Curve("linear,value:0@0;1@1;2@2;4@4;6@6");
    const CUlAnimation y = Curve("linear,value:0@0;0.25@1;0@2;5@4;0@6");
    EXPECT_THAT(CUlAnimation::FindRedundantKeysJointly(std::array{&x, &y}, 0.3, false),
                ElementsAre(kKeep, 0.25, kKeep, kKeep, kKeep));

    EXPECT_EQ(Curve("linear,value:0@-1e9;3@0;0@1e9").KeyRemovalError(1), 3);
}

TEST(CurveText, EveryKindRoundTrips)
{
    // Hermite is not in the list, as its keys also write slopes. The numbers are exact in binary
    // and print as they were given.
    for (const char* interpolation : {"linear", "step", "cubic", "finite-diff", "non-overshoot",
                                      "keep-const", "non-over-const"}) {
        for (const char* extrapolation : {"value", "slope", "repeat", "mirror", "offset"}) {
            const CUlString text =
                CUlString(interpolation) + "," + extrapolation + ":-0.125@-3;1.5!@0;100@20.25";
            EXPECT_EQ(Curve(text).ToString(), text);
        }
    }
}

TEST(CurveText, ReadsWhatItCanAndSkipsTheRest)
{
    // A lone number is a constant, but in a list a number without a time is dropped. So are keys
    // with an unreadable part, a value too large for a double, a time of 2e9, or two values for
    // one curve. An unknown interpolation becomes finite-diff here, linear keys lose their slopes,
    // and a hermite key with one slope gets 0 for both. Keys end up sorted by time.
    const std::pair<const char*, const char*> cases[] = {
        {"0.25", "0.25"},
        {"0.25@1", "finite-diff,value:0.25@1"},
        {"0.123456789012345678", "0.123456789012346"},
        {" Catmull-Rom , MIRROR : 2 @ 10 ;;1@0", "finite-diff,mirror:1@0;2@10"},
        {"bogus,repeat:1@0", "finite-diff,repeat:1@0"},
        {"linear,value:1@x;2@5;y@6;3@2e9;1e999@7;4", "linear,value:2@5"},
        {"linear,value:1,2@0;3/4|5@1", "linear,value:3@1"},
        {"hermite,value:2/0.5|1!@3;4/1@5", "hermite,value:2/0.5|1!@3;4/0|0@5"},
    };
    for (const auto& [text, written] : cases)
        EXPECT_EQ(Curve(text).ToString(), written);

    CUlAnimation curve = Curve("step,offset:1@1");
    // Text that cannot be parsed still costs the curve its keys, but interpolation and
    // extrapolation stay.
    EXPECT_FALSE(curve.FromString("a:b:c"));
    EXPECT_EQ(curve.ToString(), "step,offset:");
}

TEST(CurveText, SeveralCurvesShareOneText)
{
    CUlAnimation x;
    CUlAnimation y;
    // Commas part the values that share a time, and each curve has its own slopes and hold mark.
    const std::array both{&x, &y};
    for (const char* text :
         {"0.5,0.25", "hermite,slope:1/2|3,4/5|6!@7", "linear,value:1,2@0;3,4!@10"}) {
        EXPECT_TRUE(CUlAnimation::CurvesFromString(text, both));
        EXPECT_EQ(CUlAnimation::CurvesToString(both), text);
    }
    EXPECT_EQ(x.ToString(), "linear,value:1@0;3@10");
    EXPECT_EQ(y.ToString(), "linear,value:2@0;4!@10");

    // Without a header the curves stay linear, as the loop left them. The surplus 9 is ignored. A
    // key is read up to its first bad value: nothing remains of the one at 1, while the one at 2
    // still gives the first curve its 4.
    EXPECT_TRUE(CUlAnimation::CurvesFromString("1,2,9@0;x,3@1;4,x@2", both));
    EXPECT_EQ(CUlAnimation::CurvesToString(both), "linear,value:1,2@0;4@2");
}

} // namespace
