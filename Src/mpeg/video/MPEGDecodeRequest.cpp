// A request's life on the decode queue.
#include "Src/mpeg/video/MPEGDecodeRequest.h"

#include "Src/frontend/HostSuites.h"
#include "platform/core/Assertions.h"
#include "platform/core/Trace.h"
#include "platform/frames/OwnedSvPix.h"

using vodurav::debug::TraceSite;

MPEGDecodeRequest::MPEGDecodeRequest(std::shared_ptr<vodurav::threads::AsyncExecutor> readExecutor,
                                     std::shared_ptr<DecoderState> state,
                                     const vodurav::utility::Guid& identifier, int64_t frame,
                                     const FrameFormat& format, SvTime frameDuration)
    : mReadExecutor(std::move(readExecutor)), mState(std::move(state)), mIdentifier(identifier),
      mFrame(frame), mFormat(format), mFrameDuration(frameDuration), mFlushCount(mState->flushCount)
{
    if (!WantsCompressedFrame()) {
        const std::lock_guard lock(mState->inFlightLock);
        mAskedIndex = frame + mState->origin;
        ++mState->wantedFrames[*mAskedIndex];
        ++mState->pendingFrames[*mAskedIndex];
        // Only here, under the lock, does the most change.
        mState->mostLiveRequests =
            std::max(mState->mostLiveRequests.load(), ++mState->liveRequests);
        mState->collectedFrames.erase(*mAskedIndex);
        mState->unaskedFrames.Remove(*mAskedIndex);
        ++mState->asks;
    }
}

MPEGDecodeRequest::~MPEGDecodeRequest()
{
    RemoveInFlightFrames();
    if (!WantsCompressedFrame()) {
        --mState->liveRequests;
    }
}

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
    mIsCancelled = true;
    RemoveInFlightFrames();
    return TV::kRequestCancelled;
}

void MPEGDecodeRequest::PreviouslyCompletedRequestWithSameIdentifier(int result)
{
    // The queue handed this ask to the request of the same frame before it, which may have let go
    // of the picture before the ask came, or given way to a decode that had done so. Nobody else
    // brings the frame then: this one is queued again, to find it cached, give way or decode it.
    if ((result != KVL::kOk && result != TV::kRequestDropped) ||
        mFlushCount != mState->flushCount || IsCached(mFrame)) {
        return;
    }
    {
        const std::lock_guard lock(mState->inFlightLock);
        if (!mAskedIndex) {
            return;
        }
    }
    if (const auto queue = mQueue.lock()) {
        queue->QueueRequest(
            boost::static_pointer_cast<TV::IdentifiedDecodeRequest>(shared_from_this()));
    }
}

bool MPEGDecodeRequest::WantsCompressedFrame() const
{
    return mFormat.pixelFormat == SvPixelFormat::CompressedMPEG420 ||
           mFormat.pixelFormat == SvPixelFormat::CompressedMPEG422;
}

bool MPEGDecodeRequest::GivesWay(int64_t storageIndex)
{
    std::set<int64_t> forsaken;
    {
        const std::lock_guard lock(mState->inFlightLock);
        const bool isInFlight = mState->inFlightFrames.contains(storageIndex) &&
                                !mState->settledFrames.contains(storageIndex);
        // It is not in the cache now: cached since it was asked for, it was collected or let go
        // of.
        const bool isCollected = mAskedIndex && mState->collectedFrames.contains(*mAskedIndex);
        // Taken on and cached since it was asked for, and collected. A request that is newer than
        // that picture decodes it again, and so does one whose picture the cache let go of.
        const bool isDelivered = mAskedIndex && mState->adoptedFrames.contains(*mAskedIndex) &&
                                 !mState->wantedFrames.contains(*mAskedIndex) && isCollected;
        if (!isInFlight && !isDelivered) {
            return false;
        }
        if (isInFlight && mAskedIndex && !isCollected) {
            mState->awaitedFrames.insert(storageIndex);
        }
        StopAsking(forsaken);
    }
    MarkFailed(forsaken);
    return true;
}

void MPEGDecodeRequest::StopAsking(std::set<int64_t>& forsaken)
{
    if (!mAskedIndex) {
        return;
    }
    // Once a decode has cached it, the count is gone.
    const auto wanted = mState->wantedFrames.find(*mAskedIndex);
    if (wanted != mState->wantedFrames.end() && --wanted->second == 0) {
        mState->wantedFrames.erase(wanted);
    }
    if (!mState->wantedFrames.contains(*mAskedIndex)) {
        mState->adoptedFrames.erase(*mAskedIndex);
    }
    if (const auto pending = mState->pendingFrames.find(*mAskedIndex); --pending->second == 0) {
        mState->pendingFrames.erase(pending);
        mState->collectedFrames.erase(*mAskedIndex);
        // Nobody is left to bring it: a host that waits for it is to hear so at once, as no other
        // frame may come to wake it, and a decode that met it later would cache it for nobody.
        if (const int64_t storageIndex = mState->GetStorageIndex(*mAskedIndex);
            !mState->inFlightFrames.contains(storageIndex) &&
            mState->awaitedFrames.erase(storageIndex) != 0) {
            forsaken.insert(*mAskedIndex - mState->origin);
        }
    }
    mAskedIndex.reset();
}

MPEGDecodeRequest::Caching MPEGDecodeRequest::ChooseCaching(int64_t storageIndex, int64_t index)
{
    if (storageIndex < 0 || size_t(storageIndex) >= mState->storageTable.size()) {
        return Caching::Unasked;
    }
    // A synchronous caller takes its frame from the cache at once.
    const bool isOwn = mIsSynchronous && index == mFrame + mState->origin;
    const bool isAwaited = mState->awaitedFrames.erase(storageIndex) != 0;
    const bool isWanted = mState->wantedFrames.erase(index) != 0;
    const bool isAsked = isOwn || isAwaited || isWanted;
    // Asked for since the host last collected it: held back, it is to be cached all the same.
    if (isAsked) {
        mState->settledFrames.erase(storageIndex);
    }
    if (!isAsked && mState->WasCachedLately(storageIndex)) {
        return Caching::Held;
    }
    std::vector<uint64_t>& cachedAt = mState->cachedAt;
    cachedAt.resize(std::max(cachedAt.size(), mState->storageTable.size()));
    cachedAt[size_t(storageIndex)] = ++mState->cachedCount;
    return isAsked ? Caching::Asked : Caching::Unasked;
}

void MPEGDecodeRequest::RemoveInFlightFrames()
{
    std::set<int64_t> forsaken;
    {
        const std::lock_guard lock(mState->inFlightLock);
        ReleaseInFlightFrames(forsaken);
    }
    MarkFailed(forsaken);
}

void MPEGDecodeRequest::ReleaseInFlightFrames(std::set<int64_t>& forsaken)
{
    StopAsking(forsaken);
    for (const int64_t storageIndex : mInFlightFrames) {
        mState->inFlightFrames.erase(mState->inFlightFrames.find(storageIndex));
        const int64_t index = mStorageFrames.at(storageIndex).index;
        const auto held = mHeldPictures.find(storageIndex);
        if (held != mHeldPictures.end()) {
            // Asked for again since it was decoded: awaited, or wanted by a new request, maybe one
            // that the queue handed to this one for being of the same frame.
            const bool isAwaited = mState->awaitedFrames.erase(storageIndex) != 0;
            if (mState->wantedFrames.erase(index) != 0 || isAwaited) {
                CachePicture(held->second.frame, held->second.picture);
            }
        } else if (!mState->inFlightFrames.contains(storageIndex) &&
                   !mState->pendingFrames.contains(index) &&
                   mState->awaitedFrames.erase(storageIndex) != 0) {
            // Cancelled, failed, or synchronous and so not caching what it could not decode. Else
            // the other decode that has it in flight, or the request that is still to decode it or
            // give way to one, brings it.
            forsaken.insert(index - mState->origin);
        }
        if (!mState->inFlightFrames.contains(storageIndex)) {
            mState->settledFrames.erase(storageIndex);
        }
    }
    if (!mHasDecoded) {
        for (const int64_t index : mAdoptions) {
            mState->adoptedFrames.erase(index);
        }
    }
    mInFlightFrames.clear();
    mHeldPictures.clear();
    mAdoptions.clear();
}
