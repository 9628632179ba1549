// One way of writing a trim's copy, and the steps that set up its output: the streams, their
// names and timecode, the muxer's options, and the movie's edits and time scale.
#pragma once

#include "platform/client/server/TrimDescriptions.h"
#include "platform/client/server/TrimEdits.h"
#include "platform/client/server/TrimMovieInternal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace LobrinServer {

/// The source's timecode moved on to the first kept frame, `shownAfter` units of the video's time
/// base after the first shown one, or `framesAfter` frames where frames are counted whatever
/// their pictures' times, and counted at the rate that a player shows: `counted`, where the
/// copy's pictures are re-timed onto its frames, else the source's. Empty when it has none.
std::string FirstTimecode(const AVFormatContext& input, int video, int64_t shownAfter,
                          std::optional<uint32_t> framesAfter, AVRational counted);

/// The output's streams, one for each input stream with packets to copy; -1 for the others.
std::vector<int> AddStreams(const AVFormatContext& input, AVFormatContext& output,
                            const Trim& trim);

/// The muxer's options for a copy whose counting stream, video or not, counts in `counting`, in a
/// movie whose time scale is `movieScale`.
/// Its time scale is every picture track's: only where each other one counts in the same units
/// is it given, for another's pictures could not keep their times in them (29.97 a second in
/// units of 1/25); else each track counts in its own.
AVDictionary* MuxerOptions(const AVFormatContext& output, AVRational counting, int movieScale,
                           bool isVideo);

/// The input stream `index` as the host names its streams: stream 0 holds the picture and the
/// first sound that the server reads, and each further sound is a stream of its own. Empty for a
/// track that the host does not see.
std::string NameTrack(const AVFormatContext& input, int index);

/// What each output track shows: the span, at the times that CopyPackets gave its packets.
std::vector<TrackEdit> MakeEdits(const AVFormatContext& input, const AVFormatContext& output,
                                 const std::vector<int>& map, const Trim& trim, AVRational movie);

/// The copy's movie time scale: the counting stream's units `counting`, so that the edits hold the
/// range exactly, or the least multiple of them that also states to the unit where each sound that
/// begins after the range's start begins, so that none of it is lost to an empty edit rounded up
/// (12 ms late in units of 1/25 of a second), and how long each sound that ends before the range's
/// end lasts, so that its edit holds its last samples (an edit rounded down to 1/1000 of a second
/// drops up to 44 samples at 44.1 kHz, and one rounded up would show samples past the sound's
/// end). Where that multiple would not fit a movie's time scale, the gap is rounded, and the media
/// starts as much later, and the length is rounded down.
int ChooseMovieScale(const AVFormatContext& input, const std::vector<int>& map, const Trim& trim,
                     AVRational counting);

/// How a copy is to be written: by one edit or, with `acrossSeams`, by as many as the source's
/// edits need; with `retimes`, its pictures re-timed onto the frames of the host's rate wherever
/// frames count at it; with `laterPictures` after the range (Trim::laterPictures).
struct CopyWay
{
    bool acrossSeams = false;
    bool retimes = false;
    uint32_t laterPictures = 0;
    uint32_t drainPackets = 0;    ///< Trim::drainPackets
    bool snapsEveryPiece = false; ///< Trim::snapsEveryPiece
    bool dropsOffsets = false;    ///< Trim::dropsOffsets
};

/// Writes the movie into `temporary` as `way` says. `refusedTrack` names a track whose codec the
/// copy cannot hold; `description` tells how the server describes a copy that was written, and
/// is empty where none was. `isSoundRefused` is set where the plan was refused for its sound,
/// `cutFrames` to the frames that players cut from the end of a copy refused for them.
/// `isShownLonger` tells of a copy written that players show for a frame or more past its range.
int WriteTrimmedAs(uint32_t startFrame, uint32_t frameCount, FrameRate rate,
                   const std::string& source, const std::string& temporary, CopyWay way,
                   std::string& refusedTrack, std::optional<RangeDescription>& description,
                   bool& isDrained, bool& isSoundRefused, int64_t& cutFrames, bool& isShownLonger);

} // namespace LobrinServer
