// Movies at the rates that cameras and phones record, at the time scales that writers use, on both
// roads: the native reader's ProRes and the movie client's H.264 with B frames. Each counts
// ffprobe's frames at ffprobe's rate, shows ffmpeg's picture of each frame's index in any order,
// and trims a range into exactly ffmpeg's pictures of it.
#include "tests/support/FrameOrders.h"
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <numeric>
#include <random>

using namespace Testing;

namespace {

struct Road
{
    const char* name;
    std::string codec;   ///< ffmpeg's options
    std::string decoded; ///< ffmpeg's options that give the layout that the road serves
    std::string format;  ///< the layout asked for, as solvane names it
    std::vector<std::string> options; ///< solvane's, which choose the road
};

// The generator repeats its pictures at so small a size (400 frames hold 63 different ones), which
// would hide a frame that shows its neighbour: each picture's number is written in its top rows,
// two pixels to a bit, so that every frame differs from every other.
const std::string kNumbered = "-vf format=yuv444p,geq=lum='if(lt(Y,2)*lt(X,32),if(bitand(floor(N/"
                              "pow(2,floor(X/2))),1),235,16),lum(X,Y))':cb='cb(X,Y)':cr='cr(X,Y)' ";

const Road kNative{"ProRes",
                   kNumbered + "-c:v prores -profile:v 0 -pix_fmt yuv422p10",
                   "-c:v v210",
                   "v210",
                   {"--no-fallback"}};
const Road kClient{
    "H264", kNumbered + "-c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p", "-pix_fmt yuv420p", "", {}};

/// What is done to the sample table that ffmpeg writes.
enum class Retime
{
    None,
    /// Each sample begins up to `jitterPercent` of a frame from its time, as a clock that jitters
    /// puts it.
    Jitter,
    /// The pictures are shown up to `jitterPercent` of a frame from their times, and decoded at
    /// their times, as a writer whose clock jitters when it stamps the shown times alone.
    ShownJitter,
    /// The last sample lasts nothing, as some writers leave it.
    LastLastsNothing,
    /// Times rounded to a time scale of 25, coarser than the rate: pictures share times.
    RoundedTogether
};

struct RateCase
{
    const Road* road;
    std::string rate;
    uint32_t timeScale;
    int frames;
    Retime retime = Retime::None;
    int heldAt = 0; ///< about where a picture is held for two frames (HeldPicture)
    int jitterPercent = 10;
    int heldFor = 1; ///< frames beyond its own that the held picture covers (HeldPicture)
};

std::vector<RateCase> AllCases()
{
    std::vector<RateCase> cases;
    for (const Road* road : {&kNative, &kClient}) {
        for (const char* rate : {"24000/1001", "30000/1001", "60000/1001", "48000/1001", "24", "25",
                                 "30", "50", "60"}) {
            for (const uint32_t timeScale : {600, 1000, 2997, 24000, 30000, 48000, 90000})
                cases.push_back({road, rate, timeScale, 400});
        }
        // Rates of time-lapses and surveillance cameras, which the time scale rounds.
        for (const auto& [rate, timeScale] : {std::pair{"25/2", 2997u}, {"3", 1000u}})
            cases.push_back({road, rate, timeScale, 400});
        // Long enough for the rounding of each frame to add up to several frames. At 2997 every
        // sample of the first 400 lasts 125 units, and the later ones 124 now and then.
        for (const auto& [rate, timeScale] : {std::pair{"24000/1001", 90000u},
                                              {"30000/1001", 600u},
                                              {"60000/1001", 1000u},
                                              {"24000/1001", 2997u}})
            cases.push_back({road, rate, timeScale, 20000});
        for (const auto& [rate, timeScale, frames] : {std::tuple{"30", 90000u, 300},
                                                      {"24000/1001", 90000u, 400},
                                                      {"30000/1001", 600u, 400},
                                                      {"50", 1000u, 400},
                                                      {"60000/1001", 48000u, 400},
                                                      {"24000/1001", 90000u, 20000}})
            cases.push_back({road, rate, timeScale, frames, Retime::Jitter});
        // A clock that jitters by up to nearly half a frame, over short and long tracks, and by
        // a few units where a quarter frame is only a few (5 units at 600 are a quarter of 29.97's
        // frame); in H.264 the shown times alone too, the decode times even.
        for (const auto& [rate, timeScale, frames, percent] :
             {std::tuple{"30000/1001", 600u, 400, 25},
              {"30000/1001", 1000u, 400, 25},
              {"30000/1001", 600u, 400, 45},
              {"24000/1001", 90000u, 400, 45},
              {"60000/1001", 600u, 400, 40},
              {"25", 1000u, 30, 40},
              {"60000/1001", 24000u, 400, 35},
              {"24000/1001", 2997u, 20000, 40}}) {
            cases.push_back({road, rate, timeScale, frames, Retime::Jitter, 0, percent});
            if (road == &kClient && frames <= 400)
                cases.push_back({road, rate, timeScale, frames, Retime::ShownJitter, 0, percent});
        }
        for (const auto& [rate, timeScale, frames] :
             {std::tuple{"30000/1001", 90000u, 8}, {"25", 25u, 40}, {"1", 1u, 240}})
            cases.push_back({road, rate, timeScale, frames, Retime::LastLastsNothing});
        // A time scale coarser than the rate: ffmpeg's muxer rounds the times of H.264's pictures
        // together, and moves some out of order to keep decode times rising.
        cases.push_back({road, "30", 25, 240});
        cases.push_back({road, "30", 30, 240, Retime::RoundedTogether});
    }
    return cases;
}

/// Changes the sample table as `retime` says, with a fixed seed.
void RetimeMovie(const std::filesystem::path& made, const std::filesystem::path& path,
                 Retime retime, int jitterPercent = 10)
{
    TestMovie movie = LoadMovie(made);
    TestTrack& track = movie.tracks.at(0);
    ASSERT_EQ(track.mediaType, "vide");
    std::vector<TestSample>& samples = track.samples;
    if (retime == Retime::Jitter) {
        std::vector<int64_t> starts{0};
        for (const TestSample& sample : samples)
            starts.push_back(starts.back() + sample.duration);
        const auto frame = int64_t(starts.back() / int64_t(samples.size()));
        std::mt19937 random(13);
        const int64_t jitter = frame * jitterPercent / 100;
        std::uniform_int_distribution<int64_t> off(-jitter, jitter);
        for (size_t at = 1; at + 1 < starts.size(); ++at)
            starts[at] += off(random);
        for (size_t at = 0; at < samples.size(); ++at)
            samples[at].duration = uint32_t(starts[at + 1] - starts[at]);
    } else if (retime == Retime::ShownJitter) {
        // Offsets from 0 to twice the jitter, so that none is shown before it is decoded.
        int64_t total = 0;
        for (const TestSample& sample : samples)
            total += sample.duration;
        const auto frame = int64_t(total / int64_t(samples.size()));
        std::mt19937 random(13);
        std::uniform_int_distribution<int64_t> off(0, 2 * (frame * jitterPercent / 100));
        for (TestSample& sample : samples)
            sample.compositionOffset += int32_t(off(random));
    } else if (retime == Retime::LastLastsNothing) {
        samples.back().duration = 0;
    } else if (retime == Retime::RoundedTogether) {
        constexpr int64_t kCoarse = 25;
        const auto round = [&](int64_t time) {
            return (2 * time * kCoarse + track.timeScale) / (2 * track.timeScale);
        };
        std::vector<int64_t> decoded{0};
        for (const TestSample& sample : samples)
            decoded.push_back(decoded.back() + sample.duration);
        for (size_t at = 0; at < samples.size(); ++at) {
            samples[at].duration = uint32_t(round(decoded[at + 1]) - round(decoded[at]));
            samples[at].compositionOffset =
                int32_t(round(decoded[at] + samples[at].compositionOffset) - round(decoded[at]));
        }
        track.timeScale = kCoarse;
    }
    // The edits of ffmpeg's movie name the old durations; without them the track starts where
    // its first picture is shown.
    track.edits.clear();
    WriteMovie(path, movie);
}

/// A rate such as "24000/1001" or "25" as its two terms.
std::pair<int64_t, int64_t> Terms(std::string_view text)
{
    const size_t slash = text.find('/');
    int64_t numerator = 0;
    int64_t denominator = 1;
    std::from_chars(text.data(), text.data() + std::min(slash, text.size()), numerator);
    if (slash != std::string_view::npos)
        std::from_chars(text.data() + slash + 1, text.data() + text.size(), denominator);
    return {numerator, denominator};
}

/// Forward, backward and shuffled over all frames; for a long movie, forward over all of them
/// (linear play), then backward and shuffled over its last few hundred and jumps all over it.
std::vector<int> OrdersOf(int count)
{
    constexpr int kFewFrames = 400;
    const int few = std::min(count, kFewFrames);
    std::vector<int> pick;
    if (count > few) {
        pick.resize(size_t(count));
        std::iota(pick.begin(), pick.end(), 0);
    }
    for (const auto& [name, order] : FrameOrders(few)) {
        if (name == "forward" && count > few)
            continue;
        for (const int frame : order)
            pick.push_back(name == "jumps" ? frame * (count / few) : count - few + frame);
    }
    return pick;
}

class RecordedRates : public testing::TestWithParam<RateCase>
{
protected:
    /// A trim is written by the movie server on either road.
    std::vector<std::string> Solvane(std::vector<std::string> arguments, bool onRoad = true) const
    {
        const Road& road = *GetParam().road;
        if (onRoad)
            arguments.insert(arguments.begin(), road.options.begin(), road.options.end());
        arguments.insert(arguments.begin(), BinFolder() / "solvane");
        return arguments;
    }

    /// The frames asked for, in that order, in one run.
    std::string Frames(const std::filesystem::path& movie, const std::vector<int>& pick) const
    {
        std::vector<std::string> arguments = {
            "frames", movie, "-o", "-", "--pick", fmt::format("{}", fmt::join(pick, ","))};
        if (!GetParam().road->format.empty())
            arguments.insert(arguments.end(), {"--format", GetParam().road->format});
        const ToolResult result = RunTool(Solvane(arguments));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    }

    /// Each of the movie's `count` frames, asked for in the orders of OrdersOf, is the picture
    /// of its index in `expected`.
    void ExpectFramesOf(const std::string& expected, int count) const
    {
        ASSERT_EQ(expected.size() % size_t(count), 0u);
        const size_t size = expected.size() / size_t(count);
        const std::vector<int> pick = OrdersOf(count);
        const std::string frames = Frames(mMovie, pick);
        ASSERT_EQ(frames.size(), pick.size() * size);
        int wrong = 0;
        for (size_t at = 0; at < pick.size(); ++at) {
            if (frames.compare(at * size, size, expected, size_t(pick[at]) * size, size) != 0 &&
                ++wrong <= 5)
                ADD_FAILURE() << "frame " << pick[at] << ", asked for as number " << at;
        }
        EXPECT_EQ(wrong, 0);
    }

    /// ffmpeg's movie of the case, as the tests' atom writer reads it, its first track without
    /// the edits that name its old durations.
    TestMovie MadeMovie() const
    {
        const RateCase& test = GetParam();
        MakeMovie(mFolder / "made.mov",
                  {.width = 34, .height = 18, .frames = test.frames, .rate = test.rate},
                  fmt::format("{} -video_track_timescale {}", test.road->codec, test.timeScale));
        TestMovie movie = LoadMovie(mFolder / "made.mov");
        movie.tracks.at(0).edits.clear();
        return movie;
    }

    const ScratchFolder mFolder;
    const std::filesystem::path mMovie = mFolder / "movie.mov";
};

TEST_P(RecordedRates, EachFrameIsFfmpegsPictureOfItsIndexAtFfprobesRate)
{
    const RateCase& test = GetParam();
    const std::filesystem::path made = test.retime == Retime::None ? mMovie : mFolder / "made.mov";
    MakeMovie(made, {.width = 34, .height = 18, .frames = test.frames, .rate = test.rate},
              fmt::format("{} -video_track_timescale {}", test.road->codec, test.timeScale));
    if (test.retime != Retime::None) {
        ASSERT_NO_FATAL_FAILURE(RetimeMovie(made, mMovie, test.retime, test.jitterPercent));
    }
    const int pictures = std::stoi(ProbeStreams(mMovie, "nb_frames").at(0));
    ASSERT_EQ(pictures, test.frames);
    // ffprobe's rate comes from the first frames; a long movie whose rounding shows only later
    // is at the rate it was made at (ffprobe says 2997/125 at 2997).
    // Nor can it tell the rate of pictures that jitter by more than a quarter of a frame (it reads
    // 600/19 for 30000/1001 at 600 jittered by a quarter frame): they are at the rate they were
    // made at.
    const bool isMadeRate = test.frames > 400 ||
                            (test.retime == Retime::Jitter && test.jitterPercent > 10) ||
                            test.retime == Retime::ShownJitter;
    const auto [numerator, denominator] =
        isMadeRate ? Terms(test.rate) : Terms(ProbeStreams(mMovie, "r_frame_rate").at(0));

    const auto info = nlohmann::json::parse(ToolOutput(Solvane({"info", mMovie})));
    const nlohmann::json& video = info.at("video");
    EXPECT_EQ(video.at("frames").get<int>(), pictures);
    const int64_t shownNumerator = video.at("rate").at(0).get<int64_t>();
    const int64_t shownDenominator = video.at("rate").at(1).get<int64_t>();
    EXPECT_EQ(shownNumerator * denominator, numerator * shownDenominator)
        << video.at("rate") << " for " << numerator << "/" << denominator;

    ExpectFramesOf(DecodeVideo(mMovie, test.road->decoded), pictures);

    // Ranges at the start, within, and at the end: ffmpeg shows exactly their pictures, each
    // picture, also those that share a time with another (which its default drops). No copy of
    // the samples of those keeps the order that the movie shows them in: the trim is refused.
    constexpr std::string_view kEachPicture = "-fps_mode passthrough";
    const std::vector<std::string> shown = FrameChecksums(mMovie, kEachPicture);
    if (FrameChecksums(mMovie).size() != shown.size()) {
        const ToolResult refused = RunTool(
            Solvane({"trim", mMovie, "--start", "1", "--count", "4", "-o", mFolder / "trimmed.mov"},
                    false));
        EXPECT_EQ(refused.exitCode, 1) << refused.err;
        EXPECT_FALSE(std::filesystem::exists(mFolder / "trimmed.mov"));
        return;
    }
    const std::filesystem::path trimmed = mFolder / "trimmed.mov";
    for (const auto& [start, count] :
         {std::pair{0, 2},
          {1, 4},
          {pictures / 2 + 3, std::min(50, pictures - pictures / 2 - 3)},
          {pictures - 3, 3}}) {
        SCOPED_TRACE(fmt::format("{} frames from {}", count, start));
        std::filesystem::remove(trimmed);
        const ToolResult result = RunTool(Solvane({"trim", mMovie, "--start", std::to_string(start),
                                                   "--count", std::to_string(count), "-o", trimmed},
                                                  false));
        // A copy of pictures that jitter keeps their times, and a few of them may not tell their
        // rate from a neighbouring one: such a copy is refused, and leaves nothing.
        const bool isJittered = test.retime == Retime::Jitter || test.retime == Retime::ShownJitter;
        if (isJittered && result.exitCode == 1 &&
            result.err.find("cannot trim the movie") != std::string::npos) {
            EXPECT_FALSE(std::filesystem::exists(trimmed));
            continue;
        }
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(FrameChecksums(trimmed, kEachPicture),
                  std::vector<std::string>(shown.begin() + start, shown.begin() + start + count));
        const auto copy = nlohmann::json::parse(ToolOutput(Solvane({"info", trimmed})));
        EXPECT_EQ(copy.at("video").at("frames").get<int>(), count);
    }
}

constexpr const char* kRetimeNames[] = {"", "_Jittering", "_ShownJittering", "_LastLastingNothing",
                                        "_RoundedTogether"};

void PrintTo(const RateCase& c, std::ostream* stream)
{
    *stream << c.road->name << " " << c.rate << " at " << c.timeScale << ", " << c.frames << " "
            << (kRetimeNames[int(c.retime)] + (c.retime == Retime::None ? 0 : 1));
}

INSTANTIATE_TEST_SUITE_P(, RecordedRates, testing::ValuesIn(AllCases()), [](const auto& info) {
    std::string rate = info.param.rate;
    std::replace(rate.begin(), rate.end(), '/', '_');
    const bool isWide = info.param.jitterPercent != 10;
    return fmt::format("{}_{}_At{}_{}{}{}", info.param.road->name, rate, info.param.timeScale,
                       info.param.frames, kRetimeNames[int(info.param.retime)],
                       isWide ? fmt::format("_{}Percent", info.param.jitterPercent) : "");
});

// A fragmented movie has no sample table of its own: it is at the stream's own rate, and each
// frame is ffmpeg's picture of its index, in any order.
TEST(RecordedRatesOfFragments, AFragmentedMovieIsAtTheStreamsOwnRate)
{
    const ScratchFolder folder;
    const std::filesystem::path movie = folder / "fragments.mp4";
    for (const auto& [rate, timeScale] : {std::pair{"24000/1001", 90000}, {"30000/1001", 600}}) {
        SCOPED_TRACE(fmt::format("{} at {}", rate, timeScale));
        MakeMovie(movie, {.width = 34, .height = 18, .frames = 120, .rate = rate},
                  fmt::format("-c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p -video_track_timescale "
                              "{} -movflags frag_keyframe+empty_moov",
                              timeScale));
        const auto [numerator, denominator] = Terms(ProbeStreams(movie, "r_frame_rate").at(0));
        const std::string expected = DecodeVideo(movie, "-pix_fmt yuv420p");
        const size_t pictures = FrameChecksums(movie).size();
        ASSERT_EQ(pictures, 120u);
        const size_t size = expected.size() / pictures;

        const auto info = nlohmann::json::parse(
            ToolOutput({(BinFolder() / "solvane").string(), "info", movie.string()}));
        const nlohmann::json& video = info.at("video");
        EXPECT_EQ(video.at("frames").get<size_t>(), pictures);
        EXPECT_EQ(video.at("rate").at(0).get<int64_t>() * denominator,
                  numerator * video.at("rate").at(1).get<int64_t>())
            << video.at("rate");
        for (const auto& [name, order] : FrameOrders(int(pictures))) {
            const ToolResult result =
                RunTool({(BinFolder() / "solvane").string(), "frames", movie.string(), "-o", "-",
                         "--pick", fmt::format("{}", fmt::join(order, ","))});
            ASSERT_EQ(result.exitCode, 0) << result.err;
            ASSERT_EQ(result.out.size(), order.size() * size) << name;
            for (size_t at = 0; at < order.size(); ++at)
                EXPECT_TRUE(result.out.compare(at * size, size, expected, size_t(order[at]) * size,
                                               size) == 0)
                    << name << ": frame " << order[at];
        }
    }
}

// A first picture held for three frames, as cameras and editors leave it, before pictures at
// 24000/1001 that the time scale of 90000 rounds, or that a clock jitters about their times (with
// one more held among ProRes's): the rest keep their rate, and each frame shows the picture that
// ffmpeg shows nearest its time, the first three frames the first picture.
class HeldFirstPicture : public RecordedRates
{};

TEST_P(HeldFirstPicture, LeavesTheRestAtTheirRate)
{
    const RateCase& test = GetParam();
    constexpr uint32_t kHeld = 3;
    TestMovie movie = MadeMovie();
    TestTrack& track = movie.tracks.at(0);
    ASSERT_EQ(track.mediaType, "vide");
    track.samples[0].duration *= kHeld;
    int frames = test.frames + int(kHeld) - 1;
    if (test.retime == Retime::None) {
        WriteMovie(mMovie, movie);
    } else {
        // Pictures that jitter, and of those that are not reordered, one more held for two
        // frames among them where they jitter by less than a quarter of a frame.
        if (test.road == &kNative && test.jitterPercent <= 10) {
            track.samples[size_t(test.frames / 2)].duration *= 2;
            ++frames;
        }
        WriteMovie(mFolder / "held.mov", movie);
        ASSERT_NO_FATAL_FAILURE(
            RetimeMovie(mFolder / "held.mov", mMovie, test.retime, test.jitterPercent));
    }

    const auto info = nlohmann::json::parse(ToolOutput(Solvane({"info", mMovie})));
    EXPECT_EQ(info.at("video").at("frames").get<int>(), frames);
    EXPECT_EQ(info.at("video").at("rate"), nlohmann::json({24000, 1001}));
    ExpectFramesOf(
        DecodeVideo(mMovie, fmt::format("-vf fps={}:round=near {}", test.rate, test.road->decoded)),
        frames);
}

INSTANTIATE_TEST_SUITE_P(
    , HeldFirstPicture,
    testing::Values(RateCase{&kNative, "24000/1001", 90000, 400},
                    RateCase{&kClient, "24000/1001", 90000, 400},
                    RateCase{&kNative, "24000/1001", 90000, 400, Retime::Jitter},
                    RateCase{&kClient, "24000/1001", 90000, 400, Retime::Jitter},
                    RateCase{&kNative, "24000/1001", 90000, 400, Retime::Jitter, 0, 40},
                    RateCase{&kClient, "24000/1001", 90000, 400, Retime::Jitter, 0, 40}),
    [](const auto& info) {
        return std::string(info.param.road->name) + kRetimeNames[int(info.param.retime)] +
               (info.param.jitterPercent != 10 ? fmt::format("_{}Percent", info.param.jitterPercent)
                                               : "");
    });

// A first picture cut to 0.4 of a frame, as a cut at the start of a recording leaves it, before
// pictures that a clock jitters about their frames by a quarter of a frame or more: the rest keep
// their rate, frame 0 shows the first picture and frame n ffmpeg's picture n, in any order, as many
// frames as ffprobe counts pictures.
class CutFirstPicture : public RecordedRates
{};

TEST_P(CutFirstPicture, LeavesEachFrameItsOwnPicture)
{
    const RateCase& test = GetParam();
    TestMovie movie = MadeMovie();
    TestTrack& track = movie.tracks.at(0);
    ASSERT_EQ(track.mediaType, "vide");
    track.samples[0].duration = track.samples[0].duration * 2 / 5;
    WriteMovie(mFolder / "cut.mov", movie);
    ASSERT_NO_FATAL_FAILURE(
        RetimeMovie(mFolder / "cut.mov", mMovie, test.retime, test.jitterPercent));

    const int pictures = std::stoi(ProbeStreams(mMovie, "nb_frames").at(0));
    ASSERT_EQ(pictures, test.frames);
    const auto [numerator, denominator] = Terms(test.rate);
    const auto info = nlohmann::json::parse(ToolOutput(Solvane({"info", mMovie})));
    EXPECT_EQ(info.at("video").at("frames").get<int>(), pictures);
    EXPECT_EQ(info.at("video").at("rate").at(0).get<int64_t>() * denominator,
              numerator * info.at("video").at("rate").at(1).get<int64_t>())
        << info.at("video").at("rate");
    ExpectFramesOf(DecodeVideo(mMovie, test.road->decoded), pictures);
}

std::vector<RateCase> CutFirstCases()
{
    std::vector<RateCase> cases;
    for (const Road* road : {&kNative, &kClient}) {
        for (const auto& [rate, timeScale, frames, percent] :
             {std::tuple{"24000/1001", 90000u, 400, 45},
              {"30000/1001", 600u, 400, 30},
              {"25", 1000u, 60, 40},
              {"60000/1001", 2997u, 400, 35},
              {"24000/1001", 1000u, 20000, 40}})
            cases.push_back({road, rate, timeScale, frames, Retime::Jitter, 0, percent});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, CutFirstPicture, testing::ValuesIn(CutFirstCases()),
                         [](const auto& info) {
                             std::string rate = info.param.rate;
                             std::replace(rate.begin(), rate.end(), '/', '_');
                             return fmt::format("{}_{}_at_{}_{}_jittering_{}Percent",
                                                info.param.road->name, rate, info.param.timeScale,
                                                info.param.frames, info.param.jitterPercent);
                         });

// A camera that drops a frame holds the picture before it for two frames, and every later picture
// still begins within a unit of a frame of its rate: a remux that delays the pictures from one on
// by a frame, rounded down to the time scale, writes that. The track keeps its rate exactly, and
// each frame shows ffmpeg's picture nearest its time, the held one for both of its frames, early,
// midway or late in the track and over a track long enough for a rounded rate to drift by frames.
// So too where it drops three, and where its clock jitters by up to nearly half a frame besides.
// H.264 is delayed from a key frame on, before which every picture is shown.
class HeldPicture : public RecordedRates
{};

TEST_P(HeldPicture, KeepsTheRecordedRate)
{
    const RateCase& test = GetParam();
    const std::filesystem::path made = mFolder / "made.mov";
    MakeMovie(made, {.width = 34, .height = 18, .frames = test.frames, .rate = test.rate},
              fmt::format("{} -video_track_timescale {}", test.road->codec, test.timeScale));
    const std::vector<Packet> packets = ProbePackets(made, "v:0");
    size_t delayed = size_t(test.heldAt) + 1;
    while (delayed < packets.size() && !packets[delayed].isKey)
        ++delayed;
    ASSERT_LT(delayed, packets.size());
    const auto [numerator, denominator] = Terms(test.rate);
    // The held frames' duration in the filter's time base, rounded down; the copy keeps the time
    // scale.
    const std::string delay = fmt::format("if(gte(N\\,{})\\,trunc({}*{}/({}*TB))\\,0)", delayed,
                                          test.heldFor, denominator, numerator);
    const bool isJittered = test.retime == Retime::Jitter;
    const std::filesystem::path held = isJittered ? mFolder / "held.mov" : mMovie;
    Ffmpeg({"-i", made}, fmt::format("-c copy -video_track_timescale {}", test.timeScale),
           {"-bsf:v", fmt::format("setts=pts=PTS+{0}:dts=DTS+{0}", delay), held});
    if (isJittered) {
        ASSERT_NO_FATAL_FAILURE(RetimeMovie(held, mMovie, test.retime, test.jitterPercent));
    }
    const int frames = test.frames + test.heldFor;

    const auto info = nlohmann::json::parse(ToolOutput(Solvane({"info", mMovie})));
    EXPECT_EQ(info.at("video").at("frames").get<int>(), frames);
    EXPECT_EQ(info.at("video").at("rate").at(0).get<int64_t>() * denominator,
              numerator * info.at("video").at("rate").at(1).get<int64_t>())
        << info.at("video").at("rate");
    // ffmpeg's pictures, the one shown last before the delay twice; and where ffmpeg's fps filter
    // gives the frames (it leaves out the last one of H.264 at 600), the same.
    const std::string pictures = DecodeVideo(mMovie, test.road->decoded);
    ASSERT_EQ(pictures.size() % size_t(test.frames), 0u);
    const size_t size = pictures.size() / size_t(test.frames);
    std::string expected = pictures;
    for (int copy = 0; copy < test.heldFor; ++copy)
        expected.insert(delayed * size, pictures, (delayed - 1) * size, size);
    const std::string sampled =
        DecodeVideo(mMovie, fmt::format("-vf fps={}:round=near {}", test.rate, test.road->decoded));
    ASSERT_GE(sampled.size(), size_t(frames - 1) * size);
    EXPECT_EQ(sampled.compare(0, sampled.size(), expected, 0, sampled.size()), 0);
    ExpectFramesOf(expected, frames);
}

// A writer that drops a frame now and then, and stamps a near duplicate a unit after the picture
// before it (as ffmpeg's -fps_mode vfr leaves pictures whose times round onto adjacent units),
// early in the track and later: the track keeps its rate, and each frame is the picture that
// ffmpeg's fps filter shows for it, the later of the near duplicates and a picture before a gap
// for both of its frames, as many frames as the filter gives. H.264 without B frames, whose
// decode order is the shown one.
class NearDuplicatePictures : public RecordedRates
{};

TEST_P(NearDuplicatePictures, KeepTheRecordedRate)
{
    const RateCase& test = GetParam();
    const std::filesystem::path made = mFolder / "made.mov";
    const bool isClient = test.road == &kClient;
    MakeMovie(made, {.width = 34, .height = 18, .frames = test.frames, .rate = test.rate},
              fmt::format("{}{} -video_track_timescale {}", test.road->codec,
                          isClient ? " -bf 0" : "", test.timeScale));
    const auto [numerator, denominator] = Terms(test.rate);
    // Picture N is at frame N + floor(N / 37) - floor((N + 48) / 53), the time of that frame
    // rounded to the time scale, and a unit later where it shares the frame.
    const std::string frame = "(N+floor(N/37)-floor((N+48)/53))";
    const std::string time = fmt::format("round({}*{}*{}/{})+eq(mod(N+48\\,53)\\,0)*gt(N\\,0)",
                                         frame, test.timeScale, denominator, numerator);
    Ffmpeg({"-i", made}, fmt::format("-c copy -video_track_timescale {}", test.timeScale),
           {"-bsf:v", fmt::format("setts=pts={0}:dts={0}", time), mMovie});

    const std::string expected =
        DecodeVideo(mMovie, fmt::format("-vf fps={} {}", test.rate, test.road->decoded));
    const std::string pictures = DecodeVideo(mMovie, test.road->decoded);
    ASSERT_EQ(pictures.size() % size_t(test.frames), 0u);
    const size_t size = pictures.size() / size_t(test.frames);
    const int frames = int(expected.size() / size);
    const auto info = nlohmann::json::parse(ToolOutput(Solvane({"info", mMovie})));
    EXPECT_EQ(info.at("video").at("frames").get<int>(), frames);
    EXPECT_EQ(info.at("video").at("rate").at(0).get<int64_t>() * denominator,
              numerator * info.at("video").at("rate").at(1).get<int64_t>())
        << info.at("video").at("rate");
    ExpectFramesOf(expected, frames);
}

std::vector<RateCase> NearDuplicateCases()
{
    std::vector<RateCase> cases;
    for (const Road* road : {&kNative, &kClient}) {
        for (const auto& [rate, timeScale, frames] : {std::tuple{"30000/1001", 600u, 300},
                                                      {"24000/1001", 90000u, 400},
                                                      {"60000/1001", 1000u, 400},
                                                      {"25", 1000u, 30},
                                                      {"30000/1001", 600u, 20000}})
            cases.push_back({road, rate, timeScale, frames});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, NearDuplicatePictures, testing::ValuesIn(NearDuplicateCases()),
                         [](const auto& info) {
                             std::string rate = info.param.rate;
                             std::replace(rate.begin(), rate.end(), '/', '_');
                             return fmt::format("{}_{}_at_{}_{}", info.param.road->name, rate,
                                                info.param.timeScale, info.param.frames);
                         });

std::vector<RateCase> HeldCases()
{
    std::vector<RateCase> cases;
    for (const Road* road : {&kNative, &kClient}) {
        for (const auto& [rate, timeScale] : {std::pair{"24000/1001", 90000u},
                                              {"24000/1001", 600u},
                                              {"30000/1001", 1000u},
                                              {"30000/1001", 600u}}) {
            for (const int heldAt : {20, 200, 380})
                cases.push_back({road, rate, timeScale, 400, Retime::None, heldAt});
        }
        cases.push_back({road, "24000/1001", 90000u, 20000, Retime::None, 19000});
        cases.push_back({road, "30000/1001", 600u, 20000, Retime::None, 10000});
        // A clock that jitters by a quarter of a frame or more, and one picture held for one more
        // frame or three.
        for (const auto& [rate, timeScale, frames, heldAt, percent, heldFor] :
             {std::tuple{"24000/1001", 90000u, 400, 20, 45, 1},
              {"24000/1001", 90000u, 400, 200, 30, 3},
              {"30000/1001", 600u, 400, 380, 40, 1},
              {"30000/1001", 600u, 400, 20, 30, 3},
              {"25", 1000u, 60, 30, 40, 3},
              {"60000/1001", 2997u, 400, 200, 35, 1},
              {"60000/1001", 90000u, 400, 380, 45, 3},
              {"30000/1001", 1000u, 20000, 19000, 40, 3}})
            cases.push_back(
                {road, rate, timeScale, frames, Retime::Jitter, heldAt, percent, heldFor});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, HeldPicture, testing::ValuesIn(HeldCases()), [](const auto& info) {
    std::string rate = info.param.rate;
    std::replace(rate.begin(), rate.end(), '/', '_');
    const bool isJittered = info.param.retime == Retime::Jitter;
    return fmt::format("{}_{}_at_{}_{}_held_{}{}", info.param.road->name, rate,
                       info.param.timeScale, info.param.frames, info.param.heldAt,
                       isJittered ? fmt::format("_for_{}_jittering_{}Percent", info.param.heldFor,
                                                info.param.jitterPercent)
                                  : "");
});

} // namespace
