// The frame rate that a player shows for a track of samples of varying durations, and the frames
// of that rate over the track's times. The average of the durations is no rate at all where the
// first sample is held or the last cut short: a movie of 30 frames a second would read as
// 392400/13073. Nor is the duration of one sample where the time scale cannot state the rate:
// 24000/1001 at 90000 is written as durations of 3754, 3754, 3754 and 3753. Both roads, the
// importer's own reader and the movie server, describe a movie by these rules, so they depend on
// nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

namespace zelmediatypes {

/// Frames last sampleDuration / timeScale seconds. The time scale need not be the track's.
struct TrackRate
{
    uint32_t timeScale = 0; ///< 0 for a track that gives no rate
    uint32_t sampleDuration = 0;
};

/// Samples after the first that have a say where the durations follow no one rate.
constexpr size_t kSamplesForTrackRate = 12;

/// The rates that cameras and encoders record at, and the NTSC ones 1000/1001 below those of film
/// and television and their multiples. Only so few are told apart in a track of a few frames.
constexpr uint32_t kRecordedRates[] = {8,  10, 12, 15, 16, 18,  20,  24,  25,  30,  48,  50,
                                       60, 72, 75, 90, 96, 100, 120, 144, 150, 180, 200, 240};
constexpr uint32_t kNtscRates[] = {12, 15, 24, 30, 48, 60, 120, 240};
constexpr uint32_t kNtscNumerator = 1000;
constexpr uint32_t kNtscDenominator = 1001;
/// A time is rounded to units finer than a quarter of a frame, and a frame reaches a unit on.
constexpr int kQuartersOfAFrame = 4;

namespace detail {

/// How far from its frame's time, before or after it, the picture furthest from it begins, in
/// units of 1 / (rate.timeScale * unitNumerator) of a unit (`perUnit` of them to a unit), where
/// each picture begins less than a quarter of a frame from the time of a frame of its own, later
/// than the frame of the picture before it, or, as a near duplicate that a writer stamped a unit
/// after it, where a unit is less than a quarter of a frame, in the same frame; -1 where they do
/// not. `starts` are the pictures'
/// times in units of `unitNumerator / unitDenominator` seconds, in the order shown; frame 0 is at
/// `origin`.
struct FramesFit
{
    __int128 furthest = -1;
    __int128 perUnit = 1;
};

constexpr FramesFit FitFrames(std::span<const int64_t> starts, int64_t origin, TrackRate rate,
                              int64_t unitNumerator, int64_t unitDenominator)
{
    const __int128 perUnit = __int128{rate.timeScale} * unitNumerator;
    if (rate.timeScale == 0 || rate.sampleDuration == 0) {
        return {-1, 1};
    }
    const __int128 frame = __int128{rate.sampleDuration} * unitDenominator;
    __int128 furthest = 0;
    __int128 previousFrame = 0;
    for (size_t index = 0; index < starts.size(); ++index) {
        const int64_t start = starts[index];
        const __int128 time = (__int128{start} - origin) * perUnit;
        // The nearest frame, rounded down from half a frame on; the floor of a negative quotient.
        const __int128 twice = 2 * time + frame;
        const __int128 nearest =
            twice >= 0 ? twice / (2 * frame) : -((-twice - 1) / (2 * frame)) - 1;
        const __int128 off = time - nearest * frame;
        furthest = std::max(furthest, off < 0 ? -off : off);
        const bool isNearDuplicate = index > 0 && nearest == previousFrame &&
                                     start - starts[index - 1] == 1 &&
                                     kQuartersOfAFrame * perUnit < frame;
        if ((index > 0 && nearest <= previousFrame && !isNearDuplicate) ||
            kQuartersOfAFrame * furthest >= frame) {
            return {-1, perUnit};
        }
        previousFrame = nearest;
    }
    return {furthest, perUnit};
}

/// Pictures fewer than this say too little of how their times scatter.
constexpr size_t kPicturesToScatter = 2 * kSamplesForTrackRate;

/// How far before and after the time of frame n its picture n begins, in units of
/// 1 / (rate.timeScale * unitNumerator) of a unit (`perUnit` of them to a unit), where a writer
/// whose clock jitters put one picture in each frame: the pictures' offsets from their frames
/// scatter both ways over the whole track, a tenth of them or more in each outer quarter of
/// their span and some in each half of the track, and the earliest and the latest, rounded out to
/// whole units, are less than a frame apart, so that each picture is nearest a frame of its own
/// whatever the first one's offset. A lone late picture among regular ones, a picture held or one
/// sample short is no scatter: `fits` is false. `starts` are in the order shown, frame 0 at
/// `origin`; a first picture held covers `held` frames beyond its own.
struct ScatteredFit
{
    bool fits = false;
    __int128 early = 0; ///< whole units
    __int128 late = 0;  ///< whole units
};

constexpr ScatteredFit FitScatteredFrames(std::span<const int64_t> starts, int64_t origin,
                                          TrackRate rate, int64_t unitNumerator,
                                          int64_t unitDenominator, uint64_t held = 0)
{
    if (rate.timeScale == 0 || rate.sampleDuration == 0 || starts.size() < kPicturesToScatter) {
        return {};
    }
    const __int128 perUnit = __int128{rate.timeScale} * unitNumerator;
    const __int128 frame = __int128{rate.sampleDuration} * unitDenominator;
    const auto offsetOf = [&](size_t index) {
        return (__int128{starts[index]} - origin) * perUnit -
               (__int128(index) + (index > 0 ? held : 0)) * frame;
    };
    __int128 lowest = offsetOf(0);
    __int128 highest = lowest;
    for (size_t index = 1; index < starts.size(); ++index) {
        const __int128 offset = offsetOf(index);
        lowest = std::min(lowest, offset);
        highest = std::max(highest, offset);
        if (highest - lowest >= frame) {
            return {};
        }
    }
    const auto wholeUnits = [&](__int128 off) {
        return off <= 0 ? __int128{0} : (off + perUnit - 1) / perUnit;
    };
    const __int128 early = wholeUnits(-lowest);
    const __int128 late = wholeUnits(highest);
    if ((early + late) * perUnit >= frame) {
        return {};
    }
    // Each half of the track holds pictures at both ends of the span: offsets that drift from
    // one end to the other over the track are pictures that truly last unequally long.
    const __int128 span = highest - lowest;
    const size_t half = starts.size() / 2;
    size_t low[2] = {};
    size_t high[2] = {};
    for (size_t index = 0; index < starts.size(); ++index) {
        const __int128 offset = offsetOf(index);
        low[index < half ? 0 : 1] += 4 * (offset - lowest) <= span ? 1 : 0;
        high[index < half ? 0 : 1] += 4 * (highest - offset) <= span ? 1 : 0;
    }
    const size_t inTrack = std::max<size_t>(3, starts.size() / 10);
    const size_t inHalf = std::max<size_t>(1, half / 20);
    const bool isScattered = low[0] + low[1] >= inTrack && high[0] + high[1] >= inTrack &&
                             std::min({low[0], low[1], high[0], high[1]}) >= inHalf;
    return isScattered ? ScatteredFit{true, early, late} : ScatteredFit{};
}

/// The rule over the first samples: the first sample is often held or cut, so it has no say. From
/// the second on, the highest rate that lies within a tenth of the rate before it wins: one short
/// sample among regular ones does not.
constexpr TrackRate ChooseRateOfTheFirstSamples(uint32_t timeScale,
                                                std::span<const uint32_t> durations)
{
    constexpr double kLargestStep = 0.1;
    const size_t end = std::min(durations.size(), 1 + kSamplesForTrackRate);
    // A sample without a duration gives no rate either; the next one that has one does.
    const auto timed =
        std::find_if(durations.begin() + std::min<size_t>(1, durations.size()),
                     durations.begin() + end, [](uint32_t duration) { return duration != 0; });
    if (timed == durations.begin() + end || timeScale == 0) {
        return {};
    }
    TrackRate chosen{timeScale, *timed};
    double previousRate = double(timeScale) / *timed;
    for (size_t index = 1; index < end; ++index) {
        const uint32_t duration = durations[index];
        if (duration == 0) {
            continue;
        }
        const double rate = double(timeScale) / duration;
        if (duration < chosen.sampleDuration && (rate - previousRate) / rate < kLargestStep) {
            chosen.sampleDuration = duration;
        }
        previousRate = rate;
    }
    return chosen;
}

/// A fraction a / b with b > 0, compared without rounding.
struct Fraction
{
    __int128 numerator = 0;
    __int128 denominator = 1;
};

constexpr bool IsBelow(Fraction a, Fraction b)
{
    return a.numerator * b.denominator < b.numerator * a.denominator;
}

/// The fraction of the smallest denominator from `low` to `high`, both positive, low <= high.
constexpr Fraction SimplestBetween(Fraction low, Fraction high)
{
    const __int128 whole = low.numerator / low.denominator;
    if (whole * low.denominator == low.numerator) {
        return {whole, 1};
    }
    if ((whole + 1) * high.denominator <= high.numerator) {
        return {whole + 1, 1};
    }
    // Both lie between whole and whole + 1: the fraction is whole + 1 / x, for the simplest x
    // from 1 / (high - whole) to 1 / (low - whole).
    const Fraction rest =
        SimplestBetween({high.denominator, high.numerator - whole * high.denominator},
                        {low.denominator, low.numerator - whole * low.denominator});
    return {whole * rest.numerator + rest.denominator, rest.numerator};
}

/// `rate` stated at the track's time scale where it can be, and otherwise in lowest terms.
constexpr TrackRate StatedAt(uint32_t timeScale, TrackRate rate)
{
    const uint64_t units = uint64_t{timeScale} * rate.sampleDuration;
    if (units % rate.timeScale == 0) {
        return {timeScale, uint32_t(units / rate.timeScale)};
    }
    const uint32_t common = std::gcd(rate.timeScale, rate.sampleDuration);
    return {rate.timeScale / common, rate.sampleDuration / common};
}

/// Calls `visit` with each rate that cameras list (kRecordedRates, then kNtscRates at 1000/1001).
template <typename Visit>
constexpr void ForEachListedRate(Visit&& visit)
{
    for (const uint32_t denominator : {1u, kNtscDenominator}) {
        for (const uint32_t whole : denominator == 1 ? std::span<const uint32_t>(kRecordedRates)
                                                     : std::span<const uint32_t>(kNtscRates)) {
            visit(TrackRate{denominator == 1 ? whole : whole * kNtscNumerator, denominator});
        }
    }
}

/// How far a frame of `frame` units lies from the mean duration of `samples` samples that span
/// `span` units.
constexpr Fraction DistanceFromMean(Fraction frame, __int128 span, __int128 samples)
{
    const __int128 gap = frame.numerator * samples - span * frame.denominator;
    return {gap < 0 ? -gap : gap, frame.denominator * samples};
}

/// What the start times of three samples or more say of a rate: whether every sample but the
/// last lasts as long as the first, and else the recorded rate whose frames each sample begins
/// within a unit of, counted from the first (of several in a short track, the one nearest to the
/// mean duration), or else the simplest rate whose frames they do; a time scale of 0 where none
/// does.
struct RoundedRate
{
    bool isEven = false;
    TrackRate rate;
};

/// How far from its frame's time a sample may begin: a unit, where the time scale rounds the
/// rate, or less than a quarter of a frame, where the writer's clock jitters. Counted from the
/// first sample, which may itself be off: a quarter frame late is the next frame's.
enum class Leeway
{
    Unit,
    Jitter
};

constexpr RoundedRate FitRecordedRate(uint32_t timeScale, std::span<const uint32_t> durations,
                                      Leeway leeway = Leeway::Unit)
{
    // The frame durations F, in units, for which sample n begins within a unit of n frames, or
    // within a quarter of a frame: from 4 * start / (4n + 1) to 4 * start / (4n - 1), ends apart.
    const bool isJittered = leeway == Leeway::Jitter;
    const auto bound = [&](__int128 start, __int128 frames, int side) -> Fraction {
        return isJittered ? Fraction{kQuartersOfAFrame * start, kQuartersOfAFrame * frames - side}
                          : Fraction{start + side, frames};
    };
    __int128 start = durations[0];
    Fraction longest = bound(start, 1, 1);
    Fraction shortest = bound(start, 1, -1);
    bool isEven = true;
    for (size_t index = 2; index < durations.size(); ++index) {
        isEven = isEven && durations[index - 1] == durations[0];
        start += durations[index - 1];
        const auto frames = __int128(index);
        if (IsBelow(bound(start, frames, 1), longest)) {
            longest = bound(start, frames, 1);
        }
        if (IsBelow(shortest, bound(start, frames, -1))) {
            shortest = bound(start, frames, -1);
        }
    }
    if (isEven || IsBelow(longest, shortest)) {
        return {isEven, {}};
    }
    const auto samples = __int128(durations.size() - 1);
    // Of the rates that fit, the one nearest to the mean duration, whole rates before NTSC ones.
    TrackRate best{};
    Fraction bestDistance{};
    ForEachListedRate([&](TrackRate rate) {
        // Its frame duration in units: timeScale * denominator / numerator. A unit of a quarter
        // frame or more is no rounding of it.
        const Fraction frame{__int128{timeScale} * rate.sampleDuration, rate.timeScale};
        const bool isOutside = isJittered ? !IsBelow(shortest, frame) || !IsBelow(frame, longest)
                                          : IsBelow(frame, shortest) || IsBelow(longest, frame);
        if (!IsBelow({kQuartersOfAFrame, 1}, frame) || isOutside) {
            return;
        }
        const Fraction distance = DistanceFromMean(frame, start, samples);
        if (best.timeScale == 0 || IsBelow(distance, bestDistance)) {
            best = rate;
            bestDistance = distance;
        }
    });
    // A rate that no camera lists, such as 12.5 at 2997 or 3 at 1000, is the simplest that every
    // sample fits, where even the shortest frame that fits is longer than a quarter frame's unit.
    // Jitter leaves too many rates, so only those that cameras list are taken for it.
    if (best.timeScale == 0 && !isJittered && IsBelow({kQuartersOfAFrame, 1}, shortest)) {
        const Fraction rate =
            SimplestBetween({__int128{timeScale} * longest.denominator, longest.numerator},
                            {__int128{timeScale} * shortest.denominator, shortest.numerator});
        if (rate.numerator <= UINT32_MAX && rate.denominator <= UINT32_MAX) {
            best = {uint32_t(rate.numerator), uint32_t(rate.denominator)};
        }
    }
    if (best.timeScale == 0) {
        return {};
    }
    return {false, StatedAt(timeScale, best)};
}

/// Where pictures are held or dropped, so that sample n is no longer at frame n: the lowest
/// recorded rate at which each picture begins less than a quarter of a frame from the time of a
/// frame of its own (FitFrames), within a unit of it where the time scale rounds the rate, as a
/// camera that drops a frame writes, or further where the writer's clock jitters; none where none
/// does. A higher rate would leave frames between the pictures, a lower one puts two in one.
constexpr TrackRate FitHeldJitteringPictures(uint32_t timeScale,
                                             std::span<const uint32_t> durations)
{
    std::vector<int64_t> starts{0};
    for (size_t index = 0; index + 1 < durations.size(); ++index) {
        starts.push_back(starts.back() + durations[index]);
    }
    TrackRate lowest{};
    ForEachListedRate([&](TrackRate rate) {
        const bool isLower =
            lowest.timeScale == 0 || uint64_t{rate.timeScale} * lowest.sampleDuration <
                                         uint64_t{lowest.timeScale} * rate.sampleDuration;
        if (isLower && detail::FitFrames(starts, 0, rate, 1, timeScale).furthest >= 0) {
            lowest = rate;
        }
    });
    return lowest.timeScale == 0 ? lowest : StatedAt(timeScale, lowest);
}

/// Where a writer whose clock jitters put one picture in each frame, some a quarter of a frame
/// or further from it (FitScatteredFrames): the recorded rate that they scatter
/// about, of several in a short track the one nearest to the mean duration; none where none does.
/// A unit of a quarter frame or more is no time scale for it.
constexpr TrackRate FitScatteredRate(uint32_t timeScale, std::span<const uint32_t> durations)
{
    if (durations.size() < kPicturesToScatter) {
        return {};
    }
    std::vector<int64_t> starts{0};
    for (size_t index = 0; index + 1 < durations.size(); ++index) {
        starts.push_back(starts.back() + durations[index]);
    }
    const auto samples = __int128(starts.size() - 1);
    TrackRate best{};
    Fraction bestDistance{};
    ForEachListedRate([&](TrackRate rate) {
        const Fraction frame{__int128{timeScale} * rate.sampleDuration, rate.timeScale};
        if (!IsBelow({kQuartersOfAFrame, 1}, frame) ||
            !FitScatteredFrames(starts, 0, rate, 1, timeScale).fits) {
            return;
        }
        const Fraction distance = DistanceFromMean(frame, starts.back(), samples);
        if (best.timeScale == 0 || IsBelow(distance, bestDistance)) {
            best = rate;
            bestDistance = distance;
        }
    });
    return best.timeScale == 0 ? best : StatedAt(timeScale, best);
}

} // namespace detail

/// `durations` are those of all samples in decode order, in units of `timeScale`. Where every
/// sample but the last lasts as long as the first, that duration is the rate that the track
/// states (2997/125, not 24000/1001, for 400 frames at 2997), however the last is cut. Where
/// the samples differ, but each begins within a unit of the frames of one recorded rate, that
/// rate is the track's, stated at the track's time scale when it can be and otherwise in lowest
/// terms (24000/1001), so that no rounding of the time scale piles up over the track; the last
/// sample's duration has no say, as it ends wherever the track was cut, and the first picture,
/// often held or cut, may stand apart from the rest. Where no rate fits so, but each sample
/// begins less than a quarter of a frame from the frames of a recorded rate, counted from the
/// first, as a writer whose clock jitters puts them, that rate is the track's, and so is the
/// lowest recorded rate at which pictures, some of them held, each begin within a unit of a frame
/// of their own, or less than a quarter of a frame from it where they jitter, a near duplicate
/// stamped a unit after the picture before it sharing that one's frame. Before the held pictures,
/// where one picture to a frame scatters further about the frames of a recorded rate, up to
/// nearly half a frame either way (FitScatteredFrames), that rate is the track's. Otherwise, where
/// pictures truly last unequally long, the rule over the first samples decides.
constexpr TrackRate ChooseTrackRate(uint32_t timeScale, std::span<const uint32_t> durations)
{
    const TrackRate first = detail::ChooseRateOfTheFirstSamples(timeScale, durations);
    if (first.timeScale == 0 || durations.size() < 3) {
        return first;
    }
    constexpr size_t kSamplesToFit = 3;
    for (const detail::Leeway leeway : {detail::Leeway::Unit, detail::Leeway::Jitter}) {
        const detail::RoundedRate whole = detail::FitRecordedRate(timeScale, durations, leeway);
        if (whole.isEven) {
            return {timeScale, durations[0]};
        }
        if (whole.rate.timeScale != 0) {
            return whole.rate;
        }
        if (durations.size() > kSamplesToFit) {
            const detail::RoundedRate rest =
                detail::FitRecordedRate(timeScale, durations.subspan(1), leeway);
            if (rest.isEven) {
                return {timeScale, durations[1]};
            }
            if (rest.rate.timeScale != 0) {
                return rest.rate;
            }
        }
    }
    // Pictures scattered further about the frames, the first of them held or cut or not.
    for (const std::span<const uint32_t> rest : {durations, durations.subspan(1)}) {
        const TrackRate scattered = detail::FitScatteredRate(timeScale, rest);
        if (scattered.timeScale != 0) {
            return scattered;
        }
    }
    // A track no longer than the first samples is all that their rule reads, and few pictures fit
    // the frames of several rates.
    const TrackRate held = durations.size() > 1 + kSamplesForTrackRate
                               ? detail::FitHeldJitteringPictures(timeScale, durations)
                               : TrackRate{};
    return held.timeScale != 0 ? held : first;
}

/// When frame `frame` begins, counted from the first picture, in units of `unitNumerator /
/// unitDenominator` seconds: the unit at or before it. Both unit terms are positive and below
/// 2^32, as are the rate's.
constexpr __int128 FrameStartUnits(uint64_t frame, TrackRate rate, int64_t unitNumerator,
                                   int64_t unitDenominator)
{
    return __int128(frame) * rate.sampleDuration * unitDenominator /
           (__int128{rate.timeScale} * unitNumerator);
}

/// Whether a unit of `unitNumerator / unitDenominator` seconds is less than a quarter of a frame:
/// then a picture's time is known only to a unit, and a frame reaches a unit beyond its own.
constexpr bool IsUnitFine(TrackRate rate, int64_t unitNumerator, int64_t unitDenominator)
{
    return __int128{kQuartersOfAFrame} * unitNumerator * rate.timeScale <
           __int128{unitDenominator} * rate.sampleDuration;
}

/// How many units from its frame's time, before or after it, the picture furthest from it
/// begins, where each picture begins less than a quarter of a frame from the time of a frame of its
/// own, later than the frame of the picture before it, as a writer whose clock jitters puts them,
/// and some picture more than a unit from it; else 0. A frame then reaches its own picture, and
/// none of the next. A picture held for several frames, such as a first one, leaves the frames
/// that it covers to it. Where the pictures, one to a frame after a first one that may be held,
/// scatter further about the frames (FitScatteredFrames), how far before its frame's time the
/// earliest begins and how far after it the latest does. `starts` are the pictures' times in
/// units of `unitNumerator / unitDenominator` seconds, in the order shown; frame 0 is at `origin`.
struct FrameJitter
{
    int64_t early = 0; ///< units by which a picture may begin before its frame's time
    int64_t late = 0;  ///< units by which it may begin after it
};

constexpr FrameJitter FrameJitterUnits(std::span<const int64_t> starts, int64_t origin,
                                       TrackRate rate, int64_t unitNumerator,
                                       int64_t unitDenominator)
{
    const detail::FramesFit fit =
        detail::FitFrames(starts, origin, rate, unitNumerator, unitDenominator);
    if (fit.furthest >= 0) {
        const int64_t units = fit.furthest > fit.perUnit
                                  ? int64_t((fit.furthest + fit.perUnit - 1) / fit.perUnit)
                                  : 0;
        return {units, units};
    }
    // One picture to a frame, or after a first picture held: for as many frames as it lasts,
    // rounded down or up.
    std::vector<uint64_t> held{0};
    if (starts.size() > 1 && rate.timeScale != 0 && rate.sampleDuration != 0) {
        const __int128 lasts = (__int128{starts[1]} - starts[0]) * rate.timeScale * unitNumerator /
                               (__int128{rate.sampleDuration} * unitDenominator);
        for (const __int128 frames : {lasts - 1, lasts}) {
            if (frames > 0) {
                held.push_back(uint64_t(frames));
            }
        }
    }
    for (const uint64_t frames : held) {
        const detail::ScatteredFit scattered = detail::FitScatteredFrames(
            starts, origin, rate, unitNumerator, unitDenominator, frames);
        if (scattered.fits) {
            return {int64_t(scattered.early), int64_t(scattered.late)};
        }
    }
    return {};
}

/// The latest unit at which a picture that begins then is still frame `frame`'s: a writer puts a
/// frame whose time falls between two units at either, so the frame reaches a unit beyond its
/// time, where that is less than a quarter of a frame; coarser units reach only as far as less
/// than a quarter of a frame beyond it. Where the pictures jitter (FrameJitterUnits), a frame
/// reaches as far beyond its time as they jitter.
constexpr __int128 FrameReachUnits(uint64_t frame, TrackRate rate, int64_t unitNumerator,
                                   int64_t unitDenominator, int64_t jitter = 0)
{
    const __int128 perSecond = __int128{rate.timeScale} * unitNumerator;
    const __int128 time = __int128(frame) * rate.sampleDuration * unitDenominator;
    const __int128 quarter = __int128{rate.sampleDuration} * unitDenominator;
    const __int128 withinQuarter =
        (kQuartersOfAFrame * time + quarter + kQuartersOfAFrame * perSecond - 1) /
            (kQuartersOfAFrame * perSecond) -
        1;
    return std::max(std::min(time / perSecond + 1, withinQuarter), time / perSecond + jitter);
}

/// A time of the movie's header, such as its poster time, in units of the track's time scale,
/// rounded to the nearest; 0 when either scale is 0.
constexpr uint64_t ToTrackTime(uint32_t movieTime, uint32_t movieScale, uint32_t trackScale)
{
    // Both factors are below 2^32, so their product and half a scale stay below 2^64.
    return movieScale == 0 ? 0 : (uint64_t(movieTime) * trackScale + movieScale / 2) / movieScale;
}

} // namespace zelmediatypes
