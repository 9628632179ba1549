#include "Src/frontend/GetInfo.h"

#include "Src/frontend/Lifecycle.h"
#include "Src/frontend/Tovaline.h"
#include "Src/frontend/client/ImportFileInstance.h"
#include "Src/native/CodecFamilies.h"
#include "Src/native/QTNativeReader.h"
#include "Src/native/dv/DVCodecs.h"
#include "platform/container/ImmersiveVideo.h"

#include <new>

namespace {

bool IsUsable(ImportResult result)
{
    return result == ImportResult::Ok || result == ImportResult::MoreStreams;
}

ImportResult AskNativeReader(Tovaline& instance, const FileAccessRecord& access,
                             FileInfoRecord& info, NativeInfoFlags& flags)
{
    flags.nativeTimingPreferred = instance.nativeTimingPreferred;
    const ImportResult result =
        instance.nativeReader ? instance.nativeReader->GetVideoInfo(access, info, false, flags)
                              : ImportResult::OtherError;
    instance.nativeTimingPreferred = flags.nativeTimingPreferred;
    // The reader's own verdict on the video, whatever became of the rest.
    if (instance.nativeReader) {
        instance.nativeReader->ReportVideoDecision(flags);
    }
    if (!IsUsable(result)) {
        flags = {.videoFallback = true, .audioFallback = true, .deltaFrames = flags.deltaFrames};
    }
    return result;
}

/// The native reader knows how much of a file can really be read. Its durations replace the
/// client's wherever the two agree on what they count.
void RestoreNativeDurations(const FileInfoRecord& native, const NativeInfoFlags& flags,
                            FileInfoRecord& info)
{
    if (flags.hasVideoInfo && native.timeScale != 0 && native.sampleDuration != 0) {
        const int64_t duration = int64_t{info.timeScale} * native.videoDuration / native.timeScale;
        info.videoDuration = int32_t(std::clamp<int64_t>(duration, 0, INT32_MAX));
    }
    if (flags.hasAudioInfo && info.audioChannels == native.audioChannels &&
        info.audioSampleRate == native.audioSampleRate &&
        info.audioSampleType == native.audioSampleType) {
        info.audioDuration = native.audioDuration;
    }
}

/// Lets the movie client describe what the native reader cannot serve, starting it when needed.
ImportResult AskClient(Tovaline& instance, const FileAccessRecord& access, FileInfoRecord& info,
                       ImportResult nativeResult)
{
    if (instance.nativeVideo && instance.nativeAudio) {
        return nativeResult;
    }
    if (!instance.clientFile && IsClientAvailable()) {
        auto client = std::make_shared<ImportFileInstance>(instance.hostParams->GetBasicSuite(),
                                                           instance.decoderPoolId);
        const std::u16string path = access.path ? access.path : u"";
        const ImportResult opened = client->OpenWithFallback(path, access.fileType);
        if (opened == ImportResult::Ok) {
            instance.clientFile = std::move(client);
        } else if (instance.nativeAudio) {
            return opened;
        }
    }
    if (!instance.clientFile) {
        return nativeResult;
    }
    const ImportResult clientResult = instance.clientFile->GetInfo(
        access, info, !instance.nativeAudio, !instance.nativeVideo && info.streamIndex == 0, false);
    // The client refuses the video that it was to serve; the sound that it described stands.
    if (!instance.nativeVideo && clientResult == ImportResult::BadCodec) {
        return clientResult;
    }
    if (IsUsable(nativeResult)) {
        // The native reader's word on further streams stands unless the client has one.
        return clientResult == ImportResult::MoreStreams ||
                       clientResult == ImportResult::NoMoreStreams
                   ? clientResult
                   : nativeResult;
    }
    return clientResult;
}

void CompleteVideoInfo(const Tovaline& instance, ImportResult result, FileInfoRecord& info)
{
    if (!info.isStill) {
        info.hasDataRate = 1;
    }
    if (result == ImportResult::Ok && IsDVCodec(info.codec) &&
        info.fieldOrder == FieldOrder::Unknown) {
        info.fieldOrder =
            GetDVFieldOrder(info.codec, uint32_t(info.timeScale), uint32_t(info.sampleDuration));
    }
    SvIVProjectionType projection{};
    SvIVFrameLayout layout{};
    uint32_t horizontalView = 0;
    uint32_t verticalView = 0;
    FindImmersiveVideoMetadataInQTFile(instance.filePath, projection, layout, horizontalView,
                                       verticalView);
    info.projectionType = projection;
    info.frameLayout = layout;
    info.horizontalView = horizontalView;
    info.verticalView = verticalView;
}

ImportResult Describe(Tovaline& instance, const FileAccessRecord& access, FileInfoRecord& info)
{
    instance.infoRequested = true;
    NativeInfoFlags flags;
    ImportResult result = AskNativeReader(instance, access, info, flags);
    // A reader short of memory has not looked at all that it describes: the movie client would
    // be started in a process that lacks memory, and without it the movie would seem to have no
    // streams.
    if (result == ImportResult::NoMoreStreams || result == ImportResult::ProtectedContent ||
        result == ImportResult::OutOfMemory) {
        return result;
    }
    const FileInfoRecord nativeInfo = info;
    instance.nativeVideo = !flags.videoFallback;
    instance.nativeAudio = !flags.audioFallback;

    result = AskClient(instance, access, info, result);
    if (!instance.clientFile) {
        info.hasVideo = info.hasVideo && instance.nativeVideo;
        info.hasAudio = info.hasAudio && instance.nativeAudio;
    }

    if (instance.nativeTimingPreferred) {
        RestoreNativeDurations(nativeInfo, flags, info);
        info.mayBeGrowing = 1;
    }
    if (info.hasVideo) {
        CompleteVideoInfo(instance, result, info);
    }
    return info.hasVideo || info.hasAudio ? result : ImportResult::NoStreams;
}

} // namespace

ImportResult GetInfo(Tovaline& instance, const FileAccessRecord& access, FileInfoRecord& info)
{
    // The readers build their tables and read samples here: the host must hear that the memory
    // for them ran out, not that the file is not offered.
    try {
        return Describe(instance, access, info);
    } catch (const std::bad_alloc&) {
        return ImportResult::OutOfMemory;
    }
}
