/*
 * Runs the host's reading of movies against an importer that follows a script. The fixture starts
 * a fresh script for each test and afterwards checks that no instance, picture or cached byte is
 * left. Tests set the script's faults, open a Movie and read it through a FrameStream, an
 * AsyncImporter or an AudioStream. Each picture carries its frame number and each sample its
 * position, so a wrong one shows at once. Parsing frame lists and choosing the request window need
 * no importer.
 */
#include "host/driver/AudioStream.h"
#include "host/driver/FrameStream.h"
#include "host/driver/ImportError.h"
#include "host/suites/FrameCache.h"
#include "platform/frames/VideoFrames.h"
#include "tests/host/driver/ScriptedImporter.h"

#include <gmock/gmock.h>

using namespace Solvane;
using namespace std::chrono_literals;
using testing::ElementsAre;

namespace {

class Driver : public testing::Test
{
protected:
    // Runs once the test's own streams and movies are gone, so anything still counted here was
    // leaked.
    ~Driver() override
    {
        EXPECT_EQ(mScript.openInstances, 0);
        EXPECT_EQ(QB::CountLiveSvPix(), 0u);
        EXPECT_EQ(FrameCache::Instance().GetUsedBytes(), 0u);
    }

    /// The numbers that the pictures themselves carry.
    static std::vector<int> Drain(FrameStream& stream)
    {
        // Next returns nothing at the end of the pick. The number in the picture is compared with
        // the one the stream claims, so a mix-up between the two cannot pass.
        std::vector<int> numbers;
        while (const auto frame = stream.Next()) {
            numbers.push_back(QB::GetFrameBytes(frame->picture)[0]);
            EXPECT_EQ(numbers.back(), frame->number);
        }
        return numbers;
    }

    // Declared before mPlugin, so the script is fresh before the plug-in's entry can be called.
    Testing::ImporterScript& mScript = Testing::NewImporterScript();
    const Plugin mPlugin{Testing::ScriptedImportEntry};
};

using DriverThreads = Driver;

} // namespace

TEST(FramePick, RefusesMalformedLists)
{
    for (const char* list :
         {"", ",", "1,", "1,,2", "-1", "1-", "1--2", "1-2-3", "+1", "1 ", "x", "2147483648"}) {
        EXPECT_FALSE(FramePick::Parse(list)) << list;
    }
    // The range alone holds 2147483648 frames, and the 5 is counted again though the range
    // contains it. The total does not fit 32 signed bits.
    EXPECT_EQ(FramePick::Parse("0-2147483647,5")->GetCount(), 2147483649);
}

TEST(RequestWindow, GivesEveryProcessorAFrameAsFarAsAThirdOfTheCacheHoldsThem)
{
    constexpr size_t kMiB = size_t{1} << 20;
    // Frame sizes worked out by hand: v210 packs 48 pixels into 128 bytes a row.
    constexpr size_t kUhdV210 = 3840 / 48 * 128 * 2160;
    constexpr size_t kFloat1080 = 1920 * 1080 * 16;
    constexpr size_t kYuyv1080 = 1920 * 1080 * 2;
    // The window is the larger of two numbers, but at least 1: two frames per processor as far as
    // a quarter of the budget holds them, and one per processor as far as a third does. A float
    // frame has 33,177,600 bytes, so with 512 MiB two processors get 4 by the first rule and
    // fifteen get 5 by the second. A nonzero ahead caps the result.
    struct Case
    {
        size_t frameBytes, budget, processors, ahead, window;
    };
    for (const Case& c : {
             // A quarter of 512 MiB holds 6 of these and 4 of those, a third 8 and 5.
             Case{kUhdV210, 512 * kMiB, 15, 0, 8},
             Case{kUhdV210, 512 * kMiB, 6, 0, 6},
             Case{kFloat1080, 512 * kMiB, 15, 0, 5},
             Case{kFloat1080, 512 * kMiB, 2, 0, 4},
             Case{kFloat1080, 1536 * kMiB, 15, 0, 15},
             Case{3840 * 2160 * 16, 512 * kMiB, 15, 0, 1},
             // Small frames: two for each processor, fewer when that many are asked for.
             Case{kYuyv1080, 512 * kMiB, 15, 0, 30},
             Case{kYuyv1080, 512 * kMiB, 15, 7, 7},
             Case{kYuyv1080, 64 * kMiB, 15, 0, 5},
             Case{kYuyv1080, 64 * kMiB, 3, 0, 4},
             Case{kUhdV210, 512 * kMiB, 15, 4, 4},
             // A frame that the cache cannot hold at all still gets its request.
             Case{7680 * 4320 * 16, 512 * kMiB, 15, 0, 1},
             Case{kFloat1080, 16 * kMiB, 4, 0, 1},
             // A format of unknown size: as many as are asked for.
             Case{0, 512 * kMiB, 15, 0, 30},
             Case{0, 512 * kMiB, 1, 0, 2},
         })
        EXPECT_EQ(ChooseRequestWindow(c.frameBytes, c.budget, c.processors, c.ahead), c.window)
            << c.frameBytes << " bytes, " << c.budget / kMiB << " MiB, " << c.processors
            << " processors, " << c.ahead << " asked";
}

TEST_F(DriverThreads, FramesComeInThePickedOrderWithRequestsRunningAhead)
{
    const Movie movie(mPlugin, "clip.mov");
    // The synchronous pass must come first: asyncRequests is not reset between the passes, and the
    // check below expects none for it.
    for (const bool synchronous : {true, false}) {
        FrameStream stream(movie, *FramePick::Parse("9,7,0,7,10-12,99-97,11"),
                           movie.ChooseFrameFormat(), {synchronous, 20s});
        EXPECT_EQ(stream.Next()->number, 9);
        // After a single Next, more than one request shows that the stream asks ahead of what is
        // taken.
        EXPECT_EQ(mScript.asyncRequests > 1, !synchronous);
        EXPECT_THAT(Drain(stream), ElementsAre(7, 0, 7, 10, 11, 12, 99, 98, 97, 11));
        EXPECT_EQ(stream.GetMissedCount(), 0);
    }
    // The frames run from 0 to 99, so 100 is the first that does not exist.
    EXPECT_THROW(FrameStream(movie, *FramePick::Parse("100-3"), movie.ChooseFrameFormat()),
                 ImportError);
}

TEST_F(DriverThreads, ALostOrMarkedFrameIsAskedForAgainAndThatAnswerCounts)
{
    // Frame 1 never arrives and 2 arrives marked, but both succeed when asked for synchronously.
    // Frames 3 and 4 fail that way as well, so they are errors.
    mScript.lostFrames = {1, 4};
    mScript.markedFrames = {2, 3};
    mScript.damagedFrames = {3, 4};
    const Movie movie(mPlugin, "clip.mov");
    // Short patience, because the lost frames are waited for until it runs out.
    FrameStream stream(movie, FramePick::All(6), movie.ChooseFrameFormat(), {.patience = 100ms});

    for (const int expected : {0, 1, 2}) {
        const auto frame = stream.Next();
        EXPECT_EQ(QB::GetFrameBytes(frame->picture)[0], expected);
        EXPECT_FALSE(QB::IsFrameFailed(frame->picture));
    }
    EXPECT_THAT([&] { stream.Next(); },
                testing::ThrowsMessage<ImportError>(
                    "clip.mov: cannot read frame 3: decoding failed (result 28)"));
    // This is frame 4: a failed frame is passed over, not tried again, and the stream goes on to
    // 5.
    EXPECT_THROW(stream.Next(), ImportError);
    EXPECT_THAT(Drain(stream), ElementsAre(5));
}

TEST_F(DriverThreads, ACachedFullSizeFrameIsNotTakenForADraft)
{
    const Movie movie(mPlugin, "clip.mov");
    const FrameFormat full = movie.ChooseFrameFormat();
    const FrameFormat draft = movie.ChooseFrameFormat(SvPixelFormat::Any, 1);
    // The importer's list of sizes ends with index 1, and BGRA is the one pixel format it offers.
    EXPECT_THROW(movie.ChooseFrameFormat(SvPixelFormat::Any, 2), ImportError);
    EXPECT_THROW(movie.ChooseFrameFormat(SvPixelFormat::RGB_444_10u), ImportError);

    const AsyncImporter importer(movie);
    importer.InitiateRead(5, full);
    ASSERT_TRUE(importer.WaitForFrame(5, full, 20s));
    // Frame 5 is cached at 16 by 8 by now. With no time to wait, a result here could only be that
    // picture under the wrong size.
    EXPECT_FALSE(importer.WaitForFrame(5, draft, 0s));
    importer.InitiateRead(5, draft);
    EXPECT_EQ(importer.WaitForFrame(5, draft, 20s)->GetBounds().Width(), 8);
}

TEST_F(Driver, NoMoreStreamsIsALastStreamOnlyWhenSomethingWasDescribed)
{
    mScript.infoResult = ImportResult::MoreStreams;
    EXPECT_TRUE(Movie(mPlugin, "clip.mov").HasMoreStreams());
    // With media described, this result still opens the stream as the last one; without media the
    // same result means there is no such stream, and opening throws.
    mScript.infoResult = ImportResult::NoMoreStreams;
    EXPECT_FALSE(Movie(mPlugin, "clip.mov", 1).HasMoreStreams());
    mScript.hasMedia = false;
    EXPECT_THROW(Movie(mPlugin, "clip.mov", 2), ImportError);
}

TEST_F(Driver, AudioStartsWhereItIsAskedToWithEveryKindOfAccess)
{
    for (const AudioAccess access :
         {AudioAccess::Random, AudioAccess::Sequential, AudioAccess::SeparateSequential}) {
        mScript.audioAccess = access;
        const Movie movie(mPlugin, "clip.mov");
        AudioStream audio(movie);
        // The second start carries on where the first read of two samples ended; the others jump
        // back or ahead. An importer with sequential access ignores such positions, so the host
        // has to rewind and read up to them. These numbers are exact as floats.
        for (const float start : {100'000, 100'002, 5, 0, 70'000}) {
            EXPECT_THAT(audio.Read(int64_t(start), 2), ElementsAre(ElementsAre(start, start + 1)))
                << int(access);
        }
    }
}
