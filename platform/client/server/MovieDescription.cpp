#include "platform/client/server/MovieDescription.h"

#include "platform/client/server/LocalInput.h"
#include "platform/client/server/MovieAtoms.h"
#include "platform/client/server/ShownStreams.h"
#include "platform/client/server/SoundReader.h"
#include "platform/codec/HeaderInfo.h"
#include "platform/foundation/RegularFile.h"
#include "platform/mediatypes/TrackRate.h"
#include "platform/pixels/Libav.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libavutil/timecode.h>
}

namespace LobrinServer {
namespace {

constexpr uint32_t kTimecodeTag = MKTAG('t', 'm', 'c', 'd');

const char* FindTagIn(const AVDictionary* tags, const char* key)
{
    const AVDictionaryEntry* entry = av_dict_get(tags, key, nullptr, 0);
    return entry ? entry->value : nullptr;
}

template <size_t Size>
void CopyTag(const char* value, char (&field)[Size])
{
    if (value) {
        std::snprintf(field, Size, "%s", value);
    }
}

/// A text such as "01:02:03;04", counted at `rate`, as the frame where it starts.
LobrinProtocol::TimecodeStart ParseTimecode(const char* text, AVRational rate)
{
    AVTimecode timecode{};
    if (!text || rate.num <= 0 || rate.den <= 0 ||
        av_timecode_init_from_string(&timecode, rate, text, nullptr) < 0 || timecode.start < 0) {
        return {};
    }
    return {.frame = timecode.start,
            .timeScale = rate.num,
            .frameDuration = rate.den,
            .dropFrame = (timecode.flags & AV_TIMECODE_FLAG_DROPFRAME) != 0};
}

/// The demuxer's two-letter orders name the field shown first with their first letter, as the
/// stored 'fiel' atoms that they come from do.
LobrinProtocol::FieldOrder ToFieldOrder(AVFieldOrder order)
{
    using LobrinProtocol::FieldOrder;
    switch (order) {
    case AV_FIELD_PROGRESSIVE:
        return FieldOrder::Progressive;
    case AV_FIELD_TT:
    case AV_FIELD_TB:
        return FieldOrder::UpperFirst;
    case AV_FIELD_BB:
    case AV_FIELD_BT:
        return FieldOrder::LowerFirst;
    default:
        return FieldOrder::Unknown;
    }
}

/// The kinds of alpha that the host is told of; libav's pixel formats carry straight alpha, but
/// for TIFF's associated alpha, which its decoder leaves premultiplied.
constexpr uint32_t kStraightAlpha = 1;
constexpr uint32_t kPremultipliedAlpha = 2;

/// The path of the movie's file, which the demuxer may name with its protocol.
std::string PathOf(const AVFormatContext& input);

/// Whether the movie's samples lie in fragments, which its 'mvex' atom announces.
bool IsFragmented(const AVFormatContext& input);

/// How long each of the pictures shown at `shown`, in rising order, lasts: until the next begins,
/// the last until `shownEnd`; 0 for a duration that a table could not hold.
std::vector<uint32_t> ShownDurations(std::span<const int64_t> shown, int64_t shownEnd)
{
    std::vector<uint32_t> lasting;
    for (size_t at = 0; at < shown.size(); ++at) {
        const int64_t end = at + 1 < shown.size() ? shown[at + 1] : shownEnd;
        const int64_t duration = end - shown[at];
        lasting.push_back(duration > 0 && duration <= INT32_MAX ? uint32_t(duration) : 0);
    }
    return lasting;
}

/// How many samples at the start of the index an encoder that reorders pictures decodes before
/// the first picture in `shown` is shown, at times that it guessed, where each later sample is
/// decoded at the shown time of a picture, in the order shown; 0 where the times are otherwise.
size_t GuessedDecodeTimes(AVStream& indexed, std::span<const int64_t> shown)
{
    const int count = avformat_index_get_entries_count(&indexed);
    if (shown.empty()) {
        return 0;
    }
    int guessed = 0;
    while (guessed < count && avformat_index_get_entry(&indexed, guessed)->timestamp < shown[0]) {
        ++guessed;
    }
    for (int at = guessed; at < count && size_t(at - guessed) < shown.size(); ++at) {
        if (avformat_index_get_entry(&indexed, at)->timestamp != shown[size_t(at - guessed)]) {
            return 0;
        }
    }
    return guessed < count ? size_t(guessed) : 0;
}

} // namespace

const AVStream* FindTimecodeTrack(const AVFormatContext& input)
{
    for (unsigned at = 0; at < input.nb_streams; ++at) {
        if (input.streams[at]->codecpar->codec_tag == kTimecodeTag) {
            return input.streams[at];
        }
    }
    return nullptr;
}

const char* FindTag(const AVFormatContext& input, int video, const char* key)
{
    if (video >= 0) {
        if (const char* value = FindTagIn(input.streams[video]->metadata, key)) {
            return value;
        }
    }
    for (unsigned at = 0; at < input.nb_streams; ++at) {
        if (const char* value = FindTagIn(input.streams[at]->metadata, key)) {
            return value;
        }
    }
    return FindTagIn(input.metadata, key);
}

bool HasSampleTable(const AVFormatContext& input)
{
    return std::string_view(input.iformat->name).starts_with("mov");
}

AVRational PixelAspectOf(const AVStream& stream)
{
    return stream.sample_aspect_ratio.num > 0 ? stream.sample_aspect_ratio
                                              : stream.codecpar->sample_aspect_ratio;
}

int64_t HeldPictureEnd(const AVStream& stream, bool isReordered)
{
    return isReordered ? stream.duration : AV_NOPTS_VALUE;
}

AVRational ChooseFrameRate(const AVFormatContext& input, const AVStream& stream,
                           std::span<const int64_t> shown, int64_t shownEnd,
                           ParsedHeaderOnce* header, bool isShownShared)
{
    // The demuxer's index is the track's sample table in decode order; each sample lasts until
    // the next begins, and the last until the track ends, or else as long as the one before it.
    auto& indexed = const_cast<AVStream&>(stream);
    const int count = avformat_index_get_entries_count(&indexed);
    // A sample table of one entry gives no rate, as the importer's own reader finds: the movie is
    // a still. The index holds only the samples that the edits show; the stream counts them all.
    if (HasSampleTable(input) && std::max<int64_t>(stream.nb_frames, count) < 2) {
        return {0, 1};
    }
    // Fragments have no sample table of their own, and the index only those read so far.
    if (HasSampleTable(input) && !IsFragmented(input) && stream.time_base.num == 1 &&
        stream.time_base.den > 0 && count >= 2) {
        std::vector<uint32_t> durations(static_cast<size_t>(count));
        // Where several edits show the media, the index holds each edit's samples in turn, some
        // of them twice: the sample table itself tells the durations.
        const std::string path = PathOf(input);
        std::optional<ParsedHeaderOnce> own;
        if (!header) {
            header = &own.emplace(path);
        }
        // With one edit or none, the index holds the table's samples in their order, but tells
        // the last one's duration from the end of the track, a shown time, where its own start is
        // a decode time: where an encoder that reorders pictures shifts the one from the other,
        // the last picture of two would seem to last two frames. The table states it; it has a
        // say only among the first samples.
        const bool hasLastASay = size_t(count) <= 1 + zelmediatypes::kSamplesForTrackRate;
        std::optional<SampleDurations> table =
            CountsFramesAtRate(input, stream, path) && !hasLastASay
                ? std::nullopt
                : ReadSampleDurations(header->Get(), uint32_t(stream.id));
        const bool isStated = table && table->timeScale == uint32_t(stream.time_base.den) &&
                              table->durations.size() >= 2;
        const std::vector<uint32_t> stated =
            isStated && table->edits < 2 && table->durations.size() == size_t(count)
                ? table->durations
                : std::vector<uint32_t>{};
        if (!isStated || table->edits < 2) {
            table.reset();
        }
        if (table) {
            durations = std::move(table->durations);
        }
        for (int at = 0; !table && at < count; ++at) {
            const AVIndexEntry* entry = avformat_index_get_entry(&indexed, at);
            const AVIndexEntry* next =
                at + 1 < count ? avformat_index_get_entry(&indexed, at + 1) : nullptr;
            const bool endsTrack = stream.duration != AV_NOPTS_VALUE &&
                                   stream.duration > entry->timestamp && entry->timestamp >= 0;
            const int64_t duration = next        ? next->timestamp - entry->timestamp
                                     : endsTrack ? stream.duration - entry->timestamp
                                     : at > 0    ? durations[size_t(at - 1)]
                                                 : 0;
            durations[size_t(at)] = duration > 0 && duration <= INT32_MAX ? uint32_t(duration) : 0;
        }
        if (!stated.empty() && stated.back() != 0 &&
            std::equal(stated.begin(), stated.end() - 1, durations.begin())) {
            durations.back() = stated.back();
        }
        const auto timeScale = uint32_t(stream.time_base.den);
        zelmediatypes::TrackRate rate = zelmediatypes::FitTrackRate(timeScale, durations);
        // An encoder that reorders pictures decodes each at the shown time of a picture shown
        // earlier, and guesses the decode times of those decoded before the first is shown; over
        // jittered pictures the guess can tip the decode durations towards a rate 1001/1000 off
        // (30/1 for 29.97), whose frames then show other pictures. Where the later decode times
        // are the shown times so, the guessed ones have no say.
        if (!table) {
            const size_t guessed = GuessedDecodeTimes(indexed, shown);
            if (guessed > 0 && durations.size() - guessed >= 3) {
                const zelmediatypes::TrackRate own =
                    zelmediatypes::FitTrackRate(timeScale, std::span(durations).subspan(guessed));
                if (own.timeScale != 0) {
                    rate = own;
                }
            }
        }
        // An encoder that reorders pictures may space the decode times evenly at the time scale's
        // rounding of its frame (4 units at 1000 for 240 a second, which reads 250), where the
        // shown times round the frames themselves: where the shown pictures do not each begin
        // in a frame of their own of the decode durations' rate, and do of the rate of their own
        // durations, that rate is the track's. So is it where it is only the other's NTSC or
        // whole twin in a short track: the decode times of a few pictures, some of them guessed,
        // tell the two apart less well than the shown times do; those of a longer track, evenly
        // spaced, tell them better than shown times that jitter. Where pictures share a shown
        // time, the muxer moved decode times to a unit after it, and the shown times tell.
        const bool isShort = shown.size() <= 1 + zelmediatypes::kSamplesForTrackRate;
        if (rate.timeScale != 0 && shown.size() >= 3) {
            const auto isShownOnePerFrame = [&](zelmediatypes::TrackRate of) {
                return zelmediatypes::detail::FitFrames(shown, shown.front(), of, 1, timeScale)
                               .furthest >= 0 ||
                       zelmediatypes::detail::FitOnePictureToAFrame(shown, shown.front(), of, 1,
                                                                    timeScale)
                           .fits;
            };
            const zelmediatypes::TrackRate own =
                zelmediatypes::FitTrackRate(timeScale, ShownDurations(shown, shownEnd));
            if (own.timeScale != 0 && isShownOnePerFrame(own) &&
                (!isShownOnePerFrame(rate) ||
                 ((isShort || isShownShared) && zelmediatypes::AreNtscTwins(rate, own)))) {
                rate = own;
            }
        }
        // Shown times that jitter, where the muxer moved the decode times of pictures shown
        // early, disturb the decode durations: where those fit no rate, the shown times keep it.
        // Decode durations that fit a rate, all alike among them, keep it.
        if (rate.timeScale == 0 && shown.size() >= 3) {
            rate = zelmediatypes::FitTrackRate(timeScale, ShownDurations(shown, shownEnd));
        }
        if (rate.timeScale == 0) {
            rate = zelmediatypes::detail::ChooseRateOfTheFirstSamples(timeScale, durations);
        }
        if (rate.timeScale != 0) {
            return {int(rate.timeScale), int(rate.sampleDuration)};
        }
    }
    // Fragments have no sample table, but the shown times of all their pictures, where they are
    // known, tell a rate that the time scale rounds (59.94 at 600 lasts 10 units and now and then
    // 11, which the stream's own rate takes for 60), holds and jitter as a table's would.
    if (HasSampleTable(input) && IsFragmented(input) && stream.time_base.num == 1 &&
        stream.time_base.den > 0 && shown.size() >= 3) {
        const zelmediatypes::TrackRate rate = zelmediatypes::FitTrackRate(
            uint32_t(stream.time_base.den), ShownDurations(shown, shownEnd));
        if (rate.timeScale != 0) {
            return {int(rate.timeScale), int(rate.sampleDuration)};
        }
    }
    return stream.r_frame_rate.num > 0 && stream.r_frame_rate.den > 0 ? stream.r_frame_rate
                                                                      : stream.avg_frame_rate;
}

uint32_t NameDVCodec(int height, int pixelFormat, AVRational rate)
{
    constexpr auto code = [](const char(&text)[5]) {
        return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
               uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]);
    };
    const bool is422 = pixelFormat == AV_PIX_FMT_YUV422P;
    // DVCPRO HD's 1080 and 720 lines come at 50 or 60 fields; standard definition's sampling tells
    // DV25 (4:1:1 at 525 lines, 4:2:0 at 625), DVCPRO's 4:1:1 at 625 and DV50's 4:2:2 apart. A
    // sampling not yet known gives DV25.
    const double perSecond = rate.den > 0 ? av_q2d(rate) : 0;
    if (height == 1080) {
        return perSecond > 0 && perSecond < 26 ? code("dvh5") : code("dvh6");
    }
    if (height == 720) {
        return perSecond > 0 && perSecond < 55 ? code("dvhq") : code("dvhp");
    }
    if (height == 576) {
        return is422                               ? code("dv5p")
               : pixelFormat == AV_PIX_FMT_YUV411P ? code("dvpp")
                                                   : code("dvcp");
    }
    return is422 ? code("dv5n") : code("dvc ");
}

void DescribeTime(const AVFormatContext& input, int video, LobrinProtocol::MovieFacts& facts,
                  ParsedHeaderOnce* header)
{
    // A timecode track tells its own start apart from what the movie says of itself; without one,
    // such as in a DV stream, the movie's timecode is the only one.
    if (const AVStream* track = FindTimecodeTrack(input)) {
        const AVRational rate = track->avg_frame_rate.num > 0 ? track->avg_frame_rate
                                : video >= 0
                                    ? ChooseFrameRate(input, *input.streams[video], {}, 0, header)
                                    : AVRational{0, 1};
        facts.trackTimecode = ParseTimecode(FindTagIn(track->metadata, "timecode"), rate);
        CopyTag(FindTagIn(track->metadata, "reel_name"), facts.trackReelName);
        CopyTag(FindTagIn(input.metadata, "timecode"), facts.sourceTimecode);
        CopyTag(FindTagIn(input.metadata, "reel_name"), facts.reelName);
    } else if (video >= 0) {
        facts.trackTimecode =
            ParseTimecode(FindTag(input, video, "timecode"),
                          ChooseFrameRate(input, *input.streams[video], {}, 0, header));
        CopyTag(FindTag(input, video, "reel_name"), facts.trackReelName);
    }
    CopyTag(FindTagIn(input.metadata, "comment"), facts.comment);
}

namespace {

struct FileCloser
{
    void operator()(FILE* file) const { fclose(file); }
};

/// Null unless the path names a regular file when it is open.
FILE* OpenForReading(const std::string& path)
{
    const int file = OpenMovieFile(path.c_str());
    FILE* stream = file >= 0 ? fdopen(file, "rb") : nullptr;
    if (file >= 0 && !stream) {
        close(file);
    }
    return stream;
}

uint64_t ReadBigEndian(const uint8_t* bytes, size_t size)
{
    uint64_t value = 0;
    for (size_t at = 0; at < size; ++at) {
        value = value << 8 | bytes[at];
    }
    return value;
}

/// Finds the atom `type` among those from `start` to `end`, and gives where its body lies.
bool FindAtom(FILE* file, uint64_t start, uint64_t end, const char (&type)[5], uint64_t& body,
              uint64_t& bodyEnd)
{
    constexpr int kMostAtoms = 256;
    uint64_t at = start;
    for (int atoms = 0; atoms < kMostAtoms && at + 8 <= end; ++atoms) {
        uint8_t header[16];
        if (fseeko(file, off_t(at), SEEK_SET) != 0 || fread(header, 1, 8, file) != 8) {
            return false;
        }
        uint64_t size = ReadBigEndian(header, 4);
        uint64_t headerSize = 8;
        if (size == 1) {
            if (fread(header + 8, 1, 8, file) != 8) {
                return false;
            }
            size = ReadBigEndian(header + 8, 8);
            headerSize = 16;
        } else if (size == 0) {
            size = end - at;
        }
        if (size < headerSize || size > end - at) {
            return false;
        }
        if (std::string_view(reinterpret_cast<const char*>(header + 4), 4) == type) {
            body = at + headerSize;
            bodyEnd = at + size;
            return true;
        }
        at += size;
    }
    return false;
}

/// The body of a header atom of `type` below the one that begins at `body`, read for `size`
/// bytes at most; empty when the atom is missing.
std::vector<uint8_t> ReadHeader(FILE* file, uint64_t body, uint64_t bodyEnd, const char (&type)[5],
                                size_t size)
{
    uint64_t header = 0;
    uint64_t headerEnd = 0;
    std::vector<uint8_t> bytes(size);
    if (!FindAtom(file, body, bodyEnd, type, header, headerEnd) ||
        fseeko(file, off_t(header), SEEK_SET) != 0) {
        return {};
    }
    bytes.resize(fread(bytes.data(), 1, std::min<uint64_t>(size, headerEnd - header), file));
    return bytes;
}

/// A value of a full atom's body, which version 1 moves on by `wider` bytes.
std::optional<uint32_t> ReadField(const std::vector<uint8_t>& body, size_t at, size_t wider)
{
    const size_t from = !body.empty() && body[0] == 1 ? at + wider : at;
    return body.size() >= from + 4 ? std::optional(uint32_t(ReadBigEndian(&body[from], 4)))
                                   : std::nullopt;
}

/// Reads a value from the header atom `type` below the atom `parent` of the track whose ID is
/// `trackId`: the field at `at`, which version 1 moves on by `wider` bytes. Nothing when the movie
/// does not say; `missing` when the track has no such parent.
std::optional<uint32_t> ReadTrackField(const std::string& path, int trackId,
                                       const char (&parent)[5], const char (&type)[5], size_t at,
                                       size_t wider, std::optional<uint32_t> missing)
{
    constexpr size_t kTrackIdAt = 12;
    constexpr size_t kWiderTimes = 8;
    const std::unique_ptr<FILE, FileCloser> file(OpenForReading(path));
    uint64_t movie = 0;
    uint64_t movieEnd = 0;
    if (!file || fseeko(file.get(), 0, SEEK_END) != 0 ||
        !FindAtom(file.get(), 0, uint64_t(ftello(file.get())), "moov", movie, movieEnd)) {
        return std::nullopt;
    }
    uint64_t track = 0;
    uint64_t trackEnd = 0;
    for (uint64_t from = movie; FindAtom(file.get(), from, movieEnd, "trak", track, trackEnd);
         from = trackEnd) {
        const std::vector<uint8_t> header = ReadHeader(file.get(), track, trackEnd, "tkhd", 32);
        if (ReadField(header, kTrackIdAt, kWiderTimes) != uint32_t(trackId)) {
            continue;
        }
        uint64_t body = 0;
        uint64_t bodyEnd = 0;
        return FindAtom(file.get(), track, trackEnd, parent, body, bodyEnd)
                   ? ReadField(ReadHeader(file.get(), body, bodyEnd, type, 32), at, wider)
                   : missing;
    }
    return std::nullopt;
}

/// The media time scale of the track whose ID is `trackId`; nothing when the movie does not say.
std::optional<uint32_t> ReadMediaTimeScale(const std::string& path, int trackId)
{
    constexpr size_t kTimeScaleAt = 12;
    constexpr size_t kWiderTimes = 8;
    return ReadTrackField(path, trackId, "mdia", "mdhd", kTimeScaleAt, kWiderTimes, std::nullopt);
}

std::string PathOf(const AVFormatContext& input)
{
    constexpr std::string_view kProtocol = "file:";
    std::string_view path = input.url ? input.url : "";
    if (path.starts_with(kProtocol)) {
        path.remove_prefix(kProtocol.size());
    }
    return std::string(path);
}

bool IsFragmented(const AVFormatContext& input)
{
    const std::unique_ptr<FILE, FileCloser> file(OpenForReading(PathOf(input)));
    uint64_t movie = 0;
    uint64_t movieEnd = 0;
    uint64_t extends = 0;
    uint64_t extendsEnd = 0;
    return file && fseeko(file.get(), 0, SEEK_END) == 0 &&
           FindAtom(file.get(), 0, uint64_t(ftello(file.get())), "moov", movie, movieEnd) &&
           FindAtom(file.get(), movie, movieEnd, "mvex", extends, extendsEnd);
}

struct DecoderCloser
{
    void operator()(AVCodecContext* decoder) const { avcodec_free_context(&decoder); }
};

/// A decoder of the stream's sound whose frames keep its packets' times; null where there is none.
std::unique_ptr<AVCodecContext, DecoderCloser> OpenSoundDecoder(const AVStream& stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    std::unique_ptr<AVCodecContext, DecoderCloser> decoder(codec ? avcodec_alloc_context3(codec)
                                                                 : nullptr);
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0) {
        return nullptr;
    }
    decoder->pkt_timebase = stream.time_base;
    return avcodec_open2(decoder.get(), codec, nullptr) >= 0 ? std::move(decoder) : nullptr;
}

} // namespace

std::optional<int64_t> FindSoundEnd(const std::string& path, bool followReferences, int index,
                                    int64_t seekTo)
{
    const InputPtr input = OpenLocalInput(path, followReferences);
    if (!input || index < 0 || unsigned(index) >= input->nb_streams) {
        return std::nullopt;
    }
    for (unsigned at = 0; at < input->nb_streams; ++at) {
        input->streams[at]->discard = int(at) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    if (seekTo > 0 && av_seek_frame(input.get(), index, seekTo, AVSEEK_FLAG_BACKWARD) < 0) {
        av_seek_frame(input.get(), index, 0, AVSEEK_FLAG_BACKWARD);
    }
    const AVStream& stream = *input->streams[index];
    std::optional<int64_t> end;
    const auto reach = [&](int64_t time, int64_t duration) {
        if (time != AV_NOPTS_VALUE && duration >= 0 && time <= INT64_MAX - duration) {
            end = std::max(end.value_or(INT64_MIN), time + duration);
        }
    };
    std::unique_ptr<AVCodecContext, DecoderCloser> decoder;
    AVFrame* frame = av_frame_alloc();
    const auto decode = [&](const AVPacket* packet) {
        avcodec_send_packet(decoder.get(), packet);
        while (avcodec_receive_frame(decoder.get(), frame) == 0) {
            const int rate = frame->sample_rate > 0 ? frame->sample_rate : decoder->sample_rate;
            if (rate > 0) {
                reach(frame->best_effort_timestamp,
                      av_rescale_q(frame->nb_samples, {1, rate}, stream.time_base));
            }
            av_frame_unref(frame);
        }
    };
    AVPacket* packet = av_packet_alloc();
    while (packet && frame && av_read_frame(input.get(), packet) >= 0) {
        if (packet->stream_index == index) {
            const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            reach(time, packet->duration);
            if (!decoder && packet->duration <= 0) {
                decoder = OpenSoundDecoder(stream);
            }
            if (decoder) {
                decode(packet);
            }
        }
        av_packet_unref(packet);
    }
    if (decoder) {
        decode(nullptr);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    return end;
}

namespace {

/// In sample frames at `rate`, from the host's time 0.
int64_t FindSoundLength(const AVFormatContext& input, const AVStream& stream,
                        const std::string& path, bool followReferences, int rate)
{
    // The sound is read from the host's time 0, in silence until the stream begins.
    const int64_t start =
        stream.start_time != AV_NOPTS_VALUE ? std::max<int64_t>(stream.start_time, 0) : 0;
    const int64_t origin = FindSoundOrigin(input, stream.index);
    int64_t length = 0;
    if (stream.duration != AV_NOPTS_VALUE) {
        // Of a track whose edits the demuxer applies and whose first edit is empty, the duration
        // may run from the movie's time 0, the empty edit included, or from the sound's start,
        // where the edits run past the media's end: the sound ends where its edits end, or before.
        const std::optional<int64_t> editsEnd = [&]() -> std::optional<int64_t> {
            if (IsFragmented(input)) {
                return std::nullopt;
            }
            ParsedHeaderOnce header(path);
            const ParsedHeader* parsed = header.Get();
            const QT::TrackData* track = parsed ? parsed->FindTrack(uint32_t(stream.id)) : nullptr;
            if (!track || track->edits.empty() || track->edits.front().mediaTime >= 0 ||
                parsed->movie.timeScale == 0 || parsed->movie.timeScale > uint32_t(INT_MAX)) {
                return std::nullopt;
            }
            uint64_t total = 0;
            for (const QT::Edit& edit : track->edits) {
                if (edit.duration > uint64_t(INT64_MAX) - total) {
                    return std::nullopt;
                }
                total += edit.duration;
            }
            return av_rescale_q(int64_t(total), {1, int(parsed->movie.timeScale)},
                                stream.time_base);
        }();
        int64_t end = start + stream.duration;
        if (editsEnd) {
            end = std::min(end, *editsEnd);
        }
        length = std::max<int64_t>(av_rescale_q(end - origin, stream.time_base, {1, rate}), 0);
    }
    // Linear PCM whose edits the sound's reader applies lasts as long as they lay it out.
    if (const std::optional<QT::SoundLayout> edits = LayOutPcmEdits(
            input, stream.index, path, av_rescale_q(origin, stream.time_base, {1, rate}))) {
        length = int64_t(edits->length);
    }
    // A fragmented track's duration may be where its index puts the start of the last fragment;
    // the sound lasts until its last packet ends, as it is read with the gaps that its packets'
    // times leave filled.
    if (IsFragmented(input)) {
        const int64_t seekTo = stream.duration != AV_NOPTS_VALUE ? start + stream.duration : 0;
        if (const std::optional<int64_t> end =
                FindSoundEnd(path, followReferences, stream.index, seekTo)) {
            length = std::max(length, av_rescale_q(*end - origin, stream.time_base, {1, rate}));
        }
    }
    // Sound that outlasts the pictures beside it is cut to them, counted from the first one, at
    // the nearest sample, as the native road cuts it; but not beside pictures that come more than
    // 1,000 a second, whose timing is damaged, so that nothing tells where they end.
    constexpr int64_t kMostFramesPerSecond = 1000;
    auto& context = const_cast<AVFormatContext&>(input);
    if (const int shown = FindShownStream(context, AVMEDIA_TYPE_VIDEO); shown >= 0) {
        const AVStream& pictures = *input.streams[shown];
        const AVRational base = pictures.time_base;
        const bool isKnown = pictures.duration != AV_NOPTS_VALUE && pictures.duration > 0;
        const bool isDamaged = isKnown && pictures.nb_frames > 0 && base.num > 0 &&
                               __int128{pictures.nb_frames} * base.den >
                                   __int128{kMostFramesPerSecond} * pictures.duration * base.num;
        if (isKnown && !isDamaged) {
            length = std::min(length, av_rescale_q(pictures.duration, base, {1, rate}));
        }
    }
    return length;
}

} // namespace

bool HasKnownTimes(const AVFormatContext& input, const AVStream& stream, const std::string& path)
{
    // The index holds only the samples that the edits show; the stream counts them all.
    auto& indexed = const_cast<AVStream&>(stream);
    const int count = avformat_index_get_entries_count(&indexed);
    if (!HasSampleTable(input) || std::max<int64_t>(stream.nb_frames, count) < 2) {
        return true;
    }
    // The demuxer counts a time scale of 0 as 1.
    if (stream.time_base.num == 1 && stream.time_base.den == 1 &&
        ReadMediaTimeScale(path, stream.id) == 0u) {
        return false;
    }
    const int64_t first = count > 0 ? avformat_index_get_entry(&indexed, 0)->timestamp : 0;
    for (int at = 1; at < count; ++at) {
        if (avformat_index_get_entry(&indexed, at)->timestamp != first) {
            return true;
        }
    }
    return count < 2;
}

bool CountsFramesAtRate(const AVFormatContext& input, const AVStream& stream,
                        const std::string& path)
{
    constexpr size_t kEntryCountAt = 4;
    return HasSampleTable(input) &&
           ReadTrackField(path, stream.id, "edts", "elst", kEntryCountAt, 0, 0u).value_or(2) <= 1;
}

int32_t ReadPosterTime(const std::string& path, int32_t timeScale)
{
    const std::unique_ptr<FILE, FileCloser> file(OpenForReading(path));
    uint64_t movie = 0;
    uint64_t movieEnd = 0;
    uint64_t header = 0;
    uint64_t headerEnd = 0;
    if (!file || timeScale <= 0 || fseeko(file.get(), 0, SEEK_END) != 0 ||
        !FindAtom(file.get(), 0, uint64_t(ftello(file.get())), "moov", movie, movieEnd) ||
        !FindAtom(file.get(), movie, movieEnd, "mvhd", header, headerEnd)) {
        return 0;
    }
    // Version 1 has 64-bit times and durations; the poster time follows the matrix either way.
    std::array<uint8_t, 100> bytes{};
    const size_t read =
        fseeko(file.get(), off_t(header), SEEK_SET) == 0
            ? fread(bytes.data(), 1, std::min<uint64_t>(bytes.size(), headerEnd - header),
                    file.get())
            : 0;
    const bool isLong = bytes[0] == 1;
    const size_t scaleAt = isLong ? 20 : 12;
    const size_t posterAt = isLong ? 92 : 80;
    if (read < posterAt + 4) {
        return 0;
    }
    const uint64_t movieScale = ReadBigEndian(&bytes[scaleAt], 4);
    const uint64_t poster = ReadBigEndian(&bytes[posterAt], 4);
    if (movieScale == 0) {
        return 0;
    }
    const uint64_t time =
        zelmediatypes::ToTrackTime(uint32_t(poster), uint32_t(movieScale), uint32_t(timeScale));
    return time <= INT32_MAX ? int32_t(time) : 0;
}

bool PictureCarriesAlpha(int codec, std::span<const uint8_t> picture)
{
    switch (codec) {
    case AV_CODEC_ID_PNG:
        return Varnel::PngCarriesAlpha(picture);
    case AV_CODEC_ID_TIFF:
        return Varnel::TiffCarriesAlpha(picture);
    case AV_CODEC_ID_SGI:
        return Varnel::SgiCarriesAlpha(picture);
    case AV_CODEC_ID_TARGA:
        return Varnel::TargaCarriesAlpha(picture);
    default:
        return false;
    }
}

namespace {

/// The decoders' pixel formats that are of full range by their name, whatever the stream says.
bool IsFullRangeFormat(AVPixelFormat format)
{
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
           format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUVJ440P ||
           format == AV_PIX_FMT_YUVJ411P;
}

} // namespace

void DescribePictures(const AVStream& stream, int pixelFormat, ParsedHeaderOnce* header,
                      LobrinProtocol::MovieFacts& facts, std::span<const uint8_t> firstSample,
                      bool picturesCarryAlpha)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(pixelFormat));
    const bool isPalette = descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_PAL) != 0;
    // The depth that the movie states, such as 32 for Animation with alpha or 8 for a palette
    // (the demuxer gives grey, stated as 32 more, by its own bits); where it states none, the
    // pictures' own. The host knows alpha by a depth of 32 or 64: pictures that carry it are told
    // as 32 bits where the movie states another, as FFV1, TIFF and PNG of grey or 16 bits are
    // stated as 24.
    const int stated = stream.codecpar->bits_per_coded_sample;
    const bool isAlphaDepth = stated == 32 || stated == 64;
    // libav gives every palette an alpha: QuickTime's palettes are opaque. The pictures of a
    // codec with a header in each may each hold another pixel format than the first, which the
    // decoder's names: a movie of any that holds alpha, or whose depth states it, as the native
    // road reads PNG, has alpha, given as opaque in the pictures without, as ffmpeg decodes
    // them. So a trim's copy of its opaque pictures alone is described as it (StateAlphaDepth).
    const AVCodecID codec = stream.codecpar->codec_id;
    const bool hasOwnHeaders = codec == AV_CODEC_ID_PNG || codec == AV_CODEC_ID_TIFF ||
                               codec == AV_CODEC_ID_SGI || codec == AV_CODEC_ID_TARGA;
    const bool decodesAlpha =
        descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0 && !isPalette;
    const bool hasAlpha = decodesAlpha || (hasOwnHeaders && (picturesCarryAlpha || isAlphaDepth));
    facts.depth = hasAlpha && !isAlphaDepth ? 32 : stated > 0 ? stated : 24;
    facts.alphaPresent = hasAlpha;
    facts.alphaKindFlag = 0;
    const bool isPremultiplied = stream.codecpar->codec_id == AV_CODEC_ID_TIFF &&
                                 Varnel::TiffAlphaIsPremultiplied(firstSample);
    facts.alphaKind = !hasAlpha ? 0 : isPremultiplied ? kPremultipliedAlpha : kStraightAlpha;
    facts.fieldOrder = ToFieldOrder(stream.codecpar->field_order);
    facts.matrix = Libav::StoredCode(stream.codecpar->color_space);
    facts.fullRange = stream.codecpar->color_range == AVCOL_RANGE_JPEG ||
                      IsFullRangeFormat(AVPixelFormat(pixelFormat));
    // Both roads tell what the movie states alike: the host knows some ratios by others.
    const AVRational demuxed = PixelAspectOf(stream);
    const std::optional<zelmediatypes::PixelAspectRatio> statedAspect =
        ReadStatedPixelAspect(header ? header->GetDescriptions() : nullptr, uint32_t(stream.id));
    const zelmediatypes::PixelAspectRatio aspect =
        zelmediatypes::NormalizePixelAspect(statedAspect.value_or(zelmediatypes::PixelAspectRatio{
            uint32_t(std::max(demuxed.num, 0)), uint32_t(std::max(demuxed.den, 0))}));
    if (aspect.IsKnown()) {
        facts.pixelAspectNumerator = int32_t(aspect.numerator);
        facts.pixelAspectDenominator = int32_t(aspect.denominator);
    }
}

void DescribeSound(const AVFormatContext& input, const std::string& path, bool followReferences,
                   int32_t hostStream, LobrinProtocol::MovieFacts& facts)
{
    const std::vector<HostSoundStream> streams = ListHostSoundStreams(input);
    facts.audioStreams = int32_t(streams.size());
    if (hostStream < 0 || size_t(hostStream) >= streams.size()) {
        return;
    }
    const HostSoundStream& chosen = streams[size_t(hostStream)];
    const AVStream& stream = *input.streams[chosen.index];
    facts.audioChannels = stream.codecpar->ch_layout.nb_channels;
    facts.audioStreamChannels = chosen.channel < 0 ? facts.audioChannels : 1;
    facts.audioFirstChannel = std::max(chosen.channel, 0);
    facts.audioRate = stream.codecpar->sample_rate;
    facts.audioCodec = stream.codecpar->codec_id;
    if (facts.audioRate > 0) {
        facts.audioFrames = FindSoundLength(input, stream, path, followReferences, facts.audioRate);
    }
}

void DescribeRefusedPictures(const AVStream& stream, LobrinProtocol::MovieFacts& facts)
{
    facts.hasVideo = 1;
    facts.videoRefused = 1;
    facts.width = stream.codecpar->width;
    facts.height = stream.codecpar->height;
    facts.codecTag = __builtin_bswap32(stream.codecpar->codec_tag);
}

} // namespace LobrinServer
