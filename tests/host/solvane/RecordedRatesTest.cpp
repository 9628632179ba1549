// Movies at the rates that cameras and phones record, at the time scales that writers use, on both
// roads: the native reader's ProRes and the movie client's H.264 with B frames. Each counts
// ffprobe's frames at ffprobe's rate, shows ffmpeg's picture of each frame's index in any order,
// and trims a range into exactly ffmpeg's pictures of it.
#include "tests/support/FrameOrders.h"
#include "tests/support/ScratchTest.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

#include <algorithm>
#include <charconv>
#include <fmt/args.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <numeric>
#include <random>
#include <set>
#include <sstream>

using namespace Testing;

namespace {

struct Road
{
    const char* name;
    std::string codec;   ///< ffmpeg's options
    std::string decoded; ///< ffmpeg's options that give the layout that the road serves
    std::string format;  ///< the layout asked for, as solvane names it
    std::vector<std::string> options; ///< solvane's, which choose the road
    /// The codec that a native reader names, where the movie must open on it although the movie
    /// client may read the copies of its trims.
    std::string nativeCodec = {};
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

// Without B frames, and with pyramids of them.
const Road kClientWithoutBFrames{"H264_NoB",
                                 kNumbered + "-c:v libx264 -bf 0 -g 12 -pix_fmt yuv420p",
                                 "-pix_fmt yuv420p",
                                 "",
                                 {}};
const Road kClientPyramid{
    "H264_Pyramid",
    kNumbered + "-c:v libx264 -bf 3 -x264-params b-pyramid=normal -g 12 -pix_fmt yuv420p",
    "-pix_fmt yuv420p",
    "",
    {}};

// Long-GOP MPEG-2 with B frames, which the native reader decodes by the GOP, its trims' copies
// too: each of their samples lasts a frame, the last one as well.
const Road kNativeMpeg2{"Mpeg2",
                        kNumbered +
                            "-c:v mpeg2video -q:v 3 -g 12 -bf 2 -pix_fmt yuv422p -tag:v xd5d",
                        "-pix_fmt yuyv422",
                        "",
                        {},
                        "MPEG"};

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
    RoundedTogether,
    /// A clock that mostly keeps time: each sample begins within a few hundredths of a frame of
    /// its time, but one in 37 a third of a frame late and one in 41 a third early.
    Outliers,
    /// A clock whose jitter is the sum of three (bell-shaped), each up to `jitterPercent` of a
    /// frame / 3 either way, so that few samples lie near the ends of its spread.
    Bell,
    /// The picture shown 14th, the second after a key frame at 12, moved a frame early to
    /// `jitterPercent` units after the one before, as a remux leaves it: two pictures in one
    /// frame, none in the next.
    Crowded,
    /// One picture in 19, the 7th, 26th ..., shown half a frame early, as a phone writes one that
    /// came early: the one before it lasts half a frame, and it a frame and a half.
    HalfLength,
    /// Copied by ffmpeg's muxer, which ends a track of reordered pictures, and its edit, a unit
    /// after its last picture begins.
    Remuxed
};

/// Each retiming as a case's name tells it.
constexpr const char* kRetimeNames[] = {"",
                                        "_Jittering",
                                        "_ShownJittering",
                                        "_LastLastingNothing",
                                        "_RoundedTogether",
                                        "_WithOutliers",
                                        "_BellJittering",
                                        "_Crowded",
                                        "_HalfLength",
                                        "_Remuxed"};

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
    uint32_t movieTimeScale = 0; ///< in which an edit's duration is counted (EndWithinPicture)
    int endTenths = 0;           ///< tenths of a frame into the last picture that an edit shows
    /// The frame at which still N begins, as an expression of ffmpeg's in N (Slideshow).
    const char* stills = "5*N+mod(N*N\\,3)";
    int jitterOver = 12; ///< the clock jitters by up to a frame over this (HeldJitteringPicture)
    /// Where not 0, the clock jitters by up to this many units instead (HeldJitteringPicture).
    int jitterUnits = 0;
    int heldAgainAt = 0; ///< a second packet after which pictures are held (HeldJitteringPicture)
    int cutTenths = 4;   ///< tenths of a frame that the first picture lasts (CutFirstPicture)
    /// Where not 0, units of the time scale by which the first picture is cut short instead.
    int cutUnits = 0;
    /// Tenths of a frame by which the edit ends before the media does (CutFirstPictureTrim).
    int shortTenths = 0;
    /// Frames beyond its own that the last sample in decode order lasts, the edit with it
    /// (CutFirstPictureTrim).
    int heldLast = 0;
    int endShort = 0;    ///< frames before the media's end at which the edit ends
    int firstLonger = 0; ///< tenths of a frame that the first picture lasts beyond its own
};

/// Names each case of an instantiation after `pattern`, in which {road}, {rate} (with '_' for the
/// '/' that a name cannot hold) and {timeScale} stand for any case's own; those of RateCase give
/// {frames}, {percent}, {retime}, {wide} (the percent where it is not the usual 10, or a crowded
/// picture's units), {held} (the picture held, where one is), {heldJittering} (how long it is
/// held and how much the clock jitters, where it does), {heldFor} and {over} (the frame over which
/// it jitters); a trim's cases give {jitter}, and
/// {offFrames} and {edit} where they are off their frames.
auto NamedBy(std::string pattern)
{
    return [pattern = std::move(pattern)](const auto& info) {
        const auto& param = info.param;
        std::string rate = param.rate;
        std::replace(rate.begin(), rate.end(), '/', '_');
        fmt::dynamic_format_arg_store<fmt::format_context> fields;
        fields.push_back(fmt::arg("road", param.road->name));
        fields.push_back(fmt::arg("rate", rate));
        fields.push_back(fmt::arg("timeScale", param.timeScale));
        if constexpr (requires { param.retime; }) {
            const bool isWide = param.jitterPercent != 10;
            fields.push_back(fmt::arg("frames", param.frames));
            fields.push_back(fmt::arg("percent", param.jitterPercent));
            fields.push_back(fmt::arg("retime", kRetimeNames[int(param.retime)]));
            fields.push_back(
                fmt::arg("wide", !isWide ? std::string()
                                 : param.retime == Retime::Crowded
                                     ? fmt::format("_{}Units", param.jitterPercent)
                                     : fmt::format("_{}Percent", param.jitterPercent)));
            fields.push_back(
                fmt::arg("held", param.heldAt > 0 ? fmt::format("_held_{}", param.heldAt) : ""));
            fields.push_back(fmt::arg("heldFor", param.heldFor));
            fields.push_back(fmt::arg("over", param.jitterOver));
            fields.push_back(fmt::arg("units", param.jitterUnits));
            fields.push_back(fmt::arg("again", param.heldAgainAt));
            fields.push_back(
                fmt::arg("heldJittering", param.retime == Retime::Jitter
                                              ? fmt::format("_for_{}_jittering_{}Percent",
                                                            param.heldFor, param.jitterPercent)
                                              : ""));
        } else {
            fields.push_back(fmt::arg("jitter", param.jitter));
        }
        if constexpr (requires { param.gapAt; }) {
            fields.push_back(fmt::arg("offFrames", param.jitter > 0
                                                       ? fmt::format("Jitter{}", param.jitter)
                                                       : std::string("SharedAt25")));
            fields.push_back(fmt::arg("edit", param.gapAt     ? "_Gap"
                                              : param.hasEdit ? "_Edit"
                                              : param.heldAt  ? "_Held"
                                                              : ""));
        }
        return fmt::vformat(pattern, fields);
    };
}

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
              {"30000/1001", 90000u, 20, 40},
              {"50", 600u, 12, 30},
              {"60000/1001", 24000u, 400, 35},
              {"24000/1001", 2997u, 20000, 40}}) {
            cases.push_back({road, rate, timeScale, frames, Retime::Jitter, 0, percent});
            if (road == &kClient && frames <= 400)
                cases.push_back({road, rate, timeScale, frames, Retime::ShownJitter, 0, percent});
        }
        // Longer tracks of reordered pictures whose shown times alone jitter, by up to 0.4 of a
        // frame: their evenly spaced decode times tell the rate from its NTSC or whole twin,
        // which the shown times of so few pictures fit as well.
        for (const auto& [rate, timeScale, frames, percent] :
             {std::tuple{"24000/1001", 24000u, 14, 40},
              {"24000/1001", 90000u, 30, 20},
              {"24", 1000u, 40, 20},
              {"24", 600u, 20, 40},
              {"30000/1001", 24000u, 20, 40},
              {"30", 1000u, 14, 20},
              {"60000/1001", 90000u, 40, 40},
              {"60", 24000u, 30, 20}}) {
            if (road == &kClient)
                cases.push_back({road, rate, timeScale, frames, Retime::ShownJitter, 0, percent});
        }
        for (const auto& [rate, timeScale, frames] :
             {std::tuple{"30000/1001", 90000u, 8}, {"25", 25u, 40}, {"1", 1u, 240}})
            cases.push_back({road, rate, timeScale, frames, Retime::LastLastsNothing});
        // A few pictures of 240 a second, whose frames of 2.5 units at 600 the time scale rounds
        // to 3, 2, 3, 2 units.
        cases.push_back({road, "240", 600u, 8});
        // Short tracks whose mean duration lies nearer the whole rate above theirs; H.264's first
        // decode times are the muxer's, extrapolated before its first picture.
        for (const int frames : {30, 40}) {
            if (road == &kClient)
                cases.push_back({road, "60000/1001", 1000u, frames});
        }
        // A time scale coarser than the rate: ffmpeg's muxer rounds the times of H.264's pictures
        // together, and moves some out of order to keep decode times rising.
        cases.push_back({road, "30", 25, 240});
        cases.push_back({road, "30", 30, 240, Retime::RoundedTogether});
        // Coarser than the rate, but each picture at a time of its own, one or two units after
        // the one before: frame n is picture n at the rate made at, none held.
        for (const auto& [rate, timeScale] :
             {std::pair{"24", 30u}, {"24", 25u}, {"25", 30u}, {"24000/1001", 30u}, {"30", 30u}})
            cases.push_back({road, rate, timeScale, 240});
        if (road == &kClient)
            cases.push_back({&kClientWithoutBFrames, "24", 30, 240});
        // A frame of a unit and a half, 1, 2, 1, 2 units, which ffprobe reads at 90, and others
        // of more than a unit and less than two.
        if (road == &kNative)
            cases.push_back({road, "60", 90, 240});
        for (const auto& [rate, timeScale] : {std::pair{"30", 45u},
                                              {"25", 48u},
                                              {"50", 75u},
                                              {"50", 60u},
                                              {"30", 48u},
                                              {"25", 40u}})
            cases.push_back({road, rate, timeScale, 240});
        // A clock that mostly keeps time but puts a few pictures a third of a frame off, and one
        // whose jitter is bell-shaped, reaching 45% of a frame.
        for (const auto& [rate, timeScale] :
             {std::pair{"30000/1001", 90000u}, {"30000/1001", 1000u}, {"30000/1001", 600u}}) {
            cases.push_back({road, rate, timeScale, 400, Retime::Outliers});
            cases.push_back({road, rate, timeScale, 400, Retime::Bell, 0, 45});
        }
        cases.push_back({road, "24000/1001", 90000u, 20000, Retime::Outliers});
        // Two pictures a unit or two apart after a key frame, and none in the next frame.
        for (const auto& [rate, timeScale, units] : {std::tuple{"24", 600u, 1},
                                                     {"30000/1001", 24000u, 1},
                                                     {"25", 1000u, 2},
                                                     {"30", 90000u, 1}})
            cases.push_back({road, rate, timeScale, 400, Retime::Crowded, 0, units});
        // A phone's pictures, one in 19 half a frame early, where a time scale of 600 rounds the
        // NTSC frames to 20 or 21 units, and at finer ones.
        for (const auto& [rate, timeScale] : {std::pair{"30000/1001", 600u},
                                              {"60000/1001", 600u},
                                              {"30", 600u},
                                              {"30000/1001", 1000u},
                                              {"60000/1001", 90000u}})
            cases.push_back({road, rate, timeScale, 400, Retime::HalfLength});
        // The same across rates, time scales and lengths.
        for (const auto& [rate, timeScale, frames, retime] :
             {std::tuple{"24000/1001", 1000u, 400, Retime::Outliers},
              {"24000/1001", 30000u, 2400, Retime::Bell},
              {"60000/1001", 90000u, 400, Retime::Outliers},
              {"60000/1001", 1000u, 2400, Retime::Bell},
              {"25", 30000u, 120, Retime::Outliers},
              {"25", 600u, 400, Retime::Bell},
              {"30", 90000u, 2400, Retime::Outliers},
              {"30", 1000u, 120, Retime::Bell}})
            cases.push_back(
                {road, rate, timeScale, frames, retime, 0, retime == Retime::Bell ? 45 : 10});
    }
    return cases;
}

/// The samples' shown times, by their composition offsets, and the samples in the order shown.
std::pair<std::vector<int64_t>, std::vector<size_t>>
ShownOrder(const std::vector<TestSample>& samples)
{
    std::vector<int64_t> shownAt;
    int64_t decodedAt = 0;
    for (const TestSample& sample : samples) {
        shownAt.push_back(decodedAt + sample.compositionOffset);
        decodedAt += sample.duration;
    }
    std::vector<size_t> shown(samples.size());
    std::iota(shown.begin(), shown.end(), size_t{0});
    std::ranges::sort(shown, [&](size_t a, size_t b) { return shownAt[a] < shownAt[b]; });
    return {std::move(shownAt), std::move(shown)};
}

/// The samples' shown times in the order shown, and where the last one decoded ends.
std::pair<std::vector<int64_t>, int64_t> SortedShownTimes(const std::vector<TestSample>& samples)
{
    std::vector<int64_t> shown = ShownOrder(samples).first;
    std::ranges::sort(shown);
    const int64_t end = shown.empty() ? 0 : shown.back() + int64_t(samples.back().duration);
    return {std::move(shown), end};
}

/// An edit that shows `track` from `from` to `to`, in its own units.
TestEdit EditOver(const TestMovie& movie, const TestTrack& track, int64_t from, int64_t to)
{
    return TestEdit{uint32_t((to - from) * movie.timeScale / track.timeScale), int32_t(from)};
}

/// Two edits that show `track` from its first picture to the one at `seam` in shown order and
/// from three after that to its end, leaving out the pictures between.
std::vector<TestEdit> EditsAroundAGap(const TestMovie& movie, const TestTrack& track, size_t seam)
{
    const auto [shown, end] = SortedShownTimes(track.samples);
    return {EditOver(movie, track, shown.front(), shown.at(seam)),
            EditOver(movie, track, shown.at(seam + 3), end)};
}

/// Makes `count` samples in a row from `first` last nothing, the next one for all of them.
void LastNothing(std::vector<TestSample>& samples, size_t first, size_t count)
{
    const size_t next = first + count;
    ASSERT_LT(next, samples.size());
    for (size_t at = first; at < next; ++at) {
        samples[next].duration += samples[at].duration;
        samples[at].duration = 0;
    }
}

/// Shows the picture at `place` in the order shown `early` units earlier, the decode times
/// staying: by its composition offset where the samples have offsets, else by the duration of
/// the sample before, which then lasts only as long.
void ShowEarlier(std::vector<TestSample>& samples, const std::vector<size_t>& shown, size_t place,
                 int64_t early)
{
    if (std::ranges::all_of(
            samples, [](const TestSample& sample) { return sample.compositionOffset == 0; })) {
        samples[place - 1].duration -= uint32_t(early);
        samples[place].duration += uint32_t(early);
    } else {
        ASSERT_GE(samples[shown[place]].compositionOffset, early);
        samples[shown[place]].compositionOffset -= int32_t(early);
    }
}

/// Changes the sample table as `retime` says, with a fixed seed.
void RetimeMovie(const std::filesystem::path& made, const std::filesystem::path& path,
                 Retime retime, int jitterPercent = 10)
{
    TestMovie movie = LoadMovie(made);
    TestTrack& track = movie.tracks.at(0);
    ASSERT_EQ(track.mediaType, "vide");
    std::vector<TestSample>& samples = track.samples;
    if (retime == Retime::Outliers || retime == Retime::Bell) {
        std::vector<int64_t> starts{0};
        for (const TestSample& sample : samples)
            starts.push_back(starts.back() + sample.duration);
        const auto frame = int64_t(starts.back() / int64_t(samples.size()));
        std::mt19937 random(17);
        std::uniform_int_distribution<int64_t> near(-std::max<int64_t>(1, frame * 3 / 100),
                                                    std::max<int64_t>(1, frame * 3 / 100));
        const int64_t part = std::max<int64_t>(1, frame * jitterPercent / 300);
        std::uniform_int_distribution<int64_t> parts(-part, part);
        for (size_t at = 1; at + 1 < starts.size(); ++at) {
            if (retime == Retime::Bell)
                starts[at] += parts(random) + parts(random) + parts(random);
            else
                starts[at] += at % 37 == 5 ? frame / 3 : at % 41 == 7 ? -frame / 3 : near(random);
        }
        for (size_t at = 0; at < samples.size(); ++at)
            samples[at].duration = uint32_t(starts[at + 1] - starts[at]);
    } else if (retime == Retime::Jitter) {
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
    } else if (retime == Retime::Crowded) {
        const auto [shownAt, shown] = ShownOrder(samples);
        ASSERT_GT(shown.size(), 16u);
        ShowEarlier(samples, shown, 14, shownAt[shown[14]] - shownAt[shown[13]] - jitterPercent);
    } else if (retime == Retime::HalfLength) {
        const auto [shownAt, shown] = ShownOrder(samples);
        for (size_t place = 7; place + 1 < shown.size(); place += 19)
            ShowEarlier(samples, shown, place,
                        (shownAt[shown[place]] - shownAt[shown[place - 1]]) / 2);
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
    if (retime != Retime::Remuxed) {
        WriteMovie(path, movie);
        return;
    }
    std::filesystem::path written = path;
    written += ".written.mov";
    WriteMovie(written, movie);
    Ffmpeg({"-i", written.string()},
           fmt::format("-c copy -video_track_timescale {}", track.timeScale), {path.string()});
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

    /// The case's movie as ffmpeg makes it with the road's codec, at the time scale.
    void MakeCaseMovie(const std::filesystem::path& path, uint32_t timeScale) const
    {
        const RateCase& test = GetParam();
        MakeMovie(path, {.width = 34, .height = 18, .frames = test.frames, .rate = test.rate},
                  fmt::format("{} -video_track_timescale {}", test.road->codec, timeScale));
    }

    /// What most cases begin with: the case, ffmpeg's movie of it at its time scale, and its rate
    /// as two terms.
    struct MadeCase
    {
        const RateCase& test;
        std::filesystem::path made;
        int64_t numerator;
        int64_t denominator;
    };
    MadeCase MakeCase() const
    {
        const RateCase& test = GetParam();
        const std::filesystem::path made = mFolder / "made.mov";
        MakeCaseMovie(made, test.timeScale);
        const auto [numerator, denominator] = Terms(test.rate);
        return {test, made, numerator, denominator};
    }

    /// solvane describes the movie as `frames` frames at `numerator / denominator`.
    void ExpectFramesAtRate(int frames, int64_t numerator, int64_t denominator) const
    {
        const auto info = nlohmann::json::parse(ToolOutput(Solvane({"info", mMovie})));
        const nlohmann::json& video = info.at("video");
        EXPECT_EQ(video.at("frames").get<int>(), frames);
        EXPECT_EQ(video.at("rate").at(0).get<int64_t>() * denominator,
                  numerator * video.at("rate").at(1).get<int64_t>())
            << video.at("rate") << " for " << numerator << "/" << denominator;
    }

    /// The frames asked for, in that order, in one run; one at a time, without the ones to come
    /// announced, where `oneAtATime`.
    std::string Frames(const std::filesystem::path& movie, const std::vector<int>& pick,
                       bool oneAtATime = false) const
    {
        std::vector<std::string> arguments = {
            "frames", movie, "-o", "-", "--pick", fmt::format("{}", fmt::join(pick, ","))};
        if (oneAtATime)
            arguments.push_back("--sync");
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
        ExpectFramesAskedFor(expected, count, OrdersOf(count));
    }

    /// As ExpectFramesOf, asked for in the order `pick`.
    void ExpectFramesAskedFor(const std::string& expected, int count, const std::vector<int>& pick,
                              bool oneAtATime = false) const
    {
        ASSERT_EQ(expected.size() % size_t(count), 0u);
        const size_t size = expected.size() / size_t(count);
        const std::string frames = Frames(mMovie, pick, oneAtATime);
        ASSERT_EQ(frames.size(), pick.size() * size);
        int wrong = 0;
        for (size_t at = 0; at < pick.size(); ++at) {
            if (frames.compare(at * size, size, expected, size_t(pick[at]) * size, size) != 0 &&
                ++wrong <= 5)
                ADD_FAILURE() << "frame " << pick[at] << ", asked for as number " << at;
        }
        EXPECT_EQ(wrong, 0);
    }

    /// As ExpectFramesOf, where the road converts the pictures otherwise than ffmpeg does: each
    /// frame is nearer ffmpeg's picture of its index than that picture's neighbours.
    void ExpectNearestFramesOf(const std::string& expected, int count) const
    {
        ASSERT_EQ(expected.size() % size_t(count), 0u);
        const size_t size = expected.size() / size_t(count);
        const std::vector<int> pick = OrdersOf(count);
        const std::string frames = Frames(mMovie, pick);
        ASSERT_EQ(frames.size(), pick.size() * size);
        const auto distance = [&](size_t at, int picture) {
            int64_t sum = 0;
            for (size_t byte = 0; byte < size; ++byte)
                sum += std::abs(int(uint8_t(frames[at * size + byte])) -
                                int(uint8_t(expected[size_t(picture) * size + byte])));
            return sum;
        };
        int wrong = 0;
        for (size_t at = 0; at < pick.size(); ++at) {
            for (const int other : {pick[at] - 1, pick[at] + 1}) {
                if (other >= 0 && other < count && distance(at, other) <= distance(at, pick[at]) &&
                    ++wrong <= 5)
                    ADD_FAILURE() << "frame " << pick[at] << " is nearer picture " << other;
            }
        }
        EXPECT_EQ(wrong, 0);
    }

    /// The movie is `pictures` frames at `numerator / denominator`, each ffmpeg's picture of its
    /// index, in any order.
    void ExpectPicturesAtRate(int pictures, int64_t numerator, int64_t denominator) const
    {
        ExpectFramesAtRate(pictures, numerator, denominator);
        const std::string expected = DecodeVideo(mMovie, GetParam().road->decoded);
        if (GetParam().road->format == "bgra")
            ExpectNearestFramesOf(expected, pictures);
        else
            ExpectFramesOf(expected, pictures);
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

    /// Writes `made` as the movie, its first track shown by one edit from the picture shown at
    /// `from` for `halfUnits` half units of the case's time scale, rounded to the nearest unit of
    /// the movie's time scale.
    void WriteOneEdit(const TestMovie& made, int64_t halfUnits, int64_t from) const
    {
        const int64_t trackScale = GetParam().timeScale;
        TestMovie movie = made;
        movie.tracks.at(0).edits = {
            {uint32_t((halfUnits * made.timeScale + trackScale) / (2 * trackScale)),
             int32_t(from)}};
        std::filesystem::remove(mMovie);
        WriteMovie(mMovie, movie);
    }

    /// Trims of the movie at the start, within and at the end hold exactly `shown`'s pictures of
    /// their ranges, as ffmpeg shows each picture of the copy, and are described as that many
    /// frames at `rate`, where one is given; with `hasSingleFrames`, so do trims of one frame
    /// there. With `isProbedAtRate`, ffprobe reads each copy of several frames at `rate` too.
    /// A trim that reaches the frames of `refusable` (from its first up to its second) may be
    /// refused instead, with its cause and no copy left; any other is copied.
    void ExpectTrimsOf(const std::filesystem::path& movie, const std::vector<std::string>& shown,
                       std::pair<int64_t, int64_t> rate = {0, 0}, bool hasSingleFrames = false,
                       const std::vector<std::pair<int, int>>& moreRanges = {},
                       bool isProbedAtRate = false, std::pair<int, int> refusable = {0, 0}) const
    {
        ASSERT_TRUE(AreDistinct(FrameChecksums(movie, kEachPicture)));
        const int pictures = int(shown.size());
        const std::filesystem::path trimmed = mFolder / "trimmed.mov";
        std::vector<std::pair<int, int>> ranges = {
            {0, 2},
            {1, 4},
            {pictures / 2 + 3, std::min(50, pictures - pictures / 2 - 3)},
            {pictures - 3, 3}};
        if (hasSingleFrames)
            ranges.insert(ranges.end(), {{0, 1}, {pictures / 2, 1}, {pictures - 1, 1}});
        ranges.insert(ranges.end(), moreRanges.begin(), moreRanges.end());
        for (const auto& [start, count] : ranges) {
            SCOPED_TRACE(fmt::format("{} frames from {}", count, start));
            std::filesystem::remove(trimmed);
            const ToolResult result =
                RunTool(Solvane({"trim", movie, "--start", std::to_string(start), "--count",
                                 std::to_string(count), "-o", trimmed},
                                false));
            if (start < refusable.second && start + count > refusable.first &&
                result.exitCode != 0) {
                EXPECT_NE(result.err.find("cannot trim the movie: "), std::string::npos)
                    << result.err;
                // The destination can be written: a refusal states why the copy cannot be made.
                EXPECT_EQ(result.err.find("writing "), std::string::npos) << result.err;
                EXPECT_FALSE(std::filesystem::exists(trimmed));
                continue;
            }
            ASSERT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(
                FrameChecksums(trimmed, kEachPicture),
                std::vector<std::string>(shown.begin() + start, shown.begin() + start + count));
            const auto copy = nlohmann::json::parse(ToolOutput(Solvane({"info", trimmed})));
            const nlohmann::json& video = copy.at("video");
            EXPECT_EQ(video.at("frames").get<int>(), count);
            // A copy of one sample is a still, which has no rate.
            const bool isStill = count == 1 && ProbeStreams(trimmed, "nb_frames").at(0) == "1";
            if (isStill) {
                EXPECT_EQ(video.at("rate").at(0).get<int64_t>(), 0) << video.at("rate");
            } else if (rate.first > 0) {
                EXPECT_EQ(video.at("rate").at(0).get<int64_t>() * rate.second,
                          rate.first * video.at("rate").at(1).get<int64_t>())
                    << video.at("rate");
            }
            if (isProbedAtRate && count > 1) {
                EXPECT_EQ(Terms(ProbeStreams(trimmed, "r_frame_rate").at(0)), rate);
            }
            // The native road reads the copy of its own movie, each frame ffmpeg's picture.
            if (!GetParam().road->nativeCodec.empty() && count > 1) {
                ASSERT_EQ(video.at("codec"), GetParam().road->nativeCodec);
                std::vector<int> all(static_cast<size_t>(count));
                std::iota(all.begin(), all.end(), 0);
                EXPECT_TRUE(Frames(trimmed, all) == DecodeVideo(trimmed, GetParam().road->decoded));
            }
        }
    }

    /// Each picture, also those that share a time with another (which ffmpeg's default drops).
    static constexpr std::string_view kEachPicture = "-fps_mode passthrough";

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
    // 600/19 for 30000/1001 at 600 jittered by a quarter frame), some of them by a third: they
    // are at the rate they were made at.
    // Nor that of pictures that a time scale too coarse to state their rate rounds onto its units,
    // a frame more than a unit and less than two (24 at 30, 30 at 45): it reads the unit's rate, at
    // which they would last less than their sound.
    const auto [madeNumerator, madeDenominator] = Terms(test.rate);
    const int64_t frameTimesUnits = int64_t{test.timeScale} * madeDenominator;
    const bool isRoundedOntoUnits = test.retime == Retime::None &&
                                    frameTimesUnits > madeNumerator &&
                                    frameTimesUnits < 2 * madeNumerator;
    // Nor that of a phone's pictures, one of which came half a frame early: it reads twice the rate
    // from their times.
    const bool isMadeRate = test.frames > 400 || test.retime == Retime::HalfLength ||
                            (test.retime == Retime::Jitter && test.jitterPercent > 10) ||
                            test.retime == Retime::ShownJitter || test.retime == Retime::Outliers ||
                            test.retime == Retime::Bell || isRoundedOntoUnits;
    const auto [numerator, denominator] = isMadeRate
                                              ? std::pair{madeNumerator, madeDenominator}
                                              : Terms(ProbeStreams(mMovie, "r_frame_rate").at(0));

    const auto info = nlohmann::json::parse(ToolOutput(Solvane({"info", mMovie})));
    const nlohmann::json& video = info.at("video");
    if (!test.road->nativeCodec.empty()) {
        EXPECT_EQ(video.at("codec"), test.road->nativeCodec);
    }
    EXPECT_EQ(video.at("frames").get<int>(), pictures);
    const int64_t shownNumerator = video.at("rate").at(0).get<int64_t>();
    const int64_t shownDenominator = video.at("rate").at(1).get<int64_t>();
    EXPECT_EQ(shownNumerator * denominator, numerator * shownDenominator)
        << video.at("rate") << " for " << numerator << "/" << denominator;

    ExpectFramesOf(DecodeVideo(mMovie, test.road->decoded), pictures);

    // Ranges at the start, within, and at the end: ffmpeg shows exactly their pictures, and the
    // copy states the movie's rate, however few its frames.
    ExpectTrimsOf(mMovie, FrameChecksums(mMovie, kEachPicture), {shownNumerator, shownDenominator});
}

void PrintTo(const RateCase& c, std::ostream* stream)
{
    *stream << c.road->name << " " << c.rate << " at " << c.timeScale << ", " << c.frames << " "
            << (kRetimeNames[int(c.retime)] + (c.retime == Retime::None ? 0 : 1));
}

INSTANTIATE_TEST_SUITE_P(, RecordedRates, testing::ValuesIn(AllCases()),
                         NamedBy("{road}_{rate}_At{timeScale}_{frames}{retime}{wide}"));

// The GOP read finds its samples by their index where the time scale rounds the rate, so that
// no rounding piles up over a long track.
std::vector<RateCase> Mpeg2Cases()
{
    std::vector<RateCase> cases;
    for (const char* rate : {"24000/1001", "30000/1001", "60000/1001"}) {
        for (const uint32_t timeScale : {600, 1000, 2997, 90000})
            cases.push_back({&kNativeMpeg2, rate, timeScale, 100});
    }
    for (const auto& [rate, timeScale] : {std::pair{"24000/1001", 90000u}, {"30000/1001", 600u}})
        cases.push_back({&kNativeMpeg2, rate, timeScale, 2000});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(LongGop, RecordedRates, testing::ValuesIn(Mpeg2Cases()),
                         NamedBy("{road}_{rate}_At{timeScale}_{frames}"));

using LongGopEdit = RecordedRates;

// An edit that begins at a later frame, its time rounded as the time scale rounds the frames':
// the native reader counts the frames from there as ffmpeg does.
TEST_P(LongGopEdit, ShowsFfmpegsPicturesFromTheEditsFrame)
{
    // Far enough on for the rounding of 29.97 at 600 to add up to a frame.
    const auto firstShown = size_t(GetParam().frames / 2 + 13);
    TestMovie movie = MadeMovie();
    TestTrack& track = movie.tracks.at(0);
    std::vector<int64_t> shownAt;
    int64_t decoded = 0;
    int64_t end = 0;
    for (const TestSample& sample : track.samples) {
        shownAt.push_back(decoded + sample.compositionOffset);
        end = std::max(end, shownAt.back() + sample.duration);
        decoded += sample.duration;
    }
    std::ranges::sort(shownAt);
    const int64_t shown = end - shownAt[firstShown];
    track.edits = {
        {uint32_t(shown * movie.timeScale / track.timeScale), int32_t(shownAt[firstShown])}};
    WriteMovie(mMovie, movie);

    const std::string expected = DecodeVideo(mMovie, GetParam().road->decoded);
    const int pictures = int(FrameChecksums(mMovie, kEachPicture).size());
    ASSERT_EQ(pictures, GetParam().frames - int(firstShown));
    const auto info = nlohmann::json::parse(ToolOutput(Solvane({"info", mMovie})));
    EXPECT_EQ(info.at("video").at("codec"), GetParam().road->nativeCodec);
    const auto [numerator, denominator] = Terms(GetParam().rate);
    ExpectFramesAtRate(pictures, numerator, denominator);
    ExpectFramesOf(expected, pictures);
}

INSTANTIATE_TEST_SUITE_P(, LongGopEdit,
                         testing::Values(RateCase{&kNativeMpeg2, "24000/1001", 90000, 2000},
                                         RateCase{&kNativeMpeg2, "30000/1001", 600, 2000},
                                         RateCase{&kNativeMpeg2, "60000/1001", 1000, 100}),
                         NamedBy("{road}_{rate}_At{timeScale}_{frames}"));

using EndWithinPicture = RecordedRates;

// An edit that ends less than a unit of the movie's time scale into a picture, as a writer that
// rounds its duration up writes it, shows a part of that picture: ffmpeg shows it, and so does
// every road, as a frame of its own, in the count, the frames and the trims at the end.
TEST_P(EndWithinPicture, ShowsThatPictureAsFfmpegDoes)
{
    const RateCase& test = GetParam();
    TestMovie movie = MadeMovie();
    movie.timeScale = test.movieTimeScale;
    TestTrack& track = movie.tracks.at(0);
    const std::vector<int64_t> shownAt = ShownTimes(track);
    const size_t lastShown = shownAt.size() - 5;
    // The least whole number of movie units that reaches into the last picture shown, once in
    // the track's units rounded to the nearest, as ffmpeg rounds them.
    const int64_t into = shownAt[lastShown] - shownAt[0];
    const auto inTrackUnits = [&](int64_t units) {
        return (2 * units * track.timeScale + movie.timeScale) / (2 * movie.timeScale);
    };
    int64_t units = into * movie.timeScale / track.timeScale;
    while (inTrackUnits(units) <= into)
        ++units;
    ASSERT_LT(units * track.timeScale - into * movie.timeScale, int64_t{track.timeScale});
    track.edits = {{uint32_t(units), int32_t(shownAt[0])}};
    WriteMovie(mMovie, movie);

    const std::vector<std::string> shown = FrameChecksums(mMovie, kEachPicture);
    ASSERT_EQ(shown.size(), lastShown + 1);
    const auto info = nlohmann::json::parse(ToolOutput(Solvane({"info", mMovie})));
    if (!test.road->nativeCodec.empty()) {
        EXPECT_EQ(info.at("video").at("codec"), test.road->nativeCodec);
    }
    const auto [numerator, denominator] = Terms(test.rate);
    ExpectPicturesAtRate(int(shown.size()), numerator, denominator);
    ExpectTrimsOf(mMovie, shown, {numerator, denominator});
}

std::vector<RateCase> EndWithinPictureCases()
{
    std::vector<RateCase> cases;
    for (const Road* road : {&kNative, &kClient, &kNativeMpeg2}) {
        for (const auto& [rate, timeScale, movieTimeScale] :
             {std::tuple{"30000/1001", 30000u, 1000u},
              {"24000/1001", 24000u, 600u},
              {"30000/1001", 90000u, 600u},
              {"24", 90000u, 1000u},
              {"60000/1001", 24000u, 1000u}})
            cases.push_back({.road = road,
                             .rate = rate,
                             .timeScale = timeScale,
                             .frames = 40,
                             .movieTimeScale = movieTimeScale});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, EndWithinPicture, testing::ValuesIn(EndWithinPictureCases()),
                         NamedBy("{road}_{rate}_At{timeScale}_{frames}"));

using EndWithinPicturePartWay = RecordedRates;

// An edit that ends a few tenths of a frame into the track's last picture, cutting its sample
// short: ffmpeg's fps filter counts the shown time rounded to the nearest frame, so that picture
// is a frame where the edit shows half a frame of it or more, and none where it shows less.
// Every road counts so, each frame ffmpeg's picture. (Among B frames ffmpeg shows the last
// picture for its packet's length, which the demuxer does not cut.)
TEST_P(EndWithinPicturePartWay, CountsTheShownTimeRoundedAsFfmpegDoes)
{
    const RateCase& test = GetParam();
    TestMovie movie = MadeMovie();
    movie.timeScale = test.movieTimeScale;
    TestTrack& track = movie.tracks.at(0);
    const std::vector<int64_t> shownAt = ShownTimes(track);
    const size_t lastShown = shownAt.size() - 1;
    const auto [numerator, denominator] = Terms(test.rate);
    const int64_t into = shownAt[lastShown] - shownAt[0] +
                         (int64_t(track.timeScale) * denominator * test.endTenths + 5 * numerator) /
                             (10 * numerator);
    const int64_t units = (2 * into * movie.timeScale + track.timeScale) / (2 * track.timeScale);
    track.edits = {{uint32_t(units), int32_t(shownAt[0])}};
    WriteMovie(mMovie, movie);

    ASSERT_EQ(FrameChecksums(mMovie, kEachPicture).size(), lastShown + 1);
    const std::string sampled =
        DecodeVideo(mMovie, fmt::format("-vf fps={}:round=near {}", test.rate, test.road->decoded));
    const size_t size = DecodeVideo(mMovie, test.road->decoded).size() / (lastShown + 1);
    ASSERT_EQ(sampled.size() % size, 0u);
    const int frames = int(sampled.size() / size);
    ASSERT_EQ(size_t(frames), lastShown + (2 * test.endTenths >= 10 ? 1 : 0));
    ExpectFramesAtRate(frames, numerator, denominator);
    ExpectFramesOf(sampled, frames);

    // A trim counts the frames as the host does: the last three are ffmpeg's pictures of them,
    // and a range that reaches one frame further is refused, with no copy left.
    const std::vector<std::string> atRate =
        FrameChecksums(mMovie, fmt::format("-vf fps={}:round=near", test.rate));
    ASSERT_EQ(atRate.size(), size_t(frames));
    const std::filesystem::path trimmed = mFolder / "trimmed.mov";
    for (const int past : {0, 1}) {
        SCOPED_TRACE(fmt::format("{} frames past the end", past));
        std::filesystem::remove(trimmed);
        const ToolResult result =
            RunTool(Solvane({"trim", mMovie, "--start", std::to_string(frames - 3 + past),
                             "--count", "3", "-o", trimmed},
                            false));
        if (past > 0) {
            EXPECT_NE(result.err.find("are not all in the movie"), std::string::npos) << result.err;
            EXPECT_FALSE(std::filesystem::exists(trimmed));
            continue;
        }
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(FrameChecksums(trimmed, kEachPicture),
                  std::vector<std::string>(atRate.end() - 3, atRate.end()));
        const auto copy = nlohmann::json::parse(ToolOutput(Solvane({"info", trimmed})));
        EXPECT_EQ(copy.at("video").at("frames").get<int>(), 3);
    }
}

std::vector<RateCase> EndWithinPicturePartWayCases()
{
    std::vector<RateCase> cases;
    for (const Road* road : {&kNative, &kClientWithoutBFrames}) {
        for (const auto& [rate, timeScale, movieTimeScale, tenths] :
             {std::tuple{"30000/1001", 30000u, 1000u, 2},
              {"30000/1001", 30000u, 1000u, 7},
              // The time scale rounds the first picture short of its frame: no cut.
              {"30000/1001", 1000u, 1000u, 3},
              {"30", 1000u, 600u, 4},
              {"24", 90000u, 600u, 4},
              {"60", 600u, 600u, 3},
              {"60000/1001", 24000u, 1000u, 8},
              {"25", 1000u, 1000u, 6}})
            cases.push_back({.road = road,
                             .rate = rate,
                             .timeScale = timeScale,
                             .frames = 24,
                             .movieTimeScale = movieTimeScale,
                             .endTenths = tenths});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, EndWithinPicturePartWay,
                         testing::ValuesIn(EndWithinPicturePartWayCases()), [](const auto& info) {
                             return NamedBy("{road}_{rate}_At{timeScale}")(info) +
                                    fmt::format("_{}Tenths", info.param.endTenths);
                         });

using CoarseTimeScalesEdit = RecordedRates;

// Pictures that a time scale coarser than their rate rounds to a few units, shown by an edit
// from the first picture, which ends at a picture's start, half a unit into it, a
// unit into a picture of two units, or at its end: every road counts ffmpeg's pictures of the
// edit, at the rate made, each frame ffmpeg's picture, never a frame past the edit for the part
// of a picture of two units that lies beyond it.
TEST_P(CoarseTimeScalesEdit, ShowsFfmpegsPicturesAtTheRateMadeWhereverTheEditEnds)
{
    const RateCase& test = GetParam();
    const TestMovie made = MadeMovie();
    const std::vector<int64_t> shownAt = ShownTimes(made.tracks.at(0));
    const auto [numerator, denominator] = Terms(test.rate);
    for (const size_t firstShown : {size_t{0}}) {
        // The picture of two units, or of one among pictures of two, that lies nearest 40
        // pictures on, and those beside it: far enough for several of each to lie before it.
        size_t odd = firstShown + 40;
        const auto units = [&](size_t at) { return shownAt[at + 1] - shownAt[at]; };
        while (units(odd) == units(odd - 1) && odd < firstShown + 60)
            ++odd;
        const size_t longer = units(odd) > units(odd - 1) ? odd : odd - 1;
        // Ends in half units of the track.
        for (const int64_t end : {2 * shownAt[longer], 2 * shownAt[longer] + 1,
                                  2 * shownAt[longer] + 2, 2 * shownAt[longer + 1]}) {
            SCOPED_TRACE(fmt::format("from picture {} to {} half units", firstShown, end));
            WriteOneEdit(made, end - 2 * shownAt[firstShown], shownAt[firstShown]);
            const int pictures = int(FrameChecksums(mMovie, kEachPicture).size());
            ASSERT_GT(pictures, 35);
            ExpectPicturesAtRate(pictures, numerator, denominator);
        }
    }
}

// The same pictures shown by an edit from each of the first pictures, so that it begins at each
// place in their pattern of one and two units, to the start of a picture near the end: every road
// counts ffmpeg's pictures of the edit at the rate made, each frame ffmpeg's picture, and a trim of
// three frames from the edit's first, or its last three, holds ffmpeg's pictures of them.
using CoarseTimeScalesLaterEdit = RecordedRates;

TEST_P(CoarseTimeScalesLaterEdit, ShowsFfmpegsPicturesAtTheRateMadeFromAnyPicture)
{
    const RateCase& test = GetParam();
    const TestMovie made = MadeMovie();
    const std::vector<int64_t> shownAt = ShownTimes(made.tracks.at(0));
    const auto [numerator, denominator] = Terms(test.rate);
    const size_t end = shownAt.size() - 10;
    const std::filesystem::path trimmed = mFolder / "trimmed.mov";
    for (size_t firstShown = 1; firstShown <= 6; ++firstShown) {
        SCOPED_TRACE(fmt::format("from picture {}", firstShown));
        WriteOneEdit(made, 2 * (shownAt[end] - shownAt[firstShown]), shownAt[firstShown]);
        const std::vector<std::string> shown = FrameChecksums(mMovie, kEachPicture);
        ASSERT_EQ(shown.size(), end - firstShown);
        ExpectPicturesAtRate(int(shown.size()), numerator, denominator);
        for (const size_t start : {size_t{0}, shown.size() - 3}) {
            SCOPED_TRACE(fmt::format("3 frames from {}", start));
            std::filesystem::remove(trimmed);
            const ToolResult result = RunTool(Solvane(
                {"trim", mMovie, "--start", std::to_string(start), "--count", "3", "-o", trimmed},
                false));
            ASSERT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(FrameChecksums(trimmed, kEachPicture),
                      std::vector<std::string>(shown.begin() + ptrdiff_t(start),
                                               shown.begin() + ptrdiff_t(start) + 3));
            const auto copy = nlohmann::json::parse(ToolOutput(Solvane({"info", trimmed})));
            EXPECT_EQ(copy.at("video").at("frames").get<int>(), 3);
        }
    }
}

using CoarseTimeScalesShortEdit = RecordedRates;

// A few pictures, four to eight, mostly of two units, shown by an edit that holds the first one of
// one unit (25 a second at 48), and ends at a picture's start or half a unit into it: every road
// counts ffmpeg's pictures at the rate made, each frame ffmpeg's picture, none lost to a frame of
// two units that the one of one would share with the next; those that 30 a second would round
// alike keep the time scale's rate.
TEST_P(CoarseTimeScalesShortEdit, ShowsFfmpegsPicturesAtTheRateMade)
{
    const RateCase& test = GetParam();
    const TestMovie made = MadeMovie();
    const std::vector<int64_t> shownAt = ShownTimes(made.tracks.at(0));
    const auto [numerator, denominator] = Terms(test.rate);
    size_t shorter = 1;
    while (shownAt[shorter + 1] - shownAt[shorter] != 1)
        ++shorter;
    // Whether the units of the pictures from `first` up to the last before `end` are also a run
    // of 30 a second at the time scale, as ffmpeg rounds ties up.
    const auto isAlsoARunOf30 = [&](size_t first, size_t end) {
        std::vector<int64_t> thirty;
        for (int64_t frame = 0; frame < 64; ++frame)
            thirty.push_back((2 * (frame + 1) * test.timeScale + 30) / 60 -
                             (2 * frame * test.timeScale + 30) / 60);
        std::vector<int64_t> units;
        for (size_t at = first; at + 1 < end; ++at)
            units.push_back(shownAt[at + 1] - shownAt[at]);
        return std::ranges::search(thirty, units).begin() != thirty.end();
    };
    for (size_t firstShown = shorter - 3; firstShown < shorter; ++firstShown) {
        for (size_t end = std::max(shorter + 2, firstShown + 4); end <= firstShown + 8; ++end) {
            for (const int64_t half : {0, 1}) {
                SCOPED_TRACE(
                    fmt::format("pictures {} to {}, and {} half units", firstShown, end - 1, half));
                WriteOneEdit(made, 2 * (shownAt[end] - shownAt[firstShown]) + half,
                             shownAt[firstShown]);
                const int pictures = int(FrameChecksums(mMovie, kEachPicture).size());
                ASSERT_GE(pictures, int(end - firstShown));
                const auto info = nlohmann::json::parse(ToolOutput(Solvane({"info", mMovie})));
                const bool isAtMadeRate =
                    info.at("video").at("rate").at(0).get<int64_t>() * denominator ==
                    info.at("video").at("rate").at(1).get<int64_t>() * numerator;
                if (isAlsoARunOf30(firstShown, end) && !isAtMadeRate) {
                    // As 2, 1, 2 units of 30 a second at 48 would be: they tell no rate, and may
                    // keep ffprobe's r_frame_rate, the time scale's own, each picture a frame or
                    // more.
                    EXPECT_EQ(Terms(ProbeStreams(mMovie, "r_frame_rate").at(0)),
                              std::pair(info.at("video").at("rate").at(0).get<int64_t>(),
                                        info.at("video").at("rate").at(1).get<int64_t>()));
                    EXPECT_GE(info.at("video").at("frames").get<int>(), pictures);
                    continue;
                }
                ExpectPicturesAtRate(pictures, numerator, denominator);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, CoarseTimeScalesShortEdit,
                         testing::Values(RateCase{&kNative, "25", 48, 40},
                                         RateCase{&kClient, "25", 48, 40}),
                         NamedBy("{road}_{rate}_At{timeScale}_{frames}"));

std::vector<RateCase> CoarseTimeScalesEditCases()
{
    std::vector<RateCase> cases;
    for (const Road* road : {&kNative, &kClient}) {
        for (const auto& [rate, timeScale] : {std::pair{"24", 25u},
                                              {"24", 30u},
                                              {"24", 48u},
                                              {"25", 30u},
                                              {"25", 48u},
                                              {"30", 45u},
                                              {"60", 90u},
                                              {"24", 50u},
                                              {"24", 60u},
                                              {"30", 100u}})
            cases.push_back({road, rate, timeScale, 80});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, CoarseTimeScalesEdit, testing::ValuesIn(CoarseTimeScalesEditCases()),
                         NamedBy("{road}_{rate}_At{timeScale}_{frames}"));

std::vector<RateCase> CoarseTimeScalesLaterEditCases()
{
    std::vector<RateCase> cases = CoarseTimeScalesEditCases();
    // Long enough that the frames of 24 a second drift a unit from the pictures, from any of them.
    for (const Road* road : {&kNative, &kClient}) {
        cases.push_back({road, "24000/1001", 30u, 240});
        cases.push_back({road, "24000/1001", 50u, 240});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, CoarseTimeScalesLaterEdit,
                         testing::ValuesIn(CoarseTimeScalesLaterEditCases()),
                         NamedBy("{road}_{rate}_At{timeScale}_{frames}"));

using CoarseTimeScalesInDecodeOrder = RecordedRates;

// A time scale so coarse that several pictures fall in one unit (50 a second at 10, any rate at
// 1): ffmpeg's muxer stamps each picture a unit after the one before in decode order, with no
// composition offsets, the last lasting nothing just past the edit's end, which hides it. The
// decoder gives the pictures in its own order, and ffmpeg leaves out the hidden packet's own
// picture, which among B frames is not the last shown: every road counts ffmpeg's pictures at
// ffprobe's rate, each frame ffmpeg's picture in any order. Pictures of their own (ProRes) end
// alike, and the native road shows no frame past the edit for the last.
TEST_P(CoarseTimeScalesInDecodeOrder, EachFrameIsFfmpegsPictureWhereTheEditHidesOne)
{
    const RateCase& test = GetParam();
    MakeMovie(mMovie, {.width = 34, .height = 18, .frames = test.frames, .rate = test.rate},
              fmt::format("{} -video_track_timescale {}", test.road->codec, test.timeScale));
    const std::vector<std::string> shown = FrameChecksums(mMovie, kEachPicture);
    ASSERT_TRUE(AreDistinct(shown));
    // The hidden packet's picture is not among them, which ffprobe still counts.
    ASSERT_EQ(std::stoi(ProbeStreams(mMovie, "nb_frames").at(0)), test.frames);
    ASSERT_EQ(int(shown.size()), test.frames - 1);
    const auto [numerator, denominator] = Terms(ProbeStreams(mMovie, "r_frame_rate").at(0));
    ExpectPicturesAtRate(int(shown.size()), numerator, denominator);
    // A trim's copy holds ffmpeg's pictures of its range; among B frames, whose copy re-timed in
    // the decoder's order may not show them so, it may be refused with its cause instead.
    const bool isReordered = test.road == &kClient || test.road == &kClientPyramid;
    ExpectTrimsOf(mMovie, shown, {}, true, {}, false,
                  isReordered ? std::pair{0, test.frames} : std::pair{0, 0});
}

// The same pictures without their composition offsets, as a remux that sets each shown time to
// the decode time writes them, shown by an edit from the third sample on: ffmpeg leaves out the
// pictures of the two samples that the edit hides, which among B frames are not the first two
// shown, and every road shows its pictures.
TEST_P(CoarseTimeScalesInDecodeOrder, EachFrameIsFfmpegsPictureWhereTheEditHidesTheFirstSamples)
{
    TestMovie made = MadeMovie();
    std::vector<TestSample>& samples = made.tracks.at(0).samples;
    int64_t units = 0;
    for (TestSample& sample : samples) {
        sample.compositionOffset = 0;
        units += sample.duration;
    }
    const int64_t from = int64_t{samples.at(0).duration} + samples.at(1).duration;
    WriteOneEdit(made, 2 * (units - from), from);
    const std::vector<std::string> shown = FrameChecksums(mMovie, kEachPicture);
    ASSERT_TRUE(AreDistinct(shown));
    ASSERT_GT(shown.size(), size_t(GetParam().frames / 2));
    const auto [numerator, denominator] = Terms(ProbeStreams(mMovie, "r_frame_rate").at(0));
    ExpectPicturesAtRate(int(shown.size()), numerator, denominator);
}

std::vector<RateCase> CoarseTimeScalesInDecodeOrderCases()
{
    std::vector<RateCase> cases;
    for (const Road* road : {&kClient, &kClientPyramid, &kClientWithoutBFrames, &kNative}) {
        for (const auto& [rate, timeScale] :
             {std::pair{"50", 10u}, {"60000/1001", 10u}, {"24000/1001", 1u}, {"25", 1u}})
            cases.push_back({road, rate, timeScale, 30});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, CoarseTimeScalesInDecodeOrder,
                         testing::ValuesIn(CoarseTimeScalesInDecodeOrderCases()),
                         NamedBy("{road}_{rate}_At{timeScale}_{frames}"));

// A trim of pictures that do not sit on the frames of their rate: a clock that jitters each one by
// up to a given number of units (from one up to just under a quarter frame) about its frame's time,
// or a time scale of 25 that rounds 30 frames a second together so that pictures share their
// times. The copy holds exactly ffmpeg's pictures of the range, reads at the source's rate on
// every road that serves it, its sound starting with its first picture, and ffmpeg and ffprobe
// read it without a word. Some sources begin with an edit that hides their first two pictures,
// some hold a picture for two frames among jittering ones, which the copy holds as long.
struct OffFramesCase
{
    const Road* road;
    std::string rate;
    uint32_t timeScale;
    int64_t jitter; ///< at most this many units from each picture's time; 0 rounds to 25 instead
    bool hasEdit = false;
    int heldAt = 0; ///< the sample held for two frames; 0 for none
    int gapAt = 0;  ///< the first of three pictures that a second edit leaves out; 0 for none
};

class OffFramesTrim : public ScratchTest<OffFramesCase>
{};

/// Moves each picture but the first up to `jitter` units from its time, with a fixed seed, the
/// furthest both ways among them; or, with no jitter, rounds every time to a time scale of 25.
/// With `hasEdit` the track's edit begins at its third picture, or at the first after it whose time
/// no earlier one shares, and `hidden` tells how many it hides; sample `heldAt`, when it is not 0,
/// lasts twice as long first. Where `gapAt` is not 0, the track is shown by two edits that leave
/// out the three pictures from that one in display order, which `hidden` counts too.
void MoveOffTheFrames(const std::filesystem::path& made, const std::filesystem::path& path,
                      int64_t jitter, bool hasEdit, int heldAt, int gapAt, int& hidden)
{
    hidden = 0;
    TestMovie movie = LoadMovie(made);
    TestTrack& track = movie.tracks.at(0);
    ASSERT_EQ(track.mediaType, "vide");
    std::vector<TestSample>& samples = track.samples;
    if (heldAt > 0)
        samples.at(size_t(heldAt)).duration *= 2;
    std::vector<int64_t> decoded{0};
    for (const TestSample& sample : samples)
        decoded.push_back(decoded.back() + sample.duration);
    std::vector<int64_t> moved = decoded;
    uint32_t scale = track.timeScale;
    if (jitter > 0) {
        std::mt19937 random(29);
        std::uniform_int_distribution<int64_t> off(-jitter, jitter);
        for (size_t at = 1; at + 1 < moved.size(); ++at)
            moved[at] += at == 1 ? jitter : at == 2 ? -jitter : off(random);
    } else {
        scale = 25;
        for (int64_t& time : moved)
            time = (2 * time * scale + track.timeScale) / (2 * track.timeScale);
    }
    for (size_t at = 0; at < samples.size(); ++at) {
        const int64_t shown = decoded[at] + samples[at].compositionOffset;
        const int64_t movedShown =
            jitter > 0 ? shown - decoded[at] + moved[at]
                       : (2 * shown * scale + track.timeScale) / (2 * track.timeScale);
        samples[at].duration = uint32_t(moved[at + 1] - moved[at]);
        samples[at].compositionOffset = int32_t(movedShown - moved[at]);
    }
    track.timeScale = scale;
    track.edits.clear();
    std::vector<int64_t> shown;
    for (size_t at = 0; at < samples.size(); ++at)
        shown.push_back(moved[at] + samples[at].compositionOffset);
    std::sort(shown.begin(), shown.end());
    if (hasEdit) {
        hidden = 2;
        while (shown.at(size_t(hidden)) == shown[size_t(hidden) - 1])
            ++hidden;
    }
    if (hasEdit || gapAt > 0) {
        const int64_t begin = shown[size_t(hidden)];
        const int64_t end = shown.back() + int64_t(samples.back().duration);
        const auto edit = [&](int64_t from, int64_t to) {
            return TestEdit{uint32_t((to - from) * movie.timeScale / scale), int32_t(from)};
        };
        track.edits = {edit(begin, end)};
        if (gapAt > 0) {
            const int64_t resumed = shown.at(size_t(gapAt) + 3);
            track.edits = {edit(begin, shown.at(size_t(gapAt))), edit(resumed, end)};
            hidden += 3;
        }
    }
    WriteMovie(path, movie);
}

/// solvane's description of the movie's video, on the road that `options` choose.
nlohmann::json VideoOf(const std::filesystem::path& movie, std::vector<std::string> options)
{
    options.insert(options.begin(), BinFolder() / "solvane");
    options.insert(options.end(), {"info", movie});
    return nlohmann::json::parse(ToolOutput(options)).at("video");
}

/// The timecode that ffprobe reads from the movie's timecode track.
std::string TimecodeOf(const std::filesystem::path& movie)
{
    return ToolOutput({"ffprobe", "-v", "error", "-select_streams", "d", "-show_entries",
                       "stream_tags=timecode", "-of", "csv=p=0", movie});
}

/// "HH:MM:SS:FF", with ffprobe's line end, `frames` after `timecode` (its hours, minutes, seconds
/// and frames), counted at `rate` rounded to whole frames.
std::string TimecodeAfter(std::array<int, 4> timecode, std::pair<int64_t, int64_t> rate, int frames)
{
    const auto perSecond = int((rate.first + rate.second / 2) / rate.second);
    const int frame =
        ((timecode[0] * 60 + timecode[1]) * 60 + timecode[2]) * perSecond + timecode[3] + frames;
    return fmt::format("{:02}:{:02}:{:02}:{:02}\n", frame / perSecond / 3600,
                       frame / perSecond / 60 % 60, frame / perSecond % 60, frame % perSecond);
}

constexpr std::array<int, 4> kMadeTimecode = {10, 59, 59, 20};

TEST_P(OffFramesTrim, HoldsFfmpegsPicturesOfTheRangeAtTheSourcesRate)
{
    const OffFramesCase& test = GetParam();
    constexpr int kPictures = 120;
    constexpr int kSoundRate = 48000;
    const auto [numerator, denominator] = Terms(test.rate);
    const std::filesystem::path made = mFolder / "made.mov";
    const std::filesystem::path movie = mFolder / "movie.mov";
    MakeMovie(made, {.width = 34, .height = 18, .frames = kPictures, .rate = test.rate},
              fmt::format("{}{} -c:a pcm_s16le -shortest -timecode 10:59:59:20 "
                          "-video_track_timescale {}",
                          SoundInput(1, kSoundRate,
                                     double(kPictures) * double(denominator) / double(numerator)),
                          test.road->codec, test.timeScale));
    int hidden = 0;
    ASSERT_NO_FATAL_FAILURE(
        MoveOffTheFrames(made, movie, test.jitter, test.hasEdit, test.heldAt, test.gapAt, hidden));
    // Each picture once; where one is held, the picture nearest each frame's time.
    const std::string frames = test.heldAt > 0 ? fmt::format("-vf fps={}:round=near", test.rate)
                                               : std::string("-fps_mode passthrough");
    const std::vector<std::string> shown = FrameChecksums(movie, frames);
    ASSERT_TRUE(AreDistinct(FrameChecksums(movie, "-fps_mode passthrough")));
    const int pictures = int(shown.size());
    ASSERT_EQ(pictures, kPictures - hidden + (test.heldAt > 0 ? 1 : 0));
    // ProRes is read on the native road and, sent there, by the movie client; H.264, and movies
    // of several edits, by the client.
    std::vector<std::vector<std::string>> roads = {{}};
    if (test.road == &kNative && test.gapAt == 0)
        roads = {{"--no-fallback"}, {"--set", "QT.EnableDirectProResDecode=0"}};
    const nlohmann::json source = VideoOf(movie, roads.front());
    ASSERT_EQ(source.at("frames").get<int>(), pictures);
    // Pictures that jitter are at the rate that they were made at, which ffprobe cannot tell.
    if (test.jitter > 0) {
        EXPECT_EQ(source.at("rate").at(0).get<int64_t>() * denominator,
                  numerator * source.at("rate").at(1).get<int64_t>())
            << source.at("rate") << " for " << test.rate;
    }
    // Over several edits, frame n is the edits' picture n in any order; the movie client gives
    // H.264's pictures in the layout whose checksums ffmpeg gives.
    if (test.gapAt > 0 && test.road == &kClient) {
        const std::filesystem::path raw = mFolder / "frames.yuv";
        for (const auto& [name, order] : FrameOrders(pictures)) {
            SCOPED_TRACE(name);
            const ToolResult read = RunTool({BinFolder() / "solvane", "frames", movie, "--pick",
                                             fmt::format("{}", fmt::join(order, ",")), "-o", raw});
            ASSERT_EQ(read.exitCode, 0) << read.err;
            std::vector<std::string> expected;
            for (const int frame : order)
                expected.push_back(shown.at(size_t(frame)));
            std::vector<std::string> given;
            std::istringstream lines(
                Ffmpeg({"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "34x18", "-i", raw},
                       "-f framemd5", {"-"}));
            for (std::string line; std::getline(lines, line);) {
                if (!line.empty() && line[0] != '#')
                    given.push_back(line.substr(line.rfind(',') + 1));
            }
            EXPECT_EQ(given, expected);
        }
    }
    const std::vector<float> sound = DecodeSound(movie);
    // When each picture is shown, in seconds of the movie, as ffprobe reads its edits; those
    // that share a time in decode order.
    std::vector<Packet> packets = ProbePackets(movie, "v:0");
    std::erase_if(packets, [](const Packet& packet) { return packet.isDiscarded; });
    std::stable_sort(packets.begin(), packets.end(),
                     [](const Packet& a, const Packet& b) { return a.pts < b.pts; });
    ASSERT_EQ(packets.size(), shown.size() - (test.heldAt > 0 ? 1 : 0));
    const double unit = 1.0 / (test.jitter > 0 ? test.timeScale : 25);

    const std::filesystem::path trimmed = mFolder / "trimmed.mov";
    std::vector<std::pair<int, int>> ranges = {
        {0, 5}, {1, 1}, {pictures / 2 - 3, 9}, {pictures - 4, 4}};
    // From the second frame of a held picture, which the copy shows from its start.
    if (test.heldAt > 0)
        ranges.emplace_back(test.heldAt + 1, 3);
    for (const auto& [start, count] : ranges) {
        SCOPED_TRACE(fmt::format("{} frames from {}", count, start));
        std::filesystem::remove(trimmed);
        const ToolResult result = RunTrim(movie, start, count, trimmed);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(FrameChecksums(trimmed, frames),
                  std::vector<std::string>(shown.begin() + start, shown.begin() + start + count));
        for (const std::vector<std::string>& road : roads) {
            SCOPED_TRACE(fmt::format("{}", fmt::join(road, " ")));
            const nlohmann::json copy = VideoOf(trimmed, road);
            EXPECT_EQ(copy.at("frames").get<int>(), count);
            // A copy of one frame of pictures that stand alone is a still.
            if (count > 1 || test.road != &kNative) {
                EXPECT_EQ(
                    copy.at("rate").at(0).get<int64_t>() * source.at("rate").at(1).get<int64_t>(),
                    source.at("rate").at(0).get<int64_t>() * copy.at("rate").at(1).get<int64_t>())
                    << copy.at("rate") << " for " << source.at("rate");
            }
        }
        // The timecode counts on from the source's to the range's first frame, at the rate
        // rounded to whole frames.
        if (test.jitter > 0) {
            EXPECT_EQ(TimecodeOf(trimmed), TimecodeAfter(kMadeTimecode, Terms(test.rate), start));
        }
        const ToolResult decoded = RunTool({"ffmpeg", "-v", "warning", "-i", trimmed, "-map", "0:v",
                                            "-map", "0:a?", "-f", "null", "-"});
        EXPECT_EQ(decoded.exitCode, 0);
        EXPECT_EQ(decoded.err, "");
        // ffprobe warns of every timecode track, which it has no decoder for.
        EXPECT_EQ(ProbeComplaints(trimmed), "");
        // The sound is the source's from the time of the first frame's picture on.
        const std::vector<float> kept = DecodeSound(trimmed);
        const std::optional<size_t> found = FindSoundAmong(sound, kept);
        ASSERT_TRUE(found);
        const int picture = test.heldAt > 0 && start > test.heldAt ? start - 1 : start;
        // A held picture's second frame begins at its frame's time, rounded to the time scale.
        const bool isHeldOn = test.heldAt > 0 && start == test.heldAt + 1;
        const double pictureTime =
            isHeldOn ? double(packets[0].pts) * unit + start * double(denominator) / numerator
                     : double(packets[size_t(picture)].pts) * unit;
        const double soundTime = double(*found) / kSoundRate;
        // A copy whose pictures are re-timed onto the frames begins its sound at the host's time
        // of its first frame, n frames of the rate after the first picture, to the nearest
        // sample, as the host played it beside the source; one that keeps its pictures' times
        // begins it at its first picture's.
        const double frameTime =
            double(packets[0].pts) * unit + start * double(denominator) / numerator;
        const bool isAtTheFrame = std::abs(soundTime - frameTime) < 1.0 / kSoundRate;
        const bool isAtThePicture = std::abs(soundTime - pictureTime) <
                                    (test.jitter > 0 && !isHeldOn ? 1.0 / kSoundRate : unit);
        EXPECT_TRUE(isAtTheFrame || isAtThePicture)
            << soundTime << " for the frame at " << frameTime << " and its picture at "
            << pictureTime;
    }
}

std::vector<OffFramesCase> OffFramesCases()
{
    std::vector<OffFramesCase> cases;
    for (const Road* road : {&kNative, &kClient}) {
        // One unit up to just under a quarter frame from the frame's time, with the time
        // scale's rounding of it: frames of 20.02, 33.37 and 3753.75 units.
        for (const auto& [rate, timeScale, jitter] : {std::tuple{"30000/1001", 600u, int64_t{1}},
                                                      {"30000/1001", 600u, int64_t{4}},
                                                      {"30000/1001", 1000u, int64_t{2}},
                                                      {"30000/1001", 1000u, int64_t{7}},
                                                      {"24000/1001", 90000u, int64_t{1}},
                                                      {"24000/1001", 90000u, int64_t{400}},
                                                      {"24000/1001", 90000u, int64_t{937}},
                                                      {"30", 90000u, int64_t{749}}}) {
            cases.push_back({road, rate, timeScale, jitter});
        }
        // A phone's clock, a unit off at 600 and the like, at whole rates whose frames the time
        // scale states: a copy of a few frames at their own times would read at the NTSC rate
        // below (20, 21 and 19 units at 600 for 30 a second) or another neighbour.
        for (const auto& [rate, timeScale] : {std::pair{"30", 600u},
                                              {"25", 600u},
                                              {"50", 1000u},
                                              {"30", 24000u},
                                              {"25", 30000u},
                                              {"60000/1001", 60000u}}) {
            if (road == &kNative || timeScale == 60000u)
                cases.push_back({road, rate, timeScale, int64_t{1}});
        }
        // The edit begins at a picture that jitters itself, and the rest are counted from it.
        cases.push_back({road, "24000/1001", 90000u, 400, true});
        cases.push_back({road, "24000/1001", 90000u, 400, false, 60});
        cases.push_back({road, "30000/1001", 1000u, 7, false, 60});
    }
    // Two edits leave out three pictures, which the middle range of intra-frame pictures spans:
    // frames count the pictures that the edits show. The demuxer leads H.264's second edit with
    // the pictures from the key frame before its first, which it gives twice, hidden the first
    // time; a copy of a range over the gap would have to hide pictures within it, so the gap lies
    // past the middle range.
    for (const Road* road : {&kNative, &kClient}) {
        for (const auto& [rate, timeScale, jitter, hasEdit] :
             {std::tuple{"24000/1001", 90000u, int64_t{937}, false},
              {"30000/1001", 600u, int64_t{4}, false},
              {"30000/1001", 1000u, int64_t{7}, true}}) {
            cases.push_back(
                {road, rate, timeScale, jitter, hasEdit, 0, road == &kNative ? 57 : 70});
        }
    }
    for (const auto& [rate, timeScale, jitter] :
         {std::tuple{"24000/1001", 2997u, int64_t{25}}, {"30000/1001", 30000u, int64_t{200}}})
        cases.push_back({&kClient, rate, timeScale, jitter, false, 0, 70});
    // Pictures that share their times; H.264's are told apart by the decoder's order alone.
    cases.push_back({&kNative, "30", 30u, 0});
    cases.push_back({&kNative, "30", 30u, 0, true});
    cases.push_back({&kClient, "30", 30u, 0});
    cases.push_back({&kClient, "30", 30u, 0, true});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, OffFramesTrim, testing::ValuesIn(OffFramesCases()),
                         NamedBy("{road}_{rate}_At{timeScale}_{offFrames}{edit}"));

// A trim of one frame, at the start, within and at the end, of pictures that a clock stamped up to
// `jitter` units off their frames' times, decode times and shown times alike, as a stream copied
// with ffmpeg's setts filter is: the copy, one sample that is described as a still, holds ffmpeg's
// picture of that frame, also where H.264's pictures decoded after it, which the copy's edit
// hides, jitter onto a neighbour's nearest frame; its timecode is the source's of that frame,
// counted from the movie's start, though the first picture begins before it.
struct OneFrameCase
{
    const Road* road;
    std::string rate;
    uint32_t timeScale;
    int jitter; ///< the most units that a picture is moved by; 0 for none
};

class OneFrameTrim : public ScratchTest<OneFrameCase>
{};

TEST_P(OneFrameTrim, HoldsFfmpegsPictureOfTheFrame)
{
    const OneFrameCase& test = GetParam();
    constexpr int kPictures = 60;
    const std::filesystem::path made = mFolder / "made.mov";
    MakeMovie(made, {.width = 66, .height = 38, .frames = kPictures, .rate = test.rate},
              fmt::format("{} -timecode 10:59:59:20 -video_track_timescale {}", test.road->codec,
                          test.timeScale));
    // The first picture moves 0.4 of a frame before the movie's start, where the remux's edit
    // begins inside it and ffmpeg's demuxer hides it, while the later pictures keep their frames:
    // it is what shows through frame 0, so the pictures are those of the movie as made.
    const std::vector<std::string> shown = FrameChecksums(made, "-fps_mode passthrough");
    ASSERT_TRUE(AreDistinct(shown));
    const int pictures = int(shown.size());
    ASSERT_EQ(pictures, kPictures);
    std::filesystem::path movie = made;
    if (test.jitter > 0) {
        movie = mFolder / "movie.mov";
        const int step = test.jitter / 2;
        const std::string moved =
            test.road == &kNative
                ? fmt::format("setts=ts=TS+(mod(N*7\\,5)-2)*{}", step)
                : fmt::format("setts=pts=PTS+(mod(N*7\\,5)-2)*{0}:dts=DTS+(mod(N*7\\,5)-2)*{0}",
                              step);
        Ffmpeg({"-i", made.string()},
               fmt::format("-c copy -video_track_timescale {}", test.timeScale),
               {"-bsf:v", moved, movie.string()});
        ASSERT_EQ(int(FrameChecksums(movie, "-fps_mode passthrough").size()), kPictures - 1);
        ASSERT_EQ(TimecodeOf(movie), TimecodeOf(made));
    }
    const std::filesystem::path trimmed = mFolder / "trimmed.mov";
    for (const int start : {0, pictures / 2, pictures - 1}) {
        SCOPED_TRACE(fmt::format("frame {}", start));
        std::filesystem::remove(trimmed);
        const ToolResult result = RunTrim(movie, start, 1, trimmed);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(FrameChecksums(trimmed, "-fps_mode passthrough"),
                  std::vector<std::string>{shown[size_t(start)]});
        EXPECT_EQ(VideoOf(trimmed, {}).at("frames").get<int>(), 1);
        // Counted in frames, though the pictures on either side jitter by nearly half a frame.
        EXPECT_EQ(TimecodeOf(trimmed), TimecodeAfter(kMadeTimecode, Terms(test.rate), start));
    }
}

std::vector<OneFrameCase> OneFrameCases()
{
    std::vector<OneFrameCase> cases;
    for (const Road* road : {&kNative, &kClientPyramid}) {
        for (const auto& [rate, timeScale, jitter] : {std::tuple{"30000/1001", 90000u, 0},
                                                      {"30000/1001", 90000u, 1200},
                                                      {"24000/1001", 90000u, 1400},
                                                      {"30000/1001", 600u, 0},
                                                      {"30000/1001", 600u, 8},
                                                      {"30000/1001", 1000u, 12},
                                                      {"24000/1001", 24000u, 400}})
            cases.push_back({road, rate, timeScale, jitter});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, OneFrameTrim, testing::ValuesIn(OneFrameCases()),
                         NamedBy("{road}_{rate}_At{timeScale}_Jitter{jitter}"));

// A trim of pictures that are each held for several frames of the rate that the track states: a
// slow start, whose first pictures last two frames each; a change of rate, after which each
// lasts two; and a picture held for three frames and another for two among pictures of a frame
// each, as a camera that drops frames writes; and a slideshow, whose every picture is held for
// four to six frames. Frames count at the source's rate, a held picture
// for each frame that it covers: the copy holds ffmpeg's pictures of the range at that rate (its
// fps filter, rounding to the nearest frame), and both roads read it as so many frames at it.
enum class Holds
{
    SlowStart,
    RateChange,
    Dropped,
    Slideshow
};

constexpr const char* kHoldsNames[] = {"SlowStart", "RateChange", "Dropped", "Slideshow"};

struct HeldTrimCase
{
    const Road* road;
    std::string rate;
    uint32_t timeScale;
    Holds holds;
    int64_t jitter = 0; ///< units that ffmpeg's setts moves each picture by, at most, either way
};

class HeldPicturesTrim : public ScratchTest<HeldTrimCase>
{};

TEST_P(HeldPicturesTrim, HoldsFfmpegsFramesOfTheRangeAtTheSourcesRate)
{
    const HeldTrimCase& test = GetParam();
    constexpr int kPictures = 90;
    const auto [numerator, denominator] = Terms(test.rate);
    const int64_t frame = int64_t{test.timeScale} * denominator / numerator;
    ASSERT_EQ(frame * numerator, int64_t{test.timeScale} * denominator);
    // The frames that each picture is moved on by, as ffmpeg's expressions give them, and a
    // jitter that spares the first picture. Pictures decoded out of their order (B frames) are
    // moved by their own frame, shown and decoded times alike, so that the holds fall where
    // they are shown.
    const bool isReordered = test.road == &kClientPyramid;
    const auto held = [&](std::string_view time) {
        const std::string index = isReordered ? fmt::format("floor({}/{})", time, frame) : "N";
        return test.holds == Holds::SlowStart    ? fmt::format("min({}\\,3)", index)
               : test.holds == Holds::RateChange ? fmt::format("max({}-40\\,0)", index)
               : test.holds == Holds::Slideshow
                   // Each picture on its frame, N at 5 N + N² mod 3: held for four to six.
                   ? fmt::format("4*{0}+mod({0}*{0}\\,3)", index)
                   : fmt::format("2*gte({0}\\,31)+gte({0}\\,71)", index);
    };
    const std::string jitter = test.jitter == 0
                                   ? std::string()
                                   : fmt::format("+gt(N\\,0)*(mod(N*7\\,3)-1)*{}", test.jitter);
    const std::string moved = isReordered
                                  ? fmt::format("pts=PTS+{0}*({1}){3}:dts=DTS+{0}*({2}){3}", frame,
                                                held("PTS"), held("DTS"), jitter)
                                  : fmt::format("ts=TS+{}*({}){}", frame, held("N"), jitter);
    const std::filesystem::path movie = mFolder / "movie.mov";
    MakeMovie(movie, {.width = 34, .height = 18, .frames = kPictures, .rate = test.rate},
              fmt::format("{} -video_track_timescale {} -bsf:v setts={}", test.road->codec,
                          test.timeScale, moved));
    const std::string frames = fmt::format("-vf fps={}:round=near", test.rate);
    const std::vector<std::string> shown = FrameChecksums(movie, frames);
    ASSERT_TRUE(AreDistinct(FrameChecksums(movie, "-fps_mode passthrough")));
    const int count = int(shown.size());
    // The source reads so.
    std::vector<std::vector<std::string>> roads = {{}};
    if (test.road == &kNative)
        roads.push_back({"--no-fallback"});
    for (const std::vector<std::string>& road : roads) {
        const nlohmann::json source = VideoOf(movie, road);
        ASSERT_EQ(source.at("frames").get<int>(), count);
        ASSERT_EQ(source.at("rate").at(0).get<int64_t>() * denominator,
                  numerator * source.at("rate").at(1).get<int64_t>())
            << source.at("rate");
    }
    const std::filesystem::path trimmed = mFolder / "trimmed.mov";
    // At the start, over the holds, from a held picture's later frame, and at the end. A range of
    // H.264's pictures that are each held, but its last, may have no copy that states the rate
    // (its samples last two frames each, which a reader may take for a lower rate, and pictures
    // that rely on others cannot be copied for each frame): it is copied exactly, or refused with
    // that cause, and never copied otherwise; so may any range of pictures decoded out of their
    // order, though some of them are copied. A slideshow's copy without B frames holds a few of
    // the pictures after the range, hidden and a frame each, that state the rate: every range but
    // the one at its end is copied.
    struct Range
    {
        int start;
        int length;
        bool isHeldThrough = false;
    };
    const std::vector<Range> ranges =
        test.holds == Holds::SlowStart
            ? std::vector<Range>{{0, 5, true}, {1, 4}, {5, 9}, {28, 9}, {count - 4, 4}}
        : test.holds == Holds::RateChange
            ? std::vector<Range>{{0, 5}, {36, 9}, {50, 9, true}, {count - 4, 4, true}}
        : test.holds == Holds::Slideshow
            ? std::vector<Range>{{0, 5, true},  {0, 2, true},   {2, 3, true},        {9, 4, true},
                                 {40, 5, true}, {201, 9, true}, {count - 4, 4, true}}
            : std::vector<Range>{{0, 5}, {28, 9}, {32, 5}, {70, 6}, {count - 4, 4}};
    int copied = 0;
    for (const auto& [start, length, isHeldThrough] : ranges) {
        SCOPED_TRACE(fmt::format("{} frames from {}", length, start));
        std::filesystem::remove(trimmed);
        const ToolResult result = RunTrim(movie, start, length, trimmed);
        const bool mayBeRefused =
            test.holds != Holds::Slideshow || isReordered || start + length == count;
        if ((isHeldThrough || isReordered) && test.road != &kNative && result.exitCode != 0 &&
            mayBeRefused) {
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_NE(result.err.find(fmt::format("no copy of its samples, without re-encoding, "
                                                  "shows frames {} to {} exactly",
                                                  start, start + length - 1)),
                      std::string::npos)
                << result.err;
            EXPECT_FALSE(std::filesystem::exists(trimmed));
            continue;
        }
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(FrameChecksums(trimmed, frames),
                  std::vector<std::string>(shown.begin() + start, shown.begin() + start + length));
        for (const std::vector<std::string>& road : roads) {
            SCOPED_TRACE(fmt::format("{}", fmt::join(road, " ")));
            const nlohmann::json copy = VideoOf(trimmed, road);
            EXPECT_EQ(copy.at("frames").get<int>(), length);
            EXPECT_EQ(copy.at("rate").at(0).get<int64_t>() * denominator,
                      numerator * copy.at("rate").at(1).get<int64_t>())
                << copy.at("rate");
        }
        EXPECT_EQ(ProbeComplaints(trimmed), "");
        ++copied;
    }
    // A slideshow of pictures decoded out of their order has no copy that ffmpeg reads as the
    // range's frames (it takes the last packet for one frame, however long it is held): every
    // range of it is refused.
    if (!isReordered || test.holds != Holds::Slideshow) {
        EXPECT_GT(copied, 0);
    }
}

std::vector<HeldTrimCase> HeldTrimCases()
{
    std::vector<HeldTrimCase> cases;
    for (const Road* road : {&kClientWithoutBFrames, &kNative}) {
        // A slideshow at the rates where its source reads at them (see Slideshow).
        for (const auto& [rate, timeScale] : {std::pair{"24", 600u}, {"24000/1001", 24000u}})
            cases.push_back({road, rate, timeScale, Holds::Slideshow});
        for (const Holds holds : {Holds::SlowStart, Holds::RateChange, Holds::Dropped}) {
            for (const auto& [rate, timeScale] : {std::pair{"30000/1001", 30000u},
                                                  {"24000/1001", 24000u},
                                                  {"25", 90000u},
                                                  {"30", 600u},
                                                  {"50", 1000u},
                                                  {"60000/1001", 60000u}})
                cases.push_back({road, rate, timeScale, holds});
        }
        // A clock that jitters by a unit, or by a tenth of a frame, besides; or by three or four
        // tenths, which put every picture on the frames of ten or five times the rate, where
        // more than a tenth of them are held.
        cases.push_back({road, "30", 600u, Holds::RateChange, 1});
        cases.push_back({road, "30000/1001", 90000u, Holds::Dropped, 300});
        cases.push_back({road, "24000/1001", 24000u, Holds::RateChange, 300});
        cases.push_back({road, "24000/1001", 24000u, Holds::RateChange, 400});
        cases.push_back({road, "30000/1001", 30000u, Holds::RateChange, 350});
        cases.push_back({road, "25", 90000u, Holds::RateChange, 1260});
    }
    // B frames in pyramids, whose copies of held pictures may need those shown after the range,
    // and a slideshow of them.
    for (const Holds holds :
         {Holds::SlowStart, Holds::RateChange, Holds::Dropped, Holds::Slideshow}) {
        for (const auto& [rate, timeScale] :
             {std::pair{"25", 1000u}, {"24000/1001", 24000u}, {"30000/1001", 90000u}})
            cases.push_back({&kClientPyramid, rate, timeScale, holds});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, HeldPicturesTrim, testing::ValuesIn(HeldTrimCases()),
                         [](const auto& info) {
                             std::string rate = info.param.rate;
                             std::replace(rate.begin(), rate.end(), '/', '_');
                             return fmt::format(
                                 "{}_{}_At{}_{}{}", info.param.road->name, rate,
                                 info.param.timeScale, kHoldsNames[int(info.param.holds)],
                                 info.param.jitter > 0 ? fmt::format("_Jitter{}", info.param.jitter)
                                                       : "");
                         });

// A trim of a 60 Hz screen recording: the compositor's pictures are held while the screen is
// idle, and stamped up to 1.5 ms off their frames, so that two of them may fall into one frame,
// the second a unit after the first, which no frame then shows. Ranges that begin or end on a
// held picture's later frame, or on a frame whose picture replaced another: the copy, re-timed
// onto the frames where they jitter, holds ffmpeg's pictures of the range at 60 a second (its
// fps filter), and reads as that many frames at that rate.
struct ScreenCase
{
    const Road* road;
    std::string rate;
    uint32_t timeScale;
    int jitter; ///< the most that a picture's time is moved by, in microseconds; 0 for none
};

class ScreenRecordingTrim : public ScratchTest<ScreenCase>
{};

TEST_P(ScreenRecordingTrim, HoldsFfmpegsFramesOfTheRange)
{
    const ScreenCase& test = GetParam();
    const std::filesystem::path movie = mFolder / "movie.mov";
    // The road's numbering filter, then the compositor's times; ffmpeg's own random numbers, the
    // same from run to run, move them.
    const std::string codec = test.road->codec;
    const size_t filterEnd = codec.find(' ', codec.find("-vf ") + 4);
    const std::string options = fmt::format(
        "{},setpts='((N+floor(N/4)+2*floor(N/10))/60+{}e-6*(random(0)-0.5)*2)/TB'{} -g 120 "
        "-fps_mode passthrough -video_track_timescale {}",
        codec.substr(0, filterEnd), test.jitter, codec.substr(filterEnd), test.timeScale);
    MakeMovie(movie, {.width = 34, .height = 18, .frames = 180, .rate = test.rate}, options);
    const std::string frames = fmt::format("-vf fps={}", test.rate);
    const std::vector<std::string> shown = FrameChecksums(movie, frames);
    ASSERT_TRUE(AreDistinct(FrameChecksums(movie, "-fps_mode passthrough")));
    ASSERT_EQ(VideoOf(movie, {}).at("frames").get<int>(), int(shown.size()));
    const std::filesystem::path trimmed = mFolder / "trimmed.mov";
    for (const auto& [start, length] :
         {std::pair{2, 3}, {4, 3}, {10, 3}, {11, 3}, {12, 2}, {12, 3}, {41, 1}, {100, 3}}) {
        SCOPED_TRACE(fmt::format("{} frames from {}", length, start));
        ASSERT_LE(size_t(start + length), shown.size());
        std::filesystem::remove(trimmed);
        const ToolResult result = RunTrim(movie, start, length, trimmed);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(FrameChecksums(trimmed, frames),
                  std::vector<std::string>(shown.begin() + start, shown.begin() + start + length));
        const nlohmann::json copy = VideoOf(trimmed, {});
        EXPECT_EQ(copy.at("frames").get<int>(), length);
        // A copy of one frame is described as a still.
        if (length > 1) {
            EXPECT_EQ(copy.at("rate"), nlohmann::json::array({60, 1}));
        }
    }
}

std::vector<ScreenCase> ScreenCases()
{
    std::vector<ScreenCase> cases;
    for (const uint32_t timeScale : {1000u, 600u, 90000u})
        cases.push_back({&kClientWithoutBFrames, "60", timeScale, 1500});
    // Holds alone, and the pictures that stand alone.
    cases.push_back({&kClientWithoutBFrames, "60", 1000u, 0});
    cases.push_back({&kNative, "60", 1000u, 1500});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, ScreenRecordingTrim, testing::ValuesIn(ScreenCases()),
                         NamedBy("{road}_{rate}_At{timeScale}_Jitter{jitter}"));

// Where ffmpeg's muxer cannot start the pictures after the sound's priming by an edit, in
// fragments or told to write none, it moves the first picture to the track's start and lengthens
// it by as much: by 0.51 of a frame at 23.976 with AAC at 48 kHz, by 1.39 frames at 59.94 with
// AAC at 44.1 kHz. That picture is one frame all the same: the movie has ffmpeg's pictures, at
// the rate it was made at, each frame ffmpeg's picture of its index in any order, and trims at the
// start, within and at the end hold exactly ffmpeg's pictures of their ranges. H.264 and ProRes in
// fragments go to the movie client; ProRes without edits is the native road's.
/// `road` with AAC of `channels` at `sampleRate` beside its pictures, written as `muxer` says.
Road WithSound(const char* name, const Road& road, int channels, int sampleRate,
               const std::string& muxer)
{
    return {name, SoundInput(channels, sampleRate, 1) + "-c:a aac " + road.codec + " " + muxer,
            road.decoded, road.format, road.options};
}

const std::string kFragments = "-movflags +frag_keyframe+empty_moov";
/// The client offers ProRes as BGRA alone, which it converts otherwise than ffmpeg does.
const Road kProResOnTheClient{"ProRes_OnTheClient", kNative.codec, "-pix_fmt bgra", "bgra", {}};
const Road kFragmentsNoB =
    WithSound("H264_NoB_Fragments", kClientWithoutBFrames, 1, 48000, kFragments);
const Road kDashNoB =
    WithSound("H264_NoB_Dash", kClientWithoutBFrames, 2, 44100, "-movflags +dash");
const Road kFragmentDurationNoB = WithSound("H264_NoB_FragmentDuration", kClientWithoutBFrames, 1,
                                            48000, "-movflags +empty_moov -frag_duration 0.4");
const Road kProResFragments =
    WithSound("ProRes_Fragments", kProResOnTheClient, 1, 44100, kFragments);
const Road kProResWithoutEdits =
    WithSound("ProRes_WithoutEdits", kNative, 1, 48000, "-use_editlist 0");
const Road kWithoutEditsNoB =
    WithSound("H264_NoB_WithoutEdits", kClientWithoutBFrames, 1, 48000, "-use_editlist 0");
// The muxer moves the pictures by the priming of any track, also of one that the movie does not
// play (ffmpeg plays only the first of its sound tracks): PCM before AAC, and AAC turned off.
/// `road` with two tracks of sound at 48 kHz, coded as `sound` says, and without edits.
Road WithTwoSounds(const char* name, const Road& road, const std::string& sound)
{
    return {name,
            SoundInput(1, 48000, 1) + SoundInput(2, 48000, 1) + "-map 0:v -map 1:a -map 2:a " +
                sound + " " + road.codec + " -use_editlist 0",
            road.decoded, road.format, road.options};
}
const Road kPcmThenAac =
    WithTwoSounds("ProRes_PcmThenAac_WithoutEdits", kNative, "-c:a:0 pcm_s16le -c:a:1 aac");
const Road kAacTurnedOff =
    WithTwoSounds("H264_NoB_AacTurnedOff_WithoutEdits", kClientWithoutBFrames,
                  "-c:a:0 aac -c:a:1 pcm_s16le -disposition:a:0 0 -disposition:a:1 default");

// Where the camera dropped a frame too, the picture before the gap covers both frames.
const std::string kDropsAFrame =
    kNumbered.substr(0, kNumbered.size() - 1) + ",select='not(eq(n,150))' -fps_mode passthrough ";
const Road kFragmentsDropped = WithSound(
    "H264_NoB_Fragments_Dropped",
    {"", kDropsAFrame + "-c:v libx264 -bf 0 -g 12 -pix_fmt yuv420p", "-pix_fmt yuv420p", "", {}}, 1,
    48000, kFragments);
const Road kProResWithoutEditsDropped =
    WithSound("ProRes_WithoutEdits_Dropped",
              {"", kDropsAFrame + "-c:v prores -profile:v 0 -pix_fmt yuv422p10", "-c:v v210",
               "v210", kNative.options},
              1, 48000, "-use_editlist 0");

// Where a remux held a picture instead, delaying the later ones by a frame rounded down to the
// time scale (HeldPicture), they begin up to 1.25 units after their frames; or where it jittered
// the later ones by up to `jitterPercent` of a frame, as ffmpeg's setts filter stamps them.
const Road kProResWithoutEditsRemuxed =
    WithSound("ProRes_WithoutEdits_Remuxed", kNative, 1, 48000, "-use_editlist 0");
const Road kWithoutEditsNoBRemuxed =
    WithSound("H264_NoB_WithoutEdits_Remuxed", kClientWithoutBFrames, 1, 48000, "-use_editlist 0");

// Where the camera dropped a frame and a remux jittered every picture, the first too, which the
// muxer then lengthens by its jitter besides the priming: the hold among the jittered pictures
// stays where it is, and the first picture is one frame.
const Road kProResWithoutEditsDroppedRemuxed =
    WithSound("ProRes_WithoutEdits_Dropped_Remuxed",
              {"", kDropsAFrame + "-c:v prores -profile:v 0 -pix_fmt yuv422p10", "-c:v v210",
               "v210", kNative.options},
              1, 48000, "-use_editlist 0");
const Road kWithoutEditsNoBDroppedRemuxed = WithSound(
    "H264_NoB_WithoutEdits_Dropped_Remuxed",
    {"", kDropsAFrame + "-c:v libx264 -bf 0 -g 12 -pix_fmt yuv420p", "-pix_fmt yuv420p", "", {}}, 1,
    48000, "-use_editlist 0");

/// Movies made with a frame dropped before picture `heldAt`.
class DroppedFrames : public RecordedRates
{
protected:
    /// The movie is one frame more than its `pictures` at `numerator / denominator`, each frame
    /// ffmpeg's picture of its index, in any order, but the one before the dropped frame covers it.
    void ExpectOneHeldPicture(int pictures, int64_t numerator, int64_t denominator) const
    {
        const int heldAt = GetParam().heldAt;
        ExpectFramesAtRate(pictures + 1, numerator, denominator);
        const std::string decoded = DecodeVideo(mMovie, GetParam().road->decoded);
        ASSERT_EQ(decoded.size() % size_t(pictures), 0u);
        const size_t size = decoded.size() / size_t(pictures);
        std::string expected = decoded;
        expected.insert(size_t(heldAt) * size, decoded, size_t(heldAt - 1) * size, size);
        ExpectFramesOf(expected, pictures + 1);
    }
};

class MovedFirstPicture : public DroppedFrames
{};

TEST_P(MovedFirstPicture, IsOneFrameBeforeTheRestAtTheStreamsRate)
{
    const RateCase& test = GetParam();
    const bool isDroppedRemuxed = test.road == &kProResWithoutEditsDroppedRemuxed ||
                                  test.road == &kWithoutEditsNoBDroppedRemuxed;
    const bool isRemuxed = test.road == &kProResWithoutEditsRemuxed ||
                           test.road == &kWithoutEditsNoBRemuxed || isDroppedRemuxed;
    const bool isJittered = test.retime == Retime::Jitter;
    if (isRemuxed) {
        const std::filesystem::path made = mFolder / "made.mov";
        MakeCaseMovie(made, test.timeScale);
        const auto [madeNumerator, madeDenominator] = Terms(test.rate);
        // Offsets of -2 to 2 steps, the first picture left at the start.
        const int64_t step =
            int64_t(test.timeScale) * madeDenominator * test.jitterPercent / (200 * madeNumerator);
        const std::string delay = isDroppedRemuxed ? fmt::format("(mod(N*7\\,5)-2)*{}", step)
                                  : isJittered
                                      ? fmt::format("if(N\\,(mod(N*7\\,5)-2)*{}\\,0)", step)
                                      : fmt::format("if(gte(N\\,{})\\,trunc({}/({}*TB))\\,0)",
                                                    test.heldAt, madeDenominator, madeNumerator);
        Ffmpeg({"-i", made},
               fmt::format("-c copy -video_track_timescale {} -use_editlist 0", test.timeScale),
               {"-bsf:v", fmt::format("setts=ts=TS+{}", delay), mMovie});
    } else {
        MakeCaseMovie(mMovie, test.timeScale);
    }
    const std::vector<std::string> shown = FrameChecksums(mMovie, kEachPicture);
    const int pictures = int(shown.size());
    // The dropped frame is no picture; a held one is.
    ASSERT_EQ(pictures,
              test.frames - (test.heldAt > 0 && (!isRemuxed || isDroppedRemuxed) ? 1 : 0));
    if (test.road == &kProResWithoutEdits) {
        EXPECT_EQ(std::stoi(ProbeStreams(mMovie, "nb_frames").at(0)), pictures);
    }
    // The muxer did move and lengthen the first picture.
    std::vector<Packet> packets = ProbePackets(mMovie, "v:0");
    ASSERT_GE(packets.size(), 3u);
    // The rate it was made at, which ffprobe rounds for fragments at a time scale that cannot
    // state it (60/1 for 59.94 at 600).
    const auto [numerator, denominator] = Terms(test.rate);
    const double frame = double(denominator) / double(numerator);
    const double first = double(packets[1].pts - packets[0].pts) / test.timeScale;
    ASSERT_GT(first, frame * 1.1) << "the first picture lasts " << first / frame << " frames";

    if (test.heldAt > 0) {
        ExpectOneHeldPicture(pictures, numerator, denominator);
        return;
    }
    ExpectPicturesAtRate(pictures, numerator, denominator);
    // Copies of two and three from the start hold the lengthened picture, re-timed onto the
    // first frame: at its own duration ffprobe would read them at another rate (10000/547).
    ExpectTrimsOf(mMovie, shown, {numerator, denominator}, false, {{0, 3}}, true);
}

std::vector<RateCase> MovedFirstCases()
{
    std::vector<RateCase> cases;
    for (const auto& [rate, timeScale] : {std::pair{"24000/1001", 90000u},
                                          {"30000/1001", 30000u},
                                          {"25", 1000u},
                                          {"60000/1001", 90000u},
                                          {"50", 90000u},
                                          {"30000/1001", 600u}})
        cases.push_back({&kFragmentsNoB, rate, timeScale, 300});
    cases.push_back({&kFragmentsNoB, "24000/1001", 24000, 20000});
    for (const Road* road : {&kFragmentsNoB, &kDashNoB, &kFragmentDurationNoB, &kProResFragments})
        cases.push_back({road, "60000/1001", 600u, 300});
    for (const auto& [rate, timeScale] :
         {std::pair{"30000/1001", 30000u}, {"60000/1001", 1000u}, {"24", 90000u}})
        cases.push_back({&kDashNoB, rate, timeScale, 300});
    for (const auto& [rate, timeScale] : {std::pair{"24000/1001", 90000u}, {"25", 90000u}})
        cases.push_back({&kFragmentDurationNoB, rate, timeScale, 300});
    for (const Road* road : {&kProResFragments, &kProResWithoutEdits}) {
        for (const auto& [rate, timeScale] : {std::pair{"30000/1001", 30000u},
                                              {"24000/1001", 90000u},
                                              {"60000/1001", 90000u},
                                              {"25", 1000u}})
            cases.push_back({road, rate, timeScale, 300});
    }
    // Where a packet of AAC lasts about a whole frame (1.02 frames of 47.952 at 48 kHz, 1.07 of
    // 50, 2.05 of 96; 1.16 of 50 at 44.1 kHz), the first picture lasts about whole frames, within
    // a unit or two, as one held would: the sound's priming tells that it was moved.
    for (const Road* road : {&kFragmentsNoB, &kWithoutEditsNoB, &kProResWithoutEdits}) {
        for (const auto& [rate, timeScale] :
             {std::pair{"48000/1001", 600u}, {"48000/1001", 1000u}, {"50", 1000u}})
            cases.push_back({road, rate, timeScale, 300});
    }
    cases.push_back({&kProResWithoutEdits, "96", 1000, 300});
    for (const Road* road : {&kPcmThenAac, &kAacTurnedOff})
        cases.push_back({road, "50", 1000, 300});
    cases.push_back({&kDashNoB, "50", 600, 300});
    // The native road's rate is that of the whole table, which fragments lack.
    cases.push_back({&kProResWithoutEdits, "60000/1001", 600, 300});
    cases.push_back({&kProResWithoutEdits, "30000/1001", 90000, 20000});
    for (const Road* road : {&kFragmentsDropped, &kProResWithoutEditsDropped}) {
        for (const auto& [rate, timeScale] : {std::pair{"24000/1001", 90000u},
                                              {"30000/1001", 30000u},
                                              {"60000/1001", 1000u},
                                              {"25", 1000u}})
            cases.push_back({road, rate, timeScale, 300, Retime::None, 150});
    }
    for (const auto& [rate, timeScale, frames] : {std::tuple{"24000/1001", 90000u, 120},
                                                  {"24000/1001", 1000u, 300},
                                                  {"60000/1001", 1000u, 300},
                                                  {"24000/1001", 90000u, 20000}})
        cases.push_back(
            {&kProResWithoutEditsRemuxed, rate, timeScale, frames, Retime::None, frames / 2});
    for (const auto& [rate, timeScale, frames, percent] :
         {std::tuple{"24000/1001", 90000u, 300, 10},
          {"60000/1001", 90000u, 300, 30},
          {"30000/1001", 1000u, 300, 35},
          {"24000/1001", 90000u, 20000, 20}})
        cases.push_back(
            {&kProResWithoutEditsRemuxed, rate, timeScale, frames, Retime::Jitter, 0, percent});
    // Jittered by up to 30% of a frame, the first picture too, after a dropped frame.
    for (const Road* road : {&kProResWithoutEditsDroppedRemuxed, &kWithoutEditsNoBDroppedRemuxed}) {
        for (const auto& [rate, timeScale, percent] : {std::tuple{"24000/1001", 24000u, 30},
                                                       {"24000/1001", 90000u, 20},
                                                       {"30000/1001", 30000u, 30},
                                                       {"25", 1000u, 30}})
            cases.push_back({road, rate, timeScale, 300, Retime::Jitter, 150, percent});
    }
    // Jittered after a first picture that the priming lengthened to about whole frames, or not:
    // a copy of a range from the second picture on is re-timed onto the frames, as its own times
    // would read as another rate (24 for four pictures of 25 at 1000).
    for (const Road* road : {&kProResWithoutEditsRemuxed, &kWithoutEditsNoBRemuxed}) {
        for (const auto& [rate, timeScale, frames] :
             {std::tuple{"48000/1001", 90000u, 300}, {"50", 1000u, 300}, {"25", 1000u, 100}})
            cases.push_back({road, rate, timeScale, frames, Retime::Jitter, 0, 20});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, MovedFirstPicture, testing::ValuesIn(MovedFirstCases()),
                         NamedBy("{road}_{rate}_At{timeScale}_{frames}{retime}{wide}"));

// An encoder that primes with more than a packet (2112 samples) says so by the sound's edit, and a
// writer without an edit for the pictures lengthens the first by as much: at 47.952 or 48 it then
// lasts 3.11 frames, within two units of three at 600, as one held for three frames would. It is
// one frame all the same, as the sound's edit tells.
class PrimedByTheSoundsEdit : public MovedFirstPicture
{};

TEST_P(PrimedByTheSoundsEdit, LengthensTheFirstPictureByThatMuch)
{
    constexpr int64_t kPriming = 2112;
    constexpr int64_t kPacketPriming = 1024;
    const auto [test, made, numerator, denominator] = MakeCase();
    TestMovie movie = LoadMovie(made);
    ASSERT_EQ(movie.tracks.size(), 2u);
    TestTrack& video = movie.tracks.at(0);
    TestTrack& sound = movie.tracks.at(1);
    ASSERT_EQ(video.mediaType, "vide");
    ASSERT_EQ(sound.mediaType, "soun");
    ASSERT_TRUE(video.edits.empty() && sound.edits.empty());
    // ffmpeg moved the first picture by its own packet of priming, rounded to the time scale;
    // the rest moves it as far as the longer priming, rounded.
    const auto rounded = [&](int64_t samples) {
        return (samples * test.timeScale + sound.timeScale / 2) / sound.timeScale;
    };
    video.samples.at(0).duration += uint32_t(rounded(kPriming) - rounded(kPacketPriming));
    int64_t soundUnits = 0;
    for (const TestSample& sample : sound.samples)
        soundUnits += sample.duration;
    sound.edits = {
        {uint32_t((soundUnits - kPriming) * movie.timeScale / sound.timeScale), int32_t(kPriming)}};
    WriteMovie(mMovie, movie);

    const std::vector<std::string> shown = FrameChecksums(mMovie, kEachPicture);
    ASSERT_EQ(int(shown.size()), test.frames);
    EXPECT_EQ(std::stoi(ProbeStreams(mMovie, "nb_frames").at(0)), test.frames);
    const std::vector<Packet> packets = ProbePackets(mMovie, "v:0");
    ASSERT_GE(packets.size(), 3u);
    const double frames = double(packets[1].pts - packets[0].pts) * double(numerator) /
                          double(test.timeScale * denominator);
    ASSERT_NEAR(frames, 3, 2.0 * double(numerator) / double(test.timeScale * denominator));
    ExpectPicturesAtRate(test.frames, numerator, denominator);
    ExpectTrimsOf(mMovie, shown, {numerator, denominator}, false, {{0, 3}}, true);
}

INSTANTIATE_TEST_SUITE_P(, PrimedByTheSoundsEdit,
                         testing::Values(RateCase{&kWithoutEditsNoB, "48000/1001", 600, 300},
                                         RateCase{&kProResWithoutEdits, "48000/1001", 600, 300},
                                         RateCase{&kProResWithoutEdits, "48", 600, 300}),
                         NamedBy("{road}_{rate}_At{timeScale}"));

// Fragments have no sample table of their own: they are at the rate that the shown times of all
// their pictures fit, as a table's durations would, also where the stream's own rate is a rounding
// of it (ffprobe's r_frame_rate says 60/1 for 59.94 at 600, whose pictures last 10 units and now
// and then 11, and 48/1 for 47.952, and 300/1 where they jitter by 0.4 of a frame), and where a
// picture is held. Each has ffmpeg's pictures at the rate it was made at, each frame ffmpeg's
// picture of its index in any order, a held one for both frames that it covers, and trims hold
// exactly ffmpeg's pictures of their ranges (also where a picture 0.45 of a frame late begins
// after the earliest that the next frame's may). Fragments of H.264 and ProRes, as ffmpeg writes
// them in three ways, are the movie client's.
const Road kFragmentsH264{
    "H264_Fragments", kClient.codec + " " + kFragments, kClient.decoded, "", {}};
const Road kDashH264{"H264_Dash", kClient.codec + " -movflags +dash", kClient.decoded, "", {}};
const Road kFragmentDurationH264{"H264_FragmentDuration",
                                 kClient.codec + " -movflags +empty_moov -frag_duration 0.4",
                                 kClient.decoded,
                                 "",
                                 {}};
const Road kProResInFragments{"ProRes_Fragments",
                              kProResOnTheClient.codec + " " + kFragments,
                              kProResOnTheClient.decoded,
                              kProResOnTheClient.format,
                              {}};
const Road kFragmentsH264Dropped{"H264_Fragments_Dropped",
                                 kDropsAFrame + "-c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p " +
                                     kFragments,
                                 kClient.decoded,
                                 "",
                                 {}};

// Where the encoder is given the jittered times (setpts), the fragments state no duration for
// any picture, the last one's too.
const Road kStampedFragmentsH264{"H264_StampedFragments",
                                 "-c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p " + kFragments,
                                 kClient.decoded,
                                 "",
                                 {}};

/// ffmpeg's options that give the encoder the numbered pictures moved by `off` units (an
/// expression of N) at `timeScale`, then `codec`'s.
std::string StampedOptions(uint32_t timeScale, const std::string& off, const std::string& codec)
{
    return fmt::format("{},settb=1/{},setpts=PTS+{} -fps_mode passthrough -enc_time_base 1/{} {}",
                       kNumbered.substr(0, kNumbered.size() - 1), timeScale, off, timeScale, codec);
}

/// ffprobe's times of the movie's pictures stray from the frames of `rate` (counted from the
/// first) over more than `share` of a frame: the jitter is in the file.
void ExpectJitterInTheFile(const std::filesystem::path& movie, uint32_t timeScale,
                           std::pair<int64_t, int64_t> rate, double share)
{
    std::vector<Packet> packets = ProbePackets(movie, "v:0");
    ASSERT_GE(packets.size(), 3u);
    std::ranges::sort(packets, {}, &Packet::pts);
    const double frame = double(timeScale) * double(rate.second) / double(rate.first);
    double lowest = 0;
    double highest = 0;
    for (size_t at = 1; at < packets.size(); ++at) {
        const double off = double(packets[at].pts - packets[0].pts) - double(at) * frame;
        lowest = std::min(lowest, off);
        highest = std::max(highest, off);
    }
    EXPECT_GT(highest - lowest, share * frame) << "the jitter is not in the file";
}

class Fragments : public DroppedFrames
{};

TEST_P(Fragments, AreAtTheRateThatTheirPicturesFit)
{
    const RateCase& test = GetParam();
    const auto [numerator, denominator] = Terms(test.rate);
    std::string options =
        fmt::format("{} -video_track_timescale {}", test.road->codec, test.timeScale);
    if (test.retime == Retime::Jitter) {
        // Offsets of -2 to 2 steps, stamped by ffmpeg's setts filter; the first picture's is 0,
        // so that the track starts with it.
        const int64_t step =
            int64_t(test.timeScale) * denominator * test.jitterPercent / (200 * numerator);
        const std::string off = fmt::format("(mod(N*7\\,5)-2)*{}*gt(N\\,0)", step);
        if (test.road == &kStampedFragmentsH264) {
            options = StampedOptions(test.timeScale, off, options);
        } else {
            options += test.road == &kProResInFragments
                           ? fmt::format(" -bsf:v setts=ts=TS+{}", off)
                           : fmt::format(" -bsf:v setts=pts=PTS+{0}:dts=DTS+{0}", off);
        }
    }
    MakeMovie(mMovie, {.width = 34, .height = 18, .frames = test.frames, .rate = test.rate},
              options);
    ASSERT_NE(ReadFile(mMovie).find("moof"), std::string::npos) << "not fragmented";
    if (test.road == &kStampedFragmentsH264) {
        // No packet states a duration, the last one's neither.
        const std::vector<Packet> packets = ProbePackets(mMovie, "v:0");
        EXPECT_TRUE(std::ranges::all_of(packets, [](const Packet& p) { return p.duration == 0; }));
        ASSERT_NO_FATAL_FAILURE(
            ExpectJitterInTheFile(mMovie, test.timeScale, {numerator, denominator}, 0.8));
    }
    const std::vector<std::string> shown = FrameChecksums(mMovie, kEachPicture);
    const int pictures = int(shown.size());
    // The dropped frame is no picture.
    ASSERT_EQ(pictures, test.frames - (test.heldAt > 0 ? 1 : 0));
    if (test.heldAt > 0) {
        ExpectOneHeldPicture(pictures, numerator, denominator);
        return;
    }
    ExpectPicturesAtRate(pictures, numerator, denominator);
    ExpectTrimsOf(mMovie, shown, {numerator, denominator});
}

std::vector<RateCase> FragmentCases()
{
    std::vector<RateCase> cases = {{&kFragmentsH264, "24000/1001", 90000, 120},
                                   {&kFragmentsH264, "30000/1001", 600, 120}};
    for (const Road* road :
         {&kFragmentsH264, &kDashH264, &kFragmentDurationH264, &kProResInFragments})
        cases.push_back({road, "60000/1001", 600, 400});
    cases.push_back({&kFragmentsH264, "48000/1001", 600, 400});
    cases.push_back({&kFragmentsH264, "60000/1001", 600, 20000});
    for (const Road* road : {&kFragmentsH264, &kProResInFragments})
        cases.push_back({road, "60000/1001", 600, 400, Retime::Jitter, 0, 40});
    // Jittered too widely for the stream's own rate, which is then the time base (2997/1 counts
    // thousands of frames), and with no duration stated for the last picture.
    for (const auto& [rate, timeScale] :
         {std::pair{"30000/1001", 2997u}, {"24000/1001", 90000u}, {"25", 1000u}})
        cases.push_back({&kStampedFragmentsH264, rate, timeScale, 20, Retime::Jitter, 0, 45});
    cases.push_back({&kFragmentsH264Dropped, "60000/1001", 600, 300, Retime::None, 150});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, Fragments, testing::ValuesIn(FragmentCases()),
                         NamedBy("{road}_{rate}_At{timeScale}_{frames}{retime}"));

// A clock that jitters every picture, the first too, by up to `jitterPercent` of a frame, as
// ffmpeg's setts filter moves them: where the first moves before the movie's start, the muxer's
// edit begins inside it, 0.3 to 0.45 of a frame in, and every later picture keeps the frame that it
// was made on, which begins at the edit's start (ffmpeg's remux at 600 and 1000 moves them by
// mere units of its own time scale). The first picture is what shows from the edit's start until
// the next one's frame: ffmpeg's demuxer hides it as a picture begun before the edit, and so shows
// each frame the next one's picture, one fewer than ffprobe's samples. The expected pictures are
// therefore ffmpeg's of the movie as made, before the jitter and its edit, each frame of its
// index; so the movie has as many frames as samples, at the rate it was made at, in any order,
// and trims hold exactly those pictures of their ranges. ProRes whose edit begins inside a
// picture is the movie client's.
class JitterBeforeTheStart : public RecordedRates
{};

TEST_P(JitterBeforeTheStart, ShowsThePicturesOfTheMoviesTimes)
{
    const auto [test, made, numerator, denominator] = MakeCase();
    // Offsets of -2 to 2 steps, the first picture's -2.
    const int64_t step =
        int64_t(test.timeScale) * denominator * test.jitterPercent / (200 * numerator);
    const std::string moved =
        test.road == &kProResOnTheClient
            ? fmt::format("-bsf:v setts=ts=TS+(mod(N*7\\,5)-2)*{}", step)
            : fmt::format("-bsf:v setts=pts=PTS+(mod(N*7\\,5)-2)*{0}:dts=DTS+(mod(N*7\\,5)-2)*{0}",
                          step);
    Ffmpeg({"-i", made}, "-c copy " + moved, {mMovie});
    ASSERT_EQ(std::stoi(ProbeStreams(mMovie, "nb_frames").at(0)), test.frames);
    ASSERT_EQ(int(FrameChecksums(mMovie, kEachPicture).size()), test.frames - 1);
    const std::vector<std::string> shown = FrameChecksums(made, kEachPicture);
    const int pictures = int(shown.size());
    ASSERT_EQ(pictures, test.frames);

    ExpectFramesAtRate(pictures, numerator, denominator);
    const std::string expected = DecodeVideo(made, test.road->decoded);
    if (test.road->format == "bgra")
        ExpectNearestFramesOf(expected, pictures);
    else
        ExpectFramesOf(expected, pictures);
    ExpectTrimsOf(mMovie, shown);
    // Nor is there a frame past them.
    const ToolResult beyond = RunTool(Solvane({"trim", mMovie, "--start", std::to_string(pictures),
                                               "--count", "1", "-o", mFolder / "beyond.mov"},
                                              false));
    EXPECT_EQ(beyond.exitCode, 1) << beyond.err;
}

std::vector<RateCase> JitterBeforeTheStartCases()
{
    std::vector<RateCase> cases;
    for (const Road* road : {&kProResOnTheClient, &kClient, &kClientWithoutBFrames}) {
        for (const auto& [rate, timeScale, percent] : {std::tuple{"24000/1001", 90000u, 40},
                                                       {"30000/1001", 600u, 30},
                                                       {"25", 1000u, 40},
                                                       {"60000/1001", 24000u, 30},
                                                       {"30000/1001", 30000u, 45}})
            cases.push_back({road, rate, timeScale, 400, Retime::Jitter, 0, percent});
    }
    cases.push_back({&kProResOnTheClient, "24000/1001", 90000, 20000, Retime::Jitter, 0, 40});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, JitterBeforeTheStart, testing::ValuesIn(JitterBeforeTheStartCases()),
                         NamedBy("{road}_{rate}_At{timeScale}_{frames}_{percent}Percent"));

// H.264 with pyramids of B frames whose shown times alone jitter, bell-shaped, by up to 0.3 of a
// frame, stamped by ffmpeg's setts filter: its muxer then moves the decode times of pictures
// shown early, so that the decode durations keep no rate. The shown times keep it: as many frames
// as ffmpeg shows pictures, at the rate the movie was made at, each ffmpeg's picture of its index.
// So too where the filter moves them by -2 to 2 fifths of a frame ((mod(N*7,5)-2), Jittering),
// which leaves the decode times on the frames of five times the rate and the first picture shown
// 0.4 of a frame before the edit's start, where ffmpeg hides it while the later pictures keep
// their frames: the movie shows it as frame 0, each frame the picture made for it.
class ShownTimesRemuxed : public RecordedRates
{};

TEST_P(ShownTimesRemuxed, KeepTheRecordedRate)
{
    const RateCase& test = GetParam();
    const std::filesystem::path made = mFolder / "made.mp4";
    const auto [numerator, denominator] = Terms(test.rate);
    std::string moved;
    if (test.retime == Retime::Jitter) {
        MakeCaseMovie(made, test.timeScale);
        moved = fmt::format("setts=pts=PTS+(mod(N*7\\,5)-2)*{}",
                            int64_t(test.timeScale) * denominator * test.jitterPercent /
                                (200 * numerator));
    } else {
        Ffmpeg({"-f", "lavfi", "-i", fmt::format("testsrc2=size=66x38:rate={}", test.rate)},
               fmt::format("-frames:v {} -c:v libx264 -bf 3 -g 12 -pix_fmt yuv420p "
                           "-video_track_timescale {}",
                           test.frames, test.timeScale),
               {made.string()});
        const int64_t step =
            std::max<int64_t>(1, int64_t(test.timeScale) * denominator / numerator / 20);
        moved = fmt::format("setts=pts=PTS+((mod(N*7+2\\,5)-2)+(mod(N*11+3\\,7)-3)+"
                            "(mod(N*13+1\\,3)-1))*{}",
                            step);
    }
    Ffmpeg({"-i", made.string()}, fmt::format("-c copy -video_track_timescale {}", test.timeScale),
           {"-bsf:v", moved, mMovie.string()});
    ASSERT_EQ(std::stoi(ProbeStreams(mMovie, "nb_frames").at(0)), test.frames);
    const bool isJittered = test.retime == Retime::Jitter;
    ASSERT_EQ(int(FrameChecksums(mMovie, kEachPicture).size()), test.frames - (isJittered ? 1 : 0));
    // The jittered first picture is what shows from the edit's start until the next begins, and
    // ffmpeg's demuxer hides it: the pictures are those of the movie as made, one a frame.
    ExpectFramesAtRate(test.frames, numerator, denominator);
    ExpectFramesOf(DecodeVideo(isJittered ? made : mMovie, test.road->decoded), test.frames);
}

// H.264 with B frames whose encoder is given jittered times (setpts): the muxer extrapolates the
// first decode times before the first picture, which tips the jittered decode durations towards
// a rate 1001/1000 off (30/1 for 29.97), whose frames show other pictures. The shown times keep
// the rate: as many frames as ffprobe counts, at the rate the movie was made at, each ffmpeg's
// picture of its index; and trims of it hold ffmpeg's pictures of their ranges at that rate.
class StampedJitter : public RecordedRates
{};

TEST_P(StampedJitter, KeepsTheRecordedRate)
{
    const RateCase& test = GetParam();
    const auto [numerator, denominator] = Terms(test.rate);
    // Each picture but the first moved by up to `jitter` units, ffmpeg's random(0) from its seed.
    const int64_t jitter =
        int64_t(test.timeScale) * denominator * test.jitterPercent / (100 * numerator);
    const std::string off = fmt::format("if(eq(N\\,0)\\,0\\,round((2*random(0)-1)*{}))", jitter);
    MakeMovie(mMovie, {.width = 34, .height = 18, .frames = test.frames, .rate = test.rate},
              StampedOptions(test.timeScale, off,
                             fmt::format("-c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p "
                                         "-video_track_timescale {}",
                                         test.timeScale)));
    ASSERT_NO_FATAL_FAILURE(ExpectJitterInTheFile(mMovie, test.timeScale, {numerator, denominator},
                                                  0.8 * test.jitterPercent / 100.0));
    const int pictures = std::stoi(ProbeStreams(mMovie, "nb_frames").at(0));
    ASSERT_EQ(pictures, test.frames);
    ExpectPicturesAtRate(pictures, numerator, denominator);
    ExpectTrimsOf(mMovie, FrameChecksums(mMovie, kEachPicture), {numerator, denominator});
}

INSTANTIATE_TEST_SUITE_P(
    , StampedJitter,
    testing::Values(RateCase{&kClient, "30000/1001", 600, 200, Retime::Jitter, 0, 10},
                    RateCase{&kClient, "30000/1001", 1000, 200, Retime::Jitter, 0, 10},
                    RateCase{&kClient, "30000/1001", 2997, 200, Retime::Jitter, 0, 10},
                    RateCase{&kClient, "30000/1001", 90000, 200, Retime::Jitter, 0, 10},
                    RateCase{&kClient, "24000/1001", 600, 200, Retime::Jitter, 0, 20},
                    RateCase{&kClient, "60000/1001", 2997, 400, Retime::Jitter, 0, 10}),
    NamedBy("{rate}_At{timeScale}_{frames}_{percent}Percent"));

INSTANTIATE_TEST_SUITE_P(
    , ShownTimesRemuxed,
    testing::Values(
        RateCase{&kClient, "30000/1001", 90000, 400}, RateCase{&kClient, "30000/1001", 1000, 400},
        RateCase{&kClient, "30000/1001", 600, 400}, RateCase{&kClient, "24000/1001", 90000, 400},
        RateCase{&kClient, "24000/1001", 1000, 400}, RateCase{&kClient, "60000/1001", 30000, 2400},
        RateCase{&kClient, "25", 1000, 120}, RateCase{&kClient, "30", 90000, 400},
        RateCase{&kClientPyramid, "30", 30000, 200, Retime::Jitter, 0, 40},
        RateCase{&kClientPyramid, "24000/1001", 90000, 200, Retime::Jitter, 0, 40}),
    NamedBy("{rate}_at_{timeScale}{retime}"));

// A clock that mostly keeps time, as ffmpeg's setts filter stamps it on every packet's times:
// within a few hundredths of a frame (a unit at 1000), but one picture in 37 a third of a frame
// late and one in 41 a third early, the first packet left at its time; on either road, with a
// picture held for one more frame from a key frame on or not. ffprobe counts the pictures at the
// rate the movie was made at, and so does each road, each frame showing ffmpeg's picture of its
// index (the held one for both of its frames, as ffmpeg's fps filter shows them), forward,
// backward and shuffled; a trim holds exactly ffmpeg's pictures of its range.
class OutlyingPictures : public RecordedRates
{};

TEST_P(OutlyingPictures, KeepTheRecordedRate)
{
    const auto [test, made, numerator, denominator] = MakeCase();
    const int64_t frame = int64_t(test.timeScale) * denominator / numerator;
    std::string delay = "0";
    size_t delayed = 0;
    if (test.heldAt > 0) {
        const std::vector<Packet> packets = ProbePackets(made, "v:0");
        delayed = size_t(test.heldAt) + 1;
        while (delayed < packets.size() && !packets[delayed].isKey)
            ++delayed;
        ASSERT_LT(delayed, packets.size());
        delay = fmt::format("if(gte(N\\,{})\\,trunc({}*{}/({}*TB))\\,0)", delayed, test.heldFor,
                            denominator, numerator);
    }
    const std::string off =
        fmt::format("if(N\\,if(eq(mod(N\\,37)\\,5)\\,{0}\\,if(eq(mod(N\\,41)\\,7)\\,-{0}\\,"
                    "(mod(N*7+2\\,3)-1)*{1}))\\,0)",
                    frame / 3, std::max<int64_t>(1, frame / 40));
    Ffmpeg({"-i", made}, fmt::format("-c copy -video_track_timescale {}", test.timeScale),
           {"-bsf:v", fmt::format("setts=pts=PTS+{0}+{1}:dts=DTS+{0}+{1}", off, delay), mMovie});
    const int pictures = std::stoi(ProbeStreams(mMovie, "nb_frames").at(0));
    ASSERT_EQ(pictures, test.frames);
    EXPECT_EQ(ProbeStreams(mMovie, "r_frame_rate").at(0),
              test.rate.find('/') == std::string::npos ? test.rate + "/1" : test.rate);
    const int frames = pictures + (test.heldAt > 0 ? test.heldFor : 0);
    ExpectFramesAtRate(frames, numerator, denominator);

    const std::string each = DecodeVideo(mMovie, test.road->decoded);
    ASSERT_EQ(each.size() % size_t(pictures), 0u);
    const size_t size = each.size() / size_t(pictures);
    std::string expected = each;
    for (int copy = 0; test.heldAt > 0 && copy < test.heldFor; ++copy)
        expected.insert(delayed * size, each, (delayed - 1) * size, size);
    const std::string sampled =
        DecodeVideo(mMovie, fmt::format("-vf fps={}:round=near {}", test.rate, test.road->decoded));
    ASSERT_GE(sampled.size(), size_t(frames - 1) * size);
    EXPECT_EQ(sampled.compare(0, sampled.size(), expected, 0, sampled.size()), 0);
    ExpectFramesOf(expected, frames);
    if (test.heldAt == 0)
        ExpectTrimsOf(mMovie, FrameChecksums(mMovie, kEachPicture));
}

std::vector<RateCase> OutlyingCases()
{
    std::vector<RateCase> cases;
    for (const Road* road : {&kNative, &kClient}) {
        for (const auto& [rate, timeScale, frames, heldAt] :
             {std::tuple{"30000/1001", 90000u, 400, 0},
              {"30000/1001", 90000u, 400, 200},
              {"30000/1001", 1000u, 400, 0},
              {"24000/1001", 600u, 400, 0},
              {"60000/1001", 30000u, 2400, 0},
              {"60000/1001", 1000u, 400, 300},
              {"25", 1000u, 120, 0},
              {"30", 90000u, 400, 100}})
            cases.push_back({road, rate, timeScale, frames, Retime::None, heldAt});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, OutlyingPictures, testing::ValuesIn(OutlyingCases()),
                         NamedBy("{road}_{rate}_at_{timeScale}_{frames}{held}"));

// A clock that keeps time but for a single picture (`heldAgainAt`) that a phone wrote
// `jitterPercent` of a frame late, as ffmpeg's setts filter stamps it: its nearest frame is its
// own, and ffmpeg's fps filter (round=near) shows it there, not the picture before; the rate is the
// one made, not a multiple or a neighbour on whose frames the pictures then lie. On either
// road each frame shows ffmpeg's picture of its index at the rate made, forward, backward and
// shuffled; a trim holds exactly ffmpeg's pictures of its range.
class OneLatePicture : public RecordedRates
{};

TEST_P(OneLatePicture, IsShownInItsOwnFrame)
{
    const auto [test, made, numerator, denominator] = MakeCase();
    const std::string late =
        fmt::format("if(eq(N\\,{})\\,round({}*{}/({}*TB))\\,0)", test.heldAgainAt,
                    test.jitterPercent / 100.0, denominator, numerator);
    Ffmpeg({"-i", made}, fmt::format("-c copy -video_track_timescale {}", test.timeScale),
           {"-bsf:v", fmt::format("setts=pts=PTS+{0}:dts=DTS+{0}", late), mMovie});
    ASSERT_EQ(std::stoi(ProbeStreams(mMovie, "nb_frames").at(0)), test.frames);
    ExpectFramesAtRate(test.frames, numerator, denominator);

    const std::string each = DecodeVideo(mMovie, test.road->decoded);
    ASSERT_EQ(each.size() % size_t(test.frames), 0u);
    const size_t size = each.size() / size_t(test.frames);
    const std::string sampled =
        DecodeVideo(mMovie, fmt::format("-vf fps={}:round=near {}", test.rate, test.road->decoded));
    ASSERT_GE(sampled.size(), size_t(test.frames - 1) * size);
    EXPECT_EQ(sampled.compare(0, sampled.size(), each, 0, sampled.size()), 0);
    ExpectFramesOf(each, test.frames);
    ExpectTrimsOf(mMovie, FrameChecksums(mMovie, kEachPicture));
}

std::vector<RateCase> OneLatePictureCases()
{
    std::vector<RateCase> cases;
    for (const Road* road : {&kNative, &kClientWithoutBFrames}) {
        for (const auto& [rate, timeScale, frames, picture, percent] :
             {std::tuple{"25", 600u, 30, 1, 30},
              {"25", 600u, 30, 5, 30},
              {"30000/1001", 90000u, 400, 200, 33},
              {"24", 2997u, 30, 14, 40},
              {"24000/1001", 2997u, 30, 1, 30}}) {
            RateCase test{road, rate, timeScale, frames};
            test.heldAgainAt = picture;
            test.jitterPercent = percent;
            cases.push_back(test);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(
    , OneLatePicture, testing::ValuesIn(OneLatePictureCases()),
    NamedBy("{road}_{rate}_at_{timeScale}_{frames}_picture_{again}_{percent}"));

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
    NamedBy("{road}{retime}{wide}"));

// A first picture cut to 0.4 of a frame, as a cut at the start of a recording leaves it, before
// pictures that a clock jitters about their frames by a quarter of a frame or more: the rest keep
// their rate, frame 0 shows the first picture and frame n ffmpeg's picture n, in any order, as many
// frames as ffprobe counts pictures.
class CutFirstPicture : public RecordedRates
{
protected:
    /// Writes the case's movie, its first picture cut to `cutTenths` of a frame or by `cutUnits`,
    /// then retimed.
    void WriteCutMovie() const
    {
        const RateCase& test = GetParam();
        TestMovie movie = MadeMovie();
        TestTrack& track = movie.tracks.at(0);
        ASSERT_EQ(track.mediaType, "vide");
        uint32_t& first = track.samples[0].duration;
        ASSERT_GT(first, uint32_t(test.cutUnits));
        first = test.cutUnits > 0 ? first - uint32_t(test.cutUnits)
                                  : first * uint32_t(test.cutTenths) / 10;
        WriteMovie(mFolder / "cut.mov", movie);
        ASSERT_NO_FATAL_FAILURE(
            RetimeMovie(mFolder / "cut.mov", mMovie, test.retime, test.jitterPercent));
    }
};

TEST_P(CutFirstPicture, LeavesEachFrameItsOwnPicture)
{
    const RateCase& test = GetParam();
    ASSERT_NO_FATAL_FAILURE(WriteCutMovie());

    const int pictures = std::stoi(ProbeStreams(mMovie, "nb_frames").at(0));
    ASSERT_EQ(pictures, test.frames);
    const auto [numerator, denominator] = Terms(test.rate);
    ExpectFramesAtRate(pictures, numerator, denominator);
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
              {"24000/1001", 1000u, 20000, 40},
              {"25", 1000u, 400, 40},
              {"30000/1001", 600u, 400, 40},
              {"24", 1000u, 400, 40},
              {"30000/1001", 2997u, 400, 40}})
            cases.push_back({road, rate, timeScale, frames, Retime::Jitter, 0, percent});
    }
    // Too few jittering pictures to tell a rate from its 1000/1001 twin, which H.264 states in
    // its stream, as ffprobe's r_frame_rate gives it (ProRes does not).
    for (const auto& [rate, timeScale] : {std::pair{"30000/1001", 2997u},
                                          {"60000/1001", 24000u},
                                          {"24000/1001", 600u},
                                          {"24", 90000u},
                                          {"30", 1000u}}) {
        for (const int percent : {30, 40})
            cases.push_back({&kClient, rate, timeScale, 60, Retime::Jitter, 0, percent});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(
    , CutFirstPicture, testing::ValuesIn(CutFirstCases()),
    NamedBy("{road}_{rate}_at_{timeScale}_{frames}_jittering_{percent}Percent"));

// A first picture cut to a tenth to nine tenths of a frame before pictures that keep the rate's
// frames: each later picture begins within the frame before its own, the last too, and the frame
// after shows it, so the track has a frame for each picture, as ffprobe counts them.
std::vector<RateCase> CutFirstOnFramesCases()
{
    std::vector<RateCase> cases;
    for (const Road* road : {&kNative, &kClient, &kClientWithoutBFrames}) {
        for (const auto& [rate, timeScale, frames, tenths] : {std::tuple{"30000/1001", 600u, 60, 4},
                                                              {"2997/100", 2997u, 60, 4},
                                                              {"24", 1000u, 60, 4},
                                                              {"24000/1001", 24000u, 60, 1},
                                                              {"25", 1000u, 30, 2},
                                                              {"30", 90000u, 400, 3},
                                                              {"50", 600u, 60, 5},
                                                              {"60000/1001", 90000u, 60, 4},
                                                              {"25", 90000u, 60, 7},
                                                              {"24000/1001", 600u, 400, 9},
                                                              {"24000/1001", 600u, 60, 4},
                                                              {"24", 2997u, 60, 4},
                                                              {"30", 2997u, 200, 3},
                                                              {"60000/1001", 600u, 60, 4},
                                                              {"25", 600u, 60, 1},
                                                              {"50", 1000u, 60, 1},
                                                              {"50", 600u, 60, 1},
                                                              {"60000/1001", 600u, 60, 1},
                                                              {"60000/1001", 600u, 60, 9},
                                                              {"24000/1001", 1000u, 60, 7},
                                                              {"30000/1001", 24000u, 60, 7},
                                                              {"60000/1001", 90000u, 60, 7}}) {
            RateCase test{road, rate, timeScale, frames};
            test.cutTenths = tenths;
            cases.push_back(test);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(OnFrames, CutFirstPicture, testing::ValuesIn(CutFirstOnFramesCases()),
                         [](const auto& info) {
                             return NamedBy("{road}_{rate}_at_{timeScale}_{frames}")(info) +
                                    fmt::format("_cut_to_{}Tenths", info.param.cutTenths);
                         });

// An edit that begins inside the first picture, `cutTenths` of a frame into it, as `-ss` with
// `-c copy` cuts a movie between frames, and ends with the media or `endShort` frames before its
// end: the demuxer hides that picture and shows the next one first. Each frame shows ffmpeg's
// picture, one frame for each that it shows. Where the first picture lasts `firstLonger` tenths
// of a frame beyond its own, as a held picture or a clock that jitters puts a picture before the
// movie's start, and the edit shows a frame or more of it, ffmpeg's fps filter counts the edit's
// length from the next picture: the movie client serves that (the native reader hands it on).
// One that begins an eighth of a frame or less into it, as rounding leaves it, shows it instead.
class EditInsideFirstPicture : public CutFirstPicture
{};

TEST_P(EditInsideFirstPicture, HidesItAsTheDemuxerDoes)
{
    const RateCase& test = GetParam();
    TestMovie made = MadeMovie();
    TestTrack& track = made.tracks.at(0);
    const auto [numerator, denominator] = Terms(test.rate);
    const int64_t frame = int64_t(test.timeScale) * denominator / numerator;
    track.samples.at(0).duration += uint32_t(frame * test.firstLonger / 10);
    const std::vector<int64_t> shownAt = ShownTimes(track);
    int64_t mediaEnd = 0;
    for (const TestSample& sample : track.samples)
        mediaEnd += sample.duration;
    const int64_t from = shownAt[0] + frame * test.cutTenths / 10;
    ASSERT_GT(from, shownAt[0]);
    ASSERT_LT(from, shownAt[1]);
    // Half way into the last picture shown, which the movie's rounding of the end keeps.
    const int64_t to = test.endShort == 0
                           ? shownAt.back() + int64_t(track.samples.back().duration)
                           : shownAt.at(shownAt.size() - size_t(test.endShort)) - frame / 2;
    // An edit that begins an eighth of a frame or less into it, as a writer's rounding leaves it,
    // shows that picture from its start, on both roads: each frame its own picture.
    if (8 * test.cutTenths <= 10) {
        const std::filesystem::path whole = mFolder / "whole.mov";
        WriteMovie(whole, made);
        const std::string all = DecodeVideo(whole, test.road->decoded);
        ASSERT_NO_FATAL_FAILURE(WriteOneEdit(made, 2 * (to - from), from));
        const int frames = test.frames - test.endShort;
        ExpectFramesAtRate(frames, numerator, denominator);
        const std::string expected =
            all.substr(0, all.size() / size_t(test.frames) * size_t(frames));
        if (test.road->format == "bgra")
            ExpectNearestFramesOf(expected, frames);
        else
            ExpectFramesOf(expected, frames);
        return;
    }
    ASSERT_NO_FATAL_FAILURE(WriteOneEdit(made, 2 * (to - from), from));

    const int shown = int(FrameChecksums(mMovie, kEachPicture).size());
    ASSERT_EQ(shown, test.frames - 1 - test.endShort);
    // A held first picture that the edit shows less than a frame of is hidden all the same.
    if (test.firstLonger < test.cutTenths) {
        ExpectFramesAtRate(shown, numerator, denominator);
        ExpectFramesOf(DecodeVideo(mMovie, test.road->decoded), shown);
        return;
    }
    const std::string sampled =
        DecodeVideo(mMovie, fmt::format("-vf fps={}:round=near {}", test.rate, test.road->decoded));
    const std::string pictures = DecodeVideo(mMovie, test.road->decoded);
    const int frames = int(sampled.size() / (pictures.size() / size_t(shown)));
    ExpectFramesAtRate(frames, numerator, denominator);
    ExpectFramesOf(sampled, frames);
}

std::vector<RateCase> EditInsideFirstPictureCases()
{
    std::vector<RateCase> cases;
    for (const Road* road : {&kNative, &kClient, &kProResOnTheClient}) {
        for (const auto& [rate, timeScale, frames, tenths, endShort, longer] :
             {std::tuple{"60", 600u, 40, 5, 0, 0},
              {"60", 600u, 40, 3, 4, 0},
              {"30000/1001", 600u, 40, 4, 0, 0},
              {"24000/1001", 90000u, 40, 9, 3, 0},
              {"25", 1000u, 30, 2, 0, 0},
              {"24", 24000u, 30, 1, 0, 0},
              {"50", 2997u, 40, 6, 2, 0},
              {"60000/1001", 24000u, 40, 2, 0, 0},
              {"25", 90000u, 40, 3, 0, 8},
              {"30000/1001", 600u, 40, 17, 0, 12},
              {"24", 90000u, 30, 25, 2, 20}}) {
            RateCase test{road, rate, timeScale, frames};
            test.cutTenths = tenths;
            test.endShort = endShort;
            test.firstLonger = longer;
            // The native reader hands on a first picture that the edit shows from its start,
            // and the movie client shows it as it does its own codecs'.
            const bool isShownFromTheStart = 8 * tenths <= 10;
            if (road == &kProResOnTheClient
                    ? isShownFromTheStart
                    : road == &kClient || (longer < tenths && !isShownFromTheStart))
                cases.push_back(test);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, EditInsideFirstPicture, testing::ValuesIn(EditInsideFirstPictureCases()),
                         [](const auto& info) {
                             const RateCase& test = info.param;
                             return NamedBy("{road}_{rate}_at_{timeScale}_{frames}")(info) +
                                    fmt::format("_cut_{}Tenths_{}Short_{}Longer", test.cutTenths,
                                                test.endShort, test.firstLonger);
                         });

// A first picture cut to a unit (`cutTenths` 0) or a tenth of a frame, as a cut at the start of a
// recording leaves it, and a later picture held for one or two frames beyond its own, as a camera
// that drops frames leaves it, early, midway or near the end: frame n shows picture n up to the
// held one, that one for each of its frames, and every later picture that much later, as ffmpeg
// decodes them.
class CutFirstHeldPicture : public CutFirstPicture
{
protected:
    // Frame n shows picture n up to picture `held`, that one in each of its `heldFor` frames
    // beyond its own and every later picture that much later, as ffmpeg decodes them; and copies
    // of three frames from each of `starts` that keep off the hold hold those frames' pictures,
    // as ffmpeg shows each picture of the copy.
    void ExpectHeldPictureShownAndCopied(int pictures, int held, int heldFor,
                                         std::initializer_list<int> starts) const
    {
        const int frames = pictures + heldFor;
        const std::string each = DecodeVideo(mMovie, GetParam().road->decoded);
        ASSERT_EQ(each.size() % size_t(pictures), 0u);
        const size_t size = each.size() / size_t(pictures);
        std::string expected = each;
        for (int copy = 0; copy < heldFor; ++copy)
            expected.insert(size_t(held + 1) * size, each, size_t(held) * size, size);
        ExpectFramesOf(expected, frames);

        const std::vector<std::string> shown = FrameChecksums(mMovie, kEachPicture);
        ASSERT_TRUE(AreDistinct(shown));
        const std::filesystem::path trimmed = mFolder / "trimmed.mov";
        for (const int start : starts) {
            if (start < 0 || start + 3 > frames || (start <= held + heldFor && start + 3 > held)) {
                continue;
            }
            const int first = start > held ? start - heldFor : start;
            SCOPED_TRACE(fmt::format("3 frames from {}", start));
            std::filesystem::remove(trimmed);
            const ToolResult result = RunTool(Solvane(
                {"trim", mMovie, "--start", std::to_string(start), "--count", "3", "-o", trimmed},
                false));
            ASSERT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(FrameChecksums(trimmed, kEachPicture),
                      std::vector<std::string>(shown.begin() + first, shown.begin() + first + 3));
        }
    }
};

TEST_P(CutFirstHeldPicture, ShowsTheHeldPictureInEachOfItsFrames)
{
    const RateCase& test = GetParam();
    TestMovie movie = MadeMovie();
    TestTrack& track = movie.tracks.at(0);
    ASSERT_EQ(track.mediaType, "vide");
    const uint32_t frame = track.samples.at(1).duration;
    track.samples[0].duration = std::max(1u, frame * uint32_t(test.cutTenths) / 10);
    track.samples.at(size_t(test.heldAt)).duration += frame * uint32_t(test.heldFor);
    WriteMovie(mMovie, movie);

    const int pictures = std::stoi(ProbeStreams(mMovie, "nb_frames").at(0));
    ASSERT_EQ(pictures, test.frames);
    const auto [numerator, denominator] = Terms(test.rate);
    const int frames = pictures + test.heldFor;
    ExpectFramesAtRate(frames, numerator, denominator);
    // Copies of three frames from the first, before the hold and after it.
    ExpectHeldPictureShownAndCopied(
        pictures, test.heldAt, test.heldFor,
        {0, 1, test.heldAt - 2, test.heldAt + test.heldFor + 1, frames - 3});
}

std::vector<RateCase> CutFirstHeldCases()
{
    // Decoded in the order shown, so that a longer picture delays only those after it.
    std::vector<RateCase> cases;
    for (const Road* road : {&kNative, &kClientWithoutBFrames}) {
        for (const auto& [rate, timeScale, heldAt, heldFor, tenths] :
             {std::tuple{"50", 600u, 19, 1, 0},
              {"50", 600u, 3, 2, 0},
              {"60000/1001", 600u, 19, 1, 0},
              {"60000/1001", 600u, 50, 2, 1},
              {"60", 600u, 19, 1, 0},
              {"60", 600u, 40, 1, 1},
              {"25", 1000u, 19, 1, 0},
              {"25", 1000u, 57, 2, 1}}) {
            RateCase test{road, rate, timeScale, 60, Retime::None, heldAt};
            test.heldFor = heldFor;
            test.cutTenths = tenths;
            cases.push_back(test);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, CutFirstHeldPicture, testing::ValuesIn(CutFirstHeldCases()),
                         [](const auto& info) {
                             return NamedBy("{road}_{rate}_at_{timeScale}")(info) +
                                    (info.param.cutTenths == 0
                                         ? std::string("_cut_to_a_unit")
                                         : fmt::format("_cut_to_{}Tenths", info.param.cutTenths)) +
                                    fmt::format("_{}_held_for_{}", info.param.heldAt,
                                                info.param.heldFor);
                         });

// As a remux with ffmpeg's setts filter writes it: every packet after the first moved back so
// that the first picture lasts a unit (`cutTenths` 0) or tenths of a frame, those from the key
// packet after `heldAt` on delayed by `heldFor` frames (rounded to a unit), which holds the
// picture shown before that key, and, where `jitterPercent` is not 0, every packet after the first
// moved by up to that share of a frame (a fixed pattern in the packet's number). Among B frames
// the packets are moved in decode order; the hold begins at a key packet so that it delays every
// picture after it. Frame n shows picture n up to the hold, the held one in each of its frames
// and every later picture that much later, in any order, and copies before and after the hold
// hold those frames' pictures.
class CutFirstHeldRemux : public CutFirstHeldPicture
{};

TEST_P(CutFirstHeldRemux, ShowsTheHeldPictureInEachOfItsFrames)
{
    const auto [test, made, numerator, denominator] = MakeCase();
    const std::vector<Packet> packets = ProbePackets(made, "v:0");
    size_t delayed = size_t(test.heldAt) + 1;
    while (delayed < packets.size() && !packets[delayed].isKey)
        ++delayed;
    ASSERT_LT(delayed + 3, packets.size());
    // ffmpeg writes picture 1 at its frame's time rounded to the nearest unit.
    const int64_t second =
        (2 * int64_t(test.timeScale) * denominator + numerator) / (2 * numerator);
    const int64_t cut = test.cutTenths == 0 ? second - 1
                                            : second - int64_t(test.timeScale) * denominator *
                                                           test.cutTenths / (10 * numerator);
    const int64_t heldUnits =
        (2 * test.heldFor * int64_t(test.timeScale) * denominator + numerator) / (2 * numerator);
    const std::string hold = fmt::format("if(gte(N\\,{})\\,{}\\,0)", delayed, heldUnits);
    const std::string jitter =
        test.jitterPercent == 0
            ? std::string("0")
            : fmt::format("trunc((mod(N*7919\\,601)-300)*{}*{}/(300*100*{}*TB))",
                          test.jitterPercent, denominator, numerator);
    const std::string moved = fmt::format("if(N\\,{}-{}+{}\\,0)", hold, cut, jitter);
    Ffmpeg({"-i", made}, fmt::format("-c copy -video_track_timescale {}", test.timeScale),
           {"-bsf:v", fmt::format("setts=pts=PTS+{0}:dts=DTS+{0}", moved), mMovie});

    const int pictures = std::stoi(ProbeStreams(mMovie, "nb_frames").at(0));
    ASSERT_EQ(pictures, test.frames);
    const int frames = pictures + test.heldFor;
    // On frames of whole units, the rate that they state, as ffprobe reads it (100 units at
    // 2997 are 2997/100); jittering, the rate that they were made at.
    const auto [shownNumerator, shownDenominator] =
        test.jitterPercent == 0 ? Terms(ProbeStreams(mMovie, "r_frame_rate").at(0))
                                : std::pair{numerator, denominator};
    ExpectFramesAtRate(frames, shownNumerator, shownDenominator);
    const int held = int(delayed) - 1;
    ExpectHeldPictureShownAndCopied(pictures, held, test.heldFor,
                                    {0, 1, held - 3, held + test.heldFor + 2, frames - 3});
}

std::vector<RateCase> CutFirstHeldRemuxCases()
{
    std::vector<RateCase> cases;
    for (const auto& [road, rate, timeScale, frames, heldAt, heldFor, tenths, percent] :
         {std::tuple{&kClient, "50", 600u, 60, 19, 1, 0, 0},
          {&kClient, "60000/1001", 600u, 60, 30, 2, 0, 0},
          {&kClient, "30000/1001", 2997u, 60, 19, 1, 0, 0},
          {&kClient, "25", 1000u, 400, 100, 1, 4, 15},
          {&kClientWithoutBFrames, "24000/1001", 90000u, 400, 200, 2, 5, 15},
          {&kNative, "30000/1001", 2997u, 400, 150, 1, 4, 15},
          {&kNative, "50", 600u, 60, 19, 1, 0, 0}}) {
        RateCase test{road, rate, timeScale, frames, Retime::None, heldAt, percent, heldFor};
        test.cutTenths = tenths;
        cases.push_back(test);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, CutFirstHeldRemux, testing::ValuesIn(CutFirstHeldRemuxCases()),
                         [](const auto& info) {
                             return NamedBy("{road}_{rate}_at_{timeScale}_{frames}")(info) +
                                    fmt::format("_cut_to_{}Tenths_jittering_{}Percent",
                                                info.param.cutTenths, info.param.jitterPercent);
                         });

// Copies of such a movie, up to its last frame and of single frames, hold ffmpeg's pictures of
// their ranges and are counted as many frames, on frames that keep the rate or jitter about it.
// So too where the edit ends inside the media, and where the last sample in decode order, a
// picture shown before the last among B frames, lasts several frames, which the edit shows.
class CutFirstPictureTrim : public CutFirstPicture
{
protected:
    /// Ends the movie's edit `shortTenths` of a frame before its media does, or lengthens its last
    /// sample and its edit by `heldLast` frames.
    void EndTheEdit() const
    {
        const RateCase& test = GetParam();
        TestMovie movie = LoadMovie(mMovie);
        TestTrack& track = movie.tracks.at(0);
        ASSERT_EQ(track.edits.size(), 1u);
        const auto [numerator, denominator] = Terms(test.rate);
        const int64_t frame = int64_t(track.timeScale) * denominator;
        const int64_t held = frame * test.heldLast / numerator;
        track.samples.back().duration += uint32_t(held);
        const int64_t lengthened = frame * (10 * test.heldLast - test.shortTenths);
        track.edits[0].duration =
            uint32_t(int64_t(track.edits[0].duration) +
                     lengthened * movie.timeScale / (10 * numerator * int64_t(track.timeScale)));
        std::filesystem::remove(mMovie);
        WriteMovie(mMovie, movie);
    }

    /// Copies of the last frames and of the whole track, as the host counts them, hold ffmpeg's
    /// pictures of those frames, the held last one once, and are as many frames.
    void ExpectCopiesOfTheEnd(const std::vector<std::string>& shown) const
    {
        const auto info = nlohmann::json::parse(ToolOutput(Solvane({"info", mMovie})));
        const int frames = info.at("video").at("frames").get<int>();
        const int pictures = int(shown.size());
        // Each picture that the edit shows is a frame, the held last one as many more frames as
        // it is held, for the edit ends within the frame after them.
        ASSERT_EQ(frames, pictures + GetParam().heldLast);
        const std::filesystem::path trimmed = mFolder / "trimmed.mov";
        for (const auto& [start, count] :
             {std::pair{frames - 1, 1}, {frames - 3, 3}, {0, frames}}) {
            SCOPED_TRACE(fmt::format("{} frames from {} of {}", count, start, frames));
            std::filesystem::remove(trimmed);
            const ToolResult result = RunTrim(mMovie, start, count, trimmed);
            ASSERT_EQ(result.exitCode, 0) << result.err;
            const int last = std::min(start + count, pictures);
            EXPECT_EQ(FrameChecksums(trimmed, kEachPicture),
                      std::vector<std::string>(shown.begin() + std::min(start, pictures - 1),
                                               shown.begin() + last));
            const auto copy = nlohmann::json::parse(ToolOutput(Solvane({"info", trimmed})));
            EXPECT_EQ(copy.at("video").at("frames").get<int>(), count);
        }
    }
};

TEST_P(CutFirstPictureTrim, CopiesHoldTheirRangesPicturesUpToTheLast)
{
    ASSERT_NO_FATAL_FAILURE(WriteCutMovie());
    const RateCase& test = GetParam();
    if (test.shortTenths > 0 || test.heldLast > 0) {
        ASSERT_NO_FATAL_FAILURE(EndTheEdit());
        const std::vector<std::string> shown = FrameChecksums(mMovie, kEachPicture);
        const int pictures = int(shown.size());
        // At ffprobe's rate, which a cut first picture may move to the time scale's (30/1 for
        // 29.97 at 600, 2997/125 for 23.976 at 2997).
        ExpectTrimsOf(mMovie, shown, Terms(ProbeStreams(mMovie, "r_frame_rate").at(0)), true,
                      {{pictures - 2, 2}, {0, pictures}});
        ExpectCopiesOfTheEnd(shown);
        return;
    }
    // A unit short, every later picture begins a unit before its frame's time: copies from the
    // early frames and the middle too, at ffprobe's rate (60/1 for 40 pictures of 59.94 at 600).
    const bool isUnitShort = GetParam().cutUnits > 0;
    const std::vector<std::pair<int, int>> more =
        isUnitShort
            ? std::vector<std::pair<int, int>>{{2, 3}, {5, 3}, {GetParam().frames * 3 / 4, 10}}
            : std::vector<std::pair<int, int>>{};
    ExpectTrimsOf(mMovie, FrameChecksums(mMovie, kEachPicture),
                  Terms(isUnitShort ? ProbeStreams(mMovie, "r_frame_rate").at(0) : GetParam().rate),
                  true, more);
}

std::vector<RateCase> CutFirstTrimCases()
{
    std::vector<RateCase> cases;
    for (const auto& [road, rate, timeScale, frames, tenths, retime] :
         {std::tuple{&kNative, "30000/1001", 600u, 60, 4, Retime::None},
          {&kClient, "24", 2997u, 60, 4, Retime::None},
          {&kClientWithoutBFrames, "25", 90000u, 61, 8, Retime::None},
          {&kNative, "60000/1001", 600u, 60, 4, Retime::None},
          {&kClientWithoutBFrames, "25", 600u, 60, 1, Retime::None},
          {&kNative, "50", 600u, 60, 1, Retime::None},
          {&kClient, "60000/1001", 600u, 60, 1, Retime::None},
          {&kClientWithoutBFrames, "50", 600u, 60, 1, Retime::None},
          {&kNative, "25", 1000u, 400, 4, Retime::Jitter},
          {&kClient, "30000/1001", 600u, 400, 4, Retime::Jitter},
          // Reordered pictures, each begun so early that the last ends before its frame's time.
          {&kClient, "30000/1001", 600u, 40, 4, Retime::Remuxed},
          {&kClient, "24000/1001", 600u, 40, 1, Retime::Remuxed},
          {&kClient, "24000/1001", 600u, 40, 6, Retime::Remuxed},
          {&kClient, "30000/1001", 1000u, 40, 6, Retime::Remuxed},
          {&kClientWithoutBFrames, "30000/1001", 600u, 40, 4, Retime::Remuxed}}) {
        RateCase test{road, rate, timeScale, frames, retime, 0, 40};
        test.cutTenths = tenths;
        cases.push_back(test);
    }
    // Among B frames, an edit that ends inside the media or a last sample held for frames.
    for (const auto& [rate, timeScale, tenths, shortTenths, heldLast] :
         {std::tuple{"30000/1001", 600u, 1, 15, 0},
          {"24000/1001", 2997u, 1, 15, 0},
          {"25", 90000u, 1, 30, 0},
          {"24000/1001", 600u, 1, 3, 0},
          {"24000/1001", 1000u, 4, 0, 3},
          {"24000/1001", 90000u, 9, 0, 3}}) {
        RateCase test{&kClient, rate, timeScale, 24, Retime::Remuxed, 0, 40};
        test.cutTenths = tenths;
        test.shortTenths = shortTenths;
        test.heldLast = heldLast;
        cases.push_back(test);
    }
    // A unit short, at coarse and fine time scales and rates whose frames they cannot hold.
    for (const auto& [road, rate, timeScale] : {std::tuple{&kClientWithoutBFrames, "60", 600u},
                                                {&kClientWithoutBFrames, "60000/1001", 600u},
                                                {&kNative, "24", 600u},
                                                {&kClientWithoutBFrames, "50", 1000u},
                                                {&kNative, "30000/1001", 90000u},
                                                {&kClientWithoutBFrames, "25", 90000u},
                                                {&kClient, "30", 600u}}) {
        RateCase test{road, rate, timeScale, 40};
        test.cutUnits = 1;
        cases.push_back(test);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(
    , CutFirstPictureTrim, testing::ValuesIn(CutFirstTrimCases()), [](const auto& info) {
        const RateCase& test = info.param;
        return NamedBy("{road}_{rate}_at_{timeScale}_{frames}{retime}")(info) +
               (test.cutUnits > 0 ? fmt::format("_cut_by_{}Units", test.cutUnits)
                                  : fmt::format("_cut_to_{}Tenths", test.cutTenths)) +
               (test.shortTenths > 0 ? fmt::format("_ending_{}Tenths_inside", test.shortTenths)
                                     : "") +
               (test.heldLast > 0 ? fmt::format("_last_held_for_{}", test.heldLast) : "");
    });

// A camera that drops a frame holds the picture before it for two frames, and every later picture
// still begins within a unit of a frame of its rate: a remux that delays the pictures from one on
// by a frame, rounded down to the time scale, writes that. The track keeps its rate exactly, and
// each frame shows ffmpeg's picture nearest its time, the held one for both of its frames, early,
// midway or late in the track and over a track long enough for a rounded rate to drift by frames.
// So too where it drops three, and where its clock jitters by up to nearly half a frame besides.
// H.264 is delayed from a key frame on, before which every picture is shown; a first picture held
// (`heldAt` 0) delays every later packet.
class HeldPicture : public RecordedRates
{};

/// With AAC at 48 kHz beside the pictures, whose edit hides its priming, and one of their own.
const Road kNativeWithSound = WithSound("ProRes_Aac", kNative, 1, 48000, "");
const Road kClientWithSound = WithSound("H264_Aac", kClient, 1, 48000, "");

TEST_P(HeldPicture, KeepsTheRecordedRate)
{
    const auto [test, made, numerator, denominator] = MakeCase();
    const std::vector<Packet> packets = ProbePackets(made, "v:0");
    size_t delayed = size_t(test.heldAt) + 1;
    while (test.heldAt > 0 && delayed < packets.size() && !packets[delayed].isKey)
        ++delayed;
    ASSERT_LT(delayed, packets.size());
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

    // The rate that ffprobe reads: the one that the track states where every picture but the held
    // one lasts alike (2997/125 at 2997), else the one it was made at, which is what it cannot
    // tell of pictures that jitter or of a long track.
    const auto [probedNumerator, probedDenominator] =
        isJittered || test.frames > 400 ? std::pair{numerator, denominator}
                                        : Terms(ProbeStreams(mMovie, "r_frame_rate").at(0));
    ExpectFramesAtRate(frames, probedNumerator, probedDenominator);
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
    if (test.heldAt == 0) {
        // A copy from the first picture's second frame holds it, and one from the frame after
        // begins with the second picture, as ffmpeg shows the copies.
        const std::vector<std::string> shown = FrameChecksums(mMovie, kEachPicture);
        ASSERT_TRUE(AreDistinct(shown));
        const std::filesystem::path trimmed = mFolder / "trimmed.mov";
        for (const int start : {1, 2}) {
            std::filesystem::remove(trimmed);
            ASSERT_EQ(RunTool(Solvane({"trim", mMovie, "--start", std::to_string(start), "--count",
                                       "3", "-o", trimmed},
                                      false))
                          .exitCode,
                      0);
            EXPECT_EQ(
                FrameChecksums(trimmed, kEachPicture),
                std::vector<std::string>(shown.begin() + start - 1, shown.begin() + start + 2))
                << "from frame " << start;
        }
    }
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
    ExpectFramesAtRate(frames, numerator, denominator);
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
                         NamedBy("{road}_{rate}_at_{timeScale}_{frames}"));

// A writer that stamps a picture with the shown time of the one before it, in a time scale fine
// enough for the rate, early, midway, late and at the track's end: two pictures share one time,
// and the frame after it has none of its own. Each frame shows the picture that ffmpeg's frames of
// the rate show, the later of the two there and after it, in any order of asking, as many frames
// as ffprobe counts at its rate, and trims over it and beside it hold those frames. ProRes on the
// native road, H.264 without B frames on the client's. (Where three share a time, ffmpeg's
// decoder gives the later pictures at their decode times, a frame early: no reference.)
class SharedShownTime : public RecordedRates
{
protected:
    /// Trims over the frame `shared` that shows the later of two pictures, beside it and around
    /// it hold the frames that the host reads in the source, ffmpeg's frames of the rate
    /// (`expected`, `frames` of them): the earlier picture in none, as many frames as the range.
    /// Those that reach within a frame of it may be refused instead, with their cause; those from
    /// two frames after it on are copied.
    void ExpectTrimsOverTheSharedTime(const std::string& expected, int frames, int shared) const
    {
        const size_t size = expected.size() / size_t(frames);
        const std::filesystem::path trimmed = mFolder / "trimmed.mov";
        for (const auto& [from, count] : {std::pair{-2, 3},
                                          {-1, 1},
                                          {-1, 2},
                                          {0, 1},
                                          {0, 2},
                                          {1, 1},
                                          {1, 2},
                                          {-3, 7},
                                          {-1, 4},
                                          {2, 1},
                                          {2, 3}}) {
            const int start = shared + from;
            if (start < 0 || start + count > frames)
                continue;
            SCOPED_TRACE(fmt::format("{} frames from {}", count, start));
            std::filesystem::remove(trimmed);
            const ToolResult result =
                RunTool(Solvane({"trim", mMovie, "--start", std::to_string(start), "--count",
                                 std::to_string(count), "-o", trimmed},
                                false));
            if (from < 2 && result.exitCode != 0) {
                EXPECT_NE(result.err.find("cannot trim the movie: "), std::string::npos)
                    << result.err;
                EXPECT_FALSE(std::filesystem::exists(trimmed));
                continue;
            }
            ASSERT_EQ(result.exitCode, 0) << result.err;
            const auto copy = nlohmann::json::parse(ToolOutput(Solvane({"info", trimmed})));
            EXPECT_EQ(copy.at("video").at("frames").get<int>(), count);
            std::vector<int> pick(static_cast<size_t>(count));
            std::iota(pick.begin(), pick.end(), 0);
            const std::string copied = Frames(trimmed, pick);
            for (int frame = 0; frame < count; ++frame)
                EXPECT_EQ(copied.compare(size_t(frame) * size, size, expected,
                                         size_t(start + frame) * size, size),
                          0)
                    << "frame " << frame << " of the copy";
        }
    }
};

TEST_P(SharedShownTime, ShowsTheLaterOfThemAsFfmpegDoes)
{
    const RateCase& test = GetParam();
    TestMovie movie = MadeMovie();
    std::vector<TestSample>& samples = movie.tracks.at(0).samples;
    const auto moved = size_t(test.heldAt);
    ASSERT_GT(moved, 0u);
    ASSERT_LT(moved, samples.size());
    samples[moved].compositionOffset =
        samples[moved - 1].compositionOffset - int32_t(samples[moved - 1].duration);
    WriteMovie(mMovie, movie);
    std::vector<int64_t> shown;
    for (const Packet& packet : ProbePackets(mMovie, "v:0"))
        shown.push_back(packet.pts);
    ASSERT_EQ(std::ranges::count(shown, shown.at(moved)), 2);

    const int pictures = std::stoi(ProbeStreams(mMovie, "nb_frames").at(0));
    ASSERT_EQ(pictures, test.frames);
    const auto [numerator, denominator] = Terms(ProbeStreams(mMovie, "r_frame_rate").at(0));
    ExpectFramesAtRate(pictures, numerator, denominator);
    const std::string decoded = DecodeVideo(mMovie, test.road->decoded);
    const size_t size = decoded.size() / size_t(pictures);
    ASSERT_GT(size, 0u);
    // ffmpeg's frames of the rate may stop short of the last; those that it gives bind. Where
    // the demuxer keeps the moved picture's decode time after its shown time, ffmpeg's decoder
    // takes the repeated shown time for a fault and times the picture by its decode time, a
    // frame late: the frames are then the pictures, which it gives in decode order, at the
    // times that ffprobe reads, the last begun by the middle of each frame.
    std::string expected;
    if (const std::vector<Packet> packets = ProbePackets(mMovie, "v:0");
        packets.at(moved).dts == packets.at(moved).pts) {
        expected = DecodeVideo(mMovie, fmt::format("-vf fps={} {}", test.rate, test.road->decoded));
    } else {
        ASSERT_TRUE(std::ranges::is_sorted(packets, {}, &Packet::dts));
        const auto [rateNumerator, rateDenominator] = Terms(test.rate);
        for (int frame = 0; frame < pictures; ++frame) {
            size_t picture = 0;
            while (picture + 1 < packets.size() &&
                   2 * rateNumerator * (packets[picture + 1].pts - packets.front().pts) <=
                       (2 * frame + 1) * int64_t(test.timeScale) * rateDenominator)
                ++picture;
            expected += decoded.substr(picture * size, size);
        }
    }
    ASSERT_EQ(expected.size() % size, 0u);
    const auto frames = int(expected.size() / size);
    ASSERT_GE(frames, pictures - 1);
    ASSERT_LE(frames, pictures);
    ExpectFramesOf(expected, frames);
    ExpectTrimsOverTheSharedTime(expected, frames, int(moved) - 1);
}

INSTANTIATE_TEST_SUITE_P(, SharedShownTime,
                         testing::ValuesIn(std::vector<RateCase>{
                             {&kNative, "30", 1000u, 30, Retime::None, 5},
                             {&kNative, "30000/1001", 600u, 30, Retime::None, 6},
                             {&kNative, "30000/1001", 1000u, 400, Retime::None, 200},
                             {&kNative, "24000/1001", 90000u, 400, Retime::None, 17},
                             {&kNative, "25", 2997u, 60, Retime::None, 30},
                             {&kNative, "60000/1001", 24000u, 400, Retime::None, 399},
                             {&kNative, "50", 1000u, 40, Retime::None, 37},
                             {&kNative, "30000/1001", 30000u, 20000, Retime::None, 19000},
                             {&kNative, "30", 600u, 30, Retime::None, 29},
                             {&kNative, "24000/1001", 1000u, 30, Retime::None, 1},
                             {&kClientWithoutBFrames, "30", 1000u, 30, Retime::None, 5},
                             {&kClientWithoutBFrames, "30000/1001", 600u, 60, Retime::None, 31}}),
                         NamedBy("{road}_{rate}_at_{timeScale}_{frames}{held}"));

// A writer's shared time within either of two edits, a few pictures left out between them: the
// host counts the pictures that the edits show one by one, both that share the time (the movie
// client's, as the native road leaves such a movie to it), and trims over the shared time and
// around it hold those pictures, as ffmpeg shows each picture of the copy.
class SharedShownTimeInEdits : public RecordedRates
{};

TEST_P(SharedShownTimeInEdits, TrimsHoldThePicturesThatTheEditsShow)
{
    const RateCase& test = GetParam();
    TestMovie movie = MadeMovie();
    TestTrack& track = movie.tracks.at(0);
    const auto moved = size_t(test.heldAt);
    track.samples[moved].compositionOffset =
        track.samples[moved - 1].compositionOffset - int32_t(track.samples[moved - 1].duration);
    track.edits = EditsAroundAGap(movie, track, size_t(test.heldFor));
    WriteMovie(mMovie, movie);

    // Each frame is ffmpeg's picture of its index, the nearest of them in the client's colours.
    const auto source = nlohmann::json::parse(ToolOutput(Solvane({"info", mMovie}, false)));
    const int frames = source.at("video").at("frames").get<int>();
    std::vector<int> all(static_cast<size_t>(frames));
    std::iota(all.begin(), all.end(), 0);
    const std::string read =
        ToolOutput(Solvane({"frames", mMovie, "-o", "-", "--pick",
                            fmt::format("{}", fmt::join(all, ",")), "--format", "bgra"},
                           false));
    const std::string bgra = DecodeVideo(mMovie, "-fps_mode passthrough -pix_fmt bgra");
    ASSERT_EQ(read.size(), bgra.size());
    const size_t bgraSize = bgra.size() / size_t(frames);
    const auto distance = [&](int frame, int picture) {
        int64_t sum = 0;
        for (size_t byte = 0; byte < bgraSize; ++byte)
            sum += std::abs(int(uint8_t(read[size_t(frame) * bgraSize + byte])) -
                            int(uint8_t(bgra[size_t(picture) * bgraSize + byte])));
        return sum;
    };
    for (int frame = 0; frame < frames; ++frame) {
        for (const int other : {frame - 1, frame + 1}) {
            if (other >= 0 && other < frames) {
                EXPECT_LT(distance(frame, frame), distance(frame, other)) << "frame " << frame;
            }
        }
    }

    const std::string pictures = DecodeVideo(mMovie, test.road->decoded + " -fps_mode passthrough");
    const size_t size = pictures.size() / size_t(frames);
    const std::filesystem::path trimmed = mFolder / "trimmed.mov";
    for (const auto& [from, count] : {std::pair{-2, 3}, {-1, 1}, {0, 1}, {0, 2}, {-3, 7}}) {
        const int start = int(moved) + from;
        SCOPED_TRACE(fmt::format("{} frames from {}", count, start));
        std::filesystem::remove(trimmed);
        ASSERT_EQ(RunTool(Solvane({"trim", mMovie, "--start", std::to_string(start), "--count",
                                   std::to_string(count), "-o", trimmed},
                                  false))
                      .exitCode,
                  0);
        const auto copy = nlohmann::json::parse(ToolOutput(Solvane({"info", trimmed}, false)));
        EXPECT_EQ(copy.at("video").at("frames").get<int>(), count);
        EXPECT_TRUE(DecodeVideo(trimmed, test.road->decoded + " -fps_mode passthrough") ==
                    pictures.substr(size_t(start) * size, size_t(count) * size));
    }
}

INSTANTIATE_TEST_SUITE_P(, SharedShownTimeInEdits,
                         testing::ValuesIn(std::vector<RateCase>{
                             {&kNative, "30", 1000u, 30, Retime::None, 5, 10, 15},
                             {&kNative, "24000/1001", 90000u, 40, Retime::None, 17, 10, 8},
                             {&kNative, "60000/1001", 24000u, 40, Retime::None, 25, 10, 12},
                             {&kClientWithoutBFrames, "30000/1001", 600u, 40, Retime::None, 22, 10,
                              12}}),
                         NamedBy("{road}_{rate}_at_{timeScale}_{frames}{held}_{heldFor}"));

// H.264 with B frames whose writer moved a picture back onto the time of the one before it, as
// ffmpeg's setpts does (two pictures share a time, in a group of 12): trims after it within the
// same group, whose copies decode from both pictures but show neither, are copied, and hold the
// frames that ffmpeg's frames of the rate show in the source, as many as the range.
class SharedTimeAmongBFrames : public RecordedRates
{};

TEST_P(SharedTimeAmongBFrames, TrimsAfterItInItsGroupHoldTheRangesFrames)
{
    const RateCase& test = GetParam();
    std::string numbered = kNumbered;
    numbered.pop_back();
    MakeMovie(mMovie, {.width = 34, .height = 18, .frames = test.frames, .rate = test.rate},
              fmt::format("{},settb=1/{},setpts=(N-eq(N\\,{}))/(FR*TB) -fps_mode passthrough "
                          "-c:v libx264 -bf 2 -g 12 -x264-params b-adapt=0 -pix_fmt yuv420p "
                          "-video_track_timescale {}",
                          numbered, test.timeScale, test.heldAt, test.timeScale));
    std::vector<int64_t> shown;
    for (const Packet& packet : ProbePackets(mMovie, "v:0"))
        shown.push_back(packet.pts);
    std::ranges::sort(shown);
    ASSERT_NE(std::ranges::adjacent_find(shown), shown.end()) << "no time is shared";
    const std::string expected =
        DecodeVideo(mMovie, fmt::format("-vf fps={} {}", test.rate, test.road->decoded));
    const size_t size = DecodeVideo(mMovie, test.road->decoded).size() / size_t(test.frames);
    ASSERT_GT(size, 0u);
    const auto frames = int(expected.size() / size);
    const std::filesystem::path trimmed = mFolder / "trimmed.mov";
    for (const auto& [start, count] :
         {std::pair{test.heldAt + 2, 1}, {test.heldAt + 2, 2}, {test.heldAt + 4, 1}}) {
        if (start + count > std::min(frames, 12))
            continue;
        SCOPED_TRACE(fmt::format("{} frames from {}", count, start));
        std::filesystem::remove(trimmed);
        const ToolResult result = RunTool(Solvane({"trim", mMovie, "--start", std::to_string(start),
                                                   "--count", std::to_string(count), "-o", trimmed},
                                                  false));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const auto copy = nlohmann::json::parse(ToolOutput(Solvane({"info", trimmed})));
        EXPECT_EQ(copy.at("video").at("frames").get<int>(), count);
        std::vector<int> pick(static_cast<size_t>(count));
        std::iota(pick.begin(), pick.end(), 0);
        EXPECT_EQ(Frames(trimmed, pick),
                  expected.substr(size_t(start) * size, size_t(count) * size));
    }
}

INSTANTIATE_TEST_SUITE_P(, SharedTimeAmongBFrames,
                         testing::ValuesIn(std::vector<RateCase>{
                             {&kClient, "30", 1000u, 30, Retime::None, 5},
                             {&kClient, "30000/1001", 600u, 30, Retime::None, 4}}),
                         NamedBy("{road}_{rate}_at_{timeScale}_{frames}{held}"));

// A writer that gives a picture no duration, or two in a row, the next lasting for them all, early,
// midway and late, as a hiccup of its clock leaves them: they share a decode time, and as many
// frames as ffprobe counts, at its rate, show ffmpeg's pictures one by one, in trims too: the
// sample that lasts nothing says nothing of the rate. ProRes on the native road, and H.264 on the
// client's, without B frames, whose pictures are decoded in the order shown, and with them, where
// the sample moves a picture onto another's shown time or a unit from it and a trim may be refused.
class ZeroDurationSample : public RecordedRates
{};

TEST_P(ZeroDurationSample, CountsAndShowsThePicturesAtFfprobesRate)
{
    const RateCase& test = GetParam();
    TestMovie movie = MadeMovie();
    // `heldFor` samples in a row from `heldAt` last nothing, the next for all of them.
    LastNothing(movie.tracks.at(0).samples, size_t(test.heldAt), size_t(test.heldFor));
    if (HasFatalFailure())
        return;
    WriteMovie(mMovie, movie);

    const int pictures = std::stoi(ProbeStreams(mMovie, "nb_frames").at(0));
    ASSERT_EQ(pictures, test.frames);
    const auto [numerator, denominator] = Terms(ProbeStreams(mMovie, "r_frame_rate").at(0));
    ExpectFramesAtRate(pictures, numerator, denominator);
    const std::string decoded = DecodeVideo(mMovie, test.road->decoded);
    ExpectFramesOf(decoded, pictures);
    // One at a time, each frame near them after a jump back from the last: the run for it ends
    // soon after it, and must not end among pictures whose order the decoder decides, whose
    // places the pictures that it holds would then take, the next frame's too.
    std::vector<int> jumps;
    for (int frame = std::max(0, test.heldAt - 14);
         frame < std::min(pictures, test.heldAt + test.heldFor + 14); ++frame)
        jumps.insert(jumps.end(), {pictures - 1, frame});
    ExpectFramesAskedFor(decoded, pictures, jumps, true);
    // Trims over them and beside them hold ffmpeg's pictures of their ranges.
    std::vector<std::pair<int, int>> around;
    if (test.heldAt > 0)
        around = {{test.heldAt - 1, test.heldFor + 2}, {test.heldAt, 2}, {test.heldAt + 1, 1}};
    // One and two frames from the key frames next to them (a group of pictures is 12); those
    // from the first are trimmed anyway.
    constexpr int kGroup = 12;
    std::vector<int> keys{test.heldAt / kGroup * kGroup};
    if (const int after = (test.heldAt + test.heldFor) / kGroup * kGroup; after != keys.front())
        keys.push_back(after);
    for (const int key : keys) {
        for (const int count : {1, 2}) {
            if (key > 0 && key + count <= test.frames)
                around.emplace_back(key, count);
        }
    }
    // Among B frames a copy may not show them as the movie does, and is refused, but only
    // within a group of pictures (12) of them: trims farther off are copied.
    std::pair<int, int> refusable{0, 0};
    // Where they begin at the second or third sample, they move a picture before the first one's
    // time, which the frames' times after it no longer tell: trims anywhere after them may be
    // refused, though never given another picture.
    if (test.road == &kClient || test.road == &kClientPyramid)
        refusable = {test.heldAt - 12, test.heldAt > 0 && test.heldAt <= 2
                                           ? test.frames
                                           : test.heldAt + test.heldFor + 12};
    ExpectTrimsOf(mMovie, FrameChecksums(mMovie, kEachPicture), {numerator, denominator}, true,
                  around, false, refusable);
}

std::vector<RateCase> ZeroDurationCases()
{
    std::vector<RateCase> cases{
        {&kNative, "30", 1000u, 30, Retime::None, 5},
        {&kNative, "30000/1001", 600u, 30, Retime::None, 12},
        {&kNative, "24000/1001", 90000u, 400, Retime::None, 17},
        {&kNative, "25", 2997u, 60, Retime::None, 30},
        {&kNative, "60000/1001", 24000u, 400, Retime::None, 397},
        {&kNative, "50", 1000u, 40, Retime::None, 1},
        {&kNative, "30", 600u, 30, Retime::None, 0},
        {&kNative, "24000/1001", 24000u, 60, Retime::None, 0},
        {&kNative, "30", 90000u, 30, Retime::None, 28},
        {&kClientWithoutBFrames, "30", 1000u, 30, Retime::None, 4},
        {&kClientWithoutBFrames, "30000/1001", 600u, 30, Retime::None, 12},
        {&kClientWithoutBFrames, "24000/1001", 90000u, 60, Retime::None, 30},
        {&kClientWithoutBFrames, "25", 1000u, 40, Retime::None, 0},
        {&kClientWithoutBFrames, "60000/1001", 24000u, 400, Retime::None, 397},
        // Among B frames, where it moves a picture onto the shown time of another or next to it.
        {&kClient, "30", 1000u, 30, Retime::None, 5},
        {&kClient, "30000/1001", 600u, 30, Retime::None, 12},
        {&kClient, "30000/1001", 600u, 30, Retime::None, 13},
        {&kClient, "24000/1001", 90000u, 60, Retime::None, 27},
        {&kClient, "24000/1001", 90000u, 60, Retime::None, 29},
        {&kClient, "25", 2997u, 60, Retime::None, 31},
        {&kClient, "60000/1001", 24000u, 400, Retime::None, 397},
        // First, at a key frame, and among pyramids of three B frames.
        {&kClient, "30", 1000u, 30, Retime::None, 0},
        {&kClient, "30", 1000u, 30, Retime::None, 12},
        {&kClientPyramid, "30", 1000u, 30, Retime::None, 5},
        {&kClientPyramid, "24000/1001", 90000u, 60, Retime::None, 29},
        {&kClientPyramid, "30000/1001", 600u, 60, Retime::None, 14}};
    // Two in a row, among B frames too, where the pictures after them are moved past pictures
    // that the decoder gives before them, and one just before the last sample of a longer track.
    for (const Road* road : {&kNative, &kClientWithoutBFrames, &kClient, &kClientPyramid}) {
        for (const auto& [rate, timeScale, frames, at] : {std::tuple{"30", 1000u, 30, 4},
                                                          {"30000/1001", 600u, 30, 4},
                                                          {"25", 2997u, 60, 20},
                                                          {"24000/1001", 90000u, 60, 30},
                                                          {"60000/1001", 24000u, 120, 60},
                                                          {"30000/1001", 30000u, 90, 45}}) {
            cases.push_back({road, rate, timeScale, frames, Retime::None, at, 10, 2});
        }
        // Three in a row, two from the first sample or the second, and two before the last, whose
        // next is it.
        for (const auto& [rate, timeScale, frames, at, count] :
             {std::tuple{"24000/1001", 90000u, 60, 30, 3},
              {"30", 600u, 40, 20, 3},
              {"30000/1001", 2997u, 60, 0, 2},
              {"60000/1001", 24000u, 40, 1, 2},
              {"25", 1000u, 40, 37, 2}})
            cases.push_back({road, rate, timeScale, frames, Retime::None, at, 10, count});
        for (const auto& [rate, timeScale] :
             {std::pair{"30", 1000u}, {"30000/1001", 600u}, {"24000/1001", 90000u}})
            cases.push_back({road, rate, timeScale, 120, Retime::None, 118});
    }
    // Across rates and time scales: among B frames, runs from the second sample, which move a
    // picture before the first one's time, and runs that end at the key frame at 12 or begin just
    // after it, whose copies of a frame or two must be made or refused with their cause; on every
    // road, runs before the last sample, which must not throw the rate that the rest state.
    for (const auto& [rate, timeScale, count] : {std::tuple{"30000/1001", 2997u, 3},
                                                 {"24000/1001", 600u, 2},
                                                 {"60000/1001", 90000u, 3},
                                                 {"25", 1000u, 2},
                                                 {"30000/1001", 30000u, 2},
                                                 {"24000/1001", 24000u, 3}}) {
        for (const Road* road : {&kClient, &kClientPyramid}) {
            for (const int at : {1, 12 - count, 13})
                cases.push_back({road, rate, timeScale, 60, Retime::None, at, 10, count});
        }
        for (const Road* road : {&kNative, &kClientWithoutBFrames, &kClient, &kClientPyramid})
            cases.push_back({road, rate, timeScale, 60, Retime::None, 59 - count, 10, count});
    }
    // Longer, so that ffprobe's rate comes from pictures well before them.
    for (const Road* road : {&kClient, &kClientPyramid})
        cases.push_back({road, "30000/1001", 2997u, 120, Retime::None, 116, 10, 3});
    // From the second sample among B frames at time scales fine enough to tell a unit from a
    // tie: the B frames after them are shown a unit before the key frame or at its time, and
    // the first frames are the decoder's pictures in its order.
    for (const auto& [rate, timeScale] :
         {std::pair{"60000/1001", 90000u}, {"60000/1001", 30000u}}) {
        for (const Road* road : {&kClient, &kClientPyramid})
            cases.push_back({road, rate, timeScale, 60, Retime::None, 1, 10, 2});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, ZeroDurationSample, testing::ValuesIn(ZeroDurationCases()),
                         NamedBy("{road}_{rate}_at_{timeScale}_{frames}{held}_{heldFor}"));

// Samples that last nothing in a track that two edits show, a few pictures left out between
// them, so that the host counts the pictures that they show rather than frames at a rate: trims
// over them, within either edit and across the seam, hold ffmpeg's pictures of their ranges or are
// refused with their cause.
class ZeroDurationSampleInEdits : public RecordedRates
{};

TEST_P(ZeroDurationSampleInEdits, TrimsHoldFfmpegsPicturesOrStateWhyNot)
{
    const RateCase& test = GetParam();
    TestMovie movie = MadeMovie();
    TestTrack& track = movie.tracks.at(0);
    LastNothing(track.samples, size_t(test.heldAt), size_t(test.heldFor));
    if (HasFatalFailure())
        return;
    const size_t seam = size_t(test.frames) / 2;
    track.edits = EditsAroundAGap(movie, track, seam);
    WriteMovie(mMovie, movie);

    const std::vector<std::string> pictures = FrameChecksums(mMovie, kEachPicture);
    const int count = int(pictures.size());
    std::vector<std::pair<int, int>> around = {{std::max(0, test.heldAt - 1), test.heldFor + 2},
                                               {test.heldAt, 2},
                                               {test.heldAt + 1, 1},
                                               {int(seam) - 2, 4}};
    std::erase_if(around, [&](const auto& range) { return range.first + range.second > count; });
    // A range across the seam may be refused, and among B frames one within a group of pictures
    // (12) of them, as in a track of one edit.
    const bool isReordered = test.road == &kClient || test.road == &kClientPyramid;
    const int seamFrame = int(seam);
    const std::pair<int, int> refusable =
        isReordered ? std::pair{std::min(seamFrame - 1, test.heldAt - 12),
                                std::max(seamFrame + 1, test.heldAt + test.heldFor + 12)}
                    : std::pair{seamFrame - 1, seamFrame + 1};
    ExpectTrimsOf(mMovie, pictures, {0, 0}, true, around, false, refusable);
}

INSTANTIATE_TEST_SUITE_P(
    , ZeroDurationSampleInEdits,
    testing::Values(RateCase{&kClientWithoutBFrames, "30", 1000u, 30, Retime::None, 4, 10, 2},
                    RateCase{&kClientWithoutBFrames, "30000/1001", 600u, 40, Retime::None, 30, 10,
                             2},
                    RateCase{&kClient, "30", 1000u, 30, Retime::None, 5, 10, 1},
                    RateCase{&kClient, "24000/1001", 90000u, 60, Retime::None, 40, 10, 2},
                    RateCase{&kClientPyramid, "30000/1001", 600u, 60, Retime::None, 14, 10, 2},
                    RateCase{&kNative, "25", 2997u, 60, Retime::None, 20, 10, 2},
                    RateCase{&kNative, "60000/1001", 24000u, 60, Retime::None, 40, 10, 3}),
    NamedBy("{road}_{rate}_at_{timeScale}_{frames}{held}_{heldFor}"));

// One edit that ends among the pictures after such a run, so that it hides a reordered picture
// decoded between them: the pictures are still counted one by one, frame n ffmpeg's picture n, in
// any order of asking, and trims next to them hold those pictures or are refused with their cause.
// A single hidden sample that lasts nothing moves the B frame after it onto the time of the
// picture shown before, which stays a frame of its own.
class ZeroDurationSampleBeforeTheEditsEnd : public RecordedRates
{};

TEST_P(ZeroDurationSampleBeforeTheEditsEnd, CountsThePicturesOneByOne)
{
    const RateCase& test = GetParam();
    TestMovie movie = MadeMovie();
    TestTrack& track = movie.tracks.at(0);
    LastNothing(track.samples, size_t(test.heldAt), size_t(test.heldFor));
    if (HasFatalFailure())
        return;
    const auto [shown, end] = SortedShownTimes(track.samples);
    track.edits = {EditOver(movie, track, shown.front(),
                            shown.at(size_t(test.heldAt + test.heldFor + test.jitterPercent)))};
    WriteMovie(mMovie, movie);

    const std::vector<std::string> pictures = FrameChecksums(mMovie, kEachPicture);
    const int count = int(pictures.size());
    const std::string decoded = DecodeVideo(mMovie, test.road->decoded);
    ExpectFramesOf(decoded, count);
    std::vector<int> jumps;
    for (int frame = std::max(0, test.heldAt - 3); frame < count; ++frame)
        jumps.insert(jumps.end(), {0, frame});
    ExpectFramesAskedFor(decoded, count, jumps, true);
    ExpectTrimsOf(mMovie, pictures, {0, 0}, true,
                  {{test.heldAt - 1, 3}, {test.heldAt, 1}, {test.heldAt + 1, 1}}, false,
                  {test.heldAt - 12, count});
}

// The edit ends at the picture after the run, or `jitterPercent` pictures after that.
INSTANTIATE_TEST_SUITE_P(
    , ZeroDurationSampleBeforeTheEditsEnd,
    testing::Values(RateCase{&kClient, "60000/1001", 24000u, 120, Retime::None, 60, 0, 2},
                    RateCase{&kClient, "60000/1001", 24000u, 120, Retime::None, 60, 1, 2},
                    RateCase{&kClient, "30000/1001", 600u, 60, Retime::None, 24, 1, 2},
                    RateCase{&kClient, "24000/1001", 600u, 40, Retime::None, 17, 1, 1}),
    [](const auto& info) {
        return NamedBy("{road}_{rate}_at_{timeScale}_{frames}{held}_{heldFor}")(info) +
               fmt::format("_ending_{}_after", info.param.jitterPercent + 1);
    });

// The runs of samples that last nothing of ZeroDurationSample, shown by two edits: among B
// frames, a picture moved a unit from another's time is given by the decoder in its own order,
// which a copy that follows the edits shows too or is refused.
INSTANTIATE_TEST_SUITE_P(AsInOneEdit, ZeroDurationSampleInEdits,
                         testing::ValuesIn(ZeroDurationCases()),
                         NamedBy("{road}_{rate}_at_{timeScale}_{frames}{held}_{heldFor}"));

// Samples that last nothing among B frames, where the picture that they move lies a unit from
// another's time, or before it, and the decoder gives the two in the order opposite to their
// times': frame n shows the decoder's picture n, as ffmpeg's does, and a trim that holds one of
// the two, both, or the pictures around them, is copied with its pictures placed in that order,
// in a track of one edit, of none and of two: ffmpeg shows the range's pictures one by one, and
// so does the host, as many frames as the range. The source reads as ffmpeg decodes it, in
// whatever order its frames are asked for, the demuxer's times of two edits too.
class DecoderOrderedTrim : public RecordedRates
{
protected:
    /// Trims of `mMovie` from one or two frames before each pair of frames that the decoder gives
    /// against their times' order to one or two after them; none may be refused.
    void ExpectTrimsAroundTheSwaps() const
    {
        const std::vector<int64_t> times = ProbeShownTimes(mMovie);
        const std::vector<std::string> pictures = FrameChecksums(mMovie, kEachPicture);
        ASSERT_EQ(times.size(), pictures.size());
        ASSERT_TRUE(AreDistinct(pictures));
        const auto count = int(pictures.size());
        ExpectFramesOf(DecodeVideo(mMovie, GetParam().road->decoded), count);
        std::set<std::pair<int, int>> ranges;
        for (int second = 1; second < count; ++second) {
            if (times[size_t(second)] >= times[size_t(second) - 1])
                continue;
            for (const int from : {second - 3, second - 2, second - 1, second}) {
                for (const int to : {second - 1, second, second + 1, second + 2}) {
                    if (from >= 0 && to >= from && to < count)
                        ranges.emplace(from, to - from + 1);
                }
            }
        }
        ASSERT_FALSE(ranges.empty()) << "the decoder gives every picture in the order of its time";
        const std::filesystem::path trimmed = mFolder / "trimmed.mov";
        for (const auto& [start, frames] : ranges) {
            SCOPED_TRACE(fmt::format("{} frames from {}", frames, start));
            std::filesystem::remove(trimmed);
            const ToolResult result =
                RunTool(Solvane({"trim", mMovie, "--start", std::to_string(start), "--count",
                                 std::to_string(frames), "-o", trimmed},
                                false));
            ASSERT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(FrameChecksums(trimmed, kEachPicture),
                      std::vector<std::string>(pictures.begin() + start,
                                               pictures.begin() + start + frames));
            const auto copy = nlohmann::json::parse(ToolOutput(Solvane({"info", trimmed})));
            EXPECT_EQ(copy.at("video").at("frames").get<int>(), frames);
            std::vector<int> all(static_cast<size_t>(frames));
            std::iota(all.begin(), all.end(), 0);
            EXPECT_TRUE(Frames(trimmed, all) == DecodeVideo(trimmed, GetParam().road->decoded));
        }
    }
};

TEST_P(DecoderOrderedTrim, CopiesShowTheDecodersPicturesOfTheRange)
{
    const RateCase& test = GetParam();
    TestMovie movie = MadeMovie();
    TestTrack& track = movie.tracks.at(0);
    LastNothing(track.samples, size_t(test.heldAt), size_t(test.heldFor));
    if (HasFatalFailure())
        return;
    // No edit, one that shows the whole track, and two with a few pictures left out between.
    const auto [shown, end] = SortedShownTimes(track.samples);
    for (const int edits : {0, 1, 2}) {
        SCOPED_TRACE(fmt::format("{} edits", edits));
        track.edits.clear();
        if (edits == 1)
            track.edits = {EditOver(movie, track, shown.front(), end)};
        if (edits == 2)
            track.edits = EditsAroundAGap(movie, track, size_t(test.frames) / 2);
        std::filesystem::remove(mMovie);
        WriteMovie(mMovie, movie);
        ExpectTrimsAroundTheSwaps();
    }
}

// Where ffmpeg's x264 leaves pictures a unit before the key frame or a unit apart, at the time
// scales and lengths of ZeroDurationSample's refused trims, and longer.
INSTANTIATE_TEST_SUITE_P(
    , DecoderOrderedTrim,
    testing::Values(RateCase{&kClientPyramid, "30", 1000u, 30, Retime::None, 4, 10, 2},
                    RateCase{&kClientPyramid, "60000/1001", 24000u, 40, Retime::None, 1, 10, 2},
                    RateCase{&kClientPyramid, "24000/1001", 600u, 60, Retime::None, 1, 10, 2},
                    RateCase{&kClientPyramid, "25", 1000u, 60, Retime::None, 1, 10, 2},
                    RateCase{&kClientPyramid, "30000/1001", 30000u, 60, Retime::None, 1, 10, 2},
                    RateCase{&kClientPyramid, "60000/1001", 90000u, 60, Retime::None, 1, 10, 2},
                    RateCase{&kClientPyramid, "24000/1001", 90000u, 400, Retime::None, 1, 10, 2},
                    // Far into a track of many groups, where the decoder's order is found from
                    // the groups around the range and the seam alone.
                    RateCase{&kClientPyramid, "24000/1001", 90000u, 400, Retime::None, 292, 10, 2}),
    NamedBy("{road}_{rate}_at_{timeScale}_{frames}{held}_{heldFor}"));

// A screen recorder that stamps a run of pictures a unit or two apart after the first of them
// (`heldAt`), `heldFor` more, as a compositor that catches up leaves them: several in one frame's
// reach and none in the next few. Each is a frame of its own, ffmpeg's pictures one by one, as
// many as ffprobe counts, at the rate made at, in any order of asking; the frames around the
// run show none twice. ProRes on the native road, H.264 on the client's; where B frames reorder
// the pictures, their decode times are crowded alike, as an editor that retimes them leaves them.
class CrowdedRun : public RecordedRates
{
protected:
    /// Crowds the run of the case in the first track of `movie`.
    void CrowdTheRun(TestMovie& movie) const;
};

void CrowdedRun::CrowdTheRun(TestMovie& movie) const
{
    const RateCase& test = GetParam();
    std::vector<TestSample>& samples = movie.tracks.at(0).samples;
    const auto first = size_t(test.heldAt);
    const auto last = first + size_t(test.heldFor);
    ASSERT_LT(last, samples.size());
    const auto [shownAt, shown] = ShownOrder(samples);
    std::vector<int64_t> decodedAt{0};
    for (const TestSample& sample : samples)
        decodedAt.push_back(decodedAt.back() + sample.duration);
    // The samples decoded from the run's first on, up to the last that it shows, a unit or two
    // apart too.
    std::vector<int64_t> crowdedShownAt = shownAt;
    std::vector<int64_t> crowdedDecodedAt = decodedAt;
    size_t lastDecoded = last;
    for (size_t at = first + 1; at <= last; ++at) {
        crowdedShownAt[shown[at]] =
            shownAt[shown[first]] + int64_t(at - first) * test.jitterPercent;
        lastDecoded = std::max(lastDecoded, shown[at]);
    }
    ASSERT_LT(lastDecoded, samples.size());
    for (size_t at = first + 1; at <= lastDecoded; ++at)
        crowdedDecodedAt[at] = decodedAt[first] + int64_t(at - first) * test.jitterPercent;
    for (size_t at = 0; at < samples.size(); ++at) {
        ASSERT_GE(crowdedShownAt[at], crowdedDecodedAt[at]) << "sample " << at;
        samples[at].duration = uint32_t(crowdedDecodedAt[at + 1] - crowdedDecodedAt[at]);
        samples[at].compositionOffset = int32_t(crowdedShownAt[at] - crowdedDecodedAt[at]);
    }
}

TEST_P(CrowdedRun, ShowsEachPictureOfTheRunInTurn)
{
    const RateCase& test = GetParam();
    TestMovie movie = MadeMovie();
    ASSERT_NO_FATAL_FAILURE(CrowdTheRun(movie));
    WriteMovie(mMovie, movie);

    ASSERT_EQ(std::stoi(ProbeStreams(mMovie, "nb_frames").at(0)), test.frames);
    const auto [numerator, denominator] = Terms(test.rate);
    ExpectPicturesAtRate(test.frames, numerator, denominator);
    // Trims over the run, from before it, from within it, ending within it and from its end
    // on, hold its pictures or are refused with their cause.
    const int from = std::max(0, test.heldAt - 1);
    const int before = std::max(0, test.heldAt - 2);
    const int runLast = test.heldAt + test.heldFor - 1;
    ExpectTrimsOf(mMovie, FrameChecksums(mMovie, kEachPicture), {numerator, denominator}, false,
                  {{from, std::min(test.heldFor + 3, test.frames - from)},
                   {test.heldAt + 2, std::min(3, test.frames - test.heldAt - 2)},
                   {before, 4},
                   {test.heldAt + 1, 1},
                   {runLast, std::min(3, test.frames - runLast)}},
                  false, {test.heldAt, test.heldAt + test.heldFor + 1});
}

std::vector<RateCase> CrowdedRunCases()
{
    std::vector<RateCase> cases;
    for (const Road* road : {&kNative, &kClientWithoutBFrames}) {
        for (const auto& [rate, timeScale, units, more] : {std::tuple{"30", 600u, 1, 5},
                                                           {"30", 600u, 2, 4},
                                                           {"30000/1001", 1000u, 1, 4},
                                                           {"60000/1001", 600u, 1, 3},
                                                           {"24000/1001", 90000u, 1, 4},
                                                           {"25", 1000u, 2, 2}})
            cases.push_back({road, rate, timeScale, 90, Retime::None, 20, units, more});
    }
    // Runs of up to thirty-one pictures, whose empty frames after them reach further than a
    // frame's look around them, and whose crowd may span the reach of two frames or more (7 units
    // at 600 are more than a quarter of 30's frame), its last picture alone in the next frame's
    // reach (12 two units apart at 600), near the start, within and at the end of the track.
    for (const Road* road : {&kNative, &kClientWithoutBFrames, &kClient}) {
        for (const auto& [rate, timeScale, frames, at, units, more] :
             {std::tuple{"30", 1000u, 120, 40, 1, 7},
              {"30000/1001", 1000u, 90, 1, 1, 9},
              {"25", 2997u, 90, 20, 1, 5},
              {"24000/1001", 24000u, 90, 20, 1, 5},
              {"30000/1001", 30000u, 90, 1, 1, 6},
              {"30", 600u, 90, 40, 1, 6},
              {"25", 600u, 90, 30, 1, 8},
              {"30000/1001", 1000u, 90, 40, 2, 6},
              {"60000/1001", 90000u, 90, 50, 1, 9},
              {"24", 90000u, 60, 48, 1, 8},
              {"30", 600u, 90, 40, 2, 11},
              {"60000/1001", 600u, 90, 30, 2, 12},
              {"30", 1000u, 120, 40, 1, 19},
              {"25", 2997u, 90, 20, 1, 24},
              {"24000/1001", 90000u, 90, 1, 1, 29},
              {"25", 600u, 90, 55, 2, 30},
              // Crowds of more than half of a short track's pictures.
              {"30", 1000u, 36, 13, 1, 20},
              {"24000/1001", 90000u, 40, 1, 1, 30},
              {"25", 600u, 30, 8, 2, 18},
              {"30000/1001", 30000u, 60, 12, 1, 40},
              // At the very end.
              {"30", 1000u, 100, 90, 1, 9},
              // Most of so short a track, its crowd held over its frames, is no still of a
              // lower rate.
              {"50", 2997u, 12, 1, 1, 8}})
            cases.push_back({road, rate, timeScale, frames, Retime::None, at, units, more});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(
    , CrowdedRun, testing::ValuesIn(CrowdedRunCases()),
    NamedBy("{road}_{rate}_at_{timeScale}{held}_and_{heldFor}_{percent}Units"));

using CrowdedRunBesideSound = CrowdedRun;

// The same runs beside a sound track: a trim over the run, from before it, within it and from its
// end on, holds ffmpeg's pictures of its range, and the source's sound samples from the host's
// time of its first frame for as long as its frames last, to the nearest sample, and no further
// than the host reads the source's sound.
TEST_P(CrowdedRunBesideSound, TrimsHoldTheRangesPicturesAndSound)
{
    constexpr int kSoundRate = 48000;
    const RateCase& test = GetParam();
    const auto [numerator, denominator] = Terms(test.rate);
    const std::filesystem::path made = mFolder / "made.mov";
    MakeMovie(made, {.width = 34, .height = 18, .frames = test.frames, .rate = test.rate},
              fmt::format("{}{} -c:a pcm_s16le -shortest -video_track_timescale {}",
                          SoundInput(1, kSoundRate,
                                     double(test.frames) * double(denominator) / double(numerator)),
                          test.road->codec, test.timeScale));
    TestMovie movie = LoadMovie(made);
    ASSERT_EQ(movie.tracks.size(), 2u);
    ASSERT_EQ(movie.tracks.at(1).mediaType, "soun");
    movie.tracks.at(0).edits.clear();
    ASSERT_NO_FATAL_FAILURE(CrowdTheRun(movie));
    WriteMovie(mMovie, movie);
    const std::vector<std::string> shown = FrameChecksums(mMovie, kEachPicture);
    ASSERT_EQ(int(shown.size()), test.frames);
    ExpectFramesAtRate(test.frames, numerator, denominator);
    // The whole sound, and where the first picture is shown in it; the host reads it up to where
    // the pictures end by their times (a unit short of 100 frames of 30 at 1000).
    const std::vector<float> sound = DecodeSound(mMovie);
    const std::vector<float> beside = DecodeSoundBesidePictures(mMovie);
    const std::optional<size_t> lead = FindSoundAmong(sound, beside);
    ASSERT_TRUE(lead);
    const double heardEnd = double(*lead + beside.size());

    const std::filesystem::path trimmed = mFolder / "trimmed.mov";
    const int runLast = test.heldAt + test.heldFor - 1;
    for (const auto& [start, count] :
         std::vector<std::pair<int, int>>{{std::max(0, test.heldAt - 1), test.heldFor + 3},
                                          {test.heldAt + 2, 3},
                                          {std::max(0, test.heldAt - 2), 4},
                                          {test.heldAt + 1, 1},
                                          {runLast, 3}}) {
        const int frames = std::min(count, test.frames - start);
        SCOPED_TRACE(fmt::format("{} frames from {}", frames, start));
        std::filesystem::remove(trimmed);
        const ToolResult result =
            RunTool(Solvane({"trim", mMovie, "--start", std::to_string(start), "--count",
                             std::to_string(frames), "-o", trimmed},
                            false));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(FrameChecksums(trimmed, kEachPicture),
                  std::vector<std::string>(shown.begin() + start, shown.begin() + start + frames));
        // Without its edit, a track of B frames is shown from its first picture's time, and
        // its last frames outlast the sound: the copy holds as much as the host reads beside its
        // frames.
        const double first =
            double(*lead) + double(start) * kSoundRate * double(denominator) / double(numerator);
        const double length =
            std::min(double(frames) * kSoundRate * double(denominator) / double(numerator),
                     std::min(double(sound.size()), heardEnd) - first);
        if (length < 1) {
            EXPECT_EQ(ProbeStreams(trimmed, "codec_type"), std::vector<std::string>{"video"});
            continue;
        }
        const std::vector<float> kept = DecodeSound(trimmed);
        const std::optional<size_t> found = FindSoundAmong(sound, kept);
        ASSERT_TRUE(found);
        EXPECT_LE(std::abs(double(*found) - first), 1.0) << *found << " for " << first;
        EXPECT_LE(std::abs(double(kept.size()) - length), 1.0) << kept.size() << " for " << length;
    }
}

INSTANTIATE_TEST_SUITE_P(
    , CrowdedRunBesideSound, testing::ValuesIn(CrowdedRunCases()),
    NamedBy("{road}_{rate}_at_{timeScale}{held}_and_{heldFor}_{percent}Units"));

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
        // Every picture but the held one lasts 125 units, which the track states (2997/125).
        cases.push_back({road, "24000/1001", 2997u, 400, Retime::None, 200});
        // Whole rates, which a short track fits as well as the NTSC ones just below them.
        for (const auto& [rate, timeScale, frames, heldAt] : {std::tuple{"30", 90000u, 120, 50},
                                                              {"24", 600u, 96, 20},
                                                              {"60", 1000u, 240, 200},
                                                              {"30", 30u, 60, 30},
                                                              {"25", 1000u, 40, 20},
                                                              {"50", 1000u, 40, 20}})
            cases.push_back({road, rate, timeScale, frames, Retime::None, heldAt});
        cases.push_back({road, "24000/1001", 90000u, 20000, Retime::None, 19000});
        // A first picture held for a frame beside AAC whose priming lasts about a frame (1.07 of
        // 50, 1.02 of 47.952), which its edit hides: the pictures' own edit placed them, and the
        // priming moved none of them.
        for (const auto& [rate, timeScale] :
             {std::pair{"50", 1000u}, {"48000/1001", 1000u}, {"48000/1001", 600u}})
            cases.push_back({road == &kNative ? &kNativeWithSound : &kClientWithSound, rate,
                             timeScale, 60, Retime::None, 0});
        cases.push_back({road, "30000/1001", 600u, 20000, Retime::None, 10000});
        // A track of as many pictures as the first samples that have a say, whose hold is no
        // drift about a lower rate caught up by it (50 a second).
        cases.push_back({road, "60000/1001", 90000u, 13, Retime::None, 5});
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

INSTANTIATE_TEST_SUITE_P(, HeldPicture, testing::ValuesIn(HeldCases()),
                         NamedBy("{road}_{rate}_at_{timeScale}_{frames}{held}{heldJittering}"));

// A short track of 12 pictures, some held for a frame more, each on its frame's time exactly: at
// no fixed cadence (five held, covering 1, 2, 2, 1, 1, 1, 2, 1, 2, 2, 1 and 1 frames), every other
// one (1, 2, 1, 2 frames), or two of them (`heldAt` 0, 1 and 2); a remux delays each picture by the
// frames held before it. The holds are no jitter about the frames of a lower rate (16 a second for
// 23.976, 16 for 24 at a cadence, 20 for two held): the track keeps the rate ffprobe reads, spans
// the frames that its pictures cover, and each frame is the picture that ffmpeg's fps filter shows
// for it.
class ShortTrackHolds : public RecordedRates
{};

TEST_P(ShortTrackHolds, KeepTheRecordedRate)
{
    const auto [test, made, numerator, denominator] = MakeCase();
    ASSERT_EQ(test.frames, 12);
    const int64_t frame = int64_t(test.timeScale) * denominator / numerator;
    constexpr std::string_view kCovers[] = {"122111212211", "121212121212", "111211112111"};
    const std::string_view covers = kCovers[size_t(test.heldAt)];
    // The last lasts as long as it did before the remux, a frame.
    const auto coveredBy = [&](size_t picture) {
        return picture + 1 < covers.size() ? covers[picture] - '0' : 1;
    };
    std::vector<std::string> held;
    int frames = 0;
    for (size_t picture = 0; picture < covers.size(); ++picture) {
        frames += coveredBy(picture);
        if (covers[picture] == '2')
            held.push_back(fmt::format("gte(N\\,{})", picture + 1));
    }
    const std::string delay = fmt::format("({})*{}", fmt::join(held, "+"), frame);
    Ffmpeg({"-i", made}, fmt::format("-c copy -video_track_timescale {}", test.timeScale),
           {"-bsf:v", fmt::format("setts=pts=PTS+{0}:dts=DTS+{0}", delay), mMovie});
    const auto [probedNumerator, probedDenominator] =
        Terms(ProbeStreams(mMovie, "r_frame_rate").at(0));
    EXPECT_EQ(probedNumerator * denominator, numerator * probedDenominator);
    ExpectFramesAtRate(frames, numerator, denominator);
    const std::string pictures = DecodeVideo(mMovie, test.road->decoded);
    ASSERT_EQ(pictures.size() % size_t(test.frames), 0u);
    const size_t size = pictures.size() / size_t(test.frames);
    std::string expected;
    for (size_t picture = 0; picture < covers.size(); ++picture) {
        for (int copy = 0; copy < coveredBy(picture); ++copy)
            expected.append(pictures, picture * size, size);
    }
    const std::string sampled =
        DecodeVideo(mMovie, fmt::format("-vf fps={}:round=near {}", test.rate, test.road->decoded));
    ASSERT_GE(sampled.size(), size_t(frames - 1) * size);
    EXPECT_EQ(sampled.compare(0, sampled.size(), expected, 0, sampled.size()), 0);
    ExpectFramesOf(expected, frames);
}

std::vector<RateCase> ShortTrackHoldsCases()
{
    std::vector<RateCase> cases;
    for (const Road* road : {&kNative, &kClientWithoutBFrames}) {
        cases.push_back({road, "24000/1001", 24000u, 12});
        cases.push_back({road, "30000/1001", 30000u, 12});
        cases.push_back({road, "25", 90000u, 12});
        cases.push_back({road, "24", 24000u, 12, Retime::None, 1});
        cases.push_back({road, "60", 600u, 12, Retime::None, 1});
        cases.push_back({road, "24", 24000u, 12, Retime::None, 2});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, ShortTrackHolds, testing::ValuesIn(ShortTrackHoldsCases()),
                         NamedBy("{road}_{rate}_at_{timeScale}{held}"));

// A short track of 12 pictures, each but the first moved off its frame's time by -4 to 4 ninths of
// 0.45 of a frame ((mod(N*2,9)-4), so that neighbours move apart by nearly a frame now and then),
// as a remux with ffmpeg's setts filter writes them: the rules of a clock's scatter read them as
// 13 frames of 25 a second. They lie one to a frame of the rate the movie was made at, so it has a
// frame for each picture, as ffprobe counts them, each ffmpeg's picture of its index. So too over
// longer tracks of 12.5 a second, a rate of twelfths that no camera lists, whose times lie about
// the frames of no listed rate either (the rules of a held clock's scatter read them as 20 a
// second, with frames for pictures that are not there), and over 12 of them, whose mean lies
// twelfths of a frame a second off theirs (38/3).
class JitteredShortTrack : public RecordedRates
{};

TEST_P(JitteredShortTrack, HasAFrameForEachPicture)
{
    const auto [test, made, numerator, denominator] = MakeCase();
    const int64_t step = int64_t(test.timeScale) * denominator * 45 / (numerator * 400);
    const std::string off = fmt::format("if(N\\,(mod(N*2\\,9)-4)*{}\\,0)", step);
    Ffmpeg({"-i", made}, fmt::format("-c copy -video_track_timescale {}", test.timeScale),
           {"-bsf:v", fmt::format("setts=pts=PTS+{0}:dts=DTS+{0}", off), mMovie});
    const int pictures = std::stoi(ProbeStreams(mMovie, "nb_frames").at(0));
    ASSERT_EQ(pictures, test.frames);
    ExpectPicturesAtRate(pictures, numerator, denominator);
}

INSTANTIATE_TEST_SUITE_P(, JitteredShortTrack,
                         testing::Values(RateCase{&kNative, "24", 24000u, 12},
                                         RateCase{&kClientWithoutBFrames, "24", 24000u, 12},
                                         RateCase{&kNative, "25/2", 1000u, 60},
                                         RateCase{&kClientWithoutBFrames, "25/2", 1000u, 60},
                                         RateCase{&kNative, "25/2", 2997u, 400},
                                         RateCase{&kClientWithoutBFrames, "25/2", 90000u, 400},
                                         RateCase{&kNative, "25/2", 600u, 400},
                                         RateCase{&kNative, "25/2", 1000u, 12},
                                         RateCase{&kClientWithoutBFrames, "25/2", 600u, 12},
                                         RateCase{&kClient, "25/2", 90000u, 12}),
                         NamedBy("{road}_{rate}_at_{timeScale}_{frames}"));

// A short track whose pictures, each but the first, ffmpeg's setts filter moved by
// (mod(N*3,4)-1) quarters of a frame, (mod(N*7,5)-2) fifths or (mod(N*5,6)-2) sixths
// (`jitterOver`, the parts of a frame), decode times and shown times alike: a unit finer than a
// quarter, their times lie on whole parts of the frames of the rate the movie was made at, one to
// each of its frames, while their mean lies twelfths of a frame a second off it (ffprobe's
// r_frame_rate says 40/1 for 8 pictures of 10 at 600, as its own guess). The track is at the rate
// it was made at, a frame for each picture, each ffmpeg's picture of its index, at a rate of
// twelfths that no camera lists (12.5) as well, over a few dozen pictures too (not 75/1 for 24
// of 12.5 moved by sixths, on the frames of 75).
class PartsOfAFrameShortTrack : public RecordedRates
{};

TEST_P(PartsOfAFrameShortTrack, HasAFrameForEachPictureAtTheRecordedRate)
{
    const auto [test, made, numerator, denominator] = MakeCase();
    const int parts = test.jitterOver;
    const std::string moved = parts == 4   ? "mod(N*3\\,4)-1"
                              : parts == 5 ? "mod(N*7\\,5)-2"
                                           : "mod(N*5\\,6)-2";
    const std::string off = fmt::format("if(N\\,round(({})*{}/{})\\,0)", moved,
                                        int64_t(test.timeScale) * denominator, numerator * parts);
    Ffmpeg({"-i", made}, fmt::format("-c copy -video_track_timescale {}", test.timeScale),
           {"-bsf:v", fmt::format("setts=pts=PTS+{0}:dts=DTS+{0}", off), mMovie});
    const int pictures = std::stoi(ProbeStreams(mMovie, "nb_frames").at(0));
    ASSERT_EQ(pictures, test.frames);
    ExpectPicturesAtRate(pictures, numerator, denominator);
}

std::vector<RateCase> PartsOfAFrameCases()
{
    std::vector<RateCase> cases;
    for (const Road* road : {&kNative, &kClient, &kClientWithoutBFrames}) {
        for (const auto& [rate, timeScale, frames, parts] : {std::tuple{"10", 600u, 8, 4},
                                                             {"10", 1000u, 8, 4},
                                                             {"20", 600u, 8, 4},
                                                             {"20", 1000u, 8, 4},
                                                             {"25/2", 1000u, 8, 5},
                                                             {"50", 600u, 6, 5},
                                                             {"25/2", 1000u, 24, 6},
                                                             {"25/2", 600u, 30, 6},
                                                             {"25/2", 600u, 16, 5},
                                                             {"25/3", 1000u, 16, 5},
                                                             {"25/2", 90000u, 10, 6}})
            cases.push_back({.road = road,
                             .rate = rate,
                             .timeScale = timeScale,
                             .frames = frames,
                             .jitterOver = parts});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, PartsOfAFrameShortTrack, testing::ValuesIn(PartsOfAFrameCases()),
                         NamedBy("{road}_{rate}_at_{timeScale}_{frames}_{over}"));

// A copy of a short piece of a movie above 60 a second whose every other picture begins a unit
// late (81, 79, 81, 79 ... units of 240 at 19200, as a cut with `-ss` leaves them): its times lie
// within a unit of the whole rate's frames, while the mean of all but the last sample lies nearer
// the NTSC twin's frame. ffprobe's r_frame_rate reads the whole rate it was made at, and so must
// the track, each frame ffmpeg's picture of its index.
class UnitLateEveryOtherPicture : public RecordedRates
{};

TEST_P(UnitLateEveryOtherPicture, ReadsTheWholeRateAsFfprobeDoes)
{
    const auto [test, made, numerator, denominator] = MakeCase();
    Ffmpeg({"-i", made}, fmt::format("-c copy -video_track_timescale {}", test.timeScale),
           {"-bsf:v", "setts=pts=PTS+mod(N\\,2):dts=DTS+mod(N\\,2)", mMovie});
    const int pictures = std::stoi(ProbeStreams(mMovie, "nb_frames").at(0));
    ASSERT_EQ(pictures, test.frames);
    ASSERT_EQ(Terms(ProbeStreams(mMovie, "r_frame_rate").at(0)), std::pair(numerator, denominator));
    ExpectPicturesAtRate(pictures, numerator, denominator);
}

std::vector<RateCase> UnitLateCases()
{
    std::vector<RateCase> cases;
    for (const Road* road : {&kNative, &kClientWithoutBFrames}) {
        for (const auto& [rate, timeScale, frames] : {std::tuple{"240", 19200u, 8},
                                                      {"240", 19200u, 14},
                                                      {"240", 48000u, 6},
                                                      {"120", 9600u, 12},
                                                      {"120", 24000u, 6}})
            cases.push_back({.road = road, .rate = rate, .timeScale = timeScale, .frames = frames});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, UnitLateEveryOtherPicture, testing::ValuesIn(UnitLateCases()),
                         NamedBy("{road}_{rate}_at_{timeScale}_{frames}"));

// A picture held from a packet on in decode order, after a first picture held for `heldFor` frames
// beyond its own, while every packet's time jitters by up to a frame over `jitterOver`, as a remux
// with ffmpeg's setts filter writes them. Each frame, read in any order, is the picture that
// ffmpeg's fps filter shows at its index, and a last picture that the filter leaves out, beginning
// less than a frame before the end, a little before the frame that it rounds to, is a frame all
// the same. H.264's B frames decoded after the packet but shown before the picture decoded before
// it come to lie in that one's frame, the frame before left empty. Where the decoder gives such a
// picture before one whose time lies before its own, the filter shows the first at their frame and
// the second a frame later where that frame begins no picture, and so must the frame. Two frames
// differ from the filter's for known reasons:
// - where the decoder gives two pictures at one time, the filter shows the first at their frame
//   and the second a frame later, while the frame shows the second, the last that the decoder
//   gives of a pile of pictures at one time;
// - where two pictures begin within two units of each other (a unit of 600 or 1000 being a large
//   part of a frame), they are a crowd, each shown in turn as the decoder gives them, where the
//   filter leaves out the first and shows the second in both frames.
class HeldJitteringPicture : public RecordedRates
{};

TEST_P(HeldJitteringPicture, EveryFrameIsFfmpegsPictureOfItsIndex)
{
    const auto [test, made, numerator, denominator] = MakeCase();
    // All in the filter's time base.
    const std::string frame = fmt::format("{}/({}*TB)", denominator, numerator);
    const std::string jitter =
        test.jitterUnits > 0
            ? fmt::format("(mod(N*7919\\,{})-{})", 2 * test.jitterUnits + 1, test.jitterUnits)
            : fmt::format("trunc((mod(N*7919\\,601)-300)*{}/{})", frame, 300 * test.jitterOver);
    const std::string heldAgain =
        test.heldAgainAt > 0
            ? fmt::format("+if(gt(N\\,{})\\,trunc({})\\,0)", test.heldAgainAt, frame)
            : "";
    const std::string delay =
        fmt::format("if(N\\,trunc({2}*{0})+if(gt(N\\,{1})\\,trunc({0})\\,0){3}+{4}\\,0)", frame,
                    test.heldAt, test.heldFor, heldAgain, jitter);
    Ffmpeg({"-i", made}, fmt::format("-c copy -video_track_timescale {}", test.timeScale),
           {"-bsf:v", fmt::format("setts=pts=PTS+{0}:dts=DTS+{0}", delay), mMovie});

    const std::string pictures =
        DecodeVideo(mMovie, fmt::format("-fps_mode passthrough {}", test.road->decoded));
    const std::vector<int64_t> shownAt = ProbeShownTimes(mMovie);
    ASSERT_EQ(shownAt.size(), size_t(test.frames));
    ASSERT_EQ(pictures.size() % shownAt.size(), 0u);
    const size_t size = pictures.size() / shownAt.size();
    const auto picture = [&](size_t index) {
        return std::string_view(pictures).substr(index * size, size);
    };
    // Each numbered picture differs from every other.
    std::map<std::string_view, size_t> indexOf;
    for (size_t index = 0; index < shownAt.size(); ++index)
        indexOf.emplace(picture(index), index);
    ASSERT_EQ(indexOf.size(), shownAt.size());

    // The decoder's picture of each of the filter's frames.
    const std::string nearest =
        DecodeVideo(mMovie, fmt::format("-vf fps={}:round=near {}", test.rate, test.road->decoded));
    std::vector<size_t> expected;
    for (size_t at = 0; at + size <= nearest.size(); at += size) {
        const auto found = indexOf.find(std::string_view(nearest).substr(at, size));
        ASSERT_NE(found, indexOf.end()) << "the filter's frame " << at / size;
        expected.push_back(found->second);
    }
    ASSERT_FALSE(expected.empty());
    if (expected.back() + 1 != shownAt.size())
        expected.push_back(shownAt.size() - 1);
    ExpectFramesAtRate(int(expected.size()), numerator, denominator);

    const auto pick = OrdersOf(int(expected.size()));
    const std::string got = Frames(mMovie, pick);
    ASSERT_EQ(got.size(), pick.size() * size);
    int wrong = 0;
    for (size_t at = 0; at < pick.size(); ++at) {
        const auto index = size_t(pick[at]);
        const size_t want = expected[index];
        const std::string_view shown = std::string_view(got).substr(at * size, size);
        const bool isFallingBack = want + 1 < shownAt.size() &&
                                   shownAt[want + 1] == shownAt[want] && shown == picture(want + 1);
        const bool isCrowd = want > 0 && index + 1 < expected.size() &&
                             expected[index + 1] == want && shownAt[want] >= shownAt[want - 1] &&
                             shownAt[want] - shownAt[want - 1] <= 2 && shown == picture(want - 1);
        if (shown != picture(want) && !isFallingBack && !isCrowd && ++wrong <= 5) {
            const auto found = indexOf.find(shown);
            ADD_FAILURE() << "frame " << index << ", asked for as number " << at << ", is picture "
                          << (found != indexOf.end() ? int64_t(found->second) : -1)
                          << ", not the filter's " << want;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Each rate at each time scale, the hold at one of three packets in turn, the first picture held
// or not, and the jitter a twelfth or a sixth of a frame; and so over tracks of 60 pictures, at
// the rates and time scales that cameras and phones record at.
std::vector<RateCase> HeldJitteringCases()
{
    std::vector<RateCase> cases;
    const int heldAt[] = {37, 200, 333};
    size_t turn = 0;
    for (const Road* road : {&kClient, &kNative}) {
        for (const char* rate : {"24000/1001", "30000/1001", "25", "60000/1001"}) {
            for (const uint32_t timeScale : {600u, 1000u, 2997u, 24000u, 30000u, 90000u}) {
                RateCase test{road, rate, timeScale, 400, Retime::Jitter, heldAt[turn % 3]};
                test.heldFor = turn % 2 == 0 ? 2 : 0;
                test.jitterOver = turn % 4 < 2 ? 12 : 6;
                ++turn;
                // The native road, all its pictures key frames, at fewer time scales.
                if (road == &kClient || timeScale == 600u || timeScale == 90000u)
                    cases.push_back(test);
            }
        }
    }
    for (const Road* road : {&kClient, &kNative}) {
        for (const char* rate : {"24000/1001", "25", "30000/1001", "60000/1001"}) {
            for (const uint32_t timeScale : {600u, 2997u, 24000u, 90000u}) {
                RateCase test{road, rate, timeScale, 60, Retime::Jitter, 20 + int(turn % 3) * 9};
                test.heldFor = turn % 2 == 0 ? 2 : 0;
                test.jitterOver = turn % 4 < 2 ? 12 : 6;
                ++turn;
                cases.push_back(test);
            }
        }
    }
    // Tracks of 60 pictures at 1000, and with pyramids of B frames, in which the decoder gives
    // a B frame before the picture shown before it.
    for (const Road* road : {&kClient, &kNative, &kClientPyramid}) {
        for (const char* rate : {"24000/1001", "25", "30000/1001", "60000/1001"}) {
            RateCase test{road, rate, 1000u, 60, Retime::Jitter, 20 + int(turn % 3) * 9};
            test.heldFor = turn % 2 == 0 ? 2 : 0;
            test.jitterOver = turn % 4 < 2 ? 12 : 6;
            ++turn;
            cases.push_back(test);
        }
    }
    cases.push_back({&kClientWithoutBFrames, "25", 90000, 400, Retime::Jitter, 200});
    cases.push_back({&kClientWithoutBFrames, "24000/1001", 1000, 400, Retime::Jitter, 37});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, HeldJitteringPicture, testing::ValuesIn(HeldJitteringCases()),
                         NamedBy("{road}_{rate}_At{timeScale}{held}_first_held_{heldFor}_jitter_"
                                 "1_{over}"));

// Whole tracks of 10 and 20 pictures, a picture held among B frames (pyramids too) and the first
// held or not, jittered by a fifth or a third of a frame: the hold delays the pictures from a
// packet on in decode order, so a B frame shown before the picture decoded before it lies in that
// one's frame and leaves its own empty, the frame after that picture left empty by the hold. The
// same without B frames and on the native road, where the hold alone leaves a frame empty.
std::vector<RateCase> ShortHeldJitteringCases()
{
    const struct
    {
        const Road* road;
        const char* rate;
        uint32_t timeScale;
        int frames, heldAt, heldFor, jitterOver;
    } rows[] = {
        {&kClient, "24", 600, 10, 2, 0, 5},
        {&kClient, "24000/1001", 2997, 20, 4, 2, 3},
        {&kClient, "24000/1001", 600, 20, 2, 0, 3},
        {&kClient, "25", 24000, 20, 5, 0, 3},
        {&kClient, "25", 2997, 20, 4, 2, 5},
        {&kClient, "30000/1001", 24000, 20, 5, 2, 5},
        {&kClient, "30000/1001", 2997, 20, 4, 1, 3},
        {&kClient, "30000/1001", 600, 20, 2, 2, 3},
        {&kClient, "60000/1001", 24000, 20, 5, 1, 3},
        {&kClientPyramid, "24", 1000, 20, 3, 1, 5},
        {&kClientPyramid, "24000/1001", 1000, 20, 3, 0, 5},
        {&kClientPyramid, "24000/1001", 24000, 20, 5, 2, 5},
        {&kClientPyramid, "25", 24000, 20, 5, 2, 3},
        {&kClientPyramid, "25", 600, 20, 2, 2, 5},
        {&kClientPyramid, "30000/1001", 1000, 20, 3, 2, 5},
        {&kClientPyramid, "30000/1001", 24000, 20, 5, 1, 5},
        {&kClientPyramid, "60000/1001", 1000, 20, 3, 1, 3},
        {&kClientPyramid, "60000/1001", 24000, 20, 5, 0, 3},
        {&kClientWithoutBFrames, "24", 600, 10, 2, 1, 5},
        {&kClientWithoutBFrames, "24000/1001", 1000, 20, 3, 2, 5},
        {&kClientWithoutBFrames, "24000/1001", 600, 20, 2, 1, 3},
        {&kClientWithoutBFrames, "25", 1000, 20, 3, 2, 3},
        {&kClientWithoutBFrames, "25", 600, 10, 2, 0, 3},
        {&kClientWithoutBFrames, "30000/1001", 24000, 20, 5, 0, 5},
        {&kClientWithoutBFrames, "30000/1001", 90000, 10, 6, 0, 5},
        {&kClientWithoutBFrames, "60000/1001", 24000, 20, 5, 2, 3},
        {&kClientWithoutBFrames, "60000/1001", 600, 20, 2, 2, 5},
        {&kNative, "24", 1000, 20, 3, 2, 5},
        {&kNative, "24000/1001", 2997, 20, 4, 2, 3},
        {&kNative, "25", 1000, 20, 3, 1, 3},
        {&kNative, "25", 2997, 20, 4, 2, 5},
        {&kNative, "25", 600, 10, 2, 2, 3},
        {&kNative, "25", 90000, 20, 6, 1, 5},
        // Ten pictures, one held among B frames: one outer quarter of the jitter's span may hold
        // a single picture beside the first.
        {&kClient, "50", 24000, 10, 4, 1, 5},
        {&kClientPyramid, "24", 30000, 10, 7, 0, 5},
        {&kClientPyramid, "25", 24000, 10, 7, 1, 5},
        {&kClientPyramid, "50", 24000, 10, 7, 1, 5},
        // And without B frames, the hold alone leaving a frame empty, at a coarse time scale.
        {&kNative, "50", 600, 10, 1, 0, 3},
        {&kNative, "30", 600, 10, 1, 0, 3},
        {&kClientWithoutBFrames, "50", 600, 10, 1, 0, 3},
        // Sixteen pictures in pyramids, the hold putting two shown pictures in one frame of the
        // rate decoded, while the shown times alone lie one to a frame of a lower one (48000/1001
        // for 50, 45/2 for 24).
        {&kClientPyramid, "50", 2997, 16, 5, 0, 5},
        {&kClientPyramid, "50", 600, 16, 5, 0, 5},
        {&kClientPyramid, "24", 1000, 16, 3, 0, 5},
    };
    std::vector<RateCase> cases;
    for (const auto& [road, rate, timeScale, frames, heldAt, heldFor, jitterOver] : rows) {
        RateCase test{road, rate, timeScale, frames, Retime::Jitter, heldAt};
        test.heldFor = heldFor;
        test.jitterOver = jitterOver;
        cases.push_back(test);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(ShortTrack, HeldJitteringPicture,
                         testing::ValuesIn(ShortHeldJitteringCases()),
                         NamedBy("{road}_{rate}_At{timeScale}_{frames}{held}_first_held_{heldFor}_"
                                 "jitter_1_{over}"));

// Whole tracks of 8 to 16 pictures without B frames whose clock jitters by a unit or two, one or
// two pictures held beside the first, held or not: each picture lies within half a frame of a
// frame of its own of the rate made, and too few jitter for a clock's rules to tell a rate. The
// track is at the rate made, each frame the picture that ffmpeg's fps filter shows there (the
// rules read 20 for 25, 24 or 25 for 30, 18, 20 or 25 for 24 and 23.976, 48000/1001 for 59.94).
std::vector<RateCase> UnitJitteredShortHeldCases()
{
    const struct
    {
        const Road* road;
        const char* rate;
        uint32_t timeScale;
        int frames, heldAt, heldAgainAt, heldFor, jitterUnits;
    } rows[] = {
        {&kNative, "30", 2997, 10, 4, 7, 0, 1},
        {&kClientWithoutBFrames, "25", 2997, 9, 2, 5, 0, 1},
        {&kNative, "24", 1000, 10, 2, 5, 0, 1},
        {&kClientWithoutBFrames, "30", 90000, 8, 6, 0, 1, 2},
        {&kNative, "24000/1001", 90000, 9, 5, 0, 0, 2},
        {&kClientWithoutBFrames, "60000/1001", 90000, 12, 3, 6, 0, 1},
        {&kNative, "24", 600, 10, 3, 6, 0, 2},
        {&kClientWithoutBFrames, "30", 1000, 12, 4, 7, 0, 1},
        {&kNative, "25", 2997, 12, 3, 6, 0, 1},
        {&kClientWithoutBFrames, "30", 600, 16, 6, 9, 1, 2},
        {&kNative, "24", 90000, 16, 6, 9, 0, 2},
        {&kClientWithoutBFrames, "25", 600, 12, 4, 8, 0, 1},
        // Two units a fifth of a frame in 8 to 10 pictures (48 and 48000/1001 for 60, 600/11 for
        // 50).
        {&kNative, "60", 600, 8, 3, 0, 0, 2},
        {&kClientWithoutBFrames, "50", 600, 8, 5, 0, 0, 2},
        {&kNative, "50", 600, 10, 5, 0, 0, 2},
        {&kClientWithoutBFrames, "60", 600, 9, 2, 6, 1, 2},
        {&kClientWithoutBFrames, "60", 1000, 8, 3, 0, 0, 2},
        // Holds that setts writes a unit short (trunc of 11.99 at 600), the
        // pictures after two of them three or four units off their frames with the jitter
        // (600/11 for 50, or none).
        {&kClientWithoutBFrames, "50", 600, 9, 2, 6, 0, 2},
        {&kNative, "50", 600, 12, 3, 7, 0, 2},
        {&kNative, "50", 600, 20, 4, 12, 0, 2},
    };
    std::vector<RateCase> cases;
    for (const auto& [road, rate, timeScale, frames, heldAt, heldAgainAt, heldFor, jitterUnits] :
         rows) {
        RateCase test{road, rate, timeScale, frames, Retime::Jitter, heldAt};
        test.heldAgainAt = heldAgainAt;
        test.heldFor = heldFor;
        test.jitterUnits = jitterUnits;
        cases.push_back(test);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(UnitJitter, HeldJitteringPicture,
                         testing::ValuesIn(UnitJitteredShortHeldCases()),
                         NamedBy("{road}_{rate}_At{timeScale}_{frames}{held}_again_{again}_first_"
                                 "held_{heldFor}_jitter_{units}Units"));

// Time scales of a billion units a second and more, where the composition offsets of H.264's B
// pyramids reach 2^28 units: the demuxer drops them, and would show every picture at its decode
// time. Each frame is still ffmpeg's picture of its index in the same movie at 90000, whose order
// ffmpeg gets right, forward, backward and shuffled.
class HugeTimeScale : public RecordedRates
{};

TEST_P(HugeTimeScale, ShowsThePicturesInTheirOrder)
{
    const RateCase& test = GetParam();
    const std::filesystem::path made = mFolder / "made.mov";
    MakeCaseMovie(made, 90000);
    Ffmpeg({"-i", made}, fmt::format("-c copy -video_track_timescale {}", test.timeScale),
           {mMovie});
    const int pictures = int(FrameChecksums(made).size());
    ASSERT_EQ(pictures, test.frames);
    const auto [numerator, denominator] = Terms(ProbeStreams(made, "r_frame_rate").at(0));

    ExpectFramesAtRate(pictures, numerator, denominator);
    ExpectFramesOf(DecodeVideo(made, test.road->decoded), pictures);
    // A trim holds the pictures in their order too, at the same rate, and the host takes it.
    ExpectTrimsOf(mMovie, FrameChecksums(made, kEachPicture), {numerator, denominator}, true);
}

INSTANTIATE_TEST_SUITE_P(, HugeTimeScale,
                         testing::Values(RateCase{&kClientPyramid, "24000/1001", 2147483647u, 60},
                                         RateCase{&kClientPyramid, "30000/1001", 1500000000u, 60},
                                         RateCase{&kClientPyramid, "10", 1000000000u, 60},
                                         RateCase{&kClientPyramid, "24000/1001", 1000000000u, 60}),
                         NamedBy("{rate}_At{timeScale}"));

// A copy cut by `-ss` whose edit begins inside a picture, which the demuxer hides, and ends a
// little after the last one: the track shows the frames from the first picture that the edit
// shows whole to the edit's end, as many as ffmpeg's pictures, each ffmpeg's picture of its index.
class CutInsideAPicture : public RecordedRates
{};

TEST_P(CutInsideAPicture, CountsTheFramesThatTheEditShows)
{
    const RateCase& test = GetParam();
    const std::filesystem::path made = mFolder / "made.mov";
    MakeMovie(made, {.width = 34, .height = 18, .frames = test.frames, .rate = test.rate},
              test.road->codec);
    for (const char* start : {"3.3", "2.71", "5.05"}) {
        SCOPED_TRACE(fmt::format("cut at {} s", start));
        Ffmpeg({"-ss", start, "-i", made}, "-c copy", {mMovie});
        const std::string expected =
            DecodeVideo(mMovie, fmt::format("-fps_mode passthrough {}", test.road->decoded));
        const int pictures = int(FrameChecksums(mMovie, "-fps_mode passthrough").size());
        const auto info = nlohmann::json::parse(ToolOutput(Solvane({"info", mMovie})));
        EXPECT_EQ(info.at("video").at("frames").get<int>(), pictures);
        ExpectFramesOf(expected, pictures);
        ExpectTrimsOf(mMovie, FrameChecksums(mMovie, kEachPicture));
    }
}

INSTANTIATE_TEST_SUITE_P(, CutInsideAPicture,
                         testing::Values(RateCase{&kClient, "24000/1001", 0, 400},
                                         RateCase{&kClient, "25", 0, 400},
                                         RateCase{&kClient, "30000/1001", 0, 400},
                                         RateCase{&kClient, "60000/1001", 0, 400}),
                         NamedBy("{rate}"));
// Without B frames the copy's first sample is the key frame before the cut, the track's first,
// and the picture that the edit begins inside is not: the frames still end with the edit, the
// last picture shown once.
INSTANTIATE_TEST_SUITE_P(WithoutBFrames, CutInsideAPicture,
                         testing::Values(RateCase{&kClientWithoutBFrames, "25", 0, 400},
                                         RateCase{&kClientWithoutBFrames, "30000/1001", 0, 400}),
                         NamedBy("{rate}"));

// A few pictures of H.264 coded with one B frame at most: x264 writes two pictures as I and P, both
// shown a frame after their decode times, and an edit that starts a frame into the media, or, with
// `-use_editlist 0`, no edit. ffprobe counts every picture at its rate, and each frame is ffmpeg's
// picture of its index; the last of two lasts a frame, not two.
const Road kClientOneBFrame{
    "H264_OneB", kNumbered + "-c:v libx264 -bf 1 -pix_fmt yuv420p", "-pix_fmt yuv420p", "", {}};
const Road kClientOneBFrameNoEdit{"H264_OneB_NoEdit",
                                  kNumbered + "-c:v libx264 -bf 1 -pix_fmt yuv420p -use_editlist 0",
                                  "-pix_fmt yuv420p",
                                  "",
                                  {}};

class FewReorderedPictures : public RecordedRates
{};

TEST_P(FewReorderedPictures, AreEachAFrameAtFfprobesRate)
{
    const RateCase& test = GetParam();
    MakeCaseMovie(mMovie, test.timeScale);
    ASSERT_EQ(ProbeStreams(mMovie, "nb_frames").at(0), std::to_string(test.frames));
    const auto [numerator, denominator] = Terms(ProbeStreams(mMovie, "r_frame_rate").at(0));
    ExpectPicturesAtRate(test.frames, numerator, denominator);
}

std::vector<RateCase> FewReorderedCases()
{
    std::vector<RateCase> cases;
    for (const Road* road : {&kClientOneBFrame, &kClientOneBFrameNoEdit}) {
        for (const char* rate : {"24000/1001", "25", "30", "60000/1001"}) {
            for (const uint32_t timeScale : {600u, 48000u, 90000u}) {
                for (const int frames : {2, 4})
                    cases.push_back({road, rate, timeScale, frames});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, FewReorderedPictures, testing::ValuesIn(FewReorderedCases()),
                         NamedBy("{road}_{rate}_At{timeScale}_{frames}"));

// Two pictures both shown a time after their decode times, half a frame to a frame and a half, and
// an edit from the first: whatever the codec, each is a frame at ffprobe's rate, as ffmpeg shows
// it.
const Road kClientMpeg4{
    "Mpeg4", kNumbered + "-c:v mpeg4 -q:v 3 -pix_fmt yuv420p", "-pix_fmt yuv420p", "", {}};

class OffsetPictures : public RecordedRates
{};

TEST_P(OffsetPictures, AreEachAFrameAtFfprobesRate)
{
    const RateCase& test = GetParam();
    const std::filesystem::path made = mFolder / "made.mov";
    MakeCaseMovie(made, test.timeScale);
    TestMovie movie = LoadMovie(made);
    TestTrack& track = movie.tracks.at(0);
    ASSERT_EQ(track.samples.size(), size_t(test.frames));
    ASSERT_EQ(track.edits.size(), 1u);
    for (const int halves : {1, 2, 3}) {
        const auto offset = int32_t(track.samples[0].duration * uint32_t(halves) / 2);
        SCOPED_TRACE(fmt::format("shown {} units late", offset));
        for (TestSample& sample : track.samples)
            sample.compositionOffset = offset;
        track.edits[0].mediaTime = offset;
        WriteMovie(mMovie, movie);
        ASSERT_EQ(ProbeStreams(mMovie, "nb_frames").at(0), std::to_string(test.frames));
        const auto [numerator, denominator] = Terms(ProbeStreams(mMovie, "r_frame_rate").at(0));
        ExpectPicturesAtRate(test.frames, numerator, denominator);
    }
}

INSTANTIATE_TEST_SUITE_P(, OffsetPictures,
                         testing::Values(RateCase{&kClientWithoutBFrames, "24000/1001", 24000, 2},
                                         RateCase{&kClientWithoutBFrames, "30", 600, 2},
                                         RateCase{&kClientMpeg4, "25", 90000, 2},
                                         RateCase{&kClientMpeg4, "60000/1001", 60000, 3}),
                         NamedBy("{road}_{rate}_At{timeScale}_{frames}"));

// A track whose first half was recorded at five sixths of the rate, which no edit shows, and
// whose later pictures two edits show with a gap: frames are at the rate of the pictures shown,
// as ffprobe times them, and each is ffmpeg's picture of its index.
class RateOfTheShownPictures : public RecordedRates
{};

TEST_P(RateOfTheShownPictures, LeavesOutWhatNoEditShows)
{
    const auto [test, made, numerator, denominator] = MakeCase();
    TestMovie movie = LoadMovie(made);
    TestTrack& track = movie.tracks.at(0);
    std::vector<TestSample>& samples = track.samples;
    const size_t half = samples.size() / 2;
    for (size_t at = 0; at < half; ++at) {
        ASSERT_EQ(samples[at].duration % 5, 0u);
        ASSERT_EQ(samples[at].compositionOffset % 5, 0);
        samples[at].duration = samples[at].duration / 5 * 6;
        samples[at].compositionOffset = samples[at].compositionOffset / 5 * 6;
    }
    const auto [shown, end] = SortedShownTimes(samples);
    track.edits = {EditOver(movie, track, shown.at(half + 10), shown.at(half + 30)),
                   EditOver(movie, track, shown.at(half + 35), end)};
    WriteMovie(mMovie, movie);

    // ffprobe shows every picture that the edits show a frame of the made rate after the last,
    // or as near as the edits' time scale can put the second edit.
    const int pictures = int(FrameChecksums(mMovie, "-fps_mode passthrough").size());
    std::istringstream lines(
        ToolOutput({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                    "frame=best_effort_timestamp_time", "-of", "csv=p=0", mMovie}));
    std::vector<double> times;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty())
            times.push_back(std::stod(line));
    }
    ASSERT_EQ(times.size(), size_t(pictures));
    for (size_t at = 1; at < times.size(); ++at) {
        EXPECT_NEAR(times[at] - times[at - 1], double(denominator) / double(numerator),
                    1.0 / movie.timeScale)
            << "picture " << at;
    }
    ExpectFramesAtRate(pictures, numerator, denominator);
    ExpectFramesOf(DecodeVideo(mMovie, fmt::format("-fps_mode passthrough {}", test.road->decoded)),
                   pictures);
}

INSTANTIATE_TEST_SUITE_P(, RateOfTheShownPictures,
                         testing::Values(RateCase{&kClient, "30", 600, 120},
                                         RateCase{&kClient, "25", 1000, 120},
                                         RateCase{&kClient, "60", 90000, 120}),
                         NamedBy("{rate}_At{timeScale}"));

// An edit that runs nine tenths of a frame past the media's last picture: the reordered H.264 of
// the movie client counts the frames as the native road counts the same edit over ProRes, and as
// ffmpeg shows them, and each frame is ffmpeg's picture of its index.
TEST(EditPastTheMedia, CountsAsOnTheNativeRoad)
{
    const ScratchFolder folder;
    const std::filesystem::path made = folder / "made.mov";
    const std::filesystem::path edited = folder / "edited.mov";
    for (const auto& [road, format] : {std::pair{&kClient, ""}, {&kNative, "v210"}}) {
        SCOPED_TRACE(road->name);
        MakeMovie(made, {.width = 34, .height = 18, .frames = 100, .rate = "24000/1001"},
                  road->codec);
        TestMovie movie = LoadMovie(made);
        TestTrack& track = movie.tracks.at(0);
        ASSERT_EQ(track.edits.size(), 1u);
        // Nine tenths of a frame in the movie's time scale.
        track.edits[0].duration += uint32_t(movie.timeScale * 9 * 1001 / (10 * 24000));
        WriteMovie(edited, movie);
        const std::string expected =
            DecodeVideo(edited, fmt::format("-fps_mode passthrough {}", road->decoded));
        const size_t pictures = FrameChecksums(edited, "-fps_mode passthrough").size();
        ASSERT_EQ(pictures, 100u);
        std::vector<std::string> arguments(road->options.begin(), road->options.end());
        arguments.insert(arguments.begin(), (BinFolder() / "solvane").string());
        arguments.insert(arguments.end(), {"info", edited.string()});
        const auto info = nlohmann::json::parse(ToolOutput(arguments));
        EXPECT_EQ(info.at("video").at("frames").get<size_t>(), pictures);
        arguments.pop_back();
        arguments.back() = "frames";
        arguments.insert(arguments.end(), {edited.string(), "-o", "-"});
        if (*format)
            arguments.insert(arguments.end(), {"--format", format});
        const ToolResult result = RunTool(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(result.out == expected);
    }
}

// Long-GOP MPEG-2 at a time scale that cannot hold its rate, and the copy of a trim, re-timed onto
// its frames, whichever road serves each. The copy is a trim all the same, and holds exactly
// ffmpeg's pictures of the range.
// Times a unit off the frames of a time scale that states the rate are no rounding: the native
// reader, which finds frames by their rank, leaves such long-GOP MPEG-2 to the movie client.
TEST(LongGopJitter, OfAUnitWhereTheTimeScaleStatesTheRateGoesToTheMovieClient)
{
    const ScratchFolder folder;
    const std::filesystem::path made = folder / "made.mov";
    const std::filesystem::path movie = folder / "movie.mov";
    constexpr int kPictures = 40;
    for (const auto& [rate, timeScale] :
         {std::pair{"30000/1001", 90000u}, {"30000/1001", 2997u}, {"25", 1000u}}) {
        SCOPED_TRACE(fmt::format("{} at {}", rate, timeScale));
        const auto [numerator, denominator] = Terms(rate);
        const std::string codec = fmt::format("-c:v mpeg2video -q:v 3 -g 12 -bf 2 -pix_fmt yuv422p "
                                              "-tag:v xd5d -video_track_timescale {}",
                                              timeScale);
        MakeMovie(made, {.width = 34, .height = 18, .frames = kPictures, .rate = rate},
                  kNumbered + codec);
        // Every fifth picture shown a unit late.
        Ffmpeg({"-i", made},
               fmt::format("-c copy -bsf:v setts=pts=PTS+if(eq(mod(N\\,5)\\,2)\\,1\\,0) "
                           "-video_track_timescale {}",
                           timeScale),
               {movie});
        ASSERT_NO_FATAL_FAILURE(ExpectJitterInTheFile(movie, timeScale, {numerator, denominator},
                                                      0.5 * denominator / numerator / timeScale));
        const nlohmann::json video = VideoOf(movie, {});
        EXPECT_NE(video.at("codec"), "MPEG");
        EXPECT_EQ(video.at("frames").get<int>(), kPictures);
    }
}

TEST(LongGopTrim, ACopyThatTheOtherRoadReadsHoldsTheRange)
{
    const ScratchFolder folder;
    const std::filesystem::path movie = folder / "movie.mov";
    const std::filesystem::path trimmed = folder / "trimmed.mov";
    constexpr int kPictures = 60;
    for (const auto& [layout, gop, rate, timeScale] :
         {std::tuple{"yuv422p", 12, "30000/1001", 600u},
          {"yuv422p", 1, "30000/1001", 600u},
          {"yuv422p", 15, "24000/1001", 1000u},
          {"yuv422p", 12, "60000/1001", 90000u},
          {"yuv420p", 12, "24000/1001", 600u}}) {
        SCOPED_TRACE(fmt::format("{} GOP {} at {} at {}", layout, gop, rate, timeScale));
        MakeMovie(movie, {.width = 50, .height = 34, .frames = kPictures, .rate = rate},
                  fmt::format("{}-c:v mpeg2video -q:v 3 -g {} -bf {} -pix_fmt {} "
                              "-video_track_timescale {}",
                              kNumbered, gop, gop > 1 ? 2 : 0, layout, timeScale));
        const std::vector<std::string> shown = FrameChecksums(movie, "-fps_mode passthrough");
        ASSERT_TRUE(AreDistinct(shown));
        ASSERT_EQ(shown.size(), size_t(kPictures));
        const nlohmann::json source = VideoOf(movie, {});
        ASSERT_EQ(source.at("frames").get<int>(), kPictures);
        const auto [numerator, denominator] = Terms(rate);
        EXPECT_EQ(source.at("rate").at(0).get<int64_t>() * denominator,
                  numerator * source.at("rate").at(1).get<int64_t>())
            << source.at("rate");
        for (const auto& [start, count] : {std::pair{0, 5}, {7, 11}, {kPictures - 4, 4}}) {
            SCOPED_TRACE(fmt::format("{} frames from {}", count, start));
            std::filesystem::remove(trimmed);
            const ToolResult result = RunTrim(movie, start, count, trimmed);
            ASSERT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(
                FrameChecksums(trimmed, "-fps_mode passthrough"),
                std::vector<std::string>(shown.begin() + start, shown.begin() + start + count));
            const nlohmann::json copy = VideoOf(trimmed, {});
            EXPECT_EQ(copy.at("frames").get<int>(), count);
            EXPECT_EQ(copy.at("rate").at(0).get<int64_t>() * denominator,
                      numerator * copy.at("rate").at(1).get<int64_t>())
                << copy.at("rate");
        }
    }
}

} // namespace

// A slideshow: pictures on their frames' times to the nearest unit, each held for a few frames, as
// a remux writes stills at a rate (setts): four to six frames; a cadence of 4, 5, 6 frames of 50
// or 60, or of 10 pictures a second on the frames of 48 or 23.976, that lies within a fifth of a
// frame of those of 10 or 12; three frames of 23.976 or 29.97, whose times the time scale rounds.
// None lasts less than two frames, yet they lie on no fixed fractions of the frames of a lower
// rate: the track is at the rate that ffprobe reads, spans the frames of its duration, and each
// frame is the picture that ffmpeg's fps filter shows for it.
class Slideshow : public RecordedRates
{};

TEST_P(Slideshow, KeepsTheRecordedRate)
{
    const auto [test, made, numerator, denominator] = MakeCase();
    const std::string frame = fmt::format("{}*{}/{}", test.timeScale, denominator, numerator);
    Ffmpeg({"-i", made}, fmt::format("-c copy -video_track_timescale {}", test.timeScale),
           {"-bsf:v",
            fmt::format("setts=ts=round(({})*{}):duration=round({})", test.stills, frame, frame),
            mMovie});
    // Each still's time is its frame's to the nearest unit, and so is the end's.
    const int64_t units = std::stoll(ProbeStreams(mMovie, "duration_ts").at(0)) * numerator;
    const int64_t perFrame = int64_t(test.timeScale) * denominator;
    const int frames = int((2 * units + perFrame) / (2 * perFrame));
    const auto [probedNumerator, probedDenominator] =
        Terms(ProbeStreams(mMovie, "r_frame_rate").at(0));
    ASSERT_EQ(probedNumerator * denominator, numerator * probedDenominator);
    ExpectFramesAtRate(frames, numerator, denominator);
    const std::string sampled =
        DecodeVideo(mMovie, fmt::format("-vf fps={}:round=near {}", test.rate, test.road->decoded));
    ExpectFramesOf(sampled.substr(0, sampled.size() / size_t(frames) * size_t(frames)), frames);
}

std::vector<RateCase> SlideshowCases()
{
    struct Stills
    {
        const char* rate;
        uint32_t timeScale;
        int count;
        const char* stills;
    };
    const char* const kCadence = "5*N-gt(mod(N\\,3)\\,0)";
    const char* const kTenOn48 = "floor(N*24/5)";
    const char* const kTenOn24 = "floor(N*12/5)";
    const Stills stills[] = {
        {"24", 600, 60, RateCase{}.stills},   {"24000/1001", 24000, 60, RateCase{}.stills},
        {"50", 90000, 120, kCadence},         {"50", 2997, 120, kCadence},
        {"50", 24000, 120, kCadence},         {"60", 90000, 120, kCadence},
        {"60", 2997, 120, kCadence},          {"48", 90000, 120, kTenOn48},
        {"48", 24000, 120, kTenOn48},         {"24000/1001", 24000, 120, kTenOn24},
        {"24000/1001", 90000, 120, kTenOn24}, {"24000/1001", 90000, 60, "3*N"},
        {"24000/1001", 30000, 60, "3*N"},     {"30000/1001", 1000, 60, "3*N"},
    };
    std::vector<RateCase> cases;
    for (const Road* road : {&kNative, &kClientWithoutBFrames}) {
        for (const Stills& still : stills) {
            RateCase test{road, still.rate, still.timeScale, still.count};
            test.stills = still.stills;
            cases.push_back(test);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, Slideshow, testing::ValuesIn(SlideshowCases()),
                         NamedBy("{road}_{rate}_At{timeScale}_{frames}"));

// A clock that halves its rate after 40 pictures, each later one held for two frames, and moves
// every picture by three tenths or a third of a frame either way in turn (setts), over 240
// pictures, where only a sixth cover a frame alone: the times lie on the frames of ten or three
// times the rate (ffprobe reads none it was made at), yet the track is at that rate, as many frames
// as ffmpeg's fps filter gives at it, each the picture that the filter shows for it; a multiple's
// frames would show a new picture once in ten or twenty. The last picture lasts a frame. Where
// the first picture is moved too, to before the start, the edit cuts into it and the demuxer hides
// it: ffmpeg's fps filter still shows the last picture for the frames that it lasts (439 of 25).
class ClockInSections : public RecordedRates
{};

TEST_P(ClockInSections, KeepsTheRecordedRate)
{
    const auto [test, made, numerator, denominator] = MakeCase();
    const std::string frame = fmt::format("{}*{}/{}", test.timeScale, denominator, numerator);
    // With Retime::Jitter the first picture moves too, to before the track's start: the edit
    // begins inside it, and the demuxer hides it.
    const bool isFirstMoved = test.retime == Retime::Jitter;
    const std::string moved =
        isFirstMoved ? fmt::format("(mod(N*7\\,3)-1)*{}/100", test.jitterPercent)
                     : fmt::format("if(N\\,(mod(N*7\\,3)-1)*{}/100\\,0)", test.jitterPercent);
    Ffmpeg({"-i", made}, fmt::format("-c copy -video_track_timescale {}", test.timeScale),
           {"-bsf:v",
            fmt::format("setts=ts=round((if(lt(N\\,40)\\,N\\,2*N-40)+{})*{}){}", moved, frame,
                        isFirstMoved ? "" : fmt::format(":duration=round({})", frame)),
            mMovie});
    // The last picture lasts a frame; after the first moved, the two that the writer gives it, as
    // the demuxer counts the edit's length from the first picture that it shows.
    const int frames = 2 * test.frames - 40 - 1;
    const int shown = test.frames - (isFirstMoved ? 1 : 0);
    const std::string pictures = DecodeVideo(mMovie, test.road->decoded);
    ASSERT_EQ(pictures.size() % size_t(shown), 0u);
    const size_t size = pictures.size() / size_t(shown);
    const std::string sampled =
        DecodeVideo(mMovie, fmt::format("-vf fps={}:round=near {}", test.rate, test.road->decoded));
    ASSERT_EQ(sampled.size(), size_t(frames) * size);
    ExpectFramesAtRate(frames, numerator, denominator);
    ExpectFramesOf(sampled, frames);
}

INSTANTIATE_TEST_SUITE_P(
    , ClockInSections,
    testing::Values(RateCase{&kClientWithoutBFrames, "24000/1001", 24000, 240, Retime::None, 0, 30},
                    RateCase{&kNative, "24000/1001", 90000, 240, Retime::None, 0, 30},
                    RateCase{&kNative, "30000/1001", 1000, 240, Retime::None, 0, 33},
                    RateCase{&kClientWithoutBFrames, "25", 600, 240, Retime::None, 0, 30},
                    RateCase{&kClientWithoutBFrames, "25", 90000, 240, Retime::Jitter, 0, 30},
                    RateCase{&kNative, "60", 600, 240, Retime::None, 0, 40}),
    NamedBy("{road}_{rate}_At{timeScale}_{frames}_{percent}Percent{retime}"));

// Stills in holds that differ: 3 and 5 frames in turn (0, 3, 8, 11, ...), and 2 to 8 (6, 8, 5, 2,
// 4, ...). They scatter about the frames of the rate of their mean hold (25/4 for 3 and 5 frames of
// 25, 15 for those of 24), and over a few of them the first samples give a still's own duration
// (24/5): ffprobe reads the rate that they were made at, and so must the track.
std::vector<RateCase> DifferingHoldsCases()
{
    const char* const kThreeFive = "4*N-mod(N\\,2)";
    const char* const kTwoToEight = "5*N+mod(N*N\\,5)";
    const struct
    {
        const char* rate;
        uint32_t timeScale;
        int count;
        const char* stills;
    } stills[] = {
        {"25", 600, 24, kThreeFive},
        {"24", 600, 12, kThreeFive},
        {"24", 600, 60, kThreeFive},
        {"24", 600, 200, kThreeFive},
        {"30000/1001", 90000, 40, kThreeFive},
        {"60", 90000, 30, kThreeFive},
        {"30", 1000, 40, kTwoToEight},
        {"24000/1001", 600, 60, kTwoToEight},
        {"25", 2997, 10, kTwoToEight},
        {"25", 24000, 400, kTwoToEight},
        {"50", 1000, 40, kTwoToEight},
        {"60", 90000, 24, kTwoToEight},
        // As few as eight read so too (3 and 5 frames of 24 at 1000 read 1000/208 once).
        {"24", 1000, 8, kThreeFive},
        {"25", 2997, 8, kTwoToEight},
        {"30000/1001", 90000, 7, kThreeFive},
        // And as few as four, where the time scale is fine.
        {"24", 24000, 5, kThreeFive},
        {"60", 90000, 4, kTwoToEight},
        // Moved by a writer's clock, a unit or two either way but the first (a frame of 25 is
        // 3600 units at 90000, one of 23.976 1001 at 24000, one of 29.97 100 at 2997, one of 30
        // 512 at 15360): ffprobe reads the rate that they were made at, where the rules of a
        // clock's jitter read a rate of their mean hold (25/4, 15/2) or a still's own (6).
        {"25", 90000, 60, "4*N-mod(N\\,2)+if(N\\,mod(N*7\\,3)-1\\,0)/3600"},
        {"25", 90000, 61, "4*N-mod(N\\,2)+if(N\\,mod(N*7\\,3)-1\\,0)*2/3600"},
        {"24000/1001", 24000, 40, "4*N-mod(N\\,2)+if(N\\,mod(N*7\\,3)-1\\,0)/1001"},
        {"30000/1001", 2997, 24, "4*N-mod(N\\,2)+if(N\\,mod(N*7\\,3)-1\\,0)*2/100"},
        {"30", 15360, 24, "4*N-mod(N\\,2)+if(N\\,mod(N*7\\,3)-1\\,0)*2/512"},
    };
    std::vector<RateCase> cases;
    for (const Road* road : {&kNative, &kClientWithoutBFrames}) {
        for (const auto& still : stills) {
            RateCase test{road, still.rate, still.timeScale, still.count};
            test.stills = still.stills;
            cases.push_back(test);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(DifferingHolds, Slideshow, testing::ValuesIn(DifferingHoldsCases()),
                         NamedBy("{road}_{rate}_At{timeScale}_{frames}"));
