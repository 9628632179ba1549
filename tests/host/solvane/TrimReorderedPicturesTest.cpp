// Trims of H.264 whose B frames are decoded out of their order, at time scales that state a frame
// in few units: whatever range is asked for, the copy holds ffmpeg's pictures of it, one to a
// frame, and reads at the source's rate. Its last sample in decode order, whose duration alone
// the copy writes, lasts as long as its source sample does: ffmpeg's demuxer times such packets
// a unit long (or a unit short of a frame), and a copy of that length read at 3000/97 for 25 a
// second at 600, or 17982/599 for 29.97 at 2997.
#include "tests/host/solvane/TrimChecks.h"
#include "tests/support/ScratchTest.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ostream>
#include <utility>
#include <vector>

using namespace Testing;

namespace {

struct ReorderedCase
{
    const char* rate;
    int timeScale;
    int bFrames;
};

void PrintTo(const ReorderedCase& test, std::ostream* out)
{
    *out << test.rate << " at " << test.timeScale << ", " << test.bFrames << " B frames";
}

class ReorderedPicturesTrim : public ScratchTest<ReorderedCase>
{};

// Every range from each of the first 13 pictures, one to eight frames long, so that ranges begin
// and end at each place in the groups of B frames. Reference: ffmpeg's framemd5 of the source's
// pictures and ffprobe's r_frame_rate of the source.
TEST_P(ReorderedPicturesTrim, EveryRangeHoldsItsPicturesAtTheSourcesRate)
{
    const ReorderedCase& test = GetParam();
    const std::filesystem::path movie = MakeMovie(
        mFolder / "movie.mov",
        {.width = 34, .height = 18, .frames = 30, .rate = test.rate, .numbered = true},
        fmt::format("-c:v libx264 -bf {} -g 30 -pix_fmt yuv420p -video_track_timescale {}",
                    test.bFrames, test.timeScale));
    const std::vector<std::string> pictures = FrameChecksums(movie, "-fps_mode passthrough");
    ASSERT_EQ(pictures.size(), 30u);
    ASSERT_TRUE(AreDistinct(pictures));
    const std::string rate = ProbeStreams(movie, "r_frame_rate").at(0);
    const std::filesystem::path copy = mFolder / "copy.mov";
    for (int start = 0; start <= 12; ++start) {
        for (int count = 1; count <= 8; ++count) {
            SCOPED_TRACE(testing::Message() << start << " + " << count);
            ASSERT_NO_FATAL_FAILURE(ExpectTrimHoldsPictures(movie, start, count, copy, pictures));
            ExpectReadAtRate(copy, rate);
            const nlohmann::json info =
                nlohmann::json::parse(ToolOutput({BinFolder() / "solvane", "info", copy}));
            EXPECT_EQ(info.at("video").at("frames"), count);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    TimeScales, ReorderedPicturesTrim,
    testing::Values(ReorderedCase{"25", 600, 3}, ReorderedCase{"30000/1001", 2997, 4},
                    ReorderedCase{"24000/1001", 600, 2}, ReorderedCase{"24000/1001", 1000, 3},
                    ReorderedCase{"24000/1001", 2997, 2}, ReorderedCase{"24000/1001", 24000, 3},
                    ReorderedCase{"24000/1001", 90000, 2}, ReorderedCase{"30000/1001", 30000, 3}));

struct LateRangeCase
{
    const char* name;
    const char* codec;
    /// x265 corrupts its memory on pictures of 34x18; it takes 50x26 in blocks of 16.
    int width = 34;
    int height = 18;
};

void PrintTo(const LateRangeCase& test, std::ostream* out)
{
    *out << test.name;
}

class LateReorderedRange : public ScratchTest<LateRangeCase>
{};

// Pictures at 59.94 a second in a time scale of 30, two to a unit, which only the decoder's order
// tells apart, 300 of them in groups of 12 or 24: ranges late in the track, from just before, at
// and just after a key frame (240 is a multiple of both), across one and up to the last picture,
// in closed and open groups (whose leading pictures lean on the group before). Each copy holds
// ffmpeg's pictures of its range, one to a frame.
TEST_P(LateReorderedRange, CopiesHoldThePicturesOfTheRange)
{
    const std::filesystem::path movie =
        MakeMovie(mFolder / "movie.mov",
                  {.width = GetParam().width,
                   .height = GetParam().height,
                   .frames = 300,
                   .rate = "60000/1001",
                   .numbered = true},
                  fmt::format("{} -pix_fmt yuv420p -video_track_timescale 30", GetParam().codec));
    const std::vector<std::string> pictures = FrameChecksums(movie, "-fps_mode passthrough");
    ASSERT_EQ(pictures.size(), 300u);
    ASSERT_TRUE(AreDistinct(pictures));
    const std::filesystem::path copy = mFolder / "copy.mov";
    for (const auto& [start, count] : std::vector<std::pair<int, int>>{
             {238, 1}, {239, 1}, {240, 1}, {241, 3}, {237, 6}, {230, 20}, {251, 2}, {290, 10}}) {
        SCOPED_TRACE(testing::Message() << start << " + " << count);
        ASSERT_NO_FATAL_FAILURE(ExpectTrimHoldsPictures(movie, start, count, copy, pictures));
        const nlohmann::json info =
            nlohmann::json::parse(ToolOutput({BinFolder() / "solvane", "info", copy}));
        EXPECT_EQ(info.at("video").at("frames"), count);
    }
}

INSTANTIATE_TEST_SUITE_P(
    , LateReorderedRange,
    testing::Values(
        LateRangeCase{"H264_ClosedGroups",
                      "-c:v libx264 -bf 3 -x264-params b-pyramid=normal -g 12"},
        LateRangeCase{"H264_OpenGroups",
                      "-c:v libx264 -bf 3 -x264-params open-gop=1:keyint=24:min-keyint=24"},
        LateRangeCase{"Hevc_OpenGroups",
                      "-c:v libx265 -tag:v hvc1 -x265-params "
                      "open-gop=1:keyint=24:min-keyint=24:bframes=3:ctu=16:log-level=error",
                      50, 26}),
    [](const testing::TestParamInfo<LateRangeCase>& info) { return info.param.name; });

// A copy cut from an open GOP's key frame on, as a copy from a time does, opens the track with
// that key frame, whose leading pictures lean on a group the track no longer holds; a sample that
// lasts nothing puts its order in doubt. Ranges near its start lie in the first group, with none
// before it to decode: each is copied with ffmpeg's pictures or refused with the cause, and the
// server answers for every one.
TEST(OpenFirstGroup, RangesNearTheStartAreCopiedOrRefused)
{
    const ScratchFolder folder;
    const std::filesystem::path made = MakeMovie(
        folder / "made.mov", {.width = 34, .height = 18, .frames = 72, .rate = "24000/1001"},
        "-c:v libx264 -bf 3 -x264-params open-gop=1:keyint=24:min-keyint=24 -pix_fmt yuv420p "
        "-video_track_timescale 24000");
    // From the second key frame, picture 24, a non-IDR picture of an open group.
    Ffmpeg({"-ss", "1.001", "-i", made.string()}, "-c copy", {(folder / "cut.mov").string()});
    TestMovie movie = LoadMovie(folder / "cut.mov");
    std::vector<TestSample>& samples = movie.tracks.at(0).samples;
    ASSERT_GT(samples.size(), 12u);
    samples[11].duration += samples[10].duration;
    samples[10].duration = 0;
    const std::filesystem::path source = WriteMovie(folder / "movie.mov", movie);
    const std::vector<std::string> pictures = FrameChecksums(source, "-fps_mode passthrough");
    ASSERT_GE(pictures.size(), 40u);
    const std::filesystem::path copy = folder / "copy.mov";
    for (const auto& [start, count] :
         std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {5, 1}, {11, 3}, {20, 4}}) {
        SCOPED_TRACE(testing::Message() << start << " + " << count);
        std::filesystem::remove(copy);
        const ToolResult result = RunTrim(source, start, count, copy);
        if (result.exitCode == 0) {
            EXPECT_EQ(FrameChecksums(copy, "-fps_mode passthrough"),
                      std::vector(pictures.begin() + start, pictures.begin() + start + count));
        } else {
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_NE(result.err.find("without re-encoding, shows frames"), std::string::npos)
                << result.err;
            EXPECT_FALSE(std::filesystem::exists(copy));
        }
    }
}

} // namespace
