#include "platform/client/server/SoundPriming.h"

#include "platform/client/server/MovieAtoms.h"

namespace LobrinServer {

namespace {

bool HasOwnEdit(const AVStream& pictures, const std::string& path)
{
    if (pictures.id <= 0) {
        return false;
    }
    ParsedHeaderOnce header(path);
    const ParsedHeader* parsed = header.Get();
    const QT::TrackData* track = parsed ? parsed->FindTrack(uint32_t(pictures.id)) : nullptr;
    return track && !track->edits.empty();
}

} // namespace

zelmediatypes::SoundPriming FindSoundPriming(const AVFormatContext& input, const AVStream& pictures,
                                             const std::string& path)
{
    // Whether or not the movie plays a track, the muxer moved the pictures by its priming.
    for (unsigned index = 0; index < input.nb_streams; ++index) {
        // The demuxer's index is read only, though its getter takes no const stream.
        AVStream& stream = *input.streams[index];
        if (stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO ||
            stream.codecpar->codec_id != AV_CODEC_ID_AAC || stream.time_base.num <= 0 ||
            stream.time_base.den <= 0) {
            continue;
        }
        const AVIndexEntry* first = avformat_index_get_entries_count(&stream) > 0
                                        ? avformat_index_get_entry(&stream, 0)
                                        : nullptr;
        if (first && first->timestamp < 0) {
            if (HasOwnEdit(pictures, path)) {
                return {};
            }
            return {-first->timestamp, stream.time_base.num, stream.time_base.den};
        }
        if (stream.codecpar->frame_size > 0 && stream.codecpar->sample_rate > 0) {
            return {stream.codecpar->frame_size, 1, stream.codecpar->sample_rate};
        }
    }
    return {};
}

} // namespace LobrinServer
