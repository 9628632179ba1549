/*
 * Exercises CUlSimpleCompDataProvider, which keeps gradings, masks and frames under names that
 * ignore case and hands them out while a program runs. The first test follows reference counts to
 * show that what is set is held once and released with the provider. The others cover frames given
 * directly by the caller and frames borrowed from a source that may deliver late or fail. Each
 * borrowed frame has to go back to its source, so SlowSource counts its open loans.
 */
#include "engine/framebuffer/simple/CUlSimpleFrameBuffer.h"
#include "engine/look/program/CUlSimpleCompDataProvider.h"
#include "engine/mask/framing/CUlFloatingWindow.h"
#include "engine/mask/framing/CUlPanAndScan.h"
#include "tests/engine/look/grading/GradingFixtures.h"

using namespace GradingFixtures;

namespace {

TEST(DataProvider, HoldsOneReferenceUnderANameAndNeverReplaces)
{
    const auto a = MakeKey("A");
    const auto b = MakeKey("B");
    const auto mask = MakeMovingMask();
    const auto panAndScan = MakeSharedRef<CUlPanAndScan>();
    const auto window = MakeSharedRef<CUlFloatingWindow>();
    {
        CUlSimpleCompDataProvider provider;
        // Null removes what a name holds, and here there is nothing to remove. Further down the
        // same call succeeds and frees the name for b, which was refused while a held it.
        EXPECT_FALSE(provider.SetGrading("key", nullptr));
        EXPECT_TRUE(provider.SetGrading("key", a.Get()));
        EXPECT_FALSE(provider.SetGrading("KEY", b.Get()));
        EXPECT_TRUE(provider.HasGrading(a.Get()) && !provider.HasGrading(b.Get()));
        // One reference is the local one and one the provider's. The refused b has gained none.
        EXPECT_EQ(a->GetRefCount(), 2u);
        EXPECT_TRUE(provider.SetGrading("Key", nullptr) && provider.SetGrading("key", b.Get()));

        provider.SetShadingMask("key", mask.Get());
        provider.SetPanAndScan("key", panAndScan.Get());
        provider.SetFloatingWindow("key", window.Get());
        EXPECT_EQ(provider.GetShadingMask("KEY"), mask.Get());
        EXPECT_EQ(provider.GetPanAndScan("KEY"), panAndScan.Get());
        EXPECT_EQ(provider.GetFloatingWindow("KEY"), window.Get());
    }
    // The provider is gone, so only the local references may be left. For a this also covers the
    // removal by null.
    EXPECT_THAT((std::array{a->GetRefCount(), b->GetRefCount(), mask->GetRefCount(),
                            panAndScan->GetRefCount(), window->GetRefCount()}),
                testing::Each(1u));
}

TEST(DataProvider, ServesTheCallersFramesAndProgram)
{
    CUlSimpleCompDataProvider provider;
    CUlSimpleFrameBuffer plain, marked;
    marked.GetCarriedValues().mMarked = true;
    provider.AddFrameBuffer("in", &marked);
    EXPECT_TRUE(provider.HasMarkedInput());
    // Unlike a grading, a frame replaces the one under the same name, and the mark of the replaced
    // frame must no longer count.
    provider.AddFrameBuffer("IN", &plain);
    EXPECT_EQ(provider.GetFrameBuffer("in"), &plain);
    EXPECT_FALSE(provider.HasMarkedInput());

    provider.mPrograms[0] = "left";
    provider.mProgramSuffix = "|end";
    // Program 1 is still empty, so program 0 stands in for it. The suffix is added when the first
    // argument is true and left off below when it is false.
    EXPECT_EQ(provider.GetCompositingProgram(true, 1), "left|end");
    provider.mPrograms[1] = "right";
    EXPECT_EQ(provider.GetCompositingProgram(false, 1), "right");
}

/// Serves "now" at once and "later" at the third asking; any other frame fails.
struct SlowSource : IUlFrameSource
{
    // Null means that the frame is not there yet. Whether it will come is learnt from FetchFrame.
    const CUlFrameCacheEntry* RequestFrame(const CUlString& name, const CUlFrameBuffer*,
                                           const CUlPropertyList*) override
    {
        return name == "now" ? Lend() : nullptr;
    }
    const CUlFrameCacheEntry* FetchFrame(const CUlString& name, int32_t, bool& failed, CUlString&,
                                         void*) override
    {
        failed = name != "later";
        // The first two askings return null without failure, so the caller has to ask again. The
        // failure is tested first, so other names do not count as askings.
        return !failed && ++askings == 3 ? Lend() : nullptr;
    }
    void ReleaseFrame(const CUlFrameCacheEntry*) override { --loans; }
    // Each loan is counted here and taken back in ReleaseFrame, so a count of 0 means that every
    // entry was returned once.
    const CUlFrameCacheEntry* Lend()
    {
        ++loans;
        return &entry;
    }

    CUlSimpleFrameBuffer frame;
    CUlFrameCacheEntry entry{&frame};
    int askings = 0;
    int loans = 0;
};

TEST(DataProvider, WaitsForLateFramesAndHandsEveryOneBack)
{
    SlowSource source;
    {
        CUlSimpleCompDataProvider provider(&source);
        CUlPropertyList properties;
        properties.SetValue(CUlValue("Internal.AspectRatioCorrection", "2:1"));
        // Adding succeeds even for the frame that will fail, as that is not known yet. The name
        // "now" comes twice to check that a repeated request leaves no loan open.
        for (const char* name : {"now", "never", "later", "now"})
            EXPECT_TRUE(provider.AddFrameBuffer(name, nullptr, &properties));
        EXPECT_EQ(provider.GetFrameBuffer("now"), &source.frame);
        EXPECT_EQ(provider.GetFrameBuffer("later"), nullptr);

        // Returns once each pending frame has either arrived or failed. A failed one stays null
        // and must not hold up the others.
        provider.WaitForPendingFrames();
        EXPECT_EQ(provider.GetFrameBuffer("later"), &source.frame);
        EXPECT_EQ(provider.GetFrameBuffer("never"), nullptr);
        // The ratio 2:1 becomes a pixel aspect of 2. Both names lend the same frame, so a ratio
        // multiplied in at each delivery would show as more than 2.
        EXPECT_EQ(source.frame.GetPixelAspect().x, 2);
        EXPECT_TRUE(source.frame.GetProperties().Find("Internal.AspectRatioCorrection")->IsWeak());
    }
    // Checked after the provider's end, since it may keep its loans until then.
    EXPECT_EQ(source.loans, 0);
}

} // namespace
