/*
 * Maps the host's stream numbers onto tracks and serves one track's sound as a separate float
 * buffer per output. FindAudioStream picks the track and, where the track is split, the channel
 * that Initialize is then given. Initialize must succeed before ReadSamples is called, since it
 * fixes the format, frame size, channel map and count of frames present. ReadSamples walks the
 * request chunk by chunk, and each piece is converted out of the shared buffer before the next
 * read overwrites it.
 */
#include "Src/native/tracks/QTNativeAudioTrackReader.h"

#include "Src/native/HostFrame.h"
#include "platform/foundation/PathUtils.h"

#include <numeric>

namespace {

std::optional<std::vector<int32_t>> GetLabelledLayout(const QT::IQTTrackRef& track)
{
    // A layout that was found but carries no labels counts as none, so callers fall back to plain
    // channel order.
    std::vector<int32_t> layout;
    bool isUnlabelled = false;
    const bool found = track->GetChannelLayout(0, layout, isUnlabelled);
    return found && !isUnlabelled ? std::optional(layout) : std::nullopt;
}

bool IsOneStream(const QT::IQTTrackRef& track)
{
    constexpr int32_t kSurround[] = {0, 1, 2, 3, 4, 5};
    const int16_t channels = track->GetChannelCount(0);
    if (channels != std::ssize(kSurround)) {
        return channels == 1 || channels == 2;
    }
    // Six channels make one stream only when their labels are 0 to 5, each once and in any order,
    // such as 2, 0, 1, 3, 4, 5.
    const auto layout = GetLabelledLayout(track);
    return layout && std::ranges::is_permutation(*layout, kSurround);
}

/// 24-bit sound that a writer stored in 32-bit samples.
bool IsStoredWider(const QT::IQTTrackRef& track)
{
    return track->GetAudioFormat(0) == MakeFourCC("in24") && track->GetStoredBitsPerSample(0) == 32;
}

} // namespace

const PcmFormat* FindStoredPcmFormat(const QT::IQTTrackRef& track)
{
    // Widened samples take up four bytes each, so the 32-bit row must be used for the conversion
    // to step through them correctly.
    return FindPcmFormat(IsStoredWider(track) ? MakeFourCC("in32") : track->GetAudioFormat(0));
}

std::optional<AudioStreamLocation> FindAudioStream(std::span<const QT::IQTTrackRef> tracks,
                                                   int32_t streamIndex)
{
    std::optional<AudioStreamLocation> location;
    // Counts the streams of the tracks passed so far. With a stereo, an unlabelled four-channel
    // and a mono track it goes 1, 5, 6, so stream 3 is channel 2 of the second track.
    int64_t total = 0;
    for (size_t index = 0; index < tracks.size(); ++index) {
        const bool isWhole = IsOneStream(tracks[index]);
        const int64_t first = total;
        total += isWhole ? 1 : std::max<int16_t>(tracks[index]->GetChannelCount(0), 0);
        if (streamIndex >= first && streamIndex < total) {
            location = {index,
                        isWhole ? std::nullopt : std::optional(int32_t(streamIndex - first))};
        }
    }
    // The total is complete only after the loop has seen all tracks, which is why the loop does
    // not stop at the match.
    if (location) {
        location->isLast = streamIndex == total - 1;
    }
    return location;
}

ImportResult QTNativeAudioTrackReader::Initialize(const std::u16string& path,
                                                  const QT::IQTTrackRef& track,
                                                  std::optional<int32_t> channel)
{
    const bool isWidened = IsStoredWider(track);
    const int32_t bits = isWidened ? 32 : track->GetBitsPerSample(0);
    const int32_t channels = track->GetChannelCount(0);
    mFormat = FindStoredPcmFormat(track);
    // Each sample must be at least as wide as the format reads, or the last channel would be read
    // past its frame. The floor of 8 bits for an unknown format keeps the frame size above zero,
    // and CountAvailableSamples divides by it.
    const auto leastBits = int32_t(mFormat ? 8 * mFormat->sampleBytes : 8);
    if (channels <= 0 || bits < leastBits || KVL::Failed(track->GetChunkMap(0, false, mChunks))) {
        return ImportResult::ReaderFailed;
    }
    mPath = path;
    mChannelCount = uint16_t(channels);
    mSampleRate = track->GetSampleRate(0);
    // Uses the stored width: a stereo frame of widened 24-bit sound is 2 * 32 / 8 = 8 bytes, not
    // 6.
    mBytesPerFrame = size_t(channels * bits / 8);
    ChooseChannels(track, channel);
    mDeclaredCount = track->GetSampleCount();
    // Comes last because the count relies on the path, chunk map, frame size and declared count
    // set above.
    mAvailableCount = CountAvailableSamples(track);
    return ImportResult::Ok;
}

void QTNativeAudioTrackReader::ChooseChannels(const QT::IQTTrackRef& track,
                                              std::optional<int32_t> channel)
{
    if (channel) {
        mChannelMap = {*channel};
    } else if (auto layout = GetLabelledLayout(track)) {
        mChannelMap = std::move(*layout);
        // A short layout is padded with silent outputs and a long one is cut, so the map has one
        // entry per channel.
        mChannelMap.resize(mChannelCount, QT::kNoChannel);
    } else {
        mChannelMap.resize(mChannelCount);
        std::iota(mChannelMap.begin(), mChannelMap.end(), 0);
    }
}

uint32_t QTNativeAudioTrackReader::CountAvailableSamples(const QT::IQTTrackRef& track) const
{
    uint64_t fileSize = 0;
    // With no chunks or no file size there is nothing to check against, so the declared count
    // stands.
    if (mChunks.empty() || KVL::Failed(KVL::File::SizeOnDisk(mPath, fileSize))) {
        return mDeclaredCount;
    }
    const auto framesInFile = [&](const QT::ChunkRecord& chunk) {
        // The offset is capped at the file size so that a chunk starting past the end has no room,
        // instead of the subtraction wrapping round.
        const uint64_t room = fileSize - std::min(chunk.offset, fileSize);
        return std::min<uint64_t>(chunk.frameCount, room / mBytesPerFrame);
    };
    // The chunk map by offset is fetched only when the last chunk does not fit whole.
    const QT::ChunkRecord& last = mChunks.rbegin()->second;
    QT::ChunkMap byOffset;
    if (framesInFile(last) == last.frameCount ||
        KVL::Failed(track->GetChunkMap(0, true, byOffset))) {
        return mDeclaredCount;
    }
    // Finds the last chunk that starts within the file. With 4-byte frames, a file of 10000 bytes
    // and a chunk at 9000 whose first frame is 3000, 250 more frames fit and the count is 3250, if
    // the chunk and the track declare that many.
    const auto beyond = byOffset.upper_bound(fileSize);
    if (beyond == byOffset.begin()) {
        return 0;
    }
    const QT::ChunkRecord& cut = std::prev(beyond)->second;
    return uint32_t(std::min<uint64_t>(mDeclaredCount, cut.firstFrame + framesInFile(cut)));
}

AudioSampleType QTNativeAudioTrackReader::GetSampleType() const
{
    return mFormat ? mFormat->sampleType : AudioSampleType::Other;
}

ImportResult QTNativeAudioTrackReader::ReadSamples(const AudioRecord& request)
{
    const int64_t count = request.sampleCount;
    // The clamp keeps far-off positions from overflowing the sum below. For position -100, a count
    // of 300 and 1000 frames present, start is -100 and end 200: the loop reads frames 0 to 199
    // and writes them from output index 100.
    const int64_t start = std::clamp<int64_t>(request.position + 0, -count, mAvailableCount);
    const int64_t end = std::min<int64_t>(start + count, mAvailableCount);
    // The buffers are silenced whole beforehand when the request may reach outside the sound; the
    // loop then overwrites the part that exists.
    if (start < 0 || end == mAvailableCount) {
        for (size_t output = 0; output < mChannelMap.size(); ++output) {
            std::fill_n(request.buffers[output], count, 0.0f);
        }
    }

    for (int64_t position = std::max<int64_t>(start, 0); position < end;) {
        if (const ImportResult opened = OpenFile(); opened != ImportResult::Ok) {
            return opened;
        }
        // The chunk holding the position is the one before the first that starts later.
        const auto next = mChunks.upper_bound(uint64_t(position));
        if (next == mChunks.begin()) {
            return ImportResult::ReadFailed;
        }
        const QT::ChunkRecord& chunk = std::prev(next)->second;
        const int64_t skipped = position - int64_t(chunk.firstFrame);
        const int64_t frames = std::min(chunk.frameCount - skipped, end - position);
        // A position beyond its chunk's frames leaves none to read. That must fail here, because
        // the loop would otherwise never advance.
        const uint8_t* source =
            frames > 0 ? ReadFrames(chunk.offset + size_t(skipped) * mBytesPerFrame, size_t(frames))
                       : nullptr;
        if (!source) {
            return ImportResult::ReadFailed;
        }
        ConvertSamples(source, request.buffers, size_t(position - start), size_t(frames));
        position += frames;
    }
    return ImportResult::Ok;
}

ImportResult QTNativeAudioTrackReader::OpenFile()
{
    // The disk buffer size is fetched before the file opens, as ReadFrames lays out its window
    // with it.
    const bool isOpen =
        mFile.IsOpen() ||
        (!KVL::Failed(KVL::DiskUtils::GetEfficientDiskBufferSizeFromPath(mPath, mDiskBufferSize)) &&
         !KVL::Failed(mFile.Open(mPath)));
    return isOpen ? ImportResult::Ok : ImportResult::OpenFailed;
}

const uint8_t* QTNativeAudioTrackReader::ReadFrames(uint64_t offset, size_t count)
{
    // The window may begin before the wanted bytes, and skip leads back to them. The pointer
    // returned holds only until the next read or CloseFiles.
    const SectorWindow window(offset, count * mBytesPerFrame, mDiskBufferSize);
    if (mBuffer.GetSize() < window.length && !mBuffer.Allocate(window.length)) {
        return nullptr;
    }
    size_t bytesRead = 0;
    const KVL::Status status =
        mFile.ReadAt(window.start, mBuffer.GetData(), window.length, bytesRead);
    // A read cut short by the end of the file still succeeds if the needed bytes arrived.
    return KVL::Failed(status) || bytesRead < window.needed ? nullptr
                                                            : mBuffer.GetData() + window.skip;
}

void QTNativeAudioTrackReader::ConvertSamples(const uint8_t* source, float* const* buffers,
                                              size_t at, size_t count) const
{
    for (size_t output = 0; output < mChannelMap.size(); ++output) {
        const int32_t channel = mChannelMap[output];
        // Silence is written here because ReadSamples does not clear the buffers for requests
        // wholly inside the sound.
        if (channel < 0 || channel >= mChannelCount) {
            std::fill_n(buffers[output] + at, count, 0.0f);
        } else if (mFormat) {
            // Channels are interleaved: the second channel of 16-bit stereo starts at byte 2 and
            // recurs every 4 bytes.
            mFormat->convert(source + size_t(channel) * mFormat->sampleBytes, mBytesPerFrame,
                             buffers[output] + at, count);
        }
    }
}

void QTNativeAudioTrackReader::CloseFiles()
{
    mFile.Close();
    mBuffer.Allocate(0);
}
