// The rates of pictures that a clock put on fixed fractions of their frames (fifths of 12.5 on the
// frames of 62.5), and of stills and scattered pictures told from them. The rules over the whole
// track (TrackRate.h) choose among these fits and those of HeldRateFits.h.
#pragma once

#include "platform/mediatypes/HeldRateFits.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace zelmediatypes {
namespace detail {

/// The most parts of a frame that a clock moves its pictures by.
constexpr uint32_t kMostPartsOfAFrame = 12;

/// Whether every picture begins within a unit of a frame of `rate` times 2 to kMostPartsOfAFrame:
/// a clock put it on a whole part of a frame of `rate` (fifths of 12.5 on the frames of 62.5).
/// With `isTold`, only parts of kQuartersOfAFrame units or more count, as every time lies within
/// a unit of the frames of finer ones.
constexpr bool LiesOnPartsOfFrames(uint32_t timeScale, std::span<const int64_t> starts,
                                   TrackRate rate, bool isTold = false)
{
    for (uint32_t parts = 2; parts <= kMostPartsOfAFrame; ++parts) {
        const uint64_t over = uint64_t{rate.timeScale} * parts;
        if (over > UINT32_MAX || (isTold && uint64_t{kQuartersOfAFrame} * over >
                                                uint64_t{timeScale} * rate.sampleDuration)) {
            break;
        }
        const FramesFit onParts =
            FitFrames(starts, 0, {uint32_t(over), rate.sampleDuration}, 1, timeScale);
        if (onParts.furthest >= 0 && onParts.furthest <= onParts.perUnit) {
            return true;
        }
    }
    return false;
}

/// Of the listed rates about whose frames a short track's pictures lie one to a frame
/// (FitOnePictureToAFrame), each on a whole part of its frame that a unit tells
/// (LiesOnPartsOfFrames), as a clock that moves them by quarters of a frame puts them, with no true
/// gap among them (StepsAtSomePicture), the one whose offsets span the least share of a frame; none
/// where they lie so about none.
constexpr TrackRate FitOnPartsOfFramesRate(uint32_t timeScale, std::span<const int64_t> starts)
{
    return LeastScatteredRate(timeScale, [&](TrackRate rate) {
        const ScatteredFit fit = FitOnePictureToAFrame(starts, 0, rate, 1, timeScale);
        const auto offsetOf = [&](size_t index) {
            return __int128{starts[index]} * rate.timeScale -
                   __int128(index) * rate.sampleDuration * timeScale;
        };
        return fit.fits && LiesOnPartsOfFrames(timeScale, starts, rate, true) &&
                       !StepsAtSomePicture(offsetOf, starts.size())
                   ? fit
                   : ScatteredFit{};
    });
}

/// Whether every picture but the first and the last lies on the frames of a listed rate, each
/// held for whole frames of it (FitPicturesHeldOnFrames, Holds::Every), about the frames of
/// `rate` only as their holds fall, as a slideshow's stills about their mean do (2 to 6 frames of
/// 24 about those of 5.75): a clock that moves its pictures by fixed fractions of a frame of
/// `rate` puts each within a unit of the frames of a whole multiple of it (thirds of 12.5 on
/// those of 37.5), and stills lie so only where `rate` is a whole one, which the rates of twelfths
/// that no camera lists but cameras record at are not (12.5, 7.5, 8.33).
constexpr bool IsSlideshowAbout(uint32_t timeScale, std::span<const uint32_t> durations,
                                TrackRate rate)
{
    if (FitPicturesHeldOnFrames(timeScale, durations, Holds::Every).timeScale == 0) {
        return false;
    }
    if (rate.timeScale % rate.sampleDuration == 0) {
        return true;
    }
    return !LiesOnPartsOfFrames(timeScale, StartsOf(durations), rate);
}

/// The most frames of a listed rate of which a camera's slow rate keeps one.
constexpr uint32_t kMostFramesKeptOneIn = 4;

/// Whether `rate` keeps one frame in 2 to kMostFramesKeptOneIn of a listed rate (12.5 of 25).
constexpr bool KeepsFramesOfAListedRate(TrackRate rate)
{
    for (uint32_t every = 2; every <= kMostFramesKeptOneIn; ++every) {
        if (uint64_t{rate.timeScale} * every <= UINT32_MAX &&
            IsListedRate({rate.timeScale * every, rate.sampleDuration})) {
            return true;
        }
    }
    return false;
}

/// Where one picture to a frame scatters about the frames of no listed rate (FitScatteredRate),
/// the whole number of twelfths of a frame a second near the mean duration of the pictures after
/// the first, as ffprobe's list states such rates (IsRateOfDifferingDurations), about whose
/// frames they scatter so, their offsets spanning the least share of a frame: 12.5 a second whose
/// pictures a clock moves by fifths of a frame lie on the frames of 62.5, which no camera lists,
/// and scatter about those of no listed rate either. None near a listed rate, whose rules have
/// had their say, and a unit of a quarter frame or more is no time scale for it. Of several that
/// fit, and of a short track's, only one that keeps frames of a listed rate
/// (KeepsFramesOfAListedRate).
constexpr TrackRate FitScatteredTwelfthsRate(uint32_t timeScale,
                                             std::span<const uint32_t> durations)
{
    if (durations.size() < kPicturesToScatter || timeScale == 0) {
        return {};
    }
    const std::vector<int64_t> starts = StartsOf(durations);
    const __int128 span = starts.back() - starts[1];
    const auto frames = __int128(starts.size() - 2);
    if (span <= 0) {
        return {};
    }
    // The mean of pictures scattered by nearly half a frame either way lies within a frame over
    // the track of theirs: within a twelfth or two of it where the track is short.
    constexpr __int128 kTwelfthsAbout = 2;
    const __int128 nearest =
        (2 * __int128{kPartsOfAnUnlistedRate} * timeScale * frames + span) / (2 * span);
    // Pictures about a listed rate near theirs, a gap or a hold among them, are that rate's to
    // read: its rules have had their say.
    bool isNearListed = false;
    ForEachListedRate([&](TrackRate listed) {
        const __int128 parts = __int128{kPartsOfAnUnlistedRate} * listed.timeScale;
        isNearListed =
            isNearListed || ((nearest - kTwelfthsAbout - 1) * listed.sampleDuration <= parts &&
                             parts <= (nearest + kTwelfthsAbout + 1) * listed.sampleDuration);
    });
    if (isNearListed) {
        return {};
    }
    // Where several rates of twelfths fit, or the track is no longer than
    // kMostPicturesOfAJitteredTrack, whose mean lies a few twelfths off its rate, the pictures
    // cannot tell them apart: theirs is the one that keeps every second to kMostFramesKeptOneIn
    // frame of a listed rate, as cameras record slow rates (12.5, 7.5, 8.33), and none where no
    // such rate fits (12 pictures of 12.5 jittered by nearly half a frame fit all from 12.25 to
    // 13.17; 8 of 10 moved by quarters of a frame read 127/12).
    TrackRate best{};
    Fraction bestSpan{};
    TrackRate bestKept{};
    Fraction bestKeptSpan{};
    size_t fitting = 0;
    // Pictures that lie less than a frame from their frames put the mean that far off over the
    // frames between the second and the last: a few twelfths over a few dozen, which the rates
    // of twelfths that keep frames of a listed rate are then told by (below). A shorter track's
    // mean tells too little for them to be, and lies as far off (three twelfths for 16 pictures
    // of 12.5 moved by fifths of a frame): beyond kTwelfthsAbout, only a rate on whole parts of
    // whose frames every picture lies, as a clock that moves them by fixed fractions puts them
    // (LiesOnPartsOfFrames), is theirs, where a clock's random jitter about a listed rate (30
    // over seven pictures) would read one of these instead.
    const bool isShort = starts.size() <= kMostPicturesOfAJitteredTrack;
    const __int128 about = starts.size() > kPicturesToScatter
                               ? std::max(kTwelfthsAbout, (nearest + frames - 1) / frames)
                               : kTwelfthsAbout;
    for (__int128 twelfths = nearest - about; twelfths <= nearest + about; ++twelfths) {
        if (twelfths <= 0 || twelfths > UINT32_MAX) {
            continue;
        }
        const TrackRate rate{uint32_t(twelfths), kPartsOfAnUnlistedRate};
        const Fraction frame{__int128{timeScale} * rate.sampleDuration, rate.timeScale};
        // Stills on the frames of a listed rate that scatter about those of this one only as
        // their holds fall are at the listed one (IsSlideshowAbout).
        if (IsListedRate(rate) || !IsRateOfDifferingDurations(rate) ||
            !IsBelow({kQuartersOfAFrame, 1}, frame) ||
            IsSlideshowAbout(timeScale, durations, rate)) {
            continue;
        }
        const bool isFarOff =
            twelfths < nearest - kTwelfthsAbout || twelfths > nearest + kTwelfthsAbout;
        if (isShort && isFarOff && !LiesOnPartsOfFrames(timeScale, starts, rate, true)) {
            continue;
        }
        const ScatteredFit fit = FitScatteredFrames(starts, 0, rate, 1, timeScale);
        if (!fit.fits || fit.frames == 0) {
            continue;
        }
        ++fitting;
        const Fraction share{fit.highest - fit.lowest, __int128{rate.sampleDuration} * timeScale};
        if (best.timeScale == 0 || IsBelow(share, bestSpan)) {
            best = rate;
            bestSpan = share;
        }
        if (KeepsFramesOfAListedRate(rate) &&
            (bestKept.timeScale == 0 || IsBelow(share, bestKeptSpan))) {
            bestKept = rate;
            bestKeptSpan = share;
        }
    }
    if (fitting > 1 || isShort) {
        best = bestKept;
    }
    return best.timeScale == 0 ? best : StatedAt(timeScale, best);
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
} // namespace zelmediatypes
