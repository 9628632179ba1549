// libavformat finds the codecs and the packets. It applies edit lists only to whole packets and
// does not hand them out, so those come from the container parser.
#include "platform/demuxer/SoundTrack.h"

#include "platform/container/reading/Readers.h"
#include "platform/container/tracks/Samples.h"
#include "platform/container/tracks/SoundOrigin.h"
#include "platform/container/tracks/Timeline.h"
#include "platform/demuxer/PacketDecoder.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace Demuxer {
namespace {

// Layer 3 borrows bytes from earlier frames, at low rates from dozens of them.
constexpr Codec kCodecs[] = {
    {AV_CODEC_ID_MP1, AudioKind::MPEGLayer1, 2, "mp1float"},
    {AV_CODEC_ID_MP2, AudioKind::MPEGLayer2, 2, "mp2float"},
    {AV_CODEC_ID_MP3, AudioKind::MPEGLayer3, 32, "mp3float"},
    {AV_CODEC_ID_AC3, AudioKind::AC3, 2},
    // AAC's decoder draws the noise that it substitutes for some bands from a generator that
    // runs on from the stream's start.
    {AV_CODEC_ID_AAC, AudioKind::AAC, 16, nullptr, true},
    {AV_CODEC_ID_DTS, AudioKind::DTS, 8},
    {AV_CODEC_ID_PCM_ALAW, AudioKind::ALaw, 0},
    {AV_CODEC_ID_PCM_MULAW, AudioKind::MuLaw, 0},
    // Each of ALAC's frames stands alone. (IMA ADPCM does not: its decoder carries the predictor
    // over from the block before, so a read that begins anywhere but at the start would differ.)
    {AV_CODEC_ID_ALAC, AudioKind::Other, 0},
};
constexpr Codec kUncompressed{AV_CODEC_ID_NONE, AudioKind::PCM, 0};

constexpr FourCC kProtectedFormats[] = {MakeFourCC("drms"), MakeFourCC("enca"), MakeFourCC("aavd")};

constexpr int kReadBufferSize = 1 << 16;

/// What even a small movie may list, with its pictures in another file.
constexpr uint64_t kSamplesOfAnyFile = 1 << 19;

/// libavformat's reading of the header.
class LibavMovie
{
public:
    explicit LibavMovie(const MediaSource& source) : mSource(source)
    {
        auto* buffer = static_cast<uint8_t*>(av_malloc(kReadBufferSize));
        mInput.reset(buffer
                         ? avio_alloc_context(buffer, kReadBufferSize, 0, this, Read, nullptr, Seek)
                         : nullptr);
        if (!mInput)
            av_free(buffer);
        AVFormatContext* context = mInput ? avformat_alloc_context() : nullptr;
        if (!context)
            throw std::bad_alloc();
        context->pb = mInput.get();

        AVDictionary* options = nullptr;
        av_dict_set(&options, "ignore_editlist", "1", 0);
        av_dict_set(&options, "ignore_chapters", "1", 0);
        const int result = avformat_open_input(&context, "", av_find_input_format("mov"), &options);
        av_dict_free(&options);
        if (result < 0)
            throw Refusal{"the header is damaged"};
        mContext.reset(context);
    }

    std::span<AVStream* const> Streams() const { return {mContext->streams, mContext->nb_streams}; }

private:
    struct InputDeleter
    {
        void operator()(AVIOContext* input) const
        {
            av_free(input->buffer);
            avio_context_free(&input);
        }
    };

    static int Read(void* opaque, uint8_t* buffer, int size)
    try {
        auto& self = *static_cast<LibavMovie*>(opaque);
        const QT::ByteBlock bytes = self.mSource.Read(self.mPosition, uint64_t(size));
        std::ranges::copy(bytes, buffer);
        self.mPosition += bytes.size();
        return bytes.empty() ? AVERROR_EOF : int(bytes.size());
    } catch (const std::bad_alloc&) {
        return AVERROR(ENOMEM);
    }

    static int64_t Seek(void* opaque, int64_t offset, int whence)
    {
        auto& self = *static_cast<LibavMovie*>(opaque);
        if (whence & AVSEEK_SIZE)
            return int64_t(self.mSource.Size());
        if ((whence & ~AVSEEK_FORCE) != SEEK_SET || offset < 0)
            return AVERROR(EINVAL);
        self.mPosition = uint64_t(offset);
        return offset;
    }

    const MediaSource& mSource;
    uint64_t mPosition = 0;
    std::unique_ptr<AVIOContext, InputDeleter> mInput;
    std::unique_ptr<AVFormatContext, Libav::Deleter<avformat_close_input>> mContext;
};

bool IsEnabled(const QT::TrackData& track, const char (&mediaType)[5])
{
    return track.isEnabled && track.mediaType == MakeFourCC(mediaType);
}

void CheckSoundTrack(const QT::TrackData& track)
{
    const QT::Description& description = track.DescriptionAt(0);
    if (std::ranges::count(kProtectedFormats, description.format) > 0)
        throw Refusal{"the sound is protected", true};
    if (track.descriptions.size() != 1 || track.timeScale == 0)
        throw Refusal{"a sound track has no single format"};
    if (!track.ReferenceOf(description).isLocal)
        throw Refusal{"a sound track lies in another file"};
    if (std::ranges::any_of(track.edits,
                            [](const auto& edit) { return edit.rate != QT::kFixedOne; }))
        throw Refusal{"an edit changes the speed of the sound"};
}

void CheckMovie(const QT::MovieData& movie)
{
    if (movie.isFragmented)
        throw Refusal{"the movie is fragmented"};
    for (const QT::TrackData& track : movie.tracks) {
        if (IsEnabled(track, "soun"))
            CheckSoundTrack(track);
        // libavformat sets memory aside for each sample of each track, but not for each of PCM.
        if (track.DescriptionAt(0).sound.pcmFormat == 0 &&
            track.tables.sampleCount > kSamplesOfAnyFile + movie.fileSize)
            throw Refusal{"a track lists more samples than the file can hold"};
    }
}

const Codec& FindCodec(const QT::TrackData& track, const AVCodecParameters& parameters)
{
    const auto* codec = std::ranges::find(kCodecs, parameters.codec_id, &Codec::id);
    if (codec != std::end(kCodecs))
        return *codec;
    if (track.DescriptionAt(0).sound.pcmFormat == 0 || parameters.codec_type != AVMEDIA_TYPE_AUDIO)
        throw Refusal{"the sound has an unknown codec"};
    return kUncompressed;
}

void ListPackets(AVStream& stream, uint64_t fileSize, SoundTrack& track)
{
    const int count = avformat_index_get_entries_count(&stream);
    uint64_t bytesLeft = fileSize;
    for (int index = 0; index < count; ++index) {
        const AVIndexEntry entry = *avformat_index_get_entry(&stream, index);
        const auto offset = uint64_t(entry.pos);
        const auto size = uint32_t(entry.size);
        // Packets that overlap would make a small file any amount of work.
        if (offset > fileSize || size > std::min(fileSize - offset, bytesLeft)) {
            track.isCutShort = true;
            return;
        }
        bytesLeft -= size;
        const uint64_t end = index + 1 < count
                                 ? uint64_t(avformat_index_get_entry(&stream, index + 1)->timestamp)
                                 : track.mediaDuration;
        track.packets.push_back({offset, size, uint32_t(end - uint64_t(entry.timestamp))});
    }
}

SoundTrack ReadSoundTrack(const QT::MovieData& movie, const QT::TrackData& data, AVStream& stream)
{
    // The movie client gives sound of such channels as a stream for each channel, and so does the
    // native road's linear PCM; so must this road, which reads the plain copies of movies that the
    // others read (a trim of a fragmented one, or of a range whose pictures begin after a key
    // frame): it leaves them to the client. Five channels of compressed sound stay, served here as
    // 5.1 with a silent LFE channel, and so do A-law and mu-law in any channels, as the native road
    // has always served them; linear PCM of five is five streams on the other roads.
    const bool isPcm = stream.codecpar->codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
    const bool isLinearPcm = IsLinearPcm(*stream.codecpar);
    if (const int channels = stream.codecpar->ch_layout.nb_channels;
        channels > 0 && (isLinearPcm || (!isPcm && channels != 5)) &&
        !IsOneHostStream(*stream.codecpar))
        throw Refusal{"the channels of the sound track are streams of their own"};
    SoundTrack track{.codec = &FindCodec(data, *stream.codecpar),
                     .timeScale = data.timeScale,
                     .movieTimeScale = movie.timeScale,
                     .mediaDuration = uint64_t(
                         QT::RunCursor(data.tables.durations).Advance(data.tables.sampleCount)),
                     .edits = data.edits};
    track.parameters.reset(avcodec_parameters_alloc());
    if (!track.parameters || avcodec_parameters_copy(track.parameters.get(), stream.codecpar) < 0)
        throw std::bad_alloc();
    ListPackets(stream, movie.fileSize, track);
    return track;
}

/// How long a picture track is shown from its first picture, in its own time scale, as
/// ShownPicturesLength tells; but never shorter than its header says,
/// after its empty edits, where the samples end sooner than one unit of the movie's time scale
/// would round to, since such pictures have damaged timing. Nothing where pictures come more than
/// 1,000 a second, whose timing is damaged too, so that nothing tells where they end.
std::optional<uint64_t> FindShownLength(const QT::MovieData& movie, const QT::TrackData& track)
{
    constexpr uint64_t kMostFramesPerSecond = 1000;
    const uint64_t samples =
        uint64_t(QT::RunCursor(track.tables.durations).Advance(track.tables.sampleCount));
    const uint64_t shown = QT::ShownPicturesLength(movie, track);
    uint64_t empty = 0;
    for (const QT::Edit& edit : track.edits) {
        if (edit.mediaTime < 0)
            empty += QT::RescaleNearest(edit.duration, movie.timeScale, track.timeScale);
    }
    const uint64_t header =
        QT::RescaleNearest(track.headerDuration, movie.timeScale, track.timeScale);
    // The header's length is rounded to the movie's time scale.
    const uint64_t unit =
        movie.timeScale == 0 ? 0 : QT::Rescale(1, movie.timeScale, track.timeScale) + 1;
    const uint64_t stated = header - std::min(header, empty);
    if (stated > samples + unit)
        return std::max(shown, stated);
    if (uint64_t{track.tables.sampleCount} * track.timeScale > kMostFramesPerSecond * samples)
        return std::nullopt;
    return shown;
}

/// Each sound track's origin, from the start of the first enabled picture track, and where those
/// pictures end.
void FindOrigins(const QT::MovieData& movie, MovieContents& contents)
{
    const auto pictures = std::ranges::find_if(
        movie.tracks, [](const QT::TrackData& track) { return IsEnabled(track, "vide"); });
    if (pictures == movie.tracks.end())
        return;
    const QT::UnitTime start{int64_t(QT::FirstShownTime(movie, *pictures)), 1, pictures->timeScale};
    const std::optional<uint64_t> length = FindShownLength(movie, *pictures);
    for (SoundTrack& sound : contents.soundTracks) {
        sound.origin = QT::FindSoundOrigin(start, 1, sound.timeScale);
        sound.picturesLength = length;
        sound.picturesTimeScale = pictures->timeScale;
    }
}

} // namespace

MovieContents ReadMovieContents(const MediaSource& source)
{
    QT::MovieData movie;
    if (QT::ReadMovie(source, source.Path(), movie) < 0)
        throw Refusal{"the file is not a movie"};
    CheckMovie(movie);

    const LibavMovie libavMovie(source);
    // Cover art is a stream but not a track.
    std::vector<AVStream*> streams;
    std::ranges::copy_if(libavMovie.Streams(), std::back_inserter(streams), [](AVStream* stream) {
        return !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
    });
    if (streams.size() != movie.tracks.size())
        throw Refusal{"the tracks are damaged"};

    MovieContents contents;
    for (size_t index = 0; index < streams.size(); ++index) {
        const QT::TrackData& track = movie.tracks[index];
        contents.hasVideo |= IsEnabled(track, "vide");
        if (IsEnabled(track, "soun"))
            contents.soundTracks.push_back(ReadSoundTrack(movie, track, *streams[index]));
    }
    FindOrigins(movie, contents);
    return contents;
}

} // namespace Demuxer
