#include "platform/client/server/FrameReader.h"

#include "platform/client/server/MovieDescription.h"
#include "platform/client/server/SoundReader.h"

#include <algorithm>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace LobrinServer {
namespace {

struct PacketFreer
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketFreer>;

int64_t TimeOf(const AVPacket& packet)
{
    return packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
}

/// The times of the pictures that linear play shows, which the demuxer has cut to the edits.
/// Also keeps the palette that the demuxer hands over once, with the first packet of the movie.
std::vector<int64_t> ListShownFrames(AVFormatContext& input, int stream,
                                     std::vector<uint8_t>& palette)
{
    std::vector<int64_t> shown;
    Packet packet(av_packet_alloc());
    while (av_read_frame(&input, packet.get()) >= 0) {
        if (packet->stream_index == stream) {
            size_t size = 0;
            const uint8_t* given =
                av_packet_get_side_data(packet.get(), AV_PKT_DATA_PALETTE, &size);
            if (given && palette.empty()) {
                palette.assign(given, given + size);
            }
        }
        if (packet->stream_index == stream && (packet->flags & AV_PKT_FLAG_DISCARD) == 0 &&
            TimeOf(*packet) != AV_NOPTS_VALUE) {
            shown.push_back(TimeOf(*packet));
        }
        av_packet_unref(packet.get());
    }
    std::sort(shown.begin(), shown.end());
    return shown;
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

/// The kinds of alpha that the host is told of; libav's pixel formats carry straight alpha.
constexpr uint32_t kStraightAlpha = 1;

void DescribePictures(const AVStream& stream, AVPixelFormat format,
                      LobrinProtocol::MovieFacts& facts)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    const bool hasAlpha = descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    // The depth that the movie states, such as 32 for Animation with alpha or 8 for a palette
    // (the demuxer gives grey, stated as 32 more, by its own bits); where it states none, the
    // pictures' own.
    const int stated = stream.codecpar->bits_per_coded_sample;
    facts.depth = stated > 0 ? stated : hasAlpha ? 32 : 24;
    facts.alphaPresent = hasAlpha;
    facts.alphaKindFlag = 0;
    facts.alphaKind = hasAlpha ? kStraightAlpha : 0;
    facts.fieldOrder = ToFieldOrder(stream.codecpar->field_order);
    const AVRational aspect = stream.sample_aspect_ratio.num > 0
                                  ? stream.sample_aspect_ratio
                                  : stream.codecpar->sample_aspect_ratio;
    if (aspect.num > 0 && aspect.den > 0) {
        facts.pixelAspectNumerator = aspect.num;
        facts.pixelAspectDenominator = aspect.den;
    }
}

void DescribeSound(const AVFormatContext& input, LobrinProtocol::MovieFacts& facts)
{
    const std::vector<int> streams = ListSoundStreams(input);
    if (streams.empty()) {
        return;
    }
    const AVStream& stream = *input.streams[streams[0]];
    facts.audioStreams = int32_t(streams.size());
    facts.audioChannels = stream.codecpar->ch_layout.nb_channels * facts.audioStreams;
    facts.audioRate = stream.codecpar->sample_rate;
    facts.audioCodec = stream.codecpar->codec_id;
    if (stream.duration != AV_NOPTS_VALUE && facts.audioRate > 0) {
        facts.audioFrames = av_rescale_q(stream.duration, stream.time_base, {1, facts.audioRate});
    }
}

/// A video stream that the server cannot decode: its size and codec, and the mark that says so.
void DescribeRefusedPictures(const AVStream& stream, LobrinProtocol::MovieFacts& facts)
{
    facts.hasVideo = 1;
    facts.videoRefused = 1;
    facts.width = stream.codecpar->width;
    facts.height = stream.codecpar->height;
    facts.codecTag = __builtin_bswap32(stream.codecpar->codec_tag);
}

/// Whether the decoder opens for the stream's pictures.
bool OpenDecoder(const AVStream& stream, const AVCodec& codec, AVCodecContext*& decoder)
{
    decoder = avcodec_alloc_context3(&codec);
    if (!decoder || avcodec_parameters_to_context(decoder, stream.codecpar) < 0) {
        return false;
    }
    // As many threads as there are processors: the server decodes one picture at a time.
    decoder->thread_count = 0;
    return avcodec_open2(decoder, &codec, nullptr) >= 0;
}

} // namespace

std::unique_ptr<FrameReader> FrameReader::Open(const std::string& path,
                                               const LobrinProtocol::OpenOptions& options,
                                               LobrinProtocol::MovieFacts& facts)
{
    facts = {};
    std::unique_ptr<FrameReader> reader(new FrameReader);
    reader->mPath = path;
    reader->mFollowReferences = options.resolveDataReferences != 0;
    reader->mInput = OpenLocalInput(path, reader->mFollowReferences);
    if (!reader->mInput) {
        return nullptr;
    }
    AVFormatContext& input = *reader->mInput;
    DescribeSound(input, facts);
    const AVCodec* codec = nullptr;
    reader->mStream = av_find_best_stream(&input, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (reader->mStream == AVERROR_DECODER_NOT_FOUND) {
        reader->mStream = av_find_best_stream(&input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        codec = nullptr;
    }
    DescribeTime(input, reader->mStream, facts);
    if (reader->mStream < 0) {
        return facts.audioChannels > 0 ? std::move(reader) : nullptr;
    }
    const AVStream& stream = *input.streams[reader->mStream];
    reader->mFrame = av_frame_alloc();
    if (!reader->mFrame) {
        return nullptr;
    }
    if (!codec || !OpenDecoder(stream, *codec, reader->mDecoder)) {
        avcodec_free_context(&reader->mDecoder);
        DescribeRefusedPictures(stream, facts);
        return reader;
    }
    // No rate counts pictures whose times are not known, nor would a still show them all: the
    // movie is unusable but for its sound.
    if (!HasKnownTimes(input, stream, path)) {
        if (facts.audioChannels == 0) {
            return nullptr;
        }
        avcodec_free_context(&reader->mDecoder);
        DescribeRefusedPictures(stream, facts);
        return reader;
    }
    reader->mShown = ListShownFrames(input, reader->mStream, reader->mPalette);
    // The demuxer lists the samples of media that lies in another file, but gives none of them
    // when that file is missing or is not to be followed.
    if (reader->mShown.empty() &&
        avformat_index_get_entries_count(input.streams[reader->mStream]) > 0) {
        return nullptr;
    }
    const AVRational rate = ChooseFrameRate(input, stream);
    facts.hasVideo = 1;
    facts.width = stream.codecpar->width;
    facts.height = stream.codecpar->height;
    facts.frameCount = int32_t(reader->mShown.size());
    facts.rateNumerator = rate.num;
    // A still is a picture file, or a stream without a rate; a movie of one frame keeps its rate.
    const bool isStill = (input.iformat->flags & AVFMT_NOTIMESTAMPS) != 0 ||
                         std::string_view(input.iformat->name).ends_with("_pipe") ||
                         rate.num <= 0 || rate.den <= 0;
    facts.rateDenominator = isStill ? 0 : rate.den;
    facts.codecTag = __builtin_bswap32(stream.codecpar->codec_tag);
    if (facts.codecTag == 0 && stream.codecpar->codec_id == AV_CODEC_ID_DVVIDEO) {
        // A raw DV stream names no codec; its frames are those of the QuickTime DV codecs.
        facts.codecTag = facts.height == 576 ? 0x64766370 /* dvcp */ : 0x64766320 /* dvc  */;
    }
    if (facts.codecTag == 0 && stream.codecpar->codec_id == AV_CODEC_ID_QDRAW) {
        // A PICT file is one QuickDraw picture, as a movie's 'qdrw' samples are.
        facts.codecTag = 0x71647277 /* qdrw */;
    }
    facts.pixelFormat = reader->mDecoder->pix_fmt;
    DescribePictures(stream, reader->mDecoder->pix_fmt, facts);
    return reader;
}

std::vector<uint8_t> FrameReader::ReadFirstSample() const
{
    // Read from an input of its own, so that linear play reads on undisturbed.
    const InputPtr input = mStream >= 0 ? OpenLocalInput(mPath, mFollowReferences) : nullptr;
    Packet packet(av_packet_alloc());
    while (input && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == mStream) {
            return {packet->data, packet->data + packet->size};
        }
        av_packet_unref(packet.get());
    }
    return {};
}

FrameReader::~FrameReader()
{
    av_frame_free(&mFrame);
    avcodec_free_context(&mDecoder);
}

bool FrameReader::Seek(int64_t pts)
{
    avcodec_flush_buffers(mDecoder);
    mDraining = false;
    mLastPts = INT64_MIN;
    mPaletteDue = !mPalette.empty();
    return av_seek_frame(mInput.get(), mStream, pts, AVSEEK_FLAG_BACKWARD) >= 0;
}

const AVFrame* FrameReader::DecodeUntil(int64_t pts)
{
    Packet packet(av_packet_alloc());
    for (;;) {
        const int received = avcodec_receive_frame(mDecoder, mFrame);
        if (received == 0) {
            mLastPts = mFrame->best_effort_timestamp != AV_NOPTS_VALUE
                           ? mFrame->best_effort_timestamp
                           : mFrame->pts;
            if (mLastPts == pts) {
                return mFrame;
            }
            if (mLastPts > pts) {
                return nullptr;
            }
            continue;
        }
        if (received != AVERROR(EAGAIN) || mDraining) {
            return nullptr;
        }
        int read = 0;
        while ((read = av_read_frame(mInput.get(), packet.get())) >= 0 &&
               packet->stream_index != mStream) {
            av_packet_unref(packet.get());
        }
        if (read < 0) {
            mDraining = true;
            avcodec_send_packet(mDecoder, nullptr);
            continue;
        }
        // The decoder learns the palette again after each seek, as it did at the start.
        if (mPaletteDue) {
            uint8_t* palette =
                av_packet_new_side_data(packet.get(), AV_PKT_DATA_PALETTE, mPalette.size());
            if (palette) {
                std::copy(mPalette.begin(), mPalette.end(), palette);
            }
            mPaletteDue = false;
        }
        const int sent = avcodec_send_packet(mDecoder, packet.get());
        av_packet_unref(packet.get());
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            return nullptr;
        }
    }
}

const AVFrame* FrameReader::Read(int32_t frame)
{
    if (!mDecoder || frame < 0 || size_t(frame) >= mShown.size()) {
        return nullptr;
    }
    if (frame == mReadyFrame) {
        mReadyFrame = -1;
        return mFrame;
    }
    mReadyFrame = -1;
    const AVFrame* picture = Decode(frame);
    mLastFrame = picture ? frame : -1;
    return picture;
}

void FrameReader::ReadAhead()
{
    if (mLastFrame < 0 || mReadyFrame >= 0 || size_t(mLastFrame) + 1 >= mShown.size()) {
        return;
    }
    const int32_t next = mLastFrame + 1;
    if (Read(next)) {
        mReadyFrame = next;
    }
}

const AVFrame* FrameReader::Decode(int32_t frame)
{
    const int64_t pts = mShown[size_t(frame)];
    // Linear play reads on; anything else starts again from the key frame before the picture.
    const bool readsOn =
        mLastPts != INT64_MIN && frame > 0 && mShown[size_t(frame) - 1] == mLastPts;
    if (!readsOn && !Seek(pts)) {
        return nullptr;
    }
    const AVFrame* picture = DecodeUntil(pts);
    if (!picture && readsOn && Seek(pts)) {
        picture = DecodeUntil(pts);
    }
    // Where an edit begins between key frames, the frames before it, decoded but never shown,
    // share their times with frames of other edits; a seek may land among them and miss the
    // picture. Starting from the times of earlier frames, ever further back, finds its key frame.
    for (int32_t back = 1; !picture && back <= frame; back *= 2) {
        if (mShown[size_t(frame - back)] < pts && Seek(mShown[size_t(frame - back)])) {
            picture = DecodeUntil(pts);
        }
    }
    return picture;
}

} // namespace LobrinServer
