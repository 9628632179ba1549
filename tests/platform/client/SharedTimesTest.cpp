// H.264 whose shown times put two or three pictures at one time, in a time scale fine enough for
// the rate: each frame shows the picture that ffmpeg's frames of the rate show there, the last
// that the decoder gives at that time, in any order of asking; the frames are as many as ffprobe
// counts, and a trim away from them holds those pictures of its range.
#include "platform/client/LobrinClient.h"
#include "platform/client/Trim.h"
#include "tests/platform/client/ServerFrames.h"
#include "tests/support/Scratch.h"
#include "tests/support/ScratchTest.h"
#include "tests/support_movies/Ffmpeg.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <numeric>

namespace Testing {
namespace {

using std::filesystem::path;

constexpr int kPictures = 30;

struct SharedTimeCase
{
    const char* name;
    int timeScale;
    int bFrames;
    /// The first picture moved back onto the time of the one before it, and how many move there.
    int moved;
    int sharing;
    /// The pictures' rate: 30 or its NTSC twin.
    uint32_t timeScaleOfTheRate = 30;
    uint32_t frameDuration = 1;
    std::string Rate() const { return fmt::format("{}/{}", timeScaleOfTheRate, frameDuration); }
};

/// With b-adapt=0 the pictures come as I, then B frames and a P frame in turn: with -bf 2 the
/// pictures 3, 6, 9 ... are P frames, with -bf 3 the pictures 4, 8 ...
const SharedTimeCase kCases[] = {
    {"BFrameOntoBFrameAt1000", 1000, 2, 5, 1},
    {"PFrameOntoBFrameAt600", 600, 2, 6, 1},
    {"BFrameOntoPFrameAt24000", 24000, 2, 4, 1},
    {"ThreeInAPyramidAt90000", 90000, 3, 5, 2},
    {"ThreeWithAPFrameAt1000", 1000, 3, 7, 2},
    {"AtTheEndAt90000", 90000, 2, 28, 1},
    {"NtscAt1000", 1000, 2, 5, 1, 30000, 1001},
    {"NtscAt600", 600, 2, 5, 1, 30000, 1001},
    // The muxer moves the last of three on past its decode time: 234, 234 and 236; 21000, 21000
    // and 21002.
    {"ThreeSpreadByTheMuxerNtscAt1000", 1000, 3, 8, 2, 30000, 1001},
    {"ThreeSpreadByTheMuxerAt90000", 90000, 3, 8, 2},
};

path MakeSharedTimes(const ScratchFolder& folder, const SharedTimeCase& c)
{
    // Picture n is shown at n - k frames, k the place among those moved.
    std::string shift;
    for (int at = 0; at < c.sharing; ++at)
        shift += fmt::format("-{}*eq(N\\,{})", at + 1, c.moved + at);
    const Clip clip{
        .width = 64, .height = 48, .frames = kPictures, .rate = c.Rate(), .numbered = true};
    return MakeMovie(folder / "movie.mov", clip,
                     fmt::format("-vf settb=1/{0},setpts=(N{1})*{3}/({4}*TB) -fps_mode passthrough "
                                 "-c:v libx264 -bf {2} -x264-params b-adapt=0 -pix_fmt yuv420p "
                                 "-video_track_timescale {0}",
                                 c.timeScale, shift, c.bFrames, c.frameDuration,
                                 c.timeScaleOfTheRate));
}

class SharedTimes : public ScratchTest<SharedTimeCase>
{};

TEST_P(SharedTimes, EachFrameShowsThePictureOfFfmpegsFramesAtTheRate)
{
    const path movie = MakeSharedTimes(mFolder, GetParam());
    const std::string expected =
        DecodeVideo(movie, fmt::format("-vf fps={} -pix_fmt yuv420p", GetParam().Rate()));
    const size_t frameSize = DecodeVideo(movie, "-frames:v 1 -pix_fmt yuv420p").size();
    ASSERT_GT(frameSize, 0u);
    ASSERT_EQ(expected.size() % frameSize, 0u);
    // ffmpeg's frames of the rate may stop short of the last; those that it gives bind.
    const auto frames = int(expected.size() / frameSize);
    ASSERT_GE(frames, kPictures - 1);
    ASSERT_FALSE(AreDistinct(FrameChecksums(movie, "-vf fps=" + GetParam().Rate())))
        << "no time is shared";
    // The muxer moves a decode time to a unit after a shared time, which is no cause to read the
    // rate's NTSC twin.
    ExpectProbedCountAndRate(movie);
    ExpectEveryOrderGives(movie, expected, frames);
}

// A range away from the shared time is copied, though the pictures that its copy decodes from may
// share a time: the server reads each of the copy's frames as ffmpeg's frames of the rate show
// the source's range, and ffmpeg's frames of the copy are those. A range may be refused where no
// copy shows its pictures so to every reader, but not every range is.
TEST_P(SharedTimes, ATrimHoldsTheRangesPicturesAsTheServerReadsThem)
{
    const SharedTimeCase& c = GetParam();
    const path movie = MakeSharedTimes(mFolder, c);
    const std::string expected =
        DecodeVideo(movie, fmt::format("-vf fps={} -pix_fmt yuv420p", c.Rate()));
    const size_t frameSize = DecodeVideo(movie, "-frames:v 1 -pix_fmt yuv420p").size();
    ASSERT_GT(frameSize, 0u);
    const auto frames = int(expected.size() / frameSize);
    const std::vector<std::string> checksums = FrameChecksums(movie, "-vf fps=" + c.Rate());
    ASSERT_EQ(checksums.size(), size_t(frames));
    const auto picture = [&](int frame) {
        return std::string_view(expected).substr(size_t(frame) * frameSize, frameSize);
    };
    const path trimmed = mFolder / "trimmed.mov";
    int copied = 0;
    // Over the shared time and around it, and away from it.
    for (const int start :
         {c.moved - 3, c.moved - 2, c.moved - 1, c.moved, c.moved + 1, (c.moved + 15) % 25}) {
        for (const int count : {1, 2, c.sharing + 3}) {
            if (start < 0 || start + count > frames)
                continue;
            SCOPED_TRACE(fmt::format("{} frames from {}", count, start));
            std::filesystem::remove(trimmed);
            const int32_t result =
                TrimFrames(movie, trimmed, start, count, {c.timeScaleOfTheRate, c.frameDuration});
            // Two frames past the last picture moved, its copy still decodes from those that share
            // the time, but shows none of them.
            if (start == c.moved + c.sharing + 2) {
                EXPECT_EQ(result, LobrinServer::TrimExit::kOk);
            }
            if (result != LobrinServer::TrimExit::kOk) {
                EXPECT_EQ(result, LobrinServer::TrimExit::kBadSource);
                EXPECT_FALSE(std::filesystem::exists(trimmed));
                continue;
            }
            ++copied;
            LobrinProtocol::MovieFacts facts;
            ASSERT_EQ(LobrinClient::ServerConnection().Open(trimmed, facts),
                      LobrinProtocol::Status::Ok);
            EXPECT_EQ(facts.frameCount, count);
            std::vector<int> order(static_cast<size_t>(count));
            std::iota(order.begin(), order.end(), 0);
            const std::vector<std::optional<std::string>> read = ReadServerFrames(trimmed, order);
            for (int frame = 0; frame < count; ++frame)
                EXPECT_TRUE(read[size_t(frame)] && *read[size_t(frame)] == picture(start + frame))
                    << "frame " << frame << " of the copy";
            // ffmpeg's frames of the rate of the copy may stop short of its last; those that it
            // gives are the source's.
            const std::vector<std::string> own = FrameChecksums(trimmed, "-vf fps=" + c.Rate());
            EXPECT_GE(own.size() + 1, size_t(count));
            EXPECT_LE(own.size(), size_t(count));
            EXPECT_TRUE(std::equal(own.begin(), own.end(), checksums.begin() + start));
        }
    }
    EXPECT_GT(copied, 0);
}

void PrintTo(const SharedTimeCase& c, std::ostream* stream)
{
    *stream << c.name;
}

INSTANTIATE_TEST_SUITE_P(, SharedTimes, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SharedTimeCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace Testing
