// What the first samples of a track and the rounding of its times say of its rate: the rule over
// the first samples, which have the say where the durations follow no one rate, and the recorded
// rate whose frames every sample begins within a unit of, or a quarter of a frame where the
// writer's clock jitters. The rules over the whole track (TrackRate.h) build on these fits.
#pragma once

#include "platform/mediatypes/FrameUnits.h"
#include "platform/mediatypes/RecordedRates.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

namespace zelmediatypes {

/// Samples after the first that have a say where the durations follow no one rate.
constexpr size_t kSamplesForTrackRate = 12;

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

/// The most frames of a rate whose times at a time scale this looks among for a pattern of units.
constexpr __int128 kMostPhasesOfARounding = 1000;

/// Whether the samples begin, but for the last one's end, exactly where the frames of `frame` units
/// from one of them, each rounded to the nearest unit, ties up or down, put them: as a writer
/// rounds the times of pictures shown from any frame of that rate.
constexpr bool IsRoundingOfFrames(std::span<const uint32_t> durations, Fraction frame)
{
    __int128 common = frame.numerator;
    for (__int128 other = frame.denominator; other != 0;) {
        common = std::exchange(other, common % other);
    }
    if (common <= 0) {
        return false;
    }
    const __int128 units = frame.numerator / common;
    const __int128 perUnit = frame.denominator / common;
    if (units <= 0 || perUnit > kMostPhasesOfARounding) {
        return false;
    }
    // Frame n's time rounded, in units: (2 n units + perUnit) / (2 perUnit) down, ties up; ties
    // down, (2 n units - perUnit) / (2 perUnit) up, which is (2 n units + perUnit - 1) / ... down.
    for (const __int128 tie : {perUnit, perUnit - 1}) {
        const auto rounded = [&](__int128 index) {
            return (2 * index * units + tie) / (2 * perUnit);
        };
        for (__int128 first = 0; first < perUnit; ++first) {
            __int128 start = 0;
            bool isRounding = true;
            for (size_t index = 1; index < durations.size() && isRounding; ++index) {
                start += durations[index - 1];
                isRounding = rounded(first + __int128(index)) - rounded(first) == start;
            }
            if (isRounding) {
                return true;
            }
        }
    }
    return false;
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

/// A frame of fewer units than this, a unit of more than a fifth of it, rounds the times of a whole
/// rate and of its NTSC twin alike over a few hundred frames, so that where the rounding's ties
/// fall, not the drift, decides which one's offsets vary less (24 a second at 100: 4, 4, 5, 4, 4,
/// 4 units, read as 24000/1001 by them): times that are exactly the whole rate's frames rounded
/// are at it. At finer units a few pictures are read as ffprobe reads them (5 of 23.976 at 1000,
/// 42, 41, 42, 42, as 24000/1001, though 24 rounds alike).
constexpr int kUnitsOfARoundedTwin = 5;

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
        const bool isNtscOfBest = rate.sampleDuration == kNtscDenominator &&
                                  best.sampleDuration == 1 &&
                                  uint64_t{best.timeScale} * kNtscNumerator == rate.timeScale;
        // Above 60 a second, where neither is rounded, the one whose frames the times span less
        // about: pictures that last 81 and 79 units by turns at 19200 lie a unit about those of
        // 240 whatever their number, while the mean of all but the last, 80.2 units over five,
        // lies nearer 239.76's frame.
        if (isNtscOfBest && !rounds && !bestRounds && best.timeScale > kHighestNtscTwin &&
            !IsBelow({1, 1}, bestSpan)) {
            if (IsBelow(span, bestSpan)) {
                best = rate;
                bestDistance = distance;
                bestSpan = span;
            }
            return;
        }
        // At a unit of a fifth of a frame or more (kUnitsOfARoundedTwin), the times of both round
        // alike until they drift a unit apart, and where the ties of the whole rate's rounding fall
        // decides which one's offsets vary less (24 a second at 50: 2, 2, 2, 2, 2, 3 units,
        // 24000/1001's frames nearer those of the sixth picture): times that are the whole rate's
        // frames rounded, shown from any of them, are at it.
        const bool isTwinOfBest = rounds && bestRounds && isNtscOfBest;
        if (isTwinOfBest) {
            const Fraction bestFrame{__int128{timeScale} * best.sampleDuration, best.timeScale};
            const bool isFewUnits = IsBelow(frame, {kUnitsOfARoundedTwin, 1});
            if (best.timeScale <= kHighestNtscTwin &&
                !(isFewUnits && IsRoundingOfFrames(durations, bestFrame)) &&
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

} // namespace detail
} // namespace zelmediatypes
