// Writes one way of copying a trim's range: plans it, copies the packets into the muxer's movie,
// gives that the source's edits, descriptions and headers, and checks what it wrote.
#include "platform/client/server/TrimMovieWrite.h"
#include "platform/client/Trim.h"
#include "platform/client/server/LocalInput.h"
#include "platform/client/server/MovieAtoms.h"
#include "platform/client/server/MovieDescription.h"

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace LobrinServer {
namespace {

struct OutputCloser
{
    void operator()(AVFormatContext* context) const
    {
        if (context->pb) {
            avio_closep(&context->pb);
        }
        avformat_free_context(context);
    }
};
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;

/// What the source says of the track `id`; empty where it says nothing.
std::string ValueOr(const std::map<uint32_t, std::string>& found, uint32_t id)
{
    const auto at = found.find(id);
    return at != found.end() ? at->second : std::string();
}

} // namespace

int WriteTrimmedAs(uint32_t startFrame, uint32_t frameCount, FrameRate rate,
                   const std::string& source, const std::string& temporary, CopyWay way,
                   std::string& refusedTrack, std::optional<RangeDescription>& description,
                   bool& isDrained, bool& isSoundRefused, int64_t& cutFrames, bool& isShownLonger)
{
    description.reset();
    isDrained = true;
    isShownLonger = false;
    InputPtr input = OpenLocalInput(source);
    if (!input) {
        return TrimExit::kBadSource;
    }
    Trim trim;
    trim.retimesAlways = way.retimes;
    trim.laterPictures = way.laterPictures;
    trim.drainPackets = way.drainPackets;
    trim.snapsEveryPiece = way.snapsEveryPiece;
    trim.dropsOffsets = way.dropsOffsets;
    const bool acrossSeams = way.acrossSeams;
    if (const int planned =
            PlanTrim(*input, source, startFrame, frameCount, rate, acrossSeams, trim);
        planned != TrimExit::kOk) {
        isSoundRefused = isSoundRefused || trim.isSoundPastItsFirstEdit;
        if (!trim.refusal.empty()) {
            refusedTrack = trim.refusal;
        }
        return planned;
    }
    // Read again from the start: seeking back is not exact for every demuxer.
    input = OpenLocalInput(source);
    AVFormatContext* created = nullptr;
    if (!input || avformat_alloc_output_context2(&created, nullptr, "mov", nullptr) < 0) {
        return TrimExit::kWriteFailed;
    }
    Output output(created);
    if (input->nb_streams != trim.plans.size()) {
        return TrimExit::kWriteFailed;
    }
    const std::vector<int> map = AddStreams(*input, *output, trim);
    const AVStream& counting = *input->streams[trim.counting];
    const bool isVideo = counting.codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    if (map.empty() || map[size_t(trim.counting)] < 0 || counting.time_base.den <= 0) {
        return TrimExit::kWriteFailed;
    }
    const AVRational expected = rate.timeScale > 0 && rate.sampleDuration > 0
                                    ? AVRational{int(rate.timeScale), int(rate.sampleDuration)}
                                    : ChooseFrameRate(*input, counting);
    // Readers take pictures whose times lie within a quarter of a frame in the order that the
    // decoder gives them, which a remux that moves later packets on may set against their times:
    // the plan, which finds each frame's picture by the times, then holds another picture than
    // the source shows at some frame of the range, or the decoder gives the copy's otherwise.
    // Those the decoder gives up to a full picture buffer after the range may stand in it. A copy
    // that follows the source's edits is planned by the times too, each edit's on their own.
    constexpr size_t kReorderedPackets = 16;
    const StreamPlan& countingPlan = trim.plans[size_t(trim.counting)];
    const int64_t tie = expected.num > 0 && expected.den > 0
                            ? av_rescale_q(1, av_inv_q(expected), counting.time_base) / 4
                            : 0;
    const std::set<uint64_t> shown = ShownDigests(trim);
    // A copy whose pictures are placed in the decoder's order is judged by its own order alone.
    const DecodedOrder sourceOrder =
        isVideo && tie > 0 && trim.frames.packets.empty() && !trim.placesByDecoder
            ? JudgeDecodedOrder(source, trim.counting, countingPlan.firstPacket,
                                countingPlan.endPacket + kReorderedPackets, tie, tie, &shown)
            : DecodedOrder::NotInDoubt;
    // Nor may the plan, which counts frames by the times, hold other pictures than the decoder
    // gives at the range's frames, as where samples that last nothing move the times.
    if (sourceOrder == DecodedOrder::OtherwiseThanTimed ||
        (isVideo && !trim.HasSeams() && trim.frames.packets.empty() &&
         !AreShownAtTheirFrames(source, trim.counting, startFrame, frameCount,
                                std::max(countingPlan.endPacket, size_t(startFrame) + frameCount) +
                                    kReorderedPackets,
                                shown))) {
        return TrimExit::kBadSource;
    }
    if (const std::optional<unsigned> refused = FindRefusedCodec(*output)) {
        const auto from = std::find(map.begin(), map.end(), int(*refused));
        refusedTrack = from != map.end() ? NameTrack(*input, int(from - map.begin())) : "";
        return TrimExit::kCodecRefused;
    }
    // A re-timed copy's frames are the host's at the rate that the copy states, whatever the
    // times and durations of the source's pictures.
    AVRational stated = {0, 1};
    if (trim.IsRetimed() || trim.HasSeams()) {
        av_reduce(&stated.num, &stated.den, trim.rate.timeScale, trim.rate.sampleDuration, INT_MAX);
    }
    const std::string timecode =
        isVideo ? FirstTimecode(*input, trim.counting, trim.span.start - trim.firstShown,
                                trim.picturesCounted || trim.IsRetimed() ? std::optional(startFrame)
                                                                         : std::nullopt,
                                stated)
                : "";
    if (!timecode.empty()) {
        av_dict_set(&output->streams[map[size_t(trim.counting)]]->metadata, "timecode",
                    timecode.c_str(), 0);
    }
    // A re-timed copy counts in the units that state the host's rate.
    const AVRational copyBase = trim.IsRetimed()  ? trim.retimedBase
                                : trim.HasSeams() ? trim.seamBase
                                                  : counting.time_base;
    const AVRational movie = {1, ChooseMovieScale(*input, map, trim, copyBase)};
    AVDictionary* options = MuxerOptions(*output, copyBase, movie.den, isVideo);
    const bool opened =
        avio_open(&output->pb, ("file:" + temporary).c_str(), AVIO_FLAG_WRITE) >= 0 &&
        avformat_write_header(output.get(), &options) >= 0;
    av_dict_free(&options);
    if (!opened || !CopyPackets(*input, source, *output, map, trim) ||
        av_write_trailer(output.get()) < 0 || avio_closep(&output->pb) < 0) {
        return TrimExit::kWriteFailed;
    }
    const std::vector<TrackEdit> edits = MakeEdits(*input, *output, map, trim, movie);
    const TrackEdit& countingEdit = edits[size_t(map[size_t(trim.counting)])];
    const SourceDescriptions descriptions = ReadSourceDescriptions(source);
    // The muxer numbers the copy's tracks in the order of its streams, its timecode track last.
    std::map<uint32_t, uint32_t> copiedIds;
    for (unsigned at = 0; at < input->nb_streams; ++at) {
        if (map[at] >= 0) {
            copiedIds.emplace(uint32_t(input->streams[at]->id), uint32_t(map[at]) + 1);
        }
    }
    if (!timecode.empty() && descriptions.timecodeTrack != 0) {
        copiedIds.emplace(descriptions.timecodeTrack, output->nb_streams + 1);
    }
    const auto referencesOf = [&](uint32_t id) {
        return MapReferences(ValueOr(descriptions.references, id), copiedIds);
    };
    // Where the range begins in the source's movie: frames count from its first picture, and
    // the sample frames of a movie of sound alone from its start.
    const uint32_t sourceScale = ReadHeaderScale(descriptions.movieHeader).value_or(0);
    const int64_t sourceStart =
        sourceScale == 0
            ? 0
            : av_rescale_q(isVideo ? trim.span.start - trim.firstShown : trim.span.start,
                           counting.time_base, {1, int(std::min<uint32_t>(sourceScale, INT_MAX))});
    std::vector<TrackHeader> tracks(edits.size());
    // The muxer's matrices hold the source's movie matrix as well as the track's; the movie's own
    // is only taken where every track takes its own.
    bool keepsEveryHeader = true;
    for (unsigned at = 0; at < input->nb_streams; ++at) {
        if (map[at] >= 0) {
            const auto id = uint32_t(input->streams[at]->id);
            const std::string description = int(at) == trim.counting && trim.picturesCarryAlpha
                                                ? StateAlphaDepth(ValueOr(descriptions.byTrack, id))
                                                : ValueOr(descriptions.byTrack, id);
            tracks[size_t(map[at])] = {.edit = edits[size_t(map[at])],
                                       .sampleDescription = description,
                                       .trackHeader = ValueOr(descriptions.headers, id),
                                       .handler = ValueOr(descriptions.handlers, id),
                                       .mediaHeader = ValueOr(descriptions.mediaHeaders, id),
                                       .metadata = ValueOr(descriptions.trackMetadata, id),
                                       .trackAtoms = ValueOr(descriptions.trackAtoms, id),
                                       .sourceStart = sourceStart,
                                       .sourceScale = sourceScale,
                                       .references = referencesOf(id)};
            if (int(at) == trim.counting && trim.HasSeams()) {
                tracks[size_t(map[at])].laterEdits.assign(trim.seams.begin() + 1, trim.seams.end());
            }
            keepsEveryHeader &= !tracks[size_t(map[at])].trackHeader.empty();
        }
    }
    // The source's timecode description counts the new start in its own way.
    const std::optional<uint32_t> timecodeSample =
        TimecodeSampleOf(descriptions.timecode, timecode);
    // It plays as the source's does: an enabled timecode track stays enabled.
    const uint32_t timecodeId = descriptions.timecodeTrack;
    const TrackHeader timecodeTrack = {
        .edit = {.duration =
                     trim.HasSeams() ? trim.span.end - trim.span.start : countingEdit.duration,
                 .mediaScale = 1},
        .sampleDescription = timecodeSample ? descriptions.timecode : "",
        .trackHeader = ValueOr(descriptions.headers, timecodeId),
        .handler = ValueOr(descriptions.handlers, timecodeId),
        .mediaHeader = ValueOr(descriptions.mediaHeaders, timecodeId),
        .metadata = descriptions.trackMetadata.contains(timecodeId)
                        ? std::optional(descriptions.trackMetadata.at(timecodeId))
                        : std::nullopt,
        .trackAtoms = ValueOr(descriptions.trackAtoms, timecodeId),
        .sourceStart = sourceStart,
        .sourceScale = sourceScale,
        .references = referencesOf(timecodeId)};
    const MovieHeader movieHeader = {.header = keepsEveryHeader ? descriptions.movieHeader
                                                                : std::string(),
                                     .metadata = descriptions.movieMetadata};
    if (!RewriteTracks(temporary, uint32_t(movie.den), tracks, timecodeTrack, movieHeader) ||
        (timecodeSample && !WriteTimecodeSample(temporary, *timecodeSample))) {
        return TrimExit::kWriteFailed;
    }
    // The copy's sound is the range's, cut by its edit to the sample frame: its packets are the
    // source's, but for those of uncompressed sound, which are cut.
    if (isVideo && !DecodesEveryShownPicture(temporary, map[size_t(trim.counting)])) {
        isDrained = false;
        return TrimExit::kBadSource;
    }
    if (isVideo &&
        !ShowsThePlannedPictures(temporary, map[size_t(trim.counting)], copyBase, trim,
                                 sourceOrder != DecodedOrder::NotInDoubt || trim.placesByDecoder)) {
        return TrimExit::kBadSource;
    }
    if (isVideo) {
        const int64_t cut =
            FramesCutFromTheEnd(source, trim.counting, temporary, map[size_t(trim.counting)],
                                expected, startFrame, frameCount);
        if (cut > 0) {
            cutFrames = cut;
            return TrimExit::kBadSource;
        }
        // A copy without offsets is only tried in place of one refused or shown longer: it must
        // end with the range in every player.
        isShownLonger = FramesShownPastTheEnd(temporary, map[size_t(trim.counting)], expected,
                                              trim.dropsOffsets) > 0;
    }
    description = isVideo ? DescribeTheRange(temporary, expected, frameCount, copyBase.den)
                          : RangeDescription::AtTheRate;
    // At the host's rate the plan finds each frame's picture by the times, the reader by its own
    // count of the source's frames: where the two part, as after a gap that pictures jitter
    // about, the copy shows other pictures than the source does at the same frames, and is
    // written otherwise. The frames of a track of several edits are the importer's, which the
    // server's reader does not count.
    const std::optional<EditedTrack> edited =
        counting.id > 0 ? ReadEditedTrack(source, uint32_t(counting.id)) : std::nullopt;
    if (isVideo && rate.timeScale > 0 && rate.sampleDuration > 0 &&
        (!edited || edited->edits.size() < 2) && description != RangeDescription::Other) {
        // A reader whose frame n shows picture n throughout, as the plan counts them, needs no
        // such check; alike counts alone do not tell so, where a hold and two pictures in one
        // frame cancel out.
        const std::vector<uint64_t> wanted =
            ShownPictureDigests(source, expected, startFrame, frameCount, counting.nb_frames);
        if (!wanted.empty() && ShownPictureDigests(temporary, {}, 0, frameCount) != wanted) {
            description = RangeDescription::Other;
        }
    }
    return description != RangeDescription::Other ? TrimExit::kOk : TrimExit::kBadSource;
}

} // namespace LobrinServer
