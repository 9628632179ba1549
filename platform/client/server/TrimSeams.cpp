// A trim whose range crosses the seams between a track's edits: where several edits show the
// media, frames count the pictures that they show one by one, and a copy of one edit cannot show
// a range that repeats, skips or leaves a gap in the media. The copy holds, for each edit's part
// of the range, the samples that the part needs, as the source stores them but re-timed onto the
// frames of the rate, and shows each part by an edit of its own, with the source's gaps between.
#include "platform/client/server/TrimSeams.h"
#include "platform/client/Trim.h"
#include "platform/mediatypes/TrackRate.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ranges>
#include <unordered_map>

namespace LobrinServer {
namespace {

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

} // namespace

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
    const std::vector<EditFrame> byTime = *frames;
    DecoderPlaces decoder =
        trackFrame > 0 ? PlaceByDecoder(source, stream, counted, trackFrame, *frames, start, end)
                       : DecoderPlaces{};
    std::optional<std::vector<Piece>> pieces =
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
    // The samples that the copy holds of a piece; nothing where they cannot be told.
    const auto planOf = [&](const Piece& piece) -> std::optional<StreamPlan> {
        StreamPlan plan = PlanPictures(media, {piece.mediaStart, piece.mediaEnd});
        if (plan.IsEmpty()) {
            return std::nullopt;
        }
        // A copy that begins at an open GOP holds a few packets after its last piece, hidden,
        // where its decoder gives out that piece's last pictures only once it takes more.
        if (&piece == &pieces->back() && trim.drainPackets > 0) {
            if (plan.endPacket + trim.drainPackets > media.size()) {
                return std::nullopt;
            }
            plan.endPacket += trim.drainPackets;
        }
        return plan;
    };
    // The demuxer's packets of the samples in the run of the piece's edit, by their offsets.
    const auto packetsInRun = [&](const Piece& piece) {
        const size_t run = decoder.runs[(*frames)[piece.first].packet];
        std::unordered_map<uint64_t, size_t> inRun;
        for (size_t at = 0; at < counted.size(); ++at) {
            if (decoder.runs[at] == run && positions[at] >= 0) {
                inRun.emplace(uint64_t(positions[at]), at);
            }
        }
        return inRun;
    };
    // The decoder's places found around the range are taken only where they place every sample
    // that the copy holds; else the whole track is decoded.
    const auto placesEachSample = [&] {
        for (const Piece& piece : *pieces) {
            const std::optional<StreamPlan> plan = planOf(piece);
            if (!plan) {
                return true; // refused below
            }
            const std::unordered_map<uint64_t, size_t> inRun = packetsInRun(piece);
            for (size_t sample = plan->firstPacket; sample < plan->endPacket; ++sample) {
                const auto found = inRun.find(track->samples[sample].offset);
                if (found != inRun.end() && !decoder.IsPlaced(found->second)) {
                    return false;
                }
            }
        }
        return true;
    };
    if (!decoder.IsEmpty() && !decoder.isPlaced.empty() && !placesEachSample()) {
        *frames = byTime;
        decoder = PlaceByDecoder(source, stream, counted, trackFrame, *frames, start, end, true);
        pieces = PiecesOf(*frames, *spans, start, end, !decoder.IsEmpty(), trackFrame);
        if (!hasSeveralEdits && decoder.IsEmpty()) {
            return std::nullopt;
        }
        if (!pieces) {
            return TrimExit::kBadSource;
        }
    }
    std::vector<StreamPlan> plans;
    std::vector<PieceOrder> orders;
    int64_t lead = 0;
    for (const Piece& piece : *pieces) {
        const std::optional<StreamPlan> planned = planOf(piece);
        if (!planned) {
            return TrimExit::kBadSource;
        }
        const StreamPlan& plan = *planned;
        plans.push_back(plan);
        if (decoder.IsEmpty()) {
            orders.push_back(OrderOf(media, plan, piece));
        } else {
            const std::unordered_map<uint64_t, size_t> inRun = packetsInRun(piece);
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
