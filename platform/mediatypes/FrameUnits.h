// A track's rate and the units of its frames: when a frame begins and which units it reaches, in
// any unit of time, where a time is known only to a unit of the track's time scale.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace zelmediatypes {

/// Frames last sampleDuration / timeScale seconds. The time scale need not be the track's.
struct TrackRate
{
    uint32_t timeScale = 0; ///< 0 for a track that gives no rate
    uint32_t sampleDuration = 0;
};

/// A time is rounded to units finer than a quarter of a frame, and a frame reaches a unit on.
constexpr int kQuartersOfAFrame = 4;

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

/// The latest unit at which a picture that begins then is still frame `frame`'s: a writer puts a
/// frame whose time falls between two units at either, so the frame reaches a unit beyond its
/// time, where that is less than a quarter of a frame; coarser units reach only as far as less
/// than a quarter of a frame beyond it. Where the pictures jitter (FrameJitterUnits), a frame
/// reaches as far beyond its time as they jitter, and where all but a first one cut short begin
/// before their frames' times (a negative `jitter`), only that far before it, frame 0 to its own.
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
    if (jitter < 0) {
        return std::max<__int128>(0, time / perSecond + jitter);
    }
    return std::max(std::min(time / perSecond + 1, withinQuarter), time / perSecond + jitter);
}

/// The first frame whose reach (FrameReachUnits, with the same `jitter`) takes in a picture that
/// begins `units` after frame 0's time: the frame that first shows it. After a first picture cut
/// short, each later picture begins part of a frame before its own frame's time, within the frame
/// before, and is first shown by the frame after that one.
constexpr uint64_t FirstFrameReachingUnits(uint64_t units, TrackRate rate, int64_t unitNumerator,
                                           int64_t unitDenominator, int64_t jitter = 0)
{
    const __int128 over = __int128(units) * rate.timeScale * unitNumerator;
    const __int128 per = __int128{rate.sampleDuration} * unitDenominator;
    if (per <= 0 || rate.timeScale == 0) {
        return 0;
    }
    // The frame that begins at or after it; a frame's reach lies less than a frame from its time.
    auto frame = uint64_t((over + per - 1) / per);
    const auto reaches = [&](uint64_t at) {
        return FrameReachUnits(at, rate, unitNumerator, unitDenominator, jitter) >= __int128(units);
    };
    for (int step = 0; step < 2 && frame > 0 && reaches(frame - 1); ++step) {
        --frame;
    }
    for (int step = 0; step < 2 && !reaches(frame); ++step) {
        ++frame;
    }
    return frame;
}

/// The most frames before and after a frame that may show pictures crowded into its reach.
constexpr int64_t kMostCrowdedFrames = 4;

/// The most frames of a crowd, from its first, its own and the empty ones after it that its
/// pictures fill, one to each, as a run of pictures a unit apart that an editor or a retiming
/// leaves before the frames that they came from: four seconds at 30 frames a second. A frame's
/// look-up reaches this far each way, so it bounds the cost of a frame within such a run (some
/// hundreds of look-ups of the latest picture begun); a longer run is held.
constexpr int64_t kMostFramesAfterACrowd = 120;

/// The picture that frame `frame` of `count` shows, where `latestBegun(n)` is the last picture that
/// begins within frame n's reach (FrameReachUnits), counted in the order shown: the latest, unless
/// pictures crowd, as where a remux moved one by nearly a frame to a unit or two beside its
/// neighbour, leaving several in one frame's reach, or across two, and none in a later frame's.
/// Each frame then shows the picture after the one that the frame before shows, within its reach,
/// or a later one where that leaves a later frame none of its own, so that each crowded picture
/// is shown in turn, as the decoder gives them, and the frames stay as many; a picture that the
/// next replaces within its frame, where no frame is left for it, is shown by none. So it is
/// within kMostCrowdedFrames frames either way, each frame beyond them showing its latest; the
/// frames looked at reach on over the frames of a crowd and the empty frames that follow them,
/// and back to a frame that begins one picture of its own, not the last of a crowd before empty
/// frames, by up to kMostFramesAfterACrowd more, so that every frame of one crowd, however many
/// empty frames follow it, is counted from its start to its end alike and none shows a picture
/// twice.
template <typename LatestBegun>
constexpr int64_t PictureOfFrame(int64_t frame, int64_t count, const LatestBegun& latestBegun)
{
    int64_t first = std::max<int64_t>(0, frame - kMostCrowdedFrames);
    int64_t last = std::max(frame, std::min(count - 1, frame + kMostCrowdedFrames));
    // A frame before the window that begins exactly one picture shows it, unless it is the last
    // picture of a crowd in the frame before, which spills into its reach, and empty frames follow
    // it: it and they show the crowd's pictures in turn. The count starts there.
    const auto begins = [&](int64_t at) {
        return at == 0 ? latestBegun(0) + 1 : latestBegun(at) - latestBegun(at - 1);
    };
    const auto isCrowdsLast = [&](int64_t at) {
        return at >= 1 && begins(at - 1) >= 2 && at + 1 < count && begins(at + 1) == 0;
    };
    for (const int64_t least = std::max<int64_t>(0, first - kMostFramesAfterACrowd);
         first > least && !(first >= 2 && begins(first - 1) == 1 && !isCrowdsLast(first - 1));) {
        --first;
    }
    // The last frame of the window shows its latest where the frame after it begins a picture,
    // unless it is itself of a crowd that the frame after it carries on, or whose last picture
    // that frame begins alone before empty ones.
    const auto isCrowdGoingOn = [&](int64_t at) {
        return begins(at) >= 2 && (begins(at + 1) >= 2 ||
                                   (begins(at + 1) == 1 && at + 2 < count && begins(at + 2) == 0));
    };
    for (const int64_t most = std::min(count - 1, last + kMostFramesAfterACrowd);
         last < most && (begins(last + 1) == 0 || isCrowdGoingOn(last));) {
        ++last;
    }
    // The latest picture begun within the reach of frames first - 1 to last, and the earliest that
    // each may show so that every later one shows a picture of its own, the last its latest.
    constexpr size_t kLookedAt = 2 * size_t(kMostCrowdedFrames + kMostFramesAfterACrowd) + 2;
    std::array<int64_t, kLookedAt> latest{};
    std::array<int64_t, kLookedAt> earliest{};
    const auto index = [&](int64_t at) { return size_t(at - first + 1); };
    for (int64_t at = std::max<int64_t>(0, first - 1); at <= last; ++at) {
        latest[index(at)] = latestBegun(at);
    }
    earliest[index(last)] = latest[index(last)];
    for (int64_t at = last - 1; at >= first; --at) {
        earliest[index(at)] = std::min(latest[index(at)], earliest[index(at) + 1] - 1);
    }
    int64_t shown = first > 0 ? latest[0] : -1;
    for (int64_t at = first; at <= frame; ++at) {
        shown = std::min(latest[index(at)], std::max(shown + 1, earliest[index(at)]));
    }
    return shown;
}

/// Whether some frame of `count` shows the same picture as the frame before it, by `latestBegun`
/// as for PictureOfFrame, with no crowd within kMostCrowdedFrames of it: the track holds pictures,
/// as a screen recording or a variable rate does (a first picture held over the few frames
/// before the second, as a writer's delay leaves it, is no such hold), and each frame shows the
/// latest begun within its reach, a picture that the next replaces within its frame being shown by
/// none. A crowd is a frame whose reach holds pictures that `isCrowding(picture)` tells moved
/// beside the one before them (IsCrowdingApart), not merely several: pictures a frame apart that a
/// clock's jitter put in one frame's reach and none in the next, as where the jitter is not known,
/// are held. Where empty frames are found only beside crowds, the frames are about as many as the
/// pictures: a clock moved the crowded ones, and each is shown in turn (PictureOfFrame). A crowd
/// of n pictures more than a frame begins is followed by up to n empty frames, however many
/// (its frames up to kMostFramesAfterACrowd), that its pictures fill, also after a frame that
/// begins only the crowd's last picture; a run of empty frames longer than that is held. One
/// pass over the frames and the pictures.
template <typename LatestBegun, typename IsCrowding>
constexpr bool HoldsPictures(int64_t count, const LatestBegun& latestBegun,
                             const IsCrowding& isCrowding)
{
    if (count <= 1) {
        return false;
    }
    // Whether a picture from after `previous` to `latest` begins beside the one before it.
    const auto isCrowd = [&](int64_t previous, int64_t latest) {
        for (int64_t picture = std::max<int64_t>(1, previous + 1); picture <= latest; ++picture) {
            if (isCrowding(picture)) {
                return true;
            }
        }
        return false;
    };
    int64_t previous = latestBegun(0);
    int64_t lastCrowd = previous > 0 && isCrowd(0, previous) ? 0 : -kMostCrowdedFrames - 1;
    int64_t unmatched = -1; ///< the first empty frame with no crowd yet near it
    // Empty frames that the last crowd's pictures may yet fill, one each, right after the crowd's
    // frame or the last that they filled, `filled`, so long as the crowd's frames from its first,
    // `crowdStart`, its own and those that it fills, are no more than kMostFramesAfterACrowd: a
    // frame's look-up reaches no further.
    int64_t unfilled = lastCrowd == 0 ? std::min(previous, kMostFramesAfterACrowd) : 0;
    int64_t filled = lastCrowd;
    int64_t crowdStart = lastCrowd;
    for (int64_t frame = 1; frame < count; ++frame) {
        const int64_t latest = latestBegun(frame);
        if (latest >= previous + 2 && isCrowd(previous, latest)) {
            lastCrowd = frame;
            // A crowd that spans the reach of frames in a row fills the empty ones after them all.
            const bool goesOn = frame - filled == 1;
            crowdStart = goesOn ? crowdStart : frame;
            unfilled = std::clamp<int64_t>(
                (goesOn ? unfilled : 0) + latest - previous - 1, 0,
                std::max<int64_t>(0, kMostFramesAfterACrowd - (frame - crowdStart)));
            filled = frame;
            if (unmatched >= 0 && frame - unmatched <= kMostCrowdedFrames) {
                unmatched = -1;
            }
        } else if (latest == previous + 1 && unfilled > 0 && frame - filled == 1 &&
                   isCrowding(latest)) {
            // The crowd's last picture, a unit or two after the one before it but beyond that
            // frame's reach, is this frame's own, and the empty frames after it are still the
            // crowd's to fill.
            filled = frame;
        } else if (latest == previous && unfilled > 0 && frame - filled == 1) {
            // The crowd's pictures fill the empty frames that follow it in turn.
            filled = frame;
            --unfilled;
        } else if (latest == previous && (latest > 0 || frame > kMostCrowdedFrames) &&
                   unmatched < 0 && frame - lastCrowd > kMostCrowdedFrames) {
            unmatched = frame;
        }
        if (unmatched >= 0 && frame - unmatched > kMostCrowdedFrames) {
            return true;
        }
        previous = latest;
    }
    return unmatched >= 0;
}

/// A time of the movie's header, such as its poster time, in units of the track's time scale,
/// rounded to the nearest; 0 when either scale is 0.
constexpr uint64_t ToTrackTime(uint32_t movieTime, uint32_t movieScale, uint32_t trackScale)
{
    // Both factors are below 2^32, so their product and half a scale stay below 2^64.
    return movieScale == 0 ? 0 : (uint64_t(movieTime) * trackScale + movieScale / 2) / movieScale;
}

} // namespace zelmediatypes
