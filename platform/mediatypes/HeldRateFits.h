// The rates of pictures that do not each begin a frame of one rate in turn: pictures held for
// whole frames or dropped, and a writer's clock that jitters or scatters them further. Pictures
// that lie on fixed fractions of their frames are in PartsOfFrameFits.h. The rules over the whole
// track (TrackRate.h) choose among these fits.
#pragma once

#include "platform/mediatypes/FrameFits.h"
#include "platform/mediatypes/RateFits.h"
#include "platform/mediatypes/RecordedRates.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zelmediatypes {
namespace detail {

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

/// The lowest listed rate that `accepts(rate)` allows, asked only of those lower than any allowed
/// before; none where it allows none.
template <typename Accepts>
constexpr TrackRate LowestListedRate(Accepts&& accepts)
{
    TrackRate lowest{};
    ForEachListedRate([&](TrackRate rate) {
        const bool isLower =
            lowest.timeScale == 0 || uint64_t{rate.timeScale} * lowest.sampleDuration <
                                         uint64_t{lowest.timeScale} * rate.sampleDuration;
        if (isLower && accepts(rate)) {
            lowest = rate;
        }
    });
    return lowest;
}

/// The lowest listed rate whose frames the pictures at `starts` fit (FitFrames) as `accepts(rate,
/// fit)` allows, of an NTSC rate and its whole twin the one whose frames they lie nearer to,
/// stated at the time scale; none where no rate fits so.
template <typename Accepts>
constexpr TrackRate LowestRateOnFrames(uint32_t timeScale, std::span<const int64_t> starts,
                                       Accepts&& accepts)
{
    FramesFit lowestFit{};
    const TrackRate lowest = LowestListedRate([&](TrackRate rate) {
        const FramesFit fit = detail::FitFrames(starts, 0, rate, 1, timeScale);
        if (fit.furthest < 0 || !accepts(rate, fit)) {
            return false;
        }
        lowestFit = fit;
        return true;
    });
    return lowest.timeScale == 0
               ? lowest
               : StatedAt(timeScale, WholeBesideNtsc(timeScale, starts, lowest, lowestFit));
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
    return LowestRateOnFrames(timeScale, starts, [](TrackRate, FramesFit) { return true; });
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
/// frames of four times their rate as well, but none of them lasts one of those frames. Where
/// `holds` is Holds::Every, as a slideshow's stills are each held for several frames, none need
/// last one.
enum class Holds
{
    Some,
    Every
};

constexpr TrackRate FitPicturesHeldOnFrames(uint32_t timeScale, std::span<const uint32_t> durations,
                                            Holds holds = Holds::Some)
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
            // The NTSC twin of a rate that the whole track fits is no lower one that the pictures
            // after the first fit: of the two, the whole track tells (60 at 1000, not 59.94).
            const bool isLower =
                lowest.timeScale == 0 ||
                (uint64_t{rate.timeScale} * lowest.sampleDuration <
                     uint64_t{lowest.timeScale} * rate.sampleDuration &&
                 (lowestPictures.size() == pictures.size() || !AreNtscTwins(rate, lowest)));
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
            if (holds == Holds::Every || kSingleShare * single >= timed.size()) {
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

/// The most units that a picture of a short held track lies off its frame's time rounded to the
/// time scale: a writer's clock moves each by a unit or two, and a remux writes each hold a whole
/// number of units, up to a unit short of a frame (124 units for 24 a second at 2997). And the
/// fewest pictures that tell such a track's rate.
constexpr int64_t kUnitsOfAHeldJitter = 3;
constexpr size_t kFewestPicturesOfAHeldJitter = 8;
/// Pictures of another rate lie as near the frames of a held track's by chance less than once in
/// this many. Over eight pictures this takes two units of 600 about the frames of 60 (a fifth of a
/// frame, once in 128 by chance), which a phone writes for a clip of a fraction of a second; beside
/// the holds and the share that last one frame it asks for, random durations fit in about one in
/// 10,000 tracks of 8 to 30 pictures, each picture then within a quarter of a frame of its own.
constexpr double kChanceOfAHeldJitter = 100;

/// The times of the pictures from the second on, from the second's.
constexpr std::vector<int64_t> StartsFromTheSecond(std::span<const int64_t> starts)
{
    std::vector<int64_t> fromSecond(starts.begin() + 1, starts.end());
    for (int64_t& start : fromSecond) {
        start -= starts[1];
    }
    return fromSecond;
}

/// Whether pictures of another rate, as many as `count`, lie as near the frames of `rate` as `fit`
/// finds them less than once in kChanceOfAHeldJitter by chance, each but the first, where they
/// were given `ways` tries to.
constexpr bool IsRarelyAsNear(uint32_t timeScale, size_t count, TrackRate rate, FramesFit fit,
                              double ways = 1)
{
    const __int128 frame = __int128{timeScale} * rate.sampleDuration;
    const __int128 near = 2 * WholeUnitsUp(fit.furthest, fit.perUnit) + 1;
    double chance = 1;
    for (size_t picture = 1; picture < count; ++picture) {
        chance *= std::min(1.0, double(near * rate.timeScale) / double(frame));
    }
    return chance * ways * kChanceOfAHeldJitter < 1;
}

/// Whether the pictures at `starts` lie on the frames of `rate`, as `fit` finds them, as a held
/// short track jittered by a unit or two does (FitHeldJitteredShortTrack); `ways` as for
/// IsRarelyAsNear.
constexpr bool IsHeldJitterOn(uint32_t timeScale, std::span<const int64_t> starts, TrackRate rate,
                              FramesFit fit, double ways = 1)
{
    if (2 * fit.furthest > (2 * kUnitsOfAHeldJitter + 1) * fit.perUnit ||
        !IsRarelyAsNear(timeScale, starts.size(), rate, fit, ways)) {
        return false;
    }
    // Frames that each picture but the last covers, to the nearest frame.
    const __int128 frame = __int128{timeScale} * rate.sampleDuration;
    size_t held = 0;
    size_t single = 0;
    for (size_t index = 1; index + 1 < starts.size(); ++index) {
        const __int128 span = __int128{starts[index + 1] - starts[index]} * rate.timeScale;
        const __int128 frames = (2 * span + frame) / (2 * frame);
        held += frames >= 2 ? 1 : 0;
        single += frames == 1 ? 1 : 0;
    }
    return held != 0 && kSingleShare * single >= 2 * (starts.size() - 2);
}

/// The most holds of a short track that HoldsMadeWhole tries each way.
constexpr size_t kMostHoldsMadeWhole = 4;

/// A writer that stamps each hold a unit short of its frames (23 units for two frames of 50 at
/// 600) carries every later picture a unit further off its frame, and with a clock's jitter of two
/// units the pictures after two such holds lie three or four units off: of the ways to lengthen
/// each hold of `rate` (a picture but the first covering two frames or more) by a unit or not, the
/// times that lie nearest its frames (FitFrames), and the number of ways tried; none where the
/// holds are more than kMostHoldsMadeWhole, where a frame is fewer than kUnitsOfAFrameOnFrames
/// units (a unit there is no writer's shortfall but a large part of the frame), or the times lie
/// no nearer than `starts`.
constexpr std::pair<std::vector<int64_t>, size_t>
HoldsMadeWhole(uint32_t timeScale, std::span<const int64_t> starts, TrackRate rate)
{
    const __int128 frame = __int128{timeScale} * rate.sampleDuration;
    if (frame < __int128{kUnitsOfAFrameOnFrames} * rate.timeScale) {
        return {};
    }
    std::vector<size_t> holds;
    for (size_t index = 1; frame != 0 && index + 1 < starts.size(); ++index) {
        const __int128 span = __int128{starts[index + 1] - starts[index]} * rate.timeScale;
        if ((2 * span + frame) / (2 * frame) >= 2) {
            holds.push_back(index);
        }
    }
    if (holds.empty() || holds.size() > kMostHoldsMadeWhole) {
        return {};
    }
    const FramesFit asGiven = FitFrames(starts, 0, rate, 1, timeScale);
    std::vector<int64_t> best;
    FramesFit bestFit = asGiven;
    const size_t ways = size_t{1} << holds.size();
    for (size_t lengthened = 1; lengthened < ways; ++lengthened) {
        std::vector<int64_t> times(starts.begin(), starts.end());
        for (size_t hold = 0; hold < holds.size(); ++hold) {
            if ((lengthened >> hold) & 1) {
                for (size_t index = holds[hold] + 1; index < times.size(); ++index) {
                    ++times[index];
                }
            }
        }
        const FramesFit fit = FitFrames(times, 0, rate, 1, timeScale);
        if (fit.furthest >= 0 && (bestFit.furthest < 0 || fit.furthest < bestFit.furthest)) {
            best = std::move(times);
            bestFit = fit;
        }
    }
    return {std::move(best), ways};
}

/// The times of HoldsMadeWhole where they lie on the frames of `rate` as a held short track
/// jittered by a unit or two does (IsHeldJitterOn), the chance of a fit by chance weighed by the
/// ways tried; else none.
constexpr std::vector<int64_t>
HeldJitterWithHoldsMadeWhole(uint32_t timeScale, std::span<const int64_t> starts, TrackRate rate)
{
    auto [whole, ways] = HoldsMadeWhole(timeScale, starts, rate);
    if (whole.empty()) {
        return {};
    }
    const FramesFit fit = FitFrames(whole, 0, rate, 1, timeScale);
    return fit.furthest >= 0 && IsHeldJitterOn(timeScale, whole, rate, fit, double(ways))
               ? std::move(whole)
               : std::vector<int64_t>{};
}

/// Where the pictures at `starts`, in units of the time scale and frame 0 at the first, are a
/// short held track of `rate` whose holds are a unit short (HeldJitterWithHoldsMadeWhole), the
/// most whole units that one lies before or after its frame as given, each in a frame of its own
/// (the nearest); else -1.
constexpr int64_t UnitsOffWithHoldsShort(uint32_t timeScale, std::span<const int64_t> starts,
                                         TrackRate rate)
{
    if (starts.size() < kFewestPicturesOfAHeldJitter || timeScale == 0 || rate.timeScale == 0 ||
        rate.sampleDuration == 0 || HeldJitterWithHoldsMadeWhole(timeScale, starts, rate).empty()) {
        return -1;
    }
    const __int128 frame = __int128{timeScale} * rate.sampleDuration;
    __int128 furthest = 0;
    __int128 previous = -1;
    for (const int64_t start : starts) {
        const __int128 time = __int128{start - starts.front()} * rate.timeScale;
        const __int128 nearest = (2 * time + frame) / (2 * frame);
        const __int128 off = time - nearest * frame;
        if (nearest <= previous) {
            return -1;
        }
        previous = nearest;
        furthest = std::max(furthest, off < 0 ? -off : off);
    }
    return int64_t(WholeUnitsUp(furthest, rate.timeScale));
}

/// FitHeldJitteredShortTrack where no listed rate fits: a rate of whole twelfths about the
/// pictures' own (below).
constexpr TrackRate FitHeldJitteredUnlistedRate(uint32_t timeScale,
                                                std::span<const uint32_t> durations,
                                                std::span<const int64_t> starts);

/// A short track, too short for the rules of a clock's jitter to tell its rate, whose pictures each
/// begin within kUnitsOfAHeldJitter units of the rounding of a frame of their own of a listed rate,
/// less than a quarter of a frame, one or more of them held for whole frames and most lasting one,
/// as a camera holds a picture and its writer's clock jitters by a unit or two: the lowest such
/// rate, of an NTSC rate and its whole twin the one whose frames they lie nearer to; none where no
/// rate fits so, or where pictures of any rate would lie so near its frames once in
/// kChanceOfAHeldJitter by chance. A higher rate would leave frames between the pictures, a lower
/// one puts two in one. Where no listed rate fits so, a rate that no camera lists about the
/// pictures' own (FitHeldJitteredUnlistedRate).
constexpr TrackRate FitHeldJitteredShortTrack(uint32_t timeScale,
                                              std::span<const uint32_t> durations)
{
    if (durations.size() < kFewestPicturesOfAHeldJitter || timeScale == 0) {
        return {};
    }
    const std::vector<int64_t> starts = StartsOf(durations);
    TrackRate listed = LowestRateOnFrames(timeScale, starts, [&](TrackRate rate, FramesFit fit) {
        return IsHeldJitterOn(timeScale, starts, rate, fit);
    });
    // Holds a unit short, each tried as written and a unit longer, the chance of a fit by chance
    // weighed by the tries.
    if (listed.timeScale == 0) {
        const TrackRate lowest = LowestListedRate([&](TrackRate rate) {
            return !HeldJitterWithHoldsMadeWhole(timeScale, starts, rate).empty();
        });
        if (lowest.timeScale != 0) {
            const std::vector<int64_t> whole =
                HeldJitterWithHoldsMadeWhole(timeScale, starts, lowest);
            const FramesFit fit = FitFrames(whole, 0, lowest, 1, timeScale);
            listed = StatedAt(timeScale, WholeBesideNtsc(timeScale, whole, lowest, fit));
        }
    }
    if (listed.timeScale == 0) {
        return FitHeldJitteredUnlistedRate(timeScale, durations, starts);
    }
    // A first picture that a writer lengthened or cut puts the others a fraction of a frame off the
    // frames counted from the track's start: where a frame is a dozen units that is no more than a
    // clock's jitter, and the frames of a neighbouring rate may lie as near (27, 12, 12, 24, 12
    // units of 50 at 600 lie within two units of those of 48000/1001; 10, 25, 12, 13 of 48 within
    // three of those of 50). Pictures held on the frames of another rate from the second on, each
    // to a unit (FitPicturesHeldOnFrames), are no held jitter: the rules of rounding read them.
    const TrackRate onFrames = FitPicturesHeldOnFrames(timeScale, durations);
    const bool isOther = onFrames.timeScale != 0 && !AreNtscTwins(onFrames, listed) &&
                         uint64_t{onFrames.timeScale} * listed.sampleDuration !=
                             uint64_t{listed.timeScale} * onFrames.sampleDuration;
    return isOther ? TrackRate{} : listed;
}

/// Whether every picture but the first and the last lasts whole frames of `stills`, to less than a
/// unit, and the frame of `low` to within one of those and a unit, and one in kSingleShare or more
/// lasts more than a unit longer or shorter, as a cadence of stills held for whole frames of
/// `stills` does, one frame fewer or more than their ratio (4, 5, 6 frames of 50 about those of
/// 10). A clock that moves its pictures by fixed fractions of the frames of `low`, as far as nearly
/// half a frame either way, leaves pictures that last a fraction of a frame and others nearly two,
/// and one that mostly keeps time leaves few off its frame: all lie on the frames of `stills` about
/// one to a frame of `low`, and only the durations tell them apart.
constexpr bool IsCadenceAbout(uint32_t timeScale, std::span<const uint32_t> durations,
                              TrackRate stills, TrackRate low)
{
    if (durations.size() < 3) {
        return false;
    }
    const std::span<const uint32_t> timed = durations.subspan(1, durations.size() - 2);
    // In units of 1 / (low.timeScale * stills.timeScale).
    const __int128 reach =
        (__int128{timeScale} * stills.sampleDuration + stills.timeScale) * low.timeScale;
    const __int128 unit = __int128{low.timeScale} * stills.timeScale;
    size_t off = 0;
    for (const uint32_t duration : timed) {
        __int128 apart =
            (__int128{duration} * low.timeScale - __int128{timeScale} * low.sampleDuration) *
            stills.timeScale;
        apart = apart < 0 ? -apart : apart;
        // A still's times are each its frame's rounded to the nearest unit: it lasts less than a
        // unit off whole frames.
        const __int128 frame = __int128{timeScale} * stills.sampleDuration;
        const __int128 rest = __int128{duration} * stills.timeScale % frame;
        if (apart > reach || std::min(rest, frame - rest) >= stills.timeScale) {
            return false;
        }
        off += apart > unit ? 1 : 0;
    }
    return kSingleShare * off >= timed.size();
}

/// Where the pictures lie as a clock changing its rate in sections puts them about the frames of
/// `rate` (FitClockInSections), the furthest that one lies from its frame, in units of the time
/// scale; else a negative fraction.
constexpr Fraction ClockInSectionsOffset(uint32_t timeScale, std::span<const uint32_t> durations,
                                         TrackRate rate)
{
    if (timeScale == 0 || durations.empty()) {
        return {-1, 1};
    }
    const ScatteredFit fit = FitClockInSections(StartsOf(durations), 0, rate, 1, timeScale);
    return fit.fits ? Fraction{std::max(-fit.lowest, fit.highest), rate.timeScale}
                    : Fraction{-1, 1};
}

constexpr bool IsClockInSectionsOf(uint32_t timeScale, std::span<const uint32_t> durations,
                                   TrackRate rate)
{
    return ClockInSectionsOffset(timeScale, durations, rate).numerator >= 0;
}

/// The lowest listed rate to each of whose frames, counted from the first, one picture falls,
/// each within a unit of its frame's time rounded to the time scale but a single picture after
/// the first, which lies less than half a frame from it, as a phone writes one that came early or
/// late; none where no rate fits so or every picture lies within a unit.
constexpr TrackRate FitOnePictureMovedRate(uint32_t timeScale, std::span<const uint32_t> durations);

/// Where the pictures at `starts`, in units of the time scale and frame 0 at the first, lie one to
/// each frame of `rate` as FitOnePictureMovedRate asks, the index of the one moved; else none.
constexpr std::optional<size_t> OnePictureMoved(uint32_t timeScale, std::span<const int64_t> starts,
                                                TrackRate rate)
{
    if (starts.size() < kFewestPicturesThatTellAHold || timeScale == 0 || rate.timeScale == 0 ||
        rate.sampleDuration == 0) {
        return std::nullopt;
    }
    const __int128 frame = __int128{timeScale} * rate.sampleDuration;
    size_t off = 0;
    size_t moved = 0;
    for (size_t index = 0; index < starts.size() && off <= 1; ++index) {
        // The frame's time rounded to the nearest unit, and how far the picture lies from it.
        const __int128 rounded =
            (2 * __int128(index) * frame + rate.timeScale) / (2 * __int128{rate.timeScale});
        const __int128 apart = starts[index] - starts.front() - rounded;
        const __int128 units = apart < 0 ? -apart : apart;
        if (units <= 1) {
            continue;
        }
        off += index == 0 || 2 * units * rate.timeScale >= frame ? 2 : 1;
        moved = index;
    }
    return off == 1 ? std::optional<size_t>(moved) : std::nullopt;
}

/// Whether the pictures at `starts`, in units of the time scale and frame 0 at the first, lie one
/// to each frame of `rate` as FitOnePictureMovedRate asks.
constexpr bool IsOnePictureMoved(uint32_t timeScale, std::span<const int64_t> starts,
                                 TrackRate rate)
{
    return OnePictureMoved(timeScale, starts, rate).has_value();
}

constexpr TrackRate FitOnePictureMovedRate(uint32_t timeScale, std::span<const uint32_t> durations)
{
    if (durations.size() < kFewestPicturesThatTellAHold || timeScale == 0) {
        return {};
    }
    const std::vector<int64_t> starts = StartsOf(durations);
    const TrackRate lowest = LowestListedRate(
        [&](TrackRate rate) { return IsOnePictureMoved(timeScale, starts, rate); });
    return lowest.timeScale == 0 ? lowest : StatedAt(timeScale, lowest);
}

/// Stills each held for whole frames of a listed rate lie within a unit of its frames, and within a
/// quarter of a frame of those of `fit`, a lower one, only as their holds fall (4, 5, 6 frames of
/// 25 at 600 begin within a fifth of a frame of those of 20): the lowest listed rate on whose
/// frames they lie is theirs (FitPicturesHeldOnFrames, Holds::Every), as ffprobe's r_frame_rate
/// reads them, where it is higher than `fit` and no NTSC twin of it; none where there is no such
/// rate. Pictures on fixed fractions of their frames lie on the frames of the rate that they fit
/// itself, and so do those of a clock that changes its rate in sections (IsClockInSectionsOf),
/// on the frames of a multiple of theirs.
constexpr TrackRate StillsAbove(uint32_t timeScale, std::span<const uint32_t> durations,
                                TrackRate fit)
{
    const TrackRate stills = FitPicturesHeldOnFrames(timeScale, durations, Holds::Every);
    const bool isAbove = stills.timeScale != 0 && !AreNtscTwins(stills, fit) &&
                         uint64_t{stills.timeScale} * fit.sampleDuration >
                             uint64_t{fit.timeScale} * stills.sampleDuration;
    if (!isAbove || IsClockInSectionsOf(timeScale, durations, fit)) {
        return {};
    }
    // Pictures one to each frame of a lower rate but one moved a fraction of a frame lie on the
    // frames of a multiple of it, as stills would (FitOnePictureMovedRate).
    const TrackRate moved = FitOnePictureMovedRate(timeScale, durations);
    const bool isMovedBelow =
        moved.timeScale != 0 && uint64_t{moved.timeScale} * stills.sampleDuration <
                                    uint64_t{stills.timeScale} * moved.sampleDuration;
    return isMovedBelow ? TrackRate{} : stills;
}

/// Whether ffprobe's r_frame_rate can state `rate` where pictures last differing times: twelfths
/// of a frame a second up to 30, whole rates up to 60, 80, 120 and 240, and the NTSC rates of 12,
/// 15, 24, 30, 48 and 60. Pictures of 24 that a clock puts a third of a frame early last 2, 3, 4
/// frames of 72, a rate that ffprobe reads only where the time scale divides its frame exactly:
/// they keep the recorded one at every time scale.
constexpr bool IsRateOfDifferingDurations(TrackRate rate)
{
    const uint64_t twelfths = uint64_t{rate.timeScale} * 12;
    if (twelfths % rate.sampleDuration == 0) {
        const uint64_t parts = twelfths / rate.sampleDuration;
        return parts <= 30 * 12 || (parts % 12 == 0 && (parts <= 60 * 12 || parts == 80 * 12 ||
                                                        parts == 120 * 12 || parts == 240 * 12));
    }
    for (const uint32_t whole : {12u, 15u, 24u, 30u, 48u, 60u}) {
        if (uint64_t{rate.timeScale} * kNtscDenominator ==
            uint64_t{whole} * kNtscNumerator * rate.sampleDuration) {
            return true;
        }
    }
    return false;
}

/// Stills on the frames of a rate above `fit` (StillsAbove) that each last that rate's frame to
/// within a frame of it (IsCadenceAbout), as those held 2 or 3 frames of 23.976 scatter about the
/// frames of 10, are at that rate where ffprobe states such rates (IsRateOfDifferingDurations);
/// else `fit`. Pictures that a clock jitters by fixed fractions of
/// their frames last a fraction of a frame and nearly two.
constexpr TrackRate CadenceOr(uint32_t timeScale, std::span<const uint32_t> durations,
                              TrackRate fit)
{
    const TrackRate stills = StillsAbove(timeScale, durations, fit);
    return stills.timeScale != 0 && IsRateOfDifferingDurations(stills) &&
                   IsCadenceAbout(timeScale, durations, stills, fit)
               ? stills
               : fit;
}

/// The stills above `fit` (StillsAbove), a rate that the pictures jitter about one to a frame, as
/// stills held for whole frames of a rate fall about those of one a whole number of times lower
/// (4, 5, 6 frames of 50 about those of 10), where the track is longer than the first samples that
/// have a say; from kPicturesForOutliers on, where pictures that lie on fixed fractions of their
/// frames are read one to a frame (FitOnePictureToAFrameRate), only stills that keep a cadence
/// about its frames (CadenceOr); else `fit`.
constexpr TrackRate StillsOr(uint32_t timeScale, std::span<const uint32_t> durations, TrackRate fit)
{
    if (durations.size() <= 1 + kSamplesForTrackRate) {
        return fit;
    }
    if (durations.size() >= kPicturesForOutliers) {
        return CadenceOr(timeScale, durations, fit);
    }
    const TrackRate stills = StillsAbove(timeScale, durations, fit);
    return stills.timeScale != 0 ? stills : fit;
}

/// The twelfths of a frame a second that a rate which no camera lists is read in where the times
/// round it (12.5, 3, 7.5), as ffprobe's list of rates has them.
constexpr uint32_t kPartsOfAnUnlistedRate = 12;

/// A short held track, jittered by a unit or two, of a rate that no camera lists (22 a second)
/// fits no listed rate, and a rule of jitter would read one whose frames show other pictures (18):
/// of the rates of whole twelfths within two of the pictures' own, as ffprobe states such rates,
/// the one on whose frames they lie as FitHeldJitteredShortTrack asks and nearest; none where
/// none does.
constexpr TrackRate FitHeldJitteredUnlistedRate(uint32_t timeScale,
                                                std::span<const uint32_t> durations,
                                                std::span<const int64_t> starts)
{
    // The pictures' own rate: the frames they cover, each to the nearest of the middle duration.
    std::vector<uint32_t> timed(durations.begin() + 1, durations.end() - 1);
    std::nth_element(timed.begin(), timed.begin() + ptrdiff_t(timed.size() / 2), timed.end());
    const uint32_t single = timed[timed.size() / 2];
    if (single == 0) {
        return {};
    }
    uint64_t frames = 0;
    for (size_t index = 1; index + 1 < durations.size(); ++index) {
        frames += (2 * uint64_t{durations[index]} + single) / (2 * uint64_t{single});
    }
    const auto span = uint64_t(starts.back() - starts[1]);
    if (frames == 0 || span == 0) {
        return {};
    }
    // Pictures a few units off their frames put the mean off by as much over the few frames
    // between the second and the last (a percent over ten frames of 35 at 600, four twelfths):
    // every rate whose frames that span holds with each end as far off is a candidate.
    const uint64_t reach = 2 * uint64_t{kUnitsOfAHeldJitter};
    if (span <= reach) {
        return {};
    }
    const uint64_t lowest = uint64_t{kPartsOfAnUnlistedRate} * timeScale * frames / (span + reach);
    const uint64_t highest =
        (uint64_t{kPartsOfAnUnlistedRate} * timeScale * frames + span - reach - 1) / (span - reach);
    // Pictures about a listed rate, a few twelfths off it, are that rate's, held and jittered
    // further than the rule of a held track asks: the rules of a clock's jitter tell them.
    constexpr uint64_t kTwelfthsAbout = 2;
    bool isNearListed = false;
    ForEachListedRate([&](TrackRate listed) {
        const __int128 parts = __int128{kPartsOfAnUnlistedRate} * listed.timeScale;
        isNearListed = isNearListed ||
                       ((__int128(lowest) - kTwelfthsAbout - 1) * listed.sampleDuration <= parts &&
                        parts <= __int128(highest + kTwelfthsAbout + 1) * listed.sampleDuration);
    });
    if (isNearListed) {
        return {};
    }
    // A span of a few units tells no rate.
    if (highest > 2 * lowest) {
        return {};
    }
    TrackRate best{};
    FramesFit bestFit{};
    const std::vector<int64_t> fromSecond = StartsFromTheSecond(starts);
    std::vector<std::pair<TrackRate, FramesFit>> fromSecondRates;
    for (uint64_t twelfths = std::max<uint64_t>(lowest, 1); twelfths <= highest; ++twelfths) {
        const TrackRate rate{uint32_t(twelfths), kPartsOfAnUnlistedRate};
        if (twelfths > UINT32_MAX || IsListedRate(rate) || !IsRateOfDifferingDurations(rate)) {
            continue;
        }
        const FramesFit fit = FitFrames(starts, 0, rate, 1, timeScale);
        if (fit.furthest >= 0 && IsHeldJitterOn(timeScale, starts, rate, fit) &&
            (best.timeScale == 0 ||
             fit.furthest * bestFit.perUnit < bestFit.furthest * fit.perUnit)) {
            best = rate;
            bestFit = fit;
        }
        // A first picture lengthened or cut puts the others a few units off the frames of their
        // own rate (34, 15, 45, 15 units of 40 at 600, read as 39): from the second on they lie
        // within a unit of those, as a writer rounds them, a unit nearer than from the first.
        const FramesFit fromSecondFit = FitFrames(fromSecond, 0, rate, 1, timeScale);
        if (fromSecondFit.furthest >= 0 && fromSecondFit.furthest <= fromSecondFit.perUnit &&
            IsRarelyAsNear(timeScale, fromSecond.size(), rate, fromSecondFit)) {
            fromSecondRates.push_back({rate, fromSecondFit});
        }
    }
    if (best.timeScale == 0) {
        return best;
    }
    for (const auto& [rate, fit] : fromSecondRates) {
        if ((fit.furthest + fit.perUnit) * bestFit.perUnit <= bestFit.furthest * fit.perUnit) {
            best = rate;
            bestFit = fit;
        }
    }
    return StatedAt(timeScale, best);
}

/// A rate that no camera lists, the simplest that the times round (FitRecordedRate), where it is
/// no whole number of twelfths of a frame a second, is only a rounding of stills held for whole
/// frames of a listed rate (3 frames of 23.976 at 90000, 11261 and 11262 units, read as 7001/876):
/// those stills' rate (StillsAbove) is the track's, as ffprobe reads it; over a short track, the
/// listed rate about whose frames the times jitter (Leeway::Jitter); else `fit`.
constexpr TrackRate UnlistedOrStills(uint32_t timeScale, std::span<const uint32_t> durations,
                                     TrackRate fit)
{
    // A few stills, each as long as the rest, are no cadence of a listed rate: ffprobe reads them
    // at a round rate near their own (3 for eight frames of 23.976 at 1000), and they keep theirs.
    const bool isRound = uint64_t{fit.timeScale} * kPartsOfAnUnlistedRate % fit.sampleDuration == 0;
    if (IsListedRate(fit) || isRound) {
        return fit;
    }
    // Over a short track, such a rate a few ten-thousandths off a listed one (45000/1877 for 23.976
    // at 90000, every other picture a unit late: 3755, 3753, 3754, 3753 units) is only a unit's
    // jitter about that one's frames, on which ffprobe reads them.
    if (durations.size() <= kMostPicturesOfAJitteredTrack) {
        const RoundedRate jittered = FitRecordedRate(timeScale, durations, Leeway::Jitter);
        return jittered.rate.timeScale != 0 && IsListedRate(jittered.rate) ? jittered.rate : fit;
    }
    const TrackRate stills = StillsAbove(timeScale, durations, fit);
    return stills.timeScale != 0 ? stills : fit;
}

/// Whether more than one picture in kHeldShare, beside the first and the last, lasts two frames
/// of `rate` or longer, to within the unit that the time scale rounds its times to (20 units are
/// two frames of 59.94 at 600): a camera holds few.
constexpr bool IsMostlyHeld(uint32_t timeScale, std::span<const uint32_t> durations, TrackRate rate)
{
    size_t lasting = 0;
    for (size_t index = 1; index + 1 < durations.size(); ++index) {
        lasting += (__int128{durations[index]} + 1) * rate.timeScale >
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

/// The listed rate about whose frames the pictures lie as a clock changing its rate in sections
/// puts them (ClockInSectionsOffset), below `held`, a rate whose frame their durations do not
/// repeat (RepeatsItsFrame), or below the rate on whose frames they lie as stills do
/// (FitPicturesHeldOnFrames, Holds::Every): the lowest that either is a whole multiple of
/// (IsWholeMultiple), or its NTSC twin where they lie nearer that one's frames, and else, of those
/// below either but no NTSC twin of it, the one whose frames they lie nearest. A clock that halves
/// its rate part way with a jitter of three tenths of a frame puts every picture on the frames of
/// ten times its rate, and so few of them cover one frame alone, in a long track, as to fit no
/// scatter of a section held (FitManyHeldScatteredRate); each frame of that multiple would show a
/// new picture once in ten or twenty. Where `held` is none, as where the pictures fit no rate at
/// all, the listed one whose frames they lie nearest so; jittered by a third of a frame either way,
/// they scatter about no frames, and the rule of the first samples reads a rate whose frames drop
/// some of them. None where there is no such rate.
constexpr TrackRate FitClockInSectionsRate(uint32_t timeScale, std::span<const uint32_t> durations,
                                           TrackRate held)
{
    const TrackRate stills = FitPicturesHeldOnFrames(timeScale, durations, Holds::Every);
    const auto isAbove = [](TrackRate high, TrackRate rate) {
        return high.timeScale != 0 && high.sampleDuration != 0 && !AreNtscTwins(high, rate) &&
               uint64_t{high.timeScale} * rate.sampleDuration >
                   uint64_t{rate.timeScale} * high.sampleDuration;
    };
    TrackRate lowestMultiple{};
    Fraction lowestMultipleOffset{};
    TrackRate nearest{};
    Fraction nearestOffset{};
    std::vector<std::pair<TrackRate, Fraction>> fitting;
    ForEachListedRate([&](TrackRate rate) {
        if (held.timeScale != 0 && !isAbove(held, rate) && !isAbove(stills, rate)) {
            return;
        }
        const Fraction offset = ClockInSectionsOffset(timeScale, durations, rate);
        if (offset.numerator < 0) {
            return;
        }
        fitting.emplace_back(rate, offset);
        const bool isMultiple =
            IsWholeMultiple(held, rate) || (stills.timeScale != 0 && IsWholeMultiple(stills, rate));
        if (isMultiple && (lowestMultiple.timeScale == 0 ||
                           uint64_t{rate.timeScale} * lowestMultiple.sampleDuration <
                               uint64_t{lowestMultiple.timeScale} * rate.sampleDuration)) {
            lowestMultiple = rate;
            lowestMultipleOffset = offset;
        }
        if (nearest.timeScale == 0 || IsBelow(offset, nearestOffset)) {
            nearest = rate;
            nearestOffset = offset;
        }
    });
    // A multiple stated at a time scale that cannot state the NTSC one (180 at 600 for three
    // times 59.94) is the multiple of both twins: of those, the one whose frames they lie nearest.
    // Not where stills lie on the frames of a multiple of one alone, which then keeps them
    // (StillsOnTheirFramesOr).
    for (const auto& [rate, offset] : fitting) {
        const bool isStillsKept =
            stills.timeScale != 0 &&
            IsWholeMultiple(stills, rate) != IsWholeMultiple(stills, lowestMultiple);
        if (lowestMultiple.timeScale != 0 && AreNtscTwins(rate, lowestMultiple) && !isStillsKept &&
            IsBelow(offset, lowestMultipleOffset)) {
            lowestMultiple = rate;
            lowestMultipleOffset = offset;
        }
    }
    const TrackRate fit = lowestMultiple.timeScale != 0 ? lowestMultiple : nearest;
    return fit.timeScale == 0 ? fit : StatedAt(timeScale, fit);
}

} // namespace detail
} // namespace zelmediatypes
