/*
 * Reads one sound track of a local file as planar float samples, counted from the host's time 0.
 * Opening picks the track from the host's list, opens a decoder and decides who applies the edits:
 * the demuxer, or this reader by a layout of pieces. Read then pulls packets through DecodeMore
 * and ReceiveSamples until enough is pending, and Deliver empties that queue into the block. Two
 * counters carry the position: `decoded` counts what was queued since the host's time 0, and
 * `decodedRaw`, used with a layout, counts the media's own samples. Rewind and ReadAgain both
 * reopen the input, but ReadAgain keeps the queue and the place in the layout.
 */
#include "platform/client/server/SoundReader.h"

#include "platform/client/server/MovieAtoms.h"
#include "platform/client/server/ShownStreams.h"
#include "platform/container/tracks/SoundOrigin.h"
#include "platform/container/tracks/Timeline.h"
#include "platform/demuxer/PacketDecoder.h"

#include <algorithm>
#include <limits>
#include <ranges>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace LobrinServer {
namespace {

// Lets a packet be freed on each of the ways out of DecodeMore. av_packet_free wants the pointer's
// address, for which the parameter's own copy serves.
struct PacketFreer
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketFreer>;

/// A new decoder of the stream, open; null where it cannot be.
AVCodecContext* OpenDecoder(const AVStream& stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    AVCodecContext* decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    // AC-3 and E-AC-3 fill the gaps of their spectrum with noise: seeded from each frame's own
    // bytes, it is the same whichever frame decoding began at, as in a trim of the movie.
    AVDictionary* options = nullptr;
    // Every decoder is offered this option. One that does not know it leaves it in the dictionary
    // and opens all the same.
    av_dict_set(&options, "cons_noisegen", "1", 0);
    // The decoder's frames then keep the packets' times, the encoder's priming skipped.
    const bool isSet = decoder && avcodec_parameters_to_context(decoder, stream.codecpar) >= 0;
    if (isSet) {
        decoder->pkt_timebase = stream.time_base;
    }
    const bool isOpen = isSet && avcodec_open2(decoder, codec, &options) >= 0;
    // avcodec_open2 leaves the options that it did not use in the dictionary, so it is freed
    // whether or not opening succeeded.
    av_dict_free(&options);
    if (!isOpen) {
        // This also sets the pointer to null, which is then what the caller gets. It does nothing
        // where no context was made.
        avcodec_free_context(&decoder);
    }
    return decoder;
}

} // namespace

// The order matters, as the host's stream numbers count along it. A movie gives its shown sound
// tracks in file order. Another file gives its best stream first and then the rest: with sound at
// 1, 2 and 3 and the best at 2, the list is 2, 1, 3.
std::vector<int> ListSoundStreams(const AVFormatContext& input)
{
    auto& context = const_cast<AVFormatContext&>(input);
    const int best = FindShownStream(context, AVMEDIA_TYPE_AUDIO);
    if (best < 0) {
        return {};
    }
    const bool isMovie = IsMovie(input);
    std::vector<int> streams;
    for (unsigned at = 0; at < input.nb_streams; ++at) {
        const bool isSound = input.streams[at]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        if (isSound && (isMovie ? IsShown(input, *input.streams[at]) : int(at) != best)) {
            streams.push_back(int(at));
        }
    }
    if (!isMovie) {
        streams.insert(streams.begin(), best);
    }
    return streams;
}

// One entry for each stream that the host counts. A track that is not one host stream takes an
// entry for each channel: a stereo track that is one, followed by a track of six channels that is
// not, gives seven entries, and host streams 1 to 6 all name the second track.
std::vector<HostSoundStream> ListHostSoundStreams(const AVFormatContext& input)
{
    std::vector<HostSoundStream> host;
    for (const int index : ListSoundStreams(input)) {
        const AVCodecParameters& parameters = *input.streams[index]->codecpar;
        const int channels = parameters.ch_layout.nb_channels;
        // A track of more channels than any layout has is no sound that the host is given.
        if (channels > Demuxer::kMostChannels) {
            continue;
        }
        // A track whose header tells no channels still takes an entry, so that the numbers after
        // it hold. OpenStreams finds out from the opened decoder whether it has any.
        if (channels < 1 || Demuxer::IsOneHostStream(parameters)) {
            host.push_back({index});
            continue;
        }
        for (int channel = 0; channel < channels; ++channel) {
            host.push_back({index, channel});
        }
    }
    return host;
}

// The time, in units of the sound stream's time base, that is the host's time 0. It depends on
// where the shown pictures start. Without shown pictures the start is left empty, which is not the
// same as a start at 0.
int64_t FindSoundOrigin(const AVFormatContext& input, int index)
{
    auto& context = const_cast<AVFormatContext&>(input);
    const int pictures = FindShownStream(context, AVMEDIA_TYPE_VIDEO);
    std::optional<QT::UnitTime> picturesStart;
    if (pictures >= 0) {
        const AVStream& stream = *input.streams[pictures];
        // Pictures whose start is unknown count from the movie's time 0.
        picturesStart =
            stream.start_time != AV_NOPTS_VALUE
                ? QT::UnitTime{stream.start_time, stream.time_base.num, stream.time_base.den}
                : QT::UnitTime{};
    }
    const AVRational timeBase = input.streams[index]->time_base;
    return int64_t(QT::FindSoundOrigin(picturesStart, timeBase.num, timeBase.den));
}

// Begin and end of the track's edit in sample frames of the media, where the edit starts after the
// start of the last sample. With a time base of 1/600 at 48,000 Hz, a media time of 300 and a
// duration of 60 give 24,000 and 28,800.
std::optional<std::pair<int64_t, int64_t>> FindEditInLastSample(const AVFormatContext& input,
                                                                int index, const std::string& path)
{
    const AVStream& stream = *input.streams[index];
    const bool isMovie = input.iformat && std::string_view(input.iformat->name).starts_with("mov,");
    const int rate = stream.codecpar->sample_rate;
    if (!isMovie || rate <= 0 || stream.time_base.num <= 0 || stream.time_base.den <= 0) {
        return std::nullopt;
    }
    // The demuxer's stream ID is the track's.
    ParsedHeaderOnce header(path);
    const std::optional<LastSampleEdit> track =
        ReadEditBesideLastSample(header.Get(), uint32_t(stream.id));
    if (!track) {
        return std::nullopt;
    }
    const auto [mediaTime, duration] = track->edit;
    // An edit at or before the last sample's start is left to the other ways of applying edits.
    // The second test keeps the sum below from overflowing.
    if (mediaTime <= track->lastStart || duration > INT64_MAX - mediaTime) {
        return std::nullopt;
    }
    const AVRational samples = {1, rate};
    return std::pair(av_rescale_q(mediaTime, stream.time_base, samples),
                     av_rescale_q(mediaTime + duration, stream.time_base, samples));
}

namespace {

/// Where the chunks of uncompressed sound that a file cut short holds whole end, in sample frames
/// of the media, as the native reader ends them; nothing where the file holds every chunk that
/// the edits show. The edits' index copies the chunks' places, not their times in the media,
/// which the media's own index gives.
std::optional<uint64_t> FindPcmHeldWhole(const AVFormatContext& input, const AVStream& stream,
                                         const std::string& path)
{
    const int64_t fileSize = input.pb ? avio_size(input.pb) : -1;
    // The position is compared first, so that the subtraction cannot go below 0. In a file of
    // 1,000 bytes, an entry of 200 bytes at 900 is past the end, as 200 is more than the 100 left.
    const auto isPastTheEnd = [fileSize](const AVIndexEntry& entry) {
        return entry.pos < 0 || entry.pos > fileSize || entry.size > fileSize - entry.pos;
    };
    const auto firstPastTheEnd = [&](const AVStream& listed) -> const AVIndexEntry* {
        const int count = avformat_index_get_entries_count(&listed);
        for (int at = 0; at < count; ++at) {
            const AVIndexEntry* entry =
                avformat_index_get_entry(const_cast<AVStream*>(&listed), at);
            if (entry && isPastTheEnd(*entry)) {
                return entry;
            }
        }
        return nullptr;
    };
    // An unknown size must end the function here, before the index is looked at: against -1 every
    // entry would count as past the end. A file that holds every entry is spared the second
    // opening below.
    if (fileSize < 0 || !firstPastTheEnd(stream)) {
        return std::nullopt;
    }
    const InputPtr media = OpenLocalInput(path, false, true);
    if (!media) {
        return std::nullopt;
    }
    for (unsigned at = 0; at < media->nb_streams; ++at) {
        // The stream is matched by its ID, which is the track's, and not by its place in the other
        // input.
        const AVStream& same = *media->streams[at];
        if (same.id != stream.id) {
            continue;
        }
        const AVIndexEntry* cut = firstPastTheEnd(same);
        if (!cut || cut->timestamp < 0) {
            return std::nullopt;
        }
        // The first entry that is not whole marks the end: all that the index lists before it is
        // held.
        return uint64_t(
            av_rescale_q(cut->timestamp, same.time_base, {1, stream.codecpar->sample_rate}));
    }
    return std::nullopt;
}

} // namespace

// A layout is made just for sound whose samples can be counted plainly: linear PCM of a single
// description, edits that all play at normal speed, and a stream time base equal to the track's
// time scale. For all else the result is empty, and OpenStreams then leaves the edits to the
// demuxer.
std::optional<QT::SoundLayout> LayOutPcmEdits(const AVFormatContext& input, int index,
                                              const std::string& path, int64_t origin)
{
    const AVStream& stream = *input.streams[index];
    const int rate = stream.codecpar->sample_rate;
    if (!IsMovie(input) || !Demuxer::IsLinearPcm(*stream.codecpar) || rate <= 0 || origin < 0) {
        return std::nullopt;
    }
    ParsedHeaderOnce once(path);
    const ParsedHeader* header = once.Get();
    // The demuxer's stream ID is the track's, and its time base the track's time scale.
    const QT::TrackData* track = header ? header->FindTrack(uint32_t(stream.id)) : nullptr;
    if (!track || track->edits.empty() || track->descriptions.size() != 1 ||
        track->timeScale == 0 || stream.time_base.num != 1 ||
        int64_t(stream.time_base.den) != int64_t(track->timeScale) ||
        std::ranges::any_of(track->edits,
                            [](const QT::Edit& edit) { return edit.rate != QT::kFixedOne; })) {
        return std::nullopt;
    }
    const auto mediaDuration =
        uint64_t(QT::RunCursor(track->tables.durations).Advance(track->tables.sampleCount));
    const uint64_t statedEnd = QT::Rescale(mediaDuration, track->timeScale, uint32_t(rate));
    // Media in other files lies at places that this file's size does not bound.
    const bool isInThisFile =
        std::ranges::all_of(track->references, [](const QT::DataReference& reference) {
            return reference.isLocal && reference.path.empty();
        });
    const std::optional<uint64_t> heldEnd =
        isInThisFile ? FindPcmHeldWhole(input, stream, path) : std::nullopt;
    // The media ends at the earlier of what the tables state and what the file holds. If they
    // state 96,000 sample frames and the file holds 90,000 whole, it ends at 90,000 and the layout
    // is told that it was cut short.
    return QT::LayOutSoundEdits({.edits = track->edits,
                                 .timeScale = track->timeScale,
                                 .movieTimeScale = header->movie.timeScale,
                                 .rate = uint32_t(rate),
                                 .origin = uint64_t(origin),
                                 .mediaEnd = std::min(statedEnd, heldEnd.value_or(statedEnd)),
                                 .isCutShort = heldEnd.has_value()});
}

// Null on any failure. The path is stored before OpenStreams runs, which reads the movie's header
// from it, and it is kept because Rewind and ReadAgain open the file anew.
std::unique_ptr<SoundReader> SoundReader::Open(const std::string& path, bool followReferences,
                                               int32_t hostStream)
{
    std::unique_ptr<SoundReader> reader(new SoundReader);
    reader->mPath = path;
    reader->mFollowReferences = followReferences;
    reader->mInput = OpenLocalInput(path, followReferences);
    reader->mFrame = av_frame_alloc();
    if (!reader->mInput || !reader->mFrame || !reader->OpenStreams(hostStream)) {
        return nullptr;
    }
    return reader;
}

bool SoundReader::OpenStreams(int32_t hostStream)
{
    const std::vector<HostSoundStream> host = ListHostSoundStreams(*mInput);
    if (hostStream < 0 || size_t(hostStream) >= host.size()) {
        return false;
    }
    // Just the index is used, so each of the host streams that split a track by channel opens the
    // same track with all its channels.
    const int index = host[size_t(hostStream)].index;
    const AVRational timeBase = mInput->streams[index]->time_base;
    // The stream joins mStreams before its decoder and resampler exist, so that the destructor
    // frees them when a later step fails. Nothing may be added to mStreams while this reference is
    // in use.
    Stream& stream = mStreams.emplace_back(
        Stream{.index = index, .timeBaseNum = timeBase.num, .timeBaseDen = timeBase.den});
    stream.decoder = OpenDecoder(*mInput->streams[index]);
    if (!stream.decoder) {
        return false;
    }
    AVChannelLayout* layout = &stream.decoder->ch_layout;
    stream.channels = layout->nb_channels;
    stream.firstChannel = size_t(mChannelCount);
    // The resampler changes the sample format to planar float and nothing else. Rate and layout
    // stay the same, so a frame's count of samples before conversion also serves as the room
    // needed after it.
    if (stream.channels < 1 ||
        swr_alloc_set_opts2(&stream.resampler, layout, AV_SAMPLE_FMT_FLTP,
                            stream.decoder->sample_rate, layout, stream.decoder->sample_fmt,
                            stream.decoder->sample_rate, 0, nullptr) < 0 ||
        swr_init(stream.resampler) < 0) {
        return false;
    }
    mChannelCount += stream.channels;
    stream.origin =
        av_rescale_q(FindSoundOrigin(*mInput, index), timeBase, {1, stream.decoder->sample_rate});
    // Its one edit starts the track's sound at the movie's start, which is the host's time 0.
    if (const auto edit = FindEditInLastSample(*mInput, index, mPath)) {
        stream.origin = 0;
        // The layout is one piece, shown from the host's time 0. An edit from 24,000 to 28,800
        // gives a piece that starts at media sample 24,000 and a length of 4,800.
        const auto [begin, end] = *edit;
        stream.ownEdits = QT::SoundLayout{.pieces = {{0, uint64_t(std::max<int64_t>(begin, 0))}},
                                          .length = uint64_t(std::max<int64_t>(end - begin, 0))};
        return true;
    }
    stream.ownEdits = LayOutPcmEdits(*mInput, index, mPath, stream.origin);
    if (stream.ownEdits) {
        // From here the reader applies the edits, so the input is opened again with its packets in
        // the media's own order. The flag makes Rewind and ReadAgain open it the same way. The
        // decoder stays, as it has its own copy of the stream's parameters.
        mWithoutEdits = true;
        mInput = OpenLocalInput(mPath, mFollowReferences, true);
        return mInput && unsigned(index) < mInput->nb_streams;
    }
    return true;
}

SoundReader::~SoundReader()
{
    for (Stream& stream : mStreams) {
        swr_free(&stream.resampler);
        avcodec_free_context(&stream.decoder);
    }
    av_frame_free(&mFrame);
}

// Puts the reader back to where Open left it. The origin, the layout and the resampler are kept,
// as they do not depend on the place reached.
bool SoundReader::Rewind()
{
    // Reading again from the start is exact for every demuxer, as a seek is not.
    mInput = OpenLocalInput(mPath, mFollowReferences, mWithoutEdits);
    if (!mInput) {
        return false;
    }
    // A flushed decoder is no new one: AAC's noise that fills some bands would count on, and
    // give other samples than linear play's from the start.
    for (Stream& stream : mStreams) {
        avcodec_free_context(&stream.decoder);
        stream.decoder = OpenDecoder(*mInput->streams[stream.index]);
        if (!stream.decoder) {
            return false;
        }
    }
    mDraining = false;
    mCutShort = false;
    for (Stream& stream : mStreams) {
        stream.packets = 0;
        stream.decoded = 0;
        stream.pending.clear();
        stream.pendingFrames = 0;
        // INT64_MIN is also AV_NOPTS_VALUE: if no packet tells where it ends, FillUpTo adds no
        // silence at the end.
        stream.end = INT64_MIN;
        stream.decodedRaw = 0;
        stream.nextPiece = 0;
        stream.mustReadAgain = false;
    }
    return true;
}

// Serves edits that show media from before the place reached. After a piece that ends at media
// sample 50,000, one that starts at 10,000 needs the decoder to pass 10,000 again. So `decoded`,
// `nextPiece` and the queue stay as they are, and just the counts of the media start over.
bool SoundReader::ReadAgain(Stream& stream)
{
    // The one stream that the reader reads is read again from its start.
    mInput = OpenLocalInput(mPath, mFollowReferences, mWithoutEdits);
    avcodec_free_context(&stream.decoder);
    stream.decoder = mInput ? OpenDecoder(*mInput->streams[stream.index]) : nullptr;
    stream.packets = 0;
    stream.end = INT64_MIN;
    stream.decodedRaw = 0;
    stream.mustReadAgain = false;
    return stream.decoder != nullptr;
}

// Compares the time of the next samples with what is already queued. A gap is filled with silence
// here. An overlap is returned as the number of samples that the caller must drop from the front
// of its frame. At 48,000 Hz, a time base of 1/1000, origin 0 and 48,000 decoded, time 1010 adds
// 480 of silence, time 990 returns 480, and time 1001 is within one unit of 48 and changes
// nothing.
int64_t SoundReader::FillUpTo(Stream& stream, int64_t time)
{
    const int rate = stream.decoder->sample_rate;
    const AVRational timeBase = {stream.timeBaseNum, stream.timeBaseDen};
    if (time == AV_NOPTS_VALUE || rate <= 0 || timeBase.num <= 0 || timeBase.den <= 0) {
        return 0;
    }
    // A time scale coarser than the sample rate states times only to within one of its units.
    const int64_t unit = av_rescale_rnd(1, int64_t(rate) * timeBase.num, timeBase.den, AV_ROUND_UP);
    const int64_t begins = av_rescale_q(time, timeBase, {1, rate}) - stream.origin;
    // Where the sound begins against the host's time 0 is exact, as both are times of the movie.
    const int64_t within = stream.decoded > 0 ? unit : 0;
    // Before anything is queued this also cuts sound that lies before the host's time 0: a frame
    // that begins at -1,008 loses its first 1,008 samples.
    if (stream.decoded - begins > within) {
        return stream.decoded - begins;
    }
    if (begins - stream.decoded <= within) {
        return 0;
    }
    stream.pending.push_back({.silence = begins - stream.decoded});
    stream.pendingFrames += begins - stream.decoded;
    stream.decoded = begins;
    return 0;
}

// Takes from the decoder all that it can give now and says whether samples to play came of it.
// False is no sign of the end: a decoder may want more packets, or the samples may all have been
// cut.
bool SoundReader::ReceiveSamples(Stream& stream)
{
    bool received = false;
    while (avcodec_receive_frame(stream.decoder, mFrame) == 0) {
        if (stream.ownEdits) {
            const int count = mFrame->nb_samples;
            // The samples go to a buffer of their own first, since the edits may show a part of
            // them or none.
            std::vector<std::vector<float>> samples(size_t(stream.channels),
                                                    std::vector<float>(size_t(count)));
            std::vector<uint8_t*> planes;
            for (std::vector<float>& channel : samples) {
                planes.push_back(reinterpret_cast<uint8_t*>(channel.data()));
            }
            const int converted =
                swr_convert(stream.resampler, planes.data(), count,
                            const_cast<const uint8_t**>(mFrame->extended_data), count);
            const int64_t before = stream.pendingFrames;
            TakeWhatTheEditsShow(stream, &samples, std::max(converted, 0));
            av_frame_unref(mFrame);
            received = received || stream.pendingFrames > before;
            continue;
        }
        // This must come before the queue's last piece is taken, because it may add a piece of
        // silence, and the samples belong behind that silence.
        const int64_t overlap = FillUpTo(stream, mFrame->best_effort_timestamp);
        if (stream.pending.empty()) {
            stream.pending.emplace_back();
        }
        std::vector<std::vector<float>>& channels = stream.pending.back().channels;
        channels.resize(size_t(stream.channels));
        const int count = mFrame->nb_samples;
        std::vector<uint8_t*> planes(size_t(stream.channels));
        for (std::vector<float>& pending : channels) {
            // The plane's address is taken after the resize, which may move the samples. It points
            // at the new part, behind what was pending.
            pending.resize(pending.size() + size_t(count));
            planes[size_t(&pending - channels.data())] =
                reinterpret_cast<uint8_t*>(pending.data() + pending.size() - size_t(count));
        }
        const int converted =
            swr_convert(stream.resampler, planes.data(), count,
                        const_cast<const uint8_t**>(mFrame->extended_data), count);
        for (std::vector<float>& pending : channels) {
            pending.resize(pending.size() - size_t(count - std::max(converted, 0)));
        }
        // Of 1,024 converted samples with an overlap of 480, the last 544 are kept. With an
        // overlap of 1,024 or more none is, and `decoded` stays where it was.
        const int kept = KeepPart(stream, std::max(converted, 0), overlap, std::max(converted, 0));
        stream.decoded += kept;
        stream.pendingFrames += kept;
        av_frame_unref(mFrame);
        received = received || kept > 0;
    }
    return received;
}

// Moves `count` samples of the media past the layout and queues what its pieces show of them.
// Without `samples` the stretch is silence. For a piece that starts at media sample 4,800, the
// samples 4,096 to 5,119 give their last 320. The next turn of the loop then wants sample 5,120
// and returns to wait for it.
void SoundReader::TakeWhatTheEditsShow(Stream& stream,
                                       const std::vector<std::vector<float>>* samples,
                                       int64_t count)
{
    // Until ReadAgain has run, what the decoder still gives lies after the place that the piece
    // wants, so it is passed over.
    if (stream.mustReadAgain) {
        return;
    }
    const std::vector<QT::SoundPiece>& pieces = stream.ownEdits->pieces;
    const int64_t first = stream.decodedRaw;
    stream.decodedRaw += count;
    while (stream.nextPiece < pieces.size()) {
        const QT::SoundPiece& piece = pieces[stream.nextPiece];
        // A piece lasts until the next one starts, and the last until the layout's length.
        const auto end =
            int64_t(stream.nextPiece + 1 < pieces.size() ? pieces[stream.nextPiece + 1].start
                                                         : stream.ownEdits->length);
        const int64_t at = stream.decoded;
        int64_t taken = end - at;
        if (taken > 0 && piece.mediaStart) {
            const int64_t media = int64_t(*piece.mediaStart) + at - int64_t(piece.start);
            // The samples wanted have gone by. `nextPiece` and `decoded` stay, so that the second
            // reading takes up this same piece.
            if (media < first) {
                stream.mustReadAgain = true;
                return;
            }
            if (media >= first + count) {
                return;
            }
            taken = std::min(taken, first + count - media);
            if (samples) {
                if (stream.pending.empty()) {
                    stream.pending.emplace_back();
                }
                std::vector<std::vector<float>>& channels = stream.pending.back().channels;
                channels.resize(size_t(stream.channels));
                for (size_t channel = 0; channel < channels.size(); ++channel) {
                    const auto from = (*samples)[channel].begin() + ptrdiff_t(media - first);
                    channels[channel].insert(channels[channel].end(), from,
                                             from + ptrdiff_t(taken));
                }
            }
        }
        if (taken > 0 && (!piece.mediaStart || !samples)) {
            // Within a piece of the queue the silence plays before the samples. Silence that
            // follows samples therefore needs a new piece, while more silence can join a piece
            // that has no samples yet.
            if (stream.pending.empty() || !stream.pending.back().channels.empty()) {
                stream.pending.emplace_back();
            }
            stream.pending.back().silence += taken;
        }
        if (taken > 0) {
            stream.decoded += taken;
            stream.pendingFrames += taken;
        }
        if (stream.decoded >= end) {
            ++stream.nextPiece;
        }
    }
}

// Keeps samples `from` to `to` of the `converted` ones at the end of the queue's last piece. The
// tail is erased first, as erasing the front would shift the place where the tail begins.
int SoundReader::KeepPart(Stream& stream, int converted, int64_t from, int64_t to)
{
    from = std::clamp<int64_t>(from, 0, converted);
    to = std::clamp<int64_t>(to, from, converted);
    for (std::vector<float>& pending : stream.pending.back().channels) {
        const auto base = ptrdiff_t(pending.size()) - converted;
        pending.erase(pending.begin() + base + ptrdiff_t(to), pending.end());
        pending.erase(pending.begin() + base, pending.begin() + base + ptrdiff_t(from));
    }
    return int(to - from);
}

// Reads packets until something new is pending. False means that no more will come, true that Read
// should look again. The last samples can arrive with true and mDraining already set, and the next
// call then returns false.
bool SoundReader::DecodeMore()
{
    if (!mInput || mDraining) {
        return false;
    }
    const auto isLaidOut = [](const Stream& stream) {
        return stream.ownEdits && stream.nextPiece >= stream.ownEdits->pieces.size();
    };
    // Sound that its own edits lay out ends with them.
    if (std::ranges::all_of(mStreams, isLaidOut)) {
        mDraining = true;
        return false;
    }
    Packet packet(av_packet_alloc());
    for (;;) {
        for (Stream& stream : mStreams) {
            if (stream.mustReadAgain && !ReadAgain(stream)) {
                mDraining = true;
                mCutShort = true;
                return false;
            }
        }
        const int error = av_read_frame(mInput.get(), packet.get());
        if (error < 0) {
            bool received = false;
            bool readsAgain = false;
            for (Stream& stream : mStreams) {
                // The index lists every sample of the tables read so far, which a file cut at a
                // sample's start holds no bytes of.
                const bool isCutShort =
                    error != AVERROR_EOF || stream.packets < avformat_index_get_entries_count(
                                                                 mInput->streams[stream.index]);
                // A null packet tells the decoder that the stream has ended, so that it gives the
                // frames it still holds.
                avcodec_send_packet(stream.decoder, nullptr);
                // The call stands first so that it is made for each stream, even when an earlier
                // one has given samples.
                received = ReceiveSamples(stream) || received;
                if (!stream.ownEdits) {
                    // A last packet that lasts longer than its samples ends in silence.
                    FillUpTo(stream, stream.end);
                } else if (!isCutShort) {
                    // Silence that the edits leave after the media's end, up to a piece that
                    // shows media from before it.
                    const int64_t before = stream.pendingFrames;
                    // A count of 0 offers no media. It queues pieces that are silence by the
                    // edits, stops at one that waits for media to come, and asks for another
                    // reading at one that wants media from before.
                    TakeWhatTheEditsShow(stream, nullptr, 0);
                    received = received || stream.pendingFrames > before;
                    readsAgain = readsAgain || stream.mustReadAgain;
                }
                // A file that ends early does not matter to a layout that already has all its
                // pieces. Without a layout it always counts.
                mCutShort = mCutShort || (isCutShort && !isLaidOut(stream));
            }
            if (readsAgain) {
                if (received) {
                    // mDraining is left unset, so the next call finds mustReadAgain at the top of
                    // the loop and opens the input again there.
                    return true;
                }
                continue;
            }
            // The decoders have given what they still held, and then every stream has ended.
            mDraining = true;
            return received;
        }
        const auto stream = std::ranges::find(mStreams, packet->stream_index, &Stream::index);
        if (stream != mStreams.end()) {
            ++stream->packets;
            // A packet that the file holds only a part of.
            mCutShort = mCutShort || (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
            const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (time != AV_NOPTS_VALUE && packet->duration > 0 &&
                time <= INT64_MAX - packet->duration) {
                stream->end = std::max(stream->end, time + packet->duration);
            }
            if (stream->ownEdits) {
                // Every packet is decoded, and the edits applied to what it gives.
                packet->flags &= ~AV_PKT_FLAG_DISCARD;
                // The decoder would otherwise drop the samples that this data names, and
                // `decodedRaw` would no longer match the places in the media that the pieces refer
                // to.
                av_packet_shrink_side_data(packet.get(), AV_PKT_DATA_SKIP_SAMPLES, 0);
            }
            if (mWithoutEdits && time != AV_NOPTS_VALUE) {
                // The gap is counted before the packet is sent, so that its silence is queued
                // ahead of the packet's samples.
                SkipGapBefore(*stream, time);
            }
            // A damaged packet is left out; the sound goes on after it.
            avcodec_send_packet(stream->decoder, packet.get());
            av_packet_unref(packet.get());
            if (ReceiveSamples(*stream)) {
                return true;
            }
        }
        av_packet_unref(packet.get());
    }
}

void SoundReader::SkipGapBefore(Stream& stream, int64_t time)
{
    // A packet begins where the samples before it end, unless its time places it later: the time
    // between is a gap of silence in the media. A time scale coarser than the sample rate states
    // times only to within one of its units.
    const int rate = stream.decoder->sample_rate;
    if (time < 0 || rate <= 0 || stream.timeBaseNum <= 0 || stream.timeBaseDen <= 0) {
        return;
    }
    const int64_t unit =
        av_rescale_rnd(1, int64_t(rate) * stream.timeBaseNum, stream.timeBaseDen, AV_ROUND_UP);
    const int64_t begins =
        av_rescale_rnd(time, int64_t(rate) * stream.timeBaseNum, stream.timeBaseDen, AV_ROUND_DOWN);
    // At 48,000 Hz and a time base of 1/600 one unit is 80 samples. A packet at time 300 begins at
    // 24,000: after 23,000 decoded samples, 1,000 of silence are passed to the edits, but after
    // 23,950 the difference of 50 is taken for rounding.
    if (begins - stream.decodedRaw > unit) {
        TakeWhatTheEditsShow(stream, nullptr, begins - stream.decodedRaw);
    }
}

// Moves up to `count` sample frames from the queue into the block, where each channel has `size`
// places in a row. A piece with 300 of silence and 1,024 samples fills a count of 480 with the
// silence and 180 samples, and stays at the front with 844.
void SoundReader::Deliver(Stream& stream, std::vector<float>& block, size_t size, size_t count)
{
    size_t done = 0;
    while (done < count && !stream.pending.empty()) {
        Piece& piece = stream.pending.front();
        const auto silent = size_t(std::min<int64_t>(piece.silence, int64_t(count - done)));
        piece.silence -= int64_t(silent);
        // Silence is just stepped over: the block must come filled with zeros.
        done += silent;
        const size_t have = piece.channels.empty() ? 0 : piece.channels[0].size();
        const size_t taken = std::min(count - done, have);
        for (size_t channel = 0; channel < piece.channels.size(); ++channel) {
            std::vector<float>& samples = piece.channels[channel];
            std::copy_n(samples.begin(), taken,
                        block.begin() + ptrdiff_t((stream.firstChannel + channel) * size + done));
            samples.erase(samples.begin(), samples.begin() + ptrdiff_t(taken));
        }
        done += taken;
        stream.pendingFrames -= int64_t(silent + taken);
        if (piece.silence == 0 && taken == have) {
            stream.pending.pop_front();
        }
    }
}

// Gives `frames` sample frames, or fewer when no more can be decoded: with 300 left of 1,024 asked
// for, the block holds 300 for each channel, and after that it is empty. At least one stream must
// exist, as it does in a reader that Open returned.
std::vector<float> SoundReader::Read(uint32_t frames)
{
    const auto shortest = [&] {
        return std::ranges::min(mStreams, {}, &Stream::pendingFrames).pendingFrames;
    };
    while (shortest() < int64_t{frames} && DecodeMore()) {}
    const int64_t longest = std::ranges::max(mStreams, {}, &Stream::pendingFrames).pendingFrames;
    // At the end the longest stream sets the count, so that no stream's last samples are lost.
    const auto count = size_t(std::min<int64_t>(frames, mDraining ? longest : shortest()));
    // What a stream lacks at its end is silence.
    std::vector<float> block(count * size_t(mChannelCount), 0.0f);
    for (Stream& stream : mStreams) {
        Deliver(stream, block, count, count);
    }
    return block;
}

} // namespace LobrinServer
