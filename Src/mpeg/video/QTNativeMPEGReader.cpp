#include "Src/mpeg/video/QTNativeMPEGReader.h"
#include "platform/frames/VideoFrames.h"

#include "Src/mpeg/video/MPEGDecodeRequest.h"
#include "Src/mpeg/video/StreamDescription.h"
#include "platform/core/Assertions.h"
#include "platform/core/Hashes.h"
#include "platform/core/SmallBlockAllocator.h"

#include <boost/make_shared.hpp>

#include <new>

using vodurav::threads::RecursiveMutex;

namespace {

constexpr int64_t kFarthestIFrame = 60;

} // namespace

QTNativeMPEGReader::QTNativeMPEGReader(HostParams* hostParams, uint32_t decoderPoolId,
                                       QT::IQTMovieRef movie)
    : QTNativeReader(hostParams, decoderPoolId, std::move(movie)),
      mState(std::make_shared<DecoderState>(decoderPoolId)),
      mReadExecutor(
          vodurav::threads::CreateSubExecutor(vodurav::threads::CreateIOBoundExecutor(), 1))
{}

QTNativeMPEGReader::~QTNativeMPEGReader()
{
    Flush();
}

void QTNativeMPEGReader::CloseFiles()
{
    const std::lock_guard closing(mFileInUse);
    const RecursiveMutex::ScopedLock lock(mLock);
    Flush();
    mState->file = nullptr;
    QTNativeReader::CloseFiles();
}

void QTNativeMPEGReader::PrepareDecodeQueue()
{
    const RecursiveMutex::ScopedLock lock(mLock);
    if (QT::MPEGFrameTable table; mState->frameTable.empty() &&
                                  mVideoTrack->GetMPEGFrameTable(table) >= 0 && !table.empty()) {
        mState->frameTable = std::move(table);
        mState->storageTable = mSampleTable;
        mState->samplePath = mSamplePath;
    }
    // Each GOP that is asked for decodes on its own processor, beside the others.
    if (!mDecodeQueue) {
        mDecodeQueue = TV::CreateIdentifiedDecodeQueue(vodurav::threads::CreateSubExecutor(
            vodurav::threads::GetCPUBoundExecutor(), vodurav::threads::kParentParallelism));
    }
}

std::shared_ptr<TV::IdentifiedDecodeQueue> QTNativeMPEGReader::GetDecodeQueue() const
{
    const RecursiveMutex::ScopedLock lock(mLock);
    return mDecodeQueue;
}

vodurav::utility::Guid
QTNativeMPEGReader::CalculateRequestIdentifier(const SourceVideoRecord& request)
{
    const FrameFormat format = GetRequestedFormat(request);
    vodurav::utility::Murmur3Mixer mixer;
    mixer.Mix("QTNativeMPEGReader Frame Identifier Hash").Mix(mMoviePath);
    mixer.Mix(GetRequestedFrame(request));
    return mixer.Mix(format.width).Mix(format.height).Mix(format.pixelFormat).ToGuid();
}

boost::shared_ptr<MPEGDecodeRequest>
QTNativeMPEGReader::MakeRequest(const SourceVideoRecord& request, ImportResult& result)
{
    const RecursiveMutex::ScopedLock lock(mLock);
    result = GetFrameReader();
    if (result != ImportResult::Ok) {
        return nullptr;
    }
    mState->file = mFileHandle;
    try {
        // One request for each frame of playback.
        return boost::allocate_shared<MPEGDecodeRequest>(
            vodurav::utility::SmallBlockAllocator::STLAllocator<MPEGDecodeRequest>(), mReadExecutor,
            mState, CalculateRequestIdentifier(request), GetRequestedFrame(request),
            GetRequestedFormat(request), GetFrameDurationTicks());
    } catch (const std::bad_alloc&) {
        result = ImportResult::OutOfMemory;
        return nullptr;
    }
}

HostFrame QTNativeMPEGReader::FindInCache(const SourceVideoRecord& request,
                                          bool& isShortOfMemory) const
{
    SvPix pix = nullptr;
    const SuiteResult result =
        mSuites.cache->GetFrame(mDecoderPoolId, mStreamKey, GetRequestedFrame(request),
                                request.formatCount, request.formats, &pix, nullptr, 0);
    HostFrame found(pix);
    isShortOfMemory |= result == kSuiteOutOfMemory;
    // One that failed when it was asked for ahead is decoded again.
    return result < 0 || !found || found.IsFailed() ? HostFrame{} : std::move(found);
}

ImportResult QTNativeMPEGReader::GetSourceVideo(const SourceVideoRecord& request, uint32_t flags)
{
    PrepareDecodeQueue();
    if (!GetDecodeQueue()) {
        vodurav::debug::ReportAssertion("Missing Decode Queue!?", "Src/QTNativeMPEGReader",
                                        __LINE__, "QTNativeMPEGReader::GetSourceVideo");
        return ImportResult::InternalError;
    }
    // No picture: what the queued road caches under the request's name, made here at once.
    if (GetRequestedFormat(request).pixelFormat == SvPixelFormat::MPEGStreamDescription) {
        HostFrame frame = BuildStreamDescriptionFrame(*mState, mCompressedFormat);
        if (!frame) {
            return ImportResult::OutOfMemory;
        }
        if (!(flags & kDecodeOnly)) {
            *request.outFrame = frame.Release();
        }
        return ImportResult::Ok;
    }
    const std::shared_lock reading(mFileInUse);
    ImportResult result;
    const auto decode = MakeRequest(request, result);
    if (!decode) {
        return result;
    }
    // Only the cache can tell whether this very frame is among those that were decoded. A failed
    // frame there was not made, also for a caller that only needs to know that it was.
    bool isShortOfMemory = false;
    const bool isDecodeOnly = flags & kDecodeOnly;
    // Collected as a frame read ahead is: the host may keep it as long as it likes, and play must
    // not wait for it to let go.
    const auto handOver = [&](SvPix picture) {
        QB::LeaveTally(QB::GetVideoFrameFromSvPix(picture));
        *request.outFrame = picture;
    };
    const auto isServed = [&] {
        HostFrame found = FindInCache(request, isShortOfMemory);
        if (!found) {
            return false;
        }
        if (!isDecodeOnly) {
            handOver(found.Release());
        }
        return true;
    };
    if (isServed()) {
        return ImportResult::Ok;
    }
    int status = decode->ReadFromDisk(true);
    if (status == KVL::kOk) {
        status = decode->DoCPUProcessing();
    }
    if (isServed()) {
        return ImportResult::Ok;
    }
    // Other movies' frames may have pushed it out of a small cache before it was looked for: the
    // request keeps the picture that it decoded, or that it found cached.
    if (isDecodeOnly) {
        if (decode->HasOwnPicture()) {
            return ImportResult::Ok;
        }
    } else if (SvPix own = decode->TakeOwnPicture()) {
        handOver(own);
        return ImportResult::Ok;
    }
    isShortOfMemory |= status == KVL::kOutOfMemory || decode->WasShortOfMemory();
    return isShortOfMemory ? ImportResult::OutOfMemory : ImportResult::DecodeFailed;
}

ImportResult QTNativeMPEGReader::QueueFrameRequest(const SourceVideoRecord& request)
{
    PrepareDecodeQueue();
    const SvPixelFormat format = GetRequestedFormat(request).pixelFormat;
    if (format == SvPixelFormat::MPEGStreamDescription) {
        if (const HostFrame frame = BuildStreamDescriptionFrame(*mState, mCompressedFormat)) {
            mSuites.cache->AddNamedFrame(CalculateRequestIdentifier(request).AsUTF8String().c_str(),
                                         frame.Get());
        }
        return ImportResult::Ok;
    }
    if (IsFrameCached(GetRequestedFrame(request), format)) {
        // It may be there only as a picture that a decode at work brought along unasked: the
        // pictures that it brings after would push it out of a small cache before the host
        // collects it. Awaited, the decode caches it again before it lets go of it.
        if (GetChromaFormat(format)) {
            mState->ExpectFrame(GetRequestedFrame(request) + mState->origin);
        }
        return ImportResult::Ok;
    }

    const RecursiveMutex::ScopedLock lock(mLock);
    ImportResult result;
    if (auto decode = MakeRequest(request, result)) {
        decode->SetQueue(mDecodeQueue);
        // Its frame comes marked failed all the same, but the host is to hear the cause now.
        if (mDecodeQueue->QueueRequest(std::move(decode)) == KVL::kOutOfMemory) {
            return ImportResult::OutOfMemory;
        }
    }
    return result;
}

bool QTNativeMPEGReader::IsFrameComing(int32_t frame) const
{
    return mState->LookForFrame(frame + mState->origin);
}

void QTNativeMPEGReader::OnFrameCollected(int32_t frame, SvPix picture) const
{
    mState->SettleFrame(frame + mState->origin);
    // Play no longer answers for its memory: the host may keep it as long as it likes.
    QB::LeaveTally(QB::GetVideoFrameFromSvPix(picture));
}

ImportResult QTNativeMPEGReader::CancelFrameRequest(const SourceVideoRecord& request)
{
    if (const auto queue = GetDecodeQueue()) {
        queue->CancelRequest(CalculateRequestIdentifier(request));
    }
    return ImportResult::Ok;
}

ImportResult QTNativeMPEGReader::Flush()
{
    if (const auto queue = GetDecodeQueue()) {
        ++mState->flushCount;
        queue->FlushRequests();
        queue->WaitForRequests();
        mReadExecutor->WaitForTasks();
    }
    return ImportResult::Ok;
}

bool QTNativeMPEGReader::FindNearestIFrame(int32_t frame, int32_t& nearest, bool forward) const
{
    const int64_t origin = mState->origin;
    int64_t index = frame + origin;
    for (int64_t step = 0; step < (forward ? kFarthestIFrame : kMostReferenceHops) &&
                           !mState->GetFrameEntry(index).IsIFrame();
         ++step) {
        index += forward ? 1 : mState->GetFrameEntry(index).referenceHop;
    }
    // An I frame before the origin is no frame of the movie.
    if (index < origin || index >= std::ssize(mState->frameTable) ||
        !mState->GetFrameEntry(index).IsIFrame()) {
        return false;
    }
    nearest = int32_t(index - origin);
    return true;
}
