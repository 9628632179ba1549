// A track's rate and the units of its frames: when a frame begins and which units it reaches, in
// any unit of time, where a time is known only to a unit of the track's time scale.
#pragma once

#include <algorithm>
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

/// A time of the movie's header, such as its poster time, in units of the track's time scale,
/// rounded to the nearest; 0 when either scale is 0.
constexpr uint64_t ToTrackTime(uint32_t movieTime, uint32_t movieScale, uint32_t trackScale)
{
    // Both factors are below 2^32, so their product and half a scale stay below 2^64.
    return movieScale == 0 ? 0 : (uint64_t(movieTime) * trackScale + movieScale / 2) / movieScale;
}

} // namespace zelmediatypes
