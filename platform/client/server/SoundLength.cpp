#include "platform/client/server/SoundLength.h"

#include "platform/client/server/LocalInput.h"
#include "platform/client/server/MovieAtoms.h"
#include "platform/client/server/MovieHeaderFields.h"
#include "platform/client/server/ShownStreams.h"
#include "platform/client/server/SoundReader.h"

#include <algorithm>
#include <climits>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace LobrinServer {
namespace {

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

std::optional<int64_t> FindPicturesEndInSamples(const AVFormatContext& input, int rate)
{
    // Sound that outlasts the pictures beside it is cut to them, counted from the first one, at
    // the nearest sample, as the native road cuts it; but not beside pictures that come more than
    // 1,000 a second, whose timing is damaged, so that nothing tells where they end.
    constexpr int64_t kMostFramesPerSecond = 1000;
    auto& context = const_cast<AVFormatContext&>(input);
    const int shown = FindShownStream(context, AVMEDIA_TYPE_VIDEO);
    if (shown < 0) {
        return std::nullopt;
    }
    const AVStream& pictures = *input.streams[shown];
    const AVRational base = pictures.time_base;
    const bool isKnown = pictures.duration != AV_NOPTS_VALUE && pictures.duration > 0;
    const bool isDamaged = isKnown && pictures.nb_frames > 0 && base.num > 0 &&
                           __int128{pictures.nb_frames} * base.den >
                               __int128{kMostFramesPerSecond} * pictures.duration * base.num;
    if (!isKnown || isDamaged) {
        return std::nullopt;
    }
    return av_rescale_q(pictures.duration, base, {1, rate});
}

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
    if (const std::optional<int64_t> pictures = FindPicturesEndInSamples(input, rate)) {
        length = std::min(length, *pictures);
    }
    return length;
}

} // namespace LobrinServer
