/*
 * Opens a movie in the demuxer and ties the record's life to that of the file it reads from.
 * OpenMPEGDemuxer looks for index files first, which decide between a quick open, an open from the
 * index and a full parse at once. When one of the first two fails, the same record is configured
 * again for a full parse, and the index of a successful one is stored for the next open.
 * MPEGInstance owns the file and the record, and passes release and reacquire on to the demuxer.
 */
#include "Src/mpeg/audio/MPEGInstance.h"

#include "Src/frontend/DebugFlags.h"
#include "Src/mpeg/audio/DemuxerCallbacks.h"
#include "Src/mpeg/audio/IndexFiles.h"
#include "platform/core/Text.h"
#include "platform/foundation/PathUtils.h"

namespace {

struct MPEGSettings
{
    bool disablesIndexing = DebugFlags::kDisableDemuxerIndexing.IsOn();
    bool allAudioRandomAccess = DebugFlags::kAllAudioRandomAccess.IsOn();
    bool aacRandomAccess = DebugFlags::kAACAudioRandomAccess.IsOn();
};

const MPEGSettings& ReadMPEGSettings()
{
    // Initialized by the first caller and kept, so a flag that is switched later has no effect in
    // this process.
    static const MPEGSettings settings;
    return settings;
}

bool IsExtensionEqual(std::u16string_view path, std::u16string_view extension)
{
    using vodurav::utility::FoldCase;
    return FoldCase(KVL::PathUtils::GetExtensionPart(path)) == FoldCase(extension);
}

/// Without a file the demuxer opens the path itself.
void ConfigureMPEGInInfo(mpegInInfo& record, SpannedFile* file, bool parsesInFull)
{
    record.quickOpen = !parsesInFull;
    record.quickAudioOpen = !parsesInFull;
    record.keepsAllChannels = 1;
    record.seeksExactly = 1;
    record.decodesAudio = 1;
    record.startOffset = 0;

    // This switch decides whether the callbacks count; they are filled in even for a null file,
    // which also reports size 0.
    record.usesFileCallbacks = file != nullptr;
    record.open = SpannedFileOpenCallback;
    record.reopen = SpannedFileOpenCallback;
    record.seek = SpannedFileSeekCallback;
    record.read = SpannedFileReadCallback;
    record.close = SpannedFileCloseCallback;
    record.callbackContext = file;
    record.fileSize = file ? file->GetTotalSize() : 0;
}

void ChooseStream(mpegInInfo& record, uint32_t streamNumber)
{
    // The record counts streams from one, the callers from zero: stream 0 becomes 1 in all six
    // fields.
    const auto fromOne = int32_t(streamNumber + 1);
    record.streamNumber = fromOne;
    record.secondStreamNumber = fromOne;
    record.thirdStreamNumber = fromOne;
    record.fourthStreamNumber = fromOne;
    record.fifthStreamNumber = fromOne;
    record.sixthStreamNumber = fromOne;
}

bool OpenMedia(mpegInInfo& record, const std::u16string& path, const IndexFilePaths& index)
{
    if (index.audio.empty() && index.video.empty()) {
        return Demuxer::OpenMedia(&record, path.c_str()) == Demuxer::kDone;
    }
    // The record borrows the path's characters for this call only. Resetting the pointer keeps it
    // from dangling once the caller's string is gone.
    record.mediaPath = path.c_str();
    const int32_t result =
        Demuxer::OpenWithIndexFiles(&record, index.AudioOrNull(), index.VideoOrNull());
    record.mediaPath = nullptr;
    return result == Demuxer::kDone;
}

} // namespace

bool IsMainConceptIndexingDisabled()
{
    return ReadMPEGSettings().disablesIndexing;
}

bool IsMPEGAllAudioRandomAccess()
{
    return ReadMPEGSettings().allAudioRandomAccess;
}

bool IsMPEGAACAudioRandomAccess()
{
    return ReadMPEGSettings().aacRandomAccess;
}

void DemuxerCloser::operator()(mpegInInfo* record) const
{
    // Closing needs the record, so it comes before the release. This also runs for a record whose
    // open has failed.
    Demuxer::CloseMedia(record);
    Demuxer::ReleaseRecord(record);
}

DemuxerPtr OpenMPEGDemuxer(SpannedFile* file, const std::u16string& path, ImportResult& failure,
                           uint32_t streamNumber)
{
    DemuxerPtr record(Demuxer::CreateRecord(GetDecoderCallback));
    if (!record) {
        return nullptr;
    }
    if (file && (IsExtensionEqual(path, u".MZL") || file->GetTotalSize() == 0)) {
        file = nullptr;
    }
    // Two empty index files say that only a full parse will do.
    const std::optional<IndexFilePaths> index = FindIndexFiles(path);
    // No index at all is a different case: it leads to a quick open, with the full parse held back
    // for the second attempt.
    const bool parsesAtOnce = index && index->audio.empty() && index->video.empty();
    ConfigureMPEGInInfo(*record, file, parsesAtOnce);
    ChooseStream(*record, streamNumber);

    bool isOpen = OpenMedia(*record, path, index.value_or(IndexFilePaths()));
    // After a first attempt that was already a full parse, a second would only repeat it.
    const bool triesAgain = !isOpen && !parsesAtOnce;
    if (triesAgain) {
        ConfigureMPEGInInfo(*record, file, true);
        isOpen = OpenMedia(*record, path, {});
    }
    if (!isOpen) {
        // The reason is read from the record before the return destroys it.
        failure = record->isProtected ? ImportResult::ProtectedContent : ImportResult::BadHeader;
        return nullptr;
    }

    if (record->hasSampleTables) {
        record->seeksByTables = 1;
        record->keepsSurroundOrder = record->hasAudio && record->surroundStreamCount;
    }
    if (triesAgain) {
        StoreIndexFiles(*record, path);
    }
    return record;
}

ImportResult MPEGInstance::Open(uint32_t streamNumber)
{
    ImportResult failure = ImportResult::Ok;
    // The record keeps a raw pointer to this file. A second call would destroy the old file while
    // the old record still uses it, hence one call per instance.
    mFile = std::make_unique<SpannedFile>(mPaths);
    mPrimary = OpenMPEGDemuxer(mFile.get(), mPaths.front(), failure, streamNumber);
    // Still Ok when no record could be created, so callers must also test GetMPEGInstance for
    // null.
    return failure;
}

void MPEGInstance::ReleaseFiles()
{
    if (mPrimary) {
        Demuxer::ReleaseMediaFile(mPrimary.get());
    }
}

void MPEGInstance::ReacquireFiles()
{
    if (mPrimary) {
        Demuxer::ReacquireMediaFile(mPrimary.get());
    }
}
