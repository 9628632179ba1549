// Serves one audio stream of the host from a track of uncompressed sound.
#pragma once

#include "Src/native/tracks/PcmFormats.h"
#include "platform/abi/MediaRecords.h"
#include "platform/container/IQTTrack.h"
#include "platform/core/RecycledMemory.h"
#include "platform/foundation/File.h"

#include <optional>

struct AudioStreamLocation
{
    size_t trackIndex = 0;
    /// Set when each channel of the track is a stream of its own.
    std::optional<int32_t> channel;
    bool isLast = false;
};

/// Mono, stereo and labelled 5.1 tracks are one stream each; any other is split into its channels.
std::optional<AudioStreamLocation> FindAudioStream(std::span<const QT::IQTTrackRef> tracks,
                                                   int32_t streamIndex);

/// How the track stores its samples; null where it holds no uncompressed sound.
const PcmFormat* FindStoredPcmFormat(const QT::IQTTrackRef& track);

/// For one thread at a time.
class QTNativeAudioTrackReader
{
public:
    /// Serves only `channel` when that is given. `path` holds the track's samples.
    ImportResult Initialize(const std::u16string& path, const QT::IQTTrackRef& track,
                            std::optional<int32_t> channel);

    /// What lies before the start or after the end is silence.
    ImportResult ReadSamples(const AudioRecord& request);
    /// The next read opens the file again.
    void CloseFiles();

    /// The sample frames that the file really holds.
    uint32_t GetSampleCount() const { return mAvailableCount; }
    bool IsTruncated() const { return mAvailableCount != mDeclaredCount; }
    uint16_t GetChannelCount() const { return mChannelCount; }
    uint32_t GetSampleRate() const { return mSampleRate; }
    AudioSampleType GetSampleType() const;

private:
    void ChooseChannels(const QT::IQTTrackRef& track, std::optional<int32_t> channel);
    uint32_t CountAvailableSamples(const QT::IQTTrackRef& track) const;
    ImportResult OpenFile();
    /// Null when the file does not hold them.
    const uint8_t* ReadFrames(uint64_t offset, size_t count);
    void ConvertSamples(const uint8_t* source, float* const* buffers, size_t at,
                        size_t count) const;

    std::u16string mPath;
    const PcmFormat* mFormat = nullptr;
    uint16_t mChannelCount = 0;
    uint32_t mSampleRate = 0;
    size_t mBytesPerFrame = 0;
    uint32_t mDeclaredCount = 0;
    uint32_t mAvailableCount = 0;
    QT::ChunkMap mChunks;
    /// The source channel of each output; one that the track does not have is silent.
    std::vector<int32_t> mChannelMap;

    KVL::File mFile;
    uint32_t mDiskBufferSize = 0;
    vodurav::utility::RecycledMemory mBuffer;
};
