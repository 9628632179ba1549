// The trim's plan: the source's packets read once, and what the copy holds and shows of each
// stream beside the counting one, whose own plan follows its edits or lies within one.
#include "platform/client/Trim.h"
#include "platform/client/server/MovieAtoms.h"
#include "platform/client/server/MovieDescription.h"
#include "platform/client/server/ShownStreams.h"
#include "platform/client/server/SoundPriming.h"
#include "platform/client/server/TrimMovieInternal.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace LobrinServer {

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

uint64_t DigestOf(const AVPacket& packet)
{
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(packet.data), size_t(packet.size)));
}

namespace {

int CountingStream(AVFormatContext& input)
{
    const int video = FindShownStream(input, AVMEDIA_TYPE_VIDEO);
    return video >= 0 ? video : FindShownStream(input, AVMEDIA_TYPE_AUDIO);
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

/// Every packet's times, stream by stream in decode order, the digests of the packets of stream
/// `digested`, and whether any of those is a picture that carries alpha by its own header.
std::vector<std::vector<PacketTimes>> ReadPackets(AVFormatContext& input, int digested,
                                                  std::vector<uint64_t>& digests,
                                                  std::vector<int64_t>& positions,
                                                  bool& picturesCarryAlpha)
{
    std::vector<std::vector<PacketTimes>> streams(input.nb_streams);
    SkippedSamples skipped(input);
    Packet packet(av_packet_alloc());
    while (av_read_frame(&input, packet.get()) >= 0) {
        skipped.Drop(*packet);
        if (packet->stream_index == digested) {
            digests.push_back(DigestOf(*packet));
            positions.push_back(packet->pos);
            picturesCarryAlpha =
                picturesCarryAlpha ||
                PictureCarriesAlpha(input.streams[digested]->codecpar->codec_id,
                                    {packet->data, size_t(std::max(packet->size, 0))});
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

} // namespace

StreamPlan PlanCopied(const AVStream& stream, const std::vector<PacketTimes>& packets, TimeSpan own)
{
    if (!IsCopied(stream, *av_guess_format("mov", nullptr, nullptr))) {
        return {};
    }
    return stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO
               ? PlanPictures(packets, own)
               : PlanSamples(packets, own, SoundPreroll(stream));
}

std::vector<int64_t> StatedDurations(const std::vector<PacketTimes>& packets,
                                     const StreamPlan& plan, bool hasStated)
{
    std::vector<int64_t> durations;
    if (hasStated && !plan.IsEmpty()) {
        for (size_t packet = plan.firstPacket; packet < plan.endPacket; ++packet) {
            durations.push_back(packets[packet].duration);
        }
    }
    return durations;
}

void AddPlan(const StreamPlan& plan, int64_t firstDts, std::vector<int64_t> soundTimes, bool cuts,
             TimeSpan own, Trim& trim, std::vector<int64_t> durations)
{
    trim.soundDurations.push_back(std::move(durations));
    trim.soundTimes.push_back(std::move(soundTimes));
    trim.firstDts.push_back(firstDts);
    trim.cutsPackets.push_back(cuts);
    trim.spans.push_back(own);
    trim.plans.push_back(plan);
}

namespace {

/// Whether the demuxer's times of the sound of `stream` up to `end`, in its time base, are the
/// movie's: up to where the second of its edits that show media begins.
bool AreSoundTimesExact(const std::string& source, const AVStream& stream, int64_t end)
{
    if (stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO || stream.id <= 0) {
        return true;
    }
    const std::optional<EditedTrack> track = ReadEditedTrack(source, uint32_t(stream.id));
    if (!track || track->movieScale == 0 || track->movieScale > uint32_t(INT_MAX)) {
        return true;
    }
    uint64_t before = 0;
    bool isMediaBefore = false;
    for (const QT::Edit& edit : track->edits) {
        if (edit.mediaTime >= 0 && edit.duration > 0) {
            if (isMediaBefore) {
                return before <= uint64_t(INT64_MAX) &&
                       end <= av_rescale_q(int64_t(before), {1, int(track->movieScale)},
                                           stream.time_base);
            }
            isMediaBefore = true;
        }
        before += edit.duration;
    }
    return true;
}

/// Where the first edit of `stream` that shows media begins and ends, in its time base, as the
/// demuxer times the packets: after the empty edits before it. The last edit ends nowhere, as the
/// media's end or the pictures' end the sound. Nothing where none is known.
std::optional<TimeSpan> FindFirstEdit(const std::string& source, const AVStream& stream)
{
    if (stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO || stream.id <= 0) {
        return std::nullopt;
    }
    const std::optional<EditedTrack> track = ReadEditedTrack(source, uint32_t(stream.id));
    if (!track || track->movieScale == 0 || track->movieScale > uint32_t(INT_MAX)) {
        return std::nullopt;
    }
    const AVRational movie = {1, int(track->movieScale)};
    uint64_t before = 0;
    for (const QT::Edit& edit : track->edits) {
        if (edit.duration > uint64_t(INT64_MAX) - before) {
            return std::nullopt;
        }
        if (edit.mediaTime >= 0 && edit.duration > 0) {
            const bool isLast = &edit == &track->edits.back();
            return TimeSpan{
                av_rescale_q(int64_t(before), movie, stream.time_base),
                isLast ? INT64_MAX
                       : av_rescale_q(int64_t(before + edit.duration), movie, stream.time_base)};
        }
        before += edit.duration;
    }
    return std::nullopt;
}

} // namespace

bool PlanAlongside(const std::string& source, const AVStream& stream,
                   const std::vector<PacketTimes>& packets, TimeSpan own, bool hasStatedDurations,
                   Trim& trim)
{
    const bool isExact = AreSoundTimesExact(source, stream, own.end);
    if (const std::optional<TimeSpan> edit = FindFirstEdit(source, stream);
        edit && isExact && IsCutToSamples(stream)) {
        // The demuxer hands out whole packets of the first edit, timed from their own start: the
        // samples of the one that it begins inside before it, and of the one that it ends inside
        // after it, too. The sound is cut to the edit, where the range holds no other.
        own.end = std::clamp(edit->end, std::min(own.start, own.end), own.end);
        own.start = std::clamp(edit->start, own.start, std::max(own.start, own.end));
    }
    StreamPlan plan = PlanCopied(stream, packets, own);
    // Another picture track that ends before the range, such as a shorter second angle, shows
    // nothing in it: its last picture stands for the span's start, but no longer.
    if (!plan.IsEmpty() && plan.shownEnd <= plan.shownStart) {
        plan = {};
    }
    const bool cuts = IsCutToSamples(stream);
    int64_t firstDts = plan.IsEmpty() ? 0 : packets[plan.firstPacket].dts;
    if (cuts) {
        firstDts = std::max(firstDts, own.start);
    }
    std::vector<int64_t> soundTimes;
    if (!cuts && stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        // Where the demuxer states no frame size, the packets' own durations tell it, as most of
        // them last (IMA ADPCM's blocks of 64 samples, where the first lasts until the pictures
        // begin): but not those of PCM, which come in chunks of any length.
        const bool isPcm = stream.codecpar->codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
        soundTimes = CloseHiddenGaps(
            packets, plan, own,
            PacketLength(stream, hasStatedDurations || !isPcm ? &packets : nullptr));
    }
    if (!soundTimes.empty()) {
        firstDts = soundTimes.front();
    }
    AddPlan(plan, firstDts, std::move(soundTimes), cuts, own, trim,
            StatedDurations(packets, plan, hasStatedDurations));
    if (plan.IsEmpty() || isExact) {
        return true;
    }
    trim.isSoundPastItsFirstEdit = true;
    return false;
}

namespace {

/// How long `frameCount` frames of `rate` last in `base`, to its nearest unit.
int64_t FramesLast(uint32_t frameCount, FrameRate rate, AVRational base)
{
    return av_rescale(int64_t{frameCount} * rate.sampleDuration, base.den,
                      int64_t{rate.timeScale} * base.num);
}

/// Plans every stream over `trim.span` where the counting stream's copy crosses the seams of its
/// edits: that one holds the samples that PlanAcrossSeams chose, shown by its edits alone. The
/// sound lasts as long as the range's `frameCount` frames do at the rate, to its nearest sample,
/// as the host plays it beside them: not as long as the source's edits, which a time scale that
/// cannot state the rate rounds (five frames of 29.97 in 100 units of 1/600, 8 samples short of
/// 48 kHz's 8008), unless they show it for more than half a frame longer or shorter. False where
/// the sound beside cannot be copied at its times (see PlanAlongside).
bool PlanAroundSeams(const AVFormatContext& input, const std::string& source,
                     const std::vector<std::vector<PacketTimes>>& packets,
                     const std::vector<bool>& hasStatedDurations, uint32_t frameCount, Trim& trim)
{
    const AVRational countingBase = input.streams[trim.counting]->time_base;
    bool isExact = true;
    for (unsigned at = 0; at < input.nb_streams; ++at) {
        const AVStream& stream = *input.streams[at];
        TimeSpan own = {av_rescale_q(trim.span.start, countingBase, stream.time_base),
                        av_rescale_q(trim.span.end, countingBase, stream.time_base)};
        if (stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO && trim.rate.timeScale > 0 &&
            stream.time_base.num > 0) {
            const int64_t frames = FramesLast(frameCount, trim.rate, stream.time_base);
            if (2 * std::abs(frames - (own.end - own.start)) <=
                FramesLast(1, trim.rate, stream.time_base)) {
                own.end = own.start + frames;
            }
        }
        if (int(at) != trim.counting) {
            isExact &=
                PlanAlongside(source, stream, packets[at], own, hasStatedDurations[at], trim);
            continue;
        }
        AddPlan({.firstPacket = 0,
                 .endPacket = trim.seamSamples.size(),
                 .shownStart = own.start,
                 .shownEnd = own.end},
                0, {}, false, own, trim);
    }
    return isExact;
}

/// The digests and places in the file of the counting stream's samples that the demuxer does not
/// hand out, read from the source, as ReadPackets gives them of the others.
bool AddTailDigests(const std::string& source, const std::vector<SeamSample>& samples,
                    std::vector<uint64_t>& digests, std::vector<int64_t>& positions)
{
    const DescriptorCloser file{open(source.c_str(), O_RDONLY | O_CLOEXEC)};
    for (const SeamSample& sample : samples) {
        Packet packet(av_packet_alloc());
        if (file.descriptor < 0 || !packet || !ReadStoredSample(file.descriptor, sample, *packet)) {
            return false;
        }
        digests.push_back(DigestOf(*packet));
        positions.push_back(int64_t(sample.offset));
    }
    return true;
}

/// How many sample frames of compressed sound a file cut short holds whole, where it is: its
/// tables list packets past the file's end, and the demuxer stops before them, or hands out the
/// one that the end cuts through with what bytes are left. The host keeps the length that the
/// tables state, and reads past the whole packets fail; nothing where the file holds every packet.
/// Uncompressed sound is cut to the sample frame, and its packets are never so.
std::optional<int64_t> FindSoundHeldWhole(const std::string& source, AVStream& stream,
                                          const std::vector<PacketTimes>& packets)
{
    const AVCodecParameters& codec = *stream.codecpar;
    struct stat file;
    if (codec.codec_type != AVMEDIA_TYPE_AUDIO || IsCutToSamples(stream) ||
        codec.sample_rate <= 0 || stat(source.c_str(), &file) != 0) {
        return std::nullopt;
    }
    // The demuxer hands out its index's entries in order, one packet each.
    const size_t listed = size_t(std::max(avformat_index_get_entries_count(&stream), 0));
    int64_t held = 0;
    for (size_t at = 0; at < listed; ++at) {
        const AVIndexEntry* entry = avformat_index_get_entry(&stream, int(at));
        if (entry == nullptr || entry->pos < 0 || entry->pos > file.st_size ||
            entry->size > file.st_size - entry->pos) {
            return held;
        }
        if (at < packets.size() && packets[at].isShown && !packets[at].isEmpty) {
            held = std::max(
                held, av_rescale_q(EndOf(packets[at]), stream.time_base, {1, codec.sample_rate}));
        }
    }
    return std::nullopt;
}

} // namespace

int PlanTrim(AVFormatContext& input, const std::string& source, uint32_t startFrame,
             uint32_t frameCount, FrameRate rate, bool acrossSeams, Trim& trim)
{
    trim.counting = CountingStream(input);
    if (trim.counting < 0) {
        return TrimExit::kBadSource;
    }
    rate.priming = FindSoundPriming(input, *input.streams[trim.counting], source);
    std::vector<uint64_t> digests;
    std::vector<int64_t> positions;
    std::vector<std::vector<PacketTimes>> packets =
        ReadPackets(input, trim.counting, digests, positions, trim.picturesCarryAlpha);
    std::vector<bool> hasStatedDurations(input.nb_streams);
    trim.tailSamples.assign(input.nb_streams, {});
    for (unsigned at = 0; at < input.nb_streams; ++at) {
        hasStatedDurations[at] = StateSoundDurations(*input.streams[at], source, packets[at]);
        trim.tailSamples[at] = AddSamplesPastTheEdit(*input.streams[at], source, packets[at]);
        hasStatedDurations[at] = hasStatedDurations[at] || !trim.tailSamples[at].empty();
        if (int(at) == trim.counting && !trim.tailSamples[at].empty() &&
            !AddTailDigests(source, trim.tailSamples[at], digests, positions)) {
            return TrimExit::kBadSource;
        }
    }
    // A range of sound alone past what a file cut short holds is one that the movie lacks.
    if (const std::optional<int64_t> held = FindSoundHeldWhole(
            source, *input.streams[trim.counting], packets[size_t(trim.counting)]);
        held && int64_t{startFrame} + frameCount > *held) {
        trim.refusal = "sample frames " + std::to_string(startFrame) + " to " +
                       std::to_string(uint64_t{startFrame} + frameCount - 1) +
                       " are not all in the file, which is cut short and holds " +
                       (*held > 0 ? "sample frames 0 to " + std::to_string(*held - 1)
                                  : std::string("none of them")) +
                       " whole";
        return TrimExit::kOutOfRange;
    }
    if (!acrossSeams) {
        return PlanWithinOneEdit(input, source, startFrame, frameCount, rate, packets, digests,
                                 positions, hasStatedDurations, trim);
    }
    // Without the host's rate, frames count the pictures at the track's own.
    const AVStream& counting = *input.streams[trim.counting];
    if (rate.timeScale == 0 || rate.sampleDuration == 0) {
        const AVRational own = ChooseFrameRate(input, counting);
        rate = own.num > 0 && own.den > 0
                   ? FrameRate{uint32_t(own.num), uint32_t(own.den), rate.priming}
                   : FrameRate{};
    }
    const std::optional<int> seamed =
        PlanAcrossSeams(source, counting, packets[size_t(trim.counting)], positions, digests,
                        startFrame, frameCount, rate, trim);
    if (seamed == TrimExit::kOk) {
        trim.rate = rate;
        if (!PlanAroundSeams(input, source, packets, hasStatedDurations, frameCount, trim)) {
            return TrimExit::kBadSource;
        }
    }
    return seamed.value_or(TrimExit::kBadSource);
}

} // namespace LobrinServer
