// The long-GOP reader when an allocation on the host's thread fails.
#include "host/driver/ImportError.h"
#include "tests/Src/mpeg/LongGopTest.h"
#include "tests/support/FailingRequests.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <climits>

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
    ExpectEachFailingRequestToEnd(
        movie, 13, format,
        [this](const TV::VideoFrameRef& picture) { return IsPicture(13, picture); }, "frame 13");
}

// The host reads a frame that came marked failed by itself. Whichever allocation of that read
// fails, the frame is right or the answer is "out of memory", never "decoding failed".
TEST_F(LongGopTest, AReadShortOfMemoryAnswersOutOfMemory)
{
    if (!kAllocationsCanFail) {
        GTEST_SKIP() << "a sanitizer\'s allocator stands in for the one that fails on purpose";
    }
    Encode(kOpenGops, {.frames = 24});
    DecodeReference();
    const Solvane::Movie movie(*mPlugin, mPath);
    ExpectEachFailingReadToEnd(
        movie, 13, movie.ChooseFrameFormat(),
        [this](const TV::VideoFrameRef& picture) { return IsPicture(13, picture); }, "frame 13");
}

// The decoder's own memory comes from the codec library's allocator, which a process short of
// memory runs out of as well: the host's read then hears "out of memory", not "decoding failed".
TEST_F(LongGopTest, ADecoderShortOfMemoryAnswersOutOfMemory)
{
    Encode(kOpenGops, {.frames = 24});
    DecodeReference();
    // Opened once, the movie has its decode test on record, so that no decoder is made before the
    // read: on few processors a decoder that is already open needs no memory of the codec's.
    {
        const Solvane::Movie tested(*mPlugin, mPath);
    }
    const Solvane::Movie movie(*mPlugin, mPath);
    const FrameFormat format = movie.ChooseFrameFormat();
    TV::VideoFrameRef picture;
    // Enough for the small records that the codec makes, too little for a picture or a packet.
    av_max_alloc(16384);
    const ImportResult result = movie.TryReadFrame(13, format, picture);
    av_max_alloc(INT_MAX);
    EXPECT_EQ(result, ImportResult::OutOfMemory);
    EXPECT_EQ(movie.TryReadFrame(13, format, picture), ImportResult::Ok);
    EXPECT_TRUE(IsPicture(13, picture));
}

// The description decodes the first frame to see that the native road can, and records the
// outcome for the next time. Short of memory the decode tells nothing: the host hears "out of
// memory", and nothing is recorded, so that the movie is decoded natively when memory is back,
// not sent for good to the road that a failed decode calls for.
TEST_F(LongGopTest, ADecodeTestShortOfMemoryAnswersOutOfMemoryAndIsNotRecorded)
{
    Encode(kOpenGops, {.frames = 5});
    Trace("Tovaline", 6);
    ImportResult result = ImportResult::Ok;
    // Enough for the small records that the codec makes, too little for a picture or a packet.
    av_max_alloc(16384);
    try {
        const Solvane::Movie movie(*mPlugin, mPath);
    } catch (const Solvane::ImportError& error) {
        result = error.GetResult();
    }
    av_max_alloc(INT_MAX);
    EXPECT_EQ(result, ImportResult::OutOfMemory);
    EXPECT_EQ(FindCacheFiles(".vidType"), std::vector<std::filesystem::path>{});
    EXPECT_EQ(TakeTraces("Decode test "),
              std::vector<std::string>{"short of memory: not recorded."});
    const Solvane::Movie movie(*mPlugin, mPath);
    EXPECT_EQ(TakeTraces("Decode test "),
              std::vector<std::string>{"passed: using native video decoding."});
    EXPECT_EQ(FindCacheFiles(".vidType").size(), 1u);
    TV::VideoFrameRef picture;
    EXPECT_EQ(movie.TryReadFrame(3, movie.ChooseFrameFormat(), picture), ImportResult::Ok);
    DecodeReference();
    EXPECT_TRUE(IsPicture(3, picture));
}

} // namespace
} // namespace Testing
