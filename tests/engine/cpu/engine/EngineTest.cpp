// The engine between renders: its operators, frame-cache slots, readouts and notifications.
#include "engine/cpu/engine/RenderGrading.h"
#include "engine/look/grading/CGrading.h"
#include "engine/look/grading/model/CUlGradingAnimation.h"
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/look/grading/panel/DefaultGrading.h"
#include "tests/engine/cpu/engine/EngineRig.h"
#include "tests/support/FailingAllocations.h"

#include <cstring>
#include <new>

#include <thread>

namespace Testing {
namespace {

using Kestrine::CUlGradingParamStorage;
using Kestrine::CUlShaderParamStorage;

CUlGradingParamStorage::Ref MakeGrading(const char* shader = nullptr)
{
    auto grading = CUlGradingParamStorage::Ref::Adopt(new CUlGradingParamStorage);
    // Without a shader the grading has no layers, but it still gets an operator when a program
    // names it.
    if (shader)
        grading->AppendShader(std::make_unique<CUlShaderParamStorage>(shader));
    return grading;
}

// Adds nothing to the rig; it gives these tests a suite name of their own.
class Engine : public EngineRig
{};

TEST_F(Engine, AFreshEngineHasNoErrorNoPassesAndOnlyItsOwnCachedFrames)
{
    EXPECT_EQ(engine.GetLastError(), 0u);
    EXPECT_EQ(engine.GetPassCount(), 0u);
    EXPECT_EQ(engine.GetEngineKind(), 3u);
    // The address of an element serves as the key.
    int keys[2];
    EXPECT_EQ(engine.FindCachedFrame(&keys[0], 2), nullptr);
    engine.SetFrameCacheKey(&keys[0], 2, 1);
    // Setting the key is enough to make the frame findable. It has width 0, as nothing has been
    // rendered into it yet.
    CUlComplexFrameBuffer* second = engine.FindCachedFrame(&keys[0], 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetWidth(), 0u);
    // A key answers only under the number it was set with: 2 finds the frame, while 3 here and 7
    // below do not.
    EXPECT_EQ(engine.FindCachedFrame(&keys[0], 3), nullptr);
    EXPECT_NE(engine.FindCachedFrame(nullptr, 2), second) << "the unset key of set 0";
    EXPECT_EQ(engine.FindCachedFrame(&keys[0], 7), nullptr);
}

TEST_F(Engine, ReadoutsAreAnsweredInOrderFromTheTargetGradingsPicture)
{
    const auto frame = AddFrame("frame");
    const auto grading = MakeGrading(), other = MakeGrading();
    provider.SetGrading(grading->GetName(), grading.Get());
    // Marker values: a fetch that returns false must leave both the colour and the name as they
    // were.
    float value[4] = {7, 7, 7, 7};
    CUlString name = "untouched";
    EXPECT_FALSE(engine.FetchColorIDResult(value, name));
    EXPECT_EQ(value[0], 7);
    EXPECT_EQ(name.View(), "untouched");

    // The request is made while another grading is the target. The render below therefore does not
    // answer it, but it is kept, and becomes the first answer once the target is the grading that
    // is rendered.
    engine.SetReadoutTarget(other.Get(), 0);
    engine.AddColorIDRequest(0.5, 0.5, "centre");
    ASSERT_TRUE(Render("frame|" + grading->GetName()));
    EXPECT_FALSE(engine.FetchColorIDResult(value, name)) << "another grading's readout waits";

    engine.SetReadoutTarget(grading.Get(), 0);
    // 1.5 lies beyond the picture, so this request gets no answer at all. It must not hold up or
    // shift the one after it, and the last fetch of the test shows that nothing remains of it.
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
    // Sent by hand in place of a real edit. The engine drops the operator, so `op` is not used
    // again, and the next render builds a new one.
    CUlGradingParamStorage::sNotifyDistributor.OnChanged(grading.Get());
    EXPECT_EQ(engine.FindOperator(grading->GetName()), nullptr);
    ASSERT_TRUE(Render("frame|" + grading->GetName()));
    EXPECT_NE(engine.FindOperator(grading->GetName()), nullptr);

    // The two names differ in case and in a backslash at the end. RemoveOperator is called with a
    // third spelling and has to match both, but not the cold one.
    const auto first = MakeGrading("Looks\\Warm"), second = MakeGrading("looks\\warm\\");
    const auto kept = MakeGrading("Looks\\Cold");
    for (const auto* g : {first.Get(), second.Get(), kept.Get()}) {
        provider.SetGrading(g->GetName(), const_cast<CUlGradingParamStorage*>(g));
        // The result is left aside: what matters here is that rendering leaves an operator behind
        // to be removed.
        Render("frame|" + g->GetName());
        ASSERT_NE(engine.FindOperator(g->GetName()), nullptr);
    }
    engine.RemoveOperator("LOOKS\\WARM");
    EXPECT_EQ(engine.FindOperator(first->GetName()), nullptr);
    EXPECT_EQ(engine.FindOperator(second->GetName()), nullptr);
    EXPECT_NE(engine.FindOperator(kept->GetName()), nullptr);
    EXPECT_NE(engine.FindOperator("*fade"), nullptr) << "built-ins stay";
}

TEST_F(Engine, AGradingThatDiesTakesItsOperatorsUnderEveryNameThatReachedIt)
{
    const auto frame = AddFrame("frame");
    const auto kept = MakeGrading();
    provider.SetGrading("*kept", kept.Get());
    {
        const auto grading = MakeGrading();
        provider.SetGrading(grading->GetName(), grading.Get());
        provider.SetGrading("*alias", grading.Get());
        // One grading reached by two names gets an operator under each, so its end must clear both
        // and leave that of the other grading alone.
        for (const CUlString& name : {grading->GetName(), CUlString("*alias"), CUlString("*kept")})
            ASSERT_TRUE(Render("frame|" + name));
        ASSERT_NE(engine.FindOperator("*alias"), nullptr);
        // Both names are cleared in the provider before the grading dies at the end of the block.
        // The later render of "*alias" then finds neither an operator nor a grading, and fails
        // with kUnknownOperator.
        provider.SetGrading(grading->GetName(), nullptr);
        provider.SetGrading("*alias", nullptr);
    }
    // An operator left under the other name would run a grading that is gone.
    EXPECT_EQ(engine.FindOperator("*alias"), nullptr);
    EXPECT_NE(engine.FindOperator("*kept"), nullptr);
    EXPECT_FALSE(Render("frame|*alias"));
    EXPECT_EQ(engine.GetLastError(), Kestrine::CUlCPUCompositingEngine::kUnknownOperator);
}

TEST_F(Engine, ADestroyedEngineHearsNoMoreNotifications)
{
    const auto grading = MakeGrading();
    {
        // Made and destroyed at once. The distributors are static and outlive it, so its
        // destructor has to take its listeners off both.
        Kestrine::CUlCPUCompositingEngine other;
    }
    // Under the address sanitizer a listener left behind would be a use after free.
    CUlGradingParamStorage::sNotifyDistributor.OnChanged(grading.Get());
    Kestrine::CUlShaderParamStorage::sNotifyDistributor.OnChanged(grading.Get());
}

// Whichever allocation of its construction fails, an engine that was never made leaves no
// listener behind: its memory is wiped, so that a notification to it would end the test.
TEST_F(Engine, AnEngineShortOfMemoryHearsNoNotifications)
{
    if (!kAllocationsCanFail) {
        GTEST_SKIP() << "a sanitizer's allocator stands in for the one that fails on purpose";
    }
    using Kestrine::CUlCPUCompositingEngine;
    const auto grading = MakeGrading();
    // The engine is built in memory that the test owns, so that the bytes can still be wiped after
    // a failed construction. The 64 spare bytes leave room for alignment: an address with
    // remainder 16 moves up by 48, and one with remainder 0 by a full 64.
    const auto storage = std::make_unique<std::byte[]>(sizeof(CUlCPUCompositingEngine) + 64);
    void* place = storage.get() + (64 - reinterpret_cast<uintptr_t>(storage.get()) % 64);
    // Some of its allocations may fail without a word; the last round has none fail.
    bool isWhole = false;
    // Round 0 fails the first allocation, round 1 the second, and so on. If construction made
    // three allocations, round 3 would be the first in which none fails, and the loop would end
    // after it.
    for (int failing = 0; !isWhole; ++failing) {
        CUlCPUCompositingEngine* made = nullptr;
        tAllocationsBeforeFailure = failing;
        try {
            // If the constructor throws, the assignment does not happen and `made` stays null,
            // which is how the code below tells the two outcomes apart.
            made = new (place) CUlCPUCompositingEngine;
        } catch (const std::bad_alloc&) {}
        // A failure takes the counter below 0, so a value of 0 or more means that the failing
        // allocation was never reached. This has to be read before the next line resets it.
        isWhole = tAllocationsBeforeFailure >= 0;
        // Switches the failures off again, so that the notifications and the destructor run with
        // normal allocations.
        tAllocationsBeforeFailure = -1;
        if (!made) {
            std::memset(place, 0, sizeof(CUlCPUCompositingEngine));
        }
        CUlGradingParamStorage::sNotifyDistributor.OnChanged(grading.Get());
        CUlShaderParamStorage::sNotifyDistributor.OnChanged(grading.Get());
        if (made) {
            // Called by hand, because the object was placed in memory that belongs to `storage`
            // and that the next round uses again.
            made->~CUlCPUCompositingEngine();
        }
    }
}

TEST(EngineThreads, EightEnginesRenderWhileGradingsComeAndGoElsewhere)
{
    auto frame = PatternFrame(33, 17);
    std::atomic<bool> done = false;
    std::thread churn([&] {
        // Gradings are made, announced and destroyed without a pause, so notices from this thread
        // reach the engines while they render or are being made.
        while (!done.load()) {
            const auto grading = MakeGrading();
            CUlGradingParamStorage::sNotifyDistributor.OnChanged(grading.Get());
        }
    });
    std::vector<std::thread> renderers;
    std::atomic<int> failures = 0;
    for (int t = 0; t < 8; ++t)
        renderers.emplace_back([&] {
            // Provider, grading, engine and output belong to one thread each. The threads share
            // the source frame, the failure count and the static distributors.
            CUlSimpleCompDataProvider provider;
            const auto grading = MakeGrading();
            provider.AddFrameBuffer("frame", frame.get());
            provider.SetGrading(grading->GetName(), grading.Get());
            Kestrine::CUlCPUCompositingEngine engine;
            auto output = PatternFrame(33, 17);
            const uint32_t size[2] = {33, 17};
            // Mixes built-in steps such as *push, *rgb and *pop with operators such as *fade and
            // *over.
            const CUlString program =
                "frame|" + grading->GetName() + "|*push|*rgb0.5,0.25,1,1|*fade 0.5|*pop|*over 0.5";
            for (int i = 0; i < 40; ++i) {
                if (!engine.RenderCompositingProgram(program, &provider, size, size, nullptr,
                                                     output.get(), nullptr, nullptr, false, 0,
                                                     false, 1, uint32_t(i)))
                    ++failures;
                // Makes the engine drop its operator, so that each of the 40 renders has to build
                // it again while other threads send notices too.
                CUlGradingParamStorage::sNotifyDistributor.OnChanged(grading.Get());
            }
        });
    for (auto& renderer : renderers)
        renderer.join();
    // Set only after the renderers are joined, so the churn lasts as long as they do, and before
    // churn is joined, which would otherwise wait for ever.
    done = true;
    churn.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(EngineThreads, EightEnginesGradeCopiesOfOnePanelLookAlike)
{
    // Controls of every section, so that the shipped templates, their tables and the vignette's
    // mask are all built by eight threads at once.
    auto key = Kestrine::BuildDefaultGrading(2);
    const std::pair<const char*, std::pair<const char*, double>> controls[] = {
        {"BasicCorrection2", {"Exposure", 1}}, {"LookAdjustments", {"Vibrance", 30}},
        {"Wheels", {"Shadows.x", 1.1}},        {"SecondaryLayer", {"Temp", 50}},
        {"Vignette", {"Vignette", -1}},        {"Sharpness", {"Sharpness", 20}},
    };
    // A control whose shader name matches no shader sets nothing and raises no failure, so these
    // names have to be kept in step with the default grading.
    for (const auto& [shader, control] : controls)
        for (uint32_t i = 0; i < key->GetShaderCount(); ++i)
            if (key->GetShader(i)->GetShaderName() == shader)
                key->EditShader(i)->SetNumber(control.first, control.second, "0");
    const auto look = Kestrine::CGrading::Create(2, key);
    const auto frame = PatternFrame(45, 27);
    // Makes its own engine on each call, so threads share none. Ten renders go through that engine
    // and the last picture is returned; an empty vector stands for a failed render.
    const auto render = [&](const Kestrine::CGrading& copy) {
        Kestrine::CUlCPUCompositingEngine engine;
        auto output = PatternFrame(45, 27);
        std::vector<float> pixels;
        for (int i = 0; i < 10; ++i) {
            if (!Kestrine::RenderGrading(engine,
                                         {.look = copy, .frame = *frame, .output = *output}))
                return std::vector<float>{};
            pixels = PixelsOf(*output);
        }
        return pixels;
    };
    std::vector<std::unique_ptr<Kestrine::CGrading>> copies;
    // The copies are made here on one thread, before any rendering starts, so that each thread
    // works on a look of its own.
    for (int t = 0; t < 8; ++t)
        copies.push_back(std::make_unique<Kestrine::CGrading>(*look));
    // Sized beforehand, so that each thread writes to its own element and the vector does not move
    // while they run.
    std::vector<std::vector<float>> results(8);
    std::vector<std::thread> threads;
    // The index is captured by value, because the loop changes its variable while the threads are
    // running.
    for (size_t t = 0; t < 8; ++t)
        threads.emplace_back([&, t] { results[t] = render(*copies[t]); });
    for (auto& thread : threads)
        thread.join();
    // Rendered after the threads on purpose: done first, it would build the shared tables alone
    // and leave nothing for the eight to build at once.
    const std::vector<float> alone = render(*look);
    // If all renders failed, the empty results would be equal to one another and the comparison
    // below would pass.
    ASSERT_FALSE(alone.empty());
    // Makes sure that the look changes the picture, as equal results would otherwise prove little.
    EXPECT_NE(alone, PixelsOf(*frame));
    for (const auto& result : results)
        EXPECT_EQ(result, alone);
}

} // namespace
} // namespace Testing
