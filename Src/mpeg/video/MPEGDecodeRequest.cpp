// A request's life on the decode queue.
#include "Src/mpeg/video/MPEGDecodeRequest.h"

#include "platform/core/Assertions.h"
#include "platform/core/Trace.h"

using vodurav::debug::TraceSite;

MPEGDecodeRequest::MPEGDecodeRequest(std::shared_ptr<vodurav::threads::AsyncExecutor> readExecutor,
                                     std::shared_ptr<DecoderState> state,
                                     const vodurav::utility::Guid& identifier, int64_t frame,
                                     const FrameFormat& format, SvTime frameDuration)
    : mReadExecutor(std::move(readExecutor)), mState(std::move(state)), mIdentifier(identifier),
      mFrame(frame), mFormat(format), mFrameDuration(frameDuration)
{}

int MPEGDecodeRequest::InitiateIO(const boost::function<void(int)>& completion)
{
    static TraceSite trace(kTraceChannel, 7);
    trace.Write("Frame requested: {}", mFrame);

    mReadExecutor->Post([this, weakSelf = weak_from_this(), completion] {
        const auto self = weakSelf.lock();
        if (!self) {
            return;
        }
        int result = KVL::kFailure;
        try {
            result = ReadFromDisk(false);
        } catch (...) {
            // The queue waits for the completion, whatever happens.
            vodurav::utility::exceptions::ReportGuardedException("MPEGDecodeRequest",
                                                                 "ReadFromDisk");
        }
        completion(result);
    });
    return KVL::kOk;
}

int MPEGDecodeRequest::Cancel()
{
    static TraceSite trace(kTraceChannel, 7);
    trace.Write("Cancel issued for frame {}", mFrame);
    RemoveInFlightFrames();
    return TV::kRequestCancelled;
}

bool MPEGDecodeRequest::WantsCompressedFrame() const
{
    return mFormat.pixelFormat == SvPixelFormat::CompressedMPEG420 ||
           mFormat.pixelFormat == SvPixelFormat::CompressedMPEG422;
}

bool MPEGDecodeRequest::IsInFlight(int64_t storageIndex) const
{
    const std::lock_guard lock(mState->inFlightLock);
    return mState->inFlightFrames.contains(storageIndex);
}

void MPEGDecodeRequest::RemoveInFlightFrames()
{
    const std::lock_guard lock(mState->inFlightLock);
    for (const int64_t storageIndex : mInFlightFrames) {
        mState->inFlightFrames.erase(storageIndex);
    }
    mInFlightFrames.clear();
}
