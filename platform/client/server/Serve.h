// The server's side of the client's socket: every message is checked against the protocol and
// against the shared memory that the client really made, before anything is read or written.
#pragma once

#include "platform/client/Protocol.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct AVFrame;

namespace LobrinServer {

class FrameReader;
class PictureTurner;
class SoundReader;

/// No request of the client's carries more: a path, and a few numbers.
constexpr uint32_t kMostPayload = 1 << 16;

/// The client's shared memory, mapped once for as long as its size stays: mapping it afresh for
/// each picture would fault in every page again.
class SharedMemory
{
public:
    explicit SharedMemory(int descriptor) : mDescriptor(descriptor) {}
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    /// Whether the client's memory holds `room` bytes now: a room beyond its end would fault.
    bool Holds(uint64_t room) const;
    /// Null unless it holds `room` bytes, of which it then maps the first.
    uint8_t* Map(uint64_t room);

private:
    const int mDescriptor;
    void* mMapping = nullptr;
    uint64_t mMapped = 0;
};

/// The answers to one client, one request at a time.
class Session
{
public:
    explicit Session(int sharedMemory);
    ~Session();

    /// The reply's bytes. A request that breaks the protocol gets BadRequest, in the shape of the
    /// reply to its kind.
    std::string Answer(const LobrinProtocol::Header& header, std::string_view payload);

    /// Decodes the frame that linear play asks for next, while the client has nothing to ask. In
    /// linear play its picture is put beside the one that the client holds, when the shared
    /// memory has room for both: the client's next request then finds it there.
    void ReadAhead();

private:
    /// A picture put into the shared memory before it was asked for.
    struct Staged
    {
        int32_t frame = -1;
        uint64_t room = 0;
        LobrinProtocol::PictureLayout layout;
    };

    std::string Open(std::string_view payload);
    /// The files of the media known so far, into the reply and the shared memory.
    bool GiveMediaFiles(LobrinProtocol::OpenReply& reply);
    std::string Frame(std::string_view payload, const Staged& staged);
    /// The reader's picture as it is shown, turned as the track's matrix says; null for none.
    const AVFrame* Shown(const AVFrame* stored);
    /// Whether the rows of a shown picture that the decoder flags interlaced are its fields' in
    /// turn: not after a quarter turn, which makes columns of them, nor where each picture is a
    /// single field.
    bool ShowsFieldsInRows() const;
    void StageNext();
    std::string Sound(std::string_view payload);
    std::string FirstSample(std::string_view payload);
    std::string RewindSound();

    SharedMemory mMemory;
    std::unique_ptr<FrameReader> mReader;
    std::unique_ptr<PictureTurner> mTurner;
    std::unique_ptr<SoundReader> mSound;
    bool mReadAheadDue = false;

    /// The frame last delivered (-1 for none), and whether it followed the one before. Until its
    /// next request the client reads that picture, from mGivenStart to mGivenEnd of the first
    /// mRoom bytes of its memory.
    int32_t mLastFrame = -1;
    bool mPlaysOn = false;
    /// The frames that the client said would follow the last one, and the next of them: the
    /// frame after it where the client does not say (-1 for none).
    bool mKnowsUpcoming = false;
    std::vector<int32_t> mUpcoming;
    int32_t mNext = -1;
    uint64_t mRoom = 0;
    uint64_t mGivenStart = 0;
    uint64_t mGivenEnd = 0;
    Staged mStaged;
};

/// Answers on the descriptors of Protocol.h until the socket closes or a message cannot be
/// read; the process dies with the client that started it.
int Serve();

} // namespace LobrinServer
