// The copy's output streams, as the source's, with their names as the host gives them, the
// timecode moved on to the range, and the muxer's options.
#include "platform/client/server/MovieDescription.h"
#include "platform/client/server/SoundReader.h"
#include "platform/client/server/TrimMovieWrite.h"

#include <algorithm>
#include <climits>
#include <ranges>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/timecode.h>
}

namespace LobrinServer {
namespace {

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

} // namespace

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

} // namespace LobrinServer
