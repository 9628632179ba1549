// Trims of slideshows: stills, each held for several frames, as a movie made from a few pictures
// is. A player ends a movie once its last picture is over, and ffmpeg's demuxer gives the packet
// of a sample with a composition offset (a reordered picture's) one frame of the stream's rate,
// however long the sample lasts: a copy of such pictures whose range ends two or more frames
// into a still would lose its last frames. Such a range is refused with that cause; every other
// is copied holding exactly ffmpeg's frames of the range, and both roads count them.
#include "tests/support/ScratchTest.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

#include <algorithm>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

using namespace Testing;

namespace {

struct SlideshowCase
{
    const char* name;
    std::string codec; ///< ffmpeg's options
    bool isReordered;  ///< B frames, so that the copy has composition offsets
    bool isNative;     ///< read by the native road as well as by the movie client
    const char* rate;
    int timeScale;
    std::vector<int> holds; ///< each still's frames, in turn
    int width = 34;         ///< x265 wants larger pictures
    int height = 18;
    int stills = 24;
    /// Whether ffmpeg reads some copies at a lower rate than the movie's, guessed from their few
    /// samples (24000/1001 of three stills of x265 at 29.97), and shows their last reordered still
    /// for a frame of that rate, which covers more than one of the movie's: fewer frames are then
    /// left out than the still's frames after its first.
    bool readsSomeCopiesSlower = false;
};

void PrintTo(const SlideshowCase& test, std::ostream* out)
{
    *out << test.name << ", " << test.rate << " at " << test.timeScale << ", " << test.stills
         << " stills";
}

class SlideshowTrim : public ScratchTest<SlideshowCase>
{};

constexpr int kStills = 24;

/// Short slideshows: so few stills read their rate as many do, and their copies are as exact.
constexpr int kFewStills = 9;

/// x264 in pyramids of as many B frames as follow.
const std::string kX264 = "-c:v libx264 -pix_fmt yuv420p -g 30 -x264-params b-pyramid=normal -bf ";

/// x265 with its B frames, which reorder its pictures as well.
const std::string kX265 =
    "-c:v libx265 -pix_fmt yuv420p -x265-params bframes=3:keyint=30:log-level=error";

/// Encoders so biased against B frames that they reorder no picture, though each sample keeps
/// the composition offset that B frames would need; x264's number of B frames follows, as for
/// kX264.
const std::string kX264InDisplayOrder =
    "-c:v libx264 -pix_fmt yuv420p -g 30 -x264-params b-pyramid=normal:b-bias=-90 -bf ";
const std::string kX265InDisplayOrder = "-c:v libx265 -pix_fmt yuv420p -x265-params "
                                        "bframes=3:bframe-bias=-90:keyint=30:log-level=error";

/// ffmpeg's expression for the frame at which still N begins, its holds repeating.
std::string StillStarts(const std::vector<int>& holds)
{
    const int cycle = std::accumulate(holds.begin(), holds.end(), 0);
    const auto period = int(holds.size());
    std::string within;
    for (int at = 1; at < period; ++at)
        within += fmt::format("+gte(mod(N\\,{})\\,{})*{}", period, at, holds[size_t(at - 1)]);
    return fmt::format("{}*floor(N/{}){}", cycle, period, within);
}

nlohmann::json VideoInfo(const std::filesystem::path& movie, bool isNative)
{
    std::vector<std::string> arguments = {(BinFolder() / "solvane").string()};
    if (isNative)
        arguments.push_back("--no-fallback");
    arguments.insert(arguments.end(), {"info", movie.string()});
    return nlohmann::json::parse(ToolOutput(arguments)).at("video");
}

// Ranges that end inside a still, at its last frame, at its first, within one still, and at the
// movie's last picture, from a still's first frame and from inside one. Reference: ffmpeg's fps
// filter over the source at its r_frame_rate, and the same over the copy.
TEST_P(SlideshowTrim, CopiesExactlyTheRangesFramesOrRefusesWithTheCause)
{
    const SlideshowCase& test = GetParam();
    const std::filesystem::path movie =
        MakeMovie(mFolder / "movie.mov",
                  {.width = test.width,
                   .height = test.height,
                   .frames = test.stills,
                   .rate = test.rate,
                   .numbered = true},
                  fmt::format("-vf setpts={} -fps_mode passthrough {} -video_track_timescale {}",
                              StillStarts(test.holds), test.codec, test.timeScale));
    ASSERT_EQ(ProbeStreams(movie, "r_frame_rate").at(0), test.rate);
    ASSERT_TRUE(AreDistinct(FrameChecksums(movie, "-fps_mode passthrough")));
    // Rounded up, as a picture that ffmpeg's demuxer times a unit long is still shown.
    const std::string atTheRate = fmt::format("-vf fps={}:round=up", test.rate);
    const std::vector<std::string> frames = FrameChecksums(movie, atTheRate);
    const auto count = int(frames.size());
    std::vector<bool> roads = {false};
    if (test.isNative)
        roads.push_back(true);
    for (const bool isNative : roads) {
        const nlohmann::json source = VideoInfo(movie, isNative);
        ASSERT_EQ(source.at("frames").get<int>(), count);
        ASSERT_EQ(fmt::format("{}/{}", source.at("rate").at(0).get<int>(),
                              source.at("rate").at(1).get<int>()),
                  test.rate);
    }
    // Where each still begins among ffmpeg's frames.
    std::vector<int> starts = {0};
    for (int at = 1; at < count; ++at) {
        if (frames[size_t(at)] != frames[size_t(at - 1)])
            starts.push_back(at);
    }
    const auto stills = size_t(test.stills);
    ASSERT_EQ(starts.size(), stills);
    const auto lengthOf = [&](size_t still) {
        return (still + 1 < starts.size() ? starts[still + 1] : count) - starts[still];
    };
    struct Range
    {
        int start;
        int length;
    };
    std::vector<Range> ranges;
    for (size_t still = std::max<size_t>(2, std::min<size_t>(8, stills - 4));
         still < std::min<size_t>(12, stills - 1); ++still) {
        const int first = starts[still];
        const int before = starts[still - 2];
        ranges.push_back({before, first + 2 - before});                       // two frames in
        ranges.push_back({before + 1, first + lengthOf(still) - before - 1}); // to its last
        ranges.push_back({before, first + 1 - before});                       // to its first
        ranges.push_back({first + 1, lengthOf(still) - 1});                   // within it
    }
    ranges.push_back({starts[stills - 3], count - starts[stills - 3]});
    ranges.push_back({starts[stills - 2] + 1, count - starts[stills - 2] - 1});
    // Encoders with B frames give a few stills composition offsets without reordering them: the
    // range's last still is then shown for as long as it is held, and every range is copied.
    const std::vector<Packet> packets = ProbePackets(movie, "v:0");
    const bool isShownInDecodeOrder =
        std::adjacent_find(packets.begin(), packets.end(), [](const Packet& a, const Packet& b) {
            return b.pts <= a.pts;
        }) == packets.end();
    const bool mayRefuse = test.isReordered && !isShownInDecodeOrder;
    // Of a few stills, copies from the first frame; and where no picture is reordered, of one
    // frame inside a still and at its first, where the copy's few samples tell players a rate of
    // their own (a copy of reordered ones may still show its one frame for longer).
    if (stills <= size_t(kFewStills)) {
        ranges.push_back({0, std::min(count, 10)});
        ranges.push_back({0, 2});
    }
    if (stills <= size_t(kFewStills) && !mayRefuse) {
        ranges.push_back({starts[1] + 1, 1});
        ranges.push_back({starts[2], 1});
    }
    const std::filesystem::path copy = mFolder / "copy.mov";
    int copied = 0;
    for (const auto& [start, length] : ranges) {
        if (length < 1)
            continue;
        SCOPED_TRACE(fmt::format("{} frames from {}", length, start));
        const std::vector<std::string> wanted(frames.begin() + start,
                                              frames.begin() + start + length);
        // How many of the range's last frames show its last picture.
        int held = 1;
        while (held < length && wanted[size_t(length - held - 1)] == wanted.back())
            ++held;
        std::filesystem::remove(copy);
        const ToolResult result = RunTrim(movie, start, length, copy);
        const std::string refusal =
            fmt::format("no copy of its samples, without re-encoding, shows frames {} to {} "
                        "exactly as the movie does",
                        start, start + length - 1);
        // Where the range ends two or more frames into a reordered still, a refusal names the
        // frames that players would leave out; a short copy of such stills may read at another
        // rate than the source's, and is refused for that. Whatever is copied holds exactly the
        // range's frames.
        if (mayRefuse && result.exitCode != 0) {
            EXPECT_EQ(result.exitCode, 1);
            const std::string cut = refusal + ": players end reordered pictures a frame of the "
                                              "stream's rate after the last begins, and would "
                                              "leave out the range's last ";
            const size_t cutAt = result.err.find(cut);
            const bool isReadOtherwise =
                result.err.find(refusal + ": readers would count the copy's pictures at another "
                                          "rate or as other frames than the movie's (result 2)") !=
                std::string::npos;
            if (cutAt != std::string::npos) {
                const int frames = std::stoi(result.err.substr(cutAt + cut.size()));
                if (test.readsSomeCopiesSlower) {
                    EXPECT_GE(frames, 1);
                    EXPECT_LT(frames, held) << result.err;
                } else {
                    EXPECT_EQ(frames, held - 1) << result.err;
                }
            } else {
                EXPECT_TRUE(isReadOtherwise) << result.err;
            }
            EXPECT_FALSE(std::filesystem::exists(copy));
            continue;
        }
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(FrameChecksums(copy, atTheRate), wanted);
        for (const bool isNative : roads) {
            SCOPED_TRACE(isNative ? "native road" : "movie client");
            EXPECT_EQ(VideoInfo(copy, isNative).at("frames").get<int>(), length);
        }
        ++copied;
    }
    EXPECT_GT(copied, 0);
}

// A source whose edit and last sample in decode order hold its last still for frames after it,
// of which ffmpeg shows one: a range that reaches past that frame is copied, showing in ffmpeg
// what the source shows there and counted as the range's frames, while one that ends inside an
// earlier still is still refused. Reference: ffmpeg's fps filter over the source and the copy.
TEST(SlideshowTrimAtTheEnd, ARangeOverTheSourcesOwnHeldEndIsCopied)
{
    const ScratchFolder folder;
    constexpr int kFrame = 1000; // of 24 a second at 24000
    constexpr int kHeld = 4;     // frames that the edit and the last sample add
    TestMovie movie = LoadMovie(MakeMovie(
        folder / "made.mov",
        {.width = 34, .height = 18, .frames = kStills, .rate = "24/1", .numbered = true},
        fmt::format("-vf setpts={} -fps_mode passthrough {}2 -video_track_timescale 24000",
                    StillStarts({2, 3, 4, 5}), kX264)));
    TestTrack& track = movie.tracks.at(0);
    ASSERT_EQ(track.timeScale, 24000u);
    ASSERT_EQ(track.edits.size(), 1u);
    track.samples.back().duration += kHeld * kFrame;
    track.edits[0].duration += uint32_t(kHeld * kFrame * movie.timeScale / track.timeScale);
    const std::filesystem::path source = WriteMovie(folder / "source.mov", movie);
    const std::string atTheRate = "-vf fps=24/1:round=up";
    const std::vector<std::string> frames = FrameChecksums(source, atTheRate);
    const auto count = int(frames.size());
    const int ours = VideoInfo(source, false).at("frames").get<int>();
    // The reader counts frames of the still that ffmpeg does not show.
    ASSERT_GT(ours, count + 1) << "ffmpeg shows the last still for one frame";
    const std::filesystem::path copy = folder / "copy.mov";
    for (const int fromTheEnd : {1, 3, 7}) {
        const int start = count - fromTheEnd;
        SCOPED_TRACE(fmt::format("from {}", start));
        std::filesystem::remove(copy);
        const ToolResult result = RunTrim(source, start, ours - start, copy);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(FrameChecksums(copy, atTheRate),
                  std::vector<std::string>(frames.begin() + start, frames.end()));
        EXPECT_EQ(VideoInfo(copy, false).at("frames").get<int>(), ours - start);
    }
    // Two frames into the still before the last, which lasts four.
    std::filesystem::remove(copy);
    const ToolResult result = RunTrim(source, count - 7, 4, copy);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("players end reordered pictures"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(copy));
}

INSTANTIATE_TEST_SUITE_P(
    , SlideshowTrim,
    testing::Values(
        SlideshowCase{"BFrames", kX264 + "2", true, false, "24/1", 24000, {2, 3, 4, 5}},
        SlideshowCase{"BFrames", kX264 + "2", true, false, "24/1", 600, {4, 5, 6}},
        SlideshowCase{"BFrames", kX264 + "2", true, false, "25/1", 90000, {3, 6, 4}},
        SlideshowCase{"BFrames", kX264 + "3", true, false, "25/1", 1000, {3, 4}},
        SlideshowCase{"BFrames", kX264 + "2", true, false, "30000/1001", 30000, {5, 2, 7}},
        SlideshowCase{"BFrames", kX264 + "3", true, false, "30000/1001", 90000, {4, 5, 6}},
        SlideshowCase{"HevcBFrames", kX265, true, false, "25/1", 1000, {3, 6, 4}, 66, 38},
        // x264 given its own clock states no frame that the demuxer takes, and its packets have
        // no duration at all: ffmpeg ends such a copy as its last picture begins.
        SlideshowCase{"ClockedBFrames",
                      "-enc_time_base 1/24000 " + kX264 + "2",
                      true,
                      false,
                      "24/1",
                      24000,
                      {2, 3, 4, 5}},
        SlideshowCase{"ClockedBFrames",
                      "-enc_time_base 1/90000 " + kX264 + "3",
                      true,
                      false,
                      "30000/1001",
                      90000,
                      {4, 5, 6}},
        // Without composition offsets the demuxer times each sample by its own duration.
        SlideshowCase{"NoBFrames", kX264 + "0", false, false, "24/1", 24000, {2, 3, 4, 5}},
        SlideshowCase{"NoBFrames", kX264 + "0", false, false, "30000/1001", 90000, {4, 5, 6}},
        SlideshowCase{"ProRes", "-c:v prores -profile:v 0", false, true, "25/1", 600, {2, 3, 4, 5}},
        SlideshowCase{"FewBFrames",
                      kX264 + "3",
                      true,
                      false,
                      "24/1",
                      24000,
                      {2, 3, 4, 5},
                      34,
                      18,
                      kFewStills},
        SlideshowCase{"FewHevcBFrames",
                      kX265,
                      true,
                      false,
                      "30000/1001",
                      30000,
                      {2, 5, 3},
                      66,
                      38,
                      kFewStills},
        SlideshowCase{
            "FewNoBFrames", kX264 + "0", false, false, "24/1", 24000, {3, 5}, 34, 18, kFewStills},
        // Reordered, so few stills decode at each other's shown times as frames of 8 a second.
        SlideshowCase{
            "FewBFrames", kX264 + "2", true, false, "30000/1001", 90000, {3, 5}, 34, 18, 5},
        SlideshowCase{
            "FewBFrames", kX264 + "3", true, false, "30000/1001", 90000, {3, 5}, 34, 18, 5},
        SlideshowCase{"FewHevcBFrames", kX265, true, false, "30000/1001", 90000, {3, 5}, 66, 38, 5},
        // Few enough that a copy of their first stills reads at a rate of its own.
        SlideshowCase{
            "FewHevcBFrames", kX265, true, false, "30000/1001", 90000, {3, 5}, 66, 38, 6, true},
        SlideshowCase{
            "FewBFrames", kX264 + "2", true, false, "30000/1001", 90000, {3, 5}, 34, 18, 6},
        SlideshowCase{"FewBFrames", kX264 + "3", true, false, "24/1", 600, {3, 5}, 34, 18, 6},
        SlideshowCase{"FewHevcBFrames", kX265, true, false, "25/1", 1000, {2, 5, 3}, 66, 38, 9},
        SlideshowCase{
            "FewBFrames", kX264 + "2", true, false, "24000/1001", 24000, {3, 5}, 34, 18, 6},
        // Offsets on pictures that come in display order: every range is copied, its last still
        // shown for each of the range's frames.
        SlideshowCase{
            "DisplayOrderBFrames", kX264InDisplayOrder + "3", true, false, "24/1", 600, {2, 5, 3}},
        SlideshowCase{"DisplayOrderHevcBFrames",
                      kX265InDisplayOrder,
                      true,
                      false,
                      "25/1",
                      1000,
                      {3, 5},
                      66,
                      38,
                      kFewStills},
        // On thirds of the frames of 8 a second, five of which they cover for every three stills.
        SlideshowCase{"NoBFrames", kX264 + "0", false, false, "24/1", 90000, {3, 7}, 34, 18, 40},
        SlideshowCase{
            "ProRes", "-c:v prores -profile:v 0", false, true, "24/1", 600, {3, 7}, 34, 18, 40},
        SlideshowCase{"FewProRes",
                      "-c:v prores -profile:v 0",
                      false,
                      true,
                      "30000/1001",
                      90000,
                      {4, 5, 6},
                      34,
                      18,
                      7}),
    [](const auto& info) {
        std::string rate = info.param.rate;
        std::replace(rate.begin(), rate.end(), '/', '_');
        return fmt::format("{}_{}_At{}_{}", info.param.name, rate, info.param.timeScale,
                           info.index);
    });

} // namespace
