// The long-GOP reader when an allocation on the host's thread fails.
#include "tests/Src/mpeg/LongGopTest.h"

#include <cstdlib>
#include <new>

namespace {

/// Counts down the allocations of this thread; the one at zero fails. Negative: none fails.
thread_local int tAllocationsBeforeFailure = -1;

} // namespace

void* operator new(std::size_t size)
{
    if (tAllocationsBeforeFailure >= 0 && tAllocationsBeforeFailure-- == 0) {
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

namespace Testing {
namespace {

// Whichever allocation of the host's call fails, the host is told that the request failed, or its
// frame comes, right or marked failed: a request taken and then dropped leaves the host waiting.
TEST_F(LongGopTest, ARequestShortOfMemoryFailsOrItsFrameComes)
{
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
