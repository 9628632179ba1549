/*
 * Plays an importer whose faults are set by a script. ScriptedImportEntry answers the host's
 * selectors and hands out AsyncEntry, which posts decoding to an executor; finished pictures go
 * into the host's frame cache, and a later GetFrame looks for them there. Synchronous requests
 * bypass the cache and return a new picture. Script and pool id are globals shared by both
 * entries, and OpenFile must come before asynchronous reads because it supplies the pool id.
 */
#include "tests/host/driver/ScriptedImporter.h"

#include "host/suites/HostServices.h"
#include "platform/abi/FileRecords.h"
#include "platform/abi/MediaRecords.h"
#include "platform/core/Executors.h"
#include "platform/frames/OwnedSvPix.h"
#include "platform/mediatypes/FrameRate.h"

namespace Testing {
namespace {

using enum ImportResult;

// Executor tasks read the lists without a lock, so a test fills them before it requests frames.
ImporterScript gScript;
uint32_t gPoolId = 0;

int32_t FrameOf(const SourceVideoRecord& request)
{
    // The constant is the length of one frame in units of frameTime, so five lengths give frame 5.
    return int32_t(request.frameTime / zelmediatypes::kFrameRate_VideoNTSC);
}

SvPix MakeFrame(int32_t frame, FrameFormat format)
{
    SvPix pix = nullptr;
    Solvane::kSvPixCreatorSuite.CreateFrame(&pix, PixAccess::ReadWrite, format.pixelFormat,
                                            format.width, format.height, false, 0, 1, 1);
    // One byte is enough for the movie's 100 frames; numbers from 256 on would wrap.
    QB::GetFrameBytes(QB::GetVideoFrameFromSvPix(pix))[0] = uint8_t(frame);
    return pix;
}

void DecodeIntoCache(int32_t frame, FrameFormat format)
{
    // Owned for the length of this call, so a lost frame, which never reaches the cache, does not
    // stay alive.
    const QB::OwnedSvPix pix(MakeFrame(frame, format));
    // Marked before it is added: once in the cache, the picture could be taken by another thread
    // without its mark.
    if (gScript.markedFrames.contains(frame)) {
        QB::MarkFrameFailed(pix.Get());
    }
    if (!gScript.lostFrames.contains(frame)) {
        Solvane::kSvPixCacheSuite.AddFrame(gPoolId, 0, pix.Get(), frame, nullptr, 0);
    }
}

ImportResult AsyncEntry(AsyncSelector selector, void* param)
{
    if (selector == AsyncSelector::InitiateRead) {
        const SourceVideoRecord& request = static_cast<AsyncReadRecord*>(param)->request;
        ++gScript.asyncRequests;
        // Frame and format are captured by value, as the caller's record may be gone when the task
        // runs.
        vodurav::threads::GetCPUBoundExecutor()->Post(
            [frame = FrameOf(request), format = request.formats[0]] {
                DecodeIntoCache(frame, format);
            });
    } else if (selector == AsyncSelector::GetFrame) {
        const auto& request = *static_cast<SourceVideoRecord*>(param);
        const SuiteResult result =
            Solvane::kSvPixCacheSuite.GetFrame(gPoolId, 0, FrameOf(request), request.formatCount,
                                               request.formats, request.outFrame, nullptr, 0);
        // A frame not in the cache, whether late or lost, is reported as Unsupported.
        return result == kSuiteOk ? Ok : Unsupported;
    } else if (selector == AsyncSelector::Close) {
        // Tasks still running use the script and the cache; without this wait one could add a
        // frame after the file is closed.
        vodurav::threads::WaitUntilExecutorsAreIdle();
    }
    return Ok;
}

ImportResult Describe(FileInfoRecord& info)
{
    info.hasVideo = info.hasAudio = gScript.hasMedia;
    info.width = 16;
    info.height = 8;
    info.timeScale = 30000;
    info.sampleDuration = 1001;
    // In units of timeScale, like sampleDuration: 100100 / 1001 gives 100 frames, at 30000 / 1001
    // a second.
    info.videoDuration = 100 * 1001;
    info.audioChannels = 1;
    info.audioAccess = gScript.audioAccess;
    return gScript.infoResult;
}

ImportResult GetSize(FrameSizeRecord& record)
{
    record.width = 16 >> record.sizeIndex;
    record.height = 8 >> record.sizeIndex;
    // Index 0 is 16 by 8 and index 1 is 8 by 4. The first Ok ends the list; higher indexes would
    // also get an answer, so the host has to stop there.
    return record.sizeIndex == 0 ? MoreFrameSizes : Ok;
}

ImportResult GetFrame(const SourceVideoRecord& request)
{
    if (gScript.damagedFrames.contains(FrameOf(request))) {
        return DecodeFailed;
    }
    *request.outFrame = MakeFrame(FrameOf(request), request.formats[0]);
    return Ok;
}

ImportResult ReadAudio(const AudioRecord& request)
{
    // With random access a read starts where it is asked to. With sequential access only position
    // 0 rewinds, and any other is ignored. With separate sequential access the rewinding is left
    // to ResetSequentialAudio.
    if (gScript.audioAccess == AudioAccess::Random ||
        (gScript.audioAccess == AudioAccess::Sequential && request.position == 0)) {
        gScript.audioPosition = request.position;
    }
    for (uint32_t i = 0; i < request.sampleCount; ++i) {
        request.buffers[0][i] = float(gScript.audioPosition++);
    }
    return Ok;
}

} // namespace

ImporterScript& NewImporterScript()
{
    // Assigns to the same object, so references from earlier calls see the new script, its
    // counters reset.
    return gScript = {};
}

ImportResult ScriptedImportEntry(Selector selector, HostParams*, void* param1, void* param2)
{
    switch (selector) {
    case Selector::Init:
        return Ok;
    case Selector::OpenFile:
        gPoolId = static_cast<OpenRecord*>(param2)->decoderPoolId;
        ++gScript.openInstances;
        return Ok;
    case Selector::CloseFile:
        --gScript.openInstances;
        return Ok;
    case Selector::GetInfo:
        return Describe(*static_cast<FileInfoRecord*>(param2));
    case Selector::GetIndexedPixelFormat:
        static_cast<PixelFormatRecord*>(param2)->pixelFormat = SvPixelFormat::BGRA_4444_8u;
        // The index travels in the pointer itself: null is index 0, the only format, and anything
        // else is past the end.
        return param1 ? IndexPastEnd : Ok;
    // This selector and CreateAsyncImporter find their record in param1; the others that read one
    // use param2.
    case Selector::GetPreferredFrameSize:
        return GetSize(*static_cast<FrameSizeRecord*>(param1));
    case Selector::GetSourceVideo:
        return GetFrame(*static_cast<SourceVideoRecord*>(param2));
    case Selector::CreateAsyncImporter:
        static_cast<AsyncImporterRecord*>(param1)->entry = AsyncEntry;
        return Ok;
    case Selector::ResetSequentialAudio:
        gScript.audioPosition = 0;
        return Ok;
    case Selector::ImportAudio:
    case Selector::GetSequentialAudio:
        return ReadAudio(*static_cast<AudioRecord*>(param2));
    default:
        return Unsupported;
    }
}

} // namespace Testing
