/*
 * Computes a hash that changes when a reference movie, or a file it refers to, gets another
 * modification time. The movie's own path and time form a key, under which the cache may already
 * hold the list of referenced files; otherwise the movie is parsed and the list stored. The final
 * hash mixes that key with each listed file's path and current time, so a cache hit saves the
 * parse but not the look at the files.
 */
#include "Src/frontend/ContentState.h"

#include "Src/frontend/ContentStateCache.h"
#include "Src/frontend/HostText.h"
#include "Src/frontend/ReaderChoice.h"
#include "platform/core/Hashes.h"
#include "platform/foundation/File.h"

using vodurav::utility::MixHash;

namespace {

void MixFileState(MixHash& hash, const std::u16string& path)
{
    constexpr uint32_t kNoTime = 38;
    hash.Mix(path);
    // A file whose time cannot be read still contributes a fixed value, so the hash can change
    // once the file becomes readable.
    if (uint64_t time = 0; KVL::Failed(KVL::File::GetLastModificationTime(path, time))) {
        hash.Mix(kNoTime);
    } else {
        hash.Mix(time);
    }
}

ImportResult ListReferencedFiles(HostParams* hostParams, const std::u16string& path,
                                 ContentStateCache::Paths& files)
{
    std::shared_ptr<QTNativeReader> reader;
    MovieReferences references;
    const ImportResult result =
        CreateNativeReader(path, kFileTypeMovie, hostParams, 0, reader, references);
    // Tested before `result`, so a movie without references answers Unsupported whether or not a
    // reader was made.
    if (!references.HasMedia()) {
        return ImportResult::Unsupported;
    }
    if (result == ImportResult::Ok) {
        files = references.ListByTrack(path);
    }
    return result;
}

} // namespace

ImportResult GetContentStateHash(HostParams* hostParams, ContentStateRecord* record)
{
    if (!hostParams || !record || !record->path) {
        return ImportResult::Unsupported;
    }
    const std::u16string path = record->path;
    MixHash movieState;
    MixFileState(movieState.Mix("topMovie"), path);
    const ContentStateCache::Key key = HashValueToGuid(movieState);

    std::optional<ContentStateCache::Paths> files = ContentStateCache::Instance().Find(key);
    if (!files) {
        const ImportResult listed = ListReferencedFiles(hostParams, path, files.emplace());
        // An empty list is stored too, which spares the next call a parse and leads it to the
        // Unsupported below.
        ContentStateCache::Instance().Insert(key, *files);
        if (listed != ImportResult::Ok) {
            return listed;
        }
    }
    if (files->empty()) {
        return ImportResult::Unsupported;
    }
    MixHash state;
    state.Mix("Tovaline").Mix(key);
    for (const std::u16string& file : *files) {
        MixFileState(state, file);
    }
    CopyRecordText(HashValueToGuid(state).AsUTF8String(), record->hash);
    return ImportResult::Ok;
}
