#include "host/driver/FileCauses.h"
#include "host/driver/ImportError.h"
#include "host/driver/Movie.h"
#include "host/suites/HostServices.h"
#include "platform/core/Text.h"
#include "platform/foundation/PathUtils.h"

#include <fmt/core.h>
#include <optional>

namespace Solvane {
namespace {

uint64_t SizeOf(const std::filesystem::path& path)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

/// About the size of a trim that keeps `count` frames: their share of the movie.
uint64_t TrimmedSize(const std::filesystem::path& movie, const FileInfoRecord& info, uint32_t count)
{
    const uint64_t size = SizeOf(movie);
    const int64_t frames =
        info.sampleDuration > 0 ? int64_t{info.videoDuration} / info.sampleDuration : 0;
    return frames > count ? uint64_t(double(size) * count / double(frames)) : size;
}

std::string WritingFailed(const std::filesystem::path& destination,
                          const std::optional<std::string>& reason)
{
    return fmt::format("writing {} failed{}", destination.string(), reason ? ": " + *reason : "");
}

/// The importer answers FileSetFailed both for a destination that it may not write and for one
/// that it could not; what lies at the destination tells which.
std::optional<std::string> ExplainRefusedDestination(const std::filesystem::path& source,
                                                     const std::filesystem::path& destination)
{
    if (std::optional<std::string> taken = ExplainTakenDestination(source, destination)) {
        return taken;
    }
    const std::optional<std::string> reason = ExplainFailedWrite(destination, SizeOf(source));
    return reason ? std::optional(WritingFailed(destination, reason)) : std::nullopt;
}

/// The plug-in answers a range that the movie lacks as it answers a trim that it cannot offer at
/// all; what the host knows of the movie tells the two apart. A movie of sound alone counts its
/// frames in sample frames.
std::optional<std::string> ExplainTrimRange(uint32_t start, uint32_t count, int64_t frames,
                                            bool isSound)
{
    if (count == 0) {
        return isSound ? "a count of 0 keeps no sample frame" : "a count of 0 keeps no frame";
    }
    if (frames > 0 && uint64_t{start} + count > uint64_t(frames)) {
        return fmt::format("{} {} to {} are not all in the movie, which has {}",
                           isSound ? "sample frames" : "frames", start, uint64_t{start} + count - 1,
                           frames);
    }
    return std::nullopt;
}

} // namespace

void Movie::Relocate(const std::filesystem::path& destination, bool move)
{
    const std::u16string target = KVL::PathUtils::ToNormalizedPath(
        vodurav::utility::UTF8to16(std::filesystem::absolute(destination).native()));
    FileSetRecord record{.sourcePath = mPath.c_str(),
                         .destinationPath = target.c_str(),
                         .move = uint8_t(move ? 1 : 0)};
    const ImportResult result = SendAsFirst(Selector::ManageFileSet, record);
    if (result == ImportResult::Ok) {
        mPath = target;
        Describe(mInfo.streamIndex);
        return;
    }
    // The plug-in is back on the movie where it was, and serves it once it is described again.
    // That may fail too, when the movie no longer opens there; the failure told is the first.
    try {
        Describe(mInfo.streamIndex);
    } catch (const ImportError&) {}
    Check(result, mName, move ? "cannot move the movie" : "cannot copy the movie",
          result == ImportResult::FileSetFailed ? ExplainRefusedDestination(mName, destination)
                                                : std::nullopt);
}

std::vector<std::string> Movie::ListInputFiles() const
{
    InputFileListRecord record{};
    kStringSuite.FromUTF16(mPath.c_str(), &record.moviePath);
    ImportResult result = SendAsFirst(Selector::GetInputFileList, record);
    std::vector<HostString> paths(size_t(std::max(record.count, 0)));
    if (result == ImportResult::Ok && !paths.empty()) {
        record.paths = paths.data();
        result = SendAsFirst(Selector::GetInputFileList, record);
    }
    kStringSuite.Dispose(&record.moviePath);
    std::vector<std::string> texts;
    for (HostString& path : paths) {
        if (path.units) {
            texts.push_back(TakeHostString(path));
        }
    }
    Check(result, mName, "cannot list the movie's files");
    return texts;
}

void Movie::Trim(uint32_t start, uint32_t count, const std::filesystem::path& output) const
{
    const std::u16string target = std::filesystem::absolute(output).u16string();
    FileAccessRecord source = GetAccessRecord();
    TrimRecord record{.startFrame = start,
                      .frameCount = count,
                      .destinationPath = target.c_str(),
                      .timeScale = uint32_t(mInfo.timeScale),
                      .sampleDuration = uint32_t(mInfo.sampleDuration)};
    record.privateData = mInstance;
    TakeTrimRefusal();
    const ImportResult result = mPlugin.Send(Selector::TrimFile, &source, &record);
    const std::optional<std::string> refusal = TakeTrimRefusal();
    const bool isSound = !mInfo.hasVideo && mInfo.hasAudio;
    if (result == ImportResult::Unsupported) {
        if (const std::optional<std::string> why = ExplainTrimRange(
                start, count, isSound ? mInfo.audioDuration : GetFrameCount(), isSound)) {
            throw ImportError(mName, "cannot trim the movie: " + *why, result);
        }
        // Within the host's count, as where a file cut short keeps the length that its tables
        // state: the plug-in tells what the movie lacks.
        if (refusal) {
            throw ImportError(mName, "cannot trim the movie: " + *refusal, result);
        }
    }
    // OtherError is the trim's failure to write, for which nothing is left at the destination.
    std::optional<std::string> cause;
    if (result == ImportResult::FileSetFailed) {
        cause = ExplainTakenDestination(mName, output);
    } else if (result == ImportResult::BadFile && refusal) {
        // The server wrote the copy, and the importer found it otherwise than the movie.
        cause = refusal;
    } else if (result == ImportResult::BadFile) {
        // The movie is open here: what the server refuses is a copy that would show other frames.
        // A movie of sound alone: a range of the silence before its sound holds none of it.
        cause =
            fmt::format("no copy of its samples, without re-encoding, shows {} {} to {} "
                        "exactly as the movie does",
                        isSound ? "sample frames" : "frames", start, uint64_t{start} + count - 1);
    } else if (result == ImportResult::BadCodec) {
        // The server tried each track in the muxer before it wrote anything; the importer names
        // the one refused as the host numbers its streams, where it is one of them.
        cause = fmt::format("a QuickTime movie cannot hold one of its tracks{} in the codec that "
                            "it is stored in (some, such as Opus, FLAC, VP9 and AV1, go into MP4 "
                            "files alone), and a trim never re-encodes",
                            refusal ? " (" + *refusal + ")" : "");
    } else if (result == ImportResult::OtherError) {
        cause = WritingFailed(output, ExplainFailedWrite(output, TrimmedSize(mName, mInfo, count)));
    }
    Check(result, mName, "cannot trim the movie", cause);
}

} // namespace Solvane
