// The block buffer between the demuxer and the host: one block of interleaved samples as floats,
// from which requests are copied into planar channels. Full blocks are shared through the host's
// frame cache with every reader of the same stream.
#pragma once

#include "Src/native/HostFrame.h"
#include "platform/abi/ImportResult.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class AudioHandler
{
public:
    /// Reads up to `count` raw samples of each channel from `start` on.
    using FillCallback = std::function<ImportResult(int64_t start, uint32_t count, uint8_t* buffer,
                                                    uint32_t& samplesRead)>;

    /// How far a request has come.
    struct Transfer
    {
        float* const* channels;
        int64_t position;
        int64_t remaining;
        size_t outputOffset = 0;
    };

    static constexpr int32_t kSilence = -1;

    explicit AudioHandler(FillCallback fill) : mFill(std::move(fill)) {}

    /// Each output channel takes the source channel of its own number, until a map is set.
    void SetChannels(uint32_t sourceChannels, uint32_t outputChannels);
    /// For each output channel its source channel, or kSilence.
    void SetChannelMap(std::span<const int32_t> map) { mChannelMap.assign(map.begin(), map.end()); }
    /// Little-endian; unsigned for one byte. False for a format that cannot be converted.
    bool SetSampleFormat(bool isFloat, uint32_t bytesPerSample);
    /// After the channels and the format. The block is empty afterwards.
    void SetBlockBytes(size_t bytes);
    void EnableCache(const std::array<char, kGuidTextSize>& mediaGuid, uint32_t streamNumber);

    size_t GetOutputChannels() const { return mChannelMap.size(); }

    /// Copies what the block holds from the transfer's position on.
    void TransferFromAudioBuffer(Transfer& transfer) const;
    /// Loads the block that begins at `start`. NoSamples when there is nothing to load.
    ImportResult TransferToAudioBuffer(int64_t start);

private:
    using Converter = void (*)(const uint8_t* raw, std::span<float> samples);

    struct CacheIdentity
    {
        std::array<char, kGuidTextSize> mediaGuid;
        uint32_t streamNumber;
    };

    bool IsCacheUsable() const;
    std::string GetCacheKey(int64_t start) const;
    bool LoadFromCache();
    void AllocateBlock();
    void StoreInCache() const;

    const FillCallback mFill;
    uint32_t mSourceChannels = 0;
    std::vector<int32_t> mChannelMap;
    uint32_t mBytesPerSample = 0;
    Converter mConvert = nullptr;
    uint32_t mFloatsPerBlock = 0;
    std::optional<CacheIdentity> mCacheIdentity;

    int64_t mBlockStart = 0;
    uint32_t mSamplesInBlock = 0;
    std::vector<uint8_t> mRawBuffer;
    /// The block lies in one of these two.
    std::span<float> mBlock;
    HostFrame mHostBlock;
    std::vector<float> mFloatBlock;
};
