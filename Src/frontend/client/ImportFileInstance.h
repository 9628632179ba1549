// The importer's side of a file that the movie client serves: it turns the host's requests into
// the server's and its answers into host records. Asynchronous requests for the same frame and
// format share one read, which runs on a thread of its own and lands in the host's frame cache.
// Sound is read in order, through a cache of the last block that the server gave.
#pragma once

#include "Src/native/HostFrame.h"
#include "Src/native/dv/DVFrameInformation.h"
#include "platform/abi/FileInfoRecord.h"
#include "platform/abi/FileRecords.h"
#include "platform/abi/MediaRecords.h"
#include "platform/abi/MetadataRecords.h"
#include "platform/client/LobrinImporter.h"
#include "platform/core/Guid.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct BasicSuite;
struct LegacySuite;

class ImportFileInstance : public std::enable_shared_from_this<ImportFileInstance>
{
public:
    /// A pool ID of kNoFrameCache makes an object without asynchronous frames.
    static constexpr uint32_t kNoFrameCache = 0xFFFFFFFF;

    ImportFileInstance(const BasicSuite* basicSuite, uint32_t decoderPoolId);
    ~ImportFileInstance();

    /// Imports the file through the movie client, in a server of its own.
    ImportResult OpenWithFallback(const std::u16string& path, FourCC fileType);

    /// Lets go of the file: the server ends, and the next request starts another, which opens
    /// the file again and reads on where this one stopped.
    void Quiet();
    void Reopen();

    /// Describes the stream that the record names. Channels that make no usual layout are streams
    /// of one channel each; MoreStreams and NoMoreStreams tell whether another stream follows.
    ImportResult GetInfo(const FileAccessRecord& access, FileInfoRecord& info, bool wantAudio,
                         bool wantVideo, bool hideSpecialFormats);

    ImportResult GetIndexedPixelFormat(int32_t index, SvPixelFormat& format) const;
    /// The recording date and time that a DV stream's first frame gives; Unsupported for other
    /// codecs, or a frame that gives none.
    ImportResult GetDVTimecode(DVInfoRecord& record) const;
    /// The start timecode, reel name and comment; NoTimecode for a movie without a timecode.
    ImportResult GetTimeInfo(TimeInfoRecord& record) const;
    /// The full size, and for index 1 the half size where the codec allows a draft.
    ImportResult GetPreferredFrameSize(FrameSizeRecord& record) const;

    /// The next samples of the stream that was described last, silence where the sound ends
    /// before its stated length; AudioIncomplete past that length.
    ImportResult ImportClientAudio(const AudioRecord& request);
    ImportResult ResetClientAudio();
    ImportResult GetSourceVideo(const SourceVideoRecord& request);

    // Asynchronous frames; the host collects them from its cache.
    ImportResult RequestFrameAsync(const SourceVideoRecord& request);
    ImportResult CancelFrameRequest(const SourceVideoRecord& request);
    ImportResult FlushRequests();
    ImportResult GetFinishedFrame(const SourceVideoRecord& request) const;

    /// Tells requests for the same frame apart by the size and pixel format of their picture.
    static vodurav::utility::Guid FrameRequestIdentifier(const FrameFormat& format);

    /// The frame at a host time: times are cut down to whole frames, and a still has only frame 0.
    int32_t FrameAtTime(SvTime time) const;

private:
    /// Frame number, then the FrameRequestIdentifier of the size and pixel format asked for.
    using RequestKey = std::pair<int32_t, vodurav::utility::Guid>;

    /// The client's request for the host's requests of one frame, size and format, and how
    /// many of those still wait.
    struct RequestEntry
    {
        int32_t waiting = 0;
        vodurav::utility::Guid clientRequest;
    };

    FrameFormat ChooseFormat(const SourceVideoRecord& request) const;
    /// A host frame of the format, and the same as a picture for the client to write into.
    ImportResult MakePicture(const FrameFormat& format, HostFrame& picture,
                             Pixwell::Picture& destination) const;
    /// Puts a frame that was read into the host's frame cache, unless its request has gone
    /// meanwhile; the request is done either way.
    void OnFrameFinished(const RequestKey& key, HostFrame frame, ImportResult status);

    /// The stream that this object's frames have in the host's frame cache, beside the pool ID.
    static constexpr uint32_t cacheStreamId = 0;

    const LegacySuite* legacySuite = nullptr;
    /// Empty until the file is open; an operation that finds it so throws.
    KVL::InterfaceRef<LobrinClient::ILobrinImporter> importer;
    const uint32_t decoderPoolId;
    std::mutex requestsLock;
    std::map<RequestKey, RequestEntry> requests;

    std::vector<float> audioCache; ///< channel after channel
    int64_t audioCacheStart = 0;
    int64_t audioReadPosition = 0;
    int32_t audioStream = 0;
    bool splitChannels = false;
    /// The preferred first: the server's own layout where a host format has it.
    std::vector<SvPixelFormat> mFormats;
    /// As the movie states it, or as its first picture was coded where it states none.
    FieldOrder mFieldOrder = FieldOrder::Unknown;
    /// What the first frame of a DV movie tells.
    std::optional<DVFrameInformation> mDVInformation;
};
