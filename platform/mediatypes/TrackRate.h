// The frame rate that a player shows for a track of samples of varying durations. The average of
// the durations is no rate at all where the first sample is held or the last cut short: a movie of
// 30 frames a second would read as 392400/13073. Nor is the duration of one sample where the time
// scale cannot state the rate: 24000/1001 at 90000 is written as durations of 3754, 3754, 3754
// and 3753. Both roads describe a movie by these rules; the frames of the rate chosen are counted
// by those of FrameTiming.h.
// The rates that cameras list are in RecordedRates.h, the fits over the first samples and the
// times' rounding in RateFits.h, those of held, jittering and scattered pictures in HeldRateFits.h,
// those of crowded pictures and coarse time scales in CoarseTimeScales.h.
#pragma once

#include "platform/mediatypes/CoarseTimeScales.h"
#include "platform/mediatypes/FrameTiming.h"
#include "platform/mediatypes/HeldRateFits.h"
#include "platform/mediatypes/PartsOfFrameFits.h"
#include "platform/mediatypes/RateFits.h"
#include "platform/mediatypes/RecordedRates.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <span>
#include <vector>

namespace zelmediatypes {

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
/// nearly half a frame either way (FitScatteredFrames), that rate is the track's, or where they
/// scatter so about no listed rate, the rate of whole twelfths that they do, as ffprobe's list
/// states such rates (FitScatteredTwelfthsRate); after them, so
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
/// (IsWholeMultiple), and else it stays the track's, unless they lie nearest frames of a lower
/// listed rate one or two to a picture in long sections, as a clock that halves its rate part way
/// puts them (FitClockInSectionsRate), as they may where they fit no rate at all; that rate is
/// then the track's. Otherwise, where pictures truly last unequally
/// long, the rule over the first samples decides (ChooseTrackRate); FitTrackRate then gives none. A
/// track of a few pictures that none of these rules gives a frame each (FramesForFewPictures) is at
/// the listed rate about whose frames they lie one to a frame, their offsets spanning the least
/// share of one (FitFewPicturesRate); so is a track of a few more that none of the rules reads,
/// where its pictures jitter so by nearly half a frame (FitJitteredShortTrack), and one of 9 to 20
/// whose pictures lie one to a frame of the rate that the rules give neither so nor on its frames,
/// where they lie so about a listed rate (FitShortTrackOfPictures). Stills each held for whole
/// frames of a listed rate, which fall near the frames of a lower one only as their holds happen
/// to, are at the rate on whose frames they lie wherever these rules would read the lower one
/// from their jitter or scatter (StillsAbove, StillsOr); from kPicturesForOutliers pictures on,
/// and where their scatter alone would read the lower one, only where they keep a cadence of a
/// frame more or fewer about its frame (IsCadenceAbout, CadenceOr). An unlisted rate that the
/// times round, no whole number of twelfths, is that of such stills (UnlistedOrStills). Whatever
/// these rules read, or where they read none, stills in holds that differ, each lasting whole
/// frames of a listed rate, are at that rate, or at a lower rate of whole twelfths whose frames
/// they last too (StillsOnTheirFramesOr); stills that a writer's clock moved by a unit or two are
/// at the rate that they read on their frames, where it is the one on whose frames they lie
/// (JitteredStillsOr).
constexpr TrackRate FitTrackRate(uint32_t timeScale, std::span<const uint32_t> durations);

namespace detail {

/// The share of a frame that the duration a track states may lie off the listed rate it fits.
constexpr int64_t kStatedShare = 10000;

/// A first picture cut short may carry the later pictures to within a unit of the frames of a
/// whole rate counted from it, where they are the time scale's rounding of the frames of its NTSC
/// twin counted from the second (59.94 a second at 600, cut to 9 units: 9, then 10 units 48 times,
/// 11, 10 ... lie within a unit of 60's frames from 0): the twin whose frames the rest are rounded
/// from, and not the whole rate's, is the track's, as ffprobe reads it. Else `whole`.
constexpr TrackRate TwinOfTheRestOr(uint32_t timeScale, std::span<const uint32_t> durations,
                                    TrackRate whole)
{
    const bool isFirstCut =
        durations.size() > 3 && durations[0] != 0 && whole.timeScale != 0 &&
        uint64_t{durations[0]} * whole.timeScale < uint64_t{timeScale} * whole.sampleDuration;
    if (!isFirstCut) {
        return whole;
    }
    const std::span<const uint32_t> rest = durations.subspan(1);
    // Shorter than any later picture but the last, which ends wherever the track was cut, or as
    // short as the shortest where the track is longer than the first samples: a few pictures the
    // first of which is as long as some of them are the rounding's (62, 63, 62, 62 at 2997 are
    // 47.952).
    const uint32_t shortest = *std::ranges::min_element(rest.first(rest.size() - 1));
    if (durations[0] > shortest ||
        (durations[0] == shortest && durations.size() <= 1 + kSamplesForTrackRate)) {
        return whole;
    }
    const TrackRate twin = FitRecordedRate(timeScale, rest).rate;
    if (twin.timeScale == 0 || twin.sampleDuration == 0 || !AreNtscTwins(twin, whole)) {
        return whole;
    }
    const auto frameOf = [&](TrackRate rate) {
        return Fraction{__int128{timeScale} * rate.sampleDuration, rate.timeScale};
    };
    return IsRoundingOfFrames(rest, frameOf(twin)) && !IsRoundingOfFrames(rest, frameOf(whole))
               ? twin
               : whole;
}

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
            return leeway == detail::Leeway::Jitter
                       ? detail::StillsOr(timeScale, durations, whole.rate)
                       : detail::UnlistedOrStills(
                             timeScale, durations,
                             detail::TwinOfTheRestOr(timeScale, durations, whole.rate));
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
                return leeway == detail::Leeway::Jitter
                           ? detail::StillsOr(timeScale, durations, rest.rate)
                           : detail::UnlistedOrStills(timeScale, durations, rest.rate);
            }
        }
    }
    // Pictures scattered further about the frames, the first of them held or cut or not.
    for (const std::span<const uint32_t> rest : {durations, durations.subspan(1)}) {
        const TrackRate scattered = detail::FitScatteredRate(timeScale, rest);
        if (scattered.timeScale != 0) {
            return detail::CadenceOr(timeScale, durations, scattered);
        }
    }
    // So scattered about the frames of a rate of twelfths that no camera lists (12.5).
    for (const std::span<const uint32_t> rest : {durations, durations.subspan(1)}) {
        const TrackRate scattered = detail::FitScatteredTwelfthsRate(timeScale, rest);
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
            return detail::StillsOr(timeScale, durations, scattered);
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
    // A picture that a phone wrote a fraction of a frame off, the rest one to each frame, puts
    // the pictures on the frames of a multiple of their rate (a second picture three tenths of
    // a frame of 25 late at 600 lies on those of 75, a fifth of one of 30 at 24000 on those of
    // 150): the lower rate is theirs.
    const auto movedOr = [&](TrackRate fit) {
        const TrackRate moved = detail::FitOnePictureMovedRate(timeScale, durations);
        return moved.timeScale != 0 && !AreNtscTwins(moved, fit) &&
                       uint64_t{moved.timeScale} * fit.sampleDuration <
                           uint64_t{fit.timeScale} * moved.sampleDuration
                   ? moved
                   : fit;
    };
    if (held.timeScale != 0) {
        return movedOr(held);
    }
    // Else, where they fit the frames of no rate that their durations repeat, jittering by a
    // quarter of a frame or more, their rate is the lowest about whose frames they scatter, any
    // share of them held, a third of them or more covering a frame alone, as a section held or a
    // change of rate part way leaves them. A clock that changes its rate part way leaves a section
    // of one frame to a picture too short a share of a long track to tell it; jittering by fixed
    // fractions of a frame, its pictures lie on the frames of a multiple of its rate, as stills
    // do, and jittering further, about none.
    const TrackRate sections = detail::FitClockInSectionsRate(timeScale, durations, unrepeated);
    for (const std::span<const uint32_t> rest : {durations, durations.subspan(1)}) {
        const TrackRate scattered = detail::FitManyHeldScatteredRate(timeScale, rest);
        if (scattered.timeScale != 0 &&
            (unrepeated.timeScale == 0 || detail::IsWholeMultiple(unrepeated, scattered))) {
            // Jittered by a third of a frame or more, a few dozen pictures of such a clock also
            // scatter about the frames of a neighbouring rate (25 about 24, 50 about 48), which
            // leave some of them nearer another picture's frame than their own.
            return movedOr(sections.timeScale != 0 &&
                                   !detail::IsClockInSectionsOf(timeScale, durations, scattered)
                               ? sections
                               : scattered);
        }
    }
    if (sections.timeScale != 0) {
        return movedOr(sections);
    }
    // Stills on the frames of a higher rate than the one that they fit, whose frame they do not
    // repeat, are at that higher rate.
    const TrackRate stills = unrepeated.timeScale != 0
                                 ? detail::StillsAbove(timeScale, durations, unrepeated)
                                 : TrackRate{};
    if (stills.timeScale != 0) {
        return stills;
    }
    return unrepeated.timeScale != 0 ? movedOr(unrepeated) : unrepeated;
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

constexpr TrackRate FitTrackRateOf(uint32_t timeScale, std::span<const uint32_t> durations,
                                   bool isFewRoundedTaken);

/// Whether each picture, from the first or, where a writer lengthened or cut that one, from the
/// second, can be given a frame of `rate` of its own, later than the one before it, within half a
/// frame and a unit of its time: where none is left, its frames drop a picture, whatever rate
/// their times lie on fixed fractions of.
constexpr bool IsAPictureToEachFrame(uint32_t timeScale, std::span<const uint32_t> durations,
                                     TrackRate rate)
{
    const __int128 frame = __int128{timeScale} * rate.sampleDuration;
    const __int128 unit = rate.timeScale;
    for (const std::span<const uint32_t> pictures : {durations, durations.subspan(1)}) {
        __int128 start = 0;
        __int128 previous = -1;
        bool isEach = true;
        for (const uint32_t duration : pictures) {
            const __int128 time = start * rate.timeScale;
            // The earliest frame no more than half a frame and a unit before the picture.
            const __int128 reach = 2 * time - frame - 2 * unit;
            const __int128 earliest =
                reach >= 0 ? (reach + 2 * frame - 1) / (2 * frame) : -(-reach / (2 * frame));
            const __int128 own = std::max(earliest, previous + 1);
            if (2 * (own * frame - time) > frame + 2 * unit) {
                isEach = false;
                break;
            }
            previous = own;
            start += duration;
        }
        if (isEach) {
            return true;
        }
    }
    return false;
}

/// A short track of held pictures, jittered by a unit or two, is at the rate whose frames they lie
/// on (FitHeldJitteredShortTrack), whatever the rules of a clock's jitter make of so few; `fit`, a
/// reading that is that rate or its NTSC twin, which so few pictures cannot tell from it, to a
/// ten-thousandth (2997/125 for 23.976 at 2997, 2997/100 beside 30), stays.
constexpr TrackRate HeldJitteredShortTrackOr(uint32_t timeScale,
                                             std::span<const uint32_t> durations, TrackRate fit)
{
    if (durations.size() > kMostPicturesOfAJitteredTrack) {
        return fit;
    }
    const TrackRate held = FitHeldJitteredShortTrack(timeScale, durations);
    if (held.timeScale == 0) {
        return fit;
    }
    // Whether `fit` lies within a ten-thousandth of `numerator / denominator`.
    const auto isNear = [&](__int128 numerator, __int128 denominator) {
        const __int128 apart =
            numerator * fit.sampleDuration - __int128{fit.timeScale} * denominator;
        return (apart < 0 ? -apart : apart) * kStatedShare < numerator * fit.sampleDuration;
    };
    const bool isKept = fit.timeScale != 0 && fit.sampleDuration != 0 &&
                        (isNear(held.timeScale, held.sampleDuration) ||
                         isNear(__int128{held.timeScale} * kNtscNumerator,
                                __int128{held.sampleDuration} * kNtscDenominator) ||
                         isNear(__int128{held.timeScale} * kNtscDenominator,
                                __int128{held.sampleDuration} * kNtscNumerator));
    return isKept ? fit : held;
}

/// Stills each held for whole frames of a listed rate, in holds that differ (3 and 5 frames of 25
/// in turn, or 2 to 8 at random), lie within a unit of that rate's frames and nowhere near those of
/// the rate that their mean hold gives: the rules above may still read a rate their scatter falls
/// about (25/4, 15 for 3 and 5 frames of 24) or, over a few, none, and the rule of the first
/// samples a still's own duration (24/5). Every frame of such a reading shows the wrong still, or
/// none at all. Where `fit` is such a rate, lower than the stills' (FitPicturesHeldOnFrames,
/// Holds::Every) and no NTSC twin of it, the track is at the stills' rate, as ffprobe's
/// r_frame_rate reads it (the durations' common divisor); `fit` stays where its own frames carry
/// the pictures to within a unit, where every still lasts one duration (a true low rate: 12.5 at
/// 600 lies on the frames of 25 as well), and where the stills' rate is a whole multiple of a
/// listed `fit` or one of whole twelfths, as a clock's pictures on fixed fractions of their
/// frames lie on the frames of such a multiple.
/// More than this share of pictures within a unit of the frames of the rate read keeps it.
constexpr size_t kMostOnFramesOf = 3;
constexpr size_t kMostOnFramesShare = 4;
/// The most frames of a rate that a clock's pictures cover each, on the whole, some of them held:
/// a clock that halves its rate after 40 of 90 pictures covers 1.54 frames with each (the last
/// lasting one); 24 stills of 3 and 7 frames of 24 cover 1.58 of those of 8, and more of them more.
constexpr Fraction kMostHeldFrames{11, 7};

constexpr TrackRate StillsOnTheirFramesOr(uint32_t timeScale, std::span<const uint32_t> durations,
                                          TrackRate fit)
{
    // Holds are told from the stills between the first, which may be held or cut, and the last,
    // which ends wherever the track does. A few of them read as many do (8 stills of 3 and 5
    // frames of 24 at 1000 are at 24, as ffprobe reads them, not at a still's own 1000/208, whose
    // frames would never show some); where FitPicturesHeldOnFrames finds no rate among so few,
    // the rate read stays.
    if (durations.size() < 3) {
        return fit;
    }
    const TrackRate stills = FitPicturesHeldOnFrames(timeScale, durations, Holds::Every);
    if (stills.timeScale == 0 || stills.sampleDuration == 0) {
        return fit;
    }
    // Where the rules read none, the rate of the first samples is the track's (ChooseTrackRate).
    const TrackRate read =
        fit.timeScale != 0 ? fit : ChooseRateOfTheFirstSamples(timeScale, durations);
    if (read.timeScale != 0 && read.sampleDuration != 0) {
        const bool isBelow = uint64_t{stills.timeScale} * read.sampleDuration >
                             uint64_t{read.timeScale} * stills.sampleDuration;
        if (!isBelow || AreNtscTwins(stills, read)) {
            return fit;
        }
        // From the first picture or, where a writer lengthened or cut that one, from the second.
        for (const std::span<const uint32_t> pictures : {durations, durations.subspan(1)}) {
            const FramesFit onFrames = FitFrames(StartsOf(pictures), 0, read, 1, timeScale);
            if (onFrames.furthest >= 0 && onFrames.furthest <= onFrames.perUnit) {
                return fit;
            }
        }
        // Times on fixed fractions of a listed rate's frames lie on the frames of a whole
        // multiple of it, where each picture keeps a frame of its own, whether the rules or the
        // first samples read it (quarters of frames of 30 at 120000); a fit that no camera lists
        // is only the stills' where they keep a cadence of a frame more or fewer about its frame
        // (3 and 5 frames of 25 about 25/4). An unlisted rate of the first samples is a still's
        // own duration, no clock's (24/5).
        // A listed rate that the first samples read is a clock's only where its frames are about
        // as many as the pictures, no still's holds. One that the rules read may hold a section
        // of the pictures, but not most of them: stills of 3 and 7 frames of 24 lie on thirds of
        // the frames of 8 and cover five of those frames for every three stills, and 8 a second
        // shows each still at another time than it was made for.
        uint64_t span = 0;
        for (const uint32_t duration : durations) {
            span += duration;
        }
        const __int128 spanFrames = __int128{span} * read.timeScale;
        const __int128 pictureFrames =
            __int128{timeScale} * read.sampleDuration * __int128(durations.size());
        // A clock that keeps a section at half its rate covers up to two frames with each
        // picture (IsClockInSectionsOf), as stills in alternating holds do not.
        const bool isAFrameEach = fit.timeScale != 0
                                      ? kMostHeldFrames.denominator * spanFrames <=
                                                kMostHeldFrames.numerator * pictureFrames ||
                                            IsClockInSectionsOf(timeScale, durations, read)
                                      : spanFrames * kHeldShare <= pictureFrames * (kHeldShare + 1);
        if (IsWholeMultiple(stills, read) &&
            (IsListedRate(read)
                 ? isAFrameEach && IsAPictureToEachFrame(timeScale, durations, read)
                 : fit.timeScale != 0 && !IsCadenceAbout(timeScale, durations, stills, fit))) {
            return fit;
        }
        // Nor where most pictures lie within a unit of its frames, as where a clock moved a few
        // by parts of one; stills in differing holds lie about the frames of their mean hold,
        // and only every other one or fewer on them (3 and 5 frames of 25 about those of 25/4).
        const __int128 frame = __int128{timeScale} * read.sampleDuration;
        const auto onFrame = size_t(std::ranges::count_if(StartsOf(durations), [&](int64_t start) {
            const __int128 rest = __int128{start} * read.timeScale % frame;
            return std::min(rest, frame - rest) <= read.timeScale;
        }));
        if (kMostOnFramesShare * onFrame > kMostOnFramesOf * durations.size()) {
            return fit;
        }
    }
    // Holds that nearly all last one duration, to within a unit, are a true low rate's pictures,
    // a few of them held.
    const std::span<const uint32_t> inner = durations.subspan(1, durations.size() - 2);
    std::vector<uint32_t> sorted(inner.begin(), inner.end());
    std::ranges::nth_element(sorted, sorted.begin() + ptrdiff_t(sorted.size() / 2));
    const int64_t median = sorted[sorted.size() / 2];
    const auto differing = size_t(std::ranges::count_if(
        inner, [&](uint32_t duration) { return std::abs(int64_t{duration} - median) > 1; }));
    if (kHeldShare * differing < inner.size()) {
        return fit;
    }
    // A still's times are its frames' rounded to the nearest unit: each lasts whole frames to
    // less than a unit. Times on fixed fractions of a lower rate's frames, which repeat after a
    // few of them, may fall within a unit of a listed rate's frames without lasting so.
    const auto isOnFramesOf = [&](TrackRate rate) {
        const __int128 frame = __int128{timeScale} * rate.sampleDuration;
        const FramesFit onFrames = FitFrames(StartsOf(durations), 0, rate, 1, timeScale);
        return onFrames.furthest >= 0 && onFrames.furthest <= onFrames.perUnit &&
               std::ranges::all_of(inner, [&](uint32_t duration) {
                   const __int128 rest = __int128{duration} * rate.timeScale % frame;
                   return std::min(rest, frame - rest) < rate.timeScale;
               });
    };
    if (!isOnFramesOf(stills)) {
        return fit;
    }
    // Pictures of a rate that no camera lists (6, 12.5), some held, lie on the frames of a listed
    // multiple of it as well: the lowest rate of whole twelfths whose frames they last, as ffprobe
    // reads it, is theirs.
    for (uint32_t parts = kMostPartsOfAFrame; parts >= 2; --parts) {
        const uint64_t duration = uint64_t{stills.sampleDuration} * parts;
        if (duration > UINT32_MAX) {
            continue;
        }
        const TrackRate lower{stills.timeScale, uint32_t(duration)};
        if (uint64_t{lower.timeScale} * kPartsOfAnUnlistedRate % lower.sampleDuration == 0 &&
            isOnFramesOf(lower)) {
            return StatedAt(timeScale, lower);
        }
    }
    return stills;
}

/// The most units that a still held for whole frames lies off its frame's time rounded to the
/// time scale, where the writer's clock jitters (a unit or two either way).
constexpr int64_t kUnitsOfAStillsJitter = 2;

/// The lowest listed rate on whose frames, rounded to the time scale, each picture begins within
/// kUnitsOfAStillsJitter units, where every picture but the first and the last covers two frames
/// of it or more, as stills of a slideshow whose writer's clock jitters lie; none where no rate
/// fits so, where pictures of a clock would lie so near its frames once in kChanceOfOnFrames by
/// chance, where the units they may lie in span more than a quarter of its frame, or where some
/// picture covers only one of its frames, as those of a clock at that rate do, a few of them held.
constexpr TrackRate FitJitteredStills(uint32_t timeScale, std::span<const int64_t> starts)
{
    if (starts.size() < kFewestPicturesOfAHeldJitter || timeScale == 0) {
        return {};
    }
    const TrackRate lowest =
        LowestRateOnFrames(timeScale, starts, [&](TrackRate rate, FramesFit fit) {
            // Half a unit of rounding, and the jitter.
            if (2 * fit.furthest > (2 * kUnitsOfAStillsJitter + 1) * fit.perUnit) {
                return false;
            }
            const double units = double(timeScale) * rate.sampleDuration / rate.timeScale;
            double chance = 1;
            for (size_t picture = 1; picture < starts.size(); ++picture) {
                chance *= std::min(1.0, double(2 * kUnitsOfAStillsJitter + 1) / units);
            }
            // The units that a picture may lie in are no more than a quarter of a frame.
            const double reach = double(2 * kUnitsOfAStillsJitter + 1);
            return units >= kQuartersOfAFrame * reach && chance * kChanceOfOnFrames < 1;
        });
    if (lowest.timeScale == 0 || lowest.sampleDuration == 0) {
        return {};
    }
    const __int128 frame = __int128{timeScale} * lowest.sampleDuration;
    for (size_t index = 1; index + 1 < starts.size(); ++index) {
        const __int128 span = __int128{starts[index + 1] - starts[index]} * lowest.timeScale;
        if ((2 * span + frame) / (2 * frame) < 2) {
            return {};
        }
    }
    return lowest;
}

/// Stills held for whole frames of a listed rate, each moved a unit or two by a writer's clock,
/// fall about the frames of their mean hold (3 and 5 frames of 25 about those of 25/4), where the
/// rules read that lower rate, or none, from their jitter: where the same stills on their frames,
/// rounded to the nearest unit, read the rate on whose frames they lie (FitJitteredStills), that
/// rate is the track's, and so are its frames; else `fit`. Stills whose holds keep a lower rate's
/// frames read that one on their frames too, and keep it.
constexpr TrackRate JitteredStillsOr(uint32_t timeScale, std::span<const uint32_t> durations,
                                     TrackRate fit,
                                     TrackRate (*read)(uint32_t, std::span<const uint32_t>))
{
    if (durations.size() < kFewestPicturesOfAHeldJitter || timeScale == 0) {
        return fit;
    }
    const std::vector<int64_t> starts = StartsOf(durations);
    const TrackRate stills = FitJitteredStills(timeScale, starts);
    if (stills.timeScale == 0 || stills.sampleDuration == 0) {
        return fit;
    }
    const bool isBelow = fit.timeScale == 0 || uint64_t{stills.timeScale} * fit.sampleDuration >
                                                   uint64_t{fit.timeScale} * stills.sampleDuration;
    if (!isBelow || (fit.timeScale != 0 && AreNtscTwins(stills, fit))) {
        return fit;
    }
    // Each picture moved to its frame's time rounded to the nearest unit; the last keeps its end.
    const __int128 frame = __int128{timeScale} * stills.sampleDuration;
    std::vector<int64_t> onFrames;
    onFrames.reserve(starts.size());
    for (const int64_t start : starts) {
        const __int128 nearest = (2 * __int128{start} * stills.timeScale + frame) / (2 * frame);
        onFrames.push_back(
            int64_t((2 * nearest * frame + stills.timeScale) / (2 * __int128{stills.timeScale})));
    }
    if (onFrames == starts) {
        return fit;
    }
    const int64_t end = starts.back() + durations.back();
    if (end <= onFrames.back()) {
        return fit;
    }
    std::vector<uint32_t> held;
    held.reserve(durations.size());
    for (size_t index = 0; index + 1 < onFrames.size(); ++index) {
        held.push_back(uint32_t(onFrames[index + 1] - onFrames[index]));
    }
    held.push_back(uint32_t(end - onFrames.back()));
    const TrackRate onTheirFrames = read(timeScale, held);
    return onTheirFrames.timeScale != 0 &&
                   uint64_t{onTheirFrames.timeScale} * stills.sampleDuration ==
                       uint64_t{stills.timeScale} * onTheirFrames.sampleDuration
               ? onTheirFrames
               : fit;
}

} // namespace detail

constexpr TrackRate FitTrackRate(uint32_t timeScale, std::span<const uint32_t> durations)
{
    const TrackRate fit = detail::StillsOnTheirFramesOr(
        timeScale, durations,
        detail::HeldJitteredShortTrackOr(timeScale, durations,
                                         detail::FitTrackRateOf(timeScale, durations, true)));
    return detail::JitteredStillsOr(timeScale, durations, fit, FitTrackRate);
}

namespace detail {

/// FitTrackRate; where `isFewRoundedTaken` is false, a few pictures are read by the other rules
/// alone, whatever rate a coarse rounding of them would give.
constexpr TrackRate FitTrackRateOf(uint32_t timeScale, std::span<const uint32_t> durations,
                                   bool isFewRoundedTaken)
{
    // Pictures that a time scale coarser than their rate rounded onto its units are at that rate.
    // So few as to fit several such rates (two, one and two units: 30 a second at 48, or 25 from
    // a later picture) are so only where the other rules would read a frame of two units or more,
    // which would show a picture of one unit in its neighbour's frame and lose it; else they keep
    // the rate that those rules read, as ffprobe's r_frame_rate gives it, holds and all.
    bool isOneOfSeveral = false;
    if (const TrackRate rounded =
            detail::FitCoarselyRoundedRate(timeScale, durations, &isOneOfSeveral);
        rounded.timeScale != 0) {
        if (durations.size() >= detail::kFewestPicturesThatTellAHold || !isOneOfSeveral) {
            return rounded;
        }
        if (isFewRoundedTaken) {
            const TrackRate others = FitTrackRateOf(timeScale, durations, false);
            const TrackRate read = others.timeScale != 0
                                       ? others
                                       : detail::ChooseRateOfTheFirstSamples(timeScale, durations);
            if (read.timeScale == 0 ||
                __int128{timeScale} * read.sampleDuration >= 2 * __int128{read.timeScale}) {
                return rounded;
            }
            return others;
        }
    }
    // Pictures crowded into one frame before an empty one are at the rate that they are at with
    // the crowd held over both frames.
    if (const std::vector<uint32_t> joined = detail::JoinCrowdedPictures(timeScale, durations);
        !joined.empty()) {
        const TrackRate fit = FitTrackRateOf(timeScale, joined, isFewRoundedTaken);
        if (fit.timeScale != 0 && !detail::IsFrameLongerThanTheCrowds(timeScale, durations, fit)) {
            return fit;
        }
    }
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
        const TrackRate jittered = detail::LeastScatteredRate(timeScale, [&](TrackRate rate) {
            return detail::FitJitteredShortTrack(starts, 0, rate, 1, timeScale);
        });
        // Pictures on whole parts of the frames of a listed rate, a quarter of a frame apart now
        // and then, are at that rate, not at the one that their first samples give where cameras
        // list none such (26.09 for 8 pictures of 20 moved by quarters of a frame).
        if (jittered.timeScale != 0 || (first.timeScale != 0 && detail::IsListedRate(first))) {
            return jittered;
        }
        return detail::FitOnPartsOfFramesRate(timeScale, starts);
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

} // namespace detail

constexpr TrackRate ChooseTrackRate(uint32_t timeScale, std::span<const uint32_t> durations)
{
    const TrackRate fit = FitTrackRate(timeScale, durations);
    return fit.timeScale != 0 ? fit : detail::ChooseRateOfTheFirstSamples(timeScale, durations);
}
} // namespace zelmediatypes
