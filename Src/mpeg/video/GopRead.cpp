// The reading step of a long-GOP request.
#include "Src/mpeg/video/MPEGDecodeRequest.h"

#include "Src/frontend/HostSuites.h"
#include "Src/native/SampleRange.h"
#include "platform/container/tracks/MpegHeaders.h"
#include "platform/core/Assertions.h"
#include "platform/core/CodeProfiler.h"
#include "platform/frames/VideoFrames.h"

#include <cstring>

using QT::PictureType;
using vodurav::debug::TraceSite;

namespace {

constexpr size_t kReadAlignment = 512;

/// How far after its I frame a GOP's frames are looked for.
constexpr int64_t kMostGopFrames = 64;

/// Only the track's first GOP has no GOP before it for its leading B frames to depend on.
constexpr int64_t kLastEarlyBFrame = 2;

/// A GOP's bytes take a block of a whole number of these, and of the largest number that a GOP of
/// the track has needed so far. The recycler keeps as many blocks of a size as were ever in use at
/// once: blocks of each GOP's own size would add up the longer play goes on, and even in a few
/// coarse sizes each would in time meet its own busiest moment. One size meets only the moment
/// when most GOPs are in flight.
constexpr size_t kGopBufferStep = size_t{1} << 20;
constexpr size_t kMostGopBlockWaste = 8;

TraceSite gRequestTrace(MPEGDecodeRequest::kTraceChannel, 7);
TraceSite gAssemblyTrace(MPEGDecodeRequest::kTraceChannel, 8);
TraceSite gReadTrace(MPEGDecodeRequest::kTraceChannel, 9);

/// Decides, frame by frame in storage order, which of a chain the decoder can use. It must never
/// see a frame without the anchors that come before it: it would take older ones in their place.
class ChainFilter
{
public:
    bool Keeps(int64_t storageIndex, const MPEGDecodeRequest::StorageFrame& frame,
               const std::optional<QT::MpegHeaders>& headers)
    {
        const QT::MPEGFrameEntry& entry = frame.entry;
        const bool isAnchor = entry.secondReferenceHop == 0;
        if (!headers || isAnchor == (headers->type == PictureType::B) ||
            (entry.IsIFrame() &&
             (headers->type != PictureType::I || !headers->hasSequenceHeader))) {
            mIsBroken |= isAnchor;
            return false;
        }
        if (headers->type == PictureType::I) {
            mFollowsBreak = std::exchange(mIsBroken, false);
            mIsClosed = headers->isClosedGop;
            mHasIFrame = true;
            KeepAnchor(storageIndex);
            return true;
        }
        mIsBroken |= !mHasIFrame;
        if (mIsBroken) {
            return false;
        }
        if (isAnchor) {
            mHasPFrame = true;
            mFollowsBreak = false;
            KeepAnchor(storageIndex);
            return true;
        }
        // Both anchors kept, one right after the other: even two I frames, of a GOP that is no
        // longer than its leading B frames.
        const bool hasBothAnchors = frame.earlierAnchor != kNoAnchor &&
                                    frame.earlierAnchor == mAnchors[0] &&
                                    frame.laterAnchor == mAnchors[1];
        if (hasBothAnchors ||
            (mFollowsBreak ? mIsClosed : mHasPFrame || storageIndex <= kLastEarlyBFrame)) {
            return true;
        }
        gAssemblyTrace.Write("Dropping B0/B1 frame: {}", frame.sample.startTime);
        return false;
    }

private:
    static constexpr int64_t kNoAnchor = MPEGDecodeRequest::StorageFrame::kNoAnchor;

    void KeepAnchor(int64_t storageIndex) { mAnchors = {mAnchors[1], storageIndex}; }

    /// The storage indexes of the last two anchors kept, the later one second.
    std::array<int64_t, 2> mAnchors{kNoAnchor, kNoAnchor};
    bool mHasIFrame = false;
    bool mHasPFrame = false;
    /// An anchor has been lost since the last I frame.
    bool mIsBroken = false;
    /// The last anchor is an I frame, and the one before it has been lost.
    bool mFollowsBreak = false;
    bool mIsClosed = false;
};

} // namespace

int MPEGDecodeRequest::ReadFromDisk(bool isSynchronous)
{
    mIsSynchronous = isSynchronous;
    if (WantsCompressedFrame()) {
        return ReadCompressedFrame();
    }
    if (const HostFrame found = FindCached(mFrame)) {
        // A synchronous caller looks in the cache again after this, and the cache may let go of
        // the frame before then, as other movies fill it: nothing is decoded to stand in for it.
        if (isSynchronous) {
            mOwnPicture = QB::GetVideoFrameFromSvPix(found.Get());
        }
        gRequestTrace.Write("Cache hit during ReadFromDisk(): {}, aborting decode request", mFrame);
        RemoveInFlightFrames();
        return TV::kRequestDropped;
    }
    const int64_t index = mFrame + mState->origin;
    if (!isSynchronous && GivesWay(mState->GetStorageIndex(index))) {
        gRequestTrace.Write("Frame already in flight: {}, aborting decode request", mFrame);
        return TV::kRequestDropped;
    }
    const int result = ReadGOP(index);
    if (result != KVL::kOk) {
        mGopBuffer = {};
        FailFramesInFlight();
        RemoveInFlightFrames();
    }
    return result;
}

/// At the size asked for: a cropped picture must not stand in the way of a whole one. A frame that
/// failed before is tried again.
HostFrame MPEGDecodeRequest::FindCached(int64_t frame) const
{
    if (frame < 0 || frame > INT32_MAX) {
        return {};
    }
    SvPix pix = nullptr;
    const SuiteResult result = GetHostSuite<SvPixCacheSuite>()->GetFrame(
        mState->decoderPoolId, 0, int32_t(frame), 1, &mFormat, &pix, nullptr, 0);
    HostFrame found(pix);
    return result >= 0 && found && !found.IsFailed() ? std::move(found) : HostFrame{};
}

bool MPEGDecodeRequest::IsCached(int64_t frame) const
{
    return bool(FindCached(frame));
}

/// Compressed frames are counted in storage order, and from the start of the media.
int MPEGDecodeRequest::ReadCompressedFrame()
{
    gRequestTrace.Write("ReadCompressedFrame() called for frame {}", mFrame);
    const QT::SampleEntry sample = mState->GetStorageEntry(mFrame);
    if (!IsSampleInFile(mState->samplePath, sample.offset, sample.size)) {
        gReadTrace.Write("compressed frame {} lies past the end of the file", mFrame);
        return KVL::kFailure;
    }
    HostFrame buffer = HostFrame::CreateRawBuffer(sample.size, 1);
    if (buffer.GetBytes().empty()) {
        return KVL::kOutOfMemory;
    }
    ReadContext context{this, mFrame, nullptr};
    StartRead(context, sample, buffer);
    const int result = WaitForReads();
    if (result == KVL::kOk) {
        mGopBuffer = std::move(buffer);
        mGopSize = sample.size;
    }
    return result;
}

int MPEGDecodeRequest::ReadGOP(int64_t index)
{
    static auto log = vodurav::debug::CodeProfilerManager::CreateNewProfileDataLog(
        "MPEGDecodeRequest::ReadGOP", kProfileVolume);
    const vodurav::debug::ProfileSection section(log);

    if (size_t(index) >= mState->frameTable.size()) {
        return KVL::kFailure;
    }
    CollectGOP(index);
    const int result = ReadStorageFrames();
    return result == KVL::kOk ? AssembleGOP() : result;
}

/// The frame's chain, and those of the frames asked for that build on the same I frame and that no
/// other request has taken on: decoding on to them costs only their own pictures, while each of
/// their own requests would decode the anchors again.
void MPEGDecodeRequest::CollectGOP(int64_t index)
{
    CollectChain(index, mStorageFrames);
    // A synchronous caller wants its one frame.
    auto asked = mIsSynchronous ? decltype(CollectAskedChains()){} : CollectAskedChains();
    // Taken on under the same lock as the test, so that no request starts on them meanwhile.
    const std::lock_guard lock(mState->inFlightLock);
    for (auto& [storageIndex, chain] : asked) {
        if (!mState->inFlightFrames.contains(storageIndex)) {
            mStorageFrames.merge(chain);
        }
    }
    // Reserved first, and each frame listed here only once the state holds it: short of memory,
    // the two records must still agree, or letting go of them takes out another request's frame.
    mInFlightFrames.reserve(mInFlightFrames.size() + mStorageFrames.size());
    mAdoptions.reserve(mAdoptions.size() + mStorageFrames.size());
    for (const auto& [storageIndex, frame] : mStorageFrames) {
        mState->inFlightFrames.insert(storageIndex);
        mInFlightFrames.push_back(storageIndex);
        if (!mIsSynchronous && frame.index != index && mState->wantedFrames.contains(frame.index)) {
            mState->adoptedFrames.insert(frame.index);
            mAdoptions.push_back(frame.index);
        }
    }
}

/// The frame, the later anchor of a B frame, and the anchors back to the I frame; not the B frames
/// that lie between them.
void MPEGDecodeRequest::CollectChain(int64_t index, std::map<int64_t, StorageFrame>& frames) const
{
    const auto add = [&](int64_t at) {
        const int64_t storageIndex = mState->GetStorageIndex(at);
        const QT::MPEGFrameEntry entry = mState->GetFrameEntry(at);
        const auto anchorAt = [&](int8_t hop) {
            return hop == 0 ? StorageFrame::kNoAnchor : mState->GetStorageIndex(at + hop);
        };
        frames.try_emplace(storageIndex, StorageFrame{mState->GetStorageEntry(storageIndex), entry,
                                                      at, anchorAt(entry.referenceHop),
                                                      anchorAt(entry.secondReferenceHop)});
    };
    for (int hop = 0; hop < kMostReferenceHops; ++hop) {
        const QT::MPEGFrameEntry entry = mState->GetFrameEntry(index);
        add(index);
        add(index + entry.secondReferenceHop);
        index += entry.referenceHop;
    }
    add(index);
}

/// By the storage index of the frame that each is for: the frames asked for, and those of the GOP
/// that have not been cached lately. A GOP is thus decoded once as a whole when the first of its
/// frames is asked for, and the rest wait for it, instead of each decoding its anchors again.
std::vector<std::pair<int64_t, std::map<int64_t, MPEGDecodeRequest::StorageFrame>>>
MPEGDecodeRequest::CollectAskedChains() const
{
    const int64_t gopStart = mStorageFrames.begin()->first;
    const int64_t gopIndex = mStorageFrames.begin()->second.index;
    std::set<int64_t> candidates;
    {
        const std::lock_guard lock(mState->inFlightLock);
        for (const auto& [index, count] : mState->wantedFrames) {
            candidates.insert(index);
        }
        // In display order, the GOP's own frames follow its I frame, and the next GOP's leading B
        // frames, which also build on its anchors, lie before the next I frame.
        for (int64_t index = gopIndex + 1;
             index < gopIndex + kMostGopFrames && size_t(index) < mState->frameTable.size() &&
             !mState->GetFrameEntry(index).IsIFrame();
             ++index) {
            if (!mState->WasCachedLately(mState->GetStorageIndex(index))) {
                candidates.insert(index);
            }
        }
    }
    std::vector<std::pair<int64_t, std::map<int64_t, StorageFrame>>> chains;
    for (const int64_t index : candidates) {
        const int64_t storageIndex = mState->GetStorageIndex(index);
        if (index < 0 || size_t(index) >= mState->frameTable.size() ||
            mStorageFrames.contains(storageIndex)) {
            continue;
        }
        std::map<int64_t, StorageFrame> chain;
        CollectChain(index, chain);
        if (chain.begin()->first == gopStart && !IsCached(index - mState->origin)) {
            chains.emplace_back(storageIndex, std::move(chain));
        }
    }
    return chains;
}

int MPEGDecodeRequest::ReadStorageFrames()
{
    // The reads keep the addresses of their contexts.
    std::vector<ReadContext> contexts;
    contexts.reserve(mStorageFrames.size());
    for (auto& [storageIndex, frame] : mStorageFrames) {
        frame.buffer = HostFrame::FindRawBuffer(mState->decoderPoolId, storageIndex);
        if (frame.buffer && frame.buffer.GetBytes().size() >= frame.sample.size) {
            gReadTrace.Write("cache hit for storage frame {}", storageIndex);
            continue;
        }
        gReadTrace.Write("cache miss for storage frame {}", storageIndex);
        // Failed as a read that stops short would, only before its buffer is made.
        if (!IsSampleInFile(mState->samplePath, frame.sample.offset, frame.sample.size)) {
            gReadTrace.Write("storage frame {} lies past the end of the file", storageIndex);
            return KVL::kFailure;
        }
        frame.buffer = HostFrame::CreateRawBuffer(frame.sample.size, kReadAlignment);
        if (!frame.buffer) {
            return KVL::kOutOfMemory;
        }
        contexts.push_back({this, storageIndex, frame.buffer.Get()});
    }
    for (ReadContext& context : contexts) {
        gReadTrace.Write("Initiating read for storage frame {}", context.storageIndex);
        const StorageFrame& frame = mStorageFrames.at(context.storageIndex);
        StartRead(context, frame.sample, frame.buffer);
    }
    return WaitForReads();
}

void MPEGDecodeRequest::StartRead(ReadContext& context, const QT::SampleEntry& sample,
                                  const HostFrame& buffer)
{
    ++mOutstandingReads;
    const SuiteResult started = GetHostSuite<AsyncFileReaderSuite>()->StartRead(
        mState->file, sample.offset, sample.size, buffer.GetBytes().data(),
        MyAsyncReadCompletionFunction, &context);
    if (started != kSuiteOk) {
        mReadResult = started == kSuiteOutOfMemory ? KVL::kOutOfMemory : KVL::kFailure;
        --mOutstandingReads;
    }
}

int MPEGDecodeRequest::WaitForReads()
{
    if (--mOutstandingReads > 0) {
        mReadsDone.PassThrough();
    }
    return mReadResult;
}

void MPEGDecodeRequest::MyAsyncReadCompletionFunction(SuiteResult error, AsyncFileRef, uint64_t,
                                                      uint64_t readSize, uint64_t bytesRead, void*,
                                                      void* context)
{
    if (!context) {
        return;
    }
    const ReadContext& read = *static_cast<const ReadContext*>(context);
    MPEGDecodeRequest& request = *read.request;
    if (error != kSuiteOk || bytesRead != readSize) {
        vodurav::debug::ReportAssertion(error != kSuiteOk ? "false" : "inReadSize == inBytesRead",
                                        "Src/MPEGDecodeRequest", __LINE__, __func__);
        request.mReadResult = KVL::kFailure;
    } else if (read.bufferToCache) {
        gReadTrace.Write("Adding to cache raw svpix for storage frame {}", read.storageIndex);
        GetHostSuite<SvPixCacheSuite>()->AddRawBuffer(request.mState->decoderPoolId,
                                                      read.bufferToCache, read.storageIndex);
    }
    if (--request.mOutstandingReads == 0) {
        request.mReadsDone.Open();
    }
}

int MPEGDecodeRequest::AssembleGOP()
{
    size_t room = 0;
    for (const auto& [storageIndex, frame] : mStorageFrames) {
        room += frame.sample.size;
    }
    const size_t needed = (room / kGopBufferStep + 1) * kGopBufferStep;
    size_t blockSize = mState->gopBlockSize;
    while (blockSize < needed && !mState->gopBlockSize.compare_exchange_weak(blockSize, needed)) {}
    // A GOP far larger than the rest, as a damaged table may make, sets no size for them.
    blockSize = blockSize <= needed * kMostGopBlockWaste ? std::max(blockSize, needed) : needed;
    {
        const vodurav::utility::CountingFor counting(mState->memory);
        mGopBuffer = HostFrame::CreateRawBuffer(blockSize, 1);
    }
    if (!mGopBuffer) {
        return KVL::kOutOfMemory;
    }
    gRequestTrace.Write(" ReadFromDisk(): initial frame request: {}, Initial GOP start frame: {}",
                        mFrame, mStorageFrames.begin()->first);

    ChainFilter filter;
    for (const auto& [storageIndex, frame] : mStorageFrames) {
        const QT::Bytes bytes = frame.buffer.GetBytes().first(frame.sample.size);
        const auto headers = QT::ParseMpegHeaders(bytes);
        gAssemblyTrace.Write("Storage Frame : {}, frame type: {}", frame.sample.startTime,
                             headers ? int(headers->type) : 0);
        if (filter.Keeps(storageIndex, frame, headers)) {
            std::memcpy(mGopBuffer.GetBytes().data() + mGopSize, bytes.data(), bytes.size());
            mGopSize += bytes.size();
            mGopFrames.push_back(storageIndex);
        }
    }
    if (mGopFrames.empty()) {
        return KVL::kFailure;
    }
    gAssemblyTrace.Write("GOP start frame is now: {}", mGopFrames.front());
    return KVL::kOk;
}
