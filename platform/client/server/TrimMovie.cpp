#include "platform/client/server/TrimMovie.h"

#include "platform/client/Trim.h"
#include "platform/client/server/FrameReader.h"
#include "platform/client/server/LocalInput.h"
#include "platform/client/server/MovieDescription.h"
#include "platform/client/server/TrimDescriptions.h"
#include "platform/client/server/TrimEdits.h"
#include "platform/client/server/TrimPlan.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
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

struct PacketFreer
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketFreer>;

int CountingStream(AVFormatContext& input)
{
    const int video = av_find_best_stream(&input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    return video >= 0 ? video : av_find_best_stream(&input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
}

/// Timecode is not copied as samples: the muxer writes a new track from the first frame's.
bool IsCopied(const AVStream& stream, const AVOutputFormat& format)
{
    const AVCodecParameters& codec = *stream.codecpar;
    switch (codec.codec_type) {
    case AVMEDIA_TYPE_VIDEO:
    case AVMEDIA_TYPE_AUDIO:
        return true;
    case AVMEDIA_TYPE_SUBTITLE:
        return avformat_query_codec(&format, codec.codec_id, FF_COMPLIANCE_NORMAL) == 1;
    default:
        return false;
    }
}

/// A packet of uncompressed sound holds as many QuickTime samples as it has sample frames, so
/// cutting it at a frame copies whole samples still, and the new movie holds the span exactly.
bool IsCutToSamples(const AVStream& stream)
{
    const AVCodecParameters& codec = *stream.codecpar;
    const int bits = av_get_bits_per_sample(codec.codec_id);
    return codec.codec_type == AVMEDIA_TYPE_AUDIO && bits > 0 && bits % 8 == 0 &&
           codec.ch_layout.nb_channels > 0 && stream.time_base.num == 1 &&
           stream.time_base.den == codec.sample_rate;
}

/// How far before a span compressed sound keeps its packets, in the stream's time base: a
/// decoder gives a packet's samples as it does in the whole stream only once it has decoded those
/// before (AAC and AC-3 overlap with one packet, MP3 reaches back into a reservoir of several,
/// Opus asks for 80 ms, and the encoder's priming comes first). A second covers every decoder
/// that libavcodec has, as ffmpeg's own reader decodes that much before an edit.
int64_t SoundPreroll(const AVStream& stream)
{
    if (stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO || IsCutToSamples(stream)) {
        return 0;
    }
    constexpr AVRational kPreroll = {1, 1};
    return av_rescale_q(1, kPreroll, stream.time_base);
}

/// Leaves of a packet of uncompressed sound only the sample frames within `span`; false when
/// none is.
bool CutToSpan(AVPacket& packet, const AVStream& stream, TimeSpan span)
{
    if (packet.pts == AV_NOPTS_VALUE) {
        return false;
    }
    const AVCodecParameters& codec = *stream.codecpar;
    const int64_t frameSize =
        int64_t{av_get_bits_per_sample(codec.codec_id) / 8} * codec.ch_layout.nb_channels;
    const int64_t frames = packet.size / frameSize;
    const int64_t skipped = std::clamp<int64_t>(span.start - packet.pts, 0, frames);
    const int64_t kept = std::clamp<int64_t>(span.end - packet.pts, 0, frames) - skipped;
    if (kept <= 0) {
        return false;
    }
    packet.data += skipped * frameSize;
    packet.size = int(kept * frameSize);
    packet.pts += skipped;
    packet.dts = packet.pts;
    packet.duration = kept;
    return true;
}

/// Whether a key packet of H.264, its units prefixed by their lengths as a movie stores them,
/// holds pictures but no IDR picture, which alone makes the decoder forget the pictures before.
/// A stream stored otherwise counts as closed, as every other codec's key frames do.
bool IsOpenKey(const AVCodecParameters& codec, const AVPacket& packet)
{
    constexpr uint8_t kConfigurationVersion = 1;
    constexpr uint8_t kPicture = 1;
    constexpr uint8_t kIdrPicture = 5;
    if (codec.codec_id != AV_CODEC_ID_H264 || codec.extradata_size < 5 ||
        codec.extradata[0] != kConfigurationVersion) {
        return false;
    }
    const size_t lengthSize = (codec.extradata[4] & 3) + 1;
    bool hasPicture = false;
    for (size_t at = 0; at + lengthSize < size_t(packet.size);) {
        size_t length = 0;
        for (size_t byte = 0; byte < lengthSize; ++byte) {
            length = length << 8 | packet.data[at + byte];
        }
        at += lengthSize;
        if (length == 0 || length > size_t(packet.size) - at) {
            break;
        }
        const uint8_t type = packet.data[at] & 0x1F;
        if (type == kIdrPicture) {
            return false;
        }
        hasPicture |= type == kPicture;
        at += length;
    }
    return hasPicture;
}

/// What identifies a packet's bytes, to find it again in the copy.
uint64_t DigestOf(const AVPacket& packet)
{
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(packet.data), size_t(packet.size)));
}

/// Every packet's times, stream by stream in decode order, and the digests of the packets of
/// stream `digested`.
std::vector<std::vector<PacketTimes>> ReadPackets(AVFormatContext& input, int digested,
                                                  std::vector<uint64_t>& digests)
{
    std::vector<std::vector<PacketTimes>> streams(input.nb_streams);
    Packet packet(av_packet_alloc());
    while (av_read_frame(&input, packet.get()) >= 0) {
        if (packet->stream_index == digested) {
            digests.push_back(DigestOf(*packet));
        }
        const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        const bool isKey = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        const AVCodecParameters& codec = *input.streams[packet->stream_index]->codecpar;
        streams[size_t(packet->stream_index)].push_back(
            {.pts = pts,
             .dts = dts,
             .duration = packet->duration,
             .isKey = isKey,
             .isOpenKey = isKey && IsOpenKey(codec, *packet),
             .isShown = pts != AV_NOPTS_VALUE && (packet->flags & AV_PKT_FLAG_DISCARD) == 0,
             .isEmpty = packet->size == 0});
        av_packet_unref(packet.get());
    }
    return streams;
}

/// What the trim copies of each input stream; an empty plan for one that it leaves out.
struct Trim
{
    int counting = -1;
    TimeSpan span;          ///< in the counting stream's time base
    int64_t firstShown = 0; ///< when the source's first frame begins, in the same
    std::vector<StreamPlan> plans;
    std::vector<int64_t> firstDts; ///< of each stream's first copied packet
    /// Of each stream: whether its packets are cut to the span, and the span in its time base.
    std::vector<bool> cutsPackets;
    std::vector<TimeSpan> spans;
    /// Whether the counting stream's first copied picture, shown from before the span, is moved
    /// to its start: readers that drop a picture begun before an edit then show it all the same.
    bool liftsFirst = false;
    /// The counting stream's packet, decoded out of order, whose picture is shown from before the
    /// span and is shown from its start instead, as liftsFirst does with its time of decoding
    /// left as it was; the packet count for none.
    size_t liftedShown = SIZE_MAX;
    /// Where the counting stream's pictures stand alone, each frame of the span as its own copy
    /// of the picture shown then; else empty.
    FrameSamples frames;
    FrameRate rate; ///< the host's, when frames count at it; else zero
    /// Units by which the counting stream's pictures jitter about the frames of `rate`.
    int64_t jitter = 0;
    /// Whether the counting stream's last picture is shown past the end of every packet: a
    /// packet's duration is that of its decoding, and a picture decoded out of order may be
    /// shown for longer, such as one held for several frames. Readers end an edit where the
    /// packets end, so the last packet in decode order, whose duration alone is written, then
    /// lasts to the span's end.
    bool isHeldPast = false;
    /// The pictures of the counting stream that the new movie is to show, in display order: when,
    /// in its time base from the span's start, and the digest of the packet's bytes.
    std::vector<std::pair<int64_t, uint64_t>> shownPictures;
};

/// Whether the span's end lies past the end of every copied picture shown in it.
bool IsHeldPast(const std::vector<PacketTimes>& packets, const StreamPlan& plan, TimeSpan span)
{
    int64_t end = std::numeric_limits<int64_t>::min();
    for (size_t at = plan.firstPacket; at < plan.endPacket; ++at) {
        const PacketTimes& packet = packets[at];
        if (packet.isShown && packet.pts < span.end && packet.duration > 0 &&
            packet.pts <= std::numeric_limits<int64_t>::max() - packet.duration) {
            end = std::max(end, packet.pts + packet.duration);
        }
    }
    return end > std::numeric_limits<int64_t>::min() && end < span.end;
}

/// The copied picture decoded out of order that is shown at the span's start though it began
/// before: shown at the start instead, it is decoded as before. SIZE_MAX for none.
size_t FindLiftableShown(const std::vector<PacketTimes>& packets, const StreamPlan& plan,
                         TimeSpan span)
{
    size_t found = SIZE_MAX;
    for (size_t at = plan.firstPacket; at < plan.endPacket; ++at) {
        const PacketTimes& packet = packets[at];
        if (packet.isShown && packet.pts <= span.start &&
            (found == SIZE_MAX || packet.pts > packets[found].pts)) {
            found = at;
        }
    }
    const bool isBefore = found != SIZE_MAX && packets[found].pts < span.start &&
                          packets[found].dts < packets[found].pts;
    // No picture outside the copy may be shown between.
    return isBefore && std::none_of(packets.begin(), packets.end(),
                                    [&](const PacketTimes& packet) {
                                        return packet.isShown && packet.pts > packets[found].pts &&
                                               packet.pts <= span.start;
                                    })
               ? found
               : SIZE_MAX;
}

/// What the copy must show of the counting stream: each frame of a spread span, or else every
/// picture that begins in the span and the one lifted to its start.
std::vector<std::pair<int64_t, uint64_t>> PlanShownPictures(const std::vector<PacketTimes>& packets,
                                                            const std::vector<uint64_t>& digests,
                                                            const Trim& trim,
                                                            const StreamPlan& plan, TimeSpan span)
{
    std::vector<std::pair<int64_t, uint64_t>> pictures;
    const FrameSamples& frames = trim.frames;
    for (size_t frame = 0; frame < frames.starts.size(); ++frame) {
        pictures.emplace_back(frames.starts[frame] - span.start, digests[frames.packets[frame]]);
    }
    if (!pictures.empty()) {
        return pictures;
    }
    if (trim.liftsFirst) {
        pictures.emplace_back(0, digests[plan.firstPacket]);
    }
    if (trim.liftedShown != SIZE_MAX) {
        pictures.emplace_back(0, digests[trim.liftedShown]);
    }
    for (size_t at = 0; at < packets.size(); ++at) {
        if (packets[at].isShown && packets[at].pts >= span.start && packets[at].pts < span.end) {
            pictures.emplace_back(packets[at].pts - span.start, digests[at]);
        }
    }
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

/// Whether the first picture to copy is the one shown at the span's start, though it began
/// before, and can begin at the start instead: decoded before the next one anyway, it leaves
/// the order of decoding as it was.
bool CanLiftFirst(const std::vector<PacketTimes>& packets, const StreamPlan& plan, TimeSpan span)
{
    if (plan.IsEmpty()) {
        return false;
    }
    const PacketTimes& first = packets[plan.firstPacket];
    const bool isShownAtStart =
        first.isShown && first.pts < span.start &&
        std::none_of(packets.begin(), packets.end(), [&](const PacketTimes& packet) {
            return packet.isShown && packet.pts > first.pts && packet.pts <= span.start;
        });
    return isShownAtStart && first.dts == first.pts &&
           (plan.firstPacket + 1 == plan.endPacket ||
            packets[plan.firstPacket + 1].dts > span.start);
}

/// Whether the picture shown at `time` began before it.
bool BeginsBefore(const std::vector<PacketTimes>& packets, int64_t time)
{
    return std::none_of(packets.begin(), packets.end(), [&](const PacketTimes& packet) {
        return packet.isShown && packet.pts == time;
    });
}

/// Where frames count the pictures, whether the span's pictures are its frames at the host's rate,
/// or the source's where the host gives none: any other copy would be described as more frames
/// than it was asked for, or at another rate. A source without a rate is taken as it is.
bool HoldsOneFrameEach(const AVFormatContext& input, const AVStream& stream,
                       const std::vector<PacketTimes>& packets, FrameRate rate, uint32_t count,
                       TimeSpan span)
{
    if (rate.timeScale == 0 || rate.sampleDuration == 0) {
        const AVRational own = ChooseFrameRate(input, stream);
        if (own.num <= 0 || own.den <= 0) {
            return true;
        }
        rate = {uint32_t(own.num), uint32_t(own.den)};
    }
    return ShowsOnePictureAFrame(packets, {stream.time_base.num, stream.time_base.den}, rate, span,
                                 count);
}

/// Whether the movie server counts the range's frames in the movie: a range that it counts but
/// that the plan cannot find is refused as one that no copy shows, not as one that the movie lacks.
bool IsWithinTheMovie(const std::string& source, uint32_t startFrame, uint32_t frameCount)
{
    LobrinProtocol::MovieFacts facts;
    const std::unique_ptr<FrameReader> reader = FrameReader::Open(source, {}, facts);
    return frameCount > 0 && reader && facts.hasVideo &&
           uint64_t{startFrame} + frameCount <= uint64_t(std::max<int64_t>(facts.frameCount, 0));
}

int PlanTrim(AVFormatContext& input, const std::string& source, uint32_t startFrame,
             uint32_t frameCount, FrameRate rate, Trim& trim)
{
    trim.counting = CountingStream(input);
    if (trim.counting < 0) {
        return TrimExit::kBadSource;
    }
    std::vector<uint64_t> digests;
    const std::vector<std::vector<PacketTimes>> packets =
        ReadPackets(input, trim.counting, digests);
    if (!HasDistinctTimes(packets[size_t(trim.counting)])) {
        return TrimExit::kBadSource;
    }
    const AVStream& countingStream = *input.streams[trim.counting];
    // Frames of video count at the host's rate, as the host asks for them and both roads read
    // them: a picture held for several frames is several frames.
    const bool isTimed = countingStream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                         rate.timeScale > 0 && CountsFramesAtRate(input, countingStream, source);
    const std::vector<PacketTimes>& counted = packets[size_t(trim.counting)];
    // As the movie server shows it: a last picture decoded out of order is held to the track's end.
    const bool isReordered =
        std::any_of(counted.begin(), counted.end(),
                    [](const PacketTimes& packet) { return packet.pts != packet.dts; });
    const int64_t heldUntil = HeldPictureEnd(countingStream, isReordered);
    const std::optional<TimeSpan> span =
        isTimed
            ? FindTimedSpan(counted, {countingStream.time_base.num, countingStream.time_base.den},
                            rate, startFrame, frameCount,
                            heldUntil != AV_NOPTS_VALUE ? heldUntil : INT64_MIN)
            : FindFrameSpan(counted, startFrame, frameCount);
    if (!span) {
        return IsWithinTheMovie(source, startFrame, frameCount) ? TrimExit::kBadSource
                                                                : TrimExit::kOutOfRange;
    }
    trim.span = *span;
    if (!isTimed && countingStream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
        !HoldsOneFrameEach(input, countingStream, packets[size_t(trim.counting)], rate, frameCount,
                           *span)) {
        return TrimExit::kBadSource;
    }
    trim.firstShown = FindFrameSpan(packets[size_t(trim.counting)], 0, 1).value_or(*span).start;
    const AVRational countingBase = input.streams[trim.counting]->time_base;
    for (unsigned at = 0; at < input.nb_streams; ++at) {
        const AVStream& stream = *input.streams[at];
        const TimeSpan own = {av_rescale_q(span->start, countingBase, stream.time_base),
                              av_rescale_q(span->end, countingBase, stream.time_base)};
        StreamPlan plan;
        if (IsCopied(stream, *av_guess_format("mov", nullptr, nullptr))) {
            plan = stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO
                       ? PlanPictures(packets[at], own)
                       : PlanSamples(packets[at], own, SoundPreroll(stream));
        }
        if (int(at) == trim.counting) {
            if (plan.IsEmpty()) {
                return TrimExit::kBadSource;
            }
            plan.shownStart = own.start;
            plan.shownEnd = own.end;
            if (isTimed) {
                trim.rate = rate;
                trim.jitter =
                    JitterOf(packets[at], {stream.time_base.num, stream.time_base.den}, rate);
                trim.frames =
                    SpreadOverFrames(packets[at], {stream.time_base.num, stream.time_base.den},
                                     rate, startFrame, frameCount, own);
                trim.liftsFirst =
                    trim.frames.packets.empty() && CanLiftFirst(packets[at], plan, own);
                // An edit that begins within a picture hides it from readers that drop a
                // picture begun before the edit, such as the movie client's: it is refused.
                if (trim.frames.packets.empty() && !trim.liftsFirst) {
                    trim.liftedShown = FindLiftableShown(packets[at], plan, own);
                }
                if (trim.frames.packets.empty() && !trim.liftsFirst &&
                    trim.liftedShown == SIZE_MAX && BeginsBefore(packets[at], own.start)) {
                    return TrimExit::kBadSource;
                }
            }
            // Pictures counted one by one end where the next begins, as held ones do.
            if (trim.frames.packets.empty()) {
                trim.isHeldPast = IsHeldPast(packets[at], plan, own);
            }
        }
        if (int(at) == trim.counting) {
            trim.shownPictures = PlanShownPictures(packets[at], digests, trim, plan, own);
        }
        const bool cuts = IsCutToSamples(stream);
        int64_t firstDts = plan.IsEmpty() ? 0 : packets[at][plan.firstPacket].dts;
        if (cuts ||
            (int(at) == trim.counting && (trim.liftsFirst || !trim.frames.packets.empty()))) {
            firstDts = std::max(firstDts, own.start);
        }
        trim.firstDts.push_back(firstDts);
        trim.cutsPackets.push_back(cuts);
        trim.spans.push_back(own);
        trim.plans.push_back(plan);
    }
    return TrimExit::kOk;
}

/// The source's timecode moved on to the first kept frame, `shownAfter` units of the video's time
/// base after the first shown one, and counted at the rate that a player shows; empty when it has
/// none.
std::string FirstTimecode(const AVFormatContext& input, int video, int64_t shownAfter)
{
    const AVStream& stream = *input.streams[video];
    const char* text = FindTag(input, video, "timecode");
    // A still shows no frames at a rate, but its timecode counts at the stream's own.
    AVRational rate = ChooseFrameRate(input, stream);
    if (rate.num <= 0 || rate.den <= 0) {
        rate = stream.r_frame_rate;
    }
    AVTimecode timecode;
    char made[AV_TIMECODE_STR_SIZE] = {};
    if (!text || rate.num <= 0 || rate.den <= 0 ||
        av_timecode_init_from_string(&timecode, rate, text, nullptr) < 0) {
        return {};
    }
    const int64_t frames =
        av_rescale_q_rnd(shownAfter, stream.time_base, av_inv_q(rate), AV_ROUND_NEAR_INF);
    return av_timecode_make_string(&timecode, made, int(std::clamp<int64_t>(frames, 0, INT_MAX)));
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
        // The stored tag stays when the muxer knows it for the codec; else the muxer chooses.
        const AVCodecTag* const* tags = output.oformat->codec_tag;
        to->codecpar->codec_tag =
            tags && av_codec_get_id(tags, from.codecpar->codec_tag) == from.codecpar->codec_id
                ? from.codecpar->codec_tag
                : 0;
        // The muxer writes its 'pasp' from both, and the demuxer reads the track's into the stream
        // alone. It matters where the source's own descriptions cannot be put back.
        to->sample_aspect_ratio = to->codecpar->sample_aspect_ratio = PixelAspectOf(from);
        to->time_base = from.time_base;
        // The muxer's timecode track counts in this rate: the host's, where frames count at it.
        const bool isCounting = int(at) == trim.counting && trim.rate.timeScale > 0;
        AVRational hostRate = {};
        av_reduce(&hostRate.num, &hostRate.den, trim.rate.timeScale, trim.rate.sampleDuration,
                  INT_MAX);
        to->avg_frame_rate = isCounting ? hostRate : from.avg_frame_rate;
        to->r_frame_rate = isCounting ? to->avg_frame_rate : from.r_frame_rate;
        map[at] = to->index;
    }
    return map;
}

/// Writes the counting stream's packet once for each frame that shows it, each lasting until the
/// next frame begins, moved so that the span begins at 0.
bool CopyAsFrames(const AVPacket& packet, size_t index, AVFormatContext& output, int to,
                  AVRational base, const Trim& trim)
{
    const FrameSamples& frames = trim.frames;
    for (size_t frame = 0; frame < frames.packets.size(); ++frame) {
        if (frames.packets[frame] != index) {
            continue;
        }
        const int64_t end =
            frame + 1 < frames.starts.size() ? frames.starts[frame + 1] : trim.span.end;
        Packet copy(av_packet_clone(&packet));
        if (!copy) {
            return false;
        }
        copy->pts = frames.starts[frame] - trim.span.start;
        copy->dts = copy->pts;
        copy->duration = end - frames.starts[frame];
        copy->stream_index = to;
        av_packet_rescale_ts(copy.get(), base, output.streams[to]->time_base);
        copy->pos = -1;
        copy->flags &= ~AV_PKT_FLAG_DISCARD;
        if (av_write_frame(&output, copy.get()) < 0) {
            return false;
        }
    }
    return true;
}

/// Copies the planned packets, each moved so that the span begins at 0.
bool CopyPackets(AVFormatContext& input, AVFormatContext& output, const std::vector<int>& map,
                 const Trim& trim)
{
    const AVRational countingBase = input.streams[trim.counting]->time_base;
    std::vector<size_t> decodeIndex(input.nb_streams, 0);
    Packet packet(av_packet_alloc());
    while (av_read_frame(&input, packet.get()) >= 0) {
        const auto from = size_t(packet->stream_index);
        const StreamPlan& plan = trim.plans[from];
        const size_t index = decodeIndex[from]++;
        const bool isKept =
            map[from] >= 0 && index >= plan.firstPacket && index < plan.endPacket &&
            (!trim.cutsPackets[from] || CutToSpan(*packet, *input.streams[from], trim.spans[from]));
        if (isKept && trim.liftsFirst && int(from) == trim.counting && index == plan.firstPacket &&
            packet->pts != AV_NOPTS_VALUE) {
            packet->duration =
                std::max<int64_t>(packet->duration - (trim.span.start - packet->pts), 1);
            packet->pts = trim.span.start;
            packet->dts = trim.span.start;
        }
        if (isKept && int(from) == trim.counting && index == trim.liftedShown) {
            packet->pts = trim.span.start;
        }
        if (isKept && int(from) == trim.counting && !trim.frames.packets.empty()) {
            if (!CopyAsFrames(*packet, index, output, map[from], input.streams[from]->time_base,
                              trim)) {
                return false;
            }
        } else if (isKept) {
            if (int(from) == trim.counting && index + 1 == plan.endPacket && trim.isHeldPast &&
                packet->pts != AV_NOPTS_VALUE && packet->pts < plan.shownEnd) {
                packet->duration = std::max(packet->duration, plan.shownEnd - packet->pts);
            }
            const AVRational base = input.streams[from]->time_base;
            const int64_t shift = av_rescale_q(trim.span.start, countingBase, base);
            if (packet->pts != AV_NOPTS_VALUE) {
                packet->pts -= shift;
            }
            if (packet->dts != AV_NOPTS_VALUE) {
                packet->dts -= shift;
            }
            packet->stream_index = map[from];
            av_packet_rescale_ts(packet.get(), base, output.streams[map[from]]->time_base);
            packet->pos = -1;
            packet->flags &= ~AV_PKT_FLAG_DISCARD;
            // A reader of the edits starts at the last key frame before the range; from an open
            // one it could miss the pictures that the range refers to, so only the first is one.
            if (index != plan.firstPacket && (packet->flags & AV_PKT_FLAG_KEY) != 0 &&
                IsOpenKey(*input.streams[from]->codecpar, *packet)) {
                packet->flags &= ~AV_PKT_FLAG_KEY;
            }
            if (av_write_frame(&output, packet.get()) < 0) {
                return false;
            }
        }
        av_packet_unref(packet.get());
    }
    return true;
}

/// What each output track shows: the span, at the times that CopyPackets gave its packets.
std::vector<TrackEdit> MakeEdits(const AVFormatContext& input, const AVFormatContext& output,
                                 const std::vector<int>& map, const Trim& trim, AVRational movie)
{
    const AVRational countingBase = input.streams[trim.counting]->time_base;
    std::vector<TrackEdit> edits(output.nb_streams);
    for (unsigned at = 0; at < input.nb_streams; ++at) {
        if (map[at] < 0) {
            continue;
        }
        const AVRational base = input.streams[at]->time_base;
        const AVRational outputBase = output.streams[map[at]]->time_base;
        const int64_t shift = av_rescale_q(trim.span.start, countingBase, base);
        const auto moved = [&](int64_t time) {
            return av_rescale_q(time - shift, base, outputBase);
        };
        const StreamPlan& plan = trim.plans[at];
        const int64_t shownStart = moved(plan.shownStart);
        edits[size_t(map[at])] = {
            .gap = av_rescale_q(std::max<int64_t>(shownStart, 0), outputBase, movie),
            .duration = av_rescale_q(moved(plan.shownEnd) - shownStart, outputBase, movie),
            .mediaTime = shownStart - moved(trim.firstDts[at]),
            .mediaScale = uint32_t(outputBase.den)};
    }
    return edits;
}

/// Whether a reader of the written movie's edits shows the pictures of the counting stream, `to`
/// in the new movie, that the plan asks for: as many, as far apart, each with its bytes. Readers
/// keep their own ways with edits that begin after a key frame (a demuxer that parses MPEG video
/// shows the hidden key frame all the same) and with samples whose bytes are not one picture (it
/// cuts them into pictures): a copy that one of them shows otherwise is no trim of the range.
bool ShowsThePlannedPictures(const std::string& written, int to, AVRational base, const Trim& trim)
{
    const InputPtr input = OpenLocalInput(written);
    if (!input || to < 0 || unsigned(to) >= input->nb_streams) {
        return false;
    }
    const AVRational writtenBase = input->streams[to]->time_base;
    std::vector<std::pair<int64_t, uint64_t>> shown;
    Packet packet(av_packet_alloc());
    while (packet && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == to && packet->pts != AV_NOPTS_VALUE &&
            (packet->flags & AV_PKT_FLAG_DISCARD) == 0) {
            shown.emplace_back(packet->pts, DigestOf(*packet));
        }
        av_packet_unref(packet.get());
    }
    std::sort(shown.begin(), shown.end());
    const auto& planned = trim.shownPictures;
    if (shown.size() != planned.size()) {
        return false;
    }
    for (size_t at = 0; at < shown.size(); ++at) {
        const int64_t after = av_rescale_q(planned[at].first, base, writtenBase) -
                              av_rescale_q(planned[0].first, base, writtenBase);
        if (shown[at].first - shown[0].first != after || shown[at].second != planned[at].second) {
            return false;
        }
    }
    return true;
}

/// Whether the movie server describes the written movie as `count` frames at `rate`, as the
/// trim asks: the copy's own times (its first decode step, its last picture's end) choose the rate
/// that readers count in, and a source of odd times may leave a copy that they count otherwise.
/// A copy of a few frames may be too short to show how its time scale, of `timeScale` units a
/// second, rounds the rate: another rate that puts its frames within a unit of `rate`'s, and so
/// of its pictures, describes it as well. A copy whose video the server does not read is not
/// judged here.
bool DescribesTheRange(const std::string& written, AVRational rate, uint32_t count, int timeScale,
                       int64_t jitter)
{
    LobrinProtocol::MovieFacts facts;
    const std::unique_ptr<FrameReader> reader = FrameReader::Open(written, {}, facts);
    if (!reader || !facts.hasVideo || facts.videoRefused) {
        return true;
    }
    // The two frame durations in units differ by |apart| / (num * facts num); over the copy's
    // frames that may add up to two units, and to as far as the pictures jitter at each frame,
    // as a few of them cannot tell the rate more closely.
    const __int128 unitsApart = 2 + 2 * __int128{jitter} * (count - 1);
    const __int128 apart = __int128{timeScale} * (__int128{facts.rateDenominator} * rate.num -
                                                  __int128{rate.den} * facts.rateNumerator);
    const bool isAtRate =
        count < 2 || rate.num <= 0 || rate.den <= 0 ||
        (facts.rateNumerator > 0 && facts.rateDenominator > 0 &&
         (apart < 0 ? -apart : apart) * (count - 1) <= unitsApart * rate.num * facts.rateNumerator);
    return facts.frameCount == int64_t{count} && isAtRate;
}

AVDictionary* MuxerOptions(AVRational counting, bool isVideo)
{
    AVDictionary* options = nullptr;
    // The edits count in the frames' own units, so that they hold the range exactly.
    av_dict_set_int(&options, "movie_timescale", counting.den, 0);
    if (isVideo) {
        av_dict_set_int(&options, "video_track_timescale", counting.den, 0);
    }
    av_dict_set(&options, "use_editlist", "1", 0);
    return options;
}

/// Writes the movie into `temporary`, which the caller makes and removes.
int WriteTrimmed(uint32_t startFrame, uint32_t frameCount, FrameRate rate,
                 const std::string& source, const std::string& temporary)
{
    InputPtr input = OpenLocalInput(source);
    if (!input) {
        return TrimExit::kBadSource;
    }
    Trim trim;
    if (const int planned = PlanTrim(*input, source, startFrame, frameCount, rate, trim);
        planned != TrimExit::kOk) {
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
    const std::string timecode =
        isVideo ? FirstTimecode(*input, trim.counting, trim.span.start - trim.firstShown) : "";
    if (!timecode.empty()) {
        av_dict_set(&output->streams[map[size_t(trim.counting)]]->metadata, "timecode",
                    timecode.c_str(), 0);
    }
    AVDictionary* options = MuxerOptions(counting.time_base, isVideo);
    const bool opened =
        avio_open(&output->pb, ("file:" + temporary).c_str(), AVIO_FLAG_WRITE) >= 0 &&
        avformat_write_header(output.get(), &options) >= 0;
    av_dict_free(&options);
    const AVRational movie = {1, counting.time_base.den};
    if (!opened || !CopyPackets(*input, *output, map, trim) || av_write_trailer(output.get()) < 0 ||
        avio_closep(&output->pb) < 0) {
        return TrimExit::kWriteFailed;
    }
    const std::vector<TrackEdit> edits = MakeEdits(*input, *output, map, trim, movie);
    const TrackEdit& countingEdit = edits[size_t(map[size_t(trim.counting)])];
    const SourceDescriptions descriptions = ReadSourceDescriptions(source, uint32_t(counting.id));
    std::vector<TrackHeader> tracks(edits.size());
    for (unsigned at = 0; at < input->nb_streams; ++at) {
        if (map[at] >= 0) {
            const auto found = descriptions.byTrack.find(uint32_t(input->streams[at]->id));
            tracks[size_t(map[at])] = {
                .edit = edits[size_t(map[at])],
                .sampleDescription = found != descriptions.byTrack.end() ? found->second : ""};
        }
    }
    // The source's timecode description counts the new start in its own way.
    const std::optional<uint32_t> timecodeSample =
        TimecodeSampleOf(descriptions.timecode, timecode);
    const TrackHeader timecodeTrack = {.edit = {.duration = countingEdit.duration, .mediaScale = 1},
                                       .sampleDescription =
                                           timecodeSample ? descriptions.timecode : ""};
    if (!RewriteTracks(temporary, uint32_t(movie.den), tracks, timecodeTrack) ||
        (timecodeSample && !WriteTimecodeSample(temporary, *timecodeSample))) {
        return TrimExit::kWriteFailed;
    }
    if (!ShowsThePlannedPictures(temporary, map[size_t(trim.counting)], counting.time_base, trim)) {
        return TrimExit::kBadSource;
    }
    const AVRational expected = rate.timeScale > 0 && rate.sampleDuration > 0
                                    ? AVRational{int(rate.timeScale), int(rate.sampleDuration)}
                                    : ChooseFrameRate(*input, counting);
    return !isVideo || DescribesTheRange(temporary, expected, frameCount, counting.time_base.den,
                                         trim.jitter)
               ? TrimExit::kOk
               : TrimExit::kBadSource;
}

/// A file without a name in the destination's folder: should the server die while writing it,
/// nothing is left behind. Null where the file system cannot make one.
struct UnnamedFile
{
    int descriptor = -1;
    ~UnnamedFile()
    {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
    std::string ProcPath() const { return "/proc/self/fd/" + std::to_string(descriptor); }
};

/// The name of the named temporary, for RemoveTrimTemporary: written whole before it is marked as
/// held, so that no half-written name is read. A server makes one trim.
std::atomic<bool> gTemporaryIsHeld = false;
char gTemporary[PATH_MAX];

/// A named temporary file, for file systems without unnamed ones; removed with the object.
struct NamedTemporary
{
    std::string path;
    void Hold()
    {
        if (path.size() < sizeof gTemporary) {
            std::memcpy(gTemporary, path.c_str(), path.size() + 1);
            gTemporaryIsHeld = true;
        }
    }
    ~NamedTemporary()
    {
        if (!path.empty()) {
            gTemporaryIsHeld = false;
            unlink(path.c_str());
        }
    }
};

bool SyncToDisk(const std::string& path)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = descriptor >= 0 && fsync(descriptor) == 0;
    if (descriptor >= 0) {
        close(descriptor);
    }
    return synced;
}

/// Gives the written file its name; a file that appeared meanwhile is never replaced.
int Publish(const std::string& written, const std::string& destination, bool isUnnamed)
{
    const int linked = isUnnamed ? linkat(AT_FDCWD, written.c_str(), AT_FDCWD, destination.c_str(),
                                          AT_SYMLINK_FOLLOW)
                                 : link(written.c_str(), destination.c_str());
    if (linked == 0) {
        return TrimExit::kOk;
    }
    return errno == EEXIST ? TrimExit::kDestinationTaken : TrimExit::kWriteFailed;
}

} // namespace

int TrimMovie(uint32_t startFrame, uint32_t frameCount, FrameRate rate, const std::string& source,
              const std::string& destination)
{
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(destination, error)) ||
        std::filesystem::equivalent(source, destination, error)) {
        return TrimExit::kDestinationTaken;
    }
    const std::filesystem::path parent = std::filesystem::path(destination).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    // As any new file would be: the mask applies to the mode given here.
    UnnamedFile unnamed{open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)};
    NamedTemporary named;
    std::string written;
    if (unnamed.descriptor >= 0) {
        written = unnamed.ProcPath();
    } else {
        named.path = folder + "/.trim-XXXXXX";
        const int descriptor = mkstemp(named.path.data());
        if (descriptor < 0) {
            named.path.clear();
            return TrimExit::kWriteFailed;
        }
        named.Hold();
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(descriptor, 0666 & ~mask);
        close(descriptor);
        written = named.path;
    }
    int result = WriteTrimmed(startFrame, frameCount, rate, source, written);
    if (result == TrimExit::kOk) {
        result = SyncToDisk(written) ? Publish(written, destination, unnamed.descriptor >= 0)
                                     : TrimExit::kWriteFailed;
    }
    return result;
}

void RemoveTrimTemporary() noexcept
{
    if (gTemporaryIsHeld.exchange(false)) {
        unlink(gTemporary);
    }
}

} // namespace LobrinServer
