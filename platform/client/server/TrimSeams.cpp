// A trim whose range crosses the seams between a track's edits: where several edits show the
// media, frames count the pictures that they show one by one, and a copy of one edit cannot show
// a range that repeats, skips or leaves a gap in the media. The copy holds, for each edit's part
// of the range, the samples that the part needs, as the source stores them but re-timed onto the
// frames of the rate, and shows each part by an edit of its own, with the source's gaps between.
#include "platform/client/Trim.h"
#include "platform/client/server/DisplayOrder.h"
#include "platform/client/server/MovieAtoms.h"
#include "platform/client/server/TrimMovieInternal.h"
#include "platform/mediatypes/TrackRate.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <numeric>
#include <ranges>
#include <string_view>
#include <unordered_map>

namespace LobrinServer {
namespace {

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
std::optional<std::vector<EditSpan>> SpansOf(const EditedTrack& track)
{
    std::vector<EditSpan> spans;
    bool isMediaBefore = false;
    bool isGapAfterMedia = false;
    for (const QT::Edit& edit : track.edits) {
        if (edit.rate != QT::kFixedOne || edit.duration > uint64_t(INT64_MAX) ||
            (isGapAfterMedia && edit.mediaTime >= 0 && edit.duration > 0)) {
            return std::nullopt;
        }
        isGapAfterMedia |= isMediaBefore && edit.mediaTime < 0 && edit.duration > 0;
        // As the demuxer reads the edit: its length rounded to the nearest of the track's units.
        const int64_t length =
            av_rescale(int64_t(edit.duration), track.trackScale, track.movieScale);
        const bool isEmpty = edit.mediaTime < 0;
        const int64_t start = isEmpty ? -1 : edit.mediaTime;
        spans.push_back({.start = start,
                         .end = start + length,
                         .length = length,
                         .isGap = isEmpty && !isMediaBefore,
                         .isEmpty = isEmpty});
        isMediaBefore |= !isEmpty;
    }
    return spans;
}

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
                                                    const std::vector<int64_t>& positions)
{
    std::unordered_map<uint64_t, size_t> byOffset;
    for (size_t at = 0; at < track.samples.size(); ++at) {
        byOffset.emplace(track.samples[at].offset, at);
    }
    // In the importer's order: each edit's pictures after the last edit's, whatever their times.
    std::vector<PacketFacts> facts;
    for (const PacketTimes& packet : counted) {
        facts.push_back({.pts = packet.pts,
                         .dts = packet.dts,
                         .isKey = packet.isKey,
                         .isHidden = !packet.isShown});
    }
    const DisplayOrder order(facts);
    std::vector<size_t> shown;
    for (const int32_t place : order.GetShown()) {
        shown.push_back(size_t(order.GetPacket(place)));
    }
    const auto contains = [&](size_t edit, int64_t time) {
        return !spans[edit].isGap && time >= spans[edit].start && time < spans[edit].end;
    };
    std::vector<EditFrame> frames;
    size_t edit = 0;
    bool isEditBegun = false;
    for (const size_t packet : shown) {
        const auto found =
            positions[packet] >= 0 ? byOffset.find(uint64_t(positions[packet])) : byOffset.end();
        if (found == byOffset.end()) {
            return std::nullopt;
        }
        const int64_t time = track.samples[found->second].compositionTime;
        if (!isEditBegun || !contains(edit, time) || time <= frames.back().time) {
            edit = isEditBegun ? edit + 1 : 0;
            while (edit < spans.size() && !contains(edit, time)) {
                ++edit;
            }
            if (edit == spans.size()) {
                return std::nullopt;
            }
        }
        isEditBegun = true;
        frames.push_back({found->second, time, edit, packet});
    }
    // Each edit shows every picture of its span once.
    for (size_t at = 0; at < spans.size(); ++at) {
        const auto inEdit =
            std::ranges::count_if(frames, [&](const EditFrame& frame) { return frame.edit == at; });
        const auto inSpan = std::ranges::count_if(track.samples, [&](const QT::Sample& sample) {
            return contains(at, sample.compositionTime);
        });
        if (inEdit != inSpan) {
            return std::nullopt;
        }
    }
    return frames;
}

/// Where the decoder gives the demuxer's pictures otherwise than their times put them, as a
/// sample that lasts nothing among reordered pictures leaves them: the host then shows frame n as
/// the decoder's picture n, and the copy places its pictures so too. `places` holds the decoder's
/// place of each of the demuxer's packets, `runs` the run of packets, one to each edit as the
/// demuxer decodes them (their decode times falling back), that each belongs to. Empty where the
/// times order the pictures as the decoder does, or the decoder's order could not be told.
struct DecoderPlaces
{
    std::vector<int64_t> places;
    std::vector<size_t> runs;

    bool IsEmpty() const { return places.empty(); }
};

/// Whether the times may order some of the frames otherwise than the decoder does: two of one
/// edit lie within a quarter of `frameUnits` (in the track's units) of each other, or a shown
/// sample lasts nothing among pictures shown at other times than decoded, which moves those after
/// it against the decoder's order however far.
bool IsOrderInDoubt(const std::vector<PacketTimes>& counted, const std::vector<EditFrame>& frames,
                    int64_t frameUnits)
{
    for (size_t at = 1; at < frames.size(); ++at) {
        if (frames[at].edit == frames[at - 1].edit &&
            frames[at].time - frames[at - 1].time <= frameUnits / 4) {
            return true;
        }
    }
    bool isReordered = false;
    bool lastsNothing = false;
    for (size_t at = 0; at < counted.size(); ++at) {
        isReordered = isReordered || counted[at].pts != counted[at].dts;
        lastsNothing = lastsNothing || (at > 0 && counted[at].isShown && counted[at - 1].isShown &&
                                        counted[at].dts == counted[at - 1].dts);
    }
    return isReordered && lastsNothing;
}

/// The decoder's places of the demuxer's packets, where they order `frames` otherwise than their
/// times, which then follow them edit by edit. Empty, and the frames as they were, where they
/// agree, where some packet gives no picture, or where the decoder would mix two edits' pictures.
DecoderPlaces PlaceByDecoder(const std::string& source, const AVStream& stream,
                             const std::vector<PacketTimes>& counted, int64_t frameUnits,
                             std::vector<EditFrame>& frames)
{
    if (!IsOrderInDoubt(counted, frames, frameUnits)) {
        return {};
    }
    DecoderPlaces decoder;
    decoder.places = PlacesInDecoderOrder(source, stream.index, 0, counted.size());
    if (decoder.places.size() != counted.size()) {
        return {};
    }
    decoder.runs.resize(counted.size());
    for (size_t at = 1; at < counted.size(); ++at) {
        decoder.runs[at] = decoder.runs[at - 1] + (counted[at].dts < counted[at - 1].dts);
    }
    const auto placeOf = [&](const EditFrame& frame) { return decoder.places[frame.packet]; };
    std::vector<EditFrame> ordered = frames;
    for (auto from = ordered.begin(); from != ordered.end();) {
        const auto to = std::find_if(
            from, ordered.end(), [&](const EditFrame& frame) { return frame.edit != from->edit; });
        std::stable_sort(from, to, [&](const EditFrame& a, const EditFrame& b) {
            return placeOf(a) < placeOf(b);
        });
        from = to;
    }
    const bool isInEditOrder = std::ranges::is_sorted(
        ordered, [&](const EditFrame& a, const EditFrame& b) { return placeOf(a) < placeOf(b); });
    const bool isMoved =
        !std::equal(ordered.begin(), ordered.end(), frames.begin(), frames.end(),
                    [](const EditFrame& a, const EditFrame& b) { return a.packet == b.packet; });
    if (!isInEditOrder || !isMoved) {
        return {};
    }
    frames = std::move(ordered);
    return decoder;
}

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

/// The range's runs of frames, edit by edit; each but the first shows its edit from the edit's
/// start, and each but the last to the edit's end, so that the pieces last as long as the
/// source shows them; the first begins with the range's first picture, and the last ends where
/// the picture after the range begins or its edit ends. Nothing where an edit that shows none
/// of the range's pictures lies between two that do. Frames in the decoder's order
/// (`isByDecoder`) need not follow their times: the first piece begins with the earliest of its
/// pictures, and the last, where a later picture of its edit lies before one of its own, lasts
/// its frames (`frameUnits` each, in the track's units) past its first picture, to where the
/// copy's edit hides the rest.
std::optional<std::vector<Piece>> PiecesOf(const std::vector<EditFrame>& frames,
                                           const std::vector<EditSpan>& spans, size_t start,
                                           size_t end, bool isByDecoder = false,
                                           int64_t frameUnits = 0)
{
    std::vector<Piece> pieces;
    for (size_t at = start; at < end; ++at) {
        if (pieces.empty() || frames[at].edit != frames[pieces.back().last].edit) {
            Piece piece = {.first = at, .last = at, .mediaStart = spans[frames[at].edit].start};
            if (!pieces.empty()) {
                for (size_t between = frames[at - 1].edit + 1; between < frames[at].edit;
                     ++between) {
                    if (!spans[between].isEmpty) {
                        return std::nullopt;
                    }
                    piece.gap += spans[between].length;
                }
            }
            pieces.push_back(piece);
        }
        pieces.back().last = at;
    }
    // The earliest and latest times of frames [from, to), which is never empty.
    const auto timesOf = [&](size_t from, size_t to) {
        const auto [earliest, latest] = std::minmax_element(
            frames.begin() + ptrdiff_t(from), frames.begin() + ptrdiff_t(to),
            [](const EditFrame& a, const EditFrame& b) { return a.time < b.time; });
        return std::pair{earliest->time, latest->time};
    };
    Piece& first = pieces.front();
    first.mediaStart =
        isByDecoder ? timesOf(first.first, first.last + 1).first : frames[start].time;
    for (Piece& piece : pieces) {
        const size_t edit = frames[piece.last].edit;
        const bool isFollowed = piece.last + 1 < frames.size() && &piece == &pieces.back() &&
                                frames[piece.last + 1].edit == edit;
        piece.mediaEnd = isFollowed ? frames[piece.last + 1].time : spans[edit].end;
        if (isFollowed && isByDecoder) {
            size_t after = piece.last + 1;
            while (after < frames.size() && frames[after].edit == edit) {
                ++after;
            }
            piece.mediaEnd = timesOf(piece.last + 1, after).first;
            const int64_t latest = timesOf(piece.first, piece.last + 1).second;
            if (piece.mediaEnd <= latest) {
                const auto count = int64_t(piece.last - piece.first + 1);
                piece.mediaEnd = std::min(
                    std::max(latest + 1, piece.mediaStart + count * frameUnits), spans[edit].end);
            }
        }
    }
    return pieces;
}

/// The track's samples as packets in decode order, their open key frames as the demuxer's
/// packets of them tell, where it gives them.
std::vector<PacketTimes> MediaPackets(const EditedTrack& track,
                                      const std::vector<PacketTimes>& counted,
                                      const std::vector<int64_t>& positions)
{
    std::vector<PacketTimes> media;
    std::unordered_map<uint64_t, size_t> byOffset;
    for (const QT::Sample& sample : track.samples) {
        byOffset.emplace(sample.offset, media.size());
        media.push_back({.pts = sample.compositionTime,
                         .dts = sample.decodeTime,
                         .duration = sample.duration,
                         .isKey = sample.isSync,
                         .isEmpty = sample.size == 0});
    }
    for (size_t at = 0; at < counted.size(); ++at) {
        const auto found =
            positions[at] >= 0 ? byOffset.find(uint64_t(positions[at])) : byOffset.end();
        if (found != byOffset.end()) {
            media[found->second].isOpenKey = counted[at].isOpenKey;
        }
    }
    return media;
}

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
               const std::function<std::optional<int64_t>(size_t)>& placeOf)
{
    std::vector<std::pair<int64_t, size_t>> byPlace;
    for (size_t sample = plan.firstPacket; sample < plan.endPacket; ++sample) {
        const std::optional<int64_t> place = placeOf(sample);
        if (!place) {
            return std::nullopt;
        }
        byPlace.emplace_back(*place, sample - plan.firstPacket);
    }
    std::ranges::sort(byPlace);
    const size_t firstSample = frames[piece.first].sample;
    const auto firstAt = std::ranges::find_if(byPlace, [&](const auto& placed) {
        return placed.second + plan.firstPacket == firstSample;
    });
    if (firstAt == byPlace.end()) {
        return std::nullopt;
    }
    const auto before = firstAt - byPlace.begin();
    PieceOrder order;
    order.shown.resize(byPlace.size());
    for (size_t place = 0; place < byPlace.size(); ++place) {
        order.shown[byPlace[place].second] = int64_t(place) - before;
    }
    const auto count = int64_t(piece.last - piece.first + 1);
    for (size_t shown = piece.first; shown <= piece.last; ++shown) {
        const size_t sample = frames[shown].sample;
        if (sample < plan.firstPacket || sample >= plan.endPacket ||
            order.shown[sample - plan.firstPacket] != int64_t(shown - piece.first)) {
            return std::nullopt;
        }
    }
    bool isLeadFound = false;
    for (size_t at = 0; at < order.shown.size(); ++at) {
        order.ahead = std::max(order.ahead, int64_t(at) - order.shown[at]);
        if (!isLeadFound && order.shown[at] >= 0 && order.shown[at] < count) {
            order.lead = -int64_t(at);
            isLeadFound = true;
        }
    }
    return order;
}

PieceOrder OrderOf(const std::vector<PacketTimes>& media, const StreamPlan& plan,
                   const Piece& piece)
{
    std::vector<size_t> byTime(plan.endPacket - plan.firstPacket);
    std::iota(byTime.begin(), byTime.end(), plan.firstPacket);
    std::stable_sort(byTime.begin(), byTime.end(),
                     [&](size_t a, size_t b) { return media[a].pts < media[b].pts; });
    const auto before =
        std::ranges::count_if(byTime, [&](size_t at) { return media[at].pts < piece.mediaStart; });
    PieceOrder order;
    order.shown.resize(byTime.size());
    for (size_t place = 0; place < byTime.size(); ++place) {
        order.shown[byTime[place] - plan.firstPacket] = int64_t(place) - before;
    }
    bool isLeadFound = false;
    for (size_t at = 0; at < order.shown.size(); ++at) {
        order.ahead = std::max(order.ahead, int64_t(at) - order.shown[at]);
        const int64_t time = media[plan.firstPacket + at].pts;
        if (!isLeadFound && time >= piece.mediaStart && time < piece.mediaEnd) {
            order.lead = -int64_t(at);
            isLeadFound = true;
        }
    }
    return order;
}

/// The copy's time scale and frame: the rate stated at the track's time scale where a frame is a
/// whole number of its units, else in the rate's own terms, at least as fine as the track's.
std::optional<zelmediatypes::TrackRate> CopyUnits(FrameRate rate, uint32_t trackScale)
{
    if (rate.timeScale == 0 || rate.sampleDuration == 0) {
        return std::nullopt;
    }
    zelmediatypes::TrackRate stated = zelmediatypes::detail::StatedAt(
        trackScale, zelmediatypes::TrackRate{rate.timeScale, rate.sampleDuration});
    const uint64_t finer = std::max<uint64_t>(trackScale / stated.timeScale, 1);
    if (uint64_t{stated.timeScale} * finer > uint64_t(INT_MAX) ||
        uint64_t{stated.sampleDuration} * finer > uint64_t(INT_MAX)) {
        return std::nullopt;
    }
    return zelmediatypes::TrackRate{uint32_t(stated.timeScale * finer),
                                    uint32_t(stated.sampleDuration * finer)};
}

/// The track of `stream` as the source's header gives it, where it has several edits (with
/// `takesOne`, one or none too) and its samples are the demuxer's packets, in units that the
/// demuxer keeps. A track without edits is given one that shows all of its media.
std::optional<EditedTrack> ReadSeveralEdits(const std::string& source, const AVStream& stream,
                                            const std::vector<PacketTimes>& counted,
                                            const std::vector<int64_t>& positions,
                                            bool takesOne = false)
{
    std::optional<EditedTrack> track =
        stream.id > 0 ? ReadEditedTrack(source, uint32_t(stream.id)) : std::nullopt;
    if (!track || (track->edits.size() < 2 && !takesOne) || positions.size() != counted.size() ||
        stream.time_base.num != 1 || stream.time_base.den != int(track->trackScale) ||
        track->samples.empty() || track->movieScale == 0) {
        return std::nullopt;
    }
    if (track->edits.empty()) {
        int64_t first = INT64_MAX;
        int64_t end = INT64_MIN;
        for (const QT::Sample& sample : track->samples) {
            first = std::min(first, sample.compositionTime);
            end = std::max(end, sample.compositionTime + std::max<int64_t>(sample.duration, 1));
        }
        // In the movie's units, rounded up so that the edit reaches the last picture's end.
        const int64_t length =
            (int64_t((__int128{end - first} * track->movieScale + track->trackScale - 1) /
                     track->trackScale));
        track->edits.push_back({.duration = uint64_t(length), .mediaTime = first});
    }
    return track;
}

/// When the edits show frame `frame`, in the demuxer's times of the track's first picture on.
/// The other streams are read at the movie's times, which the demuxer gives the track's first
/// picture but may give a later edit's late, by the pictures that lead to its first.
int64_t ShownInEdits(const std::vector<PacketTimes>& counted, const std::vector<EditSpan>& spans,
                     const std::vector<EditFrame>& frames, size_t frame)
{
    const auto shownAtInEdits = [&](const EditFrame& shown) {
        int64_t time = shown.time - spans[shown.edit].start;
        for (size_t edit = 0; edit < shown.edit; ++edit) {
            time += spans[edit].length;
        }
        return time;
    };
    return counted[frames.front().packet].pts + shownAtInEdits(frames[frame]) -
           shownAtInEdits(frames.front());
}

/// The length size of an HEVC stream's NAL units, as its configuration gives it; 0 for other
/// codecs.
size_t HevcLengthSize(const AVCodecParameters& parameters)
{
    constexpr int kConfigSize = 23;
    constexpr int kLengthSizeAt = 21;
    if (parameters.codec_id != AV_CODEC_ID_HEVC || !parameters.extradata ||
        parameters.extradata_size < kConfigSize || parameters.extradata[0] != 1) {
        return 0;
    }
    return size_t((parameters.extradata[kLengthSizeAt] & 3) + 1);
}

/// What identifies a sample's bytes in the copy, as `DigestOf` identifies a packet's.
std::optional<uint64_t> DigestInCopy(const std::string& source, const AVCodecParameters& parameters,
                                     const SeamSample& sample)
{
    const DescriptorCloser file{open(source.c_str(), O_RDONLY | O_CLOEXEC)};
    std::string bytes(sample.size, '\0');
    if (file.descriptor < 0 || !ReadFileAt(file.descriptor, bytes, sample.offset) ||
        (sample.isBrokenLink && !MarkBrokenLink(parameters, bytes))) {
        return std::nullopt;
    }
    return std::hash<std::string_view>{}(bytes);
}

} // namespace

bool MarkBrokenLink(const AVCodecParameters& parameters, std::string& bytes)
{
    constexpr int kCleanRandomAccess = 21;
    constexpr int kBrokenLinkWithLeading = 16;
    const size_t lengthSize = HevcLengthSize(parameters);
    if (lengthSize == 0) {
        return false;
    }
    for (size_t at = 0; at < bytes.size();) {
        if (bytes.size() - at < lengthSize) {
            return false;
        }
        size_t length = 0;
        for (size_t byte = 0; byte < lengthSize; ++byte) {
            length = length << 8 | uint8_t(bytes[at + byte]);
        }
        at += lengthSize;
        if (length == 0 || length > bytes.size() - at) {
            return false;
        }
        const auto header = uint8_t(bytes[at]);
        if (((header >> 1) & 0x3f) == kCleanRandomAccess) {
            // Every slice segment of the picture, whose header follows the unit's two bytes,
            // begins with whether it is the picture's first and then whether the pictures that
            // the decoder holds are to be dropped unshown: the earlier part's are not. A first
            // byte left zero would read as the start of an escape with the bytes after it.
            constexpr size_t kHeaderSize = 2;
            constexpr uint8_t kNoOutputOfPriorPictures = 0x40;
            if (length <= kHeaderSize) {
                return false;
            }
            const auto slice = uint8_t(bytes[at + kHeaderSize]);
            if ((slice & ~kNoOutputOfPriorPictures) == 0) {
                return false;
            }
            bytes[at] = char((header & 0x81) | kBrokenLinkWithLeading << 1);
            bytes[at + kHeaderSize] = char(slice & ~kNoOutputOfPriorPictures);
        }
        at += length;
    }
    return true;
}

std::optional<int64_t> FindShownTime(const std::string& source, const AVStream& stream,
                                     const std::vector<PacketTimes>& counted,
                                     const std::vector<int64_t>& positions, int64_t time)
{
    // Pictures that share their times are shown in an order of the demuxer's choosing.
    const std::optional<EditedTrack> track =
        HasDistinctTimes(counted) ? ReadSeveralEdits(source, stream, counted, positions)
                                  : std::nullopt;
    const std::optional<std::vector<EditSpan>> spans =
        track ? SpansOf(*track) : std::optional<std::vector<EditSpan>>();
    const std::optional<std::vector<EditFrame>> frames =
        spans ? FramesOfEdits(*track, *spans, counted, positions) : std::nullopt;
    if (!frames) {
        return std::nullopt;
    }
    const auto shown = std::ranges::find_if(
        *frames, [&](const EditFrame& frame) { return counted[frame.packet].pts == time; });
    return shown != frames->end() ? std::optional(ShownInEdits(counted, *spans, *frames,
                                                               size_t(shown - frames->begin())))
                                  : std::nullopt;
}

std::optional<int> PlanAcrossSeams(const std::string& source, const AVStream& stream,
                                   const std::vector<PacketTimes>& counted,
                                   const std::vector<int64_t>& positions,
                                   const std::vector<uint64_t>& digests, uint32_t start,
                                   uint32_t count, FrameRate rate, Trim& trim)
{
    // Frames count pictures here; a movie of sound alone counts its sample frames, which no
    // piece of its packets' edits follows.
    if (stream.codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
        return std::nullopt;
    }
    // A track of one edit, or none, is copied so only where its pictures are to be placed in the
    // decoder's order (below), as a copy of one edit cannot place them.
    const std::optional<EditedTrack> track =
        ReadSeveralEdits(source, stream, counted, positions, true);
    if (!track || digests.size() != counted.size()) {
        return std::nullopt;
    }
    const bool hasSeveralEdits = track->edits.size() >= 2;
    // Pictures that the demuxer shows at the same time within an edit are shown in an order of
    // its choosing, which no copy is sure to keep; those of two edits are shown edit by edit.
    if (!HasDistinctTimesInEachEdit(counted)) {
        return std::nullopt;
    }
    // Where they share times across edits, as the demuxer gives a later edit's first pictures
    // those of the last before it, each edit begins within the media's pictures: one that begins
    // before the first leaves a frame of no picture, which the demuxer reads otherwise.
    if (!HasDistinctTimes(counted)) {
        int64_t firstPicture = INT64_MAX;
        for (const QT::Sample& sample : track->samples) {
            firstPicture = std::min(firstPicture, sample.compositionTime);
        }
        if (std::ranges::any_of(track->edits, [&](const QT::Edit& edit) {
                return edit.mediaTime >= 0 && edit.duration > 0 && edit.mediaTime < firstPicture;
            })) {
            return std::nullopt;
        }
    }
    const std::optional<std::vector<EditSpan>> spans = SpansOf(*track);
    std::optional<std::vector<EditFrame>> frames =
        spans ? FramesOfEdits(*track, *spans, counted, positions) : std::nullopt;
    // A range within one edit is copied so only where no copy of one edit shows it, as the
    // caller tries that first: where the demuxer reads the samples that lead to a later edit's
    // first picture again, at times among the earlier edit's (an open GOP's leading pictures),
    // the range's samples are then found by the edit that shows them, and copied as one piece.
    const size_t end = size_t{start} + count;
    if (!frames || count == 0 || end > frames->size()) {
        return std::nullopt;
    }
    const EditFrame firstByTime = frames->front();
    const int64_t trackFrame =
        rate.timeScale > 0 ? av_rescale(rate.sampleDuration, track->trackScale, rate.timeScale) : 0;
    const DecoderPlaces decoder = trackFrame > 0
                                      ? PlaceByDecoder(source, stream, counted, trackFrame, *frames)
                                      : DecoderPlaces{};
    const std::optional<std::vector<Piece>> pieces =
        PiecesOf(*frames, *spans, start, end, !decoder.IsEmpty(), trackFrame);
    if (!hasSeveralEdits && decoder.IsEmpty()) {
        return std::nullopt;
    }
    if (!pieces) {
        return TrimExit::kBadSource;
    }
    const std::optional<zelmediatypes::TrackRate> units = CopyUnits(rate, track->trackScale);
    if (!units) {
        return TrimExit::kBadSource;
    }
    const std::vector<PacketTimes> media = MediaPackets(*track, counted, positions);
    std::vector<StreamPlan> plans;
    std::vector<PieceOrder> orders;
    int64_t lead = 0;
    for (const Piece& piece : *pieces) {
        StreamPlan plan = PlanPictures(media, {piece.mediaStart, piece.mediaEnd});
        if (plan.IsEmpty()) {
            return TrimExit::kBadSource;
        }
        // A copy that begins at an open GOP holds a few packets after its last piece, hidden,
        // where its decoder gives out that piece's last pictures only once it takes more.
        if (&piece == &pieces->back() && trim.drainPackets > 0) {
            if (plan.endPacket + trim.drainPackets > media.size()) {
                return TrimExit::kBadSource;
            }
            plan.endPacket += trim.drainPackets;
        }
        plans.push_back(plan);
        if (decoder.IsEmpty()) {
            orders.push_back(OrderOf(media, plan, piece));
        } else {
            // The samples as the demuxer gives them in the run of the piece's edit.
            const size_t run = decoder.runs[(*frames)[piece.first].packet];
            std::unordered_map<uint64_t, size_t> inRun;
            for (size_t at = 0; at < counted.size(); ++at) {
                if (decoder.runs[at] == run && positions[at] >= 0) {
                    inRun.emplace(uint64_t(positions[at]), at);
                }
            }
            const auto placeOf = [&](size_t sample) -> std::optional<int64_t> {
                const auto found = inRun.find(track->samples[sample].offset);
                return found != inRun.end() ? std::optional(decoder.places[found->second])
                                            : std::nullopt;
            };
            std::optional<PieceOrder> order = OrderByDecoder(plan, piece, *frames, placeOf);
            if (!order) {
                return TrimExit::kBadSource;
            }
            orders.push_back(std::move(*order));
        }
        lead = std::max(lead, orders.back().lead + orders.back().ahead);
    }
    // Each piece holds its own samples, one frame of the rate apart in the order in which they
    // are shown, as the importer counts them, and decoded a frame apart after the last piece's,
    // as the importer reads the rate from the decoding, where the pieces' pictures leave room: no
    // edit may find another piece's pictures in its media, so a piece's first frame comes after
    // every picture of the piece before, and the pictures that lead to it after that piece's last
    // frame. None is shown before the longest gap, where the demuxer would show it.
    const int64_t frame = units->sampleDuration;
    const auto inUnits = [&](int64_t time) {
        return av_rescale(time, units->timeScale, track->trackScale);
    };
    // Where a piece follows another, the decoder takes its first key frame as it would at the
    // start of the stream.
    const bool marksLinks = HevcLengthSize(*stream.codecpar) != 0;
    int64_t decodedFrom = 0;
    for (const Piece& piece : *pieces) {
        decodedFrom = std::max(decodedFrom, inUnits(piece.gap));
    }
    int64_t shownFrom = decodedFrom; // where the pictures of the next piece may be shown
    int64_t firstFrom = decodedFrom; // where its first frame may be shown
    trim.seamBase = {1, int(units->timeScale)};
    trim.seamSamples.clear();
    trim.seams.clear();
    trim.shownPictures.clear();
    int64_t shownAt = 0;     // where the next piece begins to be shown in the copy's movie
    int64_t sourceLasts = 0; // how long the source shows the pieces so far, in the track's units
    // The sound beside the pieces is the source's, unbroken: a piece before the last that the
    // copy lasted otherwise than the source would leave every later picture off the sound that
    // the source plays beside it by as much. Only rounding moves them: a unit of the track's and
    // one of the movie's, in which the edits count.
    const int64_t movieUnit =
        track->movieScale > 0
            ? (int64_t{track->trackScale} + track->movieScale - 1) / track->movieScale
            : 0;
    const int64_t rounding = std::min(inUnits(1 + movieUnit) + 1, frame / 2);
    for (size_t at = 0; at < pieces->size(); ++at) {
        const Piece& piece = (*pieces)[at];
        const StreamPlan& plan = plans[at];
        const PieceOrder& order = orders[at];
        const auto count = int64_t(piece.last - piece.first + 1);
        // Each sample is decoded `delay` frames before its place in decode order, the same time
        // before the piece's first frame for the first that the edit shows in every piece.
        const int64_t delay = lead - order.lead;
        const int64_t first =
            std::max({decodedFrom + delay * frame,
                      shownFrom - *std::ranges::min_element(order.shown) * frame, firstFrom});
        int64_t last = first;
        const size_t pieceBegins = trim.seamSamples.size();
        for (size_t sample = plan.firstPacket; sample < plan.endPacket; ++sample) {
            const QT::Sample& stored = track->samples[sample];
            const auto place = int64_t(sample - plan.firstPacket);
            trim.seamSamples.push_back(
                {.offset = stored.offset,
                 .size = stored.size,
                 .pts = first + order.shown[size_t(place)] * frame,
                 .dts = first + (place - delay) * frame,
                 .duration = frame,
                 .isKey = stored.isSync && (sample == plan.firstPacket || !media[sample].isOpenKey),
                 .isBrokenLink = marksLinks && sample == plan.firstPacket && at > 0});
            last = std::max(last, trim.seamSamples.back().pts);
        }
        // The piece lasts as long as its frames at the rate, as the host counts them, where the
        // source shows it within half a frame of that (a time scale that cannot state the rate
        // rounds its edits: five frames of 29.97 in 100 units of 1/600), or, before the last,
        // within its rounding; else as long as in the source, its last picture cut or held to keep
        // the sound in step. It is no shorter than a unit of its last frame, nor reaches into the
        // pictures after it.
        const int64_t sourceUnits = inUnits(piece.mediaEnd - piece.mediaStart);
        const int64_t off = std::abs(sourceUnits - count * frame);
        // In the decoder's order the last piece's frames are its pictures one by one, whatever
        // times the samples that last nothing left them.
        const bool isLast = at + 1 == pieces->size();
        const bool isSnapped =
            (isLast && !decoder.IsEmpty()) ||
            ((isLast || trim.snapsEveryPiece) ? 2 * off <= frame : off <= rounding);
        int64_t lasts = isSnapped ? count * frame : std::max(sourceUnits, (count - 1) * frame + 1);
        for (size_t sample = 0; sample < order.shown.size(); ++sample) {
            if (order.shown[sample] >= count) {
                lasts = std::min(lasts, order.shown[sample] * frame);
            }
        }
        decodedFrom = trim.seamSamples.back().dts + frame;
        shownFrom = first + lasts;
        firstFrom = last + frame;
        shownAt += inUnits(piece.gap);
        trim.seams.push_back({.gap = inUnits(piece.gap),
                              .duration = lasts,
                              .mediaTime = first,
                              .mediaScale = units->timeScale});
        for (size_t shown = piece.first; shown <= piece.last; ++shown) {
            std::optional<uint64_t> digest = digests[(*frames)[shown].packet];
            if ((*frames)[shown].sample == plan.firstPacket &&
                trim.seamSamples[pieceBegins].isBrokenLink) {
                digest = DigestInCopy(source, *stream.codecpar, trim.seamSamples[pieceBegins]);
            }
            if (!digest) {
                return TrimExit::kBadSource;
            }
            trim.shownPictures.emplace_back(shownAt + int64_t(shown - piece.first) * frame,
                                            *digest);
        }
        shownAt += lasts;
        sourceLasts += piece.gap + piece.mediaEnd - piece.mediaStart;
    }
    // The last sample lasts until the last picture's frame ends, past the room left between the
    // pieces: readers that end the pictures where the samples' durations do, past the first one's
    // composition offset (the native road, which cuts the sound beside the pictures there), would
    // otherwise find the later pieces' pictures, shown after those that are decoded last, beyond
    // the media's end, and cut the sound beside them short.
    int64_t picturesEnd = 0;
    for (const SeamSample& sample : trim.seamSamples) {
        picturesEnd = std::max(picturesEnd, sample.pts + frame);
    }
    SeamSample& lastSample = trim.seamSamples.back();
    lastSample.duration = std::max(lastSample.duration, picturesEnd - lastSample.dts);
    std::sort(trim.shownPictures.begin(), trim.shownPictures.end());
    // For the other streams the range begins where the edits show its first frame.
    // In the decoder's order the range begins with the earliest of its first piece's pictures.
    std::vector<EditFrame> timed = *frames;
    timed[start].time = pieces->front().mediaStart;
    const int64_t begins = ShownInEdits(counted, *spans, timed, start);
    trim.span = {begins, begins + sourceLasts};
    trim.firstShown = counted[firstByTime.packet].pts;
    trim.picturesCounted = true;
    trim.placesByDecoder = !decoder.IsEmpty();
    return TrimExit::kOk;
}

} // namespace LobrinServer
