// The importer's side of a file that the movie client serves: it turns the host's requests into
// the server's and its answers into host records. Pictures are asked for one at a time, on the
// calling thread; sound stays with the native reader.
#pragma once

#include "platform/abi/FileInfoRecord.h"
#include "platform/abi/FileRecords.h"
#include "platform/abi/MediaRecords.h"
#include "platform/client/Protocol.h"

#include <memory>
#include <string>
#include <vector>

struct BasicSuite;
struct LegacySuite;
namespace LobrinClient {
class ServerConnection;
}

class ImportFileInstance
{
public:
    explicit ImportFileInstance(const BasicSuite* basicSuite);
    ~ImportFileInstance();

    /// Starts the server when none runs yet, and opens the file there.
    ImportResult OpenWithFallback(const std::u16string& path, FourCC fileType);

    /// Fills the video fields of the record when `wantVideo`; the client offers no sound, so
    /// `wantAudio` clears the record's sound.
    ImportResult GetInfo(const FileAccessRecord& access, FileInfoRecord& info, bool wantAudio,
                         bool wantVideo, bool hideSpecialFormats);

    ImportResult GetIndexedPixelFormat(int32_t index, SvPixelFormat& format) const;
    ImportResult GetSourceVideo(const SourceVideoRecord& request);

    /// The frame at a host time: times are cut down to whole frames, and a still has only frame 0.
    int32_t FrameAtTime(SvTime time) const;

private:
    const LegacySuite* mLegacySuite = nullptr;
    std::unique_ptr<LobrinClient::ServerConnection> mServer;
    LobrinProtocol::MovieFacts mFacts;
};
