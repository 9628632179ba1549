// Pictures of one movie, frame-exact: frame n is the n-th that linear play shows, whatever the
// order in which they are asked for. The demuxer applies the movie's edits.
#pragma once

#include "platform/client/Protocol.h"
#include "platform/client/server/LocalInput.h"

#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFrame;

namespace LobrinServer {

class FrameReader
{
public:
    /// Null unless the movie opens and has sound or a video stream. A video stream that does not
    /// decode is described by its size and codec, and marked as refused; it has no frames. Null
    /// too when the video's media lies in another file that is missing or not followed.
    static std::unique_ptr<FrameReader> Open(const std::string& path,
                                             const LobrinProtocol::OpenOptions& options,
                                             LobrinProtocol::MovieFacts& facts);
    ~FrameReader();

    /// The frame, decoded; null when it does not exist or does not decode. Valid until the next
    /// call.
    const AVFrame* Read(int32_t frame);

    /// Decodes the frame after the last one read while the client has nothing to ask: linear
    /// play then finds it ready.
    void ReadAhead();

    /// The first sample of the video, as it is stored; empty when there is none.
    std::vector<uint8_t> ReadFirstSample() const;

private:
    FrameReader() = default;
    bool Seek(int64_t pts);
    const AVFrame* Decode(int32_t frame);
    const AVFrame* DecodeUntil(int64_t pts);

    std::string mPath;
    bool mFollowReferences = true;
    InputPtr mInput;
    AVCodecContext* mDecoder = nullptr;
    AVFrame* mFrame = nullptr;
    int mStream = -1;
    /// Presentation times of the frames that are shown, in order.
    std::vector<int64_t> mShown;
    /// The time of the last picture decoded, for reading on without a seek.
    int64_t mLastPts = INT64_MIN;
    bool mDraining = false;
    /// The movie's palette, which the demuxer gives once, and whether the decoder needs it again.
    std::vector<uint8_t> mPalette;
    bool mPaletteDue = false;
    /// The last frame read, and the one that is decoded and waits to be asked for; -1 for none.
    int32_t mLastFrame = -1;
    int32_t mReadyFrame = -1;
};

} // namespace LobrinServer
