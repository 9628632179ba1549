#include "platform/client/server/SoundPriming.h"

#include "platform/client/server/SoundReader.h"

namespace LobrinServer {

zelmediatypes::SoundPriming FindSoundPriming(const AVFormatContext& input)
{
    for (const int index : ListSoundStreams(input)) {
        // The demuxer's index is read only, though its getter takes no const stream.
        AVStream& stream = *input.streams[index];
        if (stream.codecpar->codec_id != AV_CODEC_ID_AAC || stream.time_base.num <= 0 ||
            stream.time_base.den <= 0) {
            continue;
        }
        const AVIndexEntry* first = avformat_index_get_entries_count(&stream) > 0
                                        ? avformat_index_get_entry(&stream, 0)
                                        : nullptr;
        if (first && first->timestamp < 0) {
            return {-first->timestamp, stream.time_base.num, stream.time_base.den};
        }
        if (stream.codecpar->frame_size > 0 && stream.codecpar->sample_rate > 0) {
            return {stream.codecpar->frame_size, 1, stream.codecpar->sample_rate};
        }
    }
    return {};
}

} // namespace LobrinServer
