// Movies whose pictures change their duration within the track, once or several times: a camera
// that doubles or halves its rate, 24 frames a second followed by 30, at several time scales, with
// and without an edit, on the native road's ProRes and the movie client's H.264 with B frames and
// with pyramids of them. Each frame is ffmpeg's picture shown at its time, in any order, and no
// picture is left out. A writer that changes the samples' durations and leaves their composition
// offsets, so that the shown times order nothing, is played as ffmpeg plays it: in the decoder's
// order, each picture lasting as its sample does, without those that the edit hides.
#include "tests/support/FrameOrders.h"
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

#include <algorithm>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <numeric>

using namespace Testing;

namespace {

struct Road
{
    const char* name;
    const char* codec;   ///< ffmpeg's options
    const char* decoded; ///< ffmpeg's options that give the layout that the road serves
    std::vector<std::string> options; ///< solvane's: the road and the layout
};

const Road kNative{
    "ProRes", "-c:v prores -profile:v 0 -pix_fmt yuv422p10", "-c:v v210", {"--no-fallback"}};
const Road kClient{"H264", "-c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p", "-pix_fmt yuv420p", {}};
const Road kPyramid{"H264_Pyramid",
                    "-c:v libx264 -bf 3 -x264-params b-pyramid=normal -g 12 -pix_fmt yuv420p",
                    "-pix_fmt yuv420p",
                    {}};

/// How the durations are written.
enum class Writer
{
    /// The pictures last so in the order shown; decode times and composition offsets follow.
    Shown,
    /// The samples last so in decode order, and keep their composition offsets: the shown times
    /// then collide and order nothing.
    SamplesOnly
};

/// What the track's edit shows.
enum class Edit
{
    None,
    Whole,      ///< one edit over every picture
    FromSecond, ///< one edit that hides the first picture shown
    ShortOfEnd, ///< one edit from the first picture shown that hides the last fifth of the track
};

struct DurationCase
{
    const char* name;
    const Road* road;
    uint32_t timeScale;
    std::vector<std::pair<int, uint32_t>> runs; ///< pictures and their duration, in turn
    Writer writer = Writer::Shown;
    Edit edit = Edit::Whole;
};

std::vector<uint32_t> Durations(const DurationCase& test)
{
    std::vector<uint32_t> durations;
    for (const auto& [count, duration] : test.runs)
        durations.insert(durations.end(), size_t(count), duration);
    return durations;
}

/// Gives the track the durations, in the order shown or in decode order.
void Retime(TestTrack& track, const std::vector<uint32_t>& durations, Writer writer)
{
    std::vector<TestSample>& samples = track.samples;
    ASSERT_EQ(samples.size(), durations.size());
    if (writer == Writer::SamplesOnly) {
        for (size_t at = 0; at < samples.size(); ++at)
            samples[at].duration = durations[at];
        return;
    }
    std::vector<int64_t> decoded{0};
    for (const TestSample& sample : samples)
        decoded.push_back(decoded.back() + sample.duration);
    std::vector<size_t> order(samples.size());
    std::iota(order.begin(), order.end(), 0);
    std::ranges::stable_sort(
        order, {}, [&](size_t at) { return decoded[at] + samples[at].compositionOffset; });
    std::vector<int64_t> shown(samples.size());
    int64_t time = 0;
    for (size_t place = 0; place < order.size(); ++place) {
        shown[order[place]] = time;
        time += durations[place];
    }
    // Sample n is decoded at the time of the n-th picture shown, less the most by which any
    // picture is then shown before it is decoded.
    std::vector<int64_t> sorted = shown;
    std::ranges::sort(sorted);
    int64_t lead = 0;
    for (size_t at = 0; at < samples.size(); ++at)
        lead = std::max(lead, sorted[at] - shown[at]);
    for (size_t at = 0; at < samples.size(); ++at) {
        samples[at].duration =
            uint32_t(at + 1 < samples.size() ? sorted[at + 1] - sorted[at] : durations.back());
        samples[at].compositionOffset = int32_t(shown[at] - sorted[at] + lead);
    }
}

/// The pictures' times as ffmpeg reads the movie, in the order in which it gives them, without
/// those that the edit hides: the shown times, or the decode times where the shown ones order
/// nothing. `last` gets the place in decode order of the sample shown last.
std::vector<int64_t> PictureTimes(const std::filesystem::path& movie, Writer writer, size_t& last)
{
    std::vector<int64_t> times;
    const std::vector<Packet> packets = ProbePackets(movie, "v:0");
    for (size_t at = 0; at < packets.size(); ++at) {
        if (packets[at].isDiscarded)
            continue;
        const int64_t time = writer == Writer::Shown ? packets[at].pts : packets[at].dts;
        if (times.empty() || time > *std::ranges::max_element(times))
            last = at;
        times.push_back(time);
    }
    if (writer == Writer::Shown)
        std::ranges::sort(times);
    return times;
}

class DurationChanges : public testing::TestWithParam<DurationCase>
{
protected:
    std::vector<std::string> Solvane(std::vector<std::string> arguments) const
    {
        const Road& road = *GetParam().road;
        arguments.insert(arguments.begin(), road.options.begin(), road.options.end());
        arguments.insert(arguments.begin(), BinFolder() / "solvane");
        return arguments;
    }

    const ScratchFolder mFolder;
};

TEST_P(DurationChanges, EachFrameIsFfmpegsPictureShownAtItsTime)
{
    const DurationCase& test = GetParam();
    const std::vector<uint32_t> durations = Durations(test);
    const auto pictures = int(durations.size());
    const std::filesystem::path made = mFolder / "made.mov";
    const std::filesystem::path movie = mFolder / "movie.mov";
    MakeMovie(made, {.frames = pictures, .rate = "25"},
              fmt::format("{} -video_track_timescale {}", test.road->codec, test.timeScale));
    TestMovie written = LoadMovie(made);
    TestTrack& track = written.tracks.at(0);
    ASSERT_NO_FATAL_FAILURE(Retime(track, durations, test.writer));
    track.edits.clear();
    if (test.edit != Edit::None) {
        // From the first picture shown, or the second, to the end of the last.
        int64_t first = INT64_MAX;
        int64_t second = INT64_MAX;
        int64_t end = 0;
        int64_t decoded = 0;
        for (const TestSample& sample : track.samples) {
            const int64_t shown = decoded + sample.compositionOffset;
            second = std::min(second, std::max(first, shown));
            first = std::min(first, shown);
            end = std::max(end, shown + sample.duration);
            decoded += sample.duration;
        }
        const int64_t start = test.edit == Edit::FromSecond ? second : first;
        if (test.edit == Edit::ShortOfEnd)
            end = start + (end - start) * 4 / 5;
        const uint64_t span = uint64_t(end - start) * written.timeScale;
        track.edits.push_back({.duration = uint32_t((span + track.timeScale - 1) / track.timeScale),
                               .mediaTime = int32_t(start)});
    }
    WriteMovie(movie, written);

    const std::string decoded = DecodeVideo(movie, test.road->decoded);
    size_t last = 0;
    const std::vector<int64_t> times = PictureTimes(movie, test.writer, last);
    ASSERT_GE(times.size(), 2u);
    ASSERT_EQ(decoded.size() % times.size(), 0u);
    const size_t size = decoded.size() / times.size();
    std::vector<std::string> shown;
    for (size_t at = 0; at < times.size(); ++at)
        shown.push_back(decoded.substr(at * size, size));
    // Each picture differs from every other, so that a frame that shows another is seen.
    std::vector<std::string> distinct = shown;
    std::ranges::sort(distinct);
    ASSERT_EQ(std::ranges::adjacent_find(distinct), distinct.end());

    const auto info = nlohmann::json::parse(ToolOutput(Solvane({"info", movie})));
    const int frames = info.at("video").at("frames").get<int>();
    const auto numerator = info.at("video").at("rate").at(0).get<int64_t>();
    const auto denominator = info.at("video").at("rate").at(1).get<int64_t>();
    ASSERT_GT(numerator, 0);
    // Frame n shows the last picture that has begun less than half a frame after its time,
    // n * denominator / numerator seconds after the first picture; the last lasts as its sample
    // says, and the frames count the shown time, rounded.
    const auto scale = int64_t(track.timeScale);
    const auto pictureOf = [&](int64_t frame) {
        size_t picture = 0;
        while (picture + 1 < times.size() && 2 * (times[picture + 1] - times[0]) * numerator <
                                                 (2 * frame + 1) * denominator * scale)
            ++picture;
        return picture;
    };
    // Where the decoder's order holds, the last is the last sample that the edit shows, which
    // lasts as the track says.
    const int64_t end = times.back() - times[0] +
                        (test.writer == Writer::Shown ? int64_t(durations.back())
                                                      : int64_t(track.samples.at(last).duration));
    EXPECT_EQ(frames, (2 * end * numerator + denominator * scale) / (2 * denominator * scale))
        << numerator << "/" << denominator;

    std::vector<int> pick;
    for (const auto& [name, order] : FrameOrders(frames)) {
        if (name != "jumps")
            pick.insert(pick.end(), order.begin(), order.end());
    }
    std::vector<std::string> arguments = {
        "frames", movie, "-o", "-", "--pick", fmt::format("{}", fmt::join(pick, ","))};
    if (test.road == &kNative)
        arguments.insert(arguments.end(), {"--format", "v210"});
    const ToolResult result = RunTool(Solvane(arguments));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_EQ(result.out.size(), pick.size() * size);
    std::vector<bool> seen(shown.size());
    int wrong = 0;
    for (size_t at = 0; at < pick.size(); ++at) {
        const size_t picture = pictureOf(pick[at]);
        seen[picture] = true;
        if (result.out.compare(at * size, size, shown[picture]) != 0 && ++wrong <= 5)
            ADD_FAILURE() << "frame " << pick[at] << " is not picture " << picture << ", asked for"
                          << " as number " << at;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(std::ranges::count(seen, false), 0) << "pictures that no frame shows";
}

std::vector<DurationCase> DurationCases()
{
    // 23.976 as 90000 rounds it, then 29.97.
    std::vector<std::pair<int, uint32_t>> filmThenVideo;
    for (int group = 0; group < 15; ++group)
        filmThenVideo.insert(filmThenVideo.end(), {{3, 3754}, {1, 3753}});
    filmThenVideo.push_back({60, 3003});
    std::vector<DurationCase> cases;
    for (const Road* road : {&kNative, &kClient, &kPyramid}) {
        cases.push_back({"Halving", road, 2997, {{60, 100}, {60, 50}}});
        cases.push_back({"Doubling", road, 2997, {{60, 50}, {60, 100}}, Writer::Shown, Edit::None});
        cases.push_back({"FilmThenVideo", road, 90000, filmThenVideo});
        cases.push_back({"SeveralTimes",
                         road,
                         600,
                         {{40, 25}, {40, 20}, {40, 25}, {30, 10}},
                         Writer::Shown,
                         Edit::FromSecond});
        cases.push_back({"HalvedThenBack", road, 30000, {{40, 1001}, {40, 2002}, {40, 1001}}});
    }
    // Durations written over those of B frames, their composition offsets left.
    for (const Road* road : {&kClient, &kPyramid}) {
        for (const Edit edit : {Edit::None, Edit::Whole, Edit::FromSecond, Edit::ShortOfEnd})
            cases.push_back(
                {"SamplesOnly", road, 2997, {{60, 100}, {60, 50}}, Writer::SamplesOnly, edit});
        cases.push_back({"SamplesOnly",
                         road,
                         90000,
                         {{50, 3003}, {50, 1501}, {20, 3003}},
                         Writer::SamplesOnly,
                         Edit::FromSecond});
    }
    return cases;
}

constexpr const char* kEditNames[] = {"", "_Edit", "_EditFromSecond", "_EditShortOfEnd"};

INSTANTIATE_TEST_SUITE_P(, DurationChanges, testing::ValuesIn(DurationCases()),
                         [](const testing::TestParamInfo<DurationCase>& info) {
                             const DurationCase& test = info.param;
                             return fmt::format("{}_{}_At{}{}", test.road->name, test.name,
                                                test.timeScale, kEditNames[int(test.edit)]);
                         });

} // namespace
