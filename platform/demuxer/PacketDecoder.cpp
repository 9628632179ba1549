#include "platform/demuxer/PacketDecoder.h"

#include <cstring>

namespace Demuxer {

bool IsLinearPcm(const AVCodecParameters& parameters)
{
    return parameters.codec_id < AV_CODEC_ID_ADPCM_IMA_QT &&
           parameters.codec_id != AV_CODEC_ID_PCM_ALAW &&
           parameters.codec_id != AV_CODEC_ID_PCM_MULAW;
}

bool IsOneHostStream(const AVCodecParameters& parameters)
{
    const AVChannelLayout& layout = parameters.ch_layout;
    if (layout.nb_channels != 6 || !IsLinearPcm(parameters))
        return IsOneHostStream(layout.nb_channels);
    const auto has = [&](AVChannel channel) {
        return av_channel_layout_index_from_channel(&layout, channel) >= 0;
    };
    return layout.order != AV_CHANNEL_ORDER_UNSPEC && has(AV_CHAN_FRONT_LEFT) &&
           has(AV_CHAN_FRONT_RIGHT) && has(AV_CHAN_FRONT_CENTER) && has(AV_CHAN_LOW_FREQUENCY) &&
           (has(AV_CHAN_SIDE_LEFT) || has(AV_CHAN_BACK_LEFT)) &&
           (has(AV_CHAN_SIDE_RIGHT) || has(AV_CHAN_BACK_RIGHT));
}

namespace {

/// Far beyond any codec's packet; it bounds what a made-up one can unfold to.
constexpr size_t kMostBytesOfAPacket = 1 << 24;
/// Of a decoder that carries state from the stream's start: 44 seconds of AAC at 48 kHz, decoded
/// in well under a second.
constexpr size_t kPacketsDecodedFromTheStart = 2048;

SampleFormat FormatOf(const AVFrame& frame, const AVCodecContext& context)
{
    constexpr uint64_t kSurroundLayouts[] = {AV_CH_LAYOUT_5POINT0, AV_CH_LAYOUT_5POINT0_BACK,
                                             AV_CH_LAYOUT_5POINT1, AV_CH_LAYOUT_5POINT1_BACK};
    const AVSampleFormat samples = av_get_packed_sample_fmt(AVSampleFormat(frame.format));
    const bool has24Bits = samples == AV_SAMPLE_FMT_S32 && context.bits_per_raw_sample == 24;
    return {.rate = uint32_t(std::max(frame.sample_rate, 0)),
            .channels = frame.ch_layout.nb_channels,
            .bytesPerSample = has24Bits ? 3 : av_get_bytes_per_sample(samples),
            .isFloat = samples == AV_SAMPLE_FMT_FLT || samples == AV_SAMPLE_FMT_DBL,
            .isSurround = frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE &&
                          std::ranges::count(kSurroundLayouts, frame.ch_layout.u.mask) > 0};
}

} // namespace

PacketDecoder::PacketDecoder(const MediaSource& source, const SoundTrack& track)
    : mSource(source), mTrack(track)
{
    Restart();
    if (track.packets.empty() || !DecodeNext() || mFormat.rate == 0 ||
        mFormat.channels > kMostChannels)
        throw Refusal{"a sound track does not decode"};
}

AudioKind PacketDecoder::GetKind() const
{
    constexpr AudioKind kLayers[] = {AudioKind::MPEGLayer3, AudioKind::MPEGLayer3,
                                     AudioKind::MPEGLayer2, AudioKind::MPEGLayer1};
    if (std::ranges::count(kLayers, mTrack.codec->kind) == 0)
        return mTrack.codec->kind;
    const QT::ByteBlock header = mSource.Read(mTrack.packets.front().offset, 2);
    return kLayers[QT::ByteReader(header).U16() >> 1 & 3];
}

/// A flush is not enough: it leaves some decoders their overlap and their noise generator.
void PacketDecoder::Restart()
{
    const AVCodec* decoder = mTrack.codec->decoder
                                 ? avcodec_find_decoder_by_name(mTrack.codec->decoder)
                                 : avcodec_find_decoder(mTrack.parameters->codec_id);
    mContext.reset(decoder && mPacket ? avcodec_alloc_context3(decoder) : nullptr);
    if (!mContext)
        throw Refusal{"there is no decoder for the sound"};
    mContext->thread_count = 1;
    mContext->err_recognition = AV_EF_EXPLODE | AV_EF_CRCCHECK;
    // AC-3 fills the gaps of its spectrum with noise. Seeded from each frame's own bytes, the noise
    // of a frame is the same after a seek as in linear play; a decoder without the option ignores
    // it.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "cons_noisegen", "1", 0);
    const bool isOpen =
        avcodec_parameters_to_context(mContext.get(), mTrack.parameters.get()) >= 0 &&
        avcodec_open2(mContext.get(), decoder, &options) >= 0;
    av_dict_free(&options);
    if (!isOpen) {
        mContext.reset();
        throw Refusal{"the description of the sound is damaged"};
    }
}

std::optional<QT::Bytes> PacketDecoder::Decode(size_t packet)
{
    if (mHasSamples && packet + 1 == mNextPacket)
        return mSamples;
    if (mWasDamaged && packet + 1 == mNextPacket)
        return std::nullopt;
    // Near the start, such a decoder goes on from the first packet, even to one far ahead (the
    // host's time 0 beside pictures that begin late lies well into the sound); farther on, a read
    // that jumps starts its lead-in before the packet, as the cost of linear play would grow.
    const bool isNearTheStart =
        mTrack.codec->isDecodedFromTheStart && packet < kPacketsDecodedFromTheStart;
    const size_t first = isNearTheStart ? 0 : packet - std::min(packet, mTrack.codec->leadIn);
    if (!mContext || packet < mNextPacket || first > mNextPacket) {
        mHasSamples = false;
        Restart();
        mNextPacket = first;
    }
    while (mNextPacket <= packet)
        DecodeNext();
    return mHasSamples ? std::optional<QT::Bytes>(mSamples) : std::nullopt;
}

bool PacketDecoder::DecodeNext()
{
    const Packet& packet = mTrack.packets[mNextPacket++];
    mHasSamples = false;
    mWasDamaged = false;
    mSamples.clear();
    QT::ByteBlock bytes = mSource.Read(packet.offset, packet.size);
    if (bytes.empty() || bytes.size() != packet.size)
        return false;
    mWasDamaged = true;

    mPacket->data = bytes.data();
    mPacket->size = int(bytes.size());
    int result = avcodec_send_packet(mContext.get(), mPacket.get());
    while (result >= 0 && (result = avcodec_receive_frame(mContext.get(), mFrame.get())) >= 0) {
        if (!AppendSamples(*mFrame)) {
            // The rest of the packet must not pass for the next one's samples.
            avcodec_flush_buffers(mContext.get());
            return false;
        }
    }
    mHasSamples = result == AVERROR(EAGAIN) && !mSamples.empty();
    mWasDamaged = !mHasSamples;
    return mHasSamples;
}

bool PacketDecoder::AppendSamples(const AVFrame& frame)
{
    const SampleFormat format = FormatOf(frame, *mContext);
    if (mFormat == SampleFormat{})
        mFormat = format;
    if (format != mFormat || frame.decode_error_flags != 0 || mSamples.size() > kMostBytesOfAPacket)
        return false;

    const bool isPlanar = av_sample_fmt_is_planar(AVSampleFormat(frame.format));
    const auto stored = size_t(av_get_bytes_per_sample(AVSampleFormat(frame.format)));
    const auto kept = size_t(format.bytesPerSample);
    const size_t step = isPlanar ? stored : stored * size_t(format.channels);
    const size_t start = mSamples.size();
    mSamples.resize(start + size_t(frame.nb_samples) * format.BytesPerFrame());
    for (size_t channel = 0; channel < size_t(format.channels); ++channel) {
        const uint8_t* from =
            isPlanar ? frame.extended_data[channel] : frame.data[0] + channel * stored;
        uint8_t* to = mSamples.data() + start + channel * kept;
        // Of 24 bits in 32, the lowest byte is the empty one.
        for (size_t sample = 0; sample < size_t(frame.nb_samples); ++sample)
            std::memcpy(to + sample * format.BytesPerFrame(), from + sample * step + stored - kept,
                        kept);
    }
    return true;
}

} // namespace Demuxer
