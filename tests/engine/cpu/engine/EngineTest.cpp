// The engine between renders: its operators, frame-cache slots, readouts and notifications.
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "tests/engine/cpu/engine/EngineRig.h"

#include <thread>

namespace Testing {
namespace {

using Kestrine::CUlGradingParamStorage;
using Kestrine::CUlShaderParamStorage;

CUlGradingParamStorage::Ref MakeGrading(const char* shader = nullptr)
{
    auto grading = CUlGradingParamStorage::Ref::Adopt(new CUlGradingParamStorage);
    if (shader)
        grading->AppendShader(std::make_unique<CUlShaderParamStorage>(shader));
    return grading;
}

class Engine : public EngineRig
{};

TEST_F(Engine, AFreshEngineHasNoErrorNoPassesAndOnlyItsOwnCachedFrames)
{
    EXPECT_EQ(engine.GetLastError(), 0u);
    EXPECT_EQ(engine.GetPassCount(), 0u);
    EXPECT_EQ(engine.GetEngineKind(), 3u);
    int keys[2];
    EXPECT_EQ(engine.FindCachedFrame(&keys[0], 2), nullptr);
    engine.SetFrameCacheKey(&keys[0], 2, 1);
    CUlComplexFrameBuffer* second = engine.FindCachedFrame(&keys[0], 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetWidth(), 0u);
    EXPECT_EQ(engine.FindCachedFrame(&keys[0], 3), nullptr);
    EXPECT_NE(engine.FindCachedFrame(nullptr, 2), second) << "the unset key of set 0";
    EXPECT_EQ(engine.FindCachedFrame(&keys[0], 7), nullptr);
}

TEST_F(Engine, ReadoutsAreAnsweredInOrderFromTheTargetGradingsPicture)
{
    const auto frame = AddFrame("frame");
    const auto grading = MakeGrading(), other = MakeGrading();
    provider.SetGrading(grading->GetName(), grading.Get());
    float value[4] = {7, 7, 7, 7};
    CUlString name = "untouched";
    EXPECT_FALSE(engine.FetchColorIDResult(value, name));
    EXPECT_EQ(value[0], 7);
    EXPECT_EQ(name.View(), "untouched");

    engine.SetReadoutTarget(other.Get(), 0);
    engine.AddColorIDRequest(0.5, 0.5, "centre");
    ASSERT_TRUE(Render("frame|" + grading->GetName()));
    EXPECT_FALSE(engine.FetchColorIDResult(value, name)) << "another grading's readout waits";

    engine.SetReadoutTarget(grading.Get(), 0);
    engine.AddColorIDRequest(1.5, 0, "outside");
    engine.AddColorIDRequest(1, 1, "corner");
    ASSERT_TRUE(Render("frame|" + grading->GetName()));
    // 7 x 5: (0.5, 0.5) reads column floor(3.5 + 0.5), row floor(2.5 + 0.5); 1 is the last.
    const std::pair<const char*, Rgba> expected[] = {{"centre", Pattern(4, 3)},
                                                     {"corner", Pattern(6, 4)}};
    for (const auto& [label, colour] : expected) {
        ASSERT_TRUE(engine.FetchColorIDResult(value, name));
        EXPECT_EQ(name.View(), label);
        ExpectNear({value[0], value[1], value[2], value[3]}, colour);
    }
    EXPECT_FALSE(engine.FetchColorIDResult(value, name));
}

TEST_F(Engine, AGradingsOperatorLastsUntilTheGradingChangesOrItsShaderIsRemoved)
{
    const auto frame = AddFrame("frame");
    const auto grading = MakeGrading();
    provider.SetGrading(grading->GetName(), grading.Get());
    ASSERT_TRUE(Render("frame|" + grading->GetName()));
    const auto* op = engine.FindOperator(grading->GetName());
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->mGrading, grading.Get());
    EXPECT_EQ(op->mOperandCount, 1u);
    CUlGradingParamStorage::sNotifyDistributor.OnChanged(grading.Get());
    EXPECT_EQ(engine.FindOperator(grading->GetName()), nullptr);
    ASSERT_TRUE(Render("frame|" + grading->GetName()));
    EXPECT_NE(engine.FindOperator(grading->GetName()), nullptr);

    const auto first = MakeGrading("Looks\\Warm"), second = MakeGrading("looks\\warm\\");
    const auto kept = MakeGrading("Looks\\Cold");
    for (const auto* g : {first.Get(), second.Get(), kept.Get()}) {
        provider.SetGrading(g->GetName(), const_cast<CUlGradingParamStorage*>(g));
        Render("frame|" + g->GetName());
        ASSERT_NE(engine.FindOperator(g->GetName()), nullptr);
    }
    engine.RemoveOperator("LOOKS\\WARM");
    EXPECT_EQ(engine.FindOperator(first->GetName()), nullptr);
    EXPECT_EQ(engine.FindOperator(second->GetName()), nullptr);
    EXPECT_NE(engine.FindOperator(kept->GetName()), nullptr);
    EXPECT_NE(engine.FindOperator("*fade"), nullptr) << "built-ins stay";
}

TEST_F(Engine, ADestroyedEngineHearsNoMoreNotifications)
{
    const auto grading = MakeGrading();
    {
        Kestrine::CUlCPUCompositingEngine other;
    }
    // Under the address sanitizer a listener left behind would be a use after free.
    CUlGradingParamStorage::sNotifyDistributor.OnChanged(grading.Get());
    Kestrine::CUlShaderParamStorage::sNotifyDistributor.OnChanged(grading.Get());
}

TEST(EngineThreads, EightEnginesRenderWhileGradingsComeAndGoElsewhere)
{
    auto frame = PatternFrame(33, 17);
    std::atomic<bool> done = false;
    std::thread churn([&] {
        while (!done.load()) {
            const auto grading = MakeGrading();
            CUlGradingParamStorage::sNotifyDistributor.OnChanged(grading.Get());
        }
    });
    std::vector<std::thread> renderers;
    std::atomic<int> failures = 0;
    for (int t = 0; t < 8; ++t)
        renderers.emplace_back([&] {
            CUlSimpleCompDataProvider provider;
            const auto grading = MakeGrading();
            provider.AddFrameBuffer("frame", frame.get());
            provider.SetGrading(grading->GetName(), grading.Get());
            Kestrine::CUlCPUCompositingEngine engine;
            auto output = PatternFrame(33, 17);
            const uint32_t size[2] = {33, 17};
            const CUlString program =
                "frame|" + grading->GetName() + "|*push|*rgb0.5,0.25,1,1|*fade 0.5|*pop|*over 0.5";
            for (int i = 0; i < 40; ++i) {
                if (!engine.RenderCompositingProgram(program, &provider, size, size, nullptr,
                                                     output.get(), nullptr, nullptr, false, 0,
                                                     false, 1, uint32_t(i)))
                    ++failures;
                CUlGradingParamStorage::sNotifyDistributor.OnChanged(grading.Get());
            }
        });
    for (auto& renderer : renderers)
        renderer.join();
    done = true;
    churn.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
} // namespace Testing
