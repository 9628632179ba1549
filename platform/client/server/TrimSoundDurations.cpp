// How long the trim takes the source's packets of sound to last, and how far before the span it
// keeps them.
#include "platform/client/server/LocalInput.h"
#include "platform/client/server/MovieAtoms.h"
#include "platform/client/server/SoundLength.h"
#include "platform/client/server/TrimMovieInternal.h"

#include <algorithm>
#include <optional>
#include <vector>

extern "C" {
#include <libavutil/intreadwrite.h>
}

namespace LobrinServer {

bool IsCutToSamples(const AVStream& stream)
{
    const AVCodecParameters& codec = *stream.codecpar;
    const int bits = av_get_bits_per_sample(codec.codec_id);
    return codec.codec_type == AVMEDIA_TYPE_AUDIO && bits > 0 && bits % 8 == 0 &&
           codec.ch_layout.nb_channels > 0 && stream.time_base.num == 1 &&
           stream.time_base.den == codec.sample_rate;
}

int64_t SampleFrameBytes(const AVCodecParameters& codec)
{
    return int64_t{av_get_bits_per_sample(codec.codec_id) / 8} * codec.ch_layout.nb_channels;
}

void SkippedSamples::Drop(AVPacket& packet)
{
    if (packet.stream_index < 0 || size_t(packet.stream_index) >= mLeft.size()) {
        return;
    }
    const AVStream& stream = *mInput.streams[packet.stream_index];
    int64_t& left = mLeft[size_t(packet.stream_index)];
    size_t size = 0;
    uint8_t* side = av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (!IsCutToSamples(stream) || packet.pts == AV_NOPTS_VALUE) {
        return;
    }
    if (side != nullptr && size >= 4) {
        left = AV_RL32(side);
        // Taken here, where the packet's frames are cut, not again by its reader.
        AV_WL32(side, 0);
    }
    const int64_t frameSize = SampleFrameBytes(*stream.codecpar);
    const int64_t frames = packet.size / frameSize;
    const int64_t skipped = std::min(left, frames);
    if (skipped <= 0) {
        return;
    }
    left -= skipped;
    if (skipped == frames) {
        packet.flags |= AV_PKT_FLAG_DISCARD;
        return;
    }
    packet.data += skipped * frameSize;
    packet.size = int((frames - skipped) * frameSize);
    packet.pts += skipped;
    packet.dts = packet.dts != AV_NOPTS_VALUE ? packet.dts + skipped : packet.pts;
    packet.duration = packet.duration > skipped ? packet.duration - skipped : frames - skipped;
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

namespace {

/// One unit of the movie's time scale, and one of the track's where it is coarser than a sample,
/// in the track's units: by how much a writer's rounding may end the track's last edit short of
/// its media, which the host then reads to the end.
int64_t EditRounding(const EditedTrack& track, int rate)
{
    // A track of no time scale (a damaged file) adds no rounding of its own.
    const auto unit = [&](int64_t scale) {
        return scale > 0 ? (int64_t{rate} + scale - 1) / scale : 0;
    };
    return av_rescale(unit(track.movieScale) +
                          (track.trackScale >= uint32_t(rate) ? 0 : unit(track.trackScale)),
                      track.trackScale, rate);
}

/// Ends the last of the packets of compressed sound where the track's own last sample ends, as the
/// host reads the sound. The demuxer ends it where the track's edit does, which a writer rounds
/// to the movie's units: past the media (an AAC packet that holds 907 sample frames after 2387 ms
/// stated in thousandths of a second is read as 912), where a copy would show samples that the
/// source does not hold, or short of it (328 read as 304 after 2481 ms), which the host reads to
/// the media's end all the same where the edit falls short of it by less than that rounding. An
/// edit that ends sooner than that cuts the sound as it says. True where the packet was changed.
bool EndWithTheTracksLastSample(const AVStream& stream, const std::string& source,
                                std::vector<PacketTimes>& packets)
{
    const int rate = stream.codecpar->sample_rate;
    if (packets.empty() || stream.id <= 0 || IsCutToSamples(stream) || stream.time_base.num != 1 ||
        rate <= 0) {
        return false;
    }
    const std::optional<EditedTrack> track = ReadEditedTrack(source, uint32_t(stream.id));
    // Only where each packet is one of the track's samples, as they lie in the file, and the last
    // edit shows them.
    if (!track || track->samples.size() != packets.size() || track->edits.empty() ||
        track->edits.back().mediaTime < 0 || track->movieScale == 0 ||
        int64_t{track->trackScale} != stream.time_base.den ||
        track->samples.back().decodeTime - track->samples.front().decodeTime !=
            packets.back().dts - packets.front().dts) {
        return false;
    }
    const int64_t own = track->samples.back().duration;
    PacketTimes& last = packets.back();
    const int64_t rounding = EditRounding(*track, rate);
    if (own <= 0 || last.duration == own ||
        (last.duration < own && own - last.duration >= rounding)) {
        return false;
    }
    last.duration = own;
    return true;
}

/// The bytes of one sample frame of uncompressed sound; 0 for other streams.
int64_t FrameBytes(const AVStream& stream)
{
    return IsCutToSamples(stream) ? SampleFrameBytes(*stream.codecpar) : 0;
}

/// The demuxer's last entry of the stream's index, where it is the last of `packets`.
const AVIndexEntry* LastEntry(const AVStream& stream, const std::vector<PacketTimes>& packets)
{
    auto& demuxed = const_cast<AVStream&>(stream);
    const int entries = avformat_index_get_entries_count(&demuxed);
    const AVIndexEntry* entry =
        entries > 0 ? avformat_index_get_entry(&demuxed, entries - 1) : nullptr;
    return entry && !packets.empty() && entry->timestamp == packets.back().dts &&
                   (entry->flags & AVINDEX_DISCARD_FRAME) == 0
               ? entry
               : nullptr;
}

/// The track's last edit, where it shows media: where it ends in the track's units, to the
/// nearest, as the demuxer and the host take it, and by how much a writer's rounding may end it
/// short of the media (see EditRounding).
struct LastEdit
{
    int64_t end = 0;
    int64_t rounding = 0;
};

std::optional<LastEdit> FindLastEdit(const AVStream& stream, const std::string& source)
{
    ParsedHeaderOnce header(source);
    const ParsedHeader* parsed = header.Get();
    const QT::TrackData* track =
        parsed && stream.id > 0 ? parsed->FindTrack(uint32_t(stream.id)) : nullptr;
    if (!track || track->edits.empty() || track->edits.back().mediaTime < 0 ||
        parsed->movie.timeScale == 0 || stream.codecpar->sample_rate <= 0) {
        return std::nullopt;
    }
    const QT::Edit& edit = track->edits.back();
    const uint32_t movieScale = parsed->movie.timeScale;
    return LastEdit{
        .end = edit.mediaTime +
               int64_t((__int128{edit.duration} * track->timeScale + movieScale / 2) / movieScale),
        .rounding = EditRounding({.movieScale = movieScale, .trackScale = track->timeScale},
                                 stream.codecpar->sample_rate)};
}

/// Ends the last packet of uncompressed sound where its bytes do, as the host reads the sound,
/// where the track's last edit ends short of them by less than a writer's rounding of it to the
/// movie's units (987 ms stated for 43540 sample frames at 44.1 kHz, which the demuxer ends at
/// 43527): the demuxer ends the packet at the edit, and a copy of the last samples that the host
/// reads would be refused. An edit that ends sooner than that cuts the sound as it says. True
/// where the packet was changed.
bool EndWithTheLastBytes(const AVStream& stream, const std::string& source,
                         std::vector<PacketTimes>& packets)
{
    const int64_t frameBytes = FrameBytes(stream);
    const AVIndexEntry* entry = LastEntry(stream, packets);
    if (!entry || frameBytes <= 0) {
        return false;
    }
    PacketTimes& last = packets.back();
    const int64_t own = int64_t{entry->size} / frameBytes;
    // Only where the edit alone shortened it.
    if (last.duration <= 0 || own <= last.duration) {
        return false;
    }
    const std::optional<LastEdit> edit = FindLastEdit(stream, source);
    if (!edit || own - last.duration >= edit->rounding) {
        return false;
    }
    last.duration = own;
    return true;
}

/// The packets of uncompressed sound that begin past the track's last edit, where it ends short of
/// them by less than a writer's rounding (4098 sample frames at 8 kHz, in 1024-frame packets, in
/// 307 of 1/600 s: the demuxer ends at 4093 and leaves out the last two frames), which the host
/// reads: taken from the index of the media as it lies, after the packet that the demuxer ends
/// with. Nothing where the edit really cuts the sound, or the index does not show where it ends.
std::vector<SeamSample> AddPcmPastTheEdit(const AVStream& stream, const std::string& source,
                                          std::vector<PacketTimes>& packets)
{
    const int64_t frameBytes = FrameBytes(stream);
    const AVIndexEntry* entry = LastEntry(stream, packets);
    const std::optional<LastEdit> edit =
        entry && frameBytes > 0 ? FindLastEdit(stream, source) : std::nullopt;
    if (!edit) {
        return {};
    }
    const InputPtr media = OpenLocalInput(source, true, true);
    if (!media || stream.index < 0 || unsigned(stream.index) >= media->nb_streams) {
        return {};
    }
    AVStream& lying = *media->streams[stream.index];
    const int entries = avformat_index_get_entries_count(&lying);
    int at = entries - 1;
    while (at >= 0 && avformat_index_get_entry(&lying, at)->pos != entry->pos) {
        --at;
    }
    const AVIndexEntry* matched = at >= 0 ? avformat_index_get_entry(&lying, at) : nullptr;
    if (!matched || at + 1 >= entries || matched->size != entry->size) {
        return {};
    }
    const PacketTimes& last = packets.back();
    const int64_t shift = last.dts - matched->timestamp;
    std::vector<SeamSample> added;
    int64_t end = last.dts + int64_t{entry->size} / frameBytes;
    for (++at; at < entries; ++at) {
        const AVIndexEntry& next = *avformat_index_get_entry(&lying, at);
        const int64_t time = next.timestamp + shift;
        const int64_t lasts = int64_t{next.size} / frameBytes;
        if (next.size <= 0 || time != end || lasts <= 0) {
            return {};
        }
        added.push_back({.offset = uint64_t(next.pos),
                         .size = uint32_t(next.size),
                         .pts = time,
                         .dts = time,
                         .duration = lasts,
                         .isKey = true});
        end = time + lasts;
    }
    // In the media's units, which are the sample frames.
    if (end - shift - edit->end >= edit->rounding) {
        return {};
    }
    for (const SeamSample& sample : added) {
        packets.push_back(
            {.pts = sample.pts, .dts = sample.dts, .duration = sample.duration, .isKey = true});
    }
    packets[packets.size() - added.size() - 1].duration = int64_t{entry->size} / frameBytes;
    return added;
}

} // namespace

std::vector<SeamSample> AddSamplesPastTheEdit(const AVStream& stream, const std::string& source,
                                              std::vector<PacketTimes>& packets)
{
    const int rate = stream.codecpar->sample_rate;
    if (IsCutToSamples(stream)) {
        return AddPcmPastTheEdit(stream, source, packets);
    }
    if (stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO || packets.empty() || stream.id <= 0 ||
        stream.time_base.num != 1 || rate <= 0) {
        return {};
    }
    const std::optional<EditedTrack> track = ReadEditedTrack(source, uint32_t(stream.id));
    // Only where the demuxer's packets are the track's first samples, as they lie in the file,
    // and one edit shows them, after empty ones at most.
    const size_t given = packets.size();
    if (!track || track->samples.size() <= given || track->edits.empty() ||
        track->movieScale == 0 || int64_t{track->trackScale} != stream.time_base.den ||
        track->samples[given - 1].decodeTime - track->samples.front().decodeTime !=
            packets.back().dts - packets.front().dts ||
        std::any_of(track->edits.begin(), track->edits.end() - 1,
                    [](const QT::Edit& edit) { return edit.mediaTime >= 0; })) {
        return {};
    }
    const QT::Edit& edit = track->edits.back();
    const QT::Sample& last = track->samples.back();
    const int64_t mediaEnd = last.decodeTime + int64_t{last.duration};
    // The edit's end in the track's units, to the nearest, as the demuxer and the host take it.
    const int64_t editEnd =
        edit.mediaTime +
        int64_t((__int128{edit.duration} * track->trackScale + track->movieScale / 2) /
                track->movieScale);
    if (edit.mediaTime < 0 || editEnd > track->samples[given].decodeTime ||
        editEnd + EditRounding(*track, rate) <= mediaEnd) {
        return {};
    }
    // The demuxer's times are the track's moved by as much as its first packet is.
    const int64_t shift = packets.front().dts - track->samples.front().decodeTime;
    std::vector<SeamSample> added;
    for (size_t at = given; at < track->samples.size(); ++at) {
        const QT::Sample& sample = track->samples[at];
        if (sample.decodeTime < track->samples[at - 1].decodeTime || sample.size == 0) {
            packets.resize(given);
            return {};
        }
        const int64_t time = sample.decodeTime + shift;
        packets.push_back({.pts = time, .dts = time, .duration = sample.duration, .isKey = true});
        added.push_back({.offset = sample.offset,
                         .size = sample.size,
                         .pts = time,
                         .dts = time,
                         .duration = sample.duration,
                         .isKey = true});
    }
    // Only once every sample is taken: where one is refused, the demuxer's packets stay as it
    // gave them.
    packets[given - 1].duration = track->samples[given - 1].duration;
    return added;
}

bool StateSoundDurations(const AVStream& stream, const std::string& source,
                         std::vector<PacketTimes>& packets)
{
    if (stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
        return false;
    }
    if (std::none_of(packets.begin(), packets.end(),
                     [](const PacketTimes& packet) { return packet.duration <= 0; })) {
        return IsCutToSamples(stream) ? EndWithTheLastBytes(stream, source, packets)
                                      : EndWithTheTracksLastSample(stream, source, packets);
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
    EndWithTheTracksLastSample(stream, source, packets);
    return true;
}

} // namespace LobrinServer
