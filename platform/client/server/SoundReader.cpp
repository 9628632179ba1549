#include "platform/client/server/SoundReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace LobrinServer {

std::unique_ptr<SoundReader> SoundReader::Open(const std::string& path)
{
    std::unique_ptr<SoundReader> reader(new SoundReader);
    reader->mPath = path;
    reader->mInput = OpenLocalInput(path);
    const AVCodec* codec = nullptr;
    if (!reader->mInput ||
        (reader->mStream = av_find_best_stream(reader->mInput.get(), AVMEDIA_TYPE_AUDIO, -1, -1,
                                               &codec, 0)) < 0 ||
        !codec) {
        return nullptr;
    }
    const AVCodecParameters& parameters = *reader->mInput->streams[reader->mStream]->codecpar;
    reader->mDecoder = avcodec_alloc_context3(codec);
    reader->mFrame = av_frame_alloc();
    if (!reader->mDecoder || !reader->mFrame ||
        avcodec_parameters_to_context(reader->mDecoder, &parameters) < 0 ||
        avcodec_open2(reader->mDecoder, codec, nullptr) < 0) {
        return nullptr;
    }
    AVChannelLayout* layout = &reader->mDecoder->ch_layout;
    reader->mChannels = layout->nb_channels;
    if (reader->mChannels < 1 ||
        swr_alloc_set_opts2(&reader->mResampler, layout, AV_SAMPLE_FMT_FLTP,
                            reader->mDecoder->sample_rate, layout, reader->mDecoder->sample_fmt,
                            reader->mDecoder->sample_rate, 0, nullptr) < 0 ||
        swr_init(reader->mResampler) < 0) {
        return nullptr;
    }
    reader->mPending.resize(size_t(reader->mChannels));
    return reader;
}

SoundReader::~SoundReader()
{
    swr_free(&mResampler);
    av_frame_free(&mFrame);
    avcodec_free_context(&mDecoder);
}

bool SoundReader::Rewind()
{
    // Reading again from the start is exact for every demuxer, as a seek is not.
    mInput = OpenLocalInput(mPath);
    avcodec_flush_buffers(mDecoder);
    mDraining = false;
    for (std::vector<float>& channel : mPending) {
        channel.clear();
    }
    return mInput != nullptr;
}

bool SoundReader::DecodeMore()
{
    AVPacket* packet = av_packet_alloc();
    bool decoded = false;
    while (!decoded && mInput) {
        const int received = avcodec_receive_frame(mDecoder, mFrame);
        if (received == 0) {
            const int count = mFrame->nb_samples;
            std::vector<uint8_t*> planes(static_cast<size_t>(mChannels));
            for (int channel = 0; channel < mChannels; ++channel) {
                std::vector<float>& pending = mPending[size_t(channel)];
                pending.resize(pending.size() + size_t(count));
                planes[size_t(channel)] =
                    reinterpret_cast<uint8_t*>(pending.data() + pending.size() - size_t(count));
            }
            const int converted =
                swr_convert(mResampler, planes.data(), count,
                            const_cast<const uint8_t**>(mFrame->extended_data), count);
            for (std::vector<float>& pending : mPending) {
                pending.resize(pending.size() - size_t(count - std::max(converted, 0)));
            }
            av_frame_unref(mFrame);
            decoded = converted > 0;
            continue;
        }
        if (received != AVERROR(EAGAIN) || mDraining) {
            break;
        }
        int read = 0;
        while ((read = av_read_frame(mInput.get(), packet)) >= 0 &&
               packet->stream_index != mStream) {
            av_packet_unref(packet);
        }
        if (read < 0) {
            mDraining = true;
            avcodec_send_packet(mDecoder, nullptr);
            continue;
        }
        const int sent = avcodec_send_packet(mDecoder, packet);
        av_packet_unref(packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            break;
        }
    }
    av_packet_free(&packet);
    return decoded;
}

std::vector<float> SoundReader::Read(uint32_t frames)
{
    while (!mPending.empty() && mPending[0].size() < frames && DecodeMore()) {}
    const size_t count = mPending.empty() ? 0 : std::min<size_t>(frames, mPending[0].size());
    std::vector<float> block;
    block.reserve(count * size_t(mChannels));
    for (std::vector<float>& channel : mPending) {
        block.insert(block.end(), channel.begin(), channel.begin() + ptrdiff_t(count));
        channel.erase(channel.begin(), channel.begin() + ptrdiff_t(count));
    }
    return block;
}

} // namespace LobrinServer
