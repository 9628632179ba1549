// Edits that begin within an open GOP: after its key frame, whose leading pictures are shown before
// it and lean on the GOP before, which the demuxer then leaves out; at the key frame, skipping the
// leading pictures (HEVC's RASL pictures after a CRA); or at one of them. On both roads, at the
// time scales that writers use, the movie counts ffmpeg's pictures of the edit, and every frame,
// asked for on its own, after a jump or in any order, is ffmpeg's picture of its index.
#include "tests/support/FrameOrders.h"
#include "tests/support/ScratchTest.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

#include <algorithm>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Testing;

namespace {

constexpr int kPictures = 60;
constexpr int kShown = 11;
constexpr int kWidth = 96;
constexpr int kHeight = 64;

struct Road
{
    const char* name;
    std::string codec;                ///< ffmpeg's options, whose GOPs are 12 pictures long
    std::vector<std::string> options; ///< solvane's, which choose the road
};

const Road kH264{"H264",
                 "-c:v libx264 -bf 3 -x264-params open-gop=1:keyint=12:min-keyint=12:scenecut=0 "
                 "-pix_fmt yuv420p",
                 {}};
const Road kHevc{"HEVC",
                 "-c:v libx265 -tag:v hvc1 -x265-params "
                 "log-level=error:open-gop=1:keyint=12:min-keyint=12:scenecut=0:bframes=3 "
                 "-pix_fmt yuv420p",
                 {}};
// Long-GOP MPEG-2, whose GOPs are open unless the encoder is told otherwise, on the native road;
// an edit that begins between two frames' times is the movie client's.
const std::string kMpeg2Codec = "-c:v mpeg2video -g 12 -bf 2 -b:v 2M -vtag xdvf -pix_fmt yuv420p";
const Road kMpeg2{"Mpeg2", kMpeg2Codec, {"--no-fallback"}};
const Road kMpeg2Client{"Mpeg2Client", kMpeg2Codec, {}};

/// Where the edit begins, from the second key frame's time of display.
enum class Start
{
    /// At the last of the key frame's leading pictures, which lean on the GOP before.
    AtLeadingPicture,
    AtKeyFrame,
    OneUnitAfter,
    HalfAFrameAfter,
    ThreeFramesAfter
};
constexpr const char* kStartNames[] = {"AtLeadingPicture", "AtKeyFrame", "OneUnitAfter",
                                       "HalfAFrameAfter", "ThreeFramesAfter"};

struct EditCase
{
    const Road* road;
    std::string rate;
    uint32_t timeScale;
    Start start;
};

/// The frames asked for in that order, one at a time or with requests running ahead, as ffmpeg's
/// checksums of them.
std::vector<std::string> ServedChecksums(const std::filesystem::path& movie,
                                         const std::filesystem::path& raw, const Road& road,
                                         const std::vector<int>& order, bool oneAtATime)
{
    std::vector<std::string> arguments = {BinFolder() / "solvane"};
    arguments.insert(arguments.end(), road.options.begin(), road.options.end());
    arguments.insert(arguments.end(), {"frames", movie, "--pick",
                                       fmt::format("{}", fmt::join(order, ",")), "-o", raw});
    if (oneAtATime)
        arguments.push_back("--sync");
    const ToolResult read = RunTool(arguments);
    EXPECT_EQ(read.exitCode, 0) << read.err;
    if (read.exitCode != 0)
        return {};
    return RawFrameChecksums(raw, "yuv420p", kWidth, kHeight);
}

class OpenGopEdits : public ScratchTest<EditCase>
{};

TEST_P(OpenGopEdits, ShowFfmpegsPicturesOfTheEditInAnyOrder)
{
    const EditCase& test = GetParam();
    const std::filesystem::path made = mFolder / "made.mov";
    const std::filesystem::path movie = mFolder / "movie.mov";
    MakeMovie(made, {.width = kWidth, .height = kHeight, .frames = kPictures, .rate = test.rate},
              fmt::format("{} -video_track_timescale {}", test.road->codec, test.timeScale));

    // The edit counts in the track's own units, so that it begins and ends where it is meant to.
    TestMovie edited = LoadMovie(made);
    TestTrack& track = edited.tracks.at(0);
    ASSERT_EQ(track.mediaType, "vide");
    edited.timeScale = track.timeScale;
    std::vector<int64_t> shown;
    std::vector<int64_t> keys;
    int64_t decoded = 0;
    for (const TestSample& sample : track.samples) {
        shown.push_back(decoded + sample.compositionOffset);
        if (sample.isSync)
            keys.push_back(shown.back());
        decoded += sample.duration;
    }
    std::sort(shown.begin(), shown.end());
    std::sort(keys.begin(), keys.end());
    ASSERT_GE(keys.size(), 3u);
    const int64_t key = keys[1];
    const auto keyAt = int(std::find(shown.begin(), shown.end(), key) - shown.begin());
    // The key frame's leading pictures are shown before it: its GOP is open.
    ASSERT_LT(shown.at(size_t(keyAt) - 1), key);
    const int64_t frame = (shown.back() - shown.front()) / int64_t(shown.size() - 1);
    const int64_t mediaTime = key + (test.start == Start::AtKeyFrame        ? 0
                                     : test.start == Start::OneUnitAfter    ? 1
                                     : test.start == Start::HalfAFrameAfter ? frame / 2
                                                                            : 0);
    const int64_t begin = test.start == Start::ThreeFramesAfter   ? shown.at(size_t(keyAt) + 3)
                          : test.start == Start::AtLeadingPicture ? shown.at(size_t(keyAt) - 1)
                                                                  : mediaTime;
    const auto first = size_t(std::lower_bound(shown.begin(), shown.end(), begin) - shown.begin());
    track.edits = {{uint32_t(shown.at(first + kShown) - begin), int32_t(begin)}};
    WriteMovie(movie, edited);

    const std::vector<std::string> expected = FrameChecksums(movie);
    ASSERT_EQ(expected.size(), size_t(kShown));
    std::vector<std::string> info = {BinFolder() / "solvane"};
    info.insert(info.end(), test.road->options.begin(), test.road->options.end());
    info.insert(info.end(), {"info", movie});
    const nlohmann::json video = nlohmann::json::parse(ToolOutput(info)).at("video");
    ASSERT_EQ(video.at("frames").get<int>(), kShown);

    const std::filesystem::path raw = mFolder / "frames.yuv";
    // A first request for any of the first frames, and jumps back to them, start the decoder at
    // the key frame that the demuxer begins with.
    const std::vector<std::vector<int>> jumps = {
        {0}, {1, 0}, {0, 5, 1}, {2, 1, 0}, {kShown - 1, 0, 1}};
    for (const std::vector<int>& order : jumps) {
        SCOPED_TRACE(fmt::format("one at a time: {}", fmt::join(order, ",")));
        std::vector<std::string> wanted;
        for (const int at : order)
            wanted.push_back(expected.at(size_t(at)));
        EXPECT_EQ(ServedChecksums(movie, raw, *test.road, order, true), wanted);
    }
    for (const auto& [name, order] : FrameOrders(kShown)) {
        SCOPED_TRACE(name);
        std::vector<std::string> wanted;
        for (const int at : order)
            wanted.push_back(expected.at(size_t(at)));
        EXPECT_EQ(ServedChecksums(movie, raw, *test.road, order, false), wanted);
    }
}

std::vector<EditCase> EditCases()
{
    // Time scales that hold the rate and those that round it, 600 among them. The native road
    // reads long-GOP MPEG-2 only where every frame lasts as long, so only at those that hold it.
    using Rates = std::vector<std::pair<std::string, uint32_t>>;
    const Rates rounding = {{"30000/1001", 600},
                            {"24", 1000},
                            {"25", 2997},
                            {"24000/1001", 24000},
                            {"60000/1001", 90000}};
    const Rates holding = {
        {"25", 600}, {"25", 1000}, {"30000/1001", 2997}, {"24000/1001", 24000}, {"50", 90000}};
    std::vector<EditCase> cases;
    for (const auto& [road, rates] :
         {std::pair{&kH264, rounding}, std::pair{&kHevc, rounding}, std::pair{&kMpeg2, holding}}) {
        for (const auto& [rate, timeScale] : rates) {
            for (const Start start :
                 {Start::AtLeadingPicture, Start::AtKeyFrame, Start::OneUnitAfter,
                  Start::HalfAFrameAfter, Start::ThreeFramesAfter}) {
                const bool isOnAFrame =
                    start != Start::OneUnitAfter && start != Start::HalfAFrameAfter;
                cases.push_back({road == &kMpeg2 && !isOnAFrame ? &kMpeg2Client : road, rate,
                                 timeScale, start});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Movies, OpenGopEdits, testing::ValuesIn(EditCases()),
                         [](const testing::TestParamInfo<EditCase>& info) {
                             std::string rate = info.param.rate;
                             std::replace(rate.begin(), rate.end(), '/', '_');
                             return fmt::format("{}_{}_At{}_{}", info.param.road->name, rate,
                                                info.param.timeScale,
                                                kStartNames[int(info.param.start)]);
                         });

} // namespace
