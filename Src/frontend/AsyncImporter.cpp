/*
 * Turns the host's asynchronous selectors into calls on an importer object, and serves those calls
 * from whichever source is bound. The entry point finds the object, either as the parameter itself
 * or through the record, calls the matching method and turns exceptions into result codes. The
 * bound object passes requests on to the native reader, or to the movie client when there is no
 * reader. A Bind has to come before the first request, and Close ends the object's life.
 */
#include "Src/frontend/AsyncImporter.h"

#include "Src/frontend/client/ImportFileInstance.h"
#include "Src/mpeg/video/QTNativeMPEGReader.h"
#include "platform/core/Assertions.h"
#include "platform/core/Trace.h"

#include <new>

using Importer::AsyncImporter;

namespace {

AsyncImporter* FindImporter(AsyncSelector selector, void* param)
{
    // Flush and Close get the object itself as their parameter. The other selectors get a record,
    // so `param` is dereferenced only for those, and a null one comes back as null.
    const bool isObject = selector == AsyncSelector::Flush || selector == AsyncSelector::Close;
    // Every record begins with the object.
    return static_cast<AsyncImporter*>(
        isObject || !param ? param : static_cast<InstanceRecord*>(param)->privateData);
}

ImportResult CallImporter(AsyncImporter& importer, AsyncSelector selector, void* param)
{
    switch (selector) {
    case AsyncSelector::InitiateRead:
        return importer.InitiateAsyncRead(static_cast<AsyncReadRecord*>(param)->request);
    case AsyncSelector::CancelRead:
        return importer.CancelAsyncRead(static_cast<AsyncReadRecord*>(param)->request);
    case AsyncSelector::HintRead:
        return importer.OnSelector5(static_cast<AsyncReadRecord*>(param)->request);
    case AsyncSelector::Flush:
        return importer.Flush();
    case AsyncSelector::GetFrame:
        return importer.GetFrame(*static_cast<SourceVideoRecord*>(param));
    case AsyncSelector::AliasFrame:
        return importer.AliasFrameRequest(*static_cast<AliasFrameRecord*>(param));
    case AsyncSelector::Close:
        // The reference dangles from here on, so nothing after the switch may touch `importer`.
        delete &importer;
        break;
    }
    return ImportResult::Ok;
}

/// Whether the user would rather see some frame now than the right one late.
bool IsFastPlay(PlayMode mode, double rate)
{
    // Playing counts above normal speed, shuttling only from 8 up, in either direction: playing at
    // 1.5 and shuttling at -8 qualify, shuttling at 4 does not.
    constexpr double kFastShuttle = 8;
    return mode == PlayMode::Scrubbing || mode == PlayMode::Skimming ||
           (mode == PlayMode::Playing && std::abs(rate) > 1) ||
           (mode == PlayMode::Shuttling && std::abs(rate) >= kFastShuttle);
}

} // namespace

ImportResult AsyncImporterEntry(AsyncSelector selector, void* param)
{
    // Checked before FindImporter, which would read an unknown selector's parameter as a record.
    // The unsigned cast makes negative values large, so they fail too.
    const bool isKnown = uint32_t(selector) <= uint32_t(AsyncSelector::AliasFrame);
    AsyncImporter* importer = isKnown ? FindImporter(selector, param) : nullptr;
    try {
        return importer ? CallImporter(*importer, selector, param) : ImportResult::Ok;
    } catch (const std::bad_alloc&) {
        vodurav::utility::exceptions::ReportGuardedException("AsyncImporter", __func__);
        return ImportResult::OutOfMemory;
    } catch (...) {
        vodurav::utility::exceptions::ReportGuardedException("AsyncImporter", __func__);
        return ImportResult::Failed;
    }
}

AsyncTovaline::~AsyncTovaline()
{
    // The members still live in the destructor's body, so the flush reaches the source before this
    // object's share in it is released.
    Flush();
}

void AsyncTovaline::Bind(std::shared_ptr<QTNativeReader> reader)
{
    // The reader must not be null, for its decode queue is prepared at once.
    mReader = std::move(reader);
    mReader->PrepareDecodeQueue();
}

void AsyncTovaline::Bind(std::shared_ptr<ImportFileInstance> client)
{
    mClient = std::move(client);
}

ImportResult AsyncTovaline::InitiateAsyncRead(const SourceVideoRecord& request)
{
    // The reader takes precedence when both are bound, here and in the methods below.
    return mReader   ? mReader->QueueFrameRequest(request)
           : mClient ? mClient->RequestFrameAsync(request)
                     : ImportResult::Failed;
}

ImportResult AsyncTovaline::CancelAsyncRead(const SourceVideoRecord& request)
{
    return mReader   ? mReader->CancelFrameRequest(request)
           : mClient ? mClient->CancelFrameRequest(request)
                     : ImportResult::Failed;
}

ImportResult AsyncTovaline::Flush()
{
    return mReader ? mReader->Flush() : mClient ? mClient->FlushRequests() : ImportResult::Failed;
}

ImportResult AsyncTovaline::AliasFrameRequest(AliasFrameRecord& record)
{
    // Null for an empty pointer as well as for another kind of reader; both decline.
    const auto* reader = dynamic_cast<const QTNativeMPEGReader*>(mReader.get());
    if (!reader || !IsFastPlay(record.playMode, record.playRate)) {
        return ImportResult::Declined;
    }
    const int32_t frame = reader->FrameTimeToIndex(record.frameTime);
    int32_t nearest = 0;
    if (!reader->FindNearestIFrame(frame, nearest, record.playRate > 0)) {
        return ImportResult::Declined;
    }
    // Written only on success, so a declined record keeps its time. With frames of 100 ticks,
    // nearest frame 12 gives 1200.
    record.frameTime = reader->GetFrameDurationTicks() * nearest;
    static vodurav::debug::TraceSite trace("FastScrubbing", 6);
    trace.Write("Alias request for frame: {}, nearest I frame: {}", frame, nearest);
    return ImportResult::Ok;
}

ImportResult AsyncTovaline::GetFrame(const SourceVideoRecord& request)
{
    return mReader   ? mReader->GetFrame(request)
           : mClient ? mClient->GetFinishedFrame(request)
                     : ImportResult::Failed;
}
