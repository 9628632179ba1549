// How long the trim takes the source's packets of sound to last, and how far before the span it
// keeps them.
#include "platform/client/server/SoundLength.h"
#include "platform/client/server/TrimMovieInternal.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace LobrinServer {

bool IsCutToSamples(const AVStream& stream)
{
    const AVCodecParameters& codec = *stream.codecpar;
    const int bits = av_get_bits_per_sample(codec.codec_id);
    return codec.codec_type == AVMEDIA_TYPE_AUDIO && bits > 0 && bits % 8 == 0 &&
           codec.ch_layout.nb_channels > 0 && stream.time_base.num == 1 &&
           stream.time_base.den == codec.sample_rate;
}

int64_t SoundPreroll(const AVStream& stream)
{
    if (stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO || IsCutToSamples(stream)) {
        return 0;
    }
    constexpr AVRational kPreroll = {1, 1};
    return av_rescale_q(1, kPreroll, stream.time_base);
}

namespace {

/// The duration that most of the packets have; 0 where none has one.
int64_t MostCommonDuration(const std::vector<PacketTimes>& packets)
{
    std::vector<int64_t> durations;
    for (const PacketTimes& packet : packets) {
        if (packet.duration > 0) {
            durations.push_back(packet.duration);
        }
    }
    std::sort(durations.begin(), durations.end());
    int64_t common = 0;
    size_t most = 0;
    for (auto at = durations.begin(); at != durations.end();) {
        const auto next = std::upper_bound(at, durations.end(), *at);
        if (size_t(next - at) > most) {
            most = size_t(next - at);
            common = *at;
        }
        at = next;
    }
    return common;
}

} // namespace

int64_t PacketLength(const AVStream& stream, const std::vector<PacketTimes>* timed)
{
    const AVCodecParameters& codec = *stream.codecpar;
    if (codec.frame_size > 0 && codec.sample_rate > 0) {
        return av_rescale_q(codec.frame_size, {1, codec.sample_rate}, stream.time_base);
    }
    return timed ? MostCommonDuration(*timed) : 0;
}

bool StateSoundDurations(const AVStream& stream, const std::string& source,
                         std::vector<PacketTimes>& packets)
{
    if (stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO ||
        std::none_of(packets.begin(), packets.end(),
                     [](const PacketTimes& packet) { return packet.duration <= 0; })) {
        return false;
    }
    std::vector<PacketTimes> steps = packets;
    for (size_t at = 0; at + 1 < steps.size(); ++at) {
        if (steps[at].duration <= 0) {
            steps[at].duration = steps[at + 1].dts - steps[at].dts;
        }
    }
    const int64_t length = PacketLength(stream, &steps);
    for (size_t at = 0; at + 1 < packets.size(); ++at) {
        if (packets[at].duration <= 0 && steps[at].duration > 0) {
            packets[at].duration =
                length > 0 ? std::min(steps[at].duration, length) : steps[at].duration;
        }
    }
    PacketTimes& last = packets.back();
    if (last.duration <= 0) {
        const std::optional<int64_t> end = FindSoundEnd(source, true, stream.index, last.pts);
        last.duration = end && *end > last.pts ? *end - last.pts : length;
    }
    return true;
}

} // namespace LobrinServer
