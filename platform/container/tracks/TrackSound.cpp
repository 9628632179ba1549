// What a track says about its sound.
#include "platform/container/reading/Readers.h"
#include "platform/container/tracks/Track.h"

#include <numeric>

namespace QT {

uint32_t Track::GetSampleRate(uint32_t description) const
{
    return mData.DescriptionAt(description).sound.sampleRate;
}

int16_t Track::GetChannelCount(uint32_t description) const
{
    return static_cast<int16_t>(mData.DescriptionAt(description).sound.channelCount);
}

int16_t Track::GetBitsPerSample(uint32_t description) const
{
    return static_cast<int16_t>(mData.DescriptionAt(description).sound.bitsPerSample);
}

int16_t Track::GetStoredBitsPerSample(uint32_t description) const
{
    return static_cast<int16_t>(mData.DescriptionAt(description).sound.storedBitsPerSample);
}

uint32_t Track::GetAudioFormat(uint32_t description) const
{
    const Description& chosen = mData.DescriptionAt(description);
    // A non-zero PCM format takes precedence, so GetAudioFormat can differ from
    // GetAudioCompressorType, which returns the stored format as it is.
    return chosen.sound.pcmFormat ? chosen.sound.pcmFormat : chosen.format;
}

uint32_t Track::GetAudioCompressorType(uint32_t description) const
{
    return mData.DescriptionAt(description).format;
}

bool Track::IsUncompressedAudio(uint32_t description) const
{
    return mData.DescriptionAt(description).sound.pcmFormat != 0;
}

bool Track::GetChannelLayout(uint32_t description, std::vector<int32_t>& channels,
                             bool& isUnlabelled) const
{
    const Description& chosen = mData.DescriptionAt(description);
    auto chan = FindAtom(chosen.extensions, {MakeFourCC("chan")});
    // The layout may sit directly among the extensions or inside a 'wave' atom; the direct one
    // wins.
    if (!chan)
        chan = FindAtom(chosen.extensions, {MakeFourCC("wave"), MakeFourCC("chan")});
    if (!chan)
        return false;

    const auto layout = ReadChannelLayout(*chan, chosen.sound.channelCount);
    // The atom is there but gives no usable layout. Channels are then numbered in stored order, so
    // six channels become 0 to 5, and the result is still true.
    isUnlabelled = !layout;
    channels = layout.value_or(std::vector<int32_t>(chosen.sound.channelCount));
    if (isUnlabelled)
        std::iota(channels.begin(), channels.end(), 0);
    return true;
}

Status Track::GetChunkMap(uint32_t description, bool keyedByOffset, ChunkMap& chunks) const
{
    chunks.clear();
    if (!IsUncompressedAudio(description) || !IsDescriptionSupported(description) ||
        mMovie->isFragmented)
        return kUnsupported;

    const uint64_t bytesPerFrame = mData.DescriptionAt(description).sound.BytesPerFrame();
    const uint64_t firstKept = mTimeline.firstFrame;
    const uint64_t endKept = firstKept + mTimeline.frameCount;
    for (const ChunkRecord& whole : ListSoundChunks(mData)) {
        // Cuts each chunk to the kept frames. With 1000 frames a chunk, 1500 as the first kept
        // frame and 2000 frames kept, the second chunk covers 1500 to 2000.
        const uint64_t first = std::max(whole.firstFrame, firstKept);
        const uint64_t end = std::min(whole.firstFrame + whole.frameCount, endKept);
        // Chunks wholly before or after the kept range end up with no frames.
        if (first >= end)
            continue;
        // Frames count from the kept start, while the offset moves past the frames cut off in
        // front: in that example the second chunk gets 500 frames, first frame 0, and an offset
        // 500 frames further on.
        const ChunkRecord kept{static_cast<uint32_t>(end - first), first - firstKept,
                               whole.offset + (first - whole.firstFrame) * bytesPerFrame};
        // The hint speeds up ascending keys. Offsets may come out of order, which costs time but
        // does not misplace an entry.
        chunks.emplace_hint(chunks.end(), keyedByOffset ? kept.offset : kept.firstFrame, kept);
    }
    return kOk;
}

} // namespace QT
