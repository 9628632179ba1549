// What the movie client and its server say to each other over their socket. Every message is a
// header and a payload; pictures travel in the shared memory that the client made, which the
// server writes and the client reads once the reply has come.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace LobrinProtocol {

/// The descriptors that the server is started with.
constexpr int kSocketDescriptor = 3;
constexpr int kSharedMemoryDescriptor = 4;
/// The movie, opened by the client when it was imported; see OpenOptions::movieHeld.
constexpr int kMovieDescriptor = 5;

enum class Request : uint32_t
{
    Open = 1,        ///< payload: OpenOptions, the movie's path (UTF-8), MediaFile records
    Frame = 2,       ///< payload: FrameRequest; reply: PictureLayout
    Sound = 3,       ///< payload: SoundRequest; reply: SoundBlock
    RewindSound = 4, ///< no payload; reply: SoundBlock without samples
    FirstSample = 5, ///< payload: the room; reply: SampleBlock
};

struct Header
{
    Request type;
    uint32_t size; ///< of the payload
};

enum class Status : int32_t
{
    Ok = 0,
    BadFile = 2,     ///< not a movie that the server may open
    NoSuchFrame = 3, ///< the frame does not exist or does not decode
    NeedsRoom = 4,   ///< the shared memory is too small: PictureLayout::needed says how large
    BadRequest = 5,
    ServerLost = 6, ///< the server died or did not answer in time; the next request starts another
    /// The movie, or a file of its media, was written to or replaced since it was imported: a new
    /// server cannot read it as it was.
    MovieChanged = 7,
};

/// Which field of an interlaced picture is shown first.
enum class FieldOrder : int32_t
{
    Progressive = 0,
    UpperFirst = 1,
    LowerFirst = 2,
    Unknown = 3,
};

/// How the server opens a movie.
struct OpenOptions
{
    /// 0: a movie's aliases to media in other files are not followed, so that a reference movie
    /// opens as one whose media is missing.
    uint8_t resolveDataReferences = 1;
    /// Carried to the server, whose decoders have no legacy modes and no gamma of their own: the
    /// two change nothing there.
    uint8_t legacyCodecsAndGamma = 0;
    uint8_t sourceGammaLevel = 0;
    /// 1: the movie is read through kMovieDescriptor, and the path only names it, so that a
    /// server started again reads the file that was imported even where another has taken its
    /// path. 0: the path is opened.
    uint8_t movieHeld = 0;
    /// The MediaFile records that end the payload, after the path.
    uint32_t mediaFiles = 0;
    /// The host's sound stream that the server describes and reads (ListHostSoundStreams).
    int32_t soundStream = 0;
};

/// A file other than the movie that the movie's media lies in, as a reference movie names it, and
/// as the first server that opened it found it. Each server started again for the movie is given
/// those found so far, and refuses a file at one of their paths that is not that very file as it
/// was (its device, inode, size and change time, which every write and every change of its names
/// moves): its samples could be another movie's.
struct MediaFile
{
    uint8_t pathHash[16] = {}; ///< Murmur3 of the path as the demuxer opens it
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t changeSeconds = 0;
    int64_t changeNanoseconds = 0;

    bool operator==(const MediaFile&) const = default;
};

/// What one open request can carry beside its path; a movie whose media lies in more files gets
/// none of the files beyond them.
constexpr uint32_t kMostMediaFiles = 1024;

/// Where a timecode starts: a frame, counted at timeScale / frameDuration frames a second.
struct TimecodeStart
{
    int64_t frame = -1; ///< -1 for none
    int32_t timeScale = 0;
    int32_t frameDuration = 0;
    int32_t dropFrame = 0; ///< counted in drop-frame numbers, for the rates of NTSC
};

/// libav's AVColorSpace for a stream or picture that names no matrix.
constexpr int32_t kUnnamedMatrix = 2;

struct MovieFacts
{
    int32_t hasVideo = 0;
    /// The movie has a video stream, of the size given, that the server cannot decode.
    int32_t videoRefused = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameCount = 0;
    /// The rate that a player shows: that of the track's regular samples, or the stream's own.
    int32_t rateNumerator = 0;
    int32_t rateDenominator = 0;
    uint32_t codecTag = 0;    ///< first character in the highest byte
    int32_t pixelFormat = -1; ///< the decoder's AVPixelFormat
    int32_t depth = 24; ///< bits a pixel, as the movie states them; else 32 with alpha, 24 without
    /// Whether the decoded pictures carry alpha, and of which kind (see docs/formats.md): the
    /// flag and the kind choose the code that the host is given.
    int32_t alphaPresent = 0;
    int32_t alphaKindFlag = 0;
    uint32_t alphaKind = 0;
    FieldOrder fieldOrder = FieldOrder::Unknown;
    int32_t pixelAspectNumerator = 0; ///< 0 when the movie does not say
    int32_t pixelAspectDenominator = 1;
    /// The host's sound streams of the movie; the fields after it are those of the one that the
    /// server was opened for (OpenOptions::soundStream), each with its own rate and length.
    int32_t audioStreams = 0;
    int32_t audioChannels = 0; ///< of its track, as each block of sound holds them
    /// A track without a usual layout is a stream for each channel: that stream's one channel.
    int32_t audioStreamChannels = 0;
    int32_t audioFirstChannel = 0;
    int32_t audioRate = 0;
    int64_t audioFrames = 0;
    int32_t audioCodec = 0; ///< the AVCodecID of its track
    /// Texts that the movie gives for itself, each cut to fit and ended by a NUL; empty where it
    /// gives none: a timecode such as "01:00:00;00" at the video's rate, its tape's name and the
    /// movie's comment.
    char sourceTimecode[18] = {};
    char reelName[40] = {};
    char comment[256] = {};
    /// The start of its timecode track, or of a DV stream's first frame, and that tape's name.
    TimecodeStart trackTimecode;
    char trackReelName[40] = {};
    /// The frame that stands for the movie, in units of 1 / rateNumerator; 0 when it names none.
    int32_t posterTime = 0;
    /// The height of the pictures as they are stored, before any turn: YUV that names no matrix
    /// takes it by this height, whichever way the pictures are shown.
    int32_t storedHeight = 0;
    /// The matrix that the stream names for its YUV, as libavcodec reports it (an AVColorSpace,
    /// from the codec's own header where it says, else from the movie's 'colr' atom); 2, for
    /// unspecified, where neither names one.
    int32_t matrix = kUnnamedMatrix;
    /// 1 where the track's sample descriptions name different matrices, each for its own pictures.
    int32_t matricesDiffer = 0;
    /// 1 where the pictures are a still only for being a movie's one frame: that movie's own
    /// description holds for them, as it does for a movie of more.
    int32_t isMovieFrame = 0;
    /// 1 where the stream's YUV is of full range, by its pixel format (yuvj) or its own word;
    /// each picture's layout tells its own range as well.
    int32_t fullRange = 0;
    /// The first picture's fields as the stream's headers tell them and its layout would be
    /// flagged (interlaced unturned, upper or lower first; else progressive); Unknown where the
    /// headers do not tell, and the picture must be decoded to know.
    FieldOrder firstPictureFields = FieldOrder::Unknown;
};

struct OpenReply
{
    Status status = Status::BadRequest;
    MovieFacts facts;
    /// Ok: the MediaFile records of every file that the server has read the movie's media from,
    /// at the start of the shared memory.
    uint32_t mediaFiles = 0;
};

/// The most frames that a request tells the server will follow it.
constexpr int32_t kMostUpcoming = 32;

/// The frames that the client is to ask for after this one, in that order, as far as it knows
/// them: the server decodes them ahead and keeps the pictures that they need on the way.
struct UpcomingFrames
{
    int32_t count = -1; ///< -1 where the client does not know; at most kMostUpcoming
    int32_t frames[kMostUpcoming] = {};
};

struct FrameRequest
{
    int32_t frame = 0; ///< in display order, from 0
    uint64_t room = 0; ///< bytes of shared memory
    UpcomingFrames upcoming;
};

/// Planes lie one after the other from offsets[0], rows without padding beyond `linesizes`; the
/// offsets count from the start of the shared memory. In linear play the server puts the next
/// picture beside the one that the client holds, so that a picture may begin further on.
struct PictureLayout
{
    Status status = Status::BadRequest;
    int32_t pixelFormat = -1;
    int32_t width = 0;
    int32_t height = 0;
    uint64_t needed = 0;
    uint64_t offsets[4] = {};
    int32_t linesizes[4] = {};
    /// The height of the picture as it was decoded, before its turn, by which YUV that names no
    /// matrix takes it (see MovieFacts::storedHeight).
    int32_t storedHeight = 0;
    /// The decoded picture's AVColorSpace and AVColorRange: its matrix and whether its YUV spans
    /// the full range (2) or the video range (1, or 0 where it does not say).
    int32_t matrix = kUnnamedMatrix;
    int32_t range = 0;
    /// 1 where the picture is interlaced as it was decoded and shown unturned: its rows belong to
    /// its two fields in turn.
    int32_t interlaced = 0;
    /// 1 where such a picture's upper field is shown first, as its decoder reports it.
    int32_t topFieldFirst = 0;
};

/// The next samples of the first sound track, which is read from its start on.
struct SoundRequest
{
    uint32_t frames = 0; ///< sample frames wanted
    uint64_t room = 0;   ///< bytes of shared memory
};

/// 32-bit floats, channel after channel, `frames` of each; fewer than asked for only at the end.
struct SoundBlock
{
    Status status = Status::BadRequest;
    int32_t channels = 0;
    uint32_t frames = 0;
    uint64_t needed = 0;
};

/// The first video sample as it is stored, such as a whole DV frame, at the start of the shared
/// memory.
struct SampleBlock
{
    Status status = Status::BadRequest;
    uint64_t size = 0; ///< NeedsRoom: the room that it needs
};

/// A record as it travels: its bytes as they lie in memory, since both ends are built alike.
template <class Record>
std::string_view BytesOf(const Record& record)
{
    static_assert(std::is_trivially_copyable_v<Record>);
    return {reinterpret_cast<const char*>(&record), sizeof record};
}

/// A payload or reply of exactly one record of that kind; any other size is refused.
template <class Record>
bool ReadRecord(std::string_view bytes, Record& record)
{
    static_assert(std::is_trivially_copyable_v<Record>);
    if (bytes.size() != sizeof record) {
        return false;
    }
    std::memcpy(&record, bytes.data(), sizeof record);
    return true;
}

} // namespace LobrinProtocol
