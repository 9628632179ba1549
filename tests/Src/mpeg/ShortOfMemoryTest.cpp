// The long-GOP reader when an allocation on the host's thread fails.
#include "tests/Src/mpeg/LongGopTest.h"
#include "tests/support/FailingAllocations.h"

namespace Testing {
namespace {

// Whichever allocation of the host's call fails, the host is told that the request failed, or its
// frame comes, right or marked failed: a request taken and then dropped leaves the host waiting.
TEST_F(LongGopTest, ARequestShortOfMemoryFailsOrItsFrameComes)
{
    if (!kAllocationsCanFail) {
        GTEST_SKIP() << "a sanitizer\'s allocator stands in for the one that fails on purpose";
    }
    Encode(kOpenGops, {.frames = 24});
    DecodeReference();
    const Solvane::Movie movie(*mPlugin, mPath);
    const FrameFormat format = movie.ChooseFrameFormat();
    bool reachedTheEnd = false;
    for (int failing = 0; failing < 400 && !reachedTheEnd; ++failing) {
        Solvane::FrameCache::Instance().Clear();
        const Solvane::AsyncImporter importer(movie);
        tAllocationsBeforeFailure = failing;
        const ImportResult result = importer.InitiateRead(13, format);
        reachedTheEnd = tAllocationsBeforeFailure >= 0;
        tAllocationsBeforeFailure = -1;
        if (result != ImportResult::Ok) {
            continue;
        }
        const TV::VideoFrameRef picture =
            importer.WaitForFrame(13, format, std::chrono::seconds(5));
        ASSERT_TRUE(picture) << "allocation " << failing;
        EXPECT_TRUE(QB::IsFrameFailed(picture) || IsPicture(13, picture)) << failing;
    }
    EXPECT_TRUE(reachedTheEnd);
}

} // namespace
} // namespace Testing
