// The rules that say whether a track is read in process, and at what rate its frames follow.
#pragma once

#include "platform/container/IQTTrack.h"
#include "platform/mediatypes/FrameUnits.h"
#include "platform/mediatypes/PixelAspectRatio.h"

class QTNativeReader;

struct VideoDecision
{
    bool isNative = true;
    bool isProtected = false;
    /// The sample table is exact, so it can tell how much of the track the file holds.
    bool checkDuration = true;
};

VideoDecision DecideNativeVideo(const QTNativeReader& reader, const QT::IQTTrackRef& track);

/// Whether the PCM reader can serve the track. `isPlain` tells whether its layout alone would
/// allow that, compressed or not.
bool DecideNativeAudio(const QT::IQTTrackRef& track, bool& isPlain);

/// Whether the PCM reader's sound, which it serves from the movie's time 0, goes with the frames
/// of `pictures`, which count from the first one shown: true without pictures and where the
/// pictures' edits are plain (a single edit, or none) and show the first one at that time (without
/// an edit, pictures that B frames reorder are shown from their first composition time on).
bool PicturesStartWithTheMovie(const QT::IQTTrackRef& pictures);

/// Whether the track is shown at its stored size, apart from making its pixels square.
bool TrackGeometryMatches(const QT::IQTTrackRef& track, zelmediatypes::PixelAspectRatio aspect);

/// The rate is timeScale / sampleDuration, whose time scale need not be the track's (24000/1001 at
/// 90000). Both are 0 when the samples give none.
void ChooseTrackFrameRate(const QT::IQTTrackRef& track, const QT::SampleTable& samples,
                          uint32_t& timeScale, uint32_t& sampleDuration);

/// The sample that is shown at `time`, the last of those that share its time, or of their pile
/// at the `rate` where one is given, in units of the `trackScale` (PictureReachedAt): the first or
/// last one outside the table. Null only for an empty table.
const QT::SampleEntry* FindSampleEntry(const QT::SampleTable& samples, int64_t time,
                                       zelmediatypes::TrackRate rate = {}, uint32_t trackScale = 1);
