// Movies that are cut short or damaged: what is whole is served, and nothing else.
#include "tests/Src/native/NativeTest.h"
#include "tests/support/Tools.h"

namespace Testing {
namespace {

using Damage = NativeTest;

/// Overwrites the size that the sample table gives for one sample. Each sample of a written movie
/// is a chunk of its own, so that the others keep their places.
void ClaimSampleSize(const std::filesystem::path& path, size_t sample, uint32_t size)
{
    std::string bytes = ReadFile(path);
    // The type, then version and flags, the size that all samples share (0 for none) and the count.
    const size_t table = bytes.find("stsz");
    ASSERT_NE(table, std::string::npos);
    ASSERT_EQ(ReadBigEndian(bytes, table + 8, 4), 0u);
    ASSERT_LT(sample, ReadBigEndian(bytes, table + 12, 4));
    bytes.replace(table + 16 + 4 * sample, 4, U32(size));
    WriteFile(path, bytes);
}

/// Each sample's place in display order.
std::vector<int32_t> DisplayFrames(const TestTrack& track)
{
    std::vector<std::pair<int64_t, size_t>> times;
    int64_t decodeTime = 0;
    for (const TestSample& sample : track.samples) {
        times.emplace_back(decodeTime + sample.compositionOffset, times.size());
        decodeTime += sample.duration;
    }
    std::ranges::sort(times);
    std::vector<int32_t> frames(times.size());
    for (size_t rank = 0; rank < times.size(); ++rank)
        frames[times[rank].second] = int32_t(rank);
    return frames;
}

// However much the table claims, a sample that lies past the end of the file is missing, as the
// cut-off end of a file is; short of memory is something else. Each reader answers as it does for
// a file that ends in the sample: the long-GOP reader as for a frame that does not decode, the
// reader of uncompressed frames as for a read that failed. In the long-GOP movie the damaged
// sample is a B frame, on which no other frame builds.
TEST_F(Damage, ASampleClaimedPastTheEndOfTheFileIsMissingAndItsNeighboursRead)
{
    struct Reader
    {
        const char* options;
        /// That of the first format; none for the samples themselves, after the codec's header.
        const char* ffmpegLayout;
        ImportResult missing;
    };
    const Reader readers[] = {
        {"-c:v prores_ks", nullptr, ImportResult::OtherError},
        {"-c:v mpeg2video -q:v 4 -g 12 -bf 2", "-pix_fmt yuv420p", ImportResult::DecodeFailed},
        {"-c:v v210", "-c:v v210", ImportResult::ReadFailed},
    };
    constexpr size_t kDamaged = 5;
    for (const Reader& reader : readers) {
        TestMovie source =
            LoadMovie(MakeMovie(mFolder / "made.mov", {.frames = 24}, reader.options));
        source.headerFirst = true;
        const TestTrack& track = source.tracks[0];
        const int32_t damaged = DisplayFrames(track)[kDamaged];
        const uint64_t fileSize = file_size(WriteMovie(mFolder / "whole.mov", source));
        // The last sample ends where the file does, and is whole.
        ASSERT_EQ(track.samples.back().offset + track.samples.back().bytes.size(), fileSize);
        const std::string reference =
            reader.ffmpegLayout ? DecodeVideo(mFolder / "whole.mov", reader.ffmpegLayout) : "";
        const auto expected = [&](int32_t frame) {
            if (!reader.ffmpegLayout) {
                const std::vector<int32_t> order = DisplayFrames(track);
                return track.samples[size_t(std::ranges::find(order, frame) - order.begin())].bytes;
            }
            const size_t size = reference.size() / track.samples.size();
            return reference.substr(size_t(frame) * size, size);
        };

        const uint64_t justPast = fileSize - track.samples[kDamaged].offset + 1;
        for (const uint64_t claim : {uint64_t{0x90000000}, justPast}) {
            SCOPED_TRACE(testing::Message() << reader.options << ", claiming " << claim);
            std::filesystem::copy_file(mFolder / "whole.mov", mPath,
                                       std::filesystem::copy_options::overwrite_existing);
            ClaimSampleSize(mPath, kDamaged, uint32_t(claim));
            Solvane::FrameCache::Instance().Clear();
            const Movie movie(mPlugin, mPath);
            const std::vector<SvPixelFormat> formats = movie.GetPixelFormats();
            const auto passThrough = std::ranges::find_if(formats, IsPassThroughFormat);
            ASSERT_TRUE(reader.ffmpegLayout || passThrough != formats.end());
            const FrameFormat format = reader.ffmpegLayout ? movie.ChooseFrameFormat()
                                                           : movie.ChooseFrameFormat(*passThrough);

            TV::VideoFrameRef picture;
            EXPECT_EQ(movie.TryReadFrame(damaged, movie.ChooseFrameFormat(), picture),
                      reader.missing);
            EXPECT_EQ(movie.TryReadFrame(damaged, format, picture), reader.missing);
            EXPECT_EQ(Read(movie, damaged), "");
            for (const int32_t frame : {damaged - 1, damaged + 1, DisplayFrames(track).back()}) {
                EXPECT_NE(Read(movie, frame), "") << frame;
                EXPECT_TRUE(reader.ffmpegLayout
                                ? ReadNow(movie, frame, format) == expected(frame)
                                : ReadNow(movie, frame, format).ends_with(expected(frame)))
                    << frame;
            }
        }
    }
}

// A recorder may still be writing it: the file's end is where it is at the time of each read.
TEST_F(Damage, ASampleThatTheFileGrowsToReadsOnceItIsThere)
{
    for (const char* options :
         {"-c:v prores_ks", "-c:v mpeg2video -q:v 4 -g 12 -bf 2", "-c:v v210"}) {
        SCOPED_TRACE(options);
        TestMovie source = LoadMovie(MakeMovie(mFolder / "made.mov", {.frames = 24}, options));
        source.headerFirst = true;
        const std::string whole = ReadFile(WriteMovie(mPath, source));
        const TestSample& last = source.tracks[0].samples.back();
        const int32_t frame = DisplayFrames(source.tracks[0]).back();
        resize_file(mPath, last.offset + last.bytes.size() / 2);

        const Movie movie(mPlugin, mPath);
        const FrameFormat format = movie.ChooseFrameFormat();
        TV::VideoFrameRef picture;
        EXPECT_NE(movie.TryReadFrame(frame, format, picture), ImportResult::Ok);
        WriteFile(mPath, whole);
        EXPECT_EQ(movie.TryReadFrame(frame, format, picture), ImportResult::Ok);
    }
}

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
