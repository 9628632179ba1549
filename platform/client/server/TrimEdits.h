// Gives each track of a movie that the muxer has just written the edit that a trim asks for, and
// the sample description, track header, handler name and metadata that it is to keep, and the
// movie the rate, volume, matrix and metadata of its own header. The muxer's own edits show every
// copied sample, and its descriptions, headers and metadata are its own choice; a trim shows only
// its range, described, played, turned and named as the source is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

/// What the trim gives a track of the muxer's movie.
struct TrackHeader
{
    TrackEdit edit;
    /// The edits that follow `edit`, each after the empty time of its own gap, where the track
    /// shows its media in several pieces.
    std::vector<TrackEdit> laterEdits;
    /// The whole 'stsd' atom to stand in place of the muxer's, such as the source's own; empty
    /// keeps the muxer's.
    std::string sampleDescription;
    /// The whole 'tkhd' atom, such as the source's, whose flags (enabled, in the movie, in the
    /// preview), layer, alternate group, volume, matrix and size the track takes; empty keeps the
    /// muxer's.
    std::string trackHeader;
    /// The whole 'hdlr' atom of the media, such as the source's, whose name the track's handler
    /// takes where it is of the same kind of media; empty keeps the muxer's.
    std::string handler;
    /// The whole 'mdhd' atom, such as the source's, whose language (and quality) the media takes:
    /// the muxer writes a QuickTime movie's language only where the old Macintosh codes have it.
    /// Empty keeps the muxer's.
    std::string mediaHeader;
    /// The 'udta' and 'meta' atoms to stand in place of the muxer's; nothing keeps the muxer's.
    std::optional<std::string> metadata;
    /// Whole atoms that the track is to have beside the muxer's: its 'tapt' and 'load'.
    std::string trackAtoms;
    /// Where the copy begins in the source's movie, in units of 1 / `sourceScale`, the source
    /// movie's time scale: a 'load' counts its preload in the source's times, and is moved onto
    /// the copy's. Without a scale the preload stays as it is.
    int64_t sourceStart = 0;
    uint32_t sourceScale = 0;
    /// A whole 'tref' atom, in the copy's track IDs, whose kinds of reference the track takes
    /// beside those that the muxer wrote (its timecode's), which stay as it wrote them.
    std::string references;
};

/// What the trim gives the muxer's movie as a whole.
struct MovieHeader
{
    /// The whole 'mvhd' atom, such as the source's, whose preferred rate, volume and matrix the
    /// movie takes; empty keeps the muxer's. Its times and durations count in the source's time
    /// scale, and are not taken.
    std::string header;
    /// The 'udta' and 'meta' atoms to stand in place of the muxer's.
    std::string metadata;
};

/// The time scale of a whole 'mvhd' or 'mdhd' atom; nothing for none.
std::optional<uint32_t> ReadHeaderScale(std::string_view header);

/// Rewrites the movie atom, which must be the file's last, so that the track of ID n has
/// `tracks[n - 1]` and every other track (such as the muxer's timecode) `otherTracks`, and the
/// movie has what `movie` gives it. The movie's and the tracks' durations follow the edits. False
/// when the file is not as the muxer writes it, or when an edit would show nothing.
bool RewriteTracks(const std::string& path, uint32_t movieScale,
                   const std::vector<TrackHeader>& tracks, const TrackHeader& otherTracks,
                   const MovieHeader& movie);

} // namespace LobrinServer
