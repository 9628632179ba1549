// The first sound track of a movie, decoded from its start on into 32-bit floats.
#pragma once

#include "platform/client/server/LocalInput.h"

#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct SwrContext;

namespace LobrinServer {

class SoundReader
{
public:
    /// Null when the movie has no sound that decodes.
    static std::unique_ptr<SoundReader> Open(const std::string& path);
    ~SoundReader();

    int32_t GetChannelCount() const { return mChannels; }

    /// Up to `frames` sample frames, channel after channel; fewer only at the end of the sound.
    /// Empty for the end, or for sound that stops decoding.
    std::vector<float> Read(uint32_t frames);
    bool Rewind();

private:
    SoundReader() = default;
    /// Decodes one more packet's samples into mPending; false at the end.
    bool DecodeMore();

    std::string mPath;
    InputPtr mInput;
    AVCodecContext* mDecoder = nullptr;
    AVFrame* mFrame = nullptr;
    SwrContext* mResampler = nullptr;
    int mStream = -1;
    int32_t mChannels = 0;
    bool mDraining = false;
    /// Decoded but not yet delivered, one vector for each channel.
    std::vector<std::vector<float>> mPending;
};

} // namespace LobrinServer
