// The movie client's own server process and the shared memory that pictures come through. The
// server is started beside the plug-in on the first request. One that dies, or does not answer
// within the time limit, is killed; the next request starts a new one, which opens the movie again.
#pragma once

#include "platform/client/Protocol.h"
#include "platform/core/Guid.h"
#include "platform/pixels/FramePacker.h"

#include <chrono>
#include <mutex>
#include <span>
#include <string>
#include <sys/types.h>
#include <time.h>
#include <vector>

namespace LobrinClient {

/// Whether the server's pictures are 8-bit 4:2:0 planes, which frames of that layout take as
/// they are.
bool IsPlanar420(int32_t pixelFormat);

/// Whether the server's pictures are indices into a palette, which follows them.
bool IsPaletted(int32_t pixelFormat);

/// The server decodes outside data, and may have been led astray: its pictures must lie as the
/// libraries lay out their format, planes one after the other, and within `room` bytes.
bool IsLayoutWithin(const LobrinProtocol::PictureLayout& layout, uint64_t room);

/// The servers of this process that crashed, failed or hung since it started: a server that is
/// quieted or stopped is none of them. Fuzzers and tests watch it, since the host only sees the
/// request that was lost.
uint64_t CountServerFaults();

class ServerConnection
{
public:
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{20000};

    explicit ServerConnection(std::chrono::milliseconds timeLimit = kDefaultTimeLimit);
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    /// Opens the file at `path` and holds it: this server and every one started after it read
    /// that file, whatever the path names later. A server that runs for another file ends.
    LobrinProtocol::Status Open(const std::string& path, LobrinProtocol::MovieFacts& facts,
                                const LobrinProtocol::OpenOptions& options = {});
    /// Has the server open the held file again, as it was first opened.
    LobrinProtocol::Status Reopen(LobrinProtocol::MovieFacts& facts);

    /// The planes lie in `pixels` as `layout` says, until the next request. `upcoming` tells the
    /// server which frames will be asked for next.
    LobrinProtocol::Status ReadFrame(int32_t frame, LobrinProtocol::PictureLayout& layout,
                                     std::span<const uint8_t>& pixels,
                                     const LobrinProtocol::UpcomingFrames& upcoming = {});

    /// The same picture written into one of ours: size, depth, chroma and colour model follow it.
    LobrinProtocol::Status ReadFrameInto(int32_t frame, const Pixwell::Picture& destination,
                                         const LobrinProtocol::UpcomingFrames& upcoming = {});

    /// The first video sample as it is stored, such as a whole DV frame.
    LobrinProtocol::Status ReadFirstSample(std::vector<uint8_t>& sample);

    /// The next sample frames of the movie's sound, channel after channel, each as long as
    /// `samples.size() / channels`; fewer than asked for only at its end. A new server reads on
    /// from where the last one stopped.
    LobrinProtocol::Status ReadSound(uint32_t frames, std::vector<float>& samples,
                                     int32_t& channels);
    LobrinProtocol::Status RewindSound();
    /// Opens the movie again for the host's sound stream `stream`, whose sound is then read from
    /// its start, and gives its facts; every server started later reads that stream too.
    LobrinProtocol::Status ChooseSound(int32_t stream, LobrinProtocol::MovieFacts& facts);

    /// The running server's process; 0 while none runs.
    pid_t GetProcessId() const;

    /// Ends the server, and both let go of the movie; the next request starts another, for which
    /// the path must name the file that was opened, as it was.
    void Stop();

private:
    LobrinProtocol::Status ReadFrameLocked(int32_t frame, LobrinProtocol::PictureLayout& layout,
                                           std::span<const uint8_t>& pixels,
                                           const LobrinProtocol::UpcomingFrames& upcoming);
    LobrinProtocol::Status ReopenLocked(LobrinProtocol::MovieFacts& facts);
    bool Start();
    void StopLocked();
    /// After an exchange failed: counts the fault, and ends the server if it still runs.
    void GiveUpServer();
    bool EnsureRoom(uint64_t size);
    /// Whether the held file still has the size, the time of its last write and the sampled bytes
    /// that it was opened with: one written to in place cannot be read by a new server as the last
    /// one read it, even where its time was put back. (Its
    /// change time is no test: it moves when another file takes the path and this one loses its
    /// name, which harms nothing.)
    /// After Stop, the file is opened again by its path first.
    bool IsMovieUnchanged();
    /// What a failed exchange answers: ServerLost, or MovieChanged when no server could open the
    /// movie again for that, or a server found a file of its media changed.
    LobrinProtocol::Status LostStatus() const;
    template <class Reply>
    bool Exchange(LobrinProtocol::Request type, std::string_view payload, Reply& reply);
    template <class Reply>
    bool ExchangeOnce(LobrinProtocol::Request type, std::string_view payload, Reply& reply);

    const std::chrono::milliseconds mTimeLimit;
    mutable std::mutex mLock;
    pid_t mProcess = 0;
    int mSocket = -1;
    int mMemory = -1;
    uint8_t* mMapping = nullptr;
    uint64_t mRoom = 0;
    Pixwell::FramePacker mPacker;
    /// The open request that each new server is given again: its options, the movie's path, and
    /// the files of its media that servers have opened so far.
    std::string OpenPayload() const;
    /// Whether a server opened the movie as the first did; takes the files of its media that it
    /// found. One that finds the movie or its media changed makes every read after it fail.
    bool TakeOpenReply(const LobrinProtocol::OpenReply& reply);

    LobrinProtocol::OpenOptions mOpenOptions;
    std::vector<LobrinProtocol::MediaFile> mMediaFiles;
    /// The movie, open since Open but for Stop, and what it was then.
    int mMovie = -1;
    off_t mMovieSize = 0;
    timespec mMovieWriteTime{};
    std::string mMoviePath;
    dev_t mMovieDevice = 0;
    ino_t mMovieInode = 0;
    vodurav::utility::Guid mMovieSample;
    bool mMovieChanged = false;
    /// Sample frames of sound delivered since the last rewind, and those that a new server has
    /// read on to.
    uint64_t mSoundPosition = 0;
    uint64_t mServerSoundPosition = 0;
};

} // namespace LobrinClient
