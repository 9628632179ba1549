/*
 * Exercises an animation of grading keys: how they stay sorted, blend, shift, get written with
 * mapped times and answer several threads at once. Keys are made from layer names with MakeKey,
 * and the outcome is largely compared as a short text of layers and times. EvaluateAt sets the
 * time that SetKeyframe and DeleteCurrentKeyframe then act on, so it has to come first. A key put
 * within kTimeTolerance of another replaces it and takes over its time.
 */
#include "tests/engine/look/grading/GradingFixtures.h"

#include <random>
#include <thread>

using namespace GradingFixtures;
using testing::HasSubstr;

namespace {

// A tweened key shows "~" before its time and a held one "@". A key without layers leaves only
// mark and time, as in "@0 ".
std::string Timeline(const CUlGradingAnimation& animation)
{
    std::string text;
    for (const auto& key : animation.GetKeys())
        text += fmt::format("{}{}{} ", Outline(*key), key->GetTween() ? '~' : '@', key->GetTime());
    return text;
}

TEST(GradingAnimation, KeysBlendByTheEasesOfTheLaterOne)
{
    struct Case
    {
        double easeOut, easeIn, time;
        uint32_t current;
        double factor;
    };
    CUlGradingAnimation animation(MakeKey("A"));
    // C goes in before B, yet the indexes follow time: A is 0, B is 1, C is 2. C does not tween,
    // so B is held from 10 up to 20.
    animation.PutKey(MakeKey("C", 20, false));
    animation.PutKey(MakeKey("B", 10, true));
    for (const Case& c : {Case{1, 1, 2.5, 0, 0.25},
                          {0, 0, 2.5, 0, 0.15625},
                          {3, 0, 5, 0, 0.875},
                          {0, 3, 5, 0, 0.125},
                          {1, 1, -4, 0, 0},
                          {1, 1, 0, 0, 0},
                          {1, 1, 10, 1, 0},
                          {1, 1, 19.999, 1, 0},
                          {1, 1, 1e300, 2, 0}}) {
        animation.EditKey(1).SetEaseOut(c.easeOut);
        animation.EditKey(1).SetEaseIn(c.easeIn);
        animation.EvaluateAt(c.time);
        animation.Reevaluate();
        EXPECT_EQ(animation.GetCurrentKey(), &animation.GetKey(c.current)) << c.time;
        // There is a next key only while something blends, so at exactly 0 it is null although B
        // follows.
        EXPECT_EQ(animation.GetNextKey(), c.factor > 0 ? &animation.GetKey(1) : nullptr) << c.time;
        EXPECT_DOUBLE_EQ(animation.GetBlendFactor(), c.factor) << c.time;
    }
}

TEST(GradingAnimation, EditsKeepTheKeysSortedAndLeaveRecordsAlone)
{
    struct : IUlChangeListener
    {
        void OnChanged() override { ++calls; }
        int calls = 0;
    } listener;
    CUlGradingAnimation animation(MakeKey("A"));
    animation.SetChangeListener(&listener);
    const uint32_t oneKey = animation.GetMemorySize();
    animation.PutKey(MakeKey("old", 10));
    // 1e-10 is within the tolerance, so B replaces the key before it and ends at 10 exactly.
    animation.PutKey(MakeKey("B", 10 + 1e-10));
    EXPECT_GT(animation.GetMemorySize(), oneKey);
    // Holds A at 0 and B at 10. The restore further down shows that no edit in between reached the
    // recorded keys.
    const Record record = TakeRecord(animation);

    animation.EvaluateAt(4);
    animation.SetKeyframe();
    EXPECT_EQ(Timeline(animation), "A@0 A~4 B@10 ");
    uint32_t kind = 9;
    EXPECT_EQ(animation.GetNextKeyframe(0, &kind), 4);
    EXPECT_EQ(kind, 0u);
    EXPECT_EQ(animation.GetNextKeyframe(10, &kind), 9);
    animation.SetKeyframe();
    // The moved key lands behind B at 10, since moving does not merge keys as putting does. No key
    // is near 5, so the deletion after it changes nothing.
    animation.MoveKeyframe(0, 10);
    animation.DeleteKeyframe(5);
    EXPECT_EQ(Timeline(animation), "A@4 B@10 A@10 ");
    EXPECT_EQ(animation.GetFirstKeyframe(), 4);
    // Of two keys at one time the last is current, so the next deletion takes A and leaves B.
    animation.EvaluateAt(10);
    EXPECT_EQ(animation.GetCurrentIndex(), 2u);
    animation.DeleteCurrentKeyframe();
    animation.DeleteKeyframe(4 - 1e-10);
    EXPECT_EQ(Timeline(animation), "B@10 ");
    animation.DeleteKeyframe(10);
    EXPECT_EQ(Timeline(animation), "@0 ");
    EXPECT_EQ(listener.calls, 3);

    animation.RestoreUndoData(record.Get());
    EXPECT_EQ(Timeline(animation), "A@0 B@10 ");
    uint32_t index = 0;
    EXPECT_TRUE(animation.FindKeyWithShader(animation.GetKey(1).GetShader(0), &index) &&
                index == 1);
    animation.ResetKeyframes();
    EXPECT_EQ(Timeline(animation), "@0 ");
}

TEST(GradingAnimation, ShiftingAndMappingTakeTheMasksKeysAlong)
{
    CUlGradingAnimation animation(MakeKey("A B"));
    // A lone key without a moving mask stays at 0; with the mask shared below, the same shift
    // takes it to 3.
    animation.ShiftKeyframes(3, true, true);
    EXPECT_EQ(animation.GetFirstKeyframe(), 0);

    const auto mask = MakeMovingMask();
    animation.EditKey(0).ShareMaskAmongLayers(mask.Get());
    EXPECT_TRUE(animation.FindKeyWithMask(mask.Get()));
    const Record record = TakeRecord(animation);
    animation.ShiftKeyframes(3, true, true);
    EXPECT_EQ(animation.GetFirstKeyframe(), 3);
    EXPECT_THAT(KeyframesText(animation), HasSubstr("1,2@3;5,2@7"));
    EXPECT_EQ(mask->GetFirstKeyframe(), 0);

    struct : IUlTimeMapping
    {
        double ToFile(double time) const override { return time * 2; }
        double FromFile(double time) const override { return time / 2; }
    } mapping;
    // The mapping touches written times only: 3 is written as 6, and the mask's 3 and 7 as 6 and
    // 14, while the key in memory stays at 3.
    animation.SetTimeMapping(&mapping);
    EXPECT_THAT(KeyframesText(animation), HasSubstr("<time>\"6\""));
    EXPECT_THAT(KeyframesText(animation), HasSubstr("1,2@6;5,2@14"));
    EXPECT_EQ(animation.GetFirstKeyframe(), 3);
}

/// Each key's layers and its exact time.
std::string ExactTimeline(const CUlGradingAnimation& animation)
{
    std::string text;
    for (const auto& key : animation.GetKeys())
        text += fmt::format("{}@{} ", Outline(*key), key->GetTime());
    return text;
}

// Putting keys one by one sets the expected result, which PutKeys and reading a look must match to
// the exact time. Near the tolerance the order of the keys decides which of them remain.
TEST(GradingAnimation, KeysPutTogetherOrReadEndAsPutOneByOne)
{
    constexpr double kTol = CUlKeyframeEditorInterface::kTimeTolerance;
    std::mt19937 random(39);
    const auto shuffled = [&](std::vector<double> times) {
        std::ranges::shuffle(times, random);
        return times;
    };
    const auto range = [](int count, double step, double first) {
        std::vector<double> times;
        for (int i = 0; i < count; ++i)
            times.push_back(first + i * step);
        return times;
    };
    std::uniform_int_distribution<int> seconds(-40, 40);
    std::vector<double> repeats(2000);
    std::ranges::generate(repeats, [&] { return seconds(random); });
    std::vector<double> jittered(300);
    std::uniform_int_distribution<int> steps(-12, 12);
    // Offsets reach 4.8 tolerances either side of 5 in steps of 0.4, so neighbouring times chain
    // together and the result depends on their order.
    std::ranges::generate(jittered, [&] { return 5 + steps(random) * 0.4 * kTol; });
    std::vector<double> descending = jittered;
    std::ranges::sort(descending, std::greater());

    struct Case
    {
        const char* name;
        std::vector<double> times;
        size_t keys = 0; ///< that remain, where worked out by hand; 0 for not checked
        /// Worked out by hand for the short ones, the rule itself: empty for not checked.
        std::string timeline = "";
    };
    // Within the tolerance, K1, K3 and K5 in turn take over the key at 0, K4 takes the one K2
    // started at 2e-09, and K6 starts its own. The repeats come from -40 to 40, hence 81 different
    // times.
    const Case cases[] = {
        {"ascending", range(50, 1, 0), 50},
        {"descending", range(500, -0.5, 40), 500},
        {"negative, descending", range(30, -1e-3, -2), 30},
        {"shuffled", shuffled(range(500, 0.25, -60)), 500},
        {"the same times", {5, 5, 1, 5, 1, -3, 1}, 3, "K5@-3 K6@1 K3@5 "},
        // A replaced key keeps its time, so a chain of near ones stays at the first.
        {"within the tolerance",
         {0, kTol, 2 * kTol, 0.5 * kTol, 1.5 * kTol, -kTol, -2 * kTol},
         3,
         "K6@-2e-09 K5@0 K4@2e-09 "},
        {"just outside it", {1, 1 + 1.5 * kTol, 1 - 1.5 * kTol, 1 + 3 * kTol, 1 + 4.5 * kTol}, 5},
        // Halfway between two keys the earlier one is replaced.
        {"a tie", {0, 2 * kTol, kTol, -2 * kTol, -kTol}, 3, "K4@-2e-09 K2@0 K1@2e-09 "},
        {"repeats in any order", repeats, 81},
        {"near ones in any order", jittered},
        {"near ones descending", descending},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto keys = [&] {
            std::vector<CUlGradingAnimation::KeyRef> made;
            for (size_t i = 0; i < c.times.size(); ++i)
                made.push_back(MakeKey(fmt::format("K{}", i), c.times[i]));
            return made;
        };
        const auto oneByOne = CUlGradingAnimation::CreateWithoutKeys();
        for (auto& key : keys())
            oneByOne->PutKey(std::move(key));
        const std::string expected = ExactTimeline(*oneByOne);
        if (c.keys) {
            EXPECT_EQ(oneByOne->GetKeyCount(), c.keys);
        }
        if (!c.timeline.empty()) {
            EXPECT_EQ(expected, c.timeline);
        }

        const auto together = CUlGradingAnimation::CreateWithoutKeys();
        together->PutKeys(keys());
        EXPECT_EQ(ExactTimeline(*together), expected);

        // Times are printed with enough digits to read back as the same double, so offsets of half
        // a tolerance survive the text.
        std::string document;
        for (size_t i = 0; i < c.times.size(); ++i)
            document += fmt::format("<keyframe><time>{}</time><shader><name>K{}</name></shader>"
                                    "</keyframe>",
                                    c.times[i], i);
        std::string why;
        const auto look = CGrading::ReadLookXml("<Kestrine>" + document + "</Kestrine>", &why);
        ASSERT_TRUE(look) << why;
        EXPECT_EQ(ExactTimeline(*look->mGrading), expected);
    }

    // Onto keys already there, two of them at one time, as moving a key may leave them.
    CUlGradingAnimation start(MakeKey("A"));
    start.PutKey(MakeKey("B", 10));
    start.EvaluateAt(4);
    start.SetKeyframe();
    start.MoveKeyframe(0, 10);
    ASSERT_EQ(ExactTimeline(start), "A@4 B@10 A@10 ");
    const std::vector<double> times = {10, 10 + 0.5 * kTol, 4 - 0.5 * kTol, 10 + 2 * kTol, 7, 4};
    CUlGradingAnimation oneByOne(start);
    std::vector<CUlGradingAnimation::KeyRef> keys;
    for (size_t i = 0; i < times.size(); ++i) {
        oneByOne.PutKey(MakeKey(fmt::format("K{}", i), times[i]));
        keys.push_back(MakeKey(fmt::format("K{}", i), times[i]));
    }
    CUlGradingAnimation together(start);
    together.PutKeys(std::move(keys));
    EXPECT_EQ(ExactTimeline(together), ExactTimeline(oneByOne));
    // K0 and then K1 replace the later of the two keys at 10, so B remains. K2 and then K5 replace
    // the one at 4, while K3 and K4 are near no key and are added.
    EXPECT_EQ(ExactTimeline(together), "K5@4 K4@7 B@10 K1@10 K3@10.000000002 ");
}

// At 15 the tweened third key already blends in, so its Effect layer and vector mask count; at
// exactly 10 they do not yet.
TEST(GradingThreads, RenderersAskAboutDifferentTimesOfOneLook)
{
    const auto look = CGrading::Create(2, MakeKey("Wheels"));
    look->mGrading->PutKey(MakeKey("Wheels", 10));
    look->mGrading->PutKey(MakeKey("Soften Effect", 20, true));
    look->mGrading->EditKey(2).EditShader(1)->SetVectorMask(1);

    // Declared after the look, so the threads are joined before the look is destroyed.
    std::vector<std::jthread> threads;
    for (const double time : {5.0, 10.0, 15.0, 25.0, CGrading::kEveryKey})
        threads.emplace_back([&, time] {
            const bool hasEffect = time > 10;
            for (int round = 0; round < 500; ++round) {
                ASSERT_EQ(look->IsBypassedAt(time), !hasEffect);
                ASSERT_EQ(look->HasVectorMaskAt(time), hasEffect);
                ASSERT_EQ(look->HasNoNeighbourhoodLayerAt(time), !hasEffect);
            }
        });
}

} // namespace
