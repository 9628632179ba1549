// H.264 and ProRes at a time scale too coarse to state its pictures' rate, whose muxer rounds
// their times to one or two units (24 a second at 30, 30 at 45, 25 at 48): each frame shows its
// own picture, as ffmpeg decodes them, in any order of asking; the frames are as many as ffprobe
// counts, at the rate they were made at, and a trim holds ffmpeg's pictures of its range or is
// refused. ffprobe's r_frame_rate is no help there: it reads the time scale's unit (30 for 24 at
// 30, 90 for 30 at 45), at which the pictures would last a third less than their sound.
#include "platform/client/LobrinClient.h"
#include "platform/client/Trim.h"
#include "tests/platform/client/ServerFrames.h"
#include "tests/support/Scratch.h"
#include "tests/support/ScratchTest.h"
#include "tests/support_movies/Ffmpeg.h"

#include <deque>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <numeric>

namespace Testing {
namespace {

using std::filesystem::path;

constexpr int kPictures = 40;
constexpr std::string_view kPassthrough = "-fps_mode passthrough";

/// ProRes in place of H.264.
constexpr int kProRes = -1;

struct CoarseCase
{
    const char* name;
    const char* rate;
    int timeScale;
    /// B frames of H.264, or kProRes.
    int bFrames;
    /// The rate read, in lowest terms, where it is not `rate`: so few pictures of an NTSC rate
    /// lie on the frames of its whole twin too, rounded alike, and read at it (and see kCutCases).
    const char* shown = nullptr;
    /// The pictures made.
    int pictures = kPictures;
};

/// A time scale from just above the rate to twice it, at two or three units a frame, and at or
/// below it, with and without pictures decoded out of order; 30 at 30, 24 at 48 and 60 at 100
/// state their rates, and keep them.
const CoarseCase kCases[] = {
    {"Film24At30", "24", 30, 2},
    {"Film24At30WithoutBFrames", "24", 30, 0},
    {"Film24At25", "24", 25, 2},
    {"Film24At40", "24", 40, 2},
    {"Film24At48", "24", 48, 2},
    {"Film24At50", "24", 50, 2},
    {"Film24At60ProRes", "24", 60, kProRes},
    {"Pal25At30", "25", 30, 2},
    {"Pal25At30WithoutBFrames", "25", 30, 0},
    {"Pal25At40", "25", 40, 2},
    {"Pal25At48", "25", 48, 2},
    {"Pal25At48ProRes", "25", 48, kProRes},
    {"Ntsc23976At30", "24000/1001", 30, 2, "24/1"},
    {"Ntsc30At30", "30", 30, 2},
    {"Ntsc30At45", "30", 45, 2},
    {"Ntsc30At45WithoutBFrames", "30", 45, 0},
    {"Ntsc30At45ProRes", "30", 45, kProRes},
    {"Ntsc30At48", "30", 48, 2},
    {"Ntsc30At75", "30", 75, 2},
    {"Ntsc29970At50", "30000/1001", 50, 2, "30/1"},
    {"Pal50At60", "50", 60, 2},
    {"Pal50At75", "50", 75, 2},
    {"Pal50At90ProRes", "50", 90, kProRes},
    {"Fast60At75", "60", 75, 0},
    {"Fast60At90", "60", 90, 2},
    {"Fast60At90ProRes", "60", 90, kProRes},
    {"Fast5994At90", "60000/1001", 90, 2, "60/1"},
    {"Fast60At100", "60", 100, 2},
    {"Fast60At120", "60", 120, 2},
};

std::string Codec(const CoarseCase& c)
{
    return c.bFrames == kProRes
               ? "-c:v prores_ks -profile:v 0 -pix_fmt yuv422p10"
               : fmt::format("-c:v libx264 -bf {} -g 12 -pix_fmt yuv420p", c.bFrames);
}

/// The rate read, in lowest terms.
std::string ShownRate(const CoarseCase& c)
{
    if (c.shown != nullptr)
        return c.shown;
    const std::string rate = c.rate;
    return rate.find('/') == std::string::npos ? rate + "/1" : rate;
}

/// The pixel format that ffmpeg decodes the case's pictures to.
std::string Decoded(const CoarseCase& c)
{
    return fmt::format("{} -pix_fmt {}", kPassthrough,
                       c.bFrames == kProRes ? "yuv422p10le" : "yuv420p");
}

path MakeCoarse(const path& movie, const CoarseCase& c)
{
    const Clip clip{
        .width = 64, .height = 48, .frames = c.pictures, .rate = c.rate, .numbered = true};
    return MakeMovie(movie, clip,
                     fmt::format("{} -video_track_timescale {}", Codec(c), c.timeScale));
}

class CoarseTimeScales : public ScratchTest<CoarseCase>
{};

/// Trims `movie` into `trimmed` at the rate of `facts`, `count` frames from `start` for each pair
/// of `ranges` that lies within its `frames`: each copy holds ffmpeg's pictures of its range or is
/// refused, and at least one is made.
void ExpectTrimsHoldOrAreRefused(const path& movie, const path& trimmed,
                                 const LobrinProtocol::MovieFacts& facts,
                                 const std::vector<std::string>& frames,
                                 const std::vector<std::pair<int, int>>& ranges)
{
    int made = 0;
    for (const auto& [start, count] : ranges) {
        if (start < 0 || start + count > int(frames.size()))
            continue;
        SCOPED_TRACE(fmt::format("{} frames from {}", count, start));
        std::filesystem::remove(trimmed);
        made += ExpectTrimHoldsOrIsRefused(
            movie, trimmed, start, count,
            {uint32_t(facts.rateNumerator), uint32_t(facts.rateDenominator)},
            std::vector<std::string>(frames.begin() + start, frames.begin() + start + count),
            kPassthrough);
    }
    EXPECT_GT(made, 0) << "every trim refused";
}

TEST_P(CoarseTimeScales, EachFrameShowsItsOwnPictureAtFfprobesCountAndTheRateMade)
{
    const path movie = MakeCoarse(mFolder / "movie.mov", GetParam());
    const std::string expected = DecodeVideo(movie, Decoded(GetParam()));
    const int pictures = GetParam().pictures;
    ASSERT_EQ(expected.size() % size_t(pictures), 0u);
    const std::vector<std::string> frames = FrameChecksums(movie, kPassthrough);
    ASSERT_EQ(frames.size(), size_t(pictures));
    ASSERT_TRUE(AreDistinct(frames));
    ExpectProbedCountAndRate(movie, ShownRate(GetParam()));
    ExpectEveryOrderGives(movie, expected, pictures);
}

TEST_P(CoarseTimeScales, ATrimHoldsFfmpegsPicturesOfItsRangeOrIsRefused)
{
    const path movie = MakeCoarse(mFolder / "movie.mov", GetParam());
    const std::vector<std::string> frames = FrameChecksums(movie, kPassthrough);
    ASSERT_EQ(frames.size(), size_t(GetParam().pictures));
    const LobrinProtocol::MovieFacts facts = ExpectProbedCountAndRate(movie, ShownRate(GetParam()));
    // From the first picture, from B frames and P frames, across a key frame, to the last.
    std::vector<std::pair<int, int>> ranges;
    for (const int start : {0, 1, 2, 3, 5, 10, 11, 13, 30}) {
        for (const int count : {1, 2, 5, 10})
            ranges.emplace_back(start, count);
    }
    ExpectTrimsHoldOrAreRefused(movie, mFolder / "trimmed.mov", facts, frames, ranges);
}

// An edit that shows the pictures from half a second on, as ffmpeg copies a cut: their times,
// from the first shown, lie up to a unit off the frames, each rounded by up to half of one.
using CoarseTimeScalesAfterAnEdit = CoarseTimeScales;

TEST_P(CoarseTimeScalesAfterAnEdit, EachFrameShowsItsOwnPictureAsFfmpegDecodesThem)
{
    const path made = MakeCoarse(mFolder / "movie.mov", GetParam());
    const path movie = mFolder / "cut.mov";
    Ffmpeg({"-ss", "0.5", "-i", made.string()},
           fmt::format("-c copy -video_track_timescale {}", GetParam().timeScale),
           {movie.string()});
    const std::string expected = DecodeVideo(movie, Decoded(GetParam()));
    const std::vector<std::string> frames = FrameChecksums(movie, kPassthrough);
    ASSERT_TRUE(AreDistinct(frames));
    const int pictures = int(frames.size());
    ASSERT_GT(pictures, kPictures / 2);
    LobrinProtocol::MovieFacts facts;
    ASSERT_EQ(LobrinClient::ServerConnection().Open(movie, facts), LobrinProtocol::Status::Ok);
    EXPECT_EQ(facts.frameCount, uint32_t(pictures));
    const int32_t common = std::gcd(facts.rateNumerator, facts.rateDenominator);
    ASSERT_GT(common, 0);
    EXPECT_EQ(fmt::format("{}/{}", facts.rateNumerator / common, facts.rateDenominator / common),
              ShownRate(GetParam()));
    ExpectEveryOrderGives(movie, expected, pictures);
}

/// Where the cut leaves a single picture of two units (24 at 25), it may be a frame held; those
/// that leave several. Where the times shown lie up to a unit off the frames counted from the
/// first one, more than their rounding allows from it, they still lie less than a unit apart
/// from the frames of the rate made from some time: 25 a second is read at 25, not at the unit's
/// rate that ffprobe's r_frame_rate gives, each picture a frame.
const CoarseCase kCutCases[] = {
    {"Film24At30", "24", 30, 2},
    {"Pal25At30", "25", 30, 2},
    {"Pal25At30WithoutBFrames", "25", 30, 0},
    {"Ntsc23976At30", "24000/1001", 30, 2, "24/1"},
    {"Ntsc30At30", "30", 30, 2},
    {"Ntsc30At45", "30", 45, 2},
    {"Pal25At48", "25", 48, 2},
    {"Film24At50", "24", 50, 2},
    {"Ntsc30At100", "30", 100, 2},
};

/// Pictures 5 to 8 left out at a time scale that states the rate, a unit to each frame: picture 4
/// is held for frames 4 to 8, as a camera's dropped frames leave it, however near the pictures
/// lie to the frames of another rate (1, 1, 1, 1, 5 units).
const CoarseCase kHeldCases[] = {
    {"Pal25At25", "25", 25, 2},  {"Pal25At25WithoutBFrames", "25", 25, 0},
    {"Ntsc30At30", "30", 30, 2}, {"Ntsc30At30WithoutBFrames", "30", 30, 0},
    {"Film24At24", "24", 24, 2}, {"Film24At24WithoutBFrames", "24", 24, 0},
    {"Fast60At60", "60", 60, 2}, {"Fast60At60WithoutBFrames", "60", 60, 0},
};

using HeldPictureAtItsRate = CoarseTimeScales;

TEST_P(HeldPictureAtItsRate, IsShownForEachFrameItCoversAndTrimsWithinItHoldFfmpegsPictures)
{
    const CoarseCase& c = GetParam();
    const Clip clip{.width = 64, .height = 48, .frames = kPictures, .rate = c.rate};
    const path movie = MakeMovie(
        mFolder / "movie.mov", clip,
        fmt::format("-vf select=not(between(n\\,5\\,8)) -fps_mode vfr -c:v libx264 -bf {} "
                    "-g 12 -pix_fmt yuv420p -video_track_timescale {}",
                    c.bFrames, c.timeScale));
    ASSERT_EQ(FrameChecksums(movie, kPassthrough).size(), size_t(kPictures - 4));
    // ffmpeg's frames at the rate, each showing the latest picture begun by its time; its filter
    // runs on past the source's last picture, so only the first of them count there.
    const std::string atTheRate = fmt::format("-vf fps={}:round=up", c.rate);
    const std::string ofTheSource = fmt::format("{} -frames:v {}", atTheRate, kPictures);
    const std::vector<std::string> frames = FrameChecksums(movie, ofTheSource);
    ASSERT_EQ(frames.size(), size_t(kPictures));
    LobrinProtocol::MovieFacts facts;
    ASSERT_EQ(LobrinClient::ServerConnection().Open(movie, facts), LobrinProtocol::Status::Ok);
    EXPECT_EQ(facts.frameCount, uint32_t(kPictures));
    const int32_t common = std::gcd(facts.rateNumerator, facts.rateDenominator);
    ASSERT_GT(common, 0);
    EXPECT_EQ(fmt::format("{}/{}", facts.rateNumerator / common, facts.rateDenominator / common),
              ProbeStreams(movie, "r_frame_rate").at(0));
    ExpectEveryOrderGives(
        movie, DecodeVideo(movie, fmt::format("{} -pix_fmt yuv420p", ofTheSource)), kPictures);
    const path trimmed = mFolder / "trimmed.mov";
    // From the hold's first frame, from within it and from its last, each on past its end, where
    // ffmpeg reads the copy's held picture up to the next one.
    for (const auto& [start, count] : {std::pair{4, 6}, {5, 5}, {6, 4}, {7, 3}, {8, 2}, {8, 5}}) {
        SCOPED_TRACE(fmt::format("{} frames from {}", count, start));
        std::filesystem::remove(trimmed);
        ASSERT_TRUE(ExpectTrimHoldsOrIsRefused(
            movie, trimmed, start, count,
            {uint32_t(facts.rateNumerator), uint32_t(facts.rateDenominator)},
            std::vector<std::string>(frames.begin() + start, frames.begin() + start + count),
            atTheRate))
            << "refused";
        LobrinProtocol::MovieFacts copy;
        ASSERT_EQ(LobrinClient::ServerConnection().Open(trimmed, copy), LobrinProtocol::Status::Ok);
        EXPECT_EQ(copy.frameCount, uint32_t(count));
    }
}

/// The durations in units between the shown times `starts`, in order.
std::vector<int64_t> UnitsBetween(const std::vector<int64_t>& starts)
{
    std::vector<int64_t> units;
    for (size_t at = 1; at < starts.size(); ++at)
        units.push_back(starts[at] - starts[at - 1]);
    return units;
}

/// Whether `units` are a run of the durations of frames of `rate` at `timeScale`, each frame's time
/// rounded to the nearest unit, ties up, as ffmpeg's muxer rounds them.
bool IsRunOf(const std::vector<int64_t>& units, int rate, int timeScale)
{
    const auto startOf = [&](int64_t frame) { return (2 * frame * timeScale + rate) / (2 * rate); };
    std::vector<int64_t> run;
    for (int64_t frame = 0; frame < int64_t(units.size()) + 2 * rate; ++frame)
        run.push_back(startOf(frame + 1) - startOf(frame));
    return !std::ranges::search(run, units).empty();
}

constexpr int kListedWholeRates[] = {24, 25, 30, 48, 50, 60};

/// Pictures fewer than this, as many of one unit as of two, may be pictures of the time scale's
/// own rate, some held for two frames (2, 1, 2, 1 units).
constexpr size_t kFewestPicturesThatTellAHold = 9;

/// Whether the shown times `starts`, but for the last one's end, tell no rate: they are too few or
/// too even to, may be held pictures of the time scale's own rate, or are also a run of the frames
/// of a listed whole rate other than `made`.
bool TellNoRate(const std::vector<int64_t>& starts, int made, int timeScale)
{
    const std::vector<int64_t> units = UnitsBetween(starts);
    if (units.size() < 2 || std::ranges::adjacent_find(units, std::not_equal_to<>()) == units.end())
        return true;
    const auto ones = std::ranges::count(units, 1);
    if (starts.size() < kFewestPicturesThatTellAHold && ones > 0 &&
        ones + std::ranges::count(units, 2) == ptrdiff_t(units.size()) &&
        2 * ones >= ptrdiff_t(units.size()))
        return true;
    return std::ranges::any_of(kListedWholeRates, [&](int other) {
        return other != made && other <= timeScale && IsRunOf(units, other, timeScale);
    });
}

/// The rates that pictures whose times tell no rate may be read at: any listed whole rate whose
/// frames' times they are a run of, or ffprobe's r_frame_rate of the same times, `probed`.
std::vector<std::string> RatesOfTimesThatTellNone(const std::vector<int64_t>& starts, int timeScale,
                                                  const std::string& probed)
{
    std::vector<std::string> rates{probed};
    for (const int rate : kListedWholeRates) {
        if (rate <= timeScale && IsRunOf(UnitsBetween(starts), rate, timeScale))
            rates.push_back(fmt::format("{}/1", rate));
    }
    return rates;
}

class CoarseTracksOfAnyLength : public ScratchTest<CoarseCase>
{};

/// Short tracks of the same kinds, whose trims the longer tables do not reach.
using ShortCoarseTracks = CoarseTracksOfAnyLength;

// Each frame is ffmpeg's picture of that index, as many as ffprobe counts, and the rate is the
// one made wherever the times tell it; where they tell none, one that they are a rounding of, or
// ffprobe's reading of them where no reordering moves it.
TEST_P(CoarseTracksOfAnyLength, EachFrameShowsItsOwnPictureAtFfprobesCountAndTheRateMade)
{
    const CoarseCase& c = GetParam();
    const path movie = MakeCoarse(mFolder / "movie.mov", c);
    const std::string expected = DecodeVideo(movie, Decoded(c));
    const std::vector<std::string> pictures = FrameChecksums(movie, kPassthrough);
    ASSERT_EQ(pictures.size(), size_t(c.pictures));
    ASSERT_TRUE(AreDistinct(pictures));
    std::vector<int64_t> starts = ProbeShownTimes(movie);
    ASSERT_EQ(starts.size(), size_t(c.pictures));
    std::ranges::sort(starts);
    const int made = std::stoi(c.rate);
    LobrinProtocol::MovieFacts facts;
    if (!TellNoRate(starts, made, c.timeScale)) {
        facts = ExpectProbedCountAndRate(movie, ShownRate(c));
    } else {
        // The same pictures made without reordering, whose shown times ffprobe reads alike.
        const CoarseCase inOrder{
            c.name, c.rate, c.timeScale, c.bFrames == kProRes ? kProRes : 0, nullptr, c.pictures};
        const path unordered = MakeCoarse(mFolder / "inorder.mov", inOrder);
        std::vector<int64_t> same = ProbeShownTimes(unordered);
        std::ranges::sort(same);
        ASSERT_EQ(same, starts);
        const std::vector<std::string> rates = RatesOfTimesThatTellNone(
            starts, c.timeScale, ProbeStreams(unordered, "r_frame_rate").at(0));
        ASSERT_EQ(LobrinClient::ServerConnection().Open(movie, facts), LobrinProtocol::Status::Ok);
        EXPECT_EQ(facts.frameCount, uint32_t(c.pictures));
        const int32_t common = std::gcd(facts.rateNumerator, facts.rateDenominator);
        ASSERT_GT(common, 0);
        EXPECT_THAT(rates, testing::Contains(fmt::format("{}/{}", facts.rateNumerator / common,
                                                         facts.rateDenominator / common)));
    }
    ExpectEveryOrderGives(movie, expected, c.pictures);
}

// A trim from the first picture, the second, or the last few, of one or two frames or to the end,
// holds ffmpeg's pictures of its range, or is refused.
TEST_P(ShortCoarseTracks, ATrimHoldsFfmpegsPicturesOfItsRangeOrIsRefused)
{
    const CoarseCase& c = GetParam();
    const path movie = MakeCoarse(mFolder / "movie.mov", c);
    const std::vector<std::string> frames = FrameChecksums(movie, kPassthrough);
    ASSERT_EQ(frames.size(), size_t(c.pictures));
    LobrinProtocol::MovieFacts facts;
    ASSERT_EQ(LobrinClient::ServerConnection().Open(movie, facts), LobrinProtocol::Status::Ok);
    ASSERT_EQ(facts.frameCount, uint32_t(c.pictures));
    std::vector<std::pair<int, int>> ranges;
    for (const int start : {0, 1, c.pictures - 3, c.pictures - 2, c.pictures - 1}) {
        for (const int count : {1, 2, c.pictures - start})
            ranges.emplace_back(start, count);
    }
    ExpectTrimsHoldOrAreRefused(movie, mFolder / "trimmed.mov", facts, frames, ranges);
}

/// Tracks of two pictures to sixty at time scales of two to five units a frame, some of them less
/// than two (24 at 60 and 100, 25 at 40 and 48, 30 at 48 and 75), of H.264 with pictures decoded
/// out of order: so few pictures round the frames of the rate made and those of its NTSC twin
/// alike, and those decoded before the first shown get decode times below zero, which ffmpeg
/// rounds away from zero. Of 24 at 100, a frame of more than four units, also without reordering
/// and ProRes. Of no more than `most` pictures.
std::vector<CoarseCase> LengthCases(int most)
{
    static const struct
    {
        const char* name;
        const char* rate;
        int timeScale;
        bool isInOrderToo;
    } kMade[] = {{"Film24At60", "24", 60, false}, {"Film24At100", "24", 100, true},
                 {"Pal25At40", "25", 40, false},  {"Pal25At48", "25", 48, false},
                 {"Ntsc30At48", "30", 48, false}, {"Ntsc30At75", "30", 75, false}};
    static const struct
    {
        const char* name;
        int bFrames;
    } kCodecs[] = {{"", 2}, {"WithoutBFrames", 0}, {"ProRes", kProRes}};
    static std::deque<std::string> names;
    std::vector<CoarseCase> cases;
    for (const auto& made : kMade) {
        for (const auto& codec : kCodecs) {
            if (codec.bFrames != 2 && !made.isInOrderToo)
                continue;
            for (const int pictures : {2, 3, 4, 5, 6, 7, 8, 10, 13, 20, 30, 60}) {
                if (pictures > most)
                    continue;
                names.push_back(fmt::format("{}{}Of{}", made.name, codec.name, pictures));
                cases.push_back({names.back().c_str(), made.rate, made.timeScale, codec.bFrames,
                                 nullptr, pictures});
            }
        }
    }
    return cases;
}

void PrintTo(const CoarseCase& c, std::ostream* stream)
{
    *stream << c.name;
}

INSTANTIATE_TEST_SUITE_P(, CoarseTimeScales, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CoarseCase>& info) {
                             return std::string(info.param.name);
                         });
INSTANTIATE_TEST_SUITE_P(, CoarseTracksOfAnyLength, testing::ValuesIn(LengthCases(60)),
                         [](const testing::TestParamInfo<CoarseCase>& info) {
                             return std::string(info.param.name);
                         });
INSTANTIATE_TEST_SUITE_P(, ShortCoarseTracks, testing::ValuesIn(LengthCases(13)),
                         [](const testing::TestParamInfo<CoarseCase>& info) {
                             return std::string(info.param.name);
                         });
INSTANTIATE_TEST_SUITE_P(, HeldPictureAtItsRate, testing::ValuesIn(kHeldCases),
                         [](const testing::TestParamInfo<CoarseCase>& info) {
                             return std::string(info.param.name);
                         });
INSTANTIATE_TEST_SUITE_P(, CoarseTimeScalesAfterAnEdit, testing::ValuesIn(kCutCases),
                         [](const testing::TestParamInfo<CoarseCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace Testing
