#include "platform/mediatypes/TrackRate.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <string_view>
#include <tuple>
#include <vector>

using namespace zelmediatypes;

TEST(TrackRate, TheHighestRateWithinATenthOfItsNeighbourAfterTheFirstSampleWins)
{
    const struct
    {
        uint32_t timeScale;
        std::vector<uint32_t> durations;
        uint32_t expectedScale, expectedDuration;
    } cases[] = {
        // 30 frames a second beside 29.97: within a tenth, so the higher wins.
        {30000, {7777, 1001, 1000}, 30000, 1000},
        // 60 lies more than a tenth away from 29.97.
        {30000, {7777, 1001, 500}, 30000, 1001},
        // The first sample, held for three frames or cut short, never counts.
        {30000, {3003, 1001, 1001, 1001}, 30000, 1001},
        {12800, {1, 512, 512}, 12800, 512},
        // Nor a first picture that the writer lengthened to start the track, among three.
        {90000, {4923, 3003, 3003}, 90000, 3003},
        {1000, {62, 40, 40}, 1000, 40},
        // One short sample among regular ones: a tenth from its neighbour, but not 20%.
        {600, {20, 20, 20, 16, 20}, 600, 20},
        // Only the second to the thirteenth sample have a say.
        {600, {20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 19}, 600, 20},
        {600, {20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 19, 20}, 600, 20},
        // A last sample cut short has no say where all others last alike.
        {600, {20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 19}, 600, 20},
        // One sample, or none, gives no rate; nor does a track without a time scale.
        {600, {20}, 0, 0},
        {600, {}, 0, 0},
        {0, {20, 20, 20}, 0, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.durations));
        const TrackRate rate = ChooseTrackRate(test.timeScale, test.durations);
        EXPECT_EQ(rate.timeScale, test.expectedScale);
        EXPECT_EQ(rate.sampleDuration, test.expectedDuration);
    }
}

// A few pictures at a coarse time scale, as ffmpeg writes 5 of them, round the frames of a rate
// and its NTSC twin alike: the one about whose frames they vary less is theirs, as ffprobe's
// r_frame_rate reads them, and 240 a second beside 239.76 (ffprobe lists no such twin). Of two
// samples, the last, which ends wherever the track was cut, tells no rate where it lasts a unit
// or longer than the first; ffprobe reads the first's.
TEST(TrackRate, FewPicturesReadTheRateThatFfprobeReads)
{
    const struct
    {
        uint32_t timeScale;
        std::vector<uint32_t> durations;
        uint32_t numerator, denominator;
    } cases[] = {
        {1000, {42, 41, 42, 42, 42}, 24000, 1001},
        {1000, {33, 34, 33, 33, 33}, 30, 1},
        {1000, {17, 16, 17, 17, 17}, 60000, 1001},
        {1000, {4, 4, 5, 4, 4}, 240, 1},
        {600, {3, 2, 3, 2, 3}, 240, 1},
        {600, {25, 25, 25, 25, 25}, 24, 1},
        // Whose first picture, on the frames of every rate, has no say: 48 at 600 alternates
        // between none and half a unit off its frames, which drifts along with 48000/1001.
        {600, {13, 12, 13, 12, 13, 13}, 48, 1},
        {600, {13, 12, 13, 12, 13, 12, 13, 12, 13, 12, 13, 12, 13, 13}, 48, 1},
        {2997, {62, 63, 62, 62}, 48000, 1001},
        {2997, {62, 63, 62, 63, 62, 62}, 48000, 1001},
        {1000, {33, 34, 33, 33, 34, 33, 33, 34, 33, 33}, 30000, 1001},
        {600, {25, 1}, 24, 1},
        {600, {25, 6000}, 24, 1},
        {24000, {1001, 240000}, 24000, 1001},
        {90000, {3003, 1}, 30000, 1001},
        // A last that lasts a few frames (held, or given the rest of the track) is no frame of
        // the rate, nor is a first that was cut short: ffprobe reads the first's.
        {600, {25, 50}, 24, 1},
        {600, {25, 75}, 24, 1},
        {600, {25, 38}, 24, 1},
        {600, {10, 25}, 60, 1},
        {1000, {42, 125}, 1000, 42},
        // A first picture held for a few frames before a last of one keeps the last's say.
        {600, {100, 25}, 24, 1},
        // As ffmpeg writes four pictures of 30 a second at 48 or 45, or of 20 at 30: 2, 1, 2
        // units lie on the frames of several rates alike (25 and 30 at 48; 24, 25 and 30 at 45),
        // and keep the time scale's own, held pictures and all, whichever made them.
        {48, {2, 1, 2, 2}, 48, 1},
        {45, {2, 1, 2, 2}, 45, 1},
        {30, {2, 1, 2, 2}, 30, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message()
                     << test.timeScale << ": " << testing::PrintToString(test.durations));
        const TrackRate rate = ChooseTrackRate(test.timeScale, test.durations);
        EXPECT_EQ(uint64_t{rate.timeScale} * test.denominator,
                  uint64_t{test.numerator} * rate.sampleDuration)
            << rate.timeScale << "/" << rate.sampleDuration;
    }
}

// Pictures that a time scale coarser than their rate rounded to one or two units, ties up as
// ffmpeg's muxer rounds them, shown from any picture, as an edit that begins at a later one shows
// them: they are at the rate made, whichever place in the pattern of units the edit begins at,
// and 23.976 a second over ten seconds is not taken for 24, whose frames lie a unit apart from
// them somewhere from any start (though half a unit from some start's frames either way).
TEST(TrackRate, PicturesRoundedOntoCoarseUnitsFromAnyPictureAreAtTheRateMade)
{
    for (const auto& [numerator, denominator, timeScale, count] : {std::tuple{25u, 1u, 30u, 60u},
                                                                   {25u, 1u, 48u, 60u},
                                                                   {24u, 1u, 25u, 60u},
                                                                   {24u, 1u, 30u, 60u},
                                                                   {24u, 1u, 48u, 60u},
                                                                   {30u, 1u, 45u, 60u},
                                                                   {60u, 1u, 90u, 60u},
                                                                   {24000u, 1001u, 30u, 230u}}) {
        const auto startOf = [&](uint64_t frame) {
            return (2 * frame * timeScale * denominator + numerator) / (2 * numerator);
        };
        for (uint64_t first = 0; first < 25; ++first) {
            SCOPED_TRACE(testing::Message() << numerator << "/" << denominator << " at "
                                            << timeScale << " from picture " << first);
            std::vector<uint32_t> durations;
            for (uint64_t frame = first; frame < first + count; ++frame)
                durations.push_back(uint32_t(startOf(frame + 1) - startOf(frame)));
            const TrackRate rate = ChooseTrackRate(timeScale, durations);
            EXPECT_EQ(uint64_t{rate.timeScale} * denominator,
                      uint64_t{numerator} * rate.sampleDuration)
                << rate.timeScale << "/" << rate.sampleDuration;
        }
    }
}

// Pictures of a whole rate that a time scale of two to five units a frame rounded, ties up as
// ffmpeg's muxer rounds them, shown from any picture, are at the rate made, not at its NTSC twin,
// whose frames the same units round as well until the two drift a unit apart (24 a second at 50
// is 2, 2, 2, 2, 2, 3 units by turns; 24000/1001's frames lie nearer the ties): a few pictures of
// one length are at the rate that the time scale states. Those of the twin, over long enough for
// its frames to have drifted from the whole rate's, keep it.
TEST(TrackRate, PicturesOfAWholeRateRoundedToTwoOrThreeCoarseUnitsAreNotItsNtscTwin)
{
    const auto unitsOf = [](uint64_t numerator, uint64_t denominator, uint64_t timeScale,
                            uint64_t first, uint64_t count) {
        const auto startOf = [&](uint64_t frame) {
            return (2 * frame * timeScale * denominator + numerator) / (2 * numerator);
        };
        std::vector<uint32_t> durations;
        for (uint64_t frame = first; frame < first + count; ++frame)
            durations.push_back(uint32_t(startOf(frame + 1) - startOf(frame)));
        return durations;
    };
    const struct
    {
        uint32_t rate, timeScale;
    } made[] = {{24, 50},  {24, 60},  {24, 75},  {24, 90},  {30, 75}, {30, 100},
                {48, 100}, {48, 120}, {24, 100}, {48, 200}, {60, 250}};
    for (const auto& [rate, timeScale] : made) {
        for (uint64_t first = 0; first < 25; ++first) {
            for (uint64_t count = 5; count <= 60; ++count) {
                const std::vector<uint32_t> durations = unitsOf(rate, 1, timeScale, first, count);
                if (std::all_of(durations.begin(), durations.end() - 1,
                                [&](uint32_t units) { return units == durations[0]; }))
                    continue;
                SCOPED_TRACE(testing::Message() << rate << " at " << timeScale << ", " << count
                                                << " from picture " << first);
                const TrackRate read = ChooseTrackRate(timeScale, durations);
                EXPECT_EQ(uint64_t{read.timeScale}, uint64_t{rate} * read.sampleDuration)
                    << read.timeScale << "/" << read.sampleDuration;
            }
            const std::vector<uint32_t> twin = unitsOf(rate * 1000, 1001, timeScale, first, 480);
            SCOPED_TRACE(testing::Message()
                         << rate << "000/1001 at " << timeScale << " from " << first);
            const TrackRate read = ChooseTrackRate(timeScale, twin);
            EXPECT_EQ(uint64_t{read.timeScale} * 1001, uint64_t{rate} * 1000 * read.sampleDuration)
                << read.timeScale << "/" << read.sampleDuration;
        }
    }
}

// So are a few pictures, four to eight, mostly of two units, one of them of one (25 a second at
// 48): no frame of twice the unit would show that one, and no hold shortens a picture. Where the
// same units are also a run of another rate at the time scale as ffmpeg rounds it (2, 1, 2 of 25
// and of 30 at 48; of 24, 25 and 30 at 45), they tell neither: they keep the time scale's own rate,
// holds and all, as ffprobe's r_frame_rate reads it, or, where a frame of two units would lose the
// one of one, are at the lower.
TEST(TrackRate, AFewPicturesMostlyOfTwoCoarseUnitsAreAtTheRateMade)
{
    const struct
    {
        uint64_t rate, timeScale;
    } made[] = {{25, 48}, {30, 48}, {24, 45}, {25, 45}, {30, 45}};
    const auto unitsOf = [](uint64_t rate, uint64_t timeScale, uint64_t first, uint64_t count) {
        const auto startOf = [&](uint64_t frame) {
            return (2 * frame * timeScale + rate) / (2 * rate);
        };
        std::vector<uint32_t> durations;
        for (uint64_t frame = first; frame < first + count; ++frame)
            durations.push_back(uint32_t(startOf(frame + 1) - startOf(frame)));
        return durations;
    };
    for (const auto& [rate, timeScale] : made) {
        for (uint64_t first = 0; first < 25; ++first) {
            for (uint64_t count = 4; count <= 8; ++count) {
                const std::vector<uint32_t> durations = unitsOf(rate, timeScale, first, count);
                const auto ones = std::count(durations.begin(), durations.end() - 1, 1u);
                if (ones == 0 || 2 * ones >= ptrdiff_t(count - 1))
                    continue;
                SCOPED_TRACE(testing::Message() << rate << " at " << timeScale << ", " << count
                                                << " from picture " << first);
                uint64_t lowest = rate;
                bool isShared = false;
                for (const auto& other : made) {
                    if (other.timeScale != timeScale || other.rate == rate)
                        continue;
                    const std::vector<uint32_t> run = unitsOf(other.rate, timeScale, 0, 64);
                    if (std::search(run.begin(), run.end(), durations.begin(),
                                    durations.end() - 1) != run.end()) {
                        lowest = std::min(lowest, other.rate);
                        isShared = true;
                    }
                }
                const TrackRate read = ChooseTrackRate(uint32_t(timeScale), durations);
                const bool isMade = uint64_t{read.timeScale} == rate * read.sampleDuration;
                const bool isLowest = uint64_t{read.timeScale} == lowest * read.sampleDuration;
                const bool isTimeScales = read.timeScale == timeScale * read.sampleDuration;
                EXPECT_TRUE(!isShared ? isMade : isLowest || isTimeScales)
                    << read.timeScale << "/" << read.sampleDuration << ", of "
                    << testing::PrintToString(durations);
            }
        }
    }
}

TEST(TrackRate, PicturesCrowdedIntoOneFrameBeforeAnEmptyOneKeepTheRateThatFfprobeReads)
{
    // A remux moved the pictures after the 14th (or the first) a frame early each, to a unit or
    // two after the one before, leaving that many frames empty after theirs; ffprobe reads the
    // rate that the rest are at in a short track as in a long one.
    const struct
    {
        uint32_t timeScale;
        uint32_t frame;
        std::vector<uint32_t> crowded;
        uint32_t numerator, denominator;
        size_t before = 13;
    } cases[] = {
        {600, 25, {1}, 24, 1},     {600, 25, {2}, 24, 1},       {600, 20, {1}, 30, 1},
        {600, 20, {2}, 30, 1},     {1000, 40, {2}, 25, 1},      {600, 25, {1, 1}, 24, 1},
        {90000, 3750, {2}, 24, 1}, {600, 25, {1, 2}, 24, 1, 0},
    };
    for (const auto& test : cases) {
        for (const size_t pictures : {20, 36, 60, 400}) {
            std::vector<uint32_t> durations(test.before, test.frame);
            uint32_t crowd = 0;
            for (const uint32_t units : test.crowded) {
                durations.push_back(units);
                crowd += units;
            }
            durations.push_back(uint32_t(test.crowded.size() + 1) * test.frame - crowd);
            durations.resize(pictures, test.frame);
            SCOPED_TRACE(testing::Message() << test.timeScale << ": " << pictures << " crowded by "
                                            << testing::PrintToString(test.crowded));
            const TrackRate rate = ChooseTrackRate(test.timeScale, durations);
            EXPECT_EQ(uint64_t{rate.timeScale} * test.denominator,
                      uint64_t{test.numerator} * rate.sampleDuration)
                << rate.timeScale << "/" << rate.sampleDuration;
        }
    }
}

TEST(TrackRate, ACrowdOfMostOfAShortTrackKeepsTheRateMade)
{
    // Pictures rounded from frames of the rate to the nearest unit, those after `first` up to
    // `last` moved to `units` apart after it; the last lasts to the track's end. The host's
    // tables confirm each against ffmpeg's pictures, one to a frame.
    const struct
    {
        uint32_t timeScale, numerator, denominator;
        size_t pictures, first, last;
        int64_t units;
    } cases[] = {
        {1000, 30, 1, 36, 13, 33, 1},       {600, 25, 1, 30, 8, 26, 2},
        {2997, 50, 1, 12, 1, 9, 1},         {1000, 30, 1, 100, 90, 99, 1},
        {90000, 24000, 1001, 40, 1, 31, 1},
    };
    for (const auto& test : cases) {
        std::vector<int64_t> starts;
        for (size_t n = 0; n <= test.pictures; ++n) {
            const auto at = int64_t(n) * test.timeScale * test.denominator;
            starts.push_back((2 * at + test.numerator) / (2 * int64_t{test.numerator}));
        }
        for (size_t n = test.first + 1; n <= test.last; ++n)
            starts[n] = starts[test.first] + int64_t(n - test.first) * test.units;
        std::vector<uint32_t> durations;
        for (size_t n = 0; n < test.pictures; ++n)
            durations.push_back(uint32_t(starts[n + 1] - starts[n]));
        const TrackRate rate = ChooseTrackRate(test.timeScale, durations);
        EXPECT_EQ(uint64_t{rate.timeScale} * test.denominator,
                  uint64_t{test.numerator} * rate.sampleDuration)
            << rate.timeScale << "/" << rate.sampleDuration << " of "
            << testing::PrintToString(durations);
    }
}

TEST(TrackRate, AHeaderTimeBecomesTheNearestTimeOfTheTrack)
{
    // 0.4 s at a movie scale of 1000 is frame 10 at 12800 / 512.
    EXPECT_EQ(ToTrackTime(400, 1000, 12800), 5120u);
    EXPECT_EQ(ToTrackTime(1, 3, 2), 1u); // 0.67 rounds up
    EXPECT_EQ(ToTrackTime(1, 5, 2), 0u); // 0.4 rounds down
    EXPECT_EQ(ToTrackTime(UINT32_MAX, UINT32_MAX, UINT32_MAX), uint64_t{UINT32_MAX});
    EXPECT_EQ(ToTrackTime(400, 0, 12800), 0u);
}

/// The durations of `count` samples whose start times a writer rounded from frames of
/// `numerator / denominator` frames a second to a time scale: to the nearest, down or up; or
/// put each within a tenth of a frame of its time, as a clock that jitters does (fixed seed).
enum class Rounding
{
    Nearest,
    Down,
    Up,
    Jitter
};

std::vector<uint32_t> RoundedDurations(uint32_t timeScale, uint32_t numerator, uint32_t denominator,
                                       size_t count, Rounding rounding)
{
    std::mt19937 random(7);
    const auto jitter = int64_t(uint64_t{timeScale} * denominator / numerator / 10);
    std::uniform_int_distribution<int64_t> off(-jitter, jitter);
    const auto startOf = [&](uint64_t frame) -> uint64_t {
        const uint64_t units = frame * timeScale * denominator;
        switch (rounding) {
        case Rounding::Down:
            return units / numerator;
        case Rounding::Up:
            return (units + numerator - 1) / numerator;
        case Rounding::Jitter:
            return uint64_t(int64_t((2 * units + numerator) / (2 * numerator)) +
                            (frame > 0 ? off(random) : 0));
        default:
            return (2 * units + numerator) / (2 * numerator);
        }
    };
    std::vector<uint64_t> starts;
    for (uint64_t frame = 0; frame <= count; ++frame)
        starts.push_back(startOf(frame));
    std::vector<uint32_t> durations;
    for (uint64_t frame = 0; frame < count; ++frame)
        durations.push_back(uint32_t(starts[frame + 1] - starts[frame]));
    return durations;
}

/// Frame n reaches picture n, and stops short of picture n + 1, where picture n lasts
/// `durations[n]`. Gives how far the pictures jitter.
int64_t ExpectEachFrameReachesItsPicture(uint32_t timeScale, const std::vector<uint32_t>& durations,
                                         TrackRate rate)
{
    std::vector<int64_t> starts{0};
    for (size_t frame = 0; frame + 1 < durations.size(); ++frame)
        starts.push_back(starts.back() + durations[frame]);
    const int64_t jitter = FrameJitterUnits(starts, 0, rate, 1, timeScale).late;
    for (size_t frame = 0; frame + 1 < durations.size(); ++frame) {
        const __int128 reach = FrameReachUnits(frame, rate, 1, timeScale, jitter);
        EXPECT_GE(reach, starts[frame]) << frame;
        EXPECT_LT(reach, starts[frame] + durations[frame]) << frame;
        if (reach < starts[frame] || reach >= starts[frame] + durations[frame])
            break;
    }
    return jitter;
}

/// A track whose durations are all alike but the last has the rate that it states; else the rate
/// that they were rounded from, numerator / denominator, at its own time scale where
/// `isStatedWhereItCan` and that holds it.
void ExpectRecordedRate(uint32_t timeScale, const std::vector<uint32_t>& durations, TrackRate rate,
                        uint32_t numerator, uint32_t denominator, bool isStatedWhereItCan)
{
    const bool isEven = std::all_of(durations.begin(), durations.end() - 1,
                                    [&](uint32_t d) { return d == durations[0]; });
    if (isEven) {
        EXPECT_EQ(rate.timeScale, timeScale);
        EXPECT_EQ(rate.sampleDuration, durations[0]);
        return;
    }
    EXPECT_EQ(uint64_t{rate.timeScale} * denominator, uint64_t{numerator} * rate.sampleDuration);
    if (isStatedWhereItCan) {
        const bool isStated = uint64_t{timeScale} * denominator % numerator == 0;
        EXPECT_EQ(rate.timeScale == timeScale, isStated);
    }
}

// Every rate that cameras record, and some that time-lapses and surveillance cameras do, at every
// time scale that can hold it, for tracks of seconds and
// of many minutes (a hundred frames at 600 cannot tell 48 from 48000/1001 yet):
// where the durations differ only by the rounding, the rate is exactly the one they were rounded
// from, at the track's time scale where that states it. Where every sample lasts alike, that is
// the rate the track states, as ffprobe reads it too (2997/125 for 400 frames of 23.976 at 2997).
// Each frame of the rate reaches its picture, and stops short of the next. So too where a clock
// that jitters puts each picture within a tenth of a frame of its time, where that is several
// units, at the rates that cameras list.
TEST(TrackRate, DurationsRoundedFromOneRateGiveThatRateExactly)
{
    // The last few are rates that no camera list holds.
    const std::pair<uint32_t, uint32_t> rates[] = {
        {24000, 1001}, {30000, 1001}, {60000, 1001}, {48000, 1001}, {24, 1}, {25, 1}, {30, 1},
        {50, 1},       {60, 1},       {25, 2},       {15, 2},       {3, 1},  {6, 1},  {5, 2}};
    for (const auto& [numerator, denominator] : rates) {
        for (const uint32_t timeScale : {600u, 1000u, 2997u, 24000u, 30000u, 48000u, 90000u}) {
            for (const size_t count : {size_t{400}, size_t{20000}}) {
                for (const Rounding rounding :
                     {Rounding::Nearest, Rounding::Down, Rounding::Up, Rounding::Jitter}) {
                    const bool isListed =
                        denominator == 1001 || (denominator == 1 && numerator >= 8);
                    if (rounding == Rounding::Jitter &&
                        (!isListed || uint64_t{timeScale} * denominator < 20ull * numerator)) {
                        continue;
                    }
                    SCOPED_TRACE(testing::Message()
                                 << numerator << "/" << denominator << " at " << timeScale << ", "
                                 << count << " samples, " << int(rounding));
                    const std::vector<uint32_t> durations =
                        RoundedDurations(timeScale, numerator, denominator, count, rounding);
                    const TrackRate rate = ChooseTrackRate(timeScale, durations);
                    ExpectRecordedRate(timeScale, durations, rate, numerator, denominator, true);
                    EXPECT_EQ(ExpectEachFrameReachesItsPicture(timeScale, durations, rate) > 0,
                              rounding == Rounding::Jitter);
                }
            }
        }
    }
    // A short steady track, as ffmpeg writes 20 pictures of 60 at 1000 (0, 17, 33, 50, ...): its
    // times are roundings of that rate's frames alone, and ffprobe reads it.
    for (const auto& [numerator, denominator] : rates) {
        const bool isListed = denominator == 1001 || (denominator == 1 && numerator >= 8);
        for (const uint32_t timeScale : {600u, 1000u, 2997u, 90000u}) {
            for (const size_t count : {size_t{12}, size_t{20}, size_t{40}}) {
                if (!isListed || uint64_t{timeScale} * denominator < 20ull * numerator) {
                    continue;
                }
                SCOPED_TRACE(testing::Message() << numerator << "/" << denominator << " at "
                                                << timeScale << ", " << count << " samples");
                std::vector<uint32_t> durations =
                    RoundedDurations(timeScale, numerator, denominator, count, Rounding::Nearest);
                // ffmpeg gives the last picture the first one's duration.
                durations.back() = durations.front();
                ExpectRecordedRate(timeScale, durations, ChooseTrackRate(timeScale, durations),
                                   numerator, denominator, false);
            }
        }
    }
    // A short track of B frames, whose first decode times a muxer extrapolated before the first
    // picture at 0: the times, rounded from frame -2 on, say that rate (as ffprobe does), though
    // their mean duration lies nearer the whole rate above it.
    for (const auto& [numerator, timeScale, count] :
         {std::tuple{60000u, 1000u, 30}, std::tuple{60000u, 1000u, 40}}) {
        SCOPED_TRACE(testing::Message() << numerator << "/1001 at " << timeScale << ", " << count);
        std::vector<uint32_t> extrapolated;
        const auto startOf = [&](int64_t frame) {
            const int64_t units = frame * timeScale * 1001;
            return units >= 0 ? (2 * units + numerator) / (2 * numerator)
                              : -((-2 * units + numerator) / (2 * numerator));
        };
        for (int64_t frame = -2; frame < count - 2; ++frame)
            extrapolated.push_back(uint32_t(startOf(frame + 1) - startOf(frame)));
        const TrackRate rate = ChooseTrackRate(timeScale, extrapolated);
        EXPECT_EQ(uint64_t{rate.timeScale} * 1001, uint64_t{numerator} * rate.sampleDuration);
    }

    // Durations of 3000 units give or take 4 at 90000, each drawn anew: ffprobe reads 30/1.
    std::mt19937 random(3);
    std::uniform_int_distribution<uint32_t> duration(2996, 3004);
    std::vector<uint32_t> durations(300);
    std::generate(durations.begin(), durations.end(), [&] { return duration(random); });
    const TrackRate rate = ChooseTrackRate(90000, durations);
    EXPECT_EQ(rate.timeScale, 90000u);
    EXPECT_EQ(rate.sampleDuration, 3000u);
    EXPECT_GT(ExpectEachFrameReachesItsPicture(90000, durations, rate), 1);

    // The same with a first picture held for three frames, and one later for two: the rate
    // stays, and each frame reaches the picture whose time, rounded to a frame, is the latest at
    // or before its own, and stops short of the next.
    for (const size_t heldLater : {size_t{0}, size_t{150}}) {
        SCOPED_TRACE(heldLater);
        std::vector<uint32_t> held = durations;
        held[0] += 2 * 3000;
        if (heldLater)
            held[heldLater] += 3000;
        const TrackRate heldRate = ChooseTrackRate(90000, held);
        EXPECT_EQ(heldRate.timeScale, 90000u);
        EXPECT_EQ(heldRate.sampleDuration, 3000u);
        std::vector<int64_t> starts{0};
        for (size_t at = 0; at + 1 < held.size(); ++at)
            starts.push_back(starts.back() + held[at]);
        const int64_t jitter = FrameJitterUnits(starts, 0, heldRate, 1, 90000).late;
        EXPECT_GT(jitter, 1);
        size_t picture = 0;
        for (int64_t frame = 0; frame < (starts.back() + 1500) / 3000; ++frame) {
            while (picture + 1 < starts.size() && (starts[picture + 1] + 1500) / 3000 <= frame)
                ++picture;
            const __int128 reach = FrameReachUnits(uint64_t(frame), heldRate, 1, 90000, jitter);
            EXPECT_GE(reach, starts[picture]) << frame;
            if (picture + 1 < starts.size()) {
                EXPECT_LT(reach, starts[picture + 1]) << frame;
            }
        }
    }
}

// Pictures of a whole rate above 60 a second, every other one a unit late, as a cut copy of a
// short piece leaves them (81, 79, 81, 79 ... units of 240 at 19200, 80 the last): their times lie
// within a unit of that rate's frames however many they are, while the mean duration of all but
// the last lies nearer its NTSC twin's frame (80.2 units for six). ffprobe's r_frame_rate reads
// the whole rate, and so must the track. Pictures that are roundings of the twin's frames keep
// the twin, and so, over a few dozen or more, do those every other one a unit late.
TEST(TrackRate, PicturesAUnitLateByTurnsKeepTheWholeRateAboveSixty)
{
    for (const uint32_t whole : {72u, 96u, 100u, 120u, 144u, 240u}) {
        for (const uint32_t timeScale : {9600u, 19200u, 24000u, 30000u, 48000u, 90000u}) {
            if (timeScale % whole != 0) {
                continue;
            }
            const uint32_t frame = timeScale / whole;
            for (size_t count = 4; count <= 30; ++count) {
                SCOPED_TRACE(testing::Message()
                             << whole << " at " << timeScale << ", " << count << " pictures");
                std::vector<uint32_t> durations;
                for (size_t at = 0; at + 1 < count; ++at)
                    durations.push_back(at % 2 == 0 ? frame + 1 : frame - 1);
                durations.push_back(frame);
                const TrackRate rate = ChooseTrackRate(timeScale, durations);
                EXPECT_EQ(uint64_t{rate.timeScale}, uint64_t{whole} * rate.sampleDuration)
                    << rate.timeScale << "/" << rate.sampleDuration;
            }
        }
    }
    for (const uint32_t whole : {120u, 240u}) {
        for (const uint32_t timeScale : {19200u, 24000u, 48000u, 90000u}) {
            for (const size_t count : {size_t{20}, size_t{40}, size_t{400}}) {
                for (const int late : {0, 1}) {
                    if (late == 1 && count < 40) {
                        continue;
                    }
                    SCOPED_TRACE(testing::Message() << whole << "000/1001 at " << timeScale << ", "
                                                    << count << " pictures, " << late);
                    const auto startOf = [&](uint64_t at) {
                        const uint64_t exact = (2 * at * timeScale * 1001 + whole * 1000) /
                                               (2 * uint64_t{whole} * 1000);
                        return exact + (at % 2 == 1 ? uint64_t(late) : 0);
                    };
                    std::vector<uint32_t> durations;
                    for (uint64_t at = 0; at < count; ++at)
                        durations.push_back(uint32_t(startOf(at + 1) - startOf(at)));
                    const TrackRate rate = ChooseTrackRate(timeScale, durations);
                    EXPECT_EQ(uint64_t{rate.timeScale} * 1001,
                              uint64_t{whole} * 1000 * rate.sampleDuration)
                        << rate.timeScale << "/" << rate.sampleDuration;
                }
            }
        }
    }
}

// A short track of an NTSC rate whose frame is no whole number of units, every other picture a
// unit late, as a remux with setts=pts=PTS+mod(N\,2) leaves it (23.976 at 90000: 3755, 3753,
// 3754, 3753 ... units): its times lie within a unit of the frames of no listed rate, but of an
// unlisted one a few ten-thousandths off (45000/1877), and within a quarter of a frame of the NTSC
// rate's. ffprobe's r_frame_rate reads the NTSC rate, and so must the track.
TEST(TrackRate, AShortNtscTrackAUnitLateByTurnsKeepsItsRate)
{
    const struct
    {
        uint32_t numerator;
        std::vector<uint32_t> timeScales;
    } rates[] = {{24000, {30000, 48000, 90000}}, {30000, {24000, 48000, 90000}}, {60000, {24000}}};
    for (const auto& [numerator, timeScales] : rates) {
        for (const uint32_t timeScale : timeScales) {
            for (uint64_t count = 6; count <= 20; ++count) {
                SCOPED_TRACE(testing::Message() << numerator << "/1001 at " << timeScale << ", "
                                                << count << " pictures");
                // Frame n's time, rounded to the nearest unit, a unit later for odd n but the last.
                const auto startOf = [&](uint64_t at) {
                    const uint64_t exact =
                        (2 * at * timeScale * 1001 + numerator) / (2 * uint64_t{numerator});
                    return exact + (at < count ? at % 2 : 0);
                };
                std::vector<uint32_t> durations;
                for (uint64_t at = 0; at < count; ++at)
                    durations.push_back(uint32_t(startOf(at + 1) - startOf(at)));
                const TrackRate rate = ChooseTrackRate(timeScale, durations);
                EXPECT_EQ(uint64_t{rate.timeScale} * 1001,
                          uint64_t{numerator} * rate.sampleDuration)
                    << rate.timeScale << "/" << rate.sampleDuration;
            }
        }
    }
}

// Whether `rate` is the one 1000/1001 beside numerator / denominator, or 1001/1000 beside it.
bool IsBeside(TrackRate rate, uint64_t numerator, uint64_t denominator)
{
    const uint64_t besideNumerator = denominator == 1 ? numerator * 1000 : numerator / 1000;
    const uint64_t besideDenominator = denominator == 1 ? 1001 : 1;
    return uint64_t{rate.timeScale} * besideDenominator == besideNumerator * rate.sampleDuration;
}

// A writer whose clock jitters puts picture n up to nearly half a frame before or after frame n's
// time (offsets drawn from -A to A units, A from one unit to 0.45 of a frame, with a fixed seed;
// the first picture's the earliest, -A), and then rounds the times to units: the recorded rate is
// the track's, frame n reaches picture n and stops short of picture n + 1, and no picture begins
// further before its frame than the jitter early allows, over tracks of 20 pictures too. A short
// track cannot tell 30 from 30000/1001: there the rate about whose frames the pictures scatter
// least is taken, which may be either. So too where a camera that jitters so drops frames: a
// picture held for one more frame or three, early, midway or late in the track, is shown for each
// frame that it covers; and where the first picture is cut to 0.4 of a frame, frame 0 shows it
// and frame n picture n.
struct LaterHold
{
    uint64_t frames = 0; ///< frames beyond its own that the picture covers
    int where = 0;       ///< 0 early, 1 midway, 2 late
};

TEST(TrackRate, PicturesScatteredAboutTheirFramesKeepTheRecordedRate)
{
    const std::pair<uint32_t, uint32_t> rates[] = {
        {24000, 1001}, {25, 1}, {30000, 1001}, {60000, 1001}, {30, 1}};
    for (const auto& [numerator, denominator] : rates) {
        for (const uint32_t timeScale : {600u, 1000u, 2997u, 24000u, 30000u, 90000u}) {
            const double frame = double(timeScale) * denominator / numerator;
            for (const size_t count : {size_t{20}, size_t{30}, size_t{400}, size_t{20000}}) {
                for (const double size : {0.0, 0.125, 0.26, 0.35, 0.45}) {
                    // The first picture held for two more frames, or cut (held 0, cut), and a
                    // later one held where the jitter is a quarter frame or more.
                    std::vector<std::tuple<uint64_t, bool, LaterHold>> shapes = {{0, false, {}},
                                                                                 {2, false, {}}};
                    if (size > 0.25) {
                        shapes.push_back({0, true, {}});
                        for (const LaterHold later :
                             {LaterHold{1, 0}, {3, 0}, {1, 1}, {3, 1}, {1, 2}, {3, 2}}) {
                            shapes.push_back({0, false, later});
                            if (count == 400)
                                shapes.push_back({0, true, later});
                        }
                    }
                    for (const auto& [held, isCut, later] : shapes) {
                        const auto reach = std::max<int64_t>(1, int64_t(size * frame));
                        const size_t laterAt = later.where == 0   ? 7
                                               : later.where == 1 ? count / 2
                                                                  : count - 5;
                        SCOPED_TRACE(testing::Message()
                                     << numerator << "/" << denominator << " at " << timeScale
                                     << ", " << count << " samples, jitter " << reach
                                     << ", first held for " << held << " more"
                                     << (isCut ? ", cut" : "") << ", picture " << laterAt
                                     << " held for " << later.frames << " more");
                        std::mt19937 random(11);
                        std::uniform_int_distribution<int64_t> scatter(-reach, reach);
                        std::vector<int64_t> starts;
                        std::vector<uint64_t> frames;
                        // A first picture of 0.4 frames: the rest begin 0.6 frames earlier.
                        const auto cut = isCut ? int64_t(0.6 * frame) : 0;
                        for (uint64_t at = 0; at <= count; ++at) {
                            const int64_t off = at == 0 ? -reach : scatter(random);
                            frames.push_back(at > 0 ? at + held + (at > laterAt ? later.frames : 0)
                                                    : 0);
                            const uint64_t units = frames.back() * timeScale * denominator;
                            starts.push_back(int64_t((2 * units + numerator) / (2 * numerator)) +
                                             (at > 0 ? off - cut : off));
                        }
                        std::vector<uint32_t> durations;
                        for (size_t at = 0; at < count; ++at)
                            durations.push_back(uint32_t(starts[at + 1] - starts[at]));
                        const TrackRate rate = ChooseTrackRate(timeScale, durations);
                        if (count > 30 || !IsBeside(rate, numerator, denominator)) {
                            EXPECT_EQ(uint64_t{rate.timeScale} * denominator,
                                      uint64_t{numerator} * rate.sampleDuration)
                                << rate.timeScale << "/" << rate.sampleDuration;
                        }
                        // Frame k shows the latest picture of a frame at or before k, the first
                        // for the frames that it is held, and no picture begins further before
                        // its frame than the jitter allows.
                        const int64_t first = starts.front();
                        for (int64_t& start : starts)
                            start -= first;
                        const FrameJitter jitter =
                            FrameJitterUnits(std::span(starts).first(count), 0, rate, 1, timeScale);
                        size_t picture = 0;
                        for (uint64_t at = 0; at < frames[count - 1]; ++at) {
                            while (frames[picture + 1] <= at)
                                ++picture;
                            const __int128 shown =
                                FrameReachUnits(at, rate, 1, timeScale, jitter.late);
                            ASSERT_GE(shown, starts[picture]) << at;
                            ASSERT_LT(shown, starts[picture + 1]) << at;
                            ASSERT_GE(starts[picture] + jitter.early + 1,
                                      FrameStartUnits(frames[picture], rate, 1, timeScale))
                                << picture;
                        }
                    }
                }
            }
        }
    }
}

/// How a clock that mostly keeps time puts its pictures about their frames' times.
enum class Clock
{
    /// Within a unit or a few hundredths of a frame, but one picture in 37 a third of a frame late
    /// and one in 41 a third early.
    Outliers,
    /// As Outliers, the few nearly half a frame off.
    FarOutliers,
    /// The sum of three offsets of up to 0.14 of a frame either way (bell-shaped), so that the
    /// ends of the spread are thinly populated.
    Bell,
    /// Exactly at the nearest unit.
    Steady
};

/// The start times of pictures 0 to `count` at numerator / denominator frames a second, picture
/// n at frame n + `heldFor` from picture `heldAt` on (a hold), and also, from picture `gapAt` on,
/// `gap` of a frame later (a gap, or a picture that lasts longer), each moved off its frame's time
/// as `clock` says, with a fixed seed; the first at 0.
std::vector<int64_t> ClockStarts(uint32_t numerator, uint32_t denominator, uint32_t timeScale,
                                 size_t count, Clock clock, size_t heldAt = 0, uint64_t heldFor = 0,
                                 size_t gapAt = 0, double gap = 0)
{
    const double frame = double(timeScale) * denominator / numerator;
    std::mt19937 random(5);
    const auto small = std::max<int64_t>(1, int64_t(0.03 * frame));
    std::uniform_int_distribution<int64_t> near(-small, small);
    const auto third = int64_t(frame / 3);
    const auto far = int64_t(0.45 * frame) - small;
    const auto bell = std::max<int64_t>(1, int64_t(0.14 * frame));
    std::uniform_int_distribution<int64_t> part(-bell, bell);
    std::vector<int64_t> starts;
    for (uint64_t at = 0; at <= count; ++at) {
        const uint64_t units =
            (heldFor > 0 && at >= heldAt ? at + heldFor : at) * timeScale * denominator;
        const auto time = int64_t((2 * units + numerator) / (2 * numerator));
        int64_t off = 0;
        if (clock == Clock::Bell) {
            off = part(random) + part(random) + part(random);
        } else if (clock != Clock::Steady) {
            const int64_t outlier = clock == Clock::Outliers ? third : far;
            off = at % 37 == 5 ? outlier : at % 41 == 7 ? -outlier : near(random);
        }
        if (gapAt > 0 && at >= gapAt)
            off += int64_t(gap * frame);
        starts.push_back(time + (at == 0 ? 0 : off));
    }
    return starts;
}

std::vector<uint32_t> DurationsOf(const std::vector<int64_t>& starts)
{
    std::vector<uint32_t> durations;
    for (size_t at = 0; at + 1 < starts.size(); ++at)
        durations.push_back(uint32_t(starts[at + 1] - starts[at]));
    return durations;
}

const std::pair<uint32_t, uint32_t> kClockRates[] = {
    {30000, 1001}, {24000, 1001}, {25, 1}, {60000, 1001}, {30, 1}};

// A clock that mostly keeps time: picture n begins near frame n's time, within a unit or a few
// hundredths of a frame, but one picture in about forty lies a third of a frame early or late
// (or nearly half a frame); and a clock whose jitter is the sum of several (bell-shaped), so that
// the ends of its spread are thinly populated. The recorded rate is the track's, and each frame
// reaches its own picture and none of the next, at fine and coarse time scales, short and long
// (a short track may take the rate 1000/1001 beside it, as above). So too where one picture among
// them is held for one more frame or three: each frame reaches the picture that covers it.
// A lone late picture, or late ones on one side only of regular ones, keep the rule of the first
// samples (a picture a third of a frame late is then shown from the next frame).
TEST(TrackRate, AClockThatMostlyKeepsTimeKeepsTheRecordedRate)
{
    for (const auto& [numerator, denominator] : kClockRates) {
        for (const uint32_t timeScale : {600u, 1000u, 24000u, 30000u, 90000u}) {
            // At 600 a unit is a tenth of 59.94's frame, and its few hundredths are a unit.
            if (numerator > 30000 && timeScale == 600)
                continue;
            for (const size_t count :
                 {size_t{100}, size_t{120}, size_t{400}, size_t{2400}, size_t{20000}}) {
                for (const Clock shape : {Clock::Outliers, Clock::FarOutliers, Clock::Bell}) {
                    for (const uint64_t heldFor : {0u, 1u, 3u}) {
                        // Pictures far off leave no room for a hold to be told apart.
                        if (heldFor > 0 && (shape == Clock::FarOutliers || count < 400))
                            continue;
                        SCOPED_TRACE(testing::Message()
                                     << numerator << "/" << denominator << " at " << timeScale
                                     << ", " << count << " samples, shape " << int(shape)
                                     << ", held for " << heldFor);
                        const size_t heldAt = count / 2 + 3;
                        std::vector<int64_t> starts = ClockStarts(numerator, denominator, timeScale,
                                                                  count, shape, heldAt, heldFor);
                        const TrackRate rate = ChooseTrackRate(timeScale, DurationsOf(starts));
                        // A short track cannot tell the rate from the one 1000/1001 beside it.
                        if (count > 120 || !IsBeside(rate, numerator, denominator)) {
                            EXPECT_EQ(uint64_t{rate.timeScale} * denominator,
                                      uint64_t{numerator} * rate.sampleDuration)
                                << rate.timeScale << "/" << rate.sampleDuration;
                        }
                        starts.pop_back();
                        const FrameJitter jitter = FrameJitterUnits(starts, 0, rate, 1, timeScale);
                        size_t wrong = 0;
                        for (uint64_t at = 0; at + 1 < count + heldFor; ++at) {
                            // The held picture covers frames heldAt - 1 to heldAt - 1 + heldFor.
                            const uint64_t picture = at < heldAt             ? at
                                                     : at < heldAt + heldFor ? heldAt - 1
                                                                             : at - heldFor;
                            const __int128 shown =
                                FrameReachUnits(at, rate, 1, timeScale, jitter.late);
                            wrong += shown < starts[picture] ||
                                             (picture + 1 < count && shown >= starts[picture + 1])
                                         ? 1
                                         : 0;
                        }
                        EXPECT_EQ(wrong, 0u);
                    }
                }
            }
        }
    }
    // Regular pictures at 30000/1001 at 90000, with every thirtieth a third of a frame late:
    // frames of 3003 units that reach no further than their own times; with picture 200 alone so,
    // the frames reach it, its nearest frame its own (ffmpeg's fps filter shows it there).
    for (const size_t every : {size_t{0}, size_t{30}}) {
        std::vector<uint32_t> durations(400, 3003);
        for (size_t at = 1; at < durations.size(); ++at) {
            if (every == 0 ? at == 200 : at % every == 0) {
                durations[at - 1] += 1001;
                durations[at] -= 1001;
            }
        }
        const TrackRate rate = ChooseTrackRate(90000, durations);
        EXPECT_EQ(rate.timeScale, 90000u) << every;
        EXPECT_EQ(rate.sampleDuration, 3003u) << every;
        std::vector<int64_t> starts{0};
        for (size_t at = 0; at + 1 < durations.size(); ++at)
            starts.push_back(starts.back() + durations[at]);
        const FrameJitter jitter = FrameJitterUnits(starts, 0, rate, 1, 90000);
        EXPECT_EQ(jitter.early, every == 0 ? 1 : 0) << every;
        EXPECT_EQ(jitter.late, every == 0 ? 1001 : 0) << every;
    }
}

/// Pictures 0 to `count` at numerator / denominator frames a second, each moved off its frame's
/// time by `off` (picture) of a frame, the first at 0.
template <typename Off>
std::vector<int64_t> MovedStarts(uint32_t numerator, uint32_t denominator, uint32_t timeScale,
                                 size_t count, Off&& off)
{
    const double frame = double(timeScale) * denominator / numerator;
    std::vector<int64_t> starts;
    for (size_t at = 0; at <= count; ++at)
        starts.push_back(std::llround((double(at) + off(int64_t(at))) * frame));
    for (int64_t& start : starts)
        start -= starts.front();
    return starts;
}

/// A clock's jitter of picture `at`, in frames: up to 1/`over` of a frame early or late, the
/// first picture on its time.
double ClockJitter(int64_t at, int over)
{
    return at == 0 ? 0.0 : double((at * 7919) % 601 - 300) / (300.0 * double(over));
}

/// How many of the pictures that begin at `starts` begin outside their own frame, picture `at`
/// being in frame `at + shift(at)`: before its time by more than the fit's early units and a
/// unit, or past its reach.
template <typename Shift>
size_t PicturesOutsideTheirFrames(const std::vector<int64_t>& starts, TrackRate rate,
                                  uint32_t timeScale, const FrameJitter& fit, Shift&& shift)
{
    size_t outside = 0;
    for (size_t at = 0; at < starts.size(); ++at) {
        const auto frame = uint64_t(int64_t(at) + shift(int64_t(at)));
        const __int128 time = FrameStartUnits(frame, rate, 1, timeScale);
        const __int128 reach = FrameReachUnits(frame, rate, 1, timeScale, fit.late);
        outside += starts[at] > reach || starts[at] < time - fit.early - 1 ? 1 : 0;
    }
    return outside;
}

// Pictures jittered by up to a twelfth or a sixth of a frame after a first one held for three
// frames, with a hold from a packet on in decode order, as a remux writes it among H.264's B
// frames: the B frame decoded after the packet but shown before the picture decoded before it lies
// in that one's frame, within the jitter, and the frame before is left empty. Each frame still
// reaches as far as the pictures jitter, so that each picture begins within its own frame's reach;
// and so where a fifth of the pictures are held for one to three frames more, as a screen
// recording holds them, and in a track of a few dozen pictures as in one of hundreds.
TEST(TrackRate, AHoldAmongBFramesOfJitteredPicturesKeepsTheirJitter)
{
    const struct
    {
        uint32_t numerator, denominator;
    } rates[] = {{24000, 1001}, {25, 1}, {60000, 1001}};
    // Over a long track and a short one: the last picture, and where the hold is.
    const struct
    {
        int64_t last;
        int64_t heldAt[3];
    } tracks[] = {{399, {37, 200, 333}}, {59, {20, 29, 38}}};
    for (const auto& [numerator, denominator] : rates) {
        for (const uint32_t timeScale : {600u, 1000u, 24000u, 90000u}) {
            for (const auto& [over, isScreen] : {std::pair{12, false}, {6, false}, {12, true}}) {
                for (const auto& [last, heldAts] : tracks) {
                    for (const int64_t heldAt : heldAts) {
                        // The frames that the screen's pictures before picture `at` are held for.
                        std::vector<int64_t> screenHeld{0};
                        for (int64_t at = 1; at <= last; ++at) {
                            const bool isHeld =
                                isScreen && at != heldAt && at != heldAt + 1 && (at * 37) % 5 == 0;
                            screenHeld.push_back(screenHeld.back() + (isHeld ? 1 + at % 3 : 0));
                        }
                        // The frame of each picture, beyond its own index.
                        const auto shift = [&](int64_t at) -> int64_t {
                            return screenHeld[size_t(at)] + (at == 0            ? 0
                                                             : at < heldAt      ? 2
                                                             : at == heldAt     ? 3
                                                             : at == heldAt + 1 ? 2
                                                                                : 3);
                        };
                        const std::vector<int64_t> starts = MovedStarts(
                            numerator, denominator, timeScale, size_t(last),
                            [&](int64_t at) { return double(shift(at)) + ClockJitter(at, over); });
                        const TrackRate rate{numerator, denominator};
                        const FrameJitter fit = FrameJitterUnits(starts, 0, rate, 1, timeScale);
                        const std::string label =
                            std::to_string(numerator) + "/" + std::to_string(denominator) + " at " +
                            std::to_string(timeScale) + ", a 1/" + std::to_string(over) +
                            " frame, " + std::to_string(last + 1) + " pictures, held at " +
                            std::to_string(heldAt) + (isScreen ? ", a screen" : "");
                        EXPECT_GT(fit.late, 0) << label;
                        EXPECT_EQ(PicturesOutsideTheirFrames(starts, rate, timeScale, fit, shift),
                                  0u)
                            << label;
                    }
                }
            }
        }
    }
}

// A hold from a packet on in decode order where runs of one to sixteen B frames lie between the
// pictures that others refer to (x264 and x265 choose up to that many, with or without a pyramid
// of them): every B frame of the run decoded from that packet on is shown a frame late, and the
// picture after the run, decoded before it, lies in the frame of the run's last one, as many
// pictures after the one that stepped over the empty frame as the run is long. Each picture still
// begins within its own frame's reach, in a short track as in a long one.
TEST(TrackRate, AHoldAtTheFirstOfARunOfBFramesKeepsTheJitter)
{
    for (const auto& [numerator, denominator] :
         {std::pair{24000u, 1001u}, {25u, 1u}, {30000u, 1001u}, {60000u, 1001u}}) {
        for (const uint32_t timeScale : {600u, 1000u, 2997u, 24000u, 90000u}) {
            for (const int64_t last : {59, 99, 399}) {
                for (const int64_t run : {1, 2, 3, 4, 5, 7, 16}) {
                    for (const int over : {12, 6}) {
                        const int64_t heldAt = last / 3;
                        // The frame of each picture, beyond its own index: the first held for two
                        // more, the run from `heldAt` one later, the picture after it not.
                        const auto shift = [&](int64_t at) -> int64_t {
                            return at == 0              ? 0
                                   : at < heldAt        ? 2
                                   : at < heldAt + run  ? 3
                                   : at == heldAt + run ? 2
                                                        : 3;
                        };
                        const std::vector<int64_t> starts = MovedStarts(
                            numerator, denominator, timeScale, size_t(last),
                            [&](int64_t at) { return double(shift(at)) + ClockJitter(at, over); });
                        const TrackRate rate{numerator, denominator};
                        const FrameJitter fit = FrameJitterUnits(starts, 0, rate, 1, timeScale);
                        EXPECT_EQ(PicturesOutsideTheirFrames(starts, rate, timeScale, fit, shift),
                                  0u)
                            << numerator << "/" << denominator << " at " << timeScale << ", "
                            << last + 1 << " pictures, a run of " << run << ", a 1/" << over
                            << " frame";
                    }
                }
            }
        }
    }
}
// A first picture cut to 0.4 of a frame, as a cut at the start of a recording leaves it, before a
// few dozen pictures that a clock jitters by up to 0.35 or 0.4 of a frame: a narrow gap that the
// jitter leaves by chance within it crowds no picture into the frame of the one before, none being
// left empty. Frame 0 reaches the first picture and frame n picture n, and none of the next; so at
// fine time scales, and at coarse ones where such a gap is a unit or two.
TEST(TrackRate, AFirstPictureCutShortBeforeAWideJitterLeavesEachFrameItsOwnPicture)
{
    struct Case
    {
        uint32_t numerator, denominator, timeScale;
        size_t count;
        double size;
        unsigned seed;
    };
    std::vector<Case> cases = {{25, 1, 1000, 40, 0.4, 13}, {60000, 1001, 600, 40, 0.4, 13}};
    for (const auto& [numerator, denominator] :
         {std::pair{24000u, 1001u}, {25u, 1u}, {30000u, 1001u}, {60000u, 1001u}}) {
        for (const uint32_t timeScale : {2997u, 24000u, 90000u}) {
            for (const size_t count : {size_t{40}, size_t{60}}) {
                for (const double size : {0.35, 0.4}) {
                    for (const unsigned seed : {13u, 5u, 11u})
                        cases.push_back({numerator, denominator, timeScale, count, size, seed});
                }
            }
        }
    }
    for (const auto& [numerator, denominator, timeScale, count, size, seed] : cases) {
        const double frame = double(timeScale) * denominator / numerator;
        std::mt19937 random(seed);
        const auto reach = int64_t(size * frame);
        std::uniform_int_distribution<int64_t> off(-reach, reach);
        std::vector<int64_t> starts{0};
        for (size_t at = 1; at <= count; ++at)
            starts.push_back(std::llround((double(at) - 0.6) * frame) + off(random));
        const TrackRate rate{numerator, denominator};
        const FrameJitter fit =
            FrameJitterUnits(std::span(starts).first(count), 0, rate, 1, timeScale);
        size_t wrong = 0;
        for (size_t at = 0; at + 1 < starts.size(); ++at) {
            const __int128 shown = FrameReachUnits(at, rate, 1, timeScale, fit.late);
            wrong += shown < starts[at] || shown >= starts[at + 1] ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0u) << numerator << "/" << denominator << " at " << timeScale << ", "
                             << count << " pictures, jitter " << size << ", seed " << seed;
    }
}

// A first picture cut to a tenth to nine tenths of a frame before pictures that a writer rounded
// from the frames of a rate to the time scale: the track is at that rate, to the ten-thousandth
// that tells it from its NTSC twin, also where the cut leaves the later pictures within a unit of
// the twin's frames counted from the first (59.94 at 600 cut to 9 units: 9, 10, ..., 11, 10).
TEST(TrackRate, AFirstPictureCutShortKeepsTheRateThatTheRestAreRoundedFrom)
{
    int wrong = 0;
    for (const auto& [numerator, denominator] : {std::pair{24000u, 1001u},
                                                 {24u, 1u},
                                                 {25u, 1u},
                                                 {30000u, 1001u},
                                                 {30u, 1u},
                                                 {48000u, 1001u},
                                                 {50u, 1u},
                                                 {60000u, 1001u},
                                                 {60u, 1u}})
        for (const uint32_t timeScale : {600u, 1000u, 2997u, 24000u, 30000u, 90000u})
            for (const int64_t pictures : {60, 100, 400})
                for (int tenths = 1; tenths <= 9; ++tenths) {
                    const double frame = double(timeScale) * denominator / numerator;
                    const int64_t cut = std::llround(frame * (10 - tenths) / 10);
                    std::vector<uint32_t> durations;
                    int64_t previous = 0;
                    for (int64_t at = 1; at <= pictures; ++at) {
                        const int64_t start = std::llround(double(at) * frame) - cut;
                        durations.push_back(uint32_t(start - previous));
                        previous = start;
                    }
                    const TrackRate rate = ChooseTrackRate(timeScale, durations);
                    const double read =
                        rate.sampleDuration == 0 ? 0 : double(rate.timeScale) / rate.sampleDuration;
                    const double made = double(numerator) / denominator;
                    if (std::abs(read - made) * 10000 >= made && ++wrong <= 5)
                        ADD_FAILURE()
                            << numerator << "/" << denominator << " at " << timeScale << ", "
                            << pictures << " pictures cut to " << tenths
                            << " tenths: " << rate.timeScale << "/" << rate.sampleDuration;
                }
    EXPECT_EQ(wrong, 0);
}

// A muxer that moves the decode times of a few pictures a fifth or two fifths of a frame earlier,
// so that none is decoded after it is shown (where ffmpeg's setts filter moved the shown times
// alone), or quarters, sixths or sevenths of one: every time lies on a frame of a multiple of the
// rate that cameras list, at which most pictures would cover several frames, as no camera writes
// them. The track is at the rate it was made at, over short and long tracks, and frame n reaches
// picture n. So too where a clock puts every picture on fixed fractions of its frame, as the
// setts filter stamps (mod(N*7,5)-2) fifths of a frame, and thirds, quarters, sixths and sevenths
// alike, at listed rates and at rates of twelfths that no camera lists (12.5, 8.33, 7.5), whose
// fixed fractions lie on the frames of no listed rate either.
TEST(TrackRate, PicturesOnFixedFractionsOfTheirFramesKeepTheRecordedRate)
{
    const struct
    {
        uint32_t numerator, denominator, timeScale;
        int64_t parts;
    } early[] = {{30, 1, 30000, 4}, {30, 1, 30000, 5}, {30, 1, 30000, 6},       {24, 1, 24000, 4},
                 {24, 1, 24000, 5}, {24, 1, 24000, 6}, {24000, 1001, 90000, 5}, {25, 1, 1000, 4},
                 {25, 1, 1000, 6},  {25, 1, 1000, 7},  {60, 1, 90000, 4},       {50, 1, 1000, 4}};
    const size_t counts[] = {200, 400, 2400};
    for (const auto& [numerator, denominator, timeScale, parts] : early) {
        for (const size_t count : counts) {
            SCOPED_TRACE(testing::Message()
                         << numerator << "/" << denominator << " at " << timeScale << ", " << count
                         << " pictures, " << parts << " parts early");
            const std::vector<uint32_t> durations =
                DurationsOf(MovedStarts(numerator, denominator, timeScale, count, [&](int64_t at) {
                    return at % 9 == 3    ? -1.0 / double(parts)
                           : at % 13 == 5 ? -2.0 / double(parts)
                                          : 0.0;
                }));
            const TrackRate rate = ChooseTrackRate(timeScale, durations);
            EXPECT_EQ(uint64_t{rate.timeScale} * denominator,
                      uint64_t{numerator} * rate.sampleDuration)
                << rate.timeScale << "/" << rate.sampleDuration;
            ExpectEachFrameReachesItsPicture(timeScale, durations, rate);
        }
    }
    // Every third picture a third of a frame early: all last 2, 3, 4 frames of three times the
    // rate, one frame more or fewer than their own, as stills held in a cadence do.
    for (const auto& [numerator, timeScale] : {std::pair{24u, 600u},
                                               {24u, 1000u},
                                               {24u, 24000u},
                                               {24u, 90000u},
                                               {25u, 1000u},
                                               {25u, 90000u},
                                               {30u, 1000u},
                                               {30u, 90000u}}) {
        for (const size_t count : {size_t{60}, size_t{400}, size_t{2400}}) {
            SCOPED_TRACE(testing::Message() << numerator << " at " << timeScale << ", " << count
                                            << " pictures, every third a third early");
            const std::vector<uint32_t> durations =
                DurationsOf(MovedStarts(numerator, 1, timeScale, count,
                                        [](int64_t at) { return at % 3 == 0 ? -1.0 / 3.0 : 0.0; }));
            const TrackRate rate = ChooseTrackRate(timeScale, durations);
            EXPECT_EQ(uint64_t{rate.timeScale}, uint64_t{numerator} * rate.sampleDuration)
                << rate.timeScale << "/" << rate.sampleDuration;
            ExpectEachFrameReachesItsPicture(timeScale, durations, rate);
        }
    }
    // Parts of a frame and the step through them.
    const std::pair<int64_t, int64_t> patterns[] = {{5, 7}, {3, 2}, {4, 3}, {6, 5}, {7, 3}};
    for (const auto& [numerator, denominator, timeScale] : {std::tuple{25u, 1u, 1000u},
                                                            {30u, 1u, 30000u},
                                                            {24000u, 1001u, 90000u},
                                                            {30000u, 1001u, 600u},
                                                            {60000u, 1001u, 30000u},
                                                            {25u, 2u, 600u},
                                                            {25u, 2u, 1000u},
                                                            {25u, 2u, 2997u},
                                                            {25u, 2u, 90000u},
                                                            {25u, 3u, 1000u},
                                                            {15u, 2u, 90000u}}) {
        for (const auto& [parts, step] : patterns) {
            for (const size_t count : counts) {
                SCOPED_TRACE(testing::Message()
                             << numerator << "/" << denominator << " at " << timeScale << ", "
                             << count << " pictures, " << parts << " parts");
                const std::vector<uint32_t> durations = DurationsOf(
                    MovedStarts(numerator, denominator, timeScale, count, [&](int64_t at) {
                        return double(at * step % parts - (parts - 1) / 2) / double(parts);
                    }));
                const TrackRate rate = ChooseTrackRate(timeScale, durations);
                EXPECT_EQ(uint64_t{rate.timeScale} * denominator,
                          uint64_t{numerator} * rate.sampleDuration)
                    << rate.timeScale << "/" << rate.sampleDuration;
                ExpectEachFrameReachesItsPicture(timeScale, durations, rate);
            }
        }
    }
}

// A true gap, where a picture is missing in part or lasts longer than its frame, moves every
// later picture by a quarter of a frame or more, early, midway or late in the track, whether the
// clock keeps time exactly, puts a few pictures a third of a frame off, or jitters bell-shaped: it
// is never read as pictures that jitter about frames of the clock's rate, so that frame n would
// show picture n.
TEST(TrackRate, AGapAmongPicturesOfASteadyClockStaysAGap)
{
    for (const auto& [numerator, denominator] : kClockRates) {
        for (const uint32_t timeScale : {600u, 1000u, 30000u, 90000u}) {
            for (const size_t count :
                 {size_t{20}, size_t{40}, size_t{120}, size_t{400}, size_t{2400}}) {
                for (const Clock clock : {Clock::Steady, Clock::Outliers, Clock::Bell}) {
                    for (const double gap : {0.3, 0.5, 0.6, 0.75}) {
                        for (const size_t gapAt :
                             {size_t{5}, count / 4, count / 2, count * 3 / 4}) {
                            // Five pictures that lie apart from the rest by no more than the
                            // clock puts some of these are as early as those: as ffmpeg's fps
                            // filter shows them too, each is a frame of its own. So is a gap
                            // narrower than a bell-shaped jitter spreads.
                            if ((clock != Clock::Steady && gapAt == 5 && gap <= 0.5) ||
                                (clock == Clock::Bell && gap < 0.5))
                                continue;
                            SCOPED_TRACE(testing::Message()
                                         << numerator << "/" << denominator << " at " << timeScale
                                         << ", " << count << " samples, clock " << int(clock)
                                         << ", a gap of " << gap << " at " << gapAt);
                            std::vector<int64_t> starts = ClockStarts(
                                numerator, denominator, timeScale, count, clock, 0, 0, gapAt, gap);
                            const TrackRate rate = ChooseTrackRate(timeScale, DurationsOf(starts));
                            ASSERT_NE(rate.sampleDuration, 0u);
                            // Pictures that each lie within a quarter of a frame of the rate
                            // 1000/1001 beside it, as a gap may bring them, are that rate's. Of
                            // a few, which jitter too widely to fit any rate with the gap, the
                            // rule over the first samples tells the rate; but never may their
                            // jitter about the clock's rate hide the gap.
                            const bool isClocks = uint64_t{rate.timeScale} * denominator ==
                                                  uint64_t{numerator} * rate.sampleDuration;
                            if (IsBeside(rate, numerator, denominator) ||
                                (count < 120 && !isClocks))
                                continue;
                            starts.pop_back();
                            const FrameJitter jitter =
                                FrameJitterUnits(starts, 0, rate, 1, timeScale);
                            bool isEachOwn = true;
                            for (uint64_t at = 0; at + 1 < count && isEachOwn; ++at) {
                                const __int128 shown =
                                    FrameReachUnits(at, rate, 1, timeScale, jitter.late);
                                isEachOwn = shown >= starts[at] && shown < starts[at + 1];
                            }
                            EXPECT_FALSE(isEachOwn) << rate.timeScale << "/" << rate.sampleDuration;
                        }
                    }
                }
            }
        }
    }
}

// A camera that drops a frame holds the picture before it for two frames, and every later picture
// still begins within a unit of a frame of the recorded rate: that rate is the track's, exactly,
// and each frame reaches the picture that covers it, for the hold early, midway or late, and over
// tracks long enough for a rounded rate to drift by frames. Pictures are written at the nearest
// unit to their frames' times, or shifted by the held frame's duration rounded down, as a remux
// that delays the rest writes. So too, at the nearest units, where a muxer moved the first picture
// to the track's start and lengthened it by AAC's priming at 48 kHz (1024 samples), as it writes
// fragments or a movie without edits: the frames from 1 on begin that much later, and the first is
// one frame.
TEST(TrackRate, APictureHeldWithoutJitterLeavesTheRecordedRate)
{
    const struct
    {
        uint32_t timeScale, numerator, denominator;
    } rates[] = {{600, 24000, 1001},   {1000, 24000, 1001}, {90000, 24000, 1001},
                 {600, 30000, 1001},   {1000, 30000, 1001}, {90000, 30000, 1001},
                 {90000, 60000, 1001}, {1000, 25, 1},       {600, 60000, 1001},
                 {90000, 30, 1},       {600, 30, 1},        {1000, 24, 1},
                 {90000, 60, 1},       {30, 30, 1},         {2997, 24, 1},
                 {1000, 50, 1},        {90000, 25, 1}};
    for (const auto& recorded : rates) {
        // Short tracks of the whole rates too, which the NTSC rates below them fit as well, and
        // which a lower rate fits too where the pictures of one second are too few to tell it.
        const bool isWhole = recorded.denominator == 1;
        for (const size_t count : {size_t{40}, size_t{120}, size_t{400}, size_t{20000}}) {
            if (count < 400 && !isWhole)
                continue;
            for (const size_t held : {size_t{3}, count / 2, count - 10}) {
                for (const auto& [isShifted, isLengthened] :
                     {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
                    const auto lead =
                        isLengthened ? int64_t((recorded.timeScale * 1024 + 24000) / 48000) : 0;
                    // A unit of a frame or more leaves no room to tell a lengthened picture, nor
                    // does a lead within a unit of a whole frame (50 a second at 1000) tell it
                    // from a picture held.
                    const auto frameUnits = int64_t(uint64_t{recorded.timeScale} *
                                                    recorded.denominator / recorded.numerator);
                    if (isLengthened && (recorded.timeScale < 600 || lead % frameUnits <= 1))
                        continue;
                    SCOPED_TRACE(testing::Message()
                                 << recorded.timeScale << " " << recorded.numerator << "/"
                                 << recorded.denominator << " count " << count << " held " << held
                                 << (isShifted ? " shifted" : " rounded") << " lead " << lead);
                    // Frame k begins at k * timeScale * denominator / numerator units; picture n
                    // is at frame n, or n + 1 after the hold.
                    const auto nearest = [&](uint64_t frame) {
                        const uint64_t units = frame * recorded.timeScale * recorded.denominator;
                        return int64_t((2 * units + recorded.numerator) / (2 * recorded.numerator));
                    };
                    const int64_t frameDown = int64_t(uint64_t{recorded.timeScale} *
                                                      recorded.denominator / recorded.numerator);
                    std::vector<int64_t> starts;
                    std::vector<uint64_t> frames;
                    for (size_t picture = 0; picture <= count; ++picture) {
                        const uint64_t frame = picture > held ? picture + 1 : picture;
                        frames.push_back(frame);
                        starts.push_back((picture > held && isShifted ? nearest(picture) + frameDown
                                                                      : nearest(frame)) +
                                         (picture > 0 ? lead : 0));
                    }
                    std::vector<uint32_t> durations;
                    for (size_t picture = 0; picture < count; ++picture)
                        durations.push_back(uint32_t(starts[picture + 1] - starts[picture]));
                    starts.pop_back();
                    frames.pop_back();

                    const TrackRate rate = ChooseTrackRate(recorded.timeScale, durations);
                    ASSERT_NE(rate.sampleDuration, 0u);
                    EXPECT_EQ(uint64_t{rate.timeScale} * recorded.denominator,
                              uint64_t{recorded.numerator} * rate.sampleDuration);
                    const FrameJitter fit =
                        FrameJitterUnits(starts, 0, rate, 1, recorded.timeScale);
                    EXPECT_EQ(fit.lead > 0, isLengthened) << fit.lead;
                    const int64_t jitter = fit.late;
                    // Each frame reaches its picture, the held one for both of its frames, and
                    // stops short of the next.
                    size_t picture = 0;
                    for (uint64_t frame = 0; frame <= frames.back(); ++frame) {
                        while (picture + 1 < frames.size() && frames[picture + 1] <= frame)
                            ++picture;
                        const __int128 reach =
                            FrameReachUnits(frame, rate, 1, recorded.timeScale, jitter);
                        ASSERT_GE(reach, starts[picture]) << frame;
                        if (picture + 1 < starts.size()) {
                            ASSERT_LT(reach, starts[picture + 1]) << frame;
                        }
                    }
                }
            }
        }
    }
}

// Pictures that truly last unequally long follow no one rate, wherever in the track they lie: the
// rule over the first samples gives the rate. Only a first picture held or cut may stand apart
// from a rate that the rest follow. A picture held for two frames at 600 leaves every picture
// within half a unit of a frame of 30000/1001 (picture n after the hold begins at
// round(20.02 n) + 20, its frame at 20.02 n + 20.02), so that rate is the track's.
TEST(TrackRate, HeldAndUnevenPicturesKeepTheRuleOfTheFirstSamples)
{
    std::vector<uint32_t> heldLate = RoundedDurations(600, 30000, 1001, 400, Rounding::Nearest);
    heldLate[300] *= 2;
    std::vector<uint32_t> heldFirst = RoundedDurations(90000, 24000, 1001, 400, Rounding::Nearest);
    heldFirst[0] *= 3;
    std::vector<uint32_t> cutFirst = heldFirst;
    cutFirst[0] = 1000;
    const std::vector<uint32_t> heldEven = {3003, 1001, 1001, 1001, 1001, 1000};
    // 400 pictures of 24000/1001 at 2997 last 125 units each, as ffmpeg writes them, one of them
    // held for a frame more: ffprobe reads 2997/125, as for the track without the hold.
    std::vector<uint32_t> heldAlike(400, 125);
    heldAlike[200] = 249;
    // 120 pictures of 30 at 600, the first cut to half a frame and one held for a frame more:
    // ffprobe reads 30/1; the cut picture is no frame of 60.
    std::vector<uint32_t> cutFirstHeldAlike(120, 20);
    cutFirstHeldAlike[0] = 10;
    cutFirstHeldAlike[60] = 40;
    std::vector<uint32_t> uneven;
    for (int at = 0; at < 400; ++at)
        uneven.push_back(at % 3 == 0 ? 1100 : 1000);
    const struct
    {
        const char* name;
        uint32_t timeScale;
        const std::vector<uint32_t>& durations;
        TrackRate expected;
    } cases[] = {
        {"a picture held late", 600, heldLate, {30000, 1001}},
        {"the first picture held", 90000, heldFirst, {24000, 1001}},
        {"the first picture cut", 90000, cutFirst, {24000, 1001}},
        {"the first picture held, the rest alike", 30000, heldEven, {30000, 1001}},
        {"a picture held among ones alike", 2997, heldAlike, {2997, 125}},
        {"the first picture cut, one held among ones alike", 600, cutFirstHeldAlike, {600, 20}},
        {"durations a tenth apart", 30000, uneven, {30000, 1000}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const TrackRate rate = ChooseTrackRate(test.timeScale, test.durations);
        EXPECT_EQ(rate.timeScale, test.expected.timeScale);
        EXPECT_EQ(rate.sampleDuration, test.expected.sampleDuration);
    }
    // Durations that truly differ drift from the frames, and a picture covering two of them now and
    // then catches them up, as a clock that jitters and drops frames never does: each frame shows
    // the picture that covers its time, over a long track too (two hours of them).
    uneven.resize(216000);
    for (size_t at = 400; at < uneven.size(); ++at)
        uneven[at] = at % 3 == 0 ? 1100 : 1000;
    std::vector<int64_t> starts{0};
    for (size_t at = 0; at + 1 < uneven.size(); ++at)
        starts.push_back(starts.back() + uneven[at]);
    const TrackRate rate = ChooseTrackRate(30000, uneven);
    EXPECT_EQ(rate.sampleDuration, 1000u);
    const FrameJitter jitter = FrameJitterUnits(starts, 0, rate, 1, 30000);
    EXPECT_EQ(jitter.early, 0);
    EXPECT_EQ(jitter.late, 0);
}

// Samples that last no time, as a damaged or hostile table lists them, state no rate of their own:
// a rate comes only from those that last, and never has frames of no length.
TEST(TrackRate, SamplesThatLastNoTimeStateNoRate)
{
    const std::vector<uint32_t> tables[] = {
        {0, 0, 0, 2}, {0, 0, 0, 0}, {3003, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3003}};
    for (const uint32_t timeScale : {0u, 1u, 600u, 90000u}) {
        for (const auto& durations : tables) {
            const TrackRate rate = ChooseTrackRate(timeScale, durations);
            EXPECT_TRUE(rate.timeScale == 0 || rate.sampleDuration != 0) << timeScale;
            EXPECT_EQ(FitTrackRate(timeScale, durations).sampleDuration == 0,
                      FitTrackRate(timeScale, durations).timeScale == 0);
        }
    }
}

// A picture that begins a unit after its frame's time is that frame's, where a unit is less than
// a quarter of a frame; a coarser time scale leaves each frame its own time.
TEST(TrackRate, AFrameReachesAUnitBeyondItsTimeWhereUnitsAreFine)
{
    // 25 frames a second at 90000: frame 1 begins at 3600.
    EXPECT_EQ(FrameReachUnits(1, {25, 1}, 1, 90000), 3601);
    EXPECT_EQ(FrameReachUnits(0, {25, 1}, 1, 90000), 1);
    // 24000/1001 at 90000: frame 2 begins at 7507.5, which a writer rounds to 7507 or 7508.
    EXPECT_EQ(FrameReachUnits(2, {24000, 1001}, 1, 90000), 7508);
    // Quarter frames: frame 3 begins at 12 and ends at 16; a picture at 13 is the next frame's.
    EXPECT_EQ(FrameReachUnits(3, {30, 1}, 1, 120), 12);
    // Frames of five units, a unit being a fifth of a frame.
    EXPECT_EQ(FrameReachUnits(3, {120, 1}, 1, 600), 16);
    // The same in units of a time base of 1001 / 30000 seconds, frames of 30000/1001.
    EXPECT_EQ(FrameReachUnits(7, {30000, 1001}, 1001, 30000), 7);
    EXPECT_EQ(FrameStartUnits(2, {24000, 1001}, 1, 90000), 7507);
}

// A track of three to six pictures, each up to 0.45 of a frame off its frame's time (drawn
// evenly, or as the sum of three, bell-shaped; fixed seeds), is too short to tell a clock's
// jitter from pictures that last unequally long: as ffprobe counts its samples, it has a frame
// for each picture, frame n reaching picture n and stopping short of the next, however long the
// last lasts, where they jitter. Pictures that lie within a unit of the frames of a listed rate
// keep them, a hold among them too.
TEST(TrackRate, AFewJitteredPicturesAreAFrameEach)
{
    for (const auto& [numerator, denominator] : kClockRates) {
        for (const uint32_t timeScale : {600u, 1000u, 30000u, 90000u}) {
            const double frame = double(timeScale) * denominator / numerator;
            for (size_t count = 3; count <= 6; ++count) {
                for (const double size : {0.3, 0.38, 0.45}) {
                    for (const bool isBell : {false, true}) {
                        SCOPED_TRACE(testing::Message()
                                     << numerator << "/" << denominator << " at " << timeScale
                                     << ", " << count << " pictures, jitter " << size
                                     << (isBell ? " bell" : ""));
                        std::mt19937 random(uint32_t(count * 100 + size * 100));
                        std::uniform_real_distribution<double> even(-size, size);
                        std::uniform_real_distribution<double> part(-size / 3, size / 3);
                        std::vector<int64_t> starts;
                        for (size_t at = 0; at < count; ++at) {
                            const double off = at == 0  ? 0
                                               : isBell ? part(random) + part(random) + part(random)
                                                        : even(random);
                            starts.push_back(std::llround((double(at) + off) * frame));
                        }
                        // The last lasts to its frame's end, as a muxer gives it the rate's.
                        std::vector<uint32_t> durations;
                        for (size_t at = 0; at < count; ++at)
                            durations.push_back(
                                uint32_t((at + 1 < count ? starts[at + 1]
                                                         : std::llround(double(count) * frame)) -
                                         starts[at]));
                        const TrackRate rate = ChooseTrackRate(timeScale, durations);
                        const FrameJitter jitter = FrameJitterUnits(starts, 0, rate, 1, timeScale);
                        // Pictures within a unit of the frames of the rate are as many frames
                        // as their time spans, to the nearest.
                        const auto end = __int128{starts.back()} + durations.back();
                        const __int128 perFrame = __int128{rate.sampleDuration} * timeScale;
                        const auto frames =
                            jitter.pictures > 0
                                ? jitter.pictures
                                : uint64_t((2 * end * rate.timeScale + perFrame) / (2 * perFrame));
                        EXPECT_EQ(frames, count) << rate.timeScale << "/" << rate.sampleDuration;
                        for (size_t at = 0; at < count; ++at) {
                            const __int128 reach =
                                FrameReachUnits(at, rate, 1, timeScale, jitter.late);
                            EXPECT_GE(reach, starts[at]) << at;
                            if (at + 1 < count) {
                                EXPECT_LT(reach, starts[at + 1]) << at;
                            }
                        }
                    }
                }
            }
        }
    }
    // Pictures on the frames of 25 a second, one held for a frame more, and the first of 30000/1001
    // held for three: the holds stay, as ffmpeg's frames at the rate repeat them.
    const std::vector<uint32_t> heldAmongFew = {512, 1024, 512, 512, 512};
    const std::vector<uint32_t> firstHeld = {3003, 1001, 1001, 1001};
    for (const auto& [timeScale, durations, frame, frames] :
         {std::tuple{12800u, heldAmongFew, 512u, 6u}, std::tuple{30000u, firstHeld, 1001u, 6u}}) {
        std::vector<int64_t> starts{0};
        for (size_t at = 0; at + 1 < durations.size(); ++at)
            starts.push_back(starts.back() + durations[at]);
        const TrackRate rate = ChooseTrackRate(timeScale, durations);
        EXPECT_EQ(rate.timeScale, timeScale);
        EXPECT_EQ(rate.sampleDuration, frame);
        EXPECT_EQ(FrameJitterUnits(starts, 0, rate, 1, timeScale).pictures, 0u);
        EXPECT_EQ(FrameStartUnits(frames, rate, 1, timeScale),
                  std::accumulate(durations.begin(), durations.end(), int64_t{0}));
    }
}

// A short track, of as many pictures as the first samples that have a say or a few more, one of
// them held for a frame more midway or late, its clock keeping time or jittering by up to a
// twentieth of a frame (fixed seed): the hold is no drift about a lower rate caught up by it
// (13 pictures of 24000/1001 at 600 read as 20 a second), nor its shortest durations a higher
// rate. The track is at the rate it was made at, or at the one 1000/1001 beside it that so few
// cannot tell, or that its durations state, as many frames as it spans, and each frame reaches
// the picture that covers it.
TEST(TrackRate, AHoldAmongAShortTracksPicturesKeepsTheRecordedRate)
{
    for (const auto& [numerator, denominator] : kClockRates) {
        for (const uint32_t timeScale : {600u, 1000u, 2997u, 30000u, 90000u}) {
            const double frame = double(timeScale) * denominator / numerator;
            for (const size_t count : {size_t{12}, size_t{13}, size_t{16}, size_t{20}}) {
                for (const size_t heldAt : {count / 2 + 1, count - 2}) {
                    for (const double jitter : {0.0, 0.05}) {
                        SCOPED_TRACE(testing::Message()
                                     << numerator << "/" << denominator << " at " << timeScale
                                     << ", " << count << " pictures, " << heldAt << " held, jitter "
                                     << jitter);
                        std::mt19937 random(uint32_t(count + heldAt));
                        std::uniform_real_distribution<double> off(-jitter, jitter);
                        // Picture n at frame n, or n + 1 after the held one; the last lasts to
                        // its frame's end.
                        std::vector<int64_t> starts;
                        for (size_t at = 0; at <= count; ++at) {
                            const auto shown = double(at > heldAt ? at + 1 : at);
                            starts.push_back(std::llround(
                                (shown + (at > 0 && at < count ? off(random) : 0)) * frame));
                        }
                        const std::vector<uint32_t> durations = DurationsOf(starts);
                        const TrackRate rate = ChooseTrackRate(timeScale, durations);
                        // Durations alike but the held one's state their rate, as ffprobe
                        // reads it (2997/125 for 24000/1001 at 2997).
                        const auto alike = size_t(
                            std::count(durations.begin(), durations.end(), rate.sampleDuration));
                        const bool isStated = rate.timeScale == timeScale && alike + 2 >= count;
                        if (!IsBeside(rate, numerator, denominator) && !isStated) {
                            EXPECT_EQ(uint64_t{rate.timeScale} * denominator,
                                      uint64_t{numerator} * rate.sampleDuration)
                                << rate.timeScale << "/" << rate.sampleDuration;
                        }
                        const __int128 perFrame = __int128{rate.sampleDuration} * timeScale;
                        EXPECT_EQ((2 * __int128{starts.back()} * rate.timeScale + perFrame) /
                                      (2 * perFrame),
                                  __int128(count + 1));
                        starts.pop_back();
                        const int64_t late = FrameJitterUnits(starts, 0, rate, 1, timeScale).late;
                        for (uint64_t at = 0; at <= count; ++at) {
                            const size_t picture = at <= heldAt ? at : at - 1;
                            const __int128 reach = FrameReachUnits(at, rate, 1, timeScale, late);
                            EXPECT_GE(reach, starts[picture]) << at;
                            if (picture + 1 < count) {
                                EXPECT_LT(reach, starts[picture + 1]) << at;
                            }
                        }
                    }
                }
            }
        }
    }
}

/// The start times of pictures 0 to `count` of frames of `frame` units, each but the first and
/// the last moved by up to 0.45 of a frame either way, drawn evenly from `seed`.
std::vector<int64_t> HalfFrameJitteredStarts(double frame, size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> off(-0.45, 0.45);
    std::vector<int64_t> starts;
    for (size_t at = 0; at <= count; ++at) {
        starts.push_back(
            std::llround((double(at) + (at > 0 && at < count ? off(random) : 0)) * frame));
    }
    return starts;
}

// A short track of 7 to 20 pictures whose clock jitters by up to 0.45 of a frame either way,
// drawn evenly (fixed seeds) over 0.8 of a frame or more, so that one quarter of their span may
// lie nearly empty by chance and no rule of a clock's scatter reads them: as ffprobe counts its
// samples, it has a frame for each picture, frame n reaching picture n and stopping short of the
// next (12 pictures of 29.97 at 600 are 12 frames, not the 13 of the shortest durations' rate).
TEST(TrackRate, AShortTrackJitteredByNearlyHalfAFrameIsAFrameForEachPicture)
{
    size_t tracks = 0;
    for (const auto& [numerator, denominator] : kClockRates) {
        for (const uint32_t timeScale : {600u, 1000u, 24000u, 90000u}) {
            const double frame = double(timeScale) * denominator / numerator;
            for (const size_t count : {size_t{8}, size_t{12}, size_t{16}}) {
                for (uint32_t seed = 0; seed < 16; ++seed) {
                    std::vector<int64_t> starts = HalfFrameJitteredStarts(frame, count, seed);
                    const std::vector<uint32_t> durations = DurationsOf(starts);
                    // Those that a rule of scatter reads are tested above; a narrower draw, or
                    // one that wanders, may be a drift or a gap.
                    double lowest = 0;
                    double highest = 0;
                    for (size_t at = 0; at < count; ++at) {
                        lowest = std::min(lowest, double(starts[at]) - double(at) * frame);
                        highest = std::max(highest, double(starts[at]) - double(at) * frame);
                    }
                    if (detail::FitRateOverTheTrack(timeScale, durations).timeScale != 0 ||
                        highest - lowest < 0.8 * frame)
                        continue;
                    SCOPED_TRACE(testing::Message()
                                 << numerator << "/" << denominator << " at " << timeScale << ", "
                                 << count << " pictures, seed " << seed);
                    ++tracks;
                    const TrackRate rate = ChooseTrackRate(timeScale, durations);
                    starts.pop_back();
                    const FrameJitter jitter = FrameJitterUnits(starts, 0, rate, 1, timeScale);
                    EXPECT_EQ(jitter.pictures, count)
                        << rate.timeScale << "/" << rate.sampleDuration;
                    for (size_t at = 0; at < count; ++at) {
                        const __int128 reach = FrameReachUnits(at, rate, 1, timeScale, jitter.late);
                        EXPECT_GE(reach, starts[at]) << at;
                        if (at + 1 < count) {
                            EXPECT_LT(reach, starts[at + 1]) << at;
                        }
                    }
                }
            }
        }
    }
    // Enough of them fit no rule of scatter for the test to say something.
    EXPECT_GE(tracks, 10u);
}

// A short track of 7 to 20 pictures, many of them held for a frame more at no fixed cadence,
// each on its frame's time exactly (durations whole frames of the rate, at time scales that hold
// them): the holds are no clock's jitter about the frames of a lower rate (7 pictures of 24 at
// 24000, covering 1, 2, 2, 1, 1, 1 and 2 frames, read as 18 a second). The track is at the rate it
// was made at, and spans as many frames as its pictures cover.
TEST(TrackRate, PicturesHeldOnTheFramesOfAShortTrackKeepTheirRate)
{
    const struct
    {
        uint32_t numerator, denominator, timeScale;
    } rates[] = {{24, 1, 24000},       {24, 1, 90000},       {25, 1, 90000},      {30, 1, 30000},
                 {50, 1, 1000},        {60, 1, 600},         {25, 1, 1000},       {60, 1, 90000},
                 {30000, 1001, 30000}, {24000, 1001, 24000}, {60000, 1001, 60000}};
    // Frames that picture n covers.
    constexpr std::string_view covers = "1221112122112211121221";
    for (const auto& [numerator, denominator, timeScale] : rates) {
        const uint64_t frame = uint64_t{timeScale} * denominator / numerator;
        for (const size_t count :
             {size_t{7}, size_t{9}, size_t{12}, size_t{13}, size_t{16}, size_t{20}}) {
            SCOPED_TRACE(testing::Message() << numerator << "/" << denominator << " at "
                                            << timeScale << ", " << count << " pictures");
            std::vector<uint32_t> durations;
            uint64_t frames = 0;
            for (size_t at = 0; at < count; ++at) {
                const auto held = uint64_t(covers[at] - '0');
                durations.push_back(uint32_t(held * frame));
                frames += held;
            }
            const TrackRate rate = ChooseTrackRate(timeScale, durations);
            ASSERT_NE(rate.timeScale, 0u);
            EXPECT_EQ(uint64_t{rate.timeScale} * denominator,
                      uint64_t{numerator} * rate.sampleDuration)
                << rate.timeScale << "/" << rate.sampleDuration;
            const uint64_t total = std::accumulate(durations.begin(), durations.end(), uint64_t{0});
            EXPECT_EQ(total * rate.timeScale, frames * rate.sampleDuration * timeScale);
        }
    }
}

// Pictures that each begin on a frame of their rate, some held for whole frames of it: at a
// regular cadence (1, 2, 1, 2 or 1, 1, 2 frames), two held in a short track, or one held in five
// (ffprobe's r_frame_rate says the rate they were made at, 24/1 for 1, 2, 1, 2 of 24 at 24000).
// The holds are no jitter about a lower rate (16, 18 or 20 a second): the track keeps the rate,
// spans the frames its pictures cover, and each frame reaches the picture that covers it and
// stops short of the next. And a whole track of 9 to 20 pictures that a clock jitters by up to
// 0.45 of a frame (fixed seeds), which the rules of a clock's scatter read as more frames of a
// higher rate: a frame for each picture, as ffprobe counts them, and 20 of them at the rate they
// were made at (or the one 1000/1001 beside it).
TEST(TrackRate, PicturesHeldOnTheirFramesOrJitteredInAShortTrackKeepTheirRate)
{
    const struct
    {
        uint32_t numerator, denominator, timeScale;
    } rates[] = {{24, 1, 24000},       {24, 1, 1000},  {25, 1, 90000},     {30, 1, 600},
                 {30000, 1001, 30000}, {50, 1, 1000},  {60, 1, 600},       {24000, 1001, 2997},
                 {60000, 1001, 90000}, {120, 1, 1000}, {24000, 1001, 600}, {30000, 1001, 90000}};
    for (const auto& [numerator, denominator, timeScale] : rates) {
        const double frame = double(timeScale) * denominator / numerator;
        for (const std::string_view covers :
             {std::string_view("121212121212"), std::string_view("112112112112112112112112"),
              std::string_view("111121111211"), std::string_view("11211"),
              std::string_view("12121212121212121212121212121212121212121212121212121212121212")}) {
            // Five pictures tell a hold from a clock's jitter only where a unit is finer than
            // a thirtieth of a frame.
            if (covers.size() < 6 && frame < 30)
                continue;
            SCOPED_TRACE(testing::Message() << numerator << "/" << denominator << " at "
                                            << timeScale << ", covering " << covers);
            // Picture n at the nearest unit to its frame's time; the last lasts its frames.
            std::vector<int64_t> starts;
            std::vector<uint64_t> frames{0};
            for (const char cover : covers) {
                starts.push_back(std::llround(double(frames.back()) * frame));
                frames.push_back(frames.back() + uint64_t(cover - '0'));
            }
            starts.push_back(std::llround(double(frames.back()) * frame));
            const std::vector<uint32_t> durations = DurationsOf(starts);
            starts.pop_back();
            const TrackRate rate = ChooseTrackRate(timeScale, durations);
            // Or the duration of a frame that they state, as ffprobe reads it (2997/125).
            const bool isStated =
                rate.timeScale == timeScale &&
                std::all_of(durations.begin(), durations.end(),
                            [&](uint32_t duration) { return duration % rate.sampleDuration == 0; });
            // A short track cannot tell the rate from the one 1000/1001 beside it.
            if (!isStated && !IsBeside(rate, numerator, denominator)) {
                EXPECT_EQ(uint64_t{rate.timeScale} * denominator,
                          uint64_t{numerator} * rate.sampleDuration)
                    << rate.timeScale << "/" << rate.sampleDuration;
            }
            const FrameJitter jitter = FrameJitterUnits(starts, 0, rate, 1, timeScale);
            EXPECT_EQ(jitter.pictures, 0u);
            const __int128 perFrame = __int128{rate.sampleDuration} * timeScale;
            const int64_t end = starts.back() + durations.back();
            EXPECT_EQ((2 * __int128{end} * rate.timeScale + perFrame) / (2 * perFrame),
                      __int128(frames.back()));
            size_t picture = 0;
            for (uint64_t at = 0; at < frames.back(); ++at) {
                while (picture + 1 < starts.size() && frames[picture + 1] <= at)
                    ++picture;
                const __int128 reach = FrameReachUnits(at, rate, 1, timeScale, jitter.late);
                ASSERT_GE(reach, starts[picture]) << at;
                if (picture + 1 < starts.size()) {
                    ASSERT_LT(reach, starts[picture + 1]) << at;
                }
            }
        }
    }
    size_t tracks = 0;
    for (const auto& [numerator, denominator] : kClockRates) {
        for (const uint32_t timeScale : {1000u, 24000u, 90000u}) {
            const double frame = double(timeScale) * denominator / numerator;
            for (const size_t count : {size_t{9}, size_t{12}, size_t{20}}) {
                for (uint32_t seed = 0; seed < 8; ++seed) {
                    std::vector<int64_t> starts = HalfFrameJitteredStarts(frame, count, seed);
                    const std::vector<uint32_t> durations = DurationsOf(starts);
                    starts.pop_back();
                    // Only those that lie one to a frame within less than a frame, step as a
                    // clock's jitter does and show no gap are so.
                    if (!detail::FitShortTrackOfPictures(starts, 0, {numerator, denominator}, 1,
                                                         timeScale)
                             .fits)
                        continue;
                    SCOPED_TRACE(testing::Message()
                                 << numerator << "/" << denominator << " at " << timeScale << ", "
                                 << count << " pictures, seed " << seed);
                    ++tracks;
                    const TrackRate rate = ChooseTrackRate(timeScale, durations);
                    const FrameJitter jitter = FrameJitterUnits(starts, 0, rate, 1, timeScale);
                    if (jitter.pictures == 0) {
                        // The rules read them as they are: one to each frame, each reaching its
                        // own.
                        for (size_t at = 0; at < count; ++at) {
                            const __int128 reach =
                                FrameReachUnits(at, rate, 1, timeScale, jitter.late);
                            ASSERT_GE(reach, starts[at]) << at;
                            if (at + 1 < count) {
                                ASSERT_LT(reach, starts[at + 1]) << at;
                            }
                        }
                    } else {
                        EXPECT_EQ(jitter.pictures, count);
                    }
                    // Fewer pictures so jittered tell 24 from 25 no better than by chance.
                    const bool isClocks = uint64_t{rate.timeScale} * denominator ==
                                          uint64_t{numerator} * rate.sampleDuration;
                    EXPECT_TRUE(count < 20 || isClocks || IsBeside(rate, numerator, denominator))
                        << rate.timeScale << "/" << rate.sampleDuration;
                }
            }
        }
    }
    EXPECT_GE(tracks, 40u);
    // 240 a second at 600, whose frames of 2.5 units ffmpeg rounds to 0, 3, 5, 8, ... units, the
    // last lasting 3 or 2 (ffprobe's r_frame_rate says 240/1): each a frame of its own, not 300 a
    // second of the shortest duration, however few.
    for (const std::vector<uint32_t>& durations :
         {std::vector<uint32_t>{3, 2, 3, 2, 3, 3}, std::vector<uint32_t>{3, 2, 3, 2, 3, 2, 3, 3},
          std::vector<uint32_t>{3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2}}) {
        SCOPED_TRACE(testing::PrintToString(durations));
        const TrackRate rate = ChooseTrackRate(600, durations);
        EXPECT_EQ(uint64_t{rate.timeScale}, 240u * rate.sampleDuration);
        std::vector<int64_t> starts{0};
        for (size_t at = 0; at + 1 < durations.size(); ++at)
            starts.push_back(starts.back() + durations[at]);
        const FrameJitter jitter = FrameJitterUnits(starts, 0, rate, 1, 600);
        for (size_t at = 0; at < durations.size(); ++at) {
            const __int128 reach = FrameReachUnits(at, rate, 1, 600, jitter.late);
            EXPECT_GE(reach, starts[at]) << at;
            if (at + 1 < durations.size()) {
                EXPECT_LT(reach, starts[at + 1]) << at;
            }
        }
    }
}

// A whole short track whose pictures ffmpeg's setts filter moved off their frames by
// (mod(N*step,9)-4) of 0.45 / 4 of a frame, as the remuxing tests do: 24 at 24000 writes 0, 888,
// 2224, 2552, ... So few pictures, jittered so, fix no slope to a thousandth, so the least squares
// line over them cannot tell the rate they were made at from the one 1000/1001 beside it; the
// track keeps the rate they were made at where the rules of its scatter read it.
TEST(TrackRate, AJitteredShortTrackKeepsItsRateBesideItsNtscTwin)
{
    const struct
    {
        uint32_t numerator, denominator, timeScale;
        size_t count;
        int step;
    } tracks[] = {{24, 1, 24000, 12, 3},       {24, 1, 1000, 15, 3},       {24, 1, 90000, 17, 5},
                  {30, 1, 600, 12, 3},         {30, 1, 2997, 18, 5},       {30, 1, 24000, 15, 3},
                  {30000, 1001, 24000, 13, 3}, {30000, 1001, 24000, 17, 7}};
    for (const auto& [numerator, denominator, timeScale, count, step] : tracks) {
        SCOPED_TRACE(testing::Message() << numerator << "/" << denominator << " at " << timeScale
                                        << ", " << count << " pictures, step " << step);
        const auto shift =
            int64_t(uint64_t{timeScale} * denominator * 45 / (uint64_t{numerator} * 400));
        const double frame = double(timeScale) * denominator / numerator;
        std::vector<int64_t> starts;
        for (size_t at = 0; at < count; ++at) {
            const int64_t off = at == 0 ? 0 : (int64_t(at) * step % 9 - 4) * shift;
            starts.push_back(std::llround(double(at) * frame) + off);
        }
        // The last lasts a frame, as ffmpeg writes it.
        starts.push_back(starts.back() + std::llround(frame));
        const std::vector<uint32_t> durations = DurationsOf(starts);
        const TrackRate rate = ChooseTrackRate(timeScale, durations);
        EXPECT_EQ(uint64_t{rate.timeScale} * denominator, uint64_t{numerator} * rate.sampleDuration)
            << rate.timeScale << "/" << rate.sampleDuration;
    }
}

// A whole short track whose pictures a clock moved off their frames by whole parts of a frame,
// each but the first: by (mod(N*step,parts)-shift) parts, as ffmpeg's setts filter stamps them
// (quarters of 10 a second at 600: 0, 90, 135, 180, 225, 330, ...), or by (mod(N*2,9)-4) of 0.45 /
// 4 of a frame, as the remuxing tests do. So few pictures fix their mean duration only to a few
// twelfths of a frame a second, so it is no rate: the track is at the rate it was made at, a rate
// of twelfths that no camera lists (12.5) as a listed one (not 127/12 for 10, 21/1 or 600/22 for
// 20, 38/3 for 12.5, 58/1 for 60), and frame n reaches picture n. So too over a few dozen
// pictures of 12.5 moved by sixths, which lie on the frames of 75 (not 75/1).
TEST(TrackRate, AShortTrackMovedByPartsOfAFrameKeepsTheRecordedRate)
{
    const struct
    {
        uint32_t numerator, denominator, timeScale;
        size_t count;
        int64_t parts, step, shift; ///< parts 0 for the remuxing tests' ninths
    } tracks[] = {
        {10, 1, 600, 8, 4, 3, 0},    {10, 1, 1000, 8, 4, 3, 1},   {10, 1, 600, 7, 4, 3, 1},
        {20, 1, 600, 8, 4, 3, 2},    {20, 1, 1000, 8, 4, 3, 2},   {8, 1, 1000, 8, 4, 3, 1},
        {8, 1, 600, 8, 4, 3, 1},     {12, 1, 90000, 6, 5, 7, 2},  {25, 1, 2997, 7, 5, 7, 2},
        {50, 1, 600, 6, 5, 7, 2},    {60, 1, 1000, 8, 0, 0, 0},   {25, 2, 600, 12, 0, 0, 0},
        {25, 2, 1000, 12, 0, 0, 0},  {25, 2, 90000, 12, 0, 0, 0}, {25, 2, 1000, 8, 5, 7, 2},
        {25, 3, 90000, 8, 5, 7, 2},  {24, 1, 1000, 8, 0, 0, 0},   {25, 2, 1000, 24, 6, 5, 2},
        {25, 2, 600, 30, 6, 5, 2},   {25, 2, 2997, 40, 6, 5, 2},  {25, 2, 600, 16, 5, 7, 2},
        {25, 2, 2997, 16, 5, 7, 2},  {25, 3, 1000, 16, 5, 7, 2},  {25, 3, 90000, 16, 5, 7, 2},
        {25, 2, 90000, 10, 6, 5, 2}, {25, 2, 1000, 10, 6, 5, 2}};
    for (const auto& [numerator, denominator, timeScale, count, parts, step, shift] : tracks) {
        SCOPED_TRACE(testing::Message() << numerator << "/" << denominator << " at " << timeScale
                                        << ", " << count << " pictures, " << parts << " parts");
        const std::vector<uint32_t> durations =
            DurationsOf(MovedStarts(numerator, denominator, timeScale, count, [&](int64_t at) {
                if (at == 0)
                    return 0.0;
                return parts == 0 ? double(at * 2 % 9 - 4) * 0.45 / 4
                                  : double(at * step % parts - shift) / double(parts);
            }));
        const TrackRate rate = ChooseTrackRate(timeScale, durations);
        EXPECT_EQ(uint64_t{rate.timeScale} * denominator, uint64_t{numerator} * rate.sampleDuration)
            << rate.timeScale << "/" << rate.sampleDuration;
        ExpectEachFrameReachesItsPicture(timeScale, durations, rate);
    }
}

// Pictures of 50 or 60 a second at 2997, some held, each on its frame's time rounded to the unit:
// their durations, mostly 60 (or 50) units, state 49.95 (59.94) a second, a thousandth off the
// rate they lie on the frames of, which is no rate they were made at. ffprobe's r_frame_rate says
// 50/1 for such a movie of ffmpeg's (60, 120, 120, 120, 60, 120, 60, 120, 119, 60, ... units).
TEST(TrackRate, HeldPicturesKeepTheWholeRateBesideTheDurationTheyState)
{
    for (const uint32_t numerator : {50u, 60u}) {
        for (const std::string_view covers : {"1222121211111", "12121212121212", "1112111211"}) {
            SCOPED_TRACE(testing::Message() << numerator << " at 2997, covering " << covers);
            const double frame = 2997.0 / numerator;
            std::vector<int64_t> starts;
            uint64_t frames = 0;
            for (const char cover : covers) {
                starts.push_back(std::llround(double(frames) * frame));
                frames += uint64_t(cover - '0');
            }
            starts.push_back(std::llround(double(frames) * frame));
            const TrackRate rate = ChooseTrackRate(2997, DurationsOf(starts));
            EXPECT_EQ(uint64_t{rate.timeScale}, uint64_t{numerator} * rate.sampleDuration)
                << rate.timeScale << "/" << rate.sampleDuration;
        }
    }
}

/// Pictures 0 to `count - 1` of a camera at numerator / denominator frames a second, picture n
/// covering `covers` (n) frames from `frameOf[n]`, each moved off its frame's time by `off` (n) of
/// a frame, the first at 0; the durations end a frame after the last picture's time.
struct HeldPictures
{
    std::vector<int64_t> starts;
    std::vector<uint32_t> durations;
    std::vector<uint64_t> frameOf;
    uint64_t frames = 0;
};

template <typename Covers, typename Off>
HeldPictures MakeHeldPictures(uint32_t numerator, uint32_t denominator, uint32_t timeScale,
                              size_t count, Covers&& covers, Off&& off)
{
    const double frame = double(timeScale) * denominator / numerator;
    HeldPictures made;
    for (size_t at = 0; at < count; ++at) {
        made.frameOf.push_back(made.frames);
        made.starts.push_back(std::llround((double(made.frames) + off(at)) * frame));
        made.frames += covers(at);
    }
    for (int64_t& start : made.starts)
        start -= made.starts.front();
    made.durations = DurationsOf(made.starts);
    made.durations.push_back(uint32_t(std::llround(frame)));
    return made;
}

/// Frame k of `rate`, as `jitter` reads the pictures, shows the picture that covers it.
void ExpectEachFrameShowsItsPicture(uint32_t timeScale, const HeldPictures& made, TrackRate rate,
                                    const FrameJitter& jitter)
{
    for (uint64_t frame = 0, picture = 0; frame < made.frames; ++frame) {
        while (picture + 1 < made.frameOf.size() && made.frameOf[picture + 1] <= frame)
            ++picture;
        const __int128 reach = FrameReachUnits(frame, rate, 1, timeScale, jitter.late);
        const auto shown =
            size_t(std::upper_bound(made.starts.begin(), made.starts.end(), int64_t(reach)) -
                   made.starts.begin() - 1);
        ASSERT_EQ(shown, picture) << "frame " << frame;
    }
}

// Stills that ffmpeg selected from a source at a rate and wrote as they fell, each held for two
// to six of its frames (-fps_mode passthrough), with their durations as ffprobe lists them and
// its r_frame_rate: stills after the first that fit an NTSC rate as well as the whole one that
// the whole track fits are at the whole one, as ffprobe reads them, each frame showing its still.
TEST(TrackRate, StillsThatFfmpegWroteReadItsRate)
{
    struct Written
    {
        uint32_t timeScale;
        std::vector<uint32_t> durations;
        std::vector<uint64_t> frameOf;
        uint32_t numerator;
        uint32_t denominator;
    };
    const Written written[] = {
        {1000,
         {33, 100, 34, 100, 50, 100, 83, 83, 34, 66, 84, 33, 50, 17},
         {0, 2, 8, 10, 16, 19, 25, 30, 35, 37, 41, 46, 48, 51},
         60,
         1},
    };
    for (const Written& movie : written) {
        SCOPED_TRACE(testing::Message()
                     << movie.numerator << "/" << movie.denominator << " at " << movie.timeScale);
        const TrackRate rate = ChooseTrackRate(movie.timeScale, movie.durations);
        ASSERT_EQ(uint64_t{rate.timeScale} * movie.denominator,
                  uint64_t{movie.numerator} * rate.sampleDuration)
            << rate.timeScale << "/" << rate.sampleDuration;
        HeldPictures made;
        made.durations = movie.durations;
        made.frameOf = movie.frameOf;
        made.frames = movie.frameOf.back() + 1;
        made.starts = {0};
        for (size_t at = 0; at + 1 < movie.durations.size(); ++at)
            made.starts.push_back(made.starts.back() + movie.durations[at]);
        const FrameJitter jitter = FrameJitterUnits(made.starts, 0, rate, 1, movie.timeScale);
        ExpectEachFrameShowsItsPicture(movie.timeScale, made, rate, jitter);
    }
}

// ffmpeg's muxer, writing no edits beside AAC, moves the first picture to the track's start and
// lengthens it by the priming; where a remux then jittered every picture by up to three tenths of
// a frame with setts, the first too, it lengthens or shortens the first by that one's jitter
// besides, and a frame that the camera dropped leaves a hold among the later pictures. The first
// picture is one frame all the same (ffmpeg's lead), and the hold covers two: the first picture
// lengthened by its own jitter and the hold are no first picture held, which would put every frame
// on the picture before its own. So too where a tenth of a frame is only a few units (2.5 at 600):
// the later pictures then lie within two units of their frames, as after a rounded hold, but
// spread further apart than that.
TEST(TrackRate, AHoldAmongJitteredPicturesAfterAMovedFirstPictureKeepsTheFirstOneFrame)
{
    const std::pair<uint32_t, uint32_t> rates[] = {
        {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}};
    for (const auto& [numerator, denominator] : rates) {
        for (const uint32_t timeScale : {600u, 1000u, 2997u, 24000u, 30000u, 90000u}) {
            for (const uint32_t soundRate : {48000u, 44100u}) {
                for (const int percent : {10, 20, 30}) {
                    for (const size_t count : {size_t{61}, size_t{140}}) {
                        SCOPED_TRACE(testing::Message()
                                     << numerator << "/" << denominator << " at " << timeScale
                                     << ", AAC at " << soundRate << ", " << count << " pictures, "
                                     << percent << "% jitter");
                        const double frame = double(timeScale) * denominator / numerator;
                        // The priming, and setts' (mod(N*7,5)-2) steps of percent / 2, whose
                        // first, the first picture's, the muxer takes back from every later one.
                        const double primed = 1024.0 * timeScale / soundRate / frame;
                        const auto step = [&](size_t at) {
                            return double(int64_t(at * 7 % 5) - 2) * percent / 200.0;
                        };
                        const HeldPictures made = MakeHeldPictures(
                            numerator, denominator, timeScale, count,
                            [&](size_t at) { return at == 29 || at == count * 2 / 3 ? 2u : 1u; },
                            [&](size_t at) {
                                return at == 0 ? 0.0 : primed + step(at) - std::min(step(0), 0.0);
                            });
                        const TrackRate rate = ChooseTrackRate(timeScale, made.durations);
                        ASSERT_EQ(uint64_t{rate.timeScale} * denominator,
                                  uint64_t{numerator} * rate.sampleDuration)
                            << rate.timeScale << "/" << rate.sampleDuration;
                        const FrameJitter jitter =
                            FrameJitterUnits(made.starts, 0, rate, 1, timeScale,
                                             TimesOf::WholeTrack, {1024, 1, soundRate});
                        EXPECT_GT(jitter.lead, 0);
                        ExpectEachFrameShowsItsPicture(timeScale, made, rate, jitter);
                    }
                }
            }
        }
    }
}

// ffmpeg's muxer, writing fragments or no edits beside AAC, lengthens a first picture that the
// camera held for two or three frames by the priming as well: the later pictures begin the
// priming after the frames that it covers. It keeps those frames, as the movie written with edits
// shows it, and only the priming is the lead (1024 samples, rounded down to a unit).
TEST(TrackRate, AFirstPictureHeldAndMovedByThePrimingKeepsTheFramesOfItsHold)
{
    const std::pair<uint32_t, uint32_t> rates[] = {
        {24000, 1001}, {25, 1}, {30000, 1001}, {50, 1}, {60000, 1001}};
    for (const auto& [numerator, denominator] : rates) {
        for (const uint32_t timeScale : {600u, 1000u, 2997u, 24000u, 30000u, 90000u}) {
            for (const uint32_t soundRate : {48000u, 44100u}) {
                for (const uint32_t held : {2u, 3u}) {
                    SCOPED_TRACE(testing::Message()
                                 << numerator << "/" << denominator << " at " << timeScale
                                 << ", AAC at " << soundRate << ", first held for " << held);
                    const double frame = double(timeScale) * denominator / numerator;
                    const double primed = 1024.0 * timeScale / soundRate;
                    const HeldPictures made = MakeHeldPictures(
                        numerator, denominator, timeScale, 61,
                        [&](size_t at) { return at == 0 ? held : 1u; },
                        [&](size_t at) { return at == 0 ? 0.0 : primed / frame; });
                    // At 600 and 2997 a frame of NTSC is no whole number of units: the rate is
                    // near it.
                    const TrackRate rate = ChooseTrackRate(timeScale, made.durations);
                    ASSERT_GT(rate.sampleDuration, 0u);
                    ASSERT_NEAR(double(rate.timeScale) / rate.sampleDuration,
                                double(numerator) / denominator, 0.0015 * numerator / denominator)
                        << rate.timeScale << "/" << rate.sampleDuration;
                    const FrameJitter jitter =
                        FrameJitterUnits(made.starts, 0, rate, 1, timeScale, TimesOf::WholeTrack,
                                         {1024, 1, soundRate});
                    EXPECT_NEAR(double(jitter.lead), primed, 1.5);
                    ExpectEachFrameShowsItsPicture(timeScale, made, rate, jitter);
                }
            }
        }
    }
}

// Pictures jittered by a quarter of a frame to two fifths of one, many of them held: a section
// of the track held for two frames each, a change of rate part way (the whole one beside its NTSC
// twin, and that held), or a camera that holds a picture now and then for two or three frames.
// setts' (mod(N*7,3)-1) steps put every picture on fixed fractions of its frame (three tenths of a
// frame of 23.976 lie on the frames of 239.76), as a clock's random jitter does not. The track is
// at the rate it was made at, never a multiple whose frames no picture lasts, and each frame shows
// the picture that covers it.
TEST(TrackRate, ManyHeldPicturesJitteredByAQuarterFrameOrMoreKeepTheRecordedRate)
{
    const std::pair<uint32_t, uint32_t> rates[] = {{24000, 1001}, {25, 1}, {30000, 1001},
                                                   {30, 1},       {50, 1}, {60000, 1001}};
    enum class Holds
    {
        Section,
        RateChange,
        RateChangeHeld,
        Scattered
    };
    for (const auto& [numerator, denominator] : rates) {
        for (const uint32_t timeScale : {2997u, 24000u, 30000u, 90000u}) {
            const double frame = double(timeScale) * denominator / numerator;
            for (const Holds holds :
                 {Holds::Section, Holds::RateChange, Holds::RateChangeHeld, Holds::Scattered}) {
                for (const int percent : {30, 35, 40}) {
                    for (const bool isRandom : {false, true}) {
                        for (const size_t count : {size_t{90}, size_t{300}}) {
                            SCOPED_TRACE(testing::Message()
                                         << numerator << "/" << denominator << " at " << timeScale
                                         << ", holds " << int(holds) << ", " << percent
                                         << "% jitter" << (isRandom ? " at random, " : ", ")
                                         << count << " pictures");
                            // Before a change of rate, 40 pictures of the whole rate beside an
                            // NTSC one, or of the NTSC one beside a whole one.
                            const bool isChange =
                                holds == Holds::RateChange || holds == Holds::RateChangeHeld;
                            const double before =
                                denominator == 1001 ? 1001.0 / 1000 : 1000.0 / 1001;
                            std::mt19937 random(uint32_t(count + timeScale + size_t(percent)));
                            std::uniform_real_distribution<double> off(-percent / 100.0,
                                                                       percent / 100.0);
                            double drift = 0;
                            const HeldPictures made = MakeHeldPictures(
                                numerator, denominator, timeScale, count,
                                [&](size_t at) -> uint64_t {
                                    const bool isSection =
                                        holds == Holds::Section || holds == Holds::RateChangeHeld;
                                    return isSection && at >= count / 2 ? 2
                                           : holds != Holds::Scattered  ? 1
                                           : at % 17 == 5               ? 3
                                           : at % 11 == 3               ? 2
                                                                        : 1;
                                },
                                [&](size_t at) {
                                    const double moved =
                                        at == 0 ? 0.0
                                        : isRandom
                                            ? off(random)
                                            : double(int64_t(at * 7 % 3) - 1) * percent / 100.0;
                                    const double early = drift;
                                    if (isChange && at < 40)
                                        drift += before - 1;
                                    return early + moved;
                                });
                            // Pictures that drift across a change of rate by more than the
                            // jitter leaves of half a frame are no longer near frames of their own.
                            if (std::abs(drift) + percent / 100.0 >= 0.5)
                                continue;
                            const TrackRate rate = ChooseTrackRate(timeScale, made.durations);
                            ASSERT_EQ(uint64_t{rate.timeScale} * denominator,
                                      uint64_t{numerator} * rate.sampleDuration)
                                << rate.timeScale << "/" << rate.sampleDuration << ", a frame of "
                                << frame << " units";
                            const FrameJitter jitter =
                                FrameJitterUnits(made.starts, 0, rate, 1, timeScale);
                            ExpectEachFrameShowsItsPicture(timeScale, made, rate, jitter);
                        }
                    }
                }
            }
        }
    }
}

/// The order in which an encoder of B frames `depth` deep codes `count` pictures, as indexes in
/// the order shown: each reference picture before the B frames shown before it, and where three
/// are delayed, the middle one of them (a pyramid's reference) first; 0 alone codes them in turn.
std::vector<size_t> DecodeOrderOf(size_t count, size_t depth)
{
    std::vector<size_t> order{0};
    for (size_t first = 1; first < count; first += depth + 1) {
        const size_t reference = std::min(count - 1, first + depth);
        order.push_back(reference);
        if (depth == 3 && reference == first + 3)
            order.insert(order.end(), {first + 1, first, first + 2});
        else
            for (size_t picture = first; picture < reference; ++picture)
                order.push_back(picture);
    }
    return order;
}

/// The first frame that does not show the picture that ffmpeg's fps filter (round=near) shows
/// there, the latest whose nearest frame it is or lies before it, where a frame reaches `late`
/// units past its time; -1 where each does.
int64_t FirstFrameNotItsNearest(const std::vector<int64_t>& starts, TrackRate rate,
                                uint32_t timeScale, int64_t late)
{
    const double frame = double(timeScale) * rate.sampleDuration / rate.timeScale;
    const auto nearestFrame = [&](int64_t start) {
        return int64_t(std::floor(double(start) / frame + 0.5));
    };
    const int64_t frames = nearestFrame(starts.back()) + 1;
    for (int64_t at = 0, picture = 0; at < frames; ++at) {
        while (size_t(picture + 1) < starts.size() &&
               nearestFrame(starts[size_t(picture) + 1]) <= at)
            ++picture;
        const __int128 reach = FrameReachUnits(uint64_t(at), rate, 1, timeScale, late);
        const auto shown =
            std::upper_bound(starts.begin(), starts.end(), int64_t(reach)) - starts.begin() - 1;
        if (shown != picture)
            return at;
    }
    return -1;
}

/// As above, where a frame reaches as far past its time as the pictures' jitter about the frames
/// of `rate` reads.
int64_t FirstFrameNotItsNearest(const std::vector<int64_t>& starts, TrackRate rate,
                                uint32_t timeScale)
{
    return FirstFrameNotItsNearest(starts, rate, timeScale,
                                   FrameJitterUnits(starts, 0, rate, 1, timeScale).late);
}

// Whole tracks of 20 pictures (and 60, 400), as a remux with ffmpeg's setts filter writes them: a
// clock that jitters by up to a fifth or a third of a frame ((mod(N*7919,601)-300) over 300 of
// that), the first picture held for up to two frames beyond its own, and every packet from one on
// in decode order delayed by a frame, a hold. Among B frames the hold puts a B frame shown before
// the picture decoded before it into that one's frame, its own left empty, and leaves a frame
// empty after that picture: two frames skipped and one crowded for a single hold, which is no
// more than that. Each frame shows the picture that ffmpeg's fps filter (round=near) shows there,
// the latest whose nearest frame it is or lies before it, across rates and time scales.
TEST(TrackRate, AHoldAmongDelayedBFramesLeavesEachFrameItsNearestPicture)
{
    const std::pair<uint32_t, uint32_t> rates[] = {
        {24, 1}, {25, 1}, {30000, 1001}, {60000, 1001}, {24000, 1001}};
    size_t checked = 0;
    for (const auto& [numerator, denominator] : rates) {
        for (const uint32_t timeScale : {600u, 1000u, 2997u, 24000u, 90000u}) {
            const double frame = double(timeScale) * denominator / numerator;
            for (const size_t count : {size_t{20}, size_t{60}, size_t{400}}) {
                for (const size_t depth : {size_t{0}, size_t{2}, size_t{3}}) {
                    const std::vector<size_t> order = DecodeOrderOf(count, depth);
                    for (const size_t heldAt : {size_t{2}, size_t{4}, size_t{6}}) {
                        for (const int heldFor : {0, 1, 2}) {
                            for (const int over : {5, 3}) {
                                std::vector<int64_t> starts(count);
                                for (size_t at = 0; at < count; ++at) {
                                    const size_t picture = order[at];
                                    const double moved =
                                        picture == 0
                                            ? 0.0
                                            : std::trunc(heldFor * frame) +
                                                  (at > heldAt ? std::trunc(frame) : 0.0) +
                                                  std::trunc((double(picture * 7919 % 601) - 300) *
                                                             frame / (300.0 * over));
                                    starts[picture] = std::llround(double(picture) * frame + moved);
                                }
                                std::sort(starts.begin(), starts.end());
                                if (std::adjacent_find(starts.begin(), starts.end()) !=
                                    starts.end())
                                    continue;
                                SCOPED_TRACE(testing::Message()
                                             << numerator << "/" << denominator << " at "
                                             << timeScale << ", " << count << " pictures, " << depth
                                             << " B frames, held at " << heldAt << ", first for "
                                             << heldFor << ", jitter 1/" << over);
                                const TrackRate rate{numerator, denominator};
                                ASSERT_EQ(FirstFrameNotItsNearest(starts, rate, timeScale), -1);
                                ++checked;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, size_t{1000});
}

// Whole tracks of 10 and 11 pictures among two or three B frames (pyramids too), jittered by up to
// a fifth, a third or 0.4 of a frame, one picture held for two or three frames at any place and the
// first held or not: as a camera holds them, every picture shown from the held one on comes a frame
// or two later; and as a remux delays the packets from one on in decode order, at time scales fine
// enough that no two pictures share a unit's rounding of their frames. So few pictures leave one
// outer quarter of their offsets' span with a single one as often as not. Each frame shows the
// picture that ffmpeg's fps filter (round=near) shows there.
/// How one picture is held among B frames: its frames beyond its own, the first picture's, the
/// packet or shown picture after which every later one comes that much later, and the jitter, as
/// a share of a frame.
struct HoldAmongBFrames
{
    int holdFor = 1;
    int firstFor = 0;
    size_t heldAt = 0;
    bool isCameraHold = true;
    double jitterOver = 5;
};

/// The shown times of the pictures that an encoder codes in `order` (DecodeOrderOf), one to a
/// frame of `frame` units, as `hold` moves them: each packet after the first by the first
/// picture's hold, by its own jitter ((mod(N*7919,601)-300) over 300 of jitterOver's share of a
/// frame) and, after the held one, by the hold, as ffmpeg's setts filter moves packet N.
std::vector<int64_t> StartsHeldAmongBFrames(const std::vector<size_t>& order, double frame,
                                            const HoldAmongBFrames& hold)
{
    std::vector<int64_t> starts(order.size());
    for (size_t at = 0; at < order.size(); ++at) {
        const size_t picture = order[at];
        const bool isHeld = (hold.isCameraHold ? picture : at) > hold.heldAt;
        const double jitter = (double(at * 7919 % 601) - 300) * frame / (300.0 * hold.jitterOver);
        const double moved = at == 0 ? 0.0
                                     : std::trunc(hold.firstFor * frame) +
                                           (isHeld ? std::trunc(hold.holdFor * frame) : 0.0) +
                                           std::trunc(jitter);
        starts[picture] = std::llround(double(picture) * frame + moved);
    }
    return starts;
}

TEST(TrackRate, AHoldInTenJitteredPicturesAmongBFramesLeavesEachFrameItsNearestPicture)
{
    const std::pair<uint32_t, uint32_t> rates[] = {
        {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001}, {60, 1}};
    std::vector<HoldAmongBFrames> holds;
    for (const bool isCameraHold : {true, false})
        for (size_t heldAt = 1; heldAt < 10; ++heldAt)
            for (const int holdFor : {1, 2})
                for (const int firstFor : {0, 1, 2})
                    for (const double jitterOver : {5.0, 3.0, 2.5})
                        holds.push_back({holdFor, firstFor, heldAt, isCameraHold, jitterOver});
    size_t checked = 0;
    for (const auto& [numerator, denominator] : rates) {
        const TrackRate rate{numerator, denominator};
        for (const uint32_t timeScale : {600u, 1000u, 2997u, 24000u, 30000u, 90000u}) {
            const double frame = double(timeScale) * denominator / numerator;
            for (const size_t count : {size_t{10}, size_t{11}}) {
                for (const size_t depth : {size_t{2}, size_t{3}}) {
                    const std::vector<size_t> order = DecodeOrderOf(count, depth);
                    for (const HoldAmongBFrames& hold : holds) {
                        if (hold.heldAt + 1 >= count || (!hold.isCameraHold && timeScale < 24000))
                            continue;
                        const std::vector<int64_t> starts =
                            StartsHeldAmongBFrames(order, frame, hold);
                        // A delay in decode order may show a picture before the one before it:
                        // no camera's hold.
                        if (!std::is_sorted(starts.begin(), starts.end()) ||
                            std::adjacent_find(starts.begin(), starts.end()) != starts.end())
                            continue;
                        SCOPED_TRACE(testing::Message()
                                     << numerator << "/" << denominator << " at " << timeScale
                                     << ", " << count << " pictures, " << depth << " B frames, "
                                     << (hold.isCameraHold ? "shown" : "decoded") << " held at "
                                     << hold.heldAt << " for " << hold.holdFor << ", first for "
                                     << hold.firstFor << ", jitter 1/" << hold.jitterOver);
                        ASSERT_EQ(FirstFrameNotItsNearest(starts, rate, timeScale), -1);
                        ++checked;
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, size_t{10000});
}

// Longer whole tracks of the same kind, 12 to 20 pictures, one held for a frame or two among
// none, two or three B frames, each jittered at random by up to a third or 0.4 of a frame: more
// pictures still leave a single one in an outer quarter of the jitter's span now and then, and a
// late picture would give its frame to the one before. Each frame shows the picture that ffmpeg's
// fps filter (round=near) shows there.
TEST(TrackRate, AHoldAmongUpToTwentyJitteredPicturesLeavesEachFrameItsNearestPicture)
{
    struct Row
    {
        TrackRate rate;
        uint32_t timeScale;
        std::vector<int64_t> starts;
    };
    // B frames before each reference (0, 2 or 3), and whether the hold is of a shown picture (a
    // camera's) or of a packet in decode order (a remux's).
    const Row rows[] = {
        // 2, decode order.
        {{24000, 1001}, 1000, {0, 95, 138, 165, 213, 262, 299, 405, 461, 499, 538, 592}},
        // 0, decode order.
        {{24000, 1001}, 600, {0, 69, 93, 125, 148, 199, 221, 246, 270, 307, 320, 351}},
        // 0, shown.
        {{24000, 1001},
         24000,
         {0, 1639, 2729, 3771, 4718, 5866, 6850, 8220, 9051, 9691, 11731, 12719, 14077}},
        // 0, shown.
        {{24000, 1001},
         90000,
         {0, 6480, 11129, 15494, 27392, 30062, 32763, 37873, 41693, 43880, 48530, 52554, 55488}},
        // 0, decode order.
        {{24, 1}, 600, {0, 23, 51, 77, 99, 119, 148, 209, 225, 243, 269, 295, 319, 347}},
        // 3, shown.
        {{24000, 1001},
         2997,
         {0, 202, 367, 500, 631, 849, 1019, 1126, 1253, 1373, 1491, 1652, 1727, 1913}},
        // 3, decode order.
        {{24, 1},
         600,
         {0, 42, 75, 107, 128, 150, 175, 197, 227, 300, 319, 351, 369, 403, 427, 448}},
        // 3, decode order.
        {{25, 1}, 600, {0,   30,  47,  72,  97,  167, 192, 220, 240, 262,
                        292, 313, 336, 359, 388, 401, 434, 459, 481, 508}},
        // 3, shown.
        {{24000, 1001}, 2997, {0,    226,  338,  519,  615,  726,  874,  981,  1123, 1513,
                               1618, 1726, 1848, 2022, 2121, 2240, 2417, 2514, 2613, 2712}},
        // 0, shown.
        {{30000, 1001}, 24000, {0,     2611,  3143,  4065,  4720,  5656,  6591,
                                7117,  8196,  8524,  9680,  10434, 11324, 12196,
                                12690, 14703, 15251, 16061, 16989, 17905}},
        // 2, shown.
        {{60000, 1001}, 1000, {0,   56,  66,  96,  119, 135, 150, 164, 180, 201,
                               219, 231, 249, 262, 285, 300, 313, 332, 348, 366}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.rate.timeScale << "/" << row.rate.sampleDuration << " at "
                     << row.timeScale << ", " << row.starts.size() << " pictures");
        EXPECT_EQ(FirstFrameNotItsNearest(row.starts, row.rate, row.timeScale), -1);
    }
}

// A few pictures jittered by up to 0.4 of a frame, some held or delayed among B frames, leave
// narrow gaps within the jitter; a split at one of them that needs a hold or a crowded picture
// forgiven would have pictures begin more than half a frame before their frames or half a frame
// after them, and a frame would show a picture nearer the next one, or the one before. Each
// frame shows the picture that ffmpeg's fps filter (round=near) shows there.
TEST(TrackRate, AWideJitterAmongAFewHeldPicturesLeavesEachFrameItsNearestPicture)
{
    struct Row
    {
        TrackRate rate;
        uint32_t timeScale;
        TimesOf times;
        std::vector<int64_t> starts;
    };
    const Row rows[] = {
        // 50 at 2997, held at one picture: read as 0.63 of a frame late.
        {{50, 1},
         2997,
         TimesOf::WholeTrack,
         {0, 53, 143, 216, 308, 362, 443, 481, 517, 577, 656, 730}},
        // 30 at 30000, the first held and one more: read as 0.68 of a frame early.
        {{30, 1},
         30000,
         TimesOf::WholeTrack,
         {0, 2398, 2655, 3812, 4949, 6333, 6992, 7736, 9027, 9807, 14320, 15334}},
        // 50 at 1000, 20 pictures among two B frames, the first held.
        {{50, 1}, 1000, TimesOf::WholeTrack, {0,   37,  57,  87,  95,  118, 137, 158, 187, 206,
                                              227, 236, 261, 272, 301, 313, 338, 357, 374, 416}},
        // 25 at 90000, 30 pictures among three B frames, the first held for two frames more.
        {{25, 1}, 90000, TimesOf::WholeTrack, {0,     9756,   14437,  17176,  21542,  25677,
                                               28909, 31481,  37350,  38745,  43199,  45365,
                                               49126, 53371,  57265,  60714,  66135,  68402,
                                               72270, 74240,  78762,  84185,  86666,  89318,
                                               93059, 100135, 103692, 107207, 110263, 115590}},
        // 25 at 30000, 21 pictures within a track, among two B frames.
        {{25, 1}, 30000, TimesOf::WithinTrack, {0,     4003,  4591,  5825,  6907,  8340,  9305,
                                                10832, 11644, 12955, 13997, 16040, 16757, 17766,
                                                18892, 20238, 22764, 23733, 24767, 26359, 27228}},
        // 24 at 48, two units to a frame: a picture a unit after a frame's time is the next one's.
        {{24, 1}, 48, TimesOf::WholeTrack, {0, 6, 7, 9, 11, 13, 16, 19, 22}},
        {{24, 1}, 48, TimesOf::WholeTrack, {0, 7, 8, 11, 12, 16, 18, 19, 21, 23}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.rate.timeScale << "/" << row.rate.sampleDuration << " at "
                     << row.timeScale << ", " << row.starts.size() << " pictures");
        const FrameJitter jitter =
            FrameJitterUnits(row.starts, 0, row.rate, 1, row.timeScale, row.times);
        EXPECT_EQ(FirstFrameNotItsNearest(row.starts, row.rate, row.timeScale, jitter.late), -1);
    }
}

/// `count` pictures on the frames of `frame` units, rounded to the unit, the one at `first` and
/// the one at `second` held for `holdFor` frames more, picture n moved by `offset(n)` units, and
/// their durations, the last lasting a frame.
struct HeldTrack
{
    std::vector<int64_t> starts;
    std::vector<uint32_t> durations;
};

template <typename Offset>
HeldTrack MakeHeldTrack(double frame, size_t count, size_t first, size_t second, uint64_t holdFor,
                        Offset&& offset)
{
    HeldTrack track;
    uint64_t at = 0;
    for (size_t n = 0; n < count; ++n) {
        track.starts.push_back(std::llround(double(at) * frame) + offset(n));
        at += 1 + (n == first || n == second ? holdFor : 0);
    }
    for (size_t n = 0; n + 1 < count; ++n)
        track.durations.push_back(uint32_t(track.starts[n + 1] - track.starts[n]));
    track.durations.push_back(uint32_t(std::llround(frame)));
    return track;
}

/// Whether `rate` is `made` or its NTSC twin, which a short track cannot tell from it.
testing::AssertionResult IsTheRateMadeOrItsTwin(TrackRate rate, TrackRate made)
{
    if (uint64_t{rate.timeScale} * made.sampleDuration ==
            uint64_t{made.timeScale} * rate.sampleDuration ||
        AreNtscTwins(rate, made))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << rate.timeScale << "/" << rate.sampleDuration;
}

// Short tracks of 8 to 20 pictures whose writer's clock moves each by up to one or two units off
// its frame's time rounded to the time scale, one or two of them held for a frame or two more: too
// few for a clock's jitter to tell a rate, but each lies within half a frame of a frame of its
// own of the rate made, so that rate is theirs (or its NTSC twin, which so few cannot tell from
// it), each frame showing the picture that ffmpeg's fps filter (round=near) shows there; so too
// where two units are a fifth of a frame (50 and 60 at 600, 60 at 1000) in 8 to 10 pictures.
TEST(TrackRate, AShortHeldTrackJitteredByAUnitOrTwoReadsTheRateMade)
{
    const std::pair<uint32_t, uint32_t> rates[] = {
        {24000, 1001}, {24, 1},       {25, 1}, {30000, 1001}, {30, 1},
        {50, 1},       {60000, 1001}, {60, 1}, {22, 1},       {27, 1}};
    size_t checked = 0;
    for (const auto& [numerator, denominator] : rates) {
        const TrackRate made{numerator, denominator};
        const bool isListed = detail::IsListedRate(made);
        for (const uint32_t timeScale : {600u, 1000u, 2997u, 90000u}) {
            const double frame = double(timeScale) * denominator / numerator;
            for (size_t count = 8; count <= 20; ++count) {
                for (const int64_t units : {1, 2}) {
                    for (size_t first = 1; first + 1 < count; ++first) {
                        // One hold, or two: the second a few pictures after the first.
                        for (const size_t second : {count, first + 1 + count / 3}) {
                            for (const uint64_t holdFor : {1, 2}) {
                                const auto [starts, durations] = MakeHeldTrack(
                                    frame, count, first, second, holdFor, [&](size_t n) {
                                        return n == 0 ? 0
                                                      : int64_t((n * 7919 + count * 31) %
                                                                uint64_t(2 * units + 1)) -
                                                            units;
                                    });
                                SCOPED_TRACE(testing::Message()
                                             << numerator << "/" << denominator << " at "
                                             << timeScale << ", " << count << " pictures by "
                                             << units << ": " << testing::PrintToString(starts));
                                const TrackRate rate = ChooseTrackRate(timeScale, durations);
                                // A rate that no camera lists is read in twelfths of a frame a
                                // second, within a hundredth of it over so few pictures.
                                const double apart = double(rate.timeScale) * denominator /
                                                         (double(numerator) * rate.sampleDuration) -
                                                     1;
                                ASSERT_TRUE(uint64_t{rate.timeScale} * denominator ==
                                                uint64_t{numerator} * rate.sampleDuration ||
                                            AreNtscTwins(rate, made) ||
                                            (!isListed && std::abs(apart) < 0.01))
                                    << rate.timeScale << "/" << rate.sampleDuration;
                                ASSERT_EQ(FirstFrameNotItsNearest(starts, rate, timeScale), -1);
                                ++checked;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, size_t{30000});
}

// A clock whose second picture a phone wrote a fifth to three tenths of a frame early or late, the
// rest on their frames to the nearest unit: the pictures lie on the frames of three, four or five
// times the rate (75 for 25 at 600, 150 for 30 at 24000), whose frame none lasts, yet the rate made
// is theirs (or its NTSC twin). The frames of a second picture moved are those of a first one cut
// or lengthened, which have rules of their own. So too where the pictures scatter about the
// frames of a neighbouring rate as a clock in sections would (25 for 23.976 at 2997). A later
// picture moved at a fine time scale may read a multiple (96 for 24 at 2997), which this rule does
// not take.
TEST(TrackRate, AClockWhoseSecondPictureIsMovedAFractionOfAFrameReadsTheRateMade)
{
    const std::pair<uint32_t, uint32_t> rates[] = {
        {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001}, {60, 1}};
    size_t checked = 0;
    for (const auto& [numerator, denominator] : rates) {
        const TrackRate made{numerator, denominator};
        for (const uint32_t timeScale : {600u, 1000u, 2997u, 24000u, 90000u}) {
            const double frame = double(timeScale) * denominator / numerator;
            for (const size_t count : {size_t{21}, size_t{30}, size_t{60}}) {
                for (const double moved : {-0.3, -0.25, -0.2, 0.2, 0.25, 0.3}) {
                    const auto [starts, durations] =
                        MakeHeldTrack(frame, count, count, count, 0, [&](size_t n) {
                            return n == 1 ? std::llround((1 + moved) * frame) - std::llround(frame)
                                          : 0;
                        });
                    SCOPED_TRACE(testing::Message()
                                 << numerator << "/" << denominator << " at " << timeScale << ", "
                                 << count << " pictures, the second moved by " << moved);
                    const TrackRate rate = ChooseTrackRate(timeScale, durations);
                    ASSERT_TRUE(IsTheRateMadeOrItsTwin(rate, made));
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, size_t{600});
}

// A clock of which a single picture, the second, one half way or the one before the last, begins
// a fifth to two fifths of a frame late, the rest on their frames to the nearest unit: that
// picture's nearest frame is its own, and ffmpeg's fps filter (round=near) shows it there, not the
// picture before, at the rate made, whatever the rules on rates make of it.
TEST(TrackRate, AClockWithOnePictureLateShowsItInItsOwnFrame)
{
    const std::pair<uint32_t, uint32_t> rates[] = {{24000, 1001}, {24, 1}, {25, 1},
                                                   {30000, 1001}, {30, 1}, {50, 1},
                                                   {60000, 1001}, {60, 1}, {120, 1}};
    size_t checked = 0;
    for (const auto& [numerator, denominator] : rates) {
        const TrackRate made{numerator, denominator};
        for (const uint32_t timeScale : {600u, 1000u, 2997u, 24000u, 90000u}) {
            const double frame = double(timeScale) * denominator / numerator;
            for (const size_t count : {size_t{12}, size_t{30}, size_t{301}}) {
                for (const size_t late : {size_t{1}, count / 2, count - 2}) {
                    for (const double moved : {0.2, 0.3, 0.4}) {
                        const auto [starts, durations] =
                            MakeHeldTrack(frame, count, count, count, 0, [&](size_t n) {
                                return n == late ? std::llround((double(n) + moved) * frame) -
                                                       std::llround(double(n) * frame)
                                                 : 0;
                            });
                        SCOPED_TRACE(testing::Message()
                                     << numerator << "/" << denominator << " at " << timeScale
                                     << ", " << count << " pictures, picture " << late
                                     << " late by " << moved);
                        ASSERT_EQ(FirstFrameNotItsNearest(starts, made, timeScale), -1);
                        ++checked;
                    }
                }
            }
        }
    }
    EXPECT_EQ(checked, size_t{1215});
}

// Short held tracks whose writer stamps each hold a unit short of its frames, so that the pictures
// after it lie a unit further off theirs, and whose clock moves each by up to one or two units: the
// pictures after two holds lie three or four units off, yet the rate made is theirs (or its NTSC
// twin), each frame showing its nearest picture. Frames of 50 and 60 at 600, where a few units are
// a third of a frame, are left out: pictures of another rate lie so near them too often by chance;
// so is a hold of the picture before the last, whose held frame lies half way between the two.
TEST(TrackRate, AShortHeldTrackWhoseHoldsAreAUnitShortReadsTheRateMade)
{
    const std::tuple<uint32_t, uint32_t, std::vector<uint32_t>> rows[] = {
        {24000, 1001, {600, 1000, 2997, 90000}},
        {24, 1, {600, 1000, 2997, 90000}},
        {25, 1, {600, 1000, 2997, 90000}},
        {30000, 1001, {600, 1000, 2997, 90000}},
        {30, 1, {600, 1000, 2997, 90000}},
        {50, 1, {2997, 90000}},
        {60000, 1001, {2997, 90000}},
        {60, 1, {2997, 90000}}};
    size_t checked = 0;
    for (const auto& [numerator, denominator, timeScales] : rows) {
        const TrackRate made{numerator, denominator};
        for (const uint32_t timeScale : timeScales) {
            const double frame = double(timeScale) * denominator / numerator;
            for (size_t count = 8; count <= 20; ++count) {
                for (const int64_t units : {1, 2}) {
                    for (size_t first = 1; first + 2 < count; ++first) {
                        for (const size_t second : {count, first + 1 + count / 3}) {
                            const auto [starts, durations] =
                                MakeHeldTrack(frame, count, first, second, 1, [&](size_t n) {
                                    const int64_t jitter =
                                        n == 0 ? 0
                                               : int64_t((n * 7919 + count * 31 + first * 13) %
                                                         uint64_t(2 * units + 1)) -
                                                     units;
                                    return jitter - int64_t(n > first) - int64_t(n > second);
                                });
                            SCOPED_TRACE(testing::Message()
                                         << numerator << "/" << denominator << " at " << timeScale
                                         << ", by " << units << ": "
                                         << testing::PrintToString(starts));
                            const TrackRate rate = ChooseTrackRate(timeScale, durations);
                            ASSERT_TRUE(IsTheRateMadeOrItsTwin(rate, made));
                            ASSERT_EQ(FirstFrameNotItsNearest(starts, rate, timeScale), -1);
                            ++checked;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, size_t{10000});
}

// Short held tracks on their frames' times to the nearest unit whose first picture a writer
// lengthened or cut by up to three units, short of a quarter of a frame: where a frame is a dozen
// units or so, the others then lie as near the frames of a neighbouring rate as a clock's jitter
// puts them (27, 12, 12, 24, 12 units of 50 at 600 about those of 48000/1001, 10, 25, 12, 13 of 48
// about those of 50, 34, 15, 45, 15 of 40 about those of 39), yet the rate made is theirs, each
// frame showing its nearest picture.
TEST(TrackRate, AShortHeldTrackWithItsFirstPictureLengthenedOrCutReadsTheRateMade)
{
    const std::tuple<uint32_t, uint32_t, uint32_t> rows[] = {
        {50, 1, 600},  {60, 1, 600},  {48, 1, 600},  {40, 1, 600},
        {50, 1, 1000}, {60, 1, 1000}, {40, 1, 1000}, {60000, 1001, 600}};
    size_t checked = 0;
    for (const auto& [numerator, denominator, timeScale] : rows) {
        const TrackRate made{numerator, denominator};
        const double frame = double(timeScale) * denominator / numerator;
        for (const int64_t lead : {-3, -2, -1, 1, 2, 3}) {
            if (4 * double(std::abs(lead)) >= frame)
                continue;
            for (size_t count = 8; count <= 16; ++count) {
                for (size_t first = 1; first + 1 < count; ++first) {
                    for (const size_t second : {count, first + 1 + count / 3}) {
                        for (const uint64_t holdFor : {1, 2}) {
                            const auto [starts, durations] =
                                MakeHeldTrack(frame, count, first, second, holdFor,
                                              [&](size_t n) { return n == 0 ? 0 : lead; });
                            SCOPED_TRACE(testing::Message()
                                         << numerator << "/" << denominator << " at " << timeScale
                                         << ", first by " << lead << ": "
                                         << testing::PrintToString(durations));
                            const TrackRate rate = ChooseTrackRate(timeScale, durations);
                            ASSERT_TRUE(IsTheRateMadeOrItsTwin(rate, made));
                            ASSERT_EQ(FirstFrameNotItsNearest(starts, rate, timeScale), -1);
                            ++checked;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, size_t{4000});
}

/// Stills on their frames' times to the nearest unit, each held for `covers` (still) frames, are
/// at the rate that they were made at, each frame showing the still that covers it; so are they
/// where a writer's clock moves each but the first by -`moved`, 0 or `moved` units in turn.
template <typename Covers>
void ExpectStillsAtTheirRate(uint32_t numerator, uint32_t denominator, uint32_t timeScale,
                             size_t count, Covers&& covers, int64_t moved = 0)
{
    const double frame = double(timeScale) * denominator / numerator;
    const HeldPictures made =
        MakeHeldPictures(numerator, denominator, timeScale, count, covers, [&](size_t at) {
            return at == 0 ? 0.0 : double((int64_t(at * 7 % 3) - 1) * moved) / frame;
        });
    const TrackRate rate = ChooseTrackRate(timeScale, made.durations);
    ASSERT_EQ(uint64_t{rate.timeScale} * denominator, uint64_t{numerator} * rate.sampleDuration)
        << rate.timeScale << "/" << rate.sampleDuration;
    const FrameJitter jitter = FrameJitterUnits(made.starts, 0, rate, 1, timeScale);
    ExpectEachFrameShowsItsPicture(timeScale, made, rate, jitter);
}

// A slideshow of 24 or 23.976: pictures on their frames' times to the nearest unit, every one
// held for two to six frames, as ffmpeg writes stills at a rate. None lasts less than two frames,
// yet they lie on fixed fractions of the frames of no rate that theirs is three times or more:
// the track is at the rate ffprobe reads, never that of a still or two (24/5, 12), and each frame
// shows the picture that covers it.
TEST(TrackRate, AStillHeldForSeveralFramesEachKeepsTheRecordedRate)
{
    const std::pair<uint32_t, uint32_t> rates[] = {{24000, 1001}, {24, 1}};
    for (const auto& [numerator, denominator] : rates) {
        for (const uint32_t timeScale : {600u, 1000u, 2997u, 24000u, 30000u, 90000u}) {
            for (const size_t count :
                 {size_t{24}, size_t{30}, size_t{60}, size_t{200}, size_t{1000}}) {
                SCOPED_TRACE(testing::Message() << numerator << "/" << denominator << " at "
                                                << timeScale << ", " << count << " pictures");
                ExpectStillsAtTheirRate(numerator, denominator, timeScale, count, [&](size_t at) {
                    return 2 + uint64_t(at * 7 + at * at) % 5;
                });
            }
        }
    }
}

// Stills held four to six frames each, as an editor's slideshow at 25, 30 or 29.97 writes them, lie
// on their rate's frames to the nearest unit, and within a quarter of a frame of those of a lower
// rate only as their holds fall: 4, 5, 6 frames of 25 begin within a fifth of a frame of those of
// 20, and the same holds of 50 one to a frame of 10. ffprobe's r_frame_rate reads the rate that
// they were made at (the durations' common divisor), and so must the track, each frame showing
// the still that covers it, never the lower rate, whose frames would drop and shift them.
TEST(TrackRate, StillsHeldFourToSixFramesReadTheirRateNotOneTheyFallNear)
{
    const std::pair<uint32_t, uint32_t> rates[] = {{25, 1}, {30000, 1001}, {30, 1},      {50, 1},
                                                   {60, 1}, {60000, 1001}, {24000, 1001}};
    const std::function<uint64_t(size_t)> holds[] = {
        [](size_t at) { return 4 + uint64_t(at % 3); },
        [](size_t at) { return 4 + uint64_t(at * 7 + at * at / 3) % 3; },
        [](size_t at) { return 4 + uint64_t(at % 3) + (at % 5 == 0 ? 1 : 0); }};
    for (const auto& [numerator, denominator] : rates) {
        for (const uint32_t timeScale : {600u, 1000u, 2997u, 24000u, 25000u, 30000u, 90000u}) {
            for (size_t pattern = 0; pattern < std::size(holds); ++pattern) {
                for (const size_t count :
                     {size_t{14}, size_t{21}, size_t{30}, size_t{60}, size_t{99}}) {
                    SCOPED_TRACE(testing::Message()
                                 << numerator << "/" << denominator << " at " << timeScale
                                 << ", holds " << pattern << ", " << count << " stills");
                    ExpectStillsAtTheirRate(numerator, denominator, timeScale, count,
                                            holds[pattern]);
                }
            }
        }
    }
}

// Stills each held a few frames, in holds that differ, as a slideshow is made with setpts: 3 and 5
// frames in turn, a cadence of 6, 5, 4, or 2 to 8 at random. Their mean hold gives a rate near
// whose frames they scatter (25/4 for 3 and 5 frames of 25, 15 for the same of 24), and over a
// few of them the first samples give a still's own duration (24/5), whose frames would show the
// wrong still or none. ffprobe's r_frame_rate is the rate that they were made at (the durations'
// common divisor): the track is at it, each frame showing the still that covers it. So it is
// where a writer's clock moves the stills by a unit or two (60 stills of 3 and 5 frames of 25 at
// 90000 moved so: ffprobe 25/1, and ffmpeg's fps=25:round=near shows each still on its 3 or 5
// frames), but for 60 a second at 600 or 1000, whose frame is too few units to tell two units
// of a still's jitter from a clock's.
TEST(TrackRate, StillsInDifferingHoldsReadTheRateTheyWereMadeAt)
{
    const std::pair<uint32_t, uint32_t> rates[] = {{24, 1}, {25, 1}, {30000, 1001},
                                                   {30, 1}, {60, 1}, {24000, 1001}};
    const std::function<uint64_t(size_t)> holds[] = {
        [](size_t at) { return at % 2 == 0 ? uint64_t{3} : uint64_t{5}; },
        [](size_t at) { return 6 - uint64_t(at % 3); },
        [](size_t at) { return 2 + uint64_t(at * at * 5 + at * 3 + at / 7) % 7; }};
    for (const auto& [numerator, denominator] : rates) {
        for (const uint32_t timeScale : {600u, 1000u, 2997u, 24000u, 90000u}) {
            for (size_t pattern = 0; pattern < std::size(holds); ++pattern) {
                for (const size_t count :
                     {size_t{12}, size_t{24}, size_t{60}, size_t{200}, size_t{400}}) {
                    for (const int64_t jitter : {0, 1, 2}) {
                        if (jitter != 0 && numerator == 60 && timeScale <= 1000)
                            continue;
                        SCOPED_TRACE(testing::Message()
                                     << numerator << "/" << denominator << " at " << timeScale
                                     << ", holds " << pattern << ", " << count << " stills, "
                                     << jitter << " units of jitter");
                        ExpectStillsAtTheirRate(numerator, denominator, timeScale, count,
                                                holds[pattern], jitter);
                    }
                }
            }
        }
    }
}

// A few stills, six to nine (from four at time scales fine enough that so few lie on a listed
// rate's frames by no chance), in holds that differ (3 and 5 frames, 6, 5, 4, or 3 and 7) read as
// many as ten do: ffprobe's r_frame_rate is the rate that they were made at (8 stills of 3 and 5
// frames of 24 at 1000: 24/1), where the first samples give a still's own duration (1000/208),
// whose 6 frames would never show two of them. At 600 a few stills of 23.976 or 29.97 lie within a
// unit of the frames of 24 or 30 too, and ffprobe reads those.
TEST(TrackRate, AFewStillsInDifferingHoldsReadTheRateTheyWereMadeAt)
{
    const std::pair<uint32_t, uint32_t> rates[] = {
        {24, 1}, {25, 1}, {30, 1}, {30000, 1001}, {24000, 1001}};
    const std::function<uint64_t(size_t)> holds[] = {
        [](size_t at) { return at % 2 == 0 ? uint64_t{3} : uint64_t{5}; },
        [](size_t at) { return 6 - uint64_t(at % 3); },
        [](size_t at) { return at % 2 == 0 ? uint64_t{3} : uint64_t{7}; }};
    for (const auto& [numerator, denominator] : rates) {
        for (const uint32_t timeScale : {600u, 1000u, 2997u, 24000u, 90000u}) {
            if (denominator != 1 && timeScale == 600)
                continue;
            for (size_t pattern = 0; pattern < std::size(holds); ++pattern) {
                for (size_t count = timeScale >= 24000 ? 4 : 6; count <= 9; ++count) {
                    SCOPED_TRACE(testing::Message()
                                 << numerator << "/" << denominator << " at " << timeScale
                                 << ", holds " << pattern << ", " << count << " stills");
                    ExpectStillsAtTheirRate(numerator, denominator, timeScale, count,
                                            holds[pattern]);
                }
            }
        }
    }
}

// Stills held 3 and 7 or 3 and 8 frames of 24 or 30, and 4 and 9 or 7 and 9 of 60 or 59.94, lie on
// thirds or quarters of the frames of a listed rate that much lower (8, 10, 15), as a clock's
// pictures moved by parts of a frame do, but cover more than one and a half of its frames each, as
// a clock's pictures, a section of them held, do not: at that rate each frame shows the still of
// another time. ffprobe's r_frame_rate is the rate that they were made at (24/1 for 40 stills of 3
// and 7 frames of 24 at 2997), and so must the track be.
TEST(TrackRate, StillsOnPartsOfTheFramesOfALowerRateKeepTheirRate)
{
    const struct
    {
        uint32_t numerator, denominator;
        uint64_t shorter, longer;
    } rows[] = {{24, 1, 3, 7}, {24, 1, 3, 8},       {30, 1, 3, 8},      {60, 1, 3, 8},
                {60, 1, 4, 9}, {60000, 1001, 4, 9}, {60000, 1001, 7, 9}};
    for (const auto& [numerator, denominator, shorter, longer] : rows) {
        for (const uint32_t timeScale : {600u, 1000u, 2997u, 15360u, 24000u, 90000u}) {
            if (denominator != 1 && timeScale == 600)
                continue;
            for (const size_t count : {size_t{24}, size_t{40}, size_t{100}, size_t{400}}) {
                SCOPED_TRACE(testing::Message()
                             << numerator << "/" << denominator << " at " << timeScale << ", holds "
                             << shorter << " and " << longer << ", " << count << " stills");
                ExpectStillsAtTheirRate(numerator, denominator, timeScale, count,
                                        [&](size_t at) { return at % 2 == 0 ? shorter : longer; });
            }
        }
    }
}

// A clock that halves its rate after 40 pictures, each later picture held two frames, or doubles
// it there, and moves them by three tenths, a third or four tenths of a frame either way: that is
// a clock's held section, no stills', over 90 pictures as over 1,000, where so few cover a frame
// alone (40 of 240 is a sixth) that no scatter of a held section fits them, and its rate stays the
// recorded one (as ffmpeg's fps filter at it shows every picture), not a multiple of it on whose
// frames the moved times lie (ten times 23.976 for three tenths, whose frames would show a new
// picture once in ten or twenty), nor a rate of the first samples that drops pictures (17.95 for
// a third), and each frame shows its picture. So too at 600, where four tenths of a frame of 50
// or 60 are 5 or 4 units, each rounded time nearer its own frame than the next (180 for 60,
// changing after 5), and where 30 or 45 pictures moved at random by a third or four tenths of
// a frame also scatter about the frames of a neighbouring listed rate (24 for 25, 48 for 50,
// whose frames leave some of them out).
TEST(TrackRate, AClockThatHalvesItsRateWithAWideJitterKeepsTheRecordedRate)
{
    const auto expectRecorded = [](uint32_t numerator, uint32_t denominator, uint32_t timeScale,
                                   size_t count, size_t change, bool isHalved, auto&& off) {
        const HeldPictures made = MakeHeldPictures(
            numerator, denominator, timeScale, count,
            [&](size_t at) { return (at < change) == isHalved ? 1u : 2u; }, off);
        const TrackRate rate = ChooseTrackRate(timeScale, made.durations);
        ASSERT_EQ(uint64_t{rate.timeScale} * denominator, uint64_t{numerator} * rate.sampleDuration)
            << rate.timeScale << "/" << rate.sampleDuration;
        const FrameJitter jitter = FrameJitterUnits(made.starts, 0, rate, 1, timeScale);
        ExpectEachFrameShowsItsPicture(timeScale, made, rate, jitter);
    };
    // Each picture after the first moved by a fixed fraction of a frame either way, or not at all,
    // for three fractions, the clock halved and doubled.
    const auto expectMovedByFixedParts = [&](uint32_t numerator, uint32_t denominator,
                                             uint32_t timeScale, size_t count, size_t change) {
        for (const double moved : {0.3, 1.0 / 3, 0.4}) {
            for (const bool isHalved : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << numerator << "/" << denominator << " at " << timeScale << ", "
                             << count << " pictures moved by " << moved << ", changing after "
                             << change << (isHalved ? ", halved" : ", doubled"));
                expectRecorded(numerator, denominator, timeScale, count, change, isHalved,
                               [moved](size_t at) {
                                   return at == 0 ? 0.0 : double(int(at * 7 % 3) - 1) * moved;
                               });
            }
        }
    };
    const std::pair<uint32_t, uint32_t> rates[] = {{24000, 1001}, {24, 1}, {25, 1},
                                                   {30000, 1001}, {50, 1}, {60000, 1001}};
    for (const auto& [numerator, denominator] : rates) {
        for (const uint32_t timeScale : {1000u, 2997u, 15360u, 24000u, 30000u, 90000u}) {
            for (const size_t count : {size_t{90}, size_t{240}, size_t{1000}})
                expectMovedByFixedParts(numerator, denominator, timeScale, count, 40);
        }
    }
    const std::pair<uint32_t, uint32_t> atSixHundred[] = {
        {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001}, {60, 1}};
    for (const auto& [numerator, denominator] : atSixHundred) {
        for (const size_t count : {size_t{30}, size_t{240}, size_t{1000}}) {
            // 30 pictures cannot tell an NTSC rate from its twin a thousandth apart.
            if (denominator != 1 && count < 240)
                continue;
            for (const size_t change : {size_t{5}, size_t{20}})
                expectMovedByFixedParts(numerator, denominator, 600, count, change);
        }
    }
    // An NTSC rate over 21 to 30 pictures, whose moved times lie near the frames of its whole
    // twin too, which the first samples or the held rules state as a whole multiple (90 for 29.97
    // at 90000): nearer its own frames, it is the track's (at 1000 they lie alike, and stay apart).
    for (const uint32_t numerator : {24000u, 30000u, 60000u}) {
        for (const uint32_t timeScale : {2997u, 24000u, 90000u}) {
            for (const size_t count : {size_t{21}, size_t{25}, size_t{30}}) {
                for (const size_t change : {size_t{5}, size_t{10}})
                    expectMovedByFixedParts(numerator, 1001, timeScale, count, change);
            }
        }
    }
    // Moved at random, fixed seeds.
    const std::pair<uint32_t, uint32_t> atRandom[] = {{25, 600}, {50, 600}};
    for (const auto& [numerator, timeScale] : atRandom) {
        for (const size_t count : {size_t{30}, size_t{45}}) {
            for (const double moved : {1.0 / 3, 0.4}) {
                for (const bool isHalved : {true, false}) {
                    for (unsigned seed = 1; seed <= 8; ++seed) {
                        SCOPED_TRACE(testing::Message()
                                     << numerator << " at " << timeScale << ", " << count
                                     << " pictures moved at random by " << moved << ", seed "
                                     << seed << (isHalved ? ", halved" : ", doubled"));
                        std::mt19937 random(seed);
                        std::vector<double> offs(count, 0.0);
                        for (size_t at = 1; at < count; ++at)
                            offs[at] =
                                std::uniform_real_distribution<double>(-moved, moved)(random);
                        expectRecorded(numerator, 1, timeScale, count, count / 2, isHalved,
                                       [&](size_t at) { return offs[at]; });
                    }
                }
            }
        }
    }
}

// Stills of 50 or 60 that begin at 5n, 5n + 1, 5n + 4, 5n + 4, 5n + 1 frames, held 6, 8, 5, 2 and
// 4 frames in turn, lie on fixed fractions of the frames of a fifth of the rate (10, 12), as a
// clock's pictures moved by parts of a frame do, but two of every five lie nearest one frame of
// it: its frames drop a still. ffprobe reads the rate they were made at, and so must the track.
TEST(TrackRate, StillsTwoOfWhichLieNearestOneFrameOfALowerRateKeepTheirRate)
{
    for (const uint32_t numerator : {50u, 60u}) {
        for (const uint32_t timeScale : {600u, 1000u, 2997u, 15360u, 90000u}) {
            for (const size_t count : {size_t{12}, size_t{40}, size_t{400}}) {
                SCOPED_TRACE(testing::Message()
                             << numerator << " at " << timeScale << ", " << count << " stills");
                ExpectStillsAtTheirRate(numerator, 1, timeScale, count, [](size_t at) {
                    return 5 + uint64_t((at + 1) * (at + 1) % 5) - uint64_t(at * at % 5);
                });
            }
        }
    }
}

// A short track of a true low rate that no camera lists (6, 12.5, 8.33, 7.5), a few pictures held
// for two frames, lies on the frames of a listed multiple of it as well (12, 25), and its first
// samples round to a rate off its own (1000/166 for 6 at 1000), whose frames drift from the
// pictures. Every duration is whole frames of the low rate, which ffprobe reads: so must the
// track, each frame showing its picture, never the multiple.
TEST(TrackRate, ATrueLowRateWithHeldPicturesKeepsItsRate)
{
    const std::pair<uint32_t, uint32_t> rates[] = {{6, 1}, {25, 2}, {25, 3}, {15, 2}};
    for (const auto& [numerator, denominator] : rates) {
        for (const uint32_t timeScale : {600u, 1000u, 2997u, 24000u, 30000u, 90000u}) {
            for (const size_t count : {size_t{10}, size_t{11}, size_t{13}}) {
                SCOPED_TRACE(testing::Message() << numerator << "/" << denominator << " at "
                                                << timeScale << ", " << count << " pictures");
                ExpectStillsAtTheirRate(numerator, denominator, timeScale, count, [](size_t at) {
                    return at % 4 == 2 ? uint64_t{2} : uint64_t{1};
                });
            }
        }
    }
}
