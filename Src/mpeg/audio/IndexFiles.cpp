/*
 * Finds and stores a pair of index files, one for audio and one for video, under the cache
 * identity of a movie. Storing goes through temporary files: both are created beside their final
 * paths, the demuxer writes them by name, and they are moved into place once the save has
 * succeeded. The final paths are then registered, for FindIndexFiles to look up on a later open. A
 * path still left in the temporary pair marks a file to delete.
 */
#include "Src/mpeg/audio/IndexFiles.h"

#include "Src/frontend/Lifecycle.h"
#include "Src/mpeg/audio/MPEGInstance.h"
#include "platform/core/RecursiveMutex.h"
#include "platform/foundation/PathUtils.h"
#include "platform/foundation/PendingFile.h"

using KVL::File;
using vodurav::threads::RecursiveMutex;

namespace {

constexpr char16_t kAudioExtension[] = u"mcaudioindex";
constexpr char16_t kVideoExtension[] = u"mcvideoindex";
constexpr int kMostAttempts = 8;

RecursiveMutex& GetIndexFileLock()
{
    static RecursiveMutex lock;
    return lock;
}

std::optional<CachedMedia> IdentifyForIndexing(const std::u16string& mediaPath)
{
    // With indexing disabled there is no identity, and both the search and the store end before
    // they touch a file.
    if (IsMainConceptIndexingDisabled()) {
        return std::nullopt;
    }
    return CachedMedia::Identify(GetMediaAcceleratorSuite(), mediaPath);
}

/// A new, empty file beside `path`; an empty path on failure.
std::u16string CreateTemporaryFile(const std::u16string& path)
{
    for (int attempt = 0; attempt < kMostAttempts; ++attempt) {
        std::u16string temporary = File::MakeUniqueTempPath(path);
        // CreateNew refuses a name that exists, so a clash costs one of the eight attempts and
        // does not overwrite a file in use elsewhere.
        if (File().Create(temporary, File::Access::Write, File::Disposition::CreateNew) ==
            KVL::kOk) {
            return temporary;
        }
    }
    return {};
}

void Discard(std::u16string& path)
{
    // An empty path stands for no file, so discarding the same path twice does nothing the second
    // time.
    if (!path.empty()) {
        File::Delete(path);
    }
    path.clear();
}

bool CreateIndexFilePaths(const CachedMedia& media, IndexFilePaths& temporary,
                          IndexFilePaths& final)
{
    final = {media.MakePath(kAudioExtension), media.MakePath(kVideoExtension)};
    if (final.audio.empty() || final.video.empty()) {
        return false;
    }
    const RecursiveMutex::ScopedLock lock(GetIndexFileLock());
    temporary = {CreateTemporaryFile(final.audio), CreateTemporaryFile(final.video)};
    // False can still leave one of the two files made; its path stays in `temporary` for the
    // caller to discard.
    return !temporary.audio.empty() && !temporary.video.empty();
}

/// What is moved into place is taken out of `temporary`.
void SaveIndexFiles(mpegInInfo& record, IndexFilePaths& temporary, const IndexFilePaths& final)
{
    if (!record.hasAudio) {
        Discard(temporary.audio);
    }
    if (!record.hasVideo) {
        Discard(temporary.video);
    }
    // With both paths gone there is nothing to save, and the demuxer is not called. With one gone
    // it gets null for that kind.
    if ((temporary.audio.empty() && temporary.video.empty()) ||
        Demuxer::SaveIndexFiles(&record, temporary.AudioOrNull(), temporary.VideoOrNull()) !=
            Demuxer::kDone) {
        return;
    }
    for (const auto member : {&IndexFilePaths::video, &IndexFilePaths::audio}) {
        // After a failed move the path stays in `temporary`, and StoreIndexFiles then deletes the
        // file.
        if (!(temporary.*member).empty() &&
            File::Move(temporary.*member, final.*member) == KVL::kOk) {
            (temporary.*member).clear();
        }
    }
}

/// Whatever became of the files: a pair with a missing one is not used.
void RegisterIndexFiles(const CachedMedia& media, const IndexFilePaths& paths)
{
    media.Register(paths.audio, kAudioExtension);
    media.Register(paths.video, kVideoExtension);
}

} // namespace

std::optional<IndexFilePaths> FindIndexFiles(const std::u16string& mediaPath)
{
    const auto media = IdentifyForIndexing(mediaPath);
    if (!media) {
        return std::nullopt;
    }
    IndexFilePaths paths{media->FindByExtension(kAudioExtension),
                         media->FindByExtension(kVideoExtension)};
    for (std::u16string* path : {&paths.audio, &paths.video}) {
        if (path->empty() || !KVL::PathUtils::ExistsOnDisk(*path)) {
            return std::nullopt;
        }
        // A size that cannot be read leaves the path in use. Size 0 empties it, and two emptied
        // paths make OpenMPEGDemuxer parse in full at once.
        if (uint64_t size = 0; File::SizeOnDisk(*path, size) == KVL::kOk && size == 0) {
            path->clear();
        }
    }
    return paths;
}

void StoreIndexFiles(mpegInInfo& record, const std::u16string& mediaPath)
{
    const auto media = IdentifyForIndexing(mediaPath);
    IndexFilePaths temporary;
    IndexFilePaths final;
    if (media && CreateIndexFilePaths(*media, temporary, final)) {
        // The demuxer writes them by name; a host that stops meanwhile removes them.
        const KVL::PendingName audio(temporary.audio), video(temporary.video);
        SaveIndexFiles(record, temporary, final);
        RegisterIndexFiles(*media, final);
    }
    // Removes what was not moved, be it after a failed creation, a failed save or a failed move.
    Discard(temporary.audio);
    Discard(temporary.video);
}
