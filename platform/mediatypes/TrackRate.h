// The frame rate that a player shows for a track of samples of varying durations. The average
// of the durations is no rate at all where the first sample is held or the last cut short: a
// movie of 30 frames a second would read as 392400/13073. Both roads, the importer's own reader
// and the movie server, describe a movie by this rule, so it depends on nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

namespace zelmediatypes {

struct TrackRate
{
    uint32_t timeScale = 0; ///< 0 for a track that gives no rate
    uint32_t sampleDuration = 0;
};

/// Samples after the first that have a say.
constexpr size_t kSamplesForTrackRate = 12;

/// `durations` are those of the first samples in decode order, in units of `timeScale`; more than
/// 1 + kSamplesForTrackRate are not looked at. The first sample is often held or cut, so it has
/// no say. From the second on, the highest rate that lies within a tenth of the rate before it
/// wins: one short sample among regular ones does not.
constexpr TrackRate ChooseTrackRate(uint32_t timeScale, std::span<const uint32_t> durations)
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

/// A time of the movie's header, such as its poster time, in units of the track's time scale,
/// rounded to the nearest; 0 when either scale is 0.
constexpr uint64_t ToTrackTime(uint32_t movieTime, uint32_t movieScale, uint32_t trackScale)
{
    // Both factors are below 2^32, so their product and half a scale stay below 2^64.
    return movieScale == 0 ? 0 : (uint64_t(movieTime) * trackScale + movieScale / 2) / movieScale;
}

} // namespace zelmediatypes
