#include "Src/frontend/FileSet.h"

#include "Src/frontend/Lifecycle.h"
#include "Src/frontend/client/ImportFileInstance.h"

#include "Src/frontend/GetInfo.h"
#include "Src/frontend/MediaSelectors.h"
#include "Src/frontend/OpenFile.h"
#include "Src/frontend/ReaderChoice.h"
#include "Src/frontend/Tovaline.h"
#include "Src/native/QTNativeReader.h"
#include "platform/abi/Suites.h"
#include "platform/client/ExternalReferences.h"
#include "platform/client/Trim.h"
#include "platform/container/atoms/MediaFile.h"
#include "platform/foundation/File.h"

#include <algorithm>
#include <optional>
#include <sys/stat.h>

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

/// A movie as the host finds it when it opens and describes it: each stream's description, and
/// the pixel formats that its video is offered in, which tell the road that serves it.
struct Sighting
{
    struct Stream
    {
        FileInfoRecord info{};
        std::u16string codecDescription;
        std::vector<SvPixelFormat> pixelFormats;
    };
    std::vector<Stream> streams; ///< empty when it does not open
};

/// Describing reads no frame, so the probe needs no frame cache of its own.
constexpr uint32_t kProbePool = 0xFFFFFFFF;
/// More streams, and more pixel formats, than any movie that a host would trim has.
constexpr int32_t kMostStreams = 64;
constexpr int32_t kMostPixelFormats = 64;

std::vector<SvPixelFormat> ListPixelFormats(Tovaline& instance)
{
    std::vector<SvPixelFormat> formats;
    for (int32_t index = 0; index < kMostPixelFormats; ++index) {
        PixelFormatRecord record{};
        if (GetIndexedPixelFormat(instance, index, record) != ImportResult::Ok) {
            break;
        }
        formats.push_back(record.pixelFormat);
    }
    return formats;
}

/// Opens and describes the movie as the host does, one instance for each stream.
Sighting LookAt(HostParams* hostParams, const StringSuite& strings, const std::u16string& path,
                FourCC fileType)
{
    Sighting sighting;
    for (int32_t stream = 0; stream < kMostStreams; ++stream) {
        Tovaline probe;
        probe.SetHostParams(hostParams);
        OpenRecord open{};
        open.fileType = fileType;
        open.path = path.c_str();
        open.decoderPoolId = kProbePool;
        FileAccessRecord access{};
        access.fileType = fileType;
        access.path = path.c_str();
        Sighting::Stream seen;
        seen.info.streamIndex = stream;
        const ImportResult opened = OpenFile(probe, nullptr, open);
        const ImportResult described =
            opened == ImportResult::Ok ? GetInfo(probe, access, seen.info) : opened;
        seen.codecDescription = ReadHostString(strings, seen.info.codecDescription);
        if (seen.info.codecDescription.units) {
            strings.Dispose(&seen.info.codecDescription);
        }
        seen.info.codecDescription = {};
        if (seen.info.hasVideo) {
            seen.pixelFormats = ListPixelFormats(probe);
        }
        CloseFile(probe);
        if (described != ImportResult::Ok && described != ImportResult::MoreStreams &&
            described != ImportResult::NoMoreStreams) {
            return stream == 0 ? Sighting{} : sighting;
        }
        sighting.streams.push_back(std::move(seen));
        if (described != ImportResult::MoreStreams) {
            break;
        }
    }
    return sighting;
}

/// Whether the copy's rate is the source's, or the copy is too short to show how its time scale
/// rounds the source's rate: its frames then lie within two of its units of the source's, as the
/// movie server judges the copy too (two samples of 3754 at 90000 read as 90000/3754).
bool IsAtTheRate(const FileInfoRecord& source, const FileInfoRecord& copy)
{
    const __int128 apart = __int128{copy.timeScale} * source.sampleDuration -
                           __int128{source.timeScale} * copy.sampleDuration;
    if (apart == 0) {
        return true;
    }
    constexpr int kUnitsApart = 2;
    const int64_t frames = copy.sampleDuration > 0 ? copy.videoDuration / copy.sampleDuration : 0;
    return source.timeScale > 0 && frames > 0 &&
           (apart < 0 ? -apart : apart) * (frames - 1) <= __int128{kUnitsApart} * source.timeScale;
}

/// Whether a stream's pictures are described alike, and offered in the same pixel formats: the
/// pixel formats tell the road that serves them. A copy of one frame may be a still, which has no
/// rate.
bool ArePicturesAlike(const Sighting::Stream& source, const Sighting::Stream& copy)
{
    const FileInfoRecord& x = source.info;
    const FileInfoRecord& y = copy.info;
    const bool hasRate = !y.isStill || x.isStill;
    return source.pixelFormats == copy.pixelFormats &&
           source.codecDescription == copy.codecDescription && x.hasVideo == y.hasVideo &&
           x.width == y.width && x.height == y.height && x.depth == y.depth && x.codec == y.codec &&
           x.fieldOrder == y.fieldOrder && x.alpha == y.alpha &&
           x.pixelAspectNumerator == y.pixelAspectNumerator &&
           x.pixelAspectDenominator == y.pixelAspectDenominator &&
           x.uncertainties == y.uncertainties && x.hasPulldown == y.hasPulldown &&
           x.pulldownCode == y.pulldownCode && x.hasCameraLook == y.hasCameraLook &&
           (!hasRate || (x.isStill == y.isStill && IsAtTheRate(x, y))) &&
           x.projectionType == y.projectionType && x.frameLayout == y.frameLayout &&
           x.horizontalView == y.horizontalView && x.verticalView == y.verticalView;
}

/// The access tells the road that serves the sound.
bool IsSoundAlike(const FileInfoRecord& x, const FileInfoRecord& y)
{
    return x.hasAudio == y.hasAudio && x.audioChannels == y.audioChannels &&
           x.audioSampleRate == y.audioSampleRate && x.audioSampleType == y.audioSampleType &&
           x.audioAccess == y.audioAccess;
}

/// Whether the copy is described as its source in all but its length.
bool IsDescribedAlike(const Sighting& source, const Sighting& copy)
{
    if (source.streams.empty() || copy.streams.empty()) {
        return false;
    }
    // A range over which the movie has no sound, such as before a sound track begins, leaves the
    // copy without any, for it holds no sample of it.
    if (source.streams.front().info.hasAudio && !copy.streams.front().info.hasAudio) {
        return copy.streams.size() == 1 &&
               ArePicturesAlike(source.streams.front(), copy.streams.front());
    }
    if (source.streams.size() != copy.streams.size()) {
        return false;
    }
    for (size_t at = 0; at < source.streams.size(); ++at) {
        if (!ArePicturesAlike(source.streams[at], copy.streams[at]) ||
            !IsSoundAlike(source.streams[at].info, copy.streams[at].info)) {
            return false;
        }
    }
    return true;
}

/// The file's identity, to be sure that what is removed is what the trim made.
std::optional<std::pair<dev_t, ino_t>> IdentityOf(const std::u16string& path)
{
    struct stat status = {};
    return lstat(QT::ToFilePath(path).c_str(), &status) == 0
               ? std::optional(std::pair(status.st_dev, status.st_ino))
               : std::nullopt;
}

} // namespace

ImportResult TrimFile(HostParams* hostParams, const FileAccessRecord& source,
                      const TrimRecord& trim)
{
    const StringSuite* strings =
        hostParams ? AcquireSuite<StringSuite>(*hostParams->GetBasicSuite()) : nullptr;
    if (!source.path || !trim.destinationPath || !strings) {
        return ImportResult::OtherError;
    }
    const std::u16string sourcePath = source.path;
    const std::u16string destination = trim.destinationPath;
    const LobrinServer::TrimMovieParams params{trim.startFrame,     trim.frameCount, trim.timeScale,
                                               trim.sampleDuration, sourcePath,      destination};
    const auto trimmed = ImportResult{LobrinClient::TrimFile(params)};
    if (trimmed != ImportResult::Ok) {
        return trimmed;
    }
    // The server reads the copy back as ffmpeg and as itself read it; the host reads it as this
    // module does, on the native road where that serves it. A copy that the host would find
    // otherwise than its source, in anything but its length and timecode, is no trim of it.
    const auto made = IdentityOf(destination);
    const Sighting copy = LookAt(hostParams, *strings, destination, source.fileType);
    if (IsDescribedAlike(LookAt(hostParams, *strings, sourcePath, source.fileType), copy)) {
        return ImportResult::Ok;
    }
    if (made && IdentityOf(destination) == made) {
        KVL::File::Delete(destination);
    }
    return ImportResult::BadFile;
}

namespace {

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
