// Asynchronous requests when an allocation on the host's thread fails.
#include "tests/Src/native/NativeTest.h"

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
// No frame handle may be left over, nor counted as one.
TEST_F(NativeTest, ARequestShortOfMemoryFailsOrItsFrameComes)
{
    const struct
    {
        Clip clip;
        const char* options;
    } kinds[] = {
        {{.frames = 12}, "-c:v prores"},
        {{1280, 720, 12}, "-c:v dnxhd -b:v 60M -pix_fmt yuv422p"},
        {{.frames = 12}, "-c:v v210"},
        {{720, 576, 12}, "-c:v dvvideo -pix_fmt yuv420p"},
    };
    for (const auto& kind : kinds) {
        const Movie movie(mPlugin, MakeMovie(mPath, kind.clip, kind.options));
        const FrameFormat format = movie.ChooseFrameFormat();
        const std::string expected = BytesOf(movie.ReadFrame(7, format));
        ASSERT_FALSE(expected.empty()) << kind.options;
        bool reachedTheEnd = false;
        for (int failing = 0; failing < 400 && !reachedTheEnd; ++failing) {
            Solvane::FrameCache::Instance().Clear();
            const Solvane::AsyncImporter importer(movie);
            tAllocationsBeforeFailure = failing;
            const ImportResult result = importer.InitiateRead(7, format);
            reachedTheEnd = tAllocationsBeforeFailure >= 0;
            tAllocationsBeforeFailure = -1;
            if (result != ImportResult::Ok) {
                continue;
            }
            const TV::VideoFrameRef picture =
                importer.WaitForFrame(7, format, std::chrono::seconds(5));
            ASSERT_TRUE(picture) << kind.options << ", allocation " << failing;
            EXPECT_TRUE(QB::IsFrameFailed(picture) || BytesOf(picture) == expected)
                << kind.options << ", allocation " << failing;
        }
        EXPECT_TRUE(reachedTheEnd) << kind.options;
    }
}

} // namespace
} // namespace Testing
