// Decodes the packets of one sound track to interleaved samples, in the codec's own sample format.
#pragma once

#include "platform/demuxer/SoundTrack.h"

namespace Demuxer {

/// The most channels that a sound track may have: far beyond any layout that a movie names, it
/// bounds what a made-up header can ask to be read.
constexpr int32_t kMostChannels = 64;

/// Whether the host is given a track of `channels` as one stream: mono, stereo and 5.1 are; a
/// track of any other count is a stream for each of its channels, on either road.
constexpr bool IsOneHostStream(int32_t channels)
{
    return channels == 1 || channels == 2 || channels == 6;
}

/// Whether the codec stores plain samples, as the native road reads them itself: A-law and mu-law
/// are decoded, though ffmpeg counts them among its PCM.
bool IsLinearPcm(const AVCodecParameters& parameters);

/// As IsOneHostStream, for a track of `parameters`: linear PCM in six channels is one stream only
/// where the movie labels them as 5.1, as the native road tells its own; six unlabelled channels
/// are a stream each.
bool IsOneHostStream(const AVCodecParameters& parameters);

struct SampleFormat
{
    uint32_t rate = 0;
    int32_t channels = 0;
    int32_t bytesPerSample = 0;
    bool isFloat = false;
    /// L, R, C, Ls, Rs, with or without the LFE channel after C.
    bool isSurround = false;

    size_t BytesPerFrame() const { return size_t(channels) * size_t(bytesPerSample); }
    bool operator==(const SampleFormat&) const = default;
};

class PacketDecoder
{
public:
    /// Both must outlive the decoder. The first packet fixes the format; throws Refusal when that
    /// cannot be decoded.
    PacketDecoder(const MediaSource& source, const SoundTrack& track);

    const SampleFormat& GetFormat() const { return mFormat; }
    /// The track's own, except that one tag serves all layers of MPEG audio.
    AudioKind GetKind() const;

    /// Cheapest when it follows the packet before. Nothing for a packet that is damaged, has
    /// another format or cannot be read; otherwise the samples last until the next call.
    std::optional<QT::Bytes> Decode(size_t packet);
    /// Whether the packet last asked for gave nothing although its bytes were read: the decoder
    /// refused them.
    bool WasDamaged() const { return mWasDamaged; }

private:
    void Restart();
    bool DecodeNext();
    bool AppendSamples(const AVFrame& frame);

    const MediaSource& mSource;
    const SoundTrack& mTrack;
    std::unique_ptr<AVCodecContext, Libav::Deleter<avcodec_free_context>> mContext;
    std::unique_ptr<AVPacket, Libav::Deleter<av_packet_free>> mPacket{av_packet_alloc()};
    Libav::FramePtr mFrame = Libav::MakeFrame();
    SampleFormat mFormat;

    size_t mNextPacket = 0;
    /// Whether mSamples are those of the packet before that one.
    bool mHasSamples = false;
    bool mWasDamaged = false;
    QT::ByteBlock mSamples;
};

} // namespace Demuxer
