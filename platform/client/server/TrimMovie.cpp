#include "platform/client/server/TrimMovie.h"

#include "platform/client/Trim.h"
#include "platform/client/server/LocalInput.h"
#include "platform/client/server/MovieAtoms.h"
#include "platform/client/server/MovieDescription.h"
#include "platform/client/server/SoundReader.h"
#include "platform/client/server/TrimDescriptions.h"
#include "platform/client/server/TrimEdits.h"
#include "platform/client/server/TrimMovieInternal.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/timecode.h>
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

/// The source's timecode moved on to the first kept frame, `shownAfter` units of the video's time
/// base after the first shown one, or `framesAfter` frames where frames are counted whatever
/// their pictures' times, and counted at the rate that a player shows: `counted`, where the
/// copy's pictures are re-timed onto its frames, else the source's. Empty when it has none.
std::string FirstTimecode(const AVFormatContext& input, int video, int64_t shownAfter,
                          std::optional<uint32_t> framesAfter, AVRational counted)
{
    const AVStream& stream = *input.streams[video];
    // The first timecode track's, as the importer tells the source's, whichever the pictures
    // refer to (none where it cannot be read); without one, what the movie says.
    const AVStream* track = FindTimecodeTrack(input);
    const AVDictionaryEntry* own =
        track ? av_dict_get(track->metadata, "timecode", nullptr, 0) : nullptr;
    const char* text = track ? (own ? own->value : nullptr) : FindTag(input, video, "timecode");
    // A still shows no frames at a rate, but its timecode counts at the stream's own.
    AVRational rate = counted.num > 0 && counted.den > 0 ? counted : ChooseFrameRate(input, stream);
    if (rate.num <= 0 || rate.den <= 0) {
        rate = stream.r_frame_rate;
    }
    AVTimecode timecode;
    char made[AV_TIMECODE_STR_SIZE] = {};
    if (!text || rate.num <= 0 || rate.den <= 0 ||
        av_timecode_init_from_string(&timecode, rate, text, nullptr) < 0) {
        return {};
    }
    const int64_t frames = framesAfter ? int64_t{*framesAfter}
                                       : av_rescale_q_rnd(shownAfter, stream.time_base,
                                                          av_inv_q(rate), AV_ROUND_NEAR_INF);
    return av_timecode_make_string(&timecode, made, int(std::clamp<int64_t>(frames, 0, INT_MAX)));
}

/// The sample frames in each block of sound that the WAVE formats code in blocks (MS ADPCM,
/// IMA ADPCM of WAVE), which the muxer counts each packet as, since their bytes do not tell it;
/// 0 for other codecs, or where the block is too small to hold its headers. A block starts with
/// a header for each channel, whose samples (two of MS ADPCM's, one of IMA's) come before the
/// 4-bit codes of the rest.
int BlockFrames(const AVCodecParameters& parameters)
{
    const int channels = parameters.ch_layout.nb_channels;
    const int block = parameters.block_align;
    struct Header
    {
        AVCodecID codec;
        int bytes;
        int samples;
    };
    constexpr Header kHeaders[] = {{AV_CODEC_ID_ADPCM_MS, 7, 2}, {AV_CODEC_ID_ADPCM_IMA_WAV, 4, 1}};
    const auto* header = std::ranges::find(kHeaders, parameters.codec_id, &Header::codec);
    if (header == std::end(kHeaders) || channels <= 0 || block <= header->bytes * channels ||
        parameters.bits_per_coded_sample != 4) {
        return 0;
    }
    return (block - header->bytes * channels) * 2 / channels + header->samples;
}

/// The output's streams, one for each input stream with packets to copy; -1 for the others.
std::vector<int> AddStreams(const AVFormatContext& input, AVFormatContext& output, const Trim& trim)
{
    std::vector<int> map(input.nb_streams, -1);
    for (unsigned at = 0; at < input.nb_streams; ++at) {
        const AVStream& from = *input.streams[at];
        if (trim.plans[at].IsEmpty()) {
            continue;
        }
        AVStream* to = avformat_new_stream(&output, nullptr);
        if (!to || avcodec_parameters_copy(to->codecpar, from.codecpar) < 0) {
            return {};
        }
        if (to->codecpar->frame_size == 0) {
            to->codecpar->frame_size = BlockFrames(*to->codecpar);
        }
        // The stored tag stays when the muxer knows it for the codec; else the muxer chooses.
        const AVCodecTag* const* tags = output.oformat->codec_tag;
        to->codecpar->codec_tag =
            tags && av_codec_get_id(tags, from.codecpar->codec_tag) == from.codecpar->codec_id
                ? from.codecpar->codec_tag
                : 0;
        // The muxer writes its 'pasp' from both, and the demuxer reads the track's into the stream
        // alone. It matters where the source's own descriptions cannot be put back.
        to->sample_aspect_ratio = to->codecpar->sample_aspect_ratio = PixelAspectOf(from);
        // The language of the track, which the muxer writes into its media header where it can;
        // RewriteTracks puts the source's in place of it.
        if (const AVDictionaryEntry* language =
                av_dict_get(from.metadata, "language", nullptr, 0)) {
            av_dict_set(&to->metadata, "language", language->value, 0);
        }
        const bool isCounting = int(at) == trim.counting && trim.rate.timeScale > 0;
        to->time_base = isCounting && trim.IsRetimed()  ? trim.retimedBase
                        : isCounting && trim.HasSeams() ? trim.seamBase
                                                        : from.time_base;
        // The muxer's timecode track counts in this rate: the host's, where frames count at it.
        AVRational hostRate = {};
        av_reduce(&hostRate.num, &hostRate.den, trim.rate.timeScale, trim.rate.sampleDuration,
                  INT_MAX);
        to->avg_frame_rate = isCounting ? hostRate : from.avg_frame_rate;
        to->r_frame_rate = isCounting ? to->avg_frame_rate : from.r_frame_rate;
        map[at] = to->index;
    }
    return map;
}

/// The gap `shown`, in units of `track`, in the movie's `units`: the least whose reading in the
/// track's units, which every reader rounds to the nearest, is not earlier, whichever way it
/// rounds a tie, so that each one starts the track where its source shows it, or as soon after
/// as the units can tell.
int64_t StateGap(int64_t shown, AVRational track, AVRational units)
{
    if (shown <= 0) {
        return 0;
    }
    // The first that reaches half a unit before it, which the steps after set right where
    // rounding differs.
    int64_t gap = av_rescale_rnd(2 * shown - 1, int64_t{track.num} * units.den,
                                 2 * int64_t{track.den} * units.num, AV_ROUND_UP);
    const auto read = [&](int64_t time) { return av_rescale_q(time, units, track); };
    while (read(gap) < shown) {
        ++gap;
    }
    while (gap > 0 && read(gap - 1) >= shown) {
        --gap;
    }
    // Exactly half a unit before it, readers that round a tie down or to even would start a unit
    // early: a movie time scale fine enough to hold that half (one that states the start itself)
    // is given the next of its units.
    const __int128 twice = __int128{gap} * units.num * track.den * 2;
    if (twice == __int128{2 * shown - 1} * track.num * units.den) {
        ++gap;
    }
    return gap;
}

/// The length `shown`, in units of `track`, in the movie's `units`: the most whose reading in the
/// track's units, which every reader rounds to the nearest, is no longer, so that no reader finds
/// the track to hold more than it shows.
int64_t StateLength(int64_t shown, AVRational track, AVRational units)
{
    int64_t length = std::max<int64_t>(av_rescale_q_rnd(shown, track, units, AV_ROUND_UP), 0);
    while (length > 0 && av_rescale_q(length, units, track) > shown) {
        --length;
    }
    return length;
}

/// What each output track shows: the span, at the times that CopyPackets gave its packets.
std::vector<TrackEdit> MakeEdits(const AVFormatContext& input, const AVFormatContext& output,
                                 const std::vector<int>& map, const Trim& trim, AVRational movie)
{
    const AVRational countingBase = input.streams[trim.counting]->time_base;
    const int64_t spanInMovie = av_rescale_q(trim.span.end - trim.span.start, countingBase, movie);
    std::vector<TrackEdit> edits(output.nb_streams);
    for (unsigned at = 0; at < input.nb_streams; ++at) {
        if (map[at] < 0) {
            continue;
        }
        if (int(at) == trim.counting && trim.HasSeams()) {
            edits[size_t(map[at])] = trim.seams.front();
            continue;
        }
        const bool isRetimed = int(at) == trim.counting && trim.IsRetimed();
        const AVRational base = isRetimed ? trim.retimedBase : input.streams[at]->time_base;
        const AVRational outputBase = output.streams[map[at]]->time_base;
        const int64_t shift = isRetimed ? 0 : trim.StartOf(at, countingBase, base);
        const auto moved = [&](int64_t time) {
            return av_rescale_q(time - shift, base, outputBase);
        };
        const StreamPlan& plan = trim.plans[at];
        const int64_t shownStart = isRetimed ? 0 : moved(plan.shownStart);
        const int64_t shownEnd = isRetimed ? moved(trim.retimedEnd) : moved(plan.shownEnd);
        const int64_t shownAfter = std::max<int64_t>(shownStart, 0);
        const int64_t gap = StateGap(shownAfter, outputBase, movie);
        // Where the gap cannot be stated to the unit, the media starts as much later, so that
        // what it shows keeps its time.
        const int64_t late = av_rescale_q(gap, movie, outputBase) - shownAfter;
        // A track that shows the span to its end ends with the pictures where they keep the
        // source's times: read with its gap, each rounded to the track's units, it holds no more
        // than the pictures' length does, and as much as the movie's units can state. Its own
        // rounding of the span's ends would make it longer or shorter (19130 samples at 44100
        // beside 13013 units of 1/30000, which hold 19129.1, would be 13014 units, read as 19131
        // samples). One that ends sooner states no more than it holds, unless it holds less than
        // one of the movie's units, which an edit cannot be without, where it is rounded.
        const bool endsWithThePictures = !isRetimed && !trim.IsRetimed() && !trim.HasSeams() &&
                                         plan.shownEnd >= trim.spans[at].end && spanInMovie > gap;
        // Other pictures, beside a counting track re-timed into units as coarse as its frames,
        // end as their times round them, as the source shows them.
        const bool isSound = input.streams[at]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        const int64_t shown = shownEnd - shownStart - late;
        int64_t lasts = endsWithThePictures
                            ? std::min(spanInMovie - gap,
                                       StateLength(av_rescale_q(spanInMovie, movie, outputBase) -
                                                       av_rescale_q(gap, movie, outputBase),
                                                   outputBase, movie))
                        : isSound ? StateLength(shown, outputBase, movie)
                                  : av_rescale_q(shown, outputBase, movie);
        if (lasts == 0) {
            lasts = av_rescale_q(shown, outputBase, movie);
        }
        edits[size_t(map[at])] = {.gap = gap,
                                  .duration = lasts,
                                  .mediaTime = shownStart + late - moved(trim.firstDts[at]),
                                  .mediaScale = uint32_t(outputBase.den)};
    }
    return edits;
}

/// What the source says of the track `id`; empty where it says nothing.
std::string ValueOr(const std::map<uint32_t, std::string>& found, uint32_t id)
{
    const auto at = found.find(id);
    return at != found.end() ? at->second : std::string();
}

/// The copy's movie time scale: the counting stream's units `counting`, so that the edits hold the
/// range exactly, or the least multiple of them that also states to the unit where each sound that
/// begins after the range's start begins, so that none of it is lost to an empty edit rounded up
/// (12 ms late in units of 1/25 of a second), and how long each sound that ends before the range's
/// end lasts, so that its edit holds its last samples (an edit rounded down to 1/1000 of a second
/// drops up to 44 samples at 44.1 kHz, and one rounded up would show samples past the sound's
/// end). Where that multiple would not fit a movie's time scale, the gap is rounded, and the media
/// starts as much later, and the length is rounded down.
int ChooseMovieScale(const AVFormatContext& input, const std::vector<int>& map, const Trim& trim,
                     AVRational counting)
{
    // The edits across seams are counted in those units already.
    if (trim.HasSeams()) {
        return counting.den;
    }
    const AVRational countingBase = input.streams[trim.counting]->time_base;
    int64_t scale = counting.den;
    // Widens the scale to state `units` of `base` exactly, where it can.
    const auto state = [&](int64_t units, AVRational base) {
        AVRational time = {0, 1};
        if (units <= 0 || units > INT_MAX / base.num ||
            !av_reduce(&time.num, &time.den, units * base.num, base.den, INT_MAX)) {
            return;
        }
        const int64_t wider = std::lcm(scale, int64_t{time.den});
        if (wider <= INT_MAX) {
            scale = wider;
        }
    };
    for (unsigned at = 0; at < input.nb_streams; ++at) {
        const AVRational base = input.streams[at]->time_base;
        if (map[at] < 0 || int(at) == trim.counting || base.num <= 0 || base.den <= 0 ||
            input.streams[at]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
            continue;
        }
        const StreamPlan& plan = trim.plans[at];
        // As the edits count it: from the range's start, in the stream's own units.
        state(plan.shownStart - trim.StartOf(at, countingBase, base), base);
        // A sound that reaches the range's end ends with the pictures, in the counting units.
        if (!plan.IsEmpty() && plan.shownEnd < trim.spans[at].end) {
            state(plan.shownEnd - plan.shownStart, base);
        }
    }
    return int(scale);
}

/// The muxer's options for a copy whose counting stream, video or not, counts in `counting`, in a
/// movie whose time scale is `movieScale`.
/// Its time scale is every picture track's: only where each other one counts in the same units
/// is it given, for another's pictures could not keep their times in them (29.97 a second in
/// units of 1/25); else each track counts in its own.
AVDictionary* MuxerOptions(const AVFormatContext& output, AVRational counting, int movieScale,
                           bool isVideo)
{
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "movie_timescale", movieScale, 0);
    const bool isShared = std::all_of(
        output.streams, output.streams + output.nb_streams, [&](const AVStream* stream) {
            return stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
                   av_cmp_q(stream->time_base, counting) == 0;
        });
    if (isVideo && isShared) {
        av_dict_set_int(&options, "video_track_timescale", counting.den, 0);
    }
    av_dict_set(&options, "use_editlist", "1", 0);
    return options;
}

/// The input stream `index` as the host names its streams: stream 0 holds the picture and the
/// first sound that the server reads, and each further sound is a stream of its own. Empty for a
/// track that the host does not see.
std::string NameTrack(const AVFormatContext& input, int index)
{
    const AVStream& stream = *input.streams[index];
    auto& context = const_cast<AVFormatContext&>(input);
    if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        return index == av_find_best_stream(&context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                   ? "its picture"
                   : "";
    }
    const std::vector<int> sounds = ListSoundStreams(input);
    const auto at = std::find(sounds.begin(), sounds.end(), index);
    if (at == sounds.end()) {
        return "";
    }
    return at == sounds.begin() ? "its sound"
                                : "stream " + std::to_string(at - sounds.begin()) + "'s sound";
}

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
};

/// The copies tried in turn where one at the pictures' own times reads at another rate: one
/// re-timed onto the frames, where the pictures also jitter about them; and, where the range's
/// pictures are held for several frames, as after a slow start, those that hold pictures after
/// it: a few of a frame each, among the samples that a reader finds the rate from, state it. Each
/// try writes the copy again.
constexpr CopyWay kFurtherCopies[] = {
    {.retimes = true}, {.laterPictures = 2}, {.laterPictures = 6}};

/// Writes the movie into `temporary` as `way` says. `refusedTrack` names a track whose codec the
/// copy cannot hold; `description` tells how the server describes a copy that was written, and
/// is empty where none was. `isSoundRefused` is set where the plan was refused for its sound,
/// `cutFrames` to the frames that players cut from the end of a copy refused for them.
int WriteTrimmedAs(uint32_t startFrame, uint32_t frameCount, FrameRate rate,
                   const std::string& source, const std::string& temporary, CopyWay way,
                   std::string& refusedTrack, std::optional<RangeDescription>& description,
                   bool& isDrained, bool& isSoundRefused, int64_t& cutFrames)
{
    description.reset();
    isDrained = true;
    InputPtr input = OpenLocalInput(source);
    if (!input) {
        return TrimExit::kBadSource;
    }
    Trim trim;
    trim.retimesAlways = way.retimes;
    trim.laterPictures = way.laterPictures;
    trim.drainPackets = way.drainPackets;
    trim.snapsEveryPiece = way.snapsEveryPiece;
    const bool acrossSeams = way.acrossSeams;
    if (const int planned =
            PlanTrim(*input, source, startFrame, frameCount, rate, acrossSeams, trim);
        planned != TrimExit::kOk) {
        isSoundRefused = isSoundRefused || trim.isSoundPastItsFirstEdit;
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

/// Writes the movie into `temporary`, which the caller makes and removes. `isSoundRefused` is set
/// where some way of writing it was refused for the sound beside the pictures, `cutFrames` where
/// one was refused for the frames that players cut from its end.
int WriteTrimmed(uint32_t startFrame, uint32_t frameCount, FrameRate rate,
                 const std::string& source, const std::string& temporary, std::string& refusedTrack,
                 bool& isSoundRefused, int64_t& cutFrames)
{
    // A lenient reader may take a damaged compressed header for a movie, but the copy would then
    // keep nothing of what it says: no copy is made of something else.
    bool isHeaderDamaged = false;
    ReadMovieAtom(source, isHeaderDamaged);
    if (isHeaderDamaged) {
        return TrimExit::kBadHeader;
    }
    // Where no copy of one edit shows the range, as where it crosses the seam between two of the
    // source's edits, the copy follows the source's edits; that of one edit stays where it holds.
    // A copy at its pictures' own times that reads only near the host's rate, as a few frames
    // of pictures that jitter by a unit do, is written again at the rate's frames, which state
    // it exactly; where that copy is no better, the first is written again.
    std::optional<RangeDescription> description;
    bool isDrained = true;
    const auto write = [&](CopyWay way) {
        return WriteTrimmedAs(startFrame, frameCount, rate, source, temporary, way, refusedTrack,
                              description, isDrained, isSoundRefused, cutFrames);
    };
    int result = write({});
    // A copy that begins at an open GOP and ends soon after may lose its last pictures to the
    // decoder, which gives them out once it takes more: the copy holds a few later packets,
    // hidden by its edit, as many as a decoder's picture buffer may need.
    for (const uint32_t more : {2u, 4u, 8u, 16u}) {
        if (result != TrimExit::kBadSource || isDrained) {
            break;
        }
        result = write({.drainPackets = more});
    }
    if (result == TrimExit::kOk && description == RangeDescription::NearTheRate) {
        if (write({.retimes = true}) == TrimExit::kOk &&
            description == RangeDescription::AtTheRate) {
            return TrimExit::kOk;
        }
        return write({});
    }
    // A copy that was written but read at another rate, as one whose pictures are held for
    // several frames, or jitter besides, may be, is written otherwise.
    if (result == TrimExit::kBadSource && description == RangeDescription::Other) {
        for (const CopyWay way : kFurtherCopies) {
            if (write(way) == TrimExit::kOk && description == RangeDescription::AtTheRate) {
                return TrimExit::kOk;
            }
        }
    }
    if (result != TrimExit::kBadSource) {
        return result;
    }
    // Pieces before the last keep the source's lengths, so that later pictures keep their sound;
    // where the reader then counts other frames than the source's, as it may for pieces of a
    // frame and a half, each piece is snapped to its frames within half a frame.
    const auto writeAcrossSeams = [&](bool snapsEveryPiece) {
        int written = write({.acrossSeams = true, .snapsEveryPiece = snapsEveryPiece});
        for (const uint32_t more : {2u, 4u, 8u, 16u}) {
            if (written != TrimExit::kBadSource || isDrained) {
                break;
            }
            written = write(
                {.acrossSeams = true, .drainPackets = more, .snapsEveryPiece = snapsEveryPiece});
        }
        return written;
    };
    result = writeAcrossSeams(false);
    if (result == TrimExit::kBadSource && description == RangeDescription::Other) {
        result = writeAcrossSeams(true);
    }
    return result;
}

/// What RemoveTrimTemporary removes. Making the name and recording it happen under the lock, as
/// does removing it, so that no moment has a name that the other side does not know of; once the
/// host is gone no name is made any more. A server makes one trim.
std::mutex gTemporaryLock;
bool gIsEnding = false;
char gTemporary[PATH_MAX] = {}; ///< empty while no name is held

/// The file that a trim is written into, in the destination's folder: without a name where the
/// file system allows, so that nothing is left should the server die while writing it; else with
/// a temporary one, removed with the object or by RemoveTrimTemporary. Everything is written
/// through the descriptor, so that no opening makes the name again once it is removed.
struct WrittenFile
{
    int descriptor = -1;
    std::string name; ///< empty for a file without one

    /// False when neither kind of file can be made, or the host is gone.
    bool Create(const std::string& folder)
    {
        // As any new file would be: the mask applies to the mode given here.
        descriptor = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            return true;
        }
        std::string pattern = folder + "/" + TrimTemporaryPrefix(getpid()) + "XXXXXX";
        const std::lock_guard lock(gTemporaryLock);
        if (gIsEnding || pattern.size() >= sizeof gTemporary) {
            return false;
        }
        descriptor = mkostemp(pattern.data(), O_CLOEXEC);
        if (descriptor < 0) {
            return false;
        }
        std::memcpy(gTemporary, pattern.c_str(), pattern.size() + 1);
        name = std::move(pattern);
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(descriptor, 0666 & ~mask);
        return true;
    }
    ~WrittenFile()
    {
        if (!name.empty()) {
            const std::lock_guard lock(gTemporaryLock);
            // Unless RemoveTrimTemporary took it first.
            if (gTemporary[0] != '\0') {
                unlink(gTemporary);
                gTemporary[0] = '\0';
            }
        }
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
    std::string ProcPath() const { return "/proc/self/fd/" + std::to_string(descriptor); }
};

/// Gives the written file its name; a file that appeared meanwhile is never replaced.
int Publish(const WrittenFile& written, const std::string& destination)
{
    const int linked = written.name.empty() ? linkat(AT_FDCWD, written.ProcPath().c_str(), AT_FDCWD,
                                                     destination.c_str(), AT_SYMLINK_FOLLOW)
                                            : link(written.name.c_str(), destination.c_str());
    if (linked == 0) {
        return TrimExit::kOk;
    }
    return errno == EEXIST ? TrimExit::kDestinationTaken : TrimExit::kWriteFailed;
}

} // namespace

int TrimMovie(uint32_t startFrame, uint32_t frameCount, FrameRate rate, const std::string& source,
              const std::string& destination, std::string* refusedTrack,
              const std::function<void(int descriptor)>& madeFile)
{
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(destination, error)) ||
        std::filesystem::equivalent(source, destination, error)) {
        return TrimExit::kDestinationTaken;
    }
    const std::filesystem::path parent = std::filesystem::path(destination).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    WrittenFile written;
    if (!written.Create(folder)) {
        return TrimExit::kWriteFailed;
    }
    if (madeFile) {
        madeFile(written.descriptor);
    }
    std::string refused;
    bool isSoundRefused = false;
    int64_t cutFrames = 0;
    int result = WriteTrimmed(startFrame, frameCount, rate, source, written.ProcPath(), refused,
                              isSoundRefused, cutFrames);
    // No copy shows the range, and the reason is the sound's, not the pictures'.
    if (result == TrimExit::kBadSource && isSoundRefused) {
        refused = "no copy of the sound track, without re-encoding, plays its samples past its "
                  "first edit as the movie does, and frames " +
                  std::to_string(startFrame) + " to " +
                  std::to_string(uint64_t{startFrame} + frameCount - 1) + " reach past it";
    } else if (result == TrimExit::kBadSource && cutFrames > 0) {
        // As the host words a refusal of the range, with the cause.
        refused = "no copy of its samples, without re-encoding, shows frames " +
                  std::to_string(startFrame) + " to " +
                  std::to_string(uint64_t{startFrame} + frameCount - 1) +
                  " exactly as the movie does: players end reordered pictures a frame of the "
                  "stream's rate after the last begins, and would leave out the range's last " +
                  std::to_string(cutFrames) + (cutFrames == 1 ? " frame" : " frames");
    }
    if (refusedTrack) {
        *refusedTrack = std::move(refused);
    }
    if (result == TrimExit::kOk) {
        result =
            fsync(written.descriptor) == 0 ? Publish(written, destination) : TrimExit::kWriteFailed;
    }
    return result;
}

void RemoveTrimTemporary() noexcept
{
    const std::lock_guard lock(gTemporaryLock);
    gIsEnding = true;
    if (gTemporary[0] != '\0') {
        unlink(gTemporary);
        gTemporary[0] = '\0';
    }
}

} // namespace LobrinServer
