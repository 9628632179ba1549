#include "host/driver/Movie.h"

#include "host/driver/FileCauses.h"
#include "host/driver/ImportError.h"
#include "host/suites/FrameCache.h"
#include "host/suites/HostServices.h"
#include "platform/core/Text.h"
#include "platform/foundation/PathUtils.h"

#include <atomic>

namespace Solvane {
namespace {

/// The importer makes no decoder for pool 0.
std::atomic<uint32_t> gNextPoolId = 1;

} // namespace

Movie::Movie(const Plugin& plugin, const std::filesystem::path& path, int32_t streamIndex)
    : mPlugin(plugin), mName(path.native()),
      mPath(KVL::PathUtils::ToNormalizedPath(vodurav::utility::UTF8to16(mName))),
      mFileType(plugin.ChooseFileType(path)), mPoolId(gNextPoolId++)
{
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
        Check(opened, mName, "cannot open", ExplainUnopenable(mName));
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
        Check(result, mName, "cannot describe");
    }
}

void Movie::Close()
{
    mPlugin.Send(Selector::CloseFile, &mFileReference, mInstance);
    FrameCache::Instance().RemovePool(mPoolId);
}

} // namespace Solvane
