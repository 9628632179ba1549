// The frames of a track's rate over its pictures' times: which picture each frame shows where a
// time scale cannot state the rate exactly, a writer's clock jitters, a first picture is held,
// cut short or lengthened, or a remux rounded a hold. Both roads, the importer's own reader and
// the movie server, count frames by these rules, so they depend on nothing.
// The rate's units are in FrameUnits.h, the fits of pictures to frames in FrameFits.h.
#pragma once

#include "platform/mediatypes/FrameFits.h"
#include "platform/mediatypes/FrameUnits.h"
#include "platform/mediatypes/HeldRateFits.h"
#include "platform/mediatypes/RecordedRates.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>

namespace zelmediatypes {

/// Which of `pictures`, in the order shown, a frame that reaches `time` shows: the last that
/// begins at or before it, so that of pictures that share a time the one that the decoder gives
/// last is shown there, as a player shows it; the first where all begin after it. A muxer that
/// keeps decode times rising moves the shown times of the last pictures of such a pile on past
/// their decode times, each at most a unit further than the pile's pictures before it (three
/// pictures at 233, 233 and 235 in a thousandth of a second): those that begin less than a quarter
/// of a frame of `rate` after the shared time and no more units after it than the pile has
/// pictures before them are of the pile, and its last is shown. `start` gives a picture's time, in
/// units of `unitNumerator / unitDenominator` seconds.
template <typename Pictures, typename Start = std::identity>
constexpr size_t PictureReachedAt(const Pictures& pictures, __int128 time, TrackRate rate,
                                  int64_t unitNumerator, int64_t unitDenominator, Start start = {})
{
    const auto timeOf = [&](size_t at) {
        return __int128(std::invoke(start, std::ranges::begin(pictures)[ptrdiff_t(at)]));
    };
    const auto after = std::ranges::partition_point(pictures, [&](const auto& picture) {
        return __int128(std::invoke(start, picture)) <= time;
    });
    const auto count = size_t(std::ranges::end(pictures) - std::ranges::begin(pictures));
    if (after == std::ranges::begin(pictures)) {
        return 0;
    }
    size_t shown = size_t(after - std::ranges::begin(pictures)) - 1;
    if (shown == 0 || timeOf(shown - 1) != timeOf(shown)) {
        return shown;
    }
    const __int128 shared = timeOf(shown);
    size_t pile = 2;
    while (shown > pile - 1 && timeOf(shown - pile) == shared) {
        ++pile;
    }
    for (; shown + 1 < count; ++shown, ++pile) {
        const __int128 beyond = timeOf(shown + 1) - shared;
        if (beyond > __int128(pile) ||
            kQuartersOfAFrame * beyond * unitNumerator * rate.timeScale >=
                __int128{unitDenominator} * rate.sampleDuration) {
            break;
        }
    }
    return shown;
}

namespace detail {

/// Whether pictures that begin at `starts`, in the order shown, at a time scale whose unit is more
/// than a quarter of a frame of `rate` and less than half of one, each last the whole units of a
/// frame or one more, some of them one more, and begin within half a unit of the frames of `rate`
/// counted from any time (24 a second at 50: 2, 2, 2, 2, 2, 3 units; 30 at 75: 2, 3, 2, 3; 30 at
/// 100: 3, 3, 4), as a writer rounds the times of pictures that an edit shows from any of them.
/// No picture of them is held, which would last twice the whole units or more; frames from the
/// first one's time, which may lie a unit off its frame, would show a picture rounded long in its
/// neighbour's frame.
constexpr bool AreRoundedOntoAFewUnits(std::span<const int64_t> starts, TrackRate rate,
                                       int64_t unitNumerator, int64_t unitDenominator)
{
    // The frame in units: frame / perUnit.
    const __int128 frame = __int128{unitDenominator} * rate.sampleDuration;
    const __int128 perUnit = __int128{unitNumerator} * rate.timeScale;
    if (perUnit <= 0 || frame <= 2 * perUnit || frame >= kQuartersOfAFrame * perUnit ||
        frame % perUnit == 0) {
        return false;
    }
    const __int128 whole = frame / perUnit;
    bool isRoundedLong = false;
    __int128 least = 0;
    __int128 most = 0;
    for (size_t index = 0; index < starts.size(); ++index) {
        if (index > 0) {
            const __int128 units = __int128{starts[index]} - starts[index - 1];
            if (units != whole && units != whole + 1) {
                return false;
            }
            isRoundedLong = isRoundedLong || units == whole + 1;
        }
        // How far, in half units times perUnit, it begins after its frame from the first's time.
        const __int128 off =
            2 * (__int128{starts[index]} - starts.front()) * perUnit - 2 * __int128(index) * frame;
        least = std::min(least, off);
        most = std::max(most, off);
        if (most - least > 2 * perUnit) {
            return false;
        }
    }
    return isRoundedLong;
}

} // namespace detail

/// Whether a time scale whose unit of `unitNumerator / unitDenominator` seconds is more than half
/// a frame of `rate` rounded the times of pictures that begin at `starts`, in the order shown,
/// onto its units, so that frames count the pictures, each its own: two of them share a time,
/// where the unit is more than two thirds of a frame, or each begins within half a unit of the
/// frames of a rate that cameras list, whose frame is more than a unit and less than two (24 a
/// second at 30: 1, 1, 1, 2 units; 60 at 90: 1, 2, 1, 2; 25 at 48: mostly 2, now and then 1).
/// A picture of two units among them is then one rounded long, not one held, as it is where the
/// time scale states the rate (a copy re-timed onto it, or a camera's dropped frame at 30 a
/// second at 30); without one, the frames are counted at the rate. Where the unit is more than a
/// quarter of a frame and less than half, pictures of the whole units of a frame or one more are so
/// rounded (AreRoundedOntoAFewUnits).
constexpr bool AreRoundedOntoCoarseUnits(std::span<const int64_t> starts, TrackRate rate,
                                         int64_t unitNumerator, int64_t unitDenominator)
{
    const bool isCoarse = 2 * __int128{unitDenominator} * rate.sampleDuration <
                          3 * __int128{unitNumerator} * rate.timeScale;
    const bool isRounding = __int128{unitDenominator} * rate.sampleDuration <
                            2 * __int128{unitNumerator} * rate.timeScale;
    if (starts.size() < 2) {
        return false;
    }
    if (!isRounding) {
        return detail::AreRoundedOntoAFewUnits(starts, rate, unitNumerator, unitDenominator);
    }
    if (std::adjacent_find(starts.begin(), starts.end()) != starts.end()) {
        return isCoarse;
    }
    // Without a picture of two units among them, only the last one's end tells a hold.
    const auto isLong = [](int64_t a, int64_t b) { return b - a > 1; };
    const auto firstLong = std::adjacent_find(starts.begin(), starts.end(), isLong);
    if (firstLong == starts.end()) {
        return false;
    }
    // One picture of two units is a frame held, unless the frames lie where they would from the
    // first picture's time; two or more lie on the frames of the rate from any time, as where an
    // edit shows the pictures from a later one, each rounded by up to half a unit.
    const bool isOnFramesFromAnyTime =
        std::adjacent_find(firstLong + 1, starts.end(), isLong) != starts.end();
    bool isRounded = false;
    detail::ForEachListedRate([&](TrackRate listed) {
        // Its frame in units: frame / perUnit.
        const __int128 frame = __int128{unitDenominator} * listed.sampleDuration;
        const __int128 perUnit = __int128{unitNumerator} * listed.timeScale;
        if (isRounded || frame <= perUnit || frame >= 2 * perUnit) {
            return;
        }
        // A single picture of two units tells the rate's frames from a frame held only where the
        // pictures run as far as those frames gain a whole unit on the time scale's, in which
        // another would be rounded long: before that, as in a copy of a few frames whose first is
        // held for two at 30 a second at 30 (0, 2 units, as 20 a second rounds them), it may be
        // either, and is taken as held.
        if (!isOnFramesFromAnyTime && __int128(starts.size() - 1) * (frame - perUnit) < perUnit) {
            return;
        }
        // How far, in half units times perUnit, each begins after its frame from the first's time.
        __int128 least = 0;
        __int128 most = 0;
        for (size_t index = 0; index < starts.size(); ++index) {
            const __int128 off = 2 * (__int128{starts[index]} - starts.front()) * perUnit -
                                 2 * __int128(index) * frame;
            least = std::min(least, off);
            most = std::max(most, off);
            if (isOnFramesFromAnyTime ? most - least > 2 * perUnit
                                      : off > perUnit || off < -perUnit) {
                return;
            }
        }
        isRounded = true;
    });
    return isRounded;
}

/// How many units from its frame's time, before or after it, the picture furthest from it
/// begins, where each picture begins less than a quarter of a frame from the time of a frame of its
/// own, later than the frame of the picture before it, as a writer whose clock jitters puts them,
/// and some picture more than a unit from it; else 0. A frame then reaches its own picture, and
/// none of the next. A picture held for several frames, such as a first one, leaves the frames
/// that it covers to it. A few pictures, no more than one in kCrowdedShare, that a remux moved to
/// a unit or two after the one before them, where a unit or two is less than a quarter of a
/// frame, say nothing of the jitter. Where the pictures, one to a frame after a first one that may
/// be held, scatter further about the frames (FitScatteredFrames), also where some cover several
/// frames (FitHeldScatteredFrames) or the first was cut short (FirstPictureApart), how far before
/// its frame's time the earliest begins and how far after it the latest does. Where a writer moved
/// the first picture to the track's start (MovedFirstPicture), the later ones all begin after
/// their frames' times, by as much as it lengthened the first; not where `starts` begin within
/// the track (TimesOf::WithinTrack), where such a picture is one held. A whole track of a few
/// pictures (FitFewPictures) has one frame for each, however they lie about them, and so has one
/// of a few more that jitter by nearly half a frame where nothing else reads them
/// (FitJitteredShortTrack); a few pictures within a longer track are no such track. `starts` are
/// the pictures' times in units of `unitNumerator / unitDenominator` seconds, in the order shown;
/// frame 0 is at `origin`.
struct FrameJitter
{
    int64_t early = 0; ///< units by which a picture may begin before its frame's time
    /// units by which it may begin after it; below 0 where all but the first begin before them
    int64_t late = 0;
    /// Units by which a writer lengthened the first picture when it moved it to the track's start
    /// (MovedFirstPicture): every later picture begins about that much after its frame's time,
    /// as `late` tells, and the track is that much shorter in frames; else 0.
    int64_t lead = 0;
    /// Where a track of a few pictures is one frame to each (FitFewPictures), their number: the
    /// track's frames, however long the last lasts; else 0.
    uint64_t pictures = 0;
};

/// How the pictures after a track's first, `rest`, scatter about the frames of the rate counted
/// from the first of them, where a writer's clock jitters: one to a frame (FitScatteredFrames) or
/// some held or followed by a dropped frame (FitHeldScatteredFrames), the offsets those of their
/// own frames. The first picture, which a writer may have lengthened or cut, has no say in them,
/// so a hold among them is no longer read together with it as a first picture held.
constexpr detail::ScatteredFit LaterScatteredPictures(std::span<const int64_t> rest, TrackRate rate,
                                                      int64_t unitNumerator,
                                                      int64_t unitDenominator)
{
    const detail::ScatteredFit one =
        detail::FitScatteredFrames(rest, rest.front(), rate, unitNumerator, unitDenominator);
    return one.fits ? one
                    : detail::FitHeldScatteredFrames(rest, rest.front(), rate, unitNumerator,
                                                     unitDenominator);
}

/// Where the first picture was cut short, or held for frames that the rest do not tell, and the
/// rest scatter about frames of their own (FitScatteredFrames, FitHeldScatteredFrames): frame 0
/// shows the first picture, and the second is at the frame nearest the middle of the rest's
/// scatter, frame 1 at the earliest, so that a frame may reach only to before its time (`late`
/// below 0) where the rest all begin before their frames' times.
constexpr FrameJitter FirstPictureApart(std::span<const int64_t> starts, int64_t origin,
                                        TrackRate rate, int64_t unitNumerator,
                                        int64_t unitDenominator)
{
    if (starts.size() < 2 || rate.timeScale == 0 || rate.sampleDuration == 0 ||
        starts[1] <= origin) {
        return {};
    }
    const std::span<const int64_t> rest = starts.subspan(1);
    const detail::ScatteredFit fit =
        LaterScatteredPictures(rest, rate, unitNumerator, unitDenominator);
    if (!fit.fits) {
        return {};
    }
    const __int128 perUnit = __int128{rate.timeScale} * unitNumerator;
    const __int128 frame = __int128{rate.sampleDuration} * unitDenominator;
    const __int128 second = (__int128{rest.front()} - origin) * perUnit;
    const __int128 middle = second + (fit.lowest + fit.highest) / 2;
    const __int128 frameOfSecond = std::max<__int128>(1, (2 * middle + frame) / (2 * frame));
    const __int128 shift = second - frameOfSecond * frame;
    const __int128 early = detail::WholeUnitsUp(-(fit.lowest + shift), perUnit);
    const __int128 late = detail::WholeUnitsUp(fit.highest + shift, perUnit);
    // Frame 0 reaches the first picture's time or a unit on, and none of the second's.
    const __int128 firstReach = late < 0 ? 0 : std::max<__int128>(late, 1);
    if ((early + late) * perUnit >= frame || firstReach * perUnit >= second) {
        return {};
    }
    return {int64_t(early), int64_t(late)};
}

namespace detail {
/// How much less than a frame the first of pictures that begin at `starts` lasts, in the units
/// that make a frame sampleDuration * unitDenominator long: 0 where it lasts a frame or more, or
/// where no picture follows it.
constexpr __int128 FirstPictureShortfall(std::span<const int64_t> starts, TrackRate rate,
                                         int64_t unitNumerator, int64_t unitDenominator)
{
    if (starts.size() < 2 || rate.timeScale == 0 || rate.sampleDuration == 0) {
        return 0;
    }
    const __int128 lasts = (__int128{starts[1]} - starts[0]) * rate.timeScale * unitNumerator;
    const __int128 frame = __int128{rate.sampleDuration} * unitDenominator;
    return lasts > 0 && lasts < frame ? frame - lasts : 0;
}
} // namespace detail

/// Whether the first of pictures that begin at `starts`, in the order shown, was cut to less than
/// a frame, as a cut at the start of a recording leaves it, before pictures that keep the frames
/// of `rate` counted from the second, to within a unit (FitFrames), some of them held or none:
/// each of them begins part of a frame before its own frame's time, and the last is first shown
/// by the frame after the one that it begins in (FirstFrameReachingUnits).
constexpr bool IsFirstPictureCutShort(std::span<const int64_t> starts, TrackRate rate,
                                      int64_t unitNumerator, int64_t unitDenominator)
{
    if (starts.size() < 3 ||
        detail::FirstPictureShortfall(starts, rate, unitNumerator, unitDenominator) <= 0) {
        return false;
    }
    const std::span<const int64_t> rest = starts.subspan(1);
    const detail::FramesFit fit =
        detail::FitFrames(rest, rest.front(), rate, unitNumerator, unitDenominator);
    return fit.furthest >= 0 && fit.furthest <= fit.perUnit;
}

/// Whether the first picture lasts less than a frame by less than a unit: a time scale's rounding
/// of its frame's end, as 29.97 a second at 1000 begins the second picture at 33, which moves
/// each later picture by less than a unit, not a cut that shows part of a frame of it.
constexpr bool IsFirstPictureShortByRounding(std::span<const int64_t> starts, TrackRate rate,
                                             int64_t unitNumerator, int64_t unitDenominator)
{
    const __int128 shortfall =
        detail::FirstPictureShortfall(starts, rate, unitNumerator, unitDenominator);
    return shortfall > 0 && shortfall < __int128{rate.timeScale} * unitNumerator;
}

/// Where the first picture was cut so short (IsFirstPictureCutShort) that a later picture begins
/// within the reach of the frame before its own, as one of a unit does at 50 frames a second at
/// 600 (0, 1, 13, 25 units), where a frame reaches a unit beyond its time: frame n reaches only
/// so far before its time as the latest of the later pictures begins before its own frame's
/// (`late` below 0), frame 0 no further than its own, so that frame n shows picture n and not a
/// near duplicate of picture n - 1. Else nothing (all 0): the frames' own reach keeps them apart.
constexpr FrameJitter FramesAfterAFirstPictureCutToTheirReach(std::span<const int64_t> starts,
                                                              int64_t origin, TrackRate rate,
                                                              int64_t unitNumerator,
                                                              int64_t unitDenominator)
{
    if (!IsFirstPictureCutShort(starts, rate, unitNumerator, unitDenominator)) {
        return {};
    }
    const __int128 perUnit = __int128{rate.timeScale} * unitNumerator;
    const __int128 frame = __int128{rate.sampleDuration} * unitDenominator;
    bool isInReachBefore = false;
    bool isHeld = false;
    __int128 latest = std::numeric_limits<int64_t>::min();
    __int128 earliest = std::numeric_limits<int64_t>::max();
    __int128 latestAfterTheSecond = std::numeric_limits<int64_t>::min();
    for (size_t index = 1; index < starts.size(); ++index) {
        const __int128 units = __int128{starts[index]} - origin;
        // Its own frame: one after the frame of the rest, counted from the second, that it lies
        // within a unit of, which a held picture before it has moved on by the frames it lasts.
        const __int128 time = (__int128{starts[index]} - starts[1]) * perUnit;
        const __int128 own = (2 * time + frame) / (2 * frame) + 1;
        isHeld = isHeld || own != __int128(index);
        isInReachBefore =
            isInReachBefore ||
            units <= FrameReachUnits(uint64_t(own - 1), rate, unitNumerator, unitDenominator);
        // Its offset from its own frame's time, in units of 1 / perUnit of a unit.
        const __int128 off = units * perUnit - own * frame;
        latest = std::max(latest, off);
        earliest = std::min(earliest, off);
        if (index > 1) {
            latestAfterTheSecond = std::max(latestAfterTheSecond, off);
        }
    }
    const __int128 late = detail::WholeUnitsUp(latest, perUnit);
    // Where a picture is held, the pictures after it still each begin part of a frame before
    // their own: one a whole frame early began a frame sooner than the hold reads, as where two
    // pictures crowd into frame 0's reach before the next frame's time (0, 1, 50, 75 at 24 a
    // second at 600, the third not a hold's whole frames after the second).
    // Pictures after the second that all begin within half a unit after the time of the frame
    // before their own lie on those frames' times, as the time scale rounds them: two pictures
    // crowd into frame 0's reach (0, 1, 100, 200 for 29.97 a second at 2997, frames of a hair
    // under 100 units), where a cut leaves the rest at least a unit later. The second tells
    // nothing: it begins where the cut ends either way.
    if (2 * latestAfterTheSecond <= -2 * frame + perUnit) {
        return {};
    }
    if (isHeld && earliest <= -frame) {
        return {};
    }
    if (!isInReachBefore || late >= 0 || latest - earliest >= frame) {
        return {};
    }
    return {0, int64_t(late)};
}

/// How long a movie's sound plays before its pictures where the writer could not hide the
/// encoder's priming by an edit: `duration` units of `unitNumerator / unitDenominator` seconds,
/// such as a packet of AAC (1024 samples). Unknown where 0, or a second or longer.
struct SoundPriming
{
    int64_t duration = 0;
    int64_t unitNumerator = 1;
    int64_t unitDenominator = 1;

    constexpr bool IsKnown() const
    {
        return duration > 0 && unitNumerator > 0 && unitDenominator > 0 &&
               unitDenominator <= UINT32_MAX &&
               __int128{duration} * unitNumerator < unitDenominator;
    }
};

/// Units from a frame's time within which a later picture begins after a hold that a remux wrote
/// by delaying the rest by the held frames' duration rounded down to a unit: a unit for the
/// rounding of its time, and less than one more for that of the delay.
constexpr int64_t kUnitsOfARoundedHold = 2;

/// Whether a picture that begins `apart` units of `unitNumerator / unitDenominator` seconds after
/// the one before it crowds into that one's frame, as a remux that moved it nearly a frame early
/// leaves it: within kUnitsOfARoundedHold units, where they are less than a quarter of a frame.
/// Pictures that a clock's jitter brings together lie further apart.
constexpr bool IsCrowdingApart(int64_t apart, TrackRate rate, int64_t unitNumerator,
                               int64_t unitDenominator)
{
    return apart >= 0 && apart <= kUnitsOfARoundedHold &&
           __int128{kQuartersOfAFrame} * kUnitsOfARoundedHold * rate.timeScale * unitNumerator <
               __int128{rate.sampleDuration} * unitDenominator;
}
/// Frames within which the later pictures lie, after a first picture that the writer lengthened
/// before pictures that jitter: AAC's priming is less than half a frame beyond one frame at 60
/// frames a second (1.39 at 44.1 kHz).
constexpr __int128 kMostFramesOfAJitteringLead = 2;

/// A writer that cannot start a track later than the others by an edit, as ffmpeg's muxer writes
/// fragments or a movie without edits where the sound begins first, moves the track's first
/// picture to its start and lengthens it by as much: the later pictures begin within a unit of
/// the frames of the rate counted from the second, some of them held, or within two where a remux
/// rounded the hold down (kUnitsOfARoundedHold), or jitter about them, one to a frame, while the
/// first lasts longer than a frame and not within as much of whole frames (or, where they jitter,
/// a quarter of a frame), as a picture held for several frames would.
/// It is one frame all the same, frame n shows picture n, and the frames from 1 on begin later by
/// as little as a later picture begins after its frame's time (`lead`, rounded down to a unit), and
/// reach as far as one does (`late`, rounded up). Where the sound's `priming` is known and the
/// later pictures begin about that much after their frames, within kUnitsOfARoundedHold, the
/// writer moved the first picture by it, also where that makes the first last about whole
/// frames (a packet of AAC at 48 kHz is 1.02 frames of 47.952): no camera held it.
constexpr FrameJitter MovedFirstPicture(std::span<const int64_t> starts, int64_t origin,
                                        TrackRate rate, int64_t unitNumerator,
                                        int64_t unitDenominator, SoundPriming priming = {})
{
    if (starts.size() < 2 || rate.timeScale == 0 || rate.sampleDuration == 0 ||
        starts.front() != origin) {
        return {};
    }
    const detail::FramesFit whole =
        detail::FitFrames(starts, origin, rate, unitNumerator, unitDenominator);
    const std::span<const int64_t> rest = starts.subspan(1);
    const detail::FramesFit later =
        detail::FitFrames(rest, rest.front(), rate, unitNumerator, unitDenominator);
    const __int128 perUnit = __int128{rate.timeScale} * unitNumerator;
    const __int128 frame = __int128{rate.sampleDuration} * unitDenominator;
    const __int128 second = (__int128{rest.front()} - origin) * perUnit;
    const __int128 near = kUnitsOfARoundedHold * perUnit;
    // Or the later pictures scatter further about them, one to a frame or some held.
    const detail::ScatteredFit scattered =
        later.furthest < 0 ? LaterScatteredPictures(rest, rate, unitNumerator, unitDenominator)
                           : detail::ScatteredFit{};
    const bool isScattered = scattered.fits;
    if ((later.furthest < 0 && !isScattered) || second <= frame + near) {
        return {};
    }
    // Each later picture's offset from its own frame of the rest, which a held picture covers
    // several of, counted from the origin, a frame on.
    __int128 lowest = second - frame + scattered.lowest;
    __int128 highest = second - frame + scattered.highest;
    for (size_t index = 0; index < rest.size() && !isScattered; ++index) {
        const __int128 time = (__int128{rest[index]} - rest.front()) * perUnit;
        const __int128 nearest = (2 * time + frame) / (2 * frame);
        const __int128 off = (__int128{rest[index]} - origin) * perUnit - (nearest + 1) * frame;
        lowest = std::min(lowest, off);
        highest = std::max(highest, off);
    }
    // The later pictures lie as near together about their frames as those of a clock that keeps
    // time, or jitter about them (FitFrames, FitScatteredFrames), and not about whole frames after
    // the first, as after a first picture held: where they jitter, their middle lies a quarter of
    // a frame or more from whole frames, and less than kMostFramesOfAJitteringLead from the first
    // picture's time, as a held first picture whose own time jittered early may lie too.
    // Pictures within two units of them that spread further apart than that jitter by a few
    // units, as a clock's tenth of a frame is at 600.
    const bool isKeepingTime =
        later.furthest >= 0 && later.furthest <= near && highest - lowest <= near;
    // The sound's priming, in units of 1 / perUnit of a unit.
    const __int128 primed = priming.IsKnown()
                                ? priming.duration * __int128{priming.unitNumerator} *
                                      rate.timeScale * unitDenominator / priming.unitDenominator
                                : -1;
    // A first picture that the camera held for several frames as well lasts them and the
    // priming: the later pictures, keeping time, begin about that much after the frames that it
    // covers, so the writer lengthened it by the priming alone and it keeps the frames of its hold.
    if (isKeepingTime && primed >= 0 && lowest > primed + near) {
        const __int128 heldFrames = (lowest - primed + frame / 2) / frame * frame;
        if (heldFrames > 0 && primed >= lowest - heldFrames - near &&
            primed <= highest - heldFrames + near) {
            lowest -= heldFrames;
            highest -= heldFrames;
        }
    }
    const bool isPrimed = primed >= lowest - near && primed <= highest + near;
    if (!isPrimed && whole.furthest >= 0 && whole.furthest <= near) {
        return {};
    }
    const __int128 held = (lowest + highest + frame) / (2 * frame) * frame;
    const __int128 middle = lowest + highest - 2 * held;
    const bool isAboutWholeFrames =
        isKeepingTime ? lowest >= held - near && highest <= held + near
                      : kQuartersOfAFrame * (middle < 0 ? -middle : middle) < 2 * frame ||
                            lowest + highest >= 2 * kMostFramesOfAJitteringLead * frame;
    if ((isKeepingTime && highest - lowest > near) || (isAboutWholeFrames && !isPrimed) ||
        highest - lowest >= frame) {
        return {};
    }
    const __int128 lead = lowest / perUnit;
    const __int128 late = detail::WholeUnitsUp(highest, perUnit);
    // Frame 0 reaches no further than the first picture lasts.
    if (lead <= 0 || late * perUnit >= second || late > INT64_MAX) {
        return {};
    }
    return {0, int64_t(late), int64_t(lead)};
}

/// Which pictures the times given to FrameJitterUnits are.
enum class TimesOf
{
    WholeTrack,
    TrackStart, ///< the first of the track's pictures and some after it
    WithinTrack
};

constexpr FrameJitter FrameJitterUnits(std::span<const int64_t> starts, int64_t origin,
                                       TrackRate rate, int64_t unitNumerator,
                                       int64_t unitDenominator, TimesOf times = TimesOf::WholeTrack,
                                       SoundPriming priming = {})
{
    // So few pictures that jitter cannot tell a hold or a lengthened first picture from their
    // jitter; those within a unit of the frames can, and a last one held is so many frames. A
    // second picture a unit or two after a first one cut short, the rest on frames from it, is
    // no crowd: no frame after it is left empty.
    const detail::FramesFit fit = [&] {
        const detail::FramesFit all =
            detail::FitFrames(starts, origin, rate, unitNumerator, unitDenominator);
        if (all.furthest >= 0 || starts.empty() ||
            !IsCrowdingApart(0, rate, unitNumerator, unitDenominator) ||
            IsFirstPictureCutShort(starts, rate, unitNumerator, unitDenominator)) {
            return all;
        }
        // A few pictures that a remux moved nearly a frame early, each to a unit or two after the
        // one before, share that one's frame and say nothing of how far the rest jitter.
        std::vector<int64_t> uncrowded{starts.front()};
        for (size_t index = 1; index < starts.size(); ++index) {
            if (!IsCrowdingApart(starts[index] - starts[index - 1], rate, unitNumerator,
                                 unitDenominator)) {
                uncrowded.push_back(starts[index]);
            }
        }
        const size_t crowded = starts.size() - uncrowded.size();
        return crowded == 0 || kCrowdedShare * crowded > starts.size()
                   ? all
                   : detail::FitFrames(uncrowded, origin, rate, unitNumerator, unitDenominator);
    }();
    const bool isOnFrames = fit.furthest >= 0 && fit.furthest <= fit.perUnit;
    const detail::ScatteredFit few =
        times == TimesOf::WholeTrack && !isOnFrames
            ? detail::FitFewPictures(starts, origin, rate, unitNumerator, unitDenominator)
            : detail::ScatteredFit{};
    if (few.fits) {
        return {int64_t(few.early), int64_t(few.late), 0, starts.size()};
    }
    // One picture a fraction of a frame late, the rest within a unit of a frame each: each frame
    // reaches as far past its time as that one begins, where its nearest frame is its own.
    if (times == TimesOf::WholeTrack && unitNumerator == 1 && !starts.empty() &&
        origin == starts.front() && unitDenominator > 0 && unitDenominator <= UINT32_MAX) {
        if (const std::optional<size_t> moved =
                detail::OnePictureMoved(uint32_t(unitDenominator), starts, rate)) {
            // OnePictureMoved finds none at a rate without frames.
            const __int128 frame = __int128{unitDenominator} * rate.sampleDuration;
            const __int128 time = __int128(*moved) * frame;
            const __int128 after = __int128{starts[*moved] - origin} * rate.timeScale - time;
            const auto late = int64_t(starts[*moved] - origin - time / rate.timeScale);
            if (late > 1 && 2 * after < frame) {
                return {1, late};
            }
        }
    }
    const FrameJitter moved =
        times != TimesOf::WithinTrack
            ? MovedFirstPicture(starts, origin, rate, unitNumerator, unitDenominator, priming)
            : FrameJitter{};
    if (moved.lead > 0) {
        return moved;
    }
    // A whole track of a few more pictures than FitFewPictures takes, one to a frame however they
    // jitter about them, has a frame for each, as ffprobe counts them (FitShortTrackOfPictures).
    const detail::ScatteredFit shortTrack =
        times == TimesOf::WholeTrack && !isOnFrames
            ? detail::FitShortTrackOfPictures(starts, origin, rate, unitNumerator, unitDenominator)
            : detail::ScatteredFit{};
    if (shortTrack.fits) {
        return {int64_t(shortTrack.early), int64_t(shortTrack.late), 0, starts.size()};
    }
    if (fit.furthest >= 0) {
        const FrameJitter cut = FramesAfterAFirstPictureCutToTheirReach(
            starts, origin, rate, unitNumerator, unitDenominator);
        if (cut.late < 0) {
            return cut;
        }
        const int64_t units = fit.furthest > fit.perUnit
                                  ? int64_t((fit.furthest + fit.perUnit - 1) / fit.perUnit)
                                  : 0;
        return {units, units};
    }
    // A first picture cut short before pictures that jitter about frames of their own: each
    // frame its own picture, although the rest, all early, would also fit a few held among them.
    const FrameJitter apart =
        FirstPictureApart(starts, origin, rate, unitNumerator, unitDenominator);
    const bool isFirstCut =
        starts.size() > 1 && (__int128{starts[1]} - starts[0]) * rate.timeScale * unitNumerator <
                                 __int128{rate.sampleDuration} * unitDenominator;
    if (isFirstCut && (apart.early != 0 || apart.late != 0)) {
        return apart;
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
    // Of a rate already known, a few pictures may lie in the frame of the one before, as a hold
    // among B frames leaves them.
    const detail::ScatteredFit mayHold = detail::FitHeldScatteredFrames(
        starts, origin, rate, unitNumerator, unitDenominator, false, true);
    if (mayHold.fits) {
        return {int64_t(mayHold.early), int64_t(mayHold.late)};
    }
    if (apart.early != 0 || apart.late != 0) {
        return apart;
    }
    // A short held track whose holds are a unit short, each frame reaching as far as the
    // pictures lie off theirs.
    if (times == TimesOf::WholeTrack && unitNumerator == 1 && !starts.empty() &&
        origin == starts.front() && unitDenominator > 0 && unitDenominator <= UINT32_MAX &&
        starts.size() <= detail::kMostPicturesOfAJitteredTrack) {
        std::vector<int64_t> fromFirst(starts.begin(), starts.end());
        for (int64_t& start : fromFirst) {
            start -= origin;
        }
        const int64_t units =
            detail::UnitsOffWithHoldsShort(uint32_t(unitDenominator), fromFirst, rate);
        if (units >= 0) {
            return {units, units};
        }
    }
    const detail::ScatteredFit one =
        times == TimesOf::WholeTrack && starts.size() <= detail::kMostPicturesOfAJitteredTrack
            ? detail::FitJitteredShortTrack(starts, origin, rate, unitNumerator, unitDenominator)
            : detail::ScatteredFit{};
    if (one.fits) {
        return {int64_t(one.early), int64_t(one.late), 0, starts.size()};
    }
    // Or any share of them held, where a third of them or more cover a frame alone, a few in the
    // frame of the one before as above; a whole track of a few pictures has rules of its own.
    const bool isLong =
        times != TimesOf::WholeTrack || starts.size() > detail::kMostPicturesOfAJitteredTrack;
    const detail::ScatteredFit manyHeld =
        isLong ? detail::FitHeldScatteredFrames(starts, origin, rate, unitNumerator,
                                                unitDenominator, true, true)
               : detail::ScatteredFit{};
    if (manyHeld.fits) {
        return {int64_t(manyHeld.early), int64_t(manyHeld.late)};
    }
    // Or in long sections of one frame to a picture and of two, however few cover a frame alone.
    const detail::ScatteredFit sections =
        detail::FitClockInSections(starts, origin, rate, unitNumerator, unitDenominator);
    if (sections.fits && (sections.early != 0 || sections.late != 0)) {
        return {int64_t(sections.early), int64_t(sections.late)};
    }
    return apart;
}

} // namespace zelmediatypes
