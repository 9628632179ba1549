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

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ostream>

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

} // namespace
