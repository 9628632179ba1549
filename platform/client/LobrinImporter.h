// A movie that the movie server imports, as the importer sees it: what it holds, its pictures
// asked for at once or ahead of time, its sound in order and its time information. Each movie
// has a server of its own, started when the movie is imported and again after it died or was
// quieted.
#pragma once

#include "platform/abi/FileInfoRecord.h"
#include "platform/client/Protocol.h"
#include "platform/core/Guid.h"
#include "platform/foundation/InterfaceRef.h"
#include "platform/pixels/FramePacker.h"

#include <functional>
#include <string>
#include <vector>

namespace LobrinClient {

struct VideoInfo
{
    int32_t duration = 0; ///< in frames
    int32_t rateNumerator = 0;
    int32_t rateDenominator = 0;      ///< 0 for a still
    int32_t pixelAspectNumerator = 0; ///< 0 where the movie does not say
    int32_t pixelAspectDenominator = 1;
    LobrinProtocol::FieldOrder fieldOrder = LobrinProtocol::FieldOrder::Unknown;
    int32_t width = 0; ///< 0 for a movie without pictures
    int32_t height = 0;
    /// Before the pictures' turn; the matrix of YUV that names none follows it.
    int32_t storedHeight = 0;
    int32_t depth = 24; ///< 32 with alpha
    uint32_t codec = 0; ///< first character in the highest byte
    /// The movie has pictures of the size given, which the server cannot decode.
    bool refused = false;
    /// The pictures carry alpha; the flag and the kind choose the host's code for it.
    bool alphaPresent = false;
    bool alphaKindFlag = false;
    uint32_t alphaKind = 0;
    /// A still that is a movie's one frame, which is described as a movie is.
    bool isMovieFrame = false;
    /// Decoded as 8-bit 4:2:0 planes of one matrix, which pictures of that layout take as they
    /// are.
    bool isPlanar420 = false;
    /// The matrix of its YUV: the one that the movie names, else BT.709 or BT.601 by the stored
    /// height.
    Pixwell::YuvMatrix matrix = Pixwell::YuvMatrix::BT601;
    /// Its YUV is of full range, which no 4:2:0 layout of the host's states.
    bool fullRange = false;
    /// The frame that stands for the movie, in units of 1 / rateNumerator.
    int32_t posterTime = 0;
    /// The first picture's fields by the stream's headers; Unknown where it must be decoded.
    LobrinProtocol::FieldOrder firstPictureFields = LobrinProtocol::FieldOrder::Unknown;
};

/// The movie's count of the host's sound streams, and the facts of the one chosen.
struct AudioInfo
{
    int32_t streams = 0;  ///< the host's sound streams of the movie
    int32_t stream = 0;   ///< the one described, and read
    int32_t channels = 0; ///< of each block that ReadAudio gives: those of the stream's track
    /// The stream's own channels in each block: all, or one of a track without a usual layout.
    int32_t streamChannels = 0;
    int32_t firstChannel = 0;
    int64_t duration = 0; ///< sample frames
    double rate = 0;
    /// How the file stores them; they are read as floats whatever it is.
    AudioSampleType sampleType = AudioSampleType::Other;
};

/// What the movie says of its time and tape, kept apart from what its timecode track says.
struct TimeInfo
{
    bool valid = false;         ///< whether the movie has a timecode of either kind
    std::string sourceTimecode; ///< as the movie writes it, at the video's rate
    int32_t sourceTimeScale = 0;
    int32_t sourceFrameDuration = 0;
    std::string reelName;
    std::string comment;
    LobrinProtocol::TimecodeStart trackTimecode;
    std::string trackReelName;
};

/// Called on a thread of the client's once a requested picture was written, or could not be.
using FrameCompletion = std::function<void(LobrinProtocol::Status)>;

class ILobrinImporter
{
public:
    virtual ~ILobrinImporter() = default;

    /// Lets go of the movie: the server ends, and the client closes the file. The next request
    /// starts another, which opens the movie again, when its path still names that file as it
    /// was, and reads the sound on where this one stopped.
    virtual void Quiet() = 0;
    /// Starts the server again at once, rather than on the next request.
    virtual LobrinProtocol::Status Reopen() = 0;

    virtual const VideoInfo& GetVideoInfo() const = 0;
    virtual const AudioInfo& GetAudioInfo() const = 0;
    /// Describes and reads the host's sound stream `stream` from now on, from its start.
    virtual LobrinProtocol::Status ChooseAudioStream(int32_t stream) = 0;
    virtual const TimeInfo& GetTimeInfo() const = 0;

    /// Frame `position` of linear play written into `destination`: size, depth, chroma and
    /// colour model follow the destination.
    virtual LobrinProtocol::Status GetFrame(int32_t position,
                                            const Pixwell::Picture& destination) = 0;
    /// The same, later, on a thread of the client's; one request at a time reaches the server.
    /// The destination must stay until `completion` has been called or destroyed: a request
    /// cancelled before its turn is dropped with it.
    virtual void RequestFrame(int32_t position, const Pixwell::Picture& destination,
                              FrameCompletion completion, const vodurav::utility::Guid& id) = 0;
    virtual void CancelRequest(const vodurav::utility::Guid& id) = 0;

    /// The next block of the chosen stream's sound, channel after channel; empty at the end.
    virtual LobrinProtocol::Status ReadAudio(std::vector<float>& samples) = 0;
    /// The next block is the first again.
    virtual LobrinProtocol::Status ResetAudio() = 0;

    /// The first video sample as it is stored, such as a whole DV frame.
    virtual LobrinProtocol::Status ReadFirstSample(std::vector<uint8_t>& sample) = 0;
    /// Whether the decoder flags the first picture as coded in fields whose rows alternate, as
    /// its conversion goes by, and which of them it shows first: as the stream's headers tell it,
    /// else by decoding it. A movie may state
    /// fields over progressive pictures, or state none over interlaced ones.
    virtual LobrinProtocol::Status IsFirstPictureInterlaced(bool& interlaced,
                                                            bool& topFieldFirst) = 0;
};

/// Opens the movie in a server of its own. With `resolveDataReferences` the movie's aliases to
/// media files beside it or below it are followed; without, a reference movie opens as one whose
/// media is missing. The server's decoders have no legacy modes and no gamma of their own: the two
/// other flags reach the server and change nothing there.
LobrinProtocol::Status ImportFile(const std::u16string& path, bool legacyCodecsAndGamma,
                                  bool resolveDataReferences, bool sourceGammaLevel,
                                  KVL::InterfaceRef<ILobrinImporter>& importer);

} // namespace LobrinClient
