// Movies that are cut short or damaged: what is whole is served, and nothing else.
#include "tests/Src/native/NativeTest.h"
#include "tests/support/Tools.h"

namespace Testing {
namespace {

using Damage = NativeTest;

TEST_F(Damage, ASampleThatIsTooShortFailsAlone)
{
    const std::pair<Clip, const char*> cases[] = {
        {{}, "-c:v prores"},
        {{}, "-c:v v210"},
        {{}, "-c:v r210"},
        {{}, "-c:v rawvideo -pix_fmt rgb24"},
        {{}, "-c:v rawvideo -pix_fmt argb"},
        {{720, 576}, "-c:v dvvideo -pix_fmt yuv420p"},
    };
    for (const auto& [clip, options] : cases) {
        SCOPED_TRACE(options);
        TestMovie damaged = LoadMovie(MakeMovie(mFolder / "whole.mov", clip, options));
        std::string& sample = damaged.tracks[0].samples[2].bytes;
        sample.resize(sample.size() / 3);
        damaged.tracks[0].samples[3].bytes.clear();

        const Movie whole(mPlugin, mFolder / "whole.mov");
        const Movie movie = Open(damaged);
        for (const int32_t frame : {1, 2, 3, 4})
            EXPECT_TRUE(Read(movie, frame) == (frame / 2 == 1 ? "" : Read(whole, frame))) << frame;
    }
}

TEST_F(Damage, AFrameWithoutASizeFails)
{
    for (const char* codec : {"2vuy", "raw ", "dvc ", "png "}) {
        for (const auto& [width, height] : {std::pair(8, 0), std::pair(0, 8)})
            EXPECT_EQ(Read(Open({.tracks = {VideoTrack(codec, width, height, {"a", "b"})}}), 1),
                      "");
    }
}

TEST_F(Damage, AFailedDecodeIsRedInTheCacheAndAnErrorOfTheHost)
{
    TestMovie damaged = LoadMovie(MakeMovie(mPath, {}, "-c:v png"));
    damaged.tracks[0].samples[2].bytes = Noise(500, 1);
    const Movie movie = Open(damaged);

    const TV::VideoFrameRef frame = ReadAhead(movie, {2}, movie.ChooseFrameFormat())[0];
    ASSERT_TRUE(QB::IsFrameFailed(frame));
    EXPECT_THAT(QB::GetFrameBytes(frame).last(4), testing::ElementsAre(0, 0, 255, 255));

    const ToolResult result =
        RunTool({BinFolder() / "solvane", "--no-fallback", "frames", mPath, "-o", mFolder / "out"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, testing::HasSubstr("frame 2"));
    EXPECT_FALSE(exists(mFolder / "out"));
}

TEST_F(Damage, AFrameThatTheFileEndsInFailsAndComesMarkedAsFailed)
{
    const std::pair<Clip, const char*> cases[] = {
        {{}, "-c:v prores"},
        {{}, "-c:v v210"},
        {{}, "-c:v r10k"},
        {{720, 576}, "-c:v dvvideo -pix_fmt yuv420p"},
    };
    for (const auto& [clip, options] : cases) {
        TestMovie source = LoadMovie(MakeMovie(mPath, clip, options));
        source.headerFirst = true;
        // With one of these the samples are aligned for reading in place.
        for (const std::string& padding : {Zeros(0), Zeros(4), Zeros(8), Zeros(12)}) {
            source.extraAtoms = Atom("free", padding);
            const Movie movie = Open(source);
            resize_file(mPath, file_size(mPath) - 1);
            EXPECT_NE(Read(movie, 3), "") << options;
            EXPECT_EQ(Read(movie, 4), "") << options;
            // Asked for ahead, in every format, so that the host need not wait for it.
            for (const SvPixelFormat format : movie.GetPixelFormats()) {
                if (IsPassThroughFormat(format))
                    continue;
                const TV::VideoFrameRef ahead =
                    ReadAhead(movie, {4}, movie.ChooseFrameFormat(format))[0];
                EXPECT_TRUE(ahead && QB::IsFrameFailed(ahead)) << options;
            }
        }
    }
}

TEST_F(Damage, AMovieCutShortServesItsReadablePartLessAMargin)
{
    struct Rate
    {
        uint32_t timeScale, frameDuration;
        int sampleRate;
        uint32_t samplesPerFrame;
        unsigned frames, cutAt;
    };
    // At 30000/1001, 90 frames times the time scale no longer fit in 32 bits.
    for (const Rate rate :
         {Rate{25, 1, 8000, 320, 100, 90}, Rate{30000, 1001, 30000, 1001, 200, 150}}) {
        SCOPED_TRACE(rate.timeScale);
        TestTrack video = TinyTrack(rate.frames);
        video.timeScale = rate.timeScale;
        for (TestSample& sample : video.samples)
            sample.duration = rate.frameDuration;
        TestMovie source{
            .tracks = {video, SoundTrack({.channels = 1, .sampleRate = rate.sampleRate},
                                         Noise(2 * rate.frames * rate.samplesPerFrame, 1),
                                         rate.samplesPerFrame)},
            .headerFirst = true};
        WriteMovie(mPath, source);
        EXPECT_EQ(Movie(mPlugin, mPath).GetInfo().mayBeGrowing, 0);

        resize_file(mPath, source.tracks[0].samples[rate.cutAt].offset + 1);
        const Movie movie(mPlugin, mPath);
        const int32_t readable = int32_t(rate.cutAt) - 60;
        EXPECT_EQ(movie.GetFrameCount(), readable);
        EXPECT_EQ(+movie.GetInfo().videoDuration, readable * int32_t(rate.frameDuration));
        EXPECT_EQ(+movie.GetInfo().audioDuration, readable * int64_t(rate.samplesPerFrame));
        EXPECT_EQ(movie.GetInfo().mayBeGrowing, 1);
        EXPECT_EQ(Read(movie, readable - 1), Noise(kTinyFrameSize, unsigned(readable - 1)));
    }
}

TEST_F(Damage, AFileThatGoesAwayFailsItsRequestsAndServesAgainOnceItIsBack)
{
    for (const char* options : {"-c:v png", "-c:v v210"}) {
        Movie movie(mPlugin, MakeMovie(mPath, {}, options));
        movie.Quiet();
        rename(mPath, mFolder / "away");
        EXPECT_EQ(Read(movie, 1), "");
        rename(mFolder / "away", mPath);
        movie.Reopen();
        EXPECT_NE(Read(movie, 1), "");
    }
}

} // namespace
} // namespace Testing
