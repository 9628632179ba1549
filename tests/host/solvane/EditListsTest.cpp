// Edit lists with edits that show nothing, hold a picture, leave a gap or play at another speed, on
// the native road's ProRes and the movie client's H.264 with B frames, at several time scales. An
// edit without length shows none of its media, as ffmpeg reads it: among others the movie shows
// ffmpeg's pictures of the rest, and alone nothing at all, so that its pictures are refused rather
// than all shown. An edit at rate 0 holds one picture for its length, one at another rate shows its
// pictures slower or faster, and a gap between edits shows none: ffmpeg plays all three as media at
// normal speed, and no road shows those pictures in their place, so the pictures are refused with a
// cause.
#include "tests/support/FrameOrders.h"
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

#include <algorithm>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string_view>

using namespace Testing;

namespace {

constexpr int kPictures = 40;
constexpr int kWidth = 64;
constexpr int kHeight = 48;

struct Road
{
    const char* name;
    const char* codec;                ///< ffmpeg's options
    const char* decoded;              ///< ffmpeg's options for the layout that the road serves
    std::vector<std::string> options; ///< solvane's: the road and the layout
    size_t frameSize;                 ///< of a frame in that layout
    const char* format;               ///< solvane's name of that layout
    /// Whether the pictures expected are the unedited movie's on the same road, picked by the
    /// edits, where ffmpeg converts to the layout otherwise.
    bool isByUnedited = false;
};

const Road kNative{"ProRes",
                   "-c:v prores -profile:v 0 -pix_fmt yuv422p10",
                   "-c:v v210",
                   {"--no-fallback"},
                   size_t(kWidth + 47) / 48 * 128 * kHeight, // v210 rows are padded to 48
                   "v210"};
const Road kClient{"H264",
                   "-c:v libx264 -bf 3 -g 12 -pix_fmt yuv420p",
                   "-pix_fmt yuv420p",
                   {},
                   size_t(kWidth) * kHeight * 3 / 2,
                   "yv12"};
// ProRes on the movie client, which serves it as BGRA only.
const Road kProResClient{"ProResClient",
                         kNative.codec,
                         "",
                         {"--set", "QT.EnableDirectProResDecode=0"},
                         size_t(kWidth) * kHeight * 4,
                         "bgra",
                         true};

/// An edit in frames of the rate: its length, the picture it starts at (-1 for a gap), its rate.
struct FrameEdit
{
    int frames;
    int first;
    int32_t rate = 0x10000;
};

struct EditListCase
{
    const char* name;
    std::vector<FrameEdit> edits;
    /// Whether every edit that shows media does so at normal speed, so that ffmpeg's pictures
    /// are the movie's; otherwise the pictures are refused.
    bool isFfmpegs = true;
};

const EditListCase kCases[] = {
    {"LoneEmptyLength", {{0, 0}}},
    {"LoneEmptyLengthInside", {{0, 12}}},
    {"EmptyLengthsOnly", {{0, 3}, {0, 20}}},
    {"EmptyLengthsAfter", {{20, 10}, {0, 5}, {0, 30}}},
    {"EmptyLengthsBetween", {{10, 0}, {0, 5}, {10, 20}, {0, 30}}},
    {"EmptyLengthAfterGap", {{4, -1}, {0, 8}, {12, 8}}},
    // The demuxer lists the samples of an empty first edit as hidden packets of one decode time,
    // copies of those that the next edit shows.
    {"EmptyLengthFirst", {{0, 0}, {40, 0}}},
    {"EmptyLengthFirstThenInside", {{0, 0}, {30, 6}}},
    {"EmptyLengthFirstInside", {{0, 5}, {20, 2}, {10, 25}}},
    {"LoneDwell", {{10, 15, 0}}, false},
    {"DwellAmongOthers", {{10, 0}, {10, 15, 0}, {10, 30}}, false},
    // A gap between edits shows nothing of the track, which ffmpeg plays as media from its start,
    // and the next edit's pictures before their time.
    {"GapBetween", {{10, 0}, {5, -1}, {10, 20}}, false},
    {"GapBetweenAfterEmptyLength", {{0, 3}, {10, 0}, {0, 5}, {3, -1}, {10, 20}}, false},
    // A gap at the end, in which ffmpeg shows the media's first pictures again.
    {"GapAtEnd", {{30, 0}, {10, -1}}, false},
    {"GapAtEndAfterEdits", {{10, 0}, {10, 20}, {0, 5}, {6, -1}}, false},
    // Slow and fast edits, which ffmpeg plays at normal speed.
    {"SlowAmongOthers", {{10, 0}, {12, 15, 0x4000}, {10, 30}}, false},
    {"LoneFast", {{10, 5, 0x20000}}, false},
};

struct Scale
{
    const char* rate;
    uint32_t timeScale; ///< of the movie and the track
    uint32_t frame;     ///< in its units
};

const Scale kScales[] = {
    {"25", 600, 24}, {"25", 1000, 40}, {"24000/1001", 24000, 1001}, {"25", 90000, 3600}};

using Param = std::tuple<const Road*, Scale, EditListCase>;

class EditLists : public testing::TestWithParam<Param>
{
protected:
    std::vector<std::string> Solvane(std::vector<std::string> arguments) const
    {
        const Road& road = *std::get<0>(GetParam());
        arguments.insert(arguments.begin(), road.options.begin(), road.options.end());
        arguments.insert(arguments.begin(), BinFolder() / "solvane");
        return arguments;
    }

    const ScratchFolder mFolder;
};

TEST_P(EditLists, ShowFfmpegsPicturesOrRefuseThem)
{
    const auto& [road, scale, test] = GetParam();
    const std::filesystem::path made = mFolder / "made.mov";
    const std::filesystem::path movie = mFolder / "movie.mov";
    MakeMovie(made, {.width = kWidth, .height = kHeight, .frames = kPictures, .rate = scale.rate},
              fmt::format("{} -video_track_timescale {}", road->codec, scale.timeScale));
    TestMovie edited = LoadMovie(made);
    TestTrack& track = edited.tracks.at(0);
    ASSERT_EQ(track.timeScale, scale.timeScale);
    edited.timeScale = scale.timeScale;
    const std::vector<int64_t> shown = ShownTimes(track);
    ASSERT_EQ(shown.size(), size_t(kPictures));
    track.edits.clear();
    for (const FrameEdit& edit : test.edits)
        track.edits.push_back({uint32_t(edit.frames) * scale.frame,
                               edit.first < 0 ? -1 : int32_t(shown.at(size_t(edit.first))),
                               edit.rate});
    WriteMovie(movie, edited);
    // The native road ends the track with its one edit of media, as the movie shows it, where
    // ffmpeg shows the media's first pictures in a gap after it: the pictures expected are
    // ffmpeg's of the movie without that gap.
    const bool isEndShown = road == &kNative && test.edits.back().first < 0 &&
                            std::ranges::count_if(test.edits, [](const FrameEdit& edit) {
                                return edit.frames > 0 && edit.first >= 0;
                            }) == 1;
    if (isEndShown) {
        while (track.edits.back().mediaTime < 0)
            track.edits.pop_back();
        WriteMovie(mFolder / "shown.mov", edited);
    }

    std::string decoded;
    if (isEndShown) {
        decoded = DecodeVideo(mFolder / "shown.mov", road->decoded);
    } else if (road->isByUnedited) {
        const ToolResult whole =
            RunTool(Solvane({"frames", made, "-o", "-", "--format", road->format}));
        ASSERT_EQ(whole.exitCode, 0) << whole.err;
        ASSERT_EQ(whole.out.size(), size_t(kPictures) * road->frameSize);
        for (const FrameEdit& edit : test.edits)
            decoded += whole.out.substr(size_t(edit.first) * road->frameSize,
                                        size_t(edit.frames) * road->frameSize);
    } else {
        decoded = DecodeVideo(movie, road->decoded);
    }
    ASSERT_EQ(decoded.size() % road->frameSize, 0u);
    const size_t pictures = decoded.size() / road->frameSize;
    const ToolResult info = RunTool(Solvane({"info", movie}));
    const ToolResult frames =
        RunTool(Solvane({"frames", movie, "-o", "-", "--format", road->format}));
    if ((!test.isFfmpegs && !isEndShown) || pictures == 0) {
        // Where ffmpeg shows none, or shows others than the movie, nothing is shown instead.
        EXPECT_NE(info.exitCode, 0) << info.out;
        EXPECT_NE(frames.exitCode, 0) << frames.out.size() / road->frameSize << " frames";
        EXPECT_TRUE(frames.out.empty());
        // Without sound the movie has nothing to serve: its codec is served elsewhere.
        EXPECT_NE(info.err.find("(result 32)"), std::string::npos) << info.err;
        EXPECT_NE(frames.err.find("(result 32)"), std::string::npos) << frames.err;
        return;
    }
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(nlohmann::json::parse(info.out).at("video").at("frames").get<size_t>(), pictures);
    ASSERT_EQ(frames.exitCode, 0) << frames.err;
    ASSERT_EQ(frames.out.size(), decoded.size());
    int wrong = 0;
    for (size_t at = 0; at < pictures; ++at) {
        if (frames.out.compare(at * road->frameSize, road->frameSize, decoded, at * road->frameSize,
                               road->frameSize) != 0 &&
            ++wrong <= 5)
            ADD_FAILURE() << "frame " << at << " is not ffmpeg's";
    }
    // Asked for in any order, each frame is still ffmpeg's picture of its index.
    for (const auto& [name, order] : FrameOrders(int(pictures))) {
        SCOPED_TRACE(name);
        const ToolResult picked =
            RunTool(Solvane({"frames", movie, "--pick", fmt::format("{}", fmt::join(order, ",")),
                             "-o", "-", "--format", road->format}));
        ASSERT_EQ(picked.exitCode, 0) << picked.err;
        ASSERT_EQ(picked.out.size(), order.size() * road->frameSize);
        wrong = 0;
        for (size_t at = 0; at < order.size(); ++at) {
            if (picked.out.compare(at * road->frameSize, road->frameSize, decoded,
                                   size_t(order[at]) * road->frameSize, road->frameSize) != 0 &&
                ++wrong <= 5)
                ADD_FAILURE() << "frame " << order[at] << " is not ffmpeg's";
        }
    }
}

std::vector<Param> EditListCases()
{
    std::vector<Param> cases;
    for (const Road* road : {&kNative, &kClient, &kProResClient}) {
        for (const Scale& scale : kScales) {
            for (const EditListCase& test : kCases) {
                // The native road shows one edit of media and nothing else; the client the rest.
                const auto lasting = std::ranges::count_if(
                    test.edits, [](const FrameEdit& edit) { return edit.frames > 0; });
                // ProRes on the client only where the edits show media, without gaps.
                const bool isPicked = std::string_view(test.name).starts_with("EmptyLengthFirst");
                if ((road == &kClient || (road == &kNative && (lasting <= 1 || !test.isFfmpegs)) ||
                     (road == &kProResClient && isPicked)))
                    cases.emplace_back(road, scale, test);
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, EditLists, testing::ValuesIn(EditListCases()),
                         [](const testing::TestParamInfo<Param>& info) {
                             return fmt::format("{}_At{}_{}", std::get<0>(info.param)->name,
                                                std::get<1>(info.param).timeScale,
                                                std::get<2>(info.param).name);
                         });

} // namespace

namespace {

// A movie whose pictures its edits cannot show keeps its sound, of the movie's length, gaps
// among the pictures included: the pictures alone are refused, and trims with a cause.
TEST(EditListsWithSound, RefusedPicturesLeaveTheSound)
{
    const std::vector<std::pair<const char*, std::vector<FrameEdit>>> lists = {
        {"Held", {{10, 15, 0}}},
        {"GapBetween", {{6, 0}, {4, -1}, {8, 20}}},
        {"GapAtEnd", {{14, 0}, {4, -1}}},
        {"Slow", {{6, 0}, {8, 10, 0x4000}}},
        {"SlowFromTheStart", {{8, 0, 0x8000}}},
    };
    const ScratchFolder folder;
    for (const Scale& scale : kScales) {
        const std::filesystem::path made = folder / "made.mov";
        MakeMovie(made,
                  {.width = kWidth, .height = kHeight, .frames = kPictures, .rate = scale.rate},
                  fmt::format("{} {} -c:a pcm_s16le -video_track_timescale {}",
                              SoundInput(1, 48000, 0.8), kClient.codec, scale.timeScale));
        for (const auto& [name, edits] : lists) {
            SCOPED_TRACE(fmt::format("{} at {}", name, scale.timeScale));
            const std::filesystem::path movie = folder / "movie.mov";
            TestMovie edited = LoadMovie(made);
            TestTrack& track = edited.tracks.at(0);
            ASSERT_EQ(track.mediaType, "vide");
            const std::vector<int64_t> shown = ShownTimes(track);
            track.edits.clear();
            // Each edit's length in the movie's time scale, to the nearest unit; the pictures
            // last until the end of the last edit of media, a gap after it shows none.
            int64_t length = 0;
            int64_t shownLength = 0;
            for (const FrameEdit& edit : edits) {
                const auto units = uint32_t(
                    (int64_t{edit.frames} * scale.frame * edited.timeScale * 2 + scale.timeScale) /
                    (2 * scale.timeScale));
                track.edits.push_back({units,
                                       edit.first < 0 ? -1 : int32_t(shown.at(size_t(edit.first))),
                                       edit.rate});
                length += units;
                shownLength = edit.first < 0 ? shownLength : length;
            }
            WriteMovie(movie, edited);

            const ToolResult info = RunTool({BinFolder() / "solvane", "info", movie});
            ASSERT_EQ(info.exitCode, 0) << info.err;
            const nlohmann::json described = nlohmann::json::parse(info.out);
            EXPECT_TRUE(described.at("video_refused").get<bool>());
            ASSERT_EQ(described.at("audio").size(), 1u);
            // The sound lasts as long as the movie's pictures, gaps among them included, to the
            // sample.
            EXPECT_EQ(described.at("audio").at(0).at("samples").get<int64_t>(),
                      shownLength * 48000 / edited.timeScale);
            const ToolResult frames =
                RunTool({BinFolder() / "solvane", "frames", movie, "-o", "-", "--format", "yv12"});
            EXPECT_NE(frames.exitCode, 0);
            EXPECT_TRUE(frames.out.empty());
            // Refused as a range that no copy shows, not as one that the movie lacks, nor as a
            // movie that no longer opens: small ranges too, whose copy the server writes.
            for (const auto& [start, count] : {std::pair{2000, 4000}, {0, 1}, {0, 5}, {100, 3}}) {
                const ToolResult trim = RunTool({BinFolder() / "solvane", "trim", movie, "--start",
                                                 std::to_string(start), "--count",
                                                 std::to_string(count), "-o", folder / "trim.mov"});
                EXPECT_EQ(trim.exitCode, 1) << trim.err;
                EXPECT_NE(trim.err.find(fmt::format("no copy of its samples, without re-encoding, "
                                                    "shows sample frames {} to {} exactly",
                                                    start, start + count - 1)),
                          std::string::npos)
                    << trim.err;
                EXPECT_FALSE(std::filesystem::exists(folder / "trim.mov"));
            }
        }
    }
}

} // namespace
