// The frame rate that a player shows for a track of samples of varying durations. The average of
// the durations is no rate at all where the first sample is held or the last cut short: a movie of
// 30 frames a second would read as 392400/13073. Nor is the duration of one sample where the time
// scale cannot state the rate: 24000/1001 at 90000 is written as durations of 3754, 3754, 3754
// and 3753. Both roads describe a movie by these rules; the frames of the rate chosen are counted
// by those of FrameTiming.h.
#pragma once

#include "platform/mediatypes/FrameTiming.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

namespace zelmediatypes {

/// Samples after the first that have a say where the durations follow no one rate.
constexpr size_t kSamplesForTrackRate = 12;

/// The rates that cameras and encoders record at, and the NTSC ones 1000/1001 below those of film
/// and television and their multiples. Only so few are told apart in a track of a few frames.
constexpr uint32_t kRecordedRates[] = {8,  10, 12, 15, 16, 18,  20,  24,  25,  30,  48,  50,
                                       60, 72, 75, 90, 96, 100, 120, 144, 150, 180, 200, 240};
constexpr uint32_t kNtscRates[] = {12, 15, 24, 30, 48, 60, 120, 240};
constexpr uint32_t kHighestRecordedRate = 240;
constexpr uint32_t kNtscNumerator = 1000;
constexpr uint32_t kNtscDenominator = 1001;

/// Whether one rate is the other times 1000/1001, either way.
constexpr bool AreNtscTwins(TrackRate a, TrackRate b)
{
    const auto isBelow = [](TrackRate low, TrackRate high) {
        return uint64_t{high.timeScale} * low.sampleDuration * kNtscNumerator ==
               uint64_t{low.timeScale} * high.sampleDuration * kNtscDenominator;
    };
    return isBelow(a, b) || isBelow(b, a);
}

namespace detail {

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
    // Of two samples, the second is the last, which ends wherever the track was cut: where it
    // lasts less than half a frame of the highest recorded rate, as a unit in fragments, or
    // longer than the first, as a last picture held or given the rest of the track, the first
    // tells the rate; a frame of the last's would begin no frame in the second picture where it
    // lasts twice the first. A first picture held before a last of one frame leaves it its say.
    const bool isLastLying = durations.size() == 2 && durations[0] != 0 &&
                             (2 * uint64_t{kHighestRecordedRate} * durations[1] < timeScale ||
                              durations[1] > durations[0]);
    if (isLastLying) {
        return {timeScale, durations[0]};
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

/// Whether cameras list `rate` (ForEachListedRate), stated at any time scale.
constexpr bool IsListedRate(TrackRate rate)
{
    bool isListed = false;
    ForEachListedRate([&](TrackRate listed) {
        isListed = isListed || uint64_t{listed.timeScale} * rate.sampleDuration ==
                                   uint64_t{rate.timeScale} * listed.sampleDuration;
    });
    return isListed;
}

/// How far a frame of `frame` units lies from the mean duration of `samples` samples that span
/// `span` units.
constexpr Fraction DistanceFromMean(Fraction frame, __int128 span, __int128 samples)
{
    const __int128 gap = frame.numerator * samples - span * frame.denominator;
    return {gap < 0 ? -gap : gap, frame.denominator * samples};
}

/// The span, in units, of the offsets of the start times of the samples from the frames of
/// `frame` units, counted from the first sample. Times that a writer rounds from one clock span
/// less than a unit about its frames, wherever that clock began, so the first time, which may
/// itself be a rounding (or a muxer's extrapolation before the first picture), is no better a
/// start than any other; and over a short track, whose times may be roundings of two near rates,
/// those of the rate it was made at span less, where the rounding of its ends can make the other
/// the nearer to the mean duration.
constexpr Fraction SpanOffFrames(std::span<const uint32_t> durations, Fraction frame)
{
    __int128 start = 0;
    __int128 lowest = 0;
    __int128 highest = 0;
    for (size_t index = 1; index < durations.size(); ++index) {
        start += durations[index - 1];
        const __int128 offset = start * frame.denominator - __int128(index) * frame.numerator;
        lowest = std::min(lowest, offset);
        highest = std::max(highest, offset);
    }
    return {highest - lowest, frame.denominator};
}

/// The variance of the offsets of the start times of the samples after the first from the frames
/// of `frame` units, counted from the first sample, in frames squared: what a rounding of a clock
/// to units leaves least about the frames of the rate that the clock ran at. The first, from which
/// they are counted, lies on a frame of every rate and has no say: counted in, it would favour the
/// rate whose offsets drift along with the rounding (48 a second at 600, 13, 12, 13, 12 units,
/// whose offsets from its frames alternate between none and half a unit, would read 48000/1001).
constexpr long double VarianceOffFrames(std::span<const uint32_t> durations, Fraction frame)
{
    __int128 start = 0;
    long double sum = 0;
    long double squares = 0;
    for (size_t index = 1; index < durations.size(); ++index) {
        start += durations[index - 1];
        const long double offset =
            (long double)(start * frame.denominator - __int128(index) * frame.numerator) /
            (long double)frame.numerator;
        sum += offset;
        squares += offset * offset;
    }
    const auto count = (long double)(durations.size() < 2 ? 0 : durations.size() - 1);
    return count == 0 ? 0 : (squares - sum * sum / count) / count;
}

/// The highest whole rate whose NTSC twin may be read in its place where both fit.
constexpr uint32_t kHighestNtscTwin = 60;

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

/// A frame of no more units than this is no rate of the time scale, however its times round.
constexpr int kUnitsOfACoarseFrame = 2;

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
    // Of the rates that fit, those whose frames the times are roundings of before the others, and
    // of those the one whose frames they span least about; else the one nearest to the mean
    // duration, whole rates before NTSC ones.
    TrackRate best{};
    Fraction bestDistance{};
    Fraction bestSpan{};
    bool bestRounds = false;
    ForEachListedRate([&](TrackRate rate) {
        // Its frame duration in units: timeScale * denominator / numerator. A unit of a quarter
        // frame or more is no rounding of it, but where the times are each its frame's time
        // rounded to the nearest unit, less than a unit about them, and a unit less than half a
        // frame (240 a second at 600, 3, 2, 3, 2 units), so that each still lies less than a
        // quarter of a frame from its frame's time (FrameReachUnits).
        const Fraction frame{__int128{timeScale} * rate.sampleDuration, rate.timeScale};
        const bool isOutside = isJittered ? !IsBelow(shortest, frame) || !IsBelow(frame, longest)
                                          : IsBelow(frame, shortest) || IsBelow(longest, frame);
        const bool isCoarse = !IsBelow({kQuartersOfAFrame, 1}, frame);
        if ((isCoarse && (isJittered || !IsBelow({kUnitsOfACoarseFrame, 1}, frame))) || isOutside) {
            return;
        }
        const Fraction distance = DistanceFromMean(frame, start, samples);
        const Fraction span = SpanOffFrames(durations, frame);
        const bool rounds = !isJittered && IsBelow(span, {1, 1});
        if (isCoarse && !rounds) {
            return;
        }
        // Times that round the frames of a whole rate round those of its NTSC twin too over a
        // track too short for them to drift a unit apart, and the spans of their offsets differ
        // by the rounding of one picture: the one about whose frames the offsets vary less is
        // the rate that they were rounded from, as ffprobe reads them, the whole one where they
        // vary as much. Twins above 60 a second (240 at 1000, 4, 4, 5, 4 units, is no
        // 240000/1001) are read only where the whole rate does not fit.
        const bool isTwinOfBest = rounds && bestRounds && rate.sampleDuration == kNtscDenominator &&
                                  best.sampleDuration == 1 &&
                                  uint64_t{best.timeScale} * kNtscNumerator == rate.timeScale;
        if (isTwinOfBest) {
            const Fraction bestFrame{__int128{timeScale} * best.sampleDuration, best.timeScale};
            if (best.timeScale <= kHighestNtscTwin &&
                VarianceOffFrames(durations, frame) < VarianceOffFrames(durations, bestFrame)) {
                best = rate;
                bestDistance = distance;
                bestSpan = span;
            }
            return;
        }
        const bool isCloser = rounds ? IsBelow(span, bestSpan) || (!IsBelow(bestSpan, span) &&
                                                                   IsBelow(distance, bestDistance))
                                     : IsBelow(distance, bestDistance);
        if (best.timeScale == 0 || (rounds && !bestRounds) || (rounds == bestRounds && isCloser)) {
            best = rate;
            bestDistance = distance;
            bestSpan = span;
            bestRounds = rounds;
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

/// The pictures' start times, the first at 0.
constexpr std::vector<int64_t> StartsOf(std::span<const uint32_t> durations)
{
    std::vector<int64_t> starts{0};
    for (size_t index = 0; index + 1 < durations.size(); ++index) {
        starts.push_back(starts.back() + durations[index]);
    }
    return starts;
}

/// Of an NTSC rate that pictures at `starts` fit (FitFrames), as `fit`, and the whole one
/// 1001/1000 above it, the one whose frames they lie nearer to, the whole one where they are as
/// near.
constexpr TrackRate WholeBesideNtsc(uint32_t timeScale, std::span<const int64_t> starts,
                                    TrackRate rate, FramesFit fit)
{
    if (rate.sampleDuration != kNtscDenominator) {
        return rate;
    }
    const TrackRate whole{rate.timeScale / kNtscNumerator, 1};
    const FramesFit wholeFit = FitFrames(starts, 0, whole, 1, timeScale);
    // Both furthest offsets as fractions of a unit.
    return wholeFit.furthest >= 0 &&
                   wholeFit.furthest * fit.perUnit <= fit.furthest * wholeFit.perUnit
               ? whole
               : rate;
}

/// Where pictures are held or dropped, so that sample n is no longer at frame n: the lowest
/// recorded rate at which each picture begins less than a quarter of a frame from the time of a
/// frame of its own (FitFrames), within a unit of it where the time scale rounds the rate, as a
/// camera that drops a frame writes, or further where the writer's clock jitters; none where
/// none does. A higher rate would leave frames between the pictures, a lower one puts two in
/// one. An NTSC rate and the whole one 1001/1000 above it both fit a short track: of the two,
/// the one whose frames the pictures lie nearer to is the track's, the whole one where they are
/// as near (30 a second at 90000, its pictures on its frames, would otherwise read as
/// 30000/1001).
constexpr TrackRate FitHeldJitteringPictures(uint32_t timeScale,
                                             std::span<const uint32_t> durations)
{
    const std::vector<int64_t> starts = StartsOf(durations);
    TrackRate lowest{};
    FramesFit lowestFit{};
    ForEachListedRate([&](TrackRate rate) {
        const bool isLower =
            lowest.timeScale == 0 || uint64_t{rate.timeScale} * lowest.sampleDuration <
                                         uint64_t{lowest.timeScale} * rate.sampleDuration;
        if (!isLower) {
            return;
        }
        const FramesFit fit = detail::FitFrames(starts, 0, rate, 1, timeScale);
        if (fit.furthest >= 0) {
            lowest = rate;
            lowestFit = fit;
        }
    });
    return lowest.timeScale == 0
               ? lowest
               : StatedAt(timeScale, WholeBesideNtsc(timeScale, starts, lowest, lowestFit));
}

/// The fewest units to a frame that tell pictures held on the frames from a clock's jitter.
constexpr uint32_t kUnitsOfAFrameOnFrames = 8;
constexpr double kChanceOfOnFrames = 1000;
/// Of pictures held on the frames of a rate, no fewer than one in this many last one frame.
constexpr size_t kSingleShare = 3;

/// Where each picture but a first one held or cut begins within a unit of a frame of its own of
/// the lowest listed rate that they fit so (FitFrames), and the shortest of them, beside the first
/// and the last, lasts that rate's frame to within a unit: the pictures are held for whole frames
/// of it, however many are held and at whatever cadence (1, 2, 1, 2 frames of 24 a second are no
/// 16), and no clock's jitter about the frames of a lower rate; none where they are not so.
/// Pictures that truly last unequally long, a quarter of a frame apart, lie within a unit of the
/// frames of four times their rate as well, but none of them lasts one of those frames.
constexpr TrackRate FitPicturesHeldOnFrames(uint32_t timeScale, std::span<const uint32_t> durations)
{
    if (durations.size() <= kFewestPicturesOfARate || timeScale == 0) {
        return {};
    }
    const std::span<const uint32_t> timed = durations.subspan(1, durations.size() - 2);
    // Whether `duration` is the rate's frame to within a unit.
    const auto isFrameOf = [&](uint32_t duration, TrackRate rate) {
        const __int128 apart =
            __int128{duration} * rate.timeScale - __int128{timeScale} * rate.sampleDuration;
        return (apart < 0 ? -apart : apart) <= rate.timeScale;
    };
    TrackRate lowest{};
    FramesFit lowestFit{};
    std::span<const uint32_t> lowestPictures;
    for (const std::span<const uint32_t> pictures : {durations, durations.subspan(1)}) {
        const std::vector<int64_t> starts = StartsOf(pictures);
        ForEachListedRate([&](TrackRate rate) {
            const bool isLower =
                lowest.timeScale == 0 || uint64_t{rate.timeScale} * lowest.sampleDuration <
                                             uint64_t{lowest.timeScale} * rate.sampleDuration;
            // A clock that jitters puts a picture within a unit of a frame, a unit either way, by
            // chance 3 / (units to a frame): all of them lie so by chance less than once in
            // kChanceOfOnFrames, and a unit is no coarser than an eighth of a frame.
            const double units = double(timeScale) * rate.sampleDuration / rate.timeScale;
            double chance = 1;
            for (size_t picture = 2; picture < pictures.size() && chance * kChanceOfOnFrames >= 1;
                 ++picture) {
                chance *= 3 / units;
            }
            const bool isFine = units >= kUnitsOfAFrameOnFrames && chance * kChanceOfOnFrames < 1;
            if (!isLower || !isFine) {
                return;
            }
            const FramesFit fit = FitFrames(starts, 0, rate, 1, timeScale);
            if (fit.furthest < 0 || fit.furthest > fit.perUnit) {
                return;
            }
            // And a share of them last one frame, as where a camera holds some pictures, or
            // every other one; a clock's pictures about every third frame of three times its
            // rate do not.
            const auto single = size_t(std::count_if(
                timed.begin(), timed.end(), [&](uint32_t d) { return isFrameOf(d, rate); }));
            if (kSingleShare * single >= timed.size()) {
                lowest = rate;
                lowestFit = fit;
                lowestPictures = pictures;
            }
        });
    }
    if (lowest.timeScale == 0) {
        return lowest;
    }
    return StatedAt(timeScale,
                    WholeBesideNtsc(timeScale, StartsOf(lowestPictures), lowest, lowestFit));
}

/// Whether more than one picture in kHeldShare, beside the first and the last, lasts two frames
/// of `rate` or longer: a camera holds few.
constexpr bool IsMostlyHeld(uint32_t timeScale, std::span<const uint32_t> durations, TrackRate rate)
{
    size_t lasting = 0;
    for (size_t index = 1; index + 1 < durations.size(); ++index) {
        lasting += __int128{durations[index]} * rate.timeScale >=
                           2 * __int128{timeScale} * rate.sampleDuration
                       ? 1
                       : 0;
    }
    return kHeldShare * lasting > durations.size();
}

/// The one duration that every sample but the first and the last lasts, or a whole number of
/// times within a unit, as pictures of one rate that the track states, some of them held, do; 0
/// where there is none, or a unit is a quarter of it or more. A held picture lasts a frame
/// more, rounded to the time scale; a first picture held or cut has no say, as elsewhere.
constexpr uint32_t EvenlyHeldDuration(std::span<const uint32_t> durations)
{
    if (durations.size() < 3) {
        return 0;
    }
    const std::span<const uint32_t> timed = durations.subspan(1, durations.size() - 2);
    const uint32_t shortest = *std::min_element(timed.begin(), timed.end());
    if (shortest <= uint32_t{kQuartersOfAFrame}) {
        return 0;
    }
    for (const uint32_t duration : timed) {
        const uint32_t frames = (duration + shortest / 2) / shortest;
        const int64_t off = int64_t{duration} - int64_t{frames} * shortest;
        if (duration != shortest && (frames < 2 || off < -1 || off > 1)) {
            return 0;
        }
    }
    return shortest;
}

/// Of the listed rates whose frames a unit is less than a quarter of, the one about whose
/// frames the pictures scatter as `fitOf` (rate) tells, their offsets spanning the least share
/// of a frame; none where they scatter about none.
template <typename FitOf>
constexpr TrackRate LeastScatteredRate(uint32_t timeScale, FitOf&& fitOf)
{
    TrackRate best{};
    Fraction bestSpan{};
    ForEachListedRate([&](TrackRate rate) {
        const Fraction frame{__int128{timeScale} * rate.sampleDuration, rate.timeScale};
        if (!IsBelow({kQuartersOfAFrame, 1}, frame)) {
            return;
        }
        const ScatteredFit fit = fitOf(rate);
        if (!fit.fits || fit.frames == 0) {
            return;
        }
        // The span of the offsets, as a share of a frame.
        const Fraction span{fit.highest - fit.lowest, __int128{rate.sampleDuration} * timeScale};
        if (best.timeScale == 0 || IsBelow(span, bestSpan)) {
            best = rate;
            bestSpan = span;
        }
    });
    return best.timeScale == 0 ? best : StatedAt(timeScale, best);
}

/// Of the listed rates, the one about whose frames the pictures lie one to a frame within less
/// than a frame (FitOnePictureToAFrame), their offsets spanning the least share of a frame; none
/// where they lie so about none.
constexpr TrackRate FitOnePictureToAFrameRate(uint32_t timeScale,
                                              std::span<const uint32_t> durations)
{
    const std::vector<int64_t> starts = StartsOf(durations);
    return LeastScatteredRate(timeScale, [&](TrackRate rate) {
        return FitOnePictureToAFrame(starts, 0, rate, 1, timeScale);
    });
}

/// Where a writer whose clock jitters put one picture in each frame, some a quarter of a frame
/// or further from it (FitScatteredFrames), or, where `mayHold`, pictures that may each cover
/// several frames (FitHeldScatteredFrames): the recorded rate that they scatter about, of
/// several in a short track the one about whose frames their offsets span the least share of a
/// frame, as the offsets of a clock's jitter widen at any other rate as they drift; none where
/// none does. A unit of a quarter frame or more is no time scale for it.
constexpr TrackRate FitScatteredRate(uint32_t timeScale, std::span<const uint32_t> durations,
                                     bool mayHold = false)
{
    if (durations.size() < kPicturesToScatter) {
        return {};
    }
    const std::vector<int64_t> starts = StartsOf(durations);
    return LeastScatteredRate(timeScale, [&](TrackRate rate) {
        return mayHold ? FitHeldScatteredFrames(starts, 0, rate, 1, timeScale)
                       : FitScatteredFrames(starts, 0, rate, 1, timeScale);
    });
}

/// Of the listed rates whose frames a unit is less than a quarter of, the lowest about whose
/// frames the pictures scatter as a clock that jitters puts them, any share of them held for
/// several frames, as a section held or a change of rate part way leaves them, but one in
/// kOneFrameShare or more covering a frame alone (FitHeldScatteredFrames): a higher rate would
/// leave frames that no picture covers alone; none where they scatter so about none, or where
/// the track is no longer than kMostPicturesOfAJitteredTrack, whose rules read its pictures.
constexpr TrackRate FitManyHeldScatteredRate(uint32_t timeScale,
                                             std::span<const uint32_t> durations)
{
    if (durations.size() <= kMostPicturesOfAJitteredTrack) {
        return {};
    }
    const std::vector<int64_t> starts = StartsOf(durations);
    TrackRate lowest{};
    ForEachListedRate([&](TrackRate rate) {
        const Fraction frame{__int128{timeScale} * rate.sampleDuration, rate.timeScale};
        const bool isLower =
            lowest.timeScale == 0 || uint64_t{rate.timeScale} * lowest.sampleDuration <
                                         uint64_t{lowest.timeScale} * rate.sampleDuration;
        if (isLower && IsBelow({kQuartersOfAFrame, 1}, frame) &&
            FitHeldScatteredFrames(starts, 0, rate, 1, timeScale, true).fits) {
            lowest = rate;
        }
    });
    if (lowest.timeScale == 0) {
        return lowest;
    }
    // An NTSC rate and the whole one 1001/1000 above it both fit pictures that jitter so: the
    // one about whose frames their offsets span the lesser share of a frame is theirs, the whole
    // one where they span as much (30 a second at 600 would otherwise read as 30000/1001).
    if (lowest.sampleDuration == kNtscDenominator) {
        const TrackRate whole{lowest.timeScale / kNtscNumerator, 1};
        const ScatteredFit ntscFit = FitHeldScatteredFrames(starts, 0, lowest, 1, timeScale, true);
        const ScatteredFit wholeFit = FitHeldScatteredFrames(starts, 0, whole, 1, timeScale, true);
        // Both spans as shares of their frames, timeScale * sampleDuration units of 1 / perUnit.
        if (wholeFit.fits && (wholeFit.highest - wholeFit.lowest) * kNtscDenominator <=
                                 (ntscFit.highest - ntscFit.lowest)) {
            lowest = whole;
        }
    }
    return StatedAt(timeScale, lowest);
}

/// Whether `high` is exactly three or more times `low`: pictures jittered by fixed fractions of
/// their frames fit the frames of such a multiple, and pictures that lie exactly on the frames of
/// a rate, each held for a few of them, as a slideshow's do, may scatter about those of a lower
/// rate that it is no such multiple of (stills of 24 about the frames of 12).
constexpr bool IsWholeMultiple(TrackRate high, TrackRate low)
{
    const unsigned __int128 over = __int128{high.timeScale} * low.sampleDuration;
    const unsigned __int128 under = __int128{high.sampleDuration} * low.timeScale;
    return under != 0 && over % under == 0 && over / under >= 3;
}

/// Whether one picture in kSingleShare or more, beside the first and the last, lasts less than
/// two frames of `rate`: the pictures' durations repeat its frame. Pictures that lie on fixed
/// fractions of their frames, jittered or held, lie on the frames of a multiple of their rate,
/// and none lasts one of its frames.
constexpr bool RepeatsItsFrame(uint32_t timeScale, std::span<const uint32_t> durations,
                               TrackRate rate)
{
    if (durations.size() < 3) {
        return false;
    }
    const std::span<const uint32_t> timed = durations.subspan(1, durations.size() - 2);
    const auto single = size_t(std::count_if(timed.begin(), timed.end(), [&](uint32_t duration) {
        return __int128{duration} * rate.timeScale < 2 * __int128{timeScale} * rate.sampleDuration;
    }));
    return kSingleShare * single >= timed.size();
}

} // namespace detail

/// `durations` are those of all samples in decode order, in units of `timeScale`. Where every
/// sample but the last lasts as long as the first, that duration is the rate that the track
/// states (2997/125, not 24000/1001, for 400 frames at 2997), however the last is cut. Where
/// the samples differ, but each begins within a unit of the frames of one recorded rate, that
/// rate is the track's, stated at the track's time scale when it can be and otherwise in lowest
/// terms (24000/1001), so that no rounding of the time scale piles up over the track. Where each
/// picture begins within a unit of a frame of a listed rate, a share of them lasting one frame
/// and the rest whole frames (FitPicturesHeldOnFrames), as a camera's holds, a dropped frame or a
/// cadence of 1, 2, 1, 2 frames leave them, that rate is the track's; the last
/// sample's duration has no say, as it ends wherever the track was cut, and the first picture,
/// often held or cut, may stand apart from the rest. Where no rate fits so, but each sample
/// begins less than a quarter of a frame from the frames of a recorded rate, counted from the
/// first, as a writer whose clock jitters puts them, that rate is the track's, and so is the
/// lowest recorded rate at which pictures, some of them held, each begin within a unit of a frame
/// of their own, or less than a quarter of a frame from it where they jitter, a near duplicate
/// stamped a unit after the picture before it sharing that one's frame, unless more than a tenth
/// of the pictures would cover several of its frames and they scatter about a lower listed rate
/// as below (IsMostlyHeld). Before the held pictures,
/// where one picture to a frame scatters further about the frames of a recorded rate, up to
/// nearly half a frame either way (FitScatteredFrames), that rate is the track's; after them, so
/// is it where some of such pictures are held or followed by a dropped frame
/// (FitHeldScatteredFrames). Where neither holds and most pictures of a track of
/// kPicturesForOutliers or more would cover several frames of the rate that they fit, the listed
/// rate about whose frames they lie one to a frame within less than a frame is the track's
/// (FitOnePictureToAFrameRate), and else the rate that they fit, where a third of them or more
/// last less than two of its frames (RepeatsItsFrame); a track no longer than the first samples
/// then gets none. Where they then fit no rate, jittering by a quarter of a frame or more, the
/// lowest listed rate about whose frames they scatter with any share of them held, a third or
/// more covering a frame alone, is the track's (FitManyHeldScatteredRate); of a rate that they
/// fit but whose frame they do not repeat, only one that it is a whole multiple of
/// (IsWholeMultiple), and else it stays the track's. Otherwise, where pictures truly last unequally
/// long, the rule over the first samples decides (ChooseTrackRate); FitTrackRate then gives none. A
/// track of a few pictures that none of these rules gives a frame each (FramesForFewPictures) is at
/// the listed rate about whose frames they lie one to a frame, their offsets spanning the least
/// share of one (FitFewPicturesRate); so is a track of a few more that none of the rules reads,
/// where its pictures jitter so by nearly half a frame (FitJitteredShortTrack), and one of 9 to 20
/// whose pictures lie one to a frame of the rate that the rules give neither so nor on its frames,
/// where they lie so about a listed rate (FitShortTrackOfPictures).
constexpr TrackRate FitTrackRate(uint32_t timeScale, std::span<const uint32_t> durations);

namespace detail {

/// The share of a frame that the duration a track states may lie off the listed rate it fits.
constexpr int64_t kStatedShare = 10000;

constexpr TrackRate FitRateOverTheTrack(uint32_t timeScale, std::span<const uint32_t> durations)
{
    if (durations.size() < 3 ||
        detail::ChooseRateOfTheFirstSamples(timeScale, durations).timeScale == 0) {
        return {};
    }
    constexpr size_t kSamplesToFit = 3;
    for (const detail::Leeway leeway : {detail::Leeway::Unit, detail::Leeway::Jitter}) {
        // Pictures on the frames of a rate, some held for whole frames of it, are at that rate
        // before any jitter reads them.
        const TrackRate onFrames = leeway == detail::Leeway::Jitter
                                       ? detail::FitPicturesHeldOnFrames(timeScale, durations)
                                       : TrackRate{};
        if (onFrames.timeScale != 0) {
            // The duration that they state, where they lie within a unit of its frames too
            // (2997/125 at 2997), and not where it is only the rate's rounding (8 for 120 at 1000).
            const uint32_t even = detail::EvenlyHeldDuration(durations);
            const std::vector<int64_t> starts = detail::StartsOf(durations);
            const detail::FramesFit stated =
                detail::FitFrames(starts, 0, {timeScale, even}, 1, timeScale);
            // Nor where it is a rate a thousandth off the one they fit (2997/60 for 50 at 2997):
            // the stated frame is that rate's to a ten-thousandth.
            const __int128 apart =
                __int128{even} * onFrames.timeScale - __int128{timeScale} * onFrames.sampleDuration;
            const bool isStated = even != 0 && stated.furthest >= 0 &&
                                  stated.furthest <= stated.perUnit &&
                                  (apart < 0 ? -apart : apart) * kStatedShare <
                                      __int128{timeScale} * onFrames.sampleDuration;
            return isStated ? TrackRate{timeScale, even} : onFrames;
        }
        const detail::RoundedRate whole = detail::FitRecordedRate(timeScale, durations, leeway);
        // Samples that last no time state no rate.
        if (whole.isEven && durations[0] != 0) {
            return {timeScale, durations[0]};
        }
        if (whole.rate.timeScale != 0) {
            return whole.rate;
        }
        // Of three, the first held or lengthened, two later ones of one length still tell their
        // rate; two that differ are too few to tell a recorded one.
        if (durations.size() > kSamplesToFit || durations[1] == durations[2]) {
            const detail::RoundedRate rest =
                detail::FitRecordedRate(timeScale, durations.subspan(1), leeway);
            if (rest.isEven && durations[1] != 0) {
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
    // Pictures fewer than the first samples that have a say, of a clock that jitters, may fit
    // the frames of a higher rate as well, one of them held (7 of 60 a second jittered by a third
    // of a frame, those of 72); as many or more tell a hold.
    const auto fitHeld = [&](std::span<const uint32_t> pictures) {
        return pictures.size() >= kSamplesForTrackRate
                   ? detail::FitHeldJitteringPictures(timeScale, pictures)
                   : TrackRate{};
    };
    TrackRate held = fitHeld(durations);
    // A first picture that a writer lengthened to start the track (MovedFirstPicture), or cut
    // short, fits only a higher rate than the rest do, whose lower one is the track's.
    const TrackRate rest = fitHeld(durations.subspan(1));
    if (rest.timeScale != 0 &&
        (held.timeScale == 0 || uint64_t{rest.timeScale} * held.sampleDuration <
                                    uint64_t{held.timeScale} * rest.sampleDuration)) {
        held = rest;
    }
    if (held.timeScale != 0 && !detail::IsMostlyHeld(timeScale, durations, held)) {
        // Pictures of one duration but the held ones are at the rate that the track states, as
        // those of one duration are (2997/125, not 24000/1001, at 2997).
        const uint32_t even = detail::EvenlyHeldDuration(durations);
        return even != 0 ? TrackRate{timeScale, even} : held;
    }
    // Pictures scattered further, some of them held or followed by a dropped frame.
    for (const std::span<const uint32_t> rest : {durations, durations.subspan(1)}) {
        const TrackRate scattered = detail::FitScatteredRate(timeScale, rest, true);
        if (scattered.timeScale != 0) {
            return scattered;
        }
    }
    // A short track's pictures that truly last unequally long, a quarter of a frame apart, lie so
    // about the frames of their rate as well as of four times it; no more than the first samples
    // that have a say tell a multiple from them at all.
    if (durations.size() <= 1 + kSamplesForTrackRate) {
        return {};
    }
    // Nor is a rate whose frames the pictures fit, but whose frame their durations do not repeat,
    // theirs: pictures that lie on fixed fractions of their frames, held and jittered, fit the
    // frames of ten times their rate (pictures three tenths of a frame off those of 23.976 lie on
    // the frames of 239.76), as no camera records them.
    const bool isFitHeld = held.timeScale != 0;
    // Pictures that each lie on whole frames of it, every one held, as a slideshow's are, are at
    // it all the same where they scatter about the frames of no lower rate (below).
    TrackRate unrepeated{};
    if (isFitHeld && !detail::RepeatsItsFrame(timeScale, durations, held)) {
        unrepeated = held;
        held = {};
    }
    if (isFitHeld && durations.size() >= detail::kPicturesForOutliers) {
        // Where most pictures of a long track would cover several frames of the rate that they
        // fit, as none that a camera writes do, their times lie on fixed fractions of the frames
        // of a lower one (a clock whose pictures are fifths of a frame off fits the frames of five
        // times its rate): one picture to each frame of that rate, within less than a frame, is
        // the track's. Else the rate that they fit, where a share of them last less than two of
        // its frames.
        for (const std::span<const uint32_t> rest : {durations, durations.subspan(1)}) {
            const TrackRate one = detail::FitOnePictureToAFrameRate(timeScale, rest);
            if (one.timeScale != 0) {
                return one;
            }
        }
    }
    if (held.timeScale != 0) {
        return held;
    }
    // Else, where they fit the frames of no rate that their durations repeat, jittering by a
    // quarter of a frame or more, their rate is the lowest about whose frames they scatter, any
    // share of them held, a third of them or more covering a frame alone, as a section held or a
    // change of rate part way leaves them.
    for (const std::span<const uint32_t> rest : {durations, durations.subspan(1)}) {
        const TrackRate scattered = detail::FitManyHeldScatteredRate(timeScale, rest);
        if (scattered.timeScale != 0 &&
            (unrepeated.timeScale == 0 || detail::IsWholeMultiple(unrepeated, scattered))) {
            return scattered;
        }
    }
    return unrepeated;
}

/// Whether the frames of `rate` show each of a few pictures in a frame of its own, or some held
/// for whole frames, as the frame rules read them: each within a quarter of a frame of one
/// (FitFrames), the first perhaps held or cut but none of the rest held, as so few cannot tell a
/// hold from jitter, unless each lies within a unit of its frame; the first lengthened before the
/// rest (MovedFirstPicture); or scattered about them (FitFewPictures).
constexpr bool FramesForFewPictures(uint32_t timeScale, std::span<const int64_t> starts,
                                    TrackRate rate)
{
    const __int128 frame = __int128{rate.sampleDuration} * timeScale;
    const auto nearest = [&](int64_t start) {
        return (2 * __int128{start} * rate.timeScale + frame) / (2 * frame);
    };
    const bool isHeldLater =
        nearest(starts.back()) - nearest(starts[1]) != __int128(starts.size() - 2);
    const FramesFit fit = FitFrames(starts, 0, rate, 1, timeScale);
    return (fit.furthest >= 0 && (!isHeldLater || fit.furthest <= fit.perUnit)) ||
           MovedFirstPicture(starts, 0, rate, 1, timeScale).lead > 0 ||
           FitFewPictures(starts, 0, rate, 1, timeScale).fits;
}

/// Of the listed rates whose frames a unit is less than a quarter of, the one about whose frames a
/// few pictures lie one to a frame with offsets that span the least share of a frame
/// (FitFewPictures); none where they do about none.
constexpr TrackRate FitFewPicturesRate(uint32_t timeScale, std::span<const int64_t> starts)
{
    return LeastScatteredRate(
        timeScale, [&](TrackRate rate) { return FitFewPictures(starts, 0, rate, 1, timeScale); });
}

/// Of the listed rates about whose frames a whole short track's pictures lie one to a frame
/// (FitShortTrackOfPictures), the one whose frame lies nearest the duration that a line fitted
/// through their times by least squares gives: a jitter of nearly half a frame leaves the span of
/// their offsets a poor guide among rates a twentieth apart (24 and 25), where the line's slope
/// is off by a few hundredths. None where they lie so about none.
constexpr TrackRate NearestJitteredRate(uint32_t timeScale, std::span<const int64_t> starts)
{
    // The slope, in units: the sum of (n - mean n) * start over that of (n - mean n)^2, as twice
    // the sum of `apart` * start over that of `apart`^2, `apart` being 2 * (n - mean n), whole.
    const auto count = __int128(starts.size());
    __int128 covariance = 0;
    __int128 variance = 0;
    for (size_t index = 0; index < starts.size(); ++index) {
        const __int128 apart = 2 * __int128(index) - (count - 1);
        covariance += apart * starts[index];
        variance += apart * apart;
    }
    TrackRate best{};
    Fraction bestDistance{};
    ForEachListedRate([&](TrackRate rate) {
        const Fraction frame{__int128{timeScale} * rate.sampleDuration, rate.timeScale};
        if (!IsBelow({kQuartersOfAFrame, 1}, frame) || variance == 0 ||
            !FitShortTrackOfPictures(starts, 0, rate, 1, timeScale).fits) {
            return;
        }
        // |frame - 2 * covariance / variance|, over frame.denominator * variance.
        const __int128 gap = frame.numerator * variance - 2 * covariance * frame.denominator;
        const Fraction distance{gap < 0 ? -gap : gap, frame.denominator * variance};
        if (best.timeScale == 0 || IsBelow(distance, bestDistance)) {
            best = rate;
            bestDistance = distance;
        }
    });
    return best.timeScale == 0 ? best : StatedAt(timeScale, best);
}

} // namespace detail

constexpr TrackRate FitTrackRate(uint32_t timeScale, std::span<const uint32_t> durations)
{
    const TrackRate fit = detail::FitRateOverTheTrack(timeScale, durations);
    if (durations.size() >= detail::kFewestPicturesThatTellAHold &&
        durations.size() <= detail::kMostPicturesOfAJitteredTrack && timeScale != 0) {
        // A whole short track one picture to a frame of the rate that the rules give keeps it;
        // else, where they lie so about the frames of a listed rate, and not within a unit of
        // those of the rate given, some held, that rate is the track's, a frame to each picture
        // (FitShortTrackOfPictures): the rules of a clock's scatter cannot tell so few apart.
        const std::vector<int64_t> starts = detail::StartsOf(durations);
        const detail::FramesFit onFrames = fit.timeScale != 0
                                               ? detail::FitFrames(starts, 0, fit, 1, timeScale)
                                               : detail::FramesFit{};
        const bool isKept =
            fit.timeScale != 0 &&
            (onFrames.furthest >= 0 ||
             (detail::FitOnePictureToAFrame(starts, 0, fit, 1, timeScale).fits &&
              !detail::FitShortTrackOfPictures(starts, 0, fit, 1, timeScale).fits) ||
             detail::FitPicturesHeldOnFrames(timeScale, durations).timeScale != 0);
        if (!isKept) {
            const TrackRate one = detail::NearestJitteredRate(timeScale, starts);
            // So few pictures, jittered so, fix no slope to a thousandth: the rate given keeps a
            // frame for each where the nearest is only its NTSC or whole twin (30 for 29.97).
            const bool isTwin =
                fit.timeScale != 0 && one.timeScale != 0 &&
                detail::FitShortTrackOfPictures(starts, 0, fit, 1, timeScale).fits &&
                AreNtscTwins(fit, one);
            if (one.timeScale != 0) {
                return isTwin ? fit : one;
            }
        }
    }
    if (fit.timeScale == 0 && durations.size() > detail::kMostPicturesOfAShortTrack &&
        durations.size() <= detail::kMostPicturesOfAJitteredTrack) {
        const std::vector<int64_t> starts = detail::StartsOf(durations);
        // Pictures within a unit of the frames of the rate of the first samples, where cameras
        // list it, are held for whole frames of it, however far apart they lie, and no clock's
        // jitter about the frames of a lower one.
        const TrackRate first = detail::ChooseRateOfTheFirstSamples(timeScale, durations);
        if (first.timeScale != 0 && first.sampleDuration != 0 && timeScale != 0) {
            const detail::FramesFit onFrames = detail::FitFrames(starts, 0, first, 1, timeScale);
            if (detail::IsListedRate(first) && onFrames.furthest >= 0 &&
                onFrames.furthest <= onFrames.perUnit) {
                return fit;
            }
        }
        return detail::LeastScatteredRate(timeScale, [&](TrackRate rate) {
            return detail::FitJitteredShortTrack(starts, 0, rate, 1, timeScale);
        });
    }
    if (durations.size() < detail::kFewestPicturesOfARate ||
        durations.size() > detail::kMostPicturesOfAShortTrack) {
        return fit;
    }
    // The rule over the first samples keeps its rate where the pictures lie one to each of its
    // frames, or, where cameras list it, within a unit of its frames; elsewhere its shortest
    // duration may be only jitter.
    const std::vector<int64_t> starts = detail::StartsOf(durations);
    const TrackRate first = detail::ChooseRateOfTheFirstSamples(timeScale, durations);
    const bool isListed = detail::IsListedRate(first);
    const detail::FramesFit firstFit = detail::FitFrames(starts, 0, first, 1, timeScale);
    const bool isOnFrames = firstFit.furthest >= 0 && firstFit.furthest <= firstFit.perUnit;
    const bool isKept = fit.timeScale != 0 ? detail::FramesForFewPictures(timeScale, starts, fit)
                        : first.timeScale == 0 ? true
                        : isOnFrames           ? isListed
                                     : detail::FitFewPictures(starts, 0, first, 1, timeScale).fits;
    if (isKept) {
        return fit;
    }
    const TrackRate few = detail::FitFewPicturesRate(timeScale, starts);
    return few.timeScale != 0 ? few : fit;
}

constexpr TrackRate ChooseTrackRate(uint32_t timeScale, std::span<const uint32_t> durations)
{
    const TrackRate fit = FitTrackRate(timeScale, durations);
    return fit.timeScale != 0 ? fit : detail::ChooseRateOfTheFirstSamples(timeScale, durations);
}
} // namespace zelmediatypes
