// What the steps of a copy across the seams of a track's edits share: what each edit shows of
// the media, the frames that the edits show, the range's pieces, and the order of their samples.
#pragma once

#include "platform/client/server/MovieAtoms.h"
#include "platform/client/server/TrimMovieInternal.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace LobrinServer {

/// What an edit shows of the media, in the track's units, as the demuxer reads it: the pictures
/// whose composition times lie in [start, end), or, for a gap, `length` of nothing.
struct EditSpan
{
    int64_t start = 0;
    int64_t end = 0;
    int64_t length = 0;
    bool isGap = false;
    bool isEmpty = false; ///< an empty edit of the source's, whatever the demuxer shows in it
};

/// Each edit's span; nothing where one plays at another speed, or a gap lies between two that
/// show media, whose frames no copy of the samples shows as the movie does: the demuxer reads such
/// a gap as media from the time -1 on, and the next edit's pictures before their time.
std::optional<std::vector<EditSpan>> SpansOf(const EditedTrack& track);

/// A frame as the importer counts it over several edits: the sample whose picture it shows, by
/// decode index, that picture's composition time, the edit that shows it, and the demuxer's
/// packet of it.
struct EditFrame
{
    size_t sample = 0;
    int64_t time = 0;
    size_t edit = 0;
    size_t packet = 0;
};

/// The frames of the track as the importer counts them (the demuxer's shown packets in display
/// order), each given the edit that shows it: edits follow each other, and a picture belongs to
/// the current one while its time lies in it and runs on. Nothing where the edits so read do not
/// show the very pictures that the demuxer gives.
std::optional<std::vector<EditFrame>> FramesOfEdits(const EditedTrack& track,
                                                    const std::vector<EditSpan>& spans,
                                                    const std::vector<PacketTimes>& counted,
                                                    const std::vector<int64_t>& positions);

/// The track of `stream` as the source's header gives it, where it has several edits (with
/// `takesOne`, one or none too) and its samples are the demuxer's packets, in units that the
/// demuxer keeps. A track without edits is given one that shows all of its media.
std::optional<EditedTrack> ReadSeveralEdits(const std::string& source, const AVStream& stream,
                                            const std::vector<PacketTimes>& counted,
                                            const std::vector<int64_t>& positions,
                                            bool takesOne = false);

/// When the edits show frame `frame`, in the demuxer's times of the track's first picture on.
/// The other streams are read at the movie's times, which the demuxer gives the track's first
/// picture but may give a later edit's late, by the pictures that lead to its first.
int64_t ShownInEdits(const std::vector<PacketTimes>& counted, const std::vector<EditSpan>& spans,
                     const std::vector<EditFrame>& frames, size_t frame);

/// Where the decoder gives the demuxer's pictures otherwise than their times put them, as a
/// sample that lasts nothing among reordered pictures leaves them: the host then shows frame n as
/// the decoder's picture n, and the copy places its pictures so too. `places` holds the decoder's
/// place of each of the demuxer's packets, `runs` the run of packets, one to each edit as the
/// demuxer decodes them (their decode times falling back), that each belongs to. Empty where the
/// times order the pictures as the decoder does, or the decoder's order could not be told.
/// Where only the packets around the range and the seams were decoded, `isPlaced` tells which
/// hold the decoder's places; the others keep their decode indices, and their frames their times'
/// order, as they lie wholly before or after those around them.
struct DecoderPlaces
{
    std::vector<int64_t> places;
    std::vector<size_t> runs;
    std::vector<bool> isPlaced; ///< empty where every packet holds its place

    bool IsEmpty() const { return places.empty(); }
    bool IsPlaced(size_t packet) const { return isPlaced.empty() || isPlaced[packet]; }
};

/// The decoder's places of the demuxer's packets, where they order `frames` otherwise than their
/// times, which then follow them edit by edit. Empty, and the frames as they were, where they
/// agree, where some packet gives no picture, or where the decoder would mix two edits' pictures.
/// Unless `isWhole`, only the packets around frames `start` to `end`, around each seam between
/// edits and around each place where the times put the order in doubt are decoded, where that
/// tells the order of the frames; the whole track where it does not.
DecoderPlaces PlaceByDecoder(const std::string& source, const AVStream& stream,
                             const std::vector<PacketTimes>& counted, int64_t frameUnits,
                             std::vector<EditFrame>& frames, size_t start, size_t end,
                             bool isWhole = false);

/// A run of the range's frames that one edit shows, [first, last], and what of the media its
/// edit in the copy shows, in the track's units.
struct Piece
{
    size_t first = 0;
    size_t last = 0;
    int64_t mediaStart = 0;
    int64_t mediaEnd = 0;
    int64_t gap = 0; ///< the empty time before it, of the source's empty edits between
};

/// A piece's samples in the copy, counted in frames of the copy's rate: each sample's place in
/// display order among the piece's (`shown`, from 0 at the piece's first frame), how many places
/// at most one is decoded before it is shown (`ahead`), and, negated, the place in decode order
/// of the first sample that the edit shows (`lead`). A reader that follows the edits, such as the
/// demuxer, times each edit's pictures from the decoding of that sample, as though it were decoded
/// as long before the edit begins in every edit.
struct PieceOrder
{
    std::vector<int64_t> shown;
    int64_t ahead = 0;
    int64_t lead = 0;
};

/// A piece's order where its frames are the decoder's pictures in its order: each sample's place
/// among the plan's samples as the decoder gives them, `placeOf` by the track's sample index (in
/// the demuxer's run of packets of the piece's edit), from 0 at the piece's first frame, which
/// `frames` holds in order. Nothing where a sample has no place, or one that the piece does not
/// show is given among the piece's frames.
std::optional<PieceOrder>
OrderByDecoder(const StreamPlan& plan, const Piece& piece, const std::vector<EditFrame>& frames,
               const std::function<std::optional<int64_t>(size_t)>& placeOf);

/// A piece's order where its frames follow its pictures' times.
PieceOrder OrderOf(const std::vector<PacketTimes>& media, const StreamPlan& plan,
                   const Piece& piece);

/// The length size of an HEVC stream's NAL units, as its configuration gives it; 0 for other
/// codecs.
size_t HevcLengthSize(const AVCodecParameters& parameters);

/// What identifies a sample's bytes in the copy, as `DigestOf` identifies a packet's.
std::optional<uint64_t> DigestInCopy(const std::string& source, const AVCodecParameters& parameters,
                                     const SeamSample& sample);

} // namespace LobrinServer
