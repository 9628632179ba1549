// A movie opened in the demuxer, for one of its audio streams.
#pragma once

#include "Src/mpeg/audio/SpannedFile.h"
#include "platform/abi/ImportResult.h"
#include "platform/demuxer/Demuxer.h"

#include <memory>

// Unlike the importer's other flags, these are read once in a process.
bool IsMainConceptIndexingDisabled();
bool IsMPEGAllAudioRandomAccess();
bool IsMPEGAACAudioRandomAccess();

struct DemuxerCloser
{
    void operator()(mpegInInfo* record) const;
};
using DemuxerPtr = std::unique_ptr<mpegInInfo, DemuxerCloser>;

/// Opens quickly or from index files, and failing that with a full parse, whose index is kept. Null
/// on failure; `failure` stays as it is when not even a record could be made. `file` may be null,
/// and must outlive the result.
DemuxerPtr OpenMPEGDemuxer(SpannedFile* file, const std::u16string& path, ImportResult& failure,
                           uint32_t streamNumber);

class MPEGInstance
{
public:
    explicit MPEGInstance(std::u16string path) : mPaths{std::move(path)} {}

    /// Once. It can answer Ok and still have no instance.
    ImportResult Open(uint32_t streamNumber);

    /// The instance stays valid while the file is released.
    void ReleaseFiles();
    void ReacquireFiles();

    /// Null when none is open.
    friend mpegInInfo* GetMPEGInstance(const MPEGInstance& instance)
    {
        return instance.mPrimary.get();
    }

private:
    const std::vector<std::u16string> mPaths;
    std::unique_ptr<SpannedFile> mFile;
    DemuxerPtr mPrimary;
};
