#include "host/driver/Movie.h"

#include "host/driver/FileCauses.h"
#include "host/driver/ImportError.h"
#include "host/suites/FrameCache.h"
#include "host/suites/HostServices.h"
#include "platform/client/LobrinClient.h"
#include "platform/core/Text.h"
#include "platform/foundation/PathUtils.h"

#include <atomic>
#include <cctype>
#include <fmt/format.h>
#include <string_view>
#include <utility>

namespace Solvane {
namespace {

/// The importer makes no decoder for pool 0.
std::atomic<uint32_t> gNextPoolId = 1;

/// The importer's sentence, to stand inside a line: "The GOP ..." becomes "the GOP ...".
std::string LowerFirst(std::string text)
{
    if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
        !std::isupper(static_cast<unsigned char>(text[1]))) {
        text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

/// A codec as a reason names it: by its four characters, or, where those are no text (QuickTime
/// names the sound of a WAVE format tag 'ms' and the tag's two bytes), by its name.
std::string NameCodec(std::string_view fourcc)
{
    using namespace std::string_view_literals;
    constexpr std::pair<std::string_view, std::string_view> kNames[] = {
        {"ms\0\x02"sv, "MS ADPCM"},
        {"ms\0\x11"sv, "IMA ADPCM"},
    };
    for (const auto& [code, name] : kNames) {
        if (fourcc == code) {
            return std::string(name);
        }
    }
    return fmt::format("'{}'", vodurav::utility::EscapeControls(fourcc));
}

} // namespace

Movie::Movie(const Plugin& plugin, const std::filesystem::path& path, int32_t streamIndex)
    : mPlugin(plugin), mName(path.native()),
      mPath(KVL::PathUtils::ToNormalizedPath(vodurav::utility::UTF8to16(mName))),
      mFileType(plugin.ChooseFileType(path)), mPoolId(gNextPoolId++)
{
    // What an earlier movie on this thread left untaken is not this one's.
    TakeDecodeFallbacks();
    Reopen();
    try {
        Describe(streamIndex);
    } catch (...) {
        Close();
        throw;
    }
}

Movie::~Movie()
{
    Close();
}

FileAccessRecord Movie::GetAccessRecord() const
{
    return {.fileType = mFileType, .path = mPath.c_str()};
}

void Movie::Quiet()
{
    Check(mPlugin.Send(Selector::QuietFile, &mFileReference, mInstance), mName,
          "cannot let go of the file");
}

void Movie::Reopen()
{
    OpenRecord record{.fileType = mFileType,
                      .path = mPath.c_str(),
                      .privateData = mInstance,
                      .decoderPoolId = mPoolId};
    const ImportResult opened = mPlugin.Send(Selector::OpenFile, &mFileReference, &record);
    // The importer's code stands for several causes that the file system tells apart.
    if (opened != ImportResult::Ok) {
        std::optional<std::string> cause = ExplainUnopenable(mName);
        if (!cause && opened == ImportResult::OpenFailed && !LobrinClient::IsServerAllowed()) {
            cause = "it is no movie that the native road reads, and the movie client is turned off "
                    "(--no-fallback) or not installed";
        } else if (!cause && opened == ImportResult::BadFile) {
            cause = "the file is there, but it cannot be read as a movie, or media that it refers "
                    "to is missing";
        }
        Check(opened, mName, "cannot open", cause);
    }
    mInstance = record.privateData;
}

void Movie::Describe(int32_t streamIndex)
{
    FileAccessRecord access = GetAccessRecord();
    mInfo.privateData = mInstance;
    mInfo.streamIndex = streamIndex;
    mInfo.audioSampleType = AudioSampleType::Other;
    const ImportResult result = mPlugin.Send(Selector::GetInfo, &access, &mInfo);
    mFallbacks = TakeDecodeFallbacks();
    mCodecDescription = TakeHostString(mInfo.codecDescription);

    // The movie client says NoMoreStreams of its last stream, which it has described.
    const bool isLastStream =
        result == ImportResult::NoMoreStreams && (mInfo.hasAudio || mInfo.hasVideo);
    mHasMoreStreams = result == ImportResult::MoreStreams;
    // A video codec that is not supported leaves the sound, which the record still describes;
    // whether more streams follow is not told then.
    if (result == ImportResult::BadCodec && mInfo.hasAudio) {
        mInfo.hasVideo = 0;
        mVideoRefused = true;
        return;
    }
    if (!mHasMoreStreams && !isLastStream) {
        // What the native road cannot serve, the movie client may: say that it was not there.
        const bool isForClient =
            result == ImportResult::NoStreams && !LobrinClient::IsServerAllowed();
        Check(result, mName, "cannot describe",
              isForClient ? std::optional(ExplainWithoutClient(true)) : std::nullopt);
    }
}

std::string Movie::ExplainWithoutClient(bool withAudio) const
{
    std::vector<std::string> reasons;
    for (const DecodeFallback& fallback : mFallbacks) {
        if (fallback.isVideo || withAudio) {
            reasons.push_back(fmt::format(
                "{} {}{}{}", fallback.isVideo ? "video" : "audio", NameCodec(fallback.codec),
                fallback.reason.empty() ? "" : ": ", LowerFirst(fallback.reason)));
        }
    }
    return fmt::format("there is no {} that the native road can serve{}, and the movie client is "
                       "turned off (--no-fallback) or not installed",
                       withAudio ? "video or audio" : "video",
                       reasons.empty() ? "" : fmt::format(" ({})", fmt::join(reasons, "; ")));
}

void Movie::Close()
{
    mPlugin.Send(Selector::CloseFile, &mFileReference, mInstance);
    FrameCache::Instance().RemovePool(mPoolId);
}

} // namespace Solvane
