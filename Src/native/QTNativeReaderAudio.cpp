// Chooses the reader of the audio stream that the host asks about, and describes that stream.
#include "Src/mpeg/audio/MainConceptAudioReader.h"
#include "Src/native/OpenDecision.h"
#include "Src/native/QTNativeReader.h"
#include "Src/native/UsageReports.h"
#include "Src/native/tracks/QTNativeAudioTrackReader.h"

#include <algorithm>

ImportResult QTNativeReader::GetAudioInfo(const FileAccessRecord& access, const TrackList& tracks,
                                          FileInfoRecord& info, NativeInfoFlags& flags)
{
    bool isLastTrackPlain = false;
    for (const QT::IQTTrackRef& track : tracks) {
        flags.audioFallback |= !DecideNativeAudio(track, isLastTrackPlain);
    }
    // Beside pictures that may begin later, such as after an empty edit, the compressed-sound
    // road serves PCM too: it starts the sound where the first picture is shown.
    flags.audioFallback |= !PicturesStartWithTheMovie(mVideoTrack);
    const FourCC format = tracks.front()->GetAudioFormat(0);
    ReportAudioFourCC(mBasicSuite, format, mMoviePath);
    if (flags.audioFallback) {
        // Compressed sound that the native road decodes itself is served by it: the event tells
        // the road that serves it, once that is known.
        const ImportResult result = OpenCompressedAudio(access, info, flags);
        TellStoredSamples(tracks, info);
        LogDecodeEvent("AUDIO", format,
                       flags.audioFallback ? "Native audio decompression not supported" : "");
        return result;
    }
    LogDecodeEvent("AUDIO", format, "");
    const ImportResult result = OpenPcmAudio(tracks, info, flags);
    if (result == ImportResult::Ok || result == ImportResult::MoreStreams) {
        flags.hasAudioInfo |= isLastTrackPlain;
    }
    return result;
}

/// The compressed-sound road tells uncompressed sound by the size of its samples alone, as 16,
/// 24 or 32-bit integers; the host is told how they are stored, as where the native road serves
/// the track: a copy of a range may take the one road where its source took the other. That road
/// serves each sound track whole as one stream, in the order of the tracks, so each stream is told
/// how its own track stores its samples, whatever the other tracks store.
void QTNativeReader::TellStoredSamples(const TrackList& tracks, FileInfoRecord& info) const
{
    if (!mCompressedAudioReader || !info.hasAudio || mStreamKey < 0 ||
        size_t(mStreamKey) >= tracks.size() ||
        info.audioSampleType == AudioSampleType::Compressed) {
        return;
    }
    if (const PcmFormat* stored = FindStoredPcmFormat(tracks[size_t(mStreamKey)])) {
        info.audioSampleType = stored->sampleType;
    }
}

ImportResult QTNativeReader::OpenPcmAudio(const TrackList& tracks, FileInfoRecord& info,
                                          NativeInfoFlags& flags)
{
    const std::optional<AudioStreamLocation> stream = FindAudioStream(tracks, mStreamKey);
    if (!stream) {
        return ImportResult::NoMoreStreams;
    }
    const QT::IQTTrackRef& track = tracks[stream->trackIndex];
    const std::optional<std::u16string> path = GetTrackPath(track);
    mPcmReader = std::make_unique<QTNativeAudioTrackReader>();
    if (!path || mPcmReader->Initialize(*path, track, stream->channel) != ImportResult::Ok) {
        mPcmReader.reset();
        return ImportResult::ReaderFailed;
    }

    info.hasAudio = 1;
    info.audioDuration = mPcmReader->GetSampleCount();
    info.audioChannels = stream->channel ? 1 : mPcmReader->GetChannelCount();
    info.audioSampleRate = float(mPcmReader->GetSampleRate());
    info.audioSampleType = mPcmReader->GetSampleType();
    flags.nativeTimingPreferred |= mPcmReader->IsTruncated();
    if (flags.hasVideoInfo) {
        MatchDurations(info, flags.nativeTimingPreferred);
    }
    return stream->isLast ? ImportResult::Ok : ImportResult::MoreStreams;
}

ImportResult QTNativeReader::OpenCompressedAudio(const FileAccessRecord& access,
                                                 FileInfoRecord& info, NativeInfoFlags& flags)
{
    mCompressedAudioReader = std::make_unique<MainConceptAudioReader>(mMoviePath);
    const ImportResult result = mCompressedAudioReader->Open(&access, &info);
    if (result != ImportResult::Ok && result != ImportResult::MoreStreams) {
        mCompressedAudioReader.reset();
        return result;
    }
    flags.audioFallback = false;
    ReportAudioUsage(mBasicSuite, int32_t(mCompressedAudioReader->GetAudioKind()), mMoviePath);
    return result;
}

void QTNativeReader::ReopenCompressedAudio()
{
    if (mCompressedAudioReader) {
        mCompressedAudioReader->ReacquireFiles();
    }
}

void QTNativeReader::MatchDurations(FileInfoRecord& info, bool mayShortenVideo)
{
    const int64_t rate = mPcmReader->GetSampleRate();
    if (mHasNoRate || rate == 0 || mTrackScale == 0) {
        return;
    }
    // In whole numbers: single precision would cost a long movie its last samples.
    const auto samplesUnderVideo = [&] { return mDuration * rate / mTimeScale; };
    if (mayShortenVideo && info.audioDuration < samplesUnderVideo()) {
        // The video is cut to the sound, and the sound to the whole units of the video, at the
        // nearest sample.
        mDuration = int32_t(info.audioDuration * mTimeScale / rate);
        info.videoDuration = mDuration;
        const int64_t underVideo = (2 * int64_t{mDuration} * rate + mTimeScale) / (2 * mTimeScale);
        info.audioDuration = std::min(int64_t{info.audioDuration}, underVideo);
        return;
    }
    // Sound beyond the video's end is cut, but only as far as the video's track lasts by its
    // header: pictures whose samples claim to end sooner have damaged timing, and the sound under
    // the rest of the track is intact. (A file cut short is no such case: its samples claim the
    // whole track, and the sound is cut to those that it holds.) A header that the movie's time
    // scale rounds up by less than one of its units is no such case either.
    const uint64_t movieScale = mMovie ? mMovie->GetTimeScale() : 0;
    const uint64_t header = mVideoTrack ? mVideoTrack->GetHeaderDuration() : 0;
    const uint64_t unit = movieScale == 0 ? 0 : (mTrackScale + movieScale - 1) / movieScale;
    const bool isDamaged = mVideoTrack && header > uint64_t{mVideoTrack->GetMediaDuration()} + unit;
    // Pictures that come faster than any camera's movie is played have damaged timing as well,
    // even where the track's header was made from it: then nothing tells where the video ends,
    // and the sound is given as long as its own track lasts.
    constexpr uint64_t kMostFramesPerSecond = 1000;
    if (!isDamaged && uint64_t{mTimeScale} > kMostFramesPerSecond * mSampleDuration) {
        return;
    }
    // Where the pictures end by their times, which a time scale that cannot state the rate
    // rounds, to the nearest sample: as the compressed road and the movie client cut sound beside
    // pictures, and as a trim states the sound that ends with its pictures.
    const uint64_t shown = std::min<uint64_t>(
        isDamaged ? std::max(header, mShownDuration) : mShownDuration, INT32_MAX);
    const auto underPictures =
        int64_t((2 * shown * uint64_t(rate) + mTrackScale) / (2 * uint64_t{mTrackScale}));
    info.audioDuration = std::min(int64_t{info.audioDuration}, underPictures);
}

ImportResult QTNativeReader::ImportAudio(const AudioRecord& request)
{
    return mPcmReader               ? mPcmReader->ReadSamples(request)
           : mCompressedAudioReader ? mCompressedAudioReader->ReadSamples(request)
                                    : ImportResult::ReaderFailed;
}
