/*
 * Delivers sound from one block of interleaved float samples. TransferToAudioBuffer fills the
 * block for a position, from the host's frame cache or through mFill and the converter, and
 * TransferFromAudioBuffer copies what a request shares with it into separate output channels.
 * mBlock views either a host frame or mFloatBlock, so its owner must stay alive and unresized
 * while it is in use. The channels and the sample format must be set before SetBlockBytes, which
 * divides by both.
 */
#include "Src/mpeg/audio/AudioHandler.h"

#include "Src/frontend/HostSuites.h"
#include "platform/core/CodeProfiler.h"
#include "platform/core/Hashes.h"

#include <numeric>

using vodurav::debug::CodeProfilerManager;
using vodurav::debug::ProfileSection;

namespace {

/// With the sample in the top bytes of 32 bits, one scale serves every width.
template <size_t kBytes>
void ConvertIntegers(const uint8_t* raw, std::span<float> samples)
{
    // Single bytes are unsigned with their zero at 128: 128 becomes 0 and 0 becomes -1. Flipping
    // the top bit makes them signed.
    constexpr uint32_t kUnsignedZero = kBytes == 1 ? 0x80000000 : 0;
    for (float& sample : samples) {
        uint32_t bits = 0;
        std::memcpy(&bits, raw, kBytes);
        // The shift moves the sign bit of any width to the top: 0x4000 in 16 bits becomes
        // 0x40000000, which is 0.5.
        sample = float(int32_t((bits << (32 - 8 * kBytes)) ^ kUnsignedZero)) * 0x1p-31f;
        raw += kBytes;
    }
}

template <class Float>
void ConvertFloats(const uint8_t* raw, std::span<float> samples)
{
    for (float& sample : samples) {
        Float value;
        // Copied rather than read through a cast pointer, since the raw bytes need not be aligned.
        std::memcpy(&value, raw, sizeof value);
        sample = float(value);
        raw += sizeof value;
    }
}

/// None unless the frame has room for them all.
std::span<float> FloatsIn(const HostFrame& frame, size_t count)
{
    const std::span<uint8_t> bytes = frame.GetBytes();
    // Callers take the empty span as a sign that the frame cannot serve as a block.
    return {reinterpret_cast<float*>(bytes.data()),
            bytes.size() < count * sizeof(float) ? 0 : count};
}

} // namespace

void AudioHandler::SetChannels(uint32_t sourceChannels, uint32_t outputChannels)
{
    mSourceChannels = sourceChannels;
    // Two source channels and four outputs give 0, 1, silence, silence. With more source channels
    // than outputs the surplus is not delivered.
    mChannelMap.assign(outputChannels, kSilence);
    std::iota(mChannelMap.begin(), mChannelMap.begin() + std::min(sourceChannels, outputChannels),
              0);
}

bool AudioHandler::SetSampleFormat(bool isFloat, uint32_t bytesPerSample)
{
    struct Format
    {
        bool isFloat;
        uint32_t bytes;
        Converter convert;
    };
    constexpr Format kFormats[] = {
        {false, 1, ConvertIntegers<1>},  {false, 2, ConvertIntegers<2>},
        {false, 3, ConvertIntegers<3>},  {false, 4, ConvertIntegers<4>},
        {true, 4, ConvertFloats<float>}, {true, 8, ConvertFloats<double>},
    };
    for (const Format& format : kFormats) {
        if (format.isFloat == isFloat && format.bytes == bytesPerSample) {
            mBytesPerSample = bytesPerSample;
            mConvert = format.convert;
            return true;
        }
    }
    // An unknown format leaves the previous converter and width in place.
    return false;
}

void AudioHandler::SetBlockBytes(size_t bytes)
{
    mRawBuffer.resize(bytes);
    // Only whole sample frames count: 1000 bytes of two 3-byte channels hold 166 of them, so 332
    // floats, and 4 bytes stay unused.
    mFloatsPerBlock = uint32_t(bytes / (mBytesPerSample * mSourceChannels) * mSourceChannels);
    mSamplesInBlock = 0;
}

void AudioHandler::EnableCache(const std::array<char, kGuidTextSize>& mediaGuid,
                               uint32_t streamNumber)
{
    // The cache functions call the suites without testing them, so the identity is set only when
    // they are present.
    if (GetHostSuite<SvPixCacheSuite>() && GetHostSuite<SvPixCreatorSuite>() &&
        GetHostSuite<SvPixSuite>() && GetHostSuite<SvPix2Suite>()) {
        mCacheIdentity = {mediaGuid, streamNumber};
    }
}

void AudioHandler::TransferFromAudioBuffer(Transfer& transfer) const
{
    static auto log =
        CodeProfilerManager::CreateNewProfileDataLog("AudioHandler::TransferFromAudioBuffer");
    const ProfileSection section(log);

    const int64_t blockEnd = mBlockStart + mSamplesInBlock;
    // The transfer is left untouched, so the caller can tell from its position that another block
    // is needed.
    if (transfer.position < mBlockStart || transfer.position >= blockEnd) {
        return;
    }
    // With a block of 1000 to 1999, a request for 300 samples at 1900 gets 100 and goes on at 2000
    // with 200 remaining.
    const auto count = size_t(std::min(transfer.remaining, blockEnd - transfer.position));
    const float* first = mBlock.data() + size_t(transfer.position - mBlockStart) * mSourceChannels;
    for (size_t channel = 0; channel < mChannelMap.size(); ++channel) {
        float* output = transfer.channels[channel] + transfer.outputOffset;
        const int32_t source = mChannelMap[channel];
        for (size_t sample = 0; sample < count; ++sample) {
            output[sample] =
                source == kSilence ? 0 : first[sample * mSourceChannels + size_t(source)];
        }
    }
    transfer.position += int64_t(count);
    transfer.remaining -= int64_t(count);
    transfer.outputOffset += count;
}

ImportResult AudioHandler::TransferToAudioBuffer(int64_t start)
{
    static auto log =
        CodeProfilerManager::CreateNewProfileDataLog("AudioHandler::TransferToAudioBuffer");
    const ProfileSection section(log);

    // It stays empty after a failure, or the next request would be served samples never converted.
    mSamplesInBlock = 0;
    // Set before the cache is asked, because the key is made from it.
    mBlockStart = start;
    const uint32_t fullLength = mFloatsPerBlock / mSourceChannels;
    if (IsCacheUsable() && LoadFromCache()) {
        mSamplesInBlock = fullLength;
        return ImportResult::Ok;
    }

    AllocateBlock();
    uint32_t samplesRead = 0;
    if (const ImportResult result = mFill(start, fullLength, mRawBuffer.data(), samplesRead);
        result != ImportResult::Ok) {
        return result;
    }
    // A successful read without samples becomes an error of its own, or a caller that waits for
    // progress would get none.
    if (samplesRead == 0) {
        return ImportResult::NoSamples;
    }
    // mFill must not report more than the length it was asked for; the block has no room beyond
    // that.
    mConvert(mRawBuffer.data(), mBlock.first(size_t{samplesRead} * mSourceChannels));
    mSamplesInBlock = samplesRead;
    // A short block, as at the end of a stream, is not stored: the cache keeps no sample count,
    // and a hit is taken to be of full length.
    if (mHostBlock && samplesRead == fullLength) {
        StoreInCache();
    }
    return ImportResult::Ok;
}

bool AudioHandler::IsCacheUsable() const
{
    return mCacheIdentity && mChannelMap.size() <= mSourceChannels;
}

std::string AudioHandler::GetCacheKey(int64_t start) const
{
    vodurav::utility::MixHash hash;
    // The block's length is part of the key, so a frame made with another block size is not found
    // under it.
    hash.Mix("AudioHandler Cached Normalized AudioBuffer").Mix(start).Mix(mFloatsPerBlock);
    hash.Mix(mCacheIdentity->mediaGuid.data(), kGuidTextSize).Mix(mCacheIdentity->streamNumber);
    return HashValueToGuid(hash).AsUTF8String();
}

bool AudioHandler::LoadFromCache()
{
    SvPix pix = nullptr;
    const SuiteResult result =
        GetHostSuite<SvPixCacheSuite>()->GetNamedFrame(GetCacheKey(mBlockStart).c_str(), &pix);
    mHostBlock = HostFrame(pix);
    mBlock = FloatsIn(mHostBlock, mFloatsPerBlock);
    // A frame too small for the block counts as a miss, and AllocateBlock then replaces it.
    return result == kSuiteOk && !mBlock.empty();
}

void AudioHandler::AllocateBlock()
{
    SvPix pix = nullptr;
    if (IsCacheUsable()) {
        GetHostSuite<SvPixCreatorSuite>()->CreateCustomFrame(&pix, PixAccess::ReadWrite,
                                                             SvPixelFormat::AudioBlock, 1, 1, 1, 1,
                                                             mFloatsPerBlock * sizeof(float));
    }
    mHostBlock = HostFrame(pix);
    mBlock = FloatsIn(mHostBlock, mFloatsPerBlock);
    // The result of the creation is not looked at; a frame that is absent or too small shows here.
    // Clearing mHostBlock also keeps TransferToAudioBuffer from storing the private buffer's
    // block.
    if (mBlock.empty()) {
        mHostBlock = {};
        mFloatBlock.resize(mFloatsPerBlock);
        mBlock = mFloatBlock;
    }
}

void AudioHandler::StoreInCache() const
{
    // Called after the conversion, since the frame itself holds the samples and goes to the cache
    // as it stands.
    GetHostSuite<SvPixCacheSuite>()->AddNamedFrame(GetCacheKey(mBlockStart).c_str(),
                                                   mHostBlock.Get());
}
