#include "tests/engine/look/grading/GradingFixtures.h"

#include <thread>

using namespace GradingFixtures;
using testing::HasSubstr;

namespace {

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
    animation.PutKey(MakeKey("B", 10 + 1e-10));
    EXPECT_GT(animation.GetMemorySize(), oneKey);
    const Record record = TakeRecord(animation);

    animation.EvaluateAt(4);
    animation.SetKeyframe();
    EXPECT_EQ(Timeline(animation), "A@0 A~4 B@10 ");
    uint32_t kind = 9;
    EXPECT_EQ(animation.GetNextKeyframe(0, &kind), 4);
    EXPECT_EQ(kind, 0u);
    EXPECT_EQ(animation.GetNextKeyframe(10, &kind), 9);
    animation.SetKeyframe();
    animation.MoveKeyframe(0, 10);
    animation.DeleteKeyframe(5);
    EXPECT_EQ(Timeline(animation), "A@4 B@10 A@10 ");
    EXPECT_EQ(animation.GetFirstKeyframe(), 4);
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
    animation.SetTimeMapping(&mapping);
    EXPECT_THAT(KeyframesText(animation), HasSubstr("<time>\"6\""));
    EXPECT_THAT(KeyframesText(animation), HasSubstr("1,2@6;5,2@14"));
    EXPECT_EQ(animation.GetFirstKeyframe(), 3);
}

TEST(GradingThreads, RenderersAskAboutDifferentTimesOfOneLook)
{
    const auto look = CGrading::Create(2, MakeKey("Wheels"));
    look->mGrading->PutKey(MakeKey("Wheels", 10));
    look->mGrading->PutKey(MakeKey("Soften Effect", 20, true));
    look->mGrading->EditKey(2).EditShader(1)->SetVectorMask(1);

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
