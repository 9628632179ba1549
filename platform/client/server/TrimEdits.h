// Gives each track of a movie that the muxer has just written the edit that a trim asks for. The
// muxer's own edits show every copied sample; a trim shows only its range.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace LobrinServer {

struct TrackEdit
{
    /// In the movie's time scale: the empty time before the media shows, and how long it shows.
    int64_t gap = 0;
    int64_t duration = 0;
    /// Where the media shows from, in units of 1 / `mediaScale`.
    int64_t mediaTime = 0;
    uint32_t mediaScale = 1;
};

/// Rewrites the movie atom, which must be the file's last, so that the track of ID n has
/// `edits[n - 1]` and every other track (such as the muxer's timecode) `otherTracks`. The movie's
/// and the tracks' durations follow the edits. False when the file is not as the muxer writes it,
/// or when an edit would show nothing.
bool ReplaceEdits(const std::string& path, uint32_t movieScale, const std::vector<TrackEdit>& edits,
                  const TrackEdit& otherTracks);

} // namespace LobrinServer
