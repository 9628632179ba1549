#include "Src/frontend/FileSet.h"

#include "Src/frontend/Lifecycle.h"
#include "Src/frontend/client/ImportFileInstance.h"

#include "Src/frontend/ReaderChoice.h"
#include "Src/frontend/Tovaline.h"
#include "Src/native/QTNativeReader.h"
#include "platform/abi/Suites.h"
#include "platform/client/ExternalReferences.h"
#include "platform/client/Trim.h"
#include "platform/foundation/File.h"

#include <algorithm>

namespace {

/// Binds the instance to the movie at `path`, with the readers that served it before: the native
/// reader, and the movie client where the description showed that it serves some of the media.
/// The references found there are not kept. A movie that only the client reads is bound once
/// the client opens it; the client's failure alone fails no other movie.
bool Reopen(Tovaline& instance, const std::u16string& path, bool hadNativeReader)
{
    instance.filePath = path;
    instance.clientFile.reset();
    MovieReferences references;
    const bool native =
        CreateNativeReader(path, instance.fileType, instance.hostParams, instance.decoderPoolId,
                           instance.nativeReader, references) == ImportResult::Ok &&
        instance.nativeReader->SetFile(path, instance.fileType) == ImportResult::Ok;
    if (!native) {
        instance.nativeReader.reset();
    }
    bool client = false;
    if (instance.infoRequested && !(instance.nativeVideo && instance.nativeAudio) &&
        IsClientAvailable()) {
        auto file = std::make_shared<ImportFileInstance>(instance.hostParams->GetBasicSuite(),
                                                         instance.decoderPoolId);
        client = file->OpenWithFallback(path, instance.fileType) == ImportResult::Ok;
        if (client) {
            instance.clientFile = std::move(file);
        }
    }
    return hadNativeReader ? native : client;
}

void CloseReaders(Tovaline& instance)
{
    instance.nativeReader.reset();
    instance.clientFile.reset();
}

} // namespace

ImportResult ManageFileSet(Tovaline& instance, const FileSetRecord& record)
{
    if ((!instance.nativeReader && !instance.clientFile) || !record.sourcePath ||
        !record.destinationPath) {
        return ImportResult::FileSetFailed;
    }
    const std::u16string source = record.sourcePath;
    const std::u16string destination = record.destinationPath;
    // An existing destination is never replaced: its bytes would be lost for good should the
    // movie then fail to open there. A copy or move onto the source itself is refused as well.
    const bool isMove = record.move != 0;
    const bool hadNativeReader = instance.nativeReader != nullptr;
    if (isMove) {
        CloseReaders(instance);
    }
    const KVL::Status placed =
        isMove ? KVL::File::Move(source, destination, KVL::File::IfExists::Fail)
               : KVL::File::Copy(source, destination, KVL::File::IfExists::Fail);
    if (!KVL::Failed(placed)) {
        if (Reopen(instance, destination, hadNativeReader)) {
            return ImportResult::Ok;
        }
        CloseReaders(instance);
        // Only the file that this call made goes; a moved movie goes back where it was.
        const KVL::Status undone =
            isMove ? KVL::File::Move(destination, source, KVL::File::IfExists::Fail)
                   : KVL::File::Delete(destination);
        if (isMove && KVL::Failed(undone)) {
            // The movie now lives only at the destination; it stays there, and so does the
            // instance.
            Reopen(instance, destination, hadNativeReader);
            return ImportResult::FileSetFailed;
        }
    }
    CloseReaders(instance);
    Reopen(instance, source, hadNativeReader);
    return ImportResult::FileSetFailed;
}

ImportResult TrimFile(const FileAccessRecord& source, const TrimRecord& trim)
{
    if (!source.path || !trim.destinationPath) {
        return ImportResult::OtherError;
    }
    const LobrinServer::TrimMovieParams params{trim.startFrame, trim.frameCount,
                                               trim.timeScale,  trim.sampleDuration,
                                               source.path,     trim.destinationPath};
    return ImportResult{LobrinClient::TrimFile(params)};
}

namespace {

std::u16string ReadHostString(const StringSuite& strings, const HostString& string)
{
    uint32_t length = 0;
    if (strings.CopyToUTF16(&string, nullptr, &length) != 0 || length == 0) {
        return {};
    }
    std::u16string text(size_t{length} + 1, u'\0');
    uint32_t room = length + 1;
    if (strings.CopyToUTF16(&string, text.data(), &room) != 0) {
        return {};
    }
    text.resize(std::min<size_t>(room, length));
    return text;
}

/// Fills as many entries as there is room for; the first refusal is the answer.
ImportResult WriteList(const StringSuite& strings, InputFileListRecord& record,
                       const std::vector<std::u16string>& paths)
{
    const size_t count = std::min(size_t(record.count), paths.size());
    for (size_t at = 0; at < count; ++at) {
        if (const SuiteResult result = strings.FromUTF16(paths[at].c_str(), &record.paths[at]);
            result != 0) {
            return ImportResult{result};
        }
    }
    return ImportResult::Ok;
}

} // namespace

ImportResult GetInputFileList(HostParams* hostParams, InputFileListRecord& record)
{
    const StringSuite* strings =
        hostParams ? AcquireSuite<StringSuite>(*hostParams->GetBasicSuite()) : nullptr;
    if (!strings) {
        return ImportResult::OtherError;
    }
    const std::u16string path = ReadHostString(*strings, record.moviePath);
    if (path.empty()) {
        return ImportResult::Ok;
    }
    std::shared_ptr<QTNativeReader> reader;
    MovieReferences references;
    const ImportResult parsed =
        CreateNativeReader(path, kFileTypeMovie, hostParams, 0, reader, references);
    reader.reset();

    std::vector<std::u16string> paths;
    if (!references.HasMedia()) {
        paths = {path};
    } else {
        if (parsed == ImportResult::Ok) {
            LobrinClient::GetExternalReferencesList(path, references.video, references.audio,
                                                    references.other, paths);
        }
        // Tracks in the movie itself have empty entries.
        std::erase(paths, std::u16string());
        if (paths.empty()) {
            return ImportResult::Unsupported;
        }
        std::sort(paths.begin(), paths.end());
        paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    }
    if (record.count == 0) {
        record.count = int32_t(paths.size());
        return references.HasMedia() ? parsed : ImportResult::Ok;
    }
    return record.count < 0 || !record.paths ? ImportResult::OtherError
                                             : WriteList(*strings, record, paths);
}
