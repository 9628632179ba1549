// What a track's edit list makes of its media.
//
// When a single edit shows a part of media whose samples stand alone (intra-frame video,
// uncompressed sound), the rest is cut off here, and the track answers as if it had never had it.
// Long-GOP video needs the samples before the edit, so it keeps them and reports a start offset.
#pragma once

#include "platform/container/reading/MovieData.h"

namespace QT {

struct Timeline
{
    /// Whether the media as described here is exactly what the movie shows.
    bool isExact = false;

    uint32_t firstSample = 0;
    uint32_t sampleCount = 0;
    uint64_t firstFrame = 0; ///< the same window in sample frames, for uncompressed sound
    uint64_t frameCount = 0;

    // In the track's time scale:
    int64_t earliestTime = 0;   ///< the composition time of the window's first picture
    uint64_t mediaDuration = 0; ///< of the window
    uint64_t startOffset = 0;   ///< from the window's start to the edit's
    uint64_t duration = 0;      ///< of the track in the movie
};

Timeline MakeTimeline(const MovieData& movie, const TrackData& track);

/// value * to / from, rounded down and kept far enough below the limit of 64 bits to be added up.
uint64_t Rescale(uint64_t value, uint32_t from, uint32_t to);
/// The same rounded to the nearest, a half up, as libavformat rounds an edit's times.
uint64_t RescaleNearest(uint64_t value, uint32_t from, uint32_t to);

/// The composition time of the first picture, in the track's time scale; 0 without offsets.
int64_t EarliestCompositionTime(const SampleTables& tables);

/// Where the track's first picture is shown in the movie, in the track's time scale, as
/// libavformat times it: each empty edit's length rounded to the track's time scale, then the
/// time from the first edit's media time (or the media's start, without edits) to the first
/// picture.
uint64_t FirstShownTime(const MovieData& movie, const TrackData& track);

/// How long a picture track is shown from its first picture, in its own time scale, as
/// libavformat gives the pictures' length: its edits that show media, each rounded as it rounds
/// them and no longer than the pictures after its media time last, and the gaps between them, or
/// without edits its samples;
/// and never longer than its media header says, where that states a length short of it by less
/// than the pictures' average length. Sound beside the pictures ends there on every road.
uint64_t ShownPicturesLength(const MovieData& movie, const TrackData& track);

} // namespace QT
