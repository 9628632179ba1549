#include "platform/client/server/SoundPriming.h"

#include "platform/client/server/MovieAtoms.h"

namespace LobrinServer {

namespace {

const QT::TrackData* FindTrack(ParsedHeaderOnce& header, const AVStream& stream)
{
    const ParsedHeader* parsed = stream.id > 0 ? header.Get() : nullptr;
    return parsed ? parsed->FindTrack(uint32_t(stream.id)) : nullptr;
}

} // namespace

zelmediatypes::SoundPriming FindSoundPriming(const AVFormatContext& input, const AVStream& pictures,
                                             const std::string& path)
{
    ParsedHeaderOnce header(path);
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
            if (const QT::TrackData* track = FindTrack(header, pictures);
                track && !track->edits.empty()) {
                return {};
            }
            return {-first->timestamp, stream.time_base.num, stream.time_base.den};
        }
        // Without an edit or a roll distance in a movie's header nothing tells of any priming:
        // such sound starts with the pictures, as every reader plays it. Fragments, whose header
        // lists no samples, keep a packet of it. A later track's roll tells nothing of it.
        const QT::TrackData* track = FindTrack(header, stream);
        if ((!track || track->declaresRoll) && stream.codecpar->frame_size > 0 &&
            stream.codecpar->sample_rate > 0) {
            return {stream.codecpar->frame_size, 1, stream.codecpar->sample_rate};
        }
        return {};
    }
    return {};
}

} // namespace LobrinServer
