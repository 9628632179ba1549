/*
 * Serves one audio stream of a movie as planar float samples. Open sets up the demuxer, fits the
 * block buffer to the stream's format and describes the stream to the host. ReadSamples copies
 * from the block in the buffer and loads further blocks until the request is met; a load that
 * needs the demuxer comes back through OnAudioHandlerCallback. Two positions are kept apart: where
 * the host's last read ended, and where the demuxer stands, which saves a seek when blocks follow
 * each other.
 */
#include "Src/mpeg/audio/MainConceptAudioReader.h"

#include "Src/frontend/HostSuites.h"
#include "Src/mpeg/CachedMedia.h"

#include <utility>

using Demuxer::AudioKind;

namespace {

// Multiplied by the channel count, so a block spans the same time for any layout of one format:
// two channels get 131072 bytes, six get 393216.
constexpr size_t kBlockBytesPerChannel = 65536;

/// Five channels are served as 5.1 with a silent LFE channel.
constexpr int32_t kFiveInSix[] = {0, 1, 2, AudioHandler::kSilence, 3, 4};

/// Besides plain PCM, the variants of it that other containers hold.
constexpr AudioKind kUncompressedKinds[] = {AudioKind::PCM, AudioKind{10}, AudioKind{11},
                                            AudioKind{12}, AudioKind{14}};

// This only describes the source to the host, as the samples are delivered as floats whatever it
// says. Any width other than 24 or 32 bits is reported as Int16.
AudioSampleType GetSampleType(const mpegInInfo& record)
{
    if (std::ranges::count(kUncompressedKinds, AudioKind{record.audioKind}) == 0) {
        return AudioSampleType::Compressed;
    }
    return record.bitsPerSample == 24   ? AudioSampleType::Int24
           : record.bitsPerSample == 32 ? AudioSampleType::Int32
                                        : AudioSampleType::Int16;
}

// AAC needs both flags; its own has no effect while the general one is off.
bool AllowsRandomAccess(AudioKind kind)
{
    const bool isAAC = kind == AudioKind::MPEG2AAC || kind == AudioKind::AAC;
    return IsMPEGAllAudioRandomAccess() && (!isAAC || IsMPEGAACAudioRandomAccess());
}

ImportResult CompareWithLastStream(const mpegInInfo& record, int32_t stream)
{
    if (record.surroundStreamCount != 0 || record.audioKind == AudioKind::None) {
        return ImportResult::Ok;
    }
    const int32_t counts[] = {record.streamCount, record.secondStreamCount,
                              record.fourthStreamCount, record.fifthStreamCount,
                              record.sixthStreamCount};
    // The first positive count decides. With 3 the last stream is 2: streams 0 and 1 give
    // MoreStreams, 2 gives Ok and 3 gives NoMoreStreams. Without any count the last is -1, and
    // stream 0 is already past it.
    const auto* count = std::ranges::find_if(counts, [](int32_t value) { return value > 0; });
    const int32_t last = (count == std::end(counts) ? 0 : *count) - 1;
    return stream > last || stream < 0 ? ImportResult::NoMoreStreams
           : stream < last             ? ImportResult::MoreStreams
                                       : ImportResult::Ok;
}

} // namespace

// The handler's callback holds `this`, so a copied reader would fill its blocks through the other
// object; the class forbids copies.
MainConceptAudioReader::MainConceptAudioReader(std::u16string moviePath)
    : mInstance(std::move(moviePath)),
      mHandler(std::bind_front(&MainConceptAudioReader::OnAudioHandlerCallback, this))
{}

ImportResult MainConceptAudioReader::Open(const FileAccessRecord* access, FileInfoRecord* info)
{
    if (!access || !info) {
        return ImportResult::InternalError;
    }
    const int32_t stream = info->streamIndex;
    if (const ImportResult result = mInstance.Open(uint32_t(stream)); result != ImportResult::Ok) {
        return result;
    }
    const mpegInInfo* record = GetMPEGInstance(mInstance);
    // Open can answer Ok without an instance, so the null test is needed here.
    if (!record || !record->hasAudio) {
        return ImportResult::InternalError;
    }
    // Comes before Describe, which takes the channel count from the handler's map. A format that
    // cannot be served is no error: the host is told that there is no audio, and mLength stays
    // unset.
    info->hasAudio = ConfigureHandler(*record);
    if (!info->hasAudio) {
        return ImportResult::Ok;
    }
    Describe(*record, *info);
    if (const auto media =
            CachedMedia::Identify(GetHostSuite<MediaAcceleratorSuite>(), access->path)) {
        mHandler.EnableCache(media->GetGuidText(), uint32_t(stream));
    }

    // The host takes NoMoreStreams with sound for the description of a last stream.
    const ImportResult result = CompareWithLastStream(*record, stream);
    info->hasAudio = result != ImportResult::NoMoreStreams;
    return result;
}

bool MainConceptAudioReader::ConfigureHandler(const mpegInInfo& record)
{
    const int32_t channels = record.channelCount;
    const bool hasFixedLayout = record.surroundStreamCount != 0;
    // A fixed layout is served with 1, 2, 5 or 6 channels; without one, any count from 1 up will
    // do.
    if (channels < 1 || (hasFixedLayout && (channels == 3 || channels == 4 || channels > 6)) ||
        !mHandler.SetSampleFormat(record.hasFloatSamples, uint32_t(record.bitsPerSample / 8))) {
        return false;
    }
    mHandler.SetChannels(uint32_t(channels), uint32_t(channels));
    // The map turns five source channels into six outputs, so the host is told of six, while the
    // block is still sized for five.
    if (hasFixedLayout && channels == 5) {
        mHandler.SetChannelMap(kFiveInSix);
    }
    mHandler.SetBlockBytes(size_t(channels) * kBlockBytesPerChannel);
    return true;
}

void MainConceptAudioReader::Describe(const mpegInInfo& record, FileInfoRecord& info)
{
    const AudioSampleType type = GetSampleType(record);
    mLength = int64_t{record.audioLength};
    // Uncompressed sound is never sequential, whatever the flags say.
    mIsSequential = type == AudioSampleType::Compressed && !AllowsRandomAccess(record.audioKind);

    info.audioChannels = int32_t(mHandler.GetOutputChannels());
    info.audioDuration = *mLength;
    info.audioSampleRate = float(record.sampleRate);
    info.audioSampleType = type;
    info.audioAccess = mIsSequential ? AudioAccess::Sequential : AudioAccess::Random;
}

AudioKind MainConceptAudioReader::GetAudioKind() const
{
    const mpegInInfo* record = GetMPEGInstance(mInstance);
    return record ? record->audioKind : AudioKind::None;
}

void MainConceptAudioReader::ReleaseFiles()
{
    // The demuxer's place is not relied on across a release, so the next load seeks again. The
    // host's own position is kept, and a continuing read goes on from there.
    mDemuxerPosition = kNoPosition;
    mInstance.ReleaseFiles();
}

ImportResult MainConceptAudioReader::ReadSamples(const AudioRecord& request)
{
    // A sequential stream takes 0 as a restart and any other position as "go on", even one that
    // does not match where the last read ended.
    const bool continues = mIsSequential ? request.position != 0 : request.position < 0;
    const int64_t start = continues ? mPosition : request.position;
    // A start exactly at the end passes and yields silence. An unset length means that Open has
    // not succeeded in describing a stream.
    if (!mLength || start > *mLength) {
        return ImportResult::Declined;
    }
    const uint32_t count = request.sampleCount;
    // Near the end less is wanted than requested: with length 100000, start 99000 and count 4096,
    // 1000 samples remain to be copied and 3096 become silence. With no position to continue from,
    // nothing is copied.
    AudioHandler::Transfer transfer{
        request.buffers, start,
        start == kNoPosition ? 0 : std::min<int64_t>(count, *mLength - start)};

    // Cleared before any load, so a read that fails leaves no place to continue from.
    mPosition = kNoPosition;
    ImportResult result = ImportResult::Ok;
    mHandler.TransferFromAudioBuffer(transfer);
    while (transfer.remaining > 0 &&
           (result = mHandler.TransferToAudioBuffer(transfer.position)) == ImportResult::Ok) {
        mHandler.TransferFromAudioBuffer(transfer);
    }
    // NoSamples is no failure here: it ends the loop early, and the part not reached is filled
    // with silence.
    if (result != ImportResult::Ok && result != ImportResult::NoSamples) {
        return result;
    }

    for (size_t channel = 0; channel < mHandler.GetOutputChannels(); ++channel) {
        std::fill(transfer.channels[channel] + transfer.outputOffset,
                  transfer.channels[channel] + count, 0.0f);
    }
    // At the end no position is kept, and a further continuing read gets only silence.
    if (transfer.position < *mLength) {
        mPosition = transfer.position;
    }
    return ImportResult::Ok;
}

ImportResult MainConceptAudioReader::OnAudioHandlerCallback(int64_t start, uint32_t count,
                                                            uint8_t* buffer, uint32_t& samplesRead)
{
    mpegInInfo* record = GetMPEGInstance(mInstance);
    if (!record) {
        return ImportResult::BadFile;
    }
    // Nothing is read from a place that could not be reached.
    if (std::exchange(mDemuxerPosition, kNoPosition) != start) {
        if (const int32_t result = Demuxer::PositionAudio(record, start);
            result != Demuxer::kDone) {
            return ImportResult{result};
        }
    }
    // The count is cut at the stated length: with length 100000 and start 98304, at most 1696
    // samples are asked for. The length is set by then, since ReadSamples declines without it.
    const int32_t answer =
        Demuxer::ReadAudio(record, buffer, uint32_t(std::min<int64_t>(count, *mLength - start)));
    // A file cut short fails where its samples end, as on the movie client, never as silence to
    // the length that its tables state.
    if (answer == Demuxer::kEndsEarly) {
        return ImportResult::AudioIncomplete;
    }
    if (answer < 0) {
        return ImportResult::Failed;
    }
    samplesRead = uint32_t(answer);
    // Advances by what was really read, so a short read still leaves the right place for the next
    // block.
    mDemuxerPosition = start + answer;
    return ImportResult::Ok;
}
