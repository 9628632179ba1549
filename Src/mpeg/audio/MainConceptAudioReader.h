// Serves the sound that cannot be read as plain PCM, through the demuxer. For one thread at a time.
#pragma once

#include "Src/mpeg/audio/AudioHandler.h"
#include "Src/mpeg/audio/MPEGInstance.h"
#include "platform/abi/FileInfoRecord.h"
#include "platform/abi/FileRecords.h"
#include "platform/abi/MediaRecords.h"

class MainConceptAudioReader
{
public:
    explicit MainConceptAudioReader(std::u16string moviePath);
    MainConceptAudioReader(const MainConceptAudioReader&) = delete;
    MainConceptAudioReader& operator=(const MainConceptAudioReader&) = delete;

    /// Once. Describes the stream that `info` names; MoreStreams and NoMoreStreams say that it
    /// comes before or after the last.
    ImportResult Open(const FileAccessRecord* access, FileInfoRecord* info);
    Demuxer::AudioKind GetAudioKind() const;

    /// What lies beyond the end is silence; a request that starts there is declined. A negative
    /// start continues the last read, and so does any but 0 when the stream is sequential.
    ImportResult ReadSamples(const AudioRecord& request);

    void ReleaseFiles();
    void ReacquireFiles() { mInstance.ReacquireFiles(); }

private:
    static constexpr int64_t kNoPosition = -1;

    /// False for sound that cannot be served.
    bool ConfigureHandler(const mpegInInfo& record);
    void Describe(const mpegInInfo& record, FileInfoRecord& info);
    ImportResult OnAudioHandlerCallback(int64_t start, uint32_t count, uint8_t* buffer,
                                        uint32_t& samplesRead);

    MPEGInstance mInstance;
    AudioHandler mHandler;
    std::optional<int64_t> mLength; ///< Once it is open.
    bool mIsSequential = false;
    int64_t mPosition = kNoPosition;
    int64_t mDemuxerPosition = kNoPosition;
};
