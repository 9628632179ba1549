#include "Src/mpeg/video/DecoderState.h"

#include "Src/native/OpenDecision.h"
#include "platform/framework/PixelFormats.h"
#include "platform/pixels/FrameFormats.h"

#include <algorithm>

std::optional<ChromaFormat> GetChromaFormat(SvPixelFormat format)
{
    switch (QB::BEPixelFormatToPWPixelFormat(TV::SDKToBEPixelFormat(format)) & ~kPW709) {
    case kPWFormat_YUYV_8u:
        return ChromaFormat::Packed422;
    case kPWFormat_YUV420_Frame_8u:
    case kPWFormat_YUV420_Fields_8u:
        return ChromaFormat::Planar420;
    default:
        return std::nullopt;
    }
}

QT::MPEGFrameEntry DecoderState::GetFrameEntry(int64_t index) const
{
    return size_t(index) < frameTable.size() ? frameTable[size_t(index)] : QT::MPEGFrameEntry();
}

QT::SampleEntry DecoderState::GetStorageEntry(int64_t storageIndex) const
{
    // One entry to a sample, in storage order: a time scale that cannot state the rate rounds
    // their times, so they are found by their index.
    if (storageTable.empty()) {
        return QT::SampleEntry();
    }
    return storageTable[size_t(std::clamp<int64_t>(storageIndex, 0, std::ssize(storageTable) - 1))];
}

bool DecoderState::WasCachedLately(int64_t storageIndex) const
{
    // Two or three GOPs' worth for each decoder that may be at work.
    constexpr uint64_t kLately = 128;
    return storageIndex >= 0 && size_t(storageIndex) < cachedAt.size() &&
           cachedAt[size_t(storageIndex)] != 0 &&
           cachedCount - cachedAt[size_t(storageIndex)] < kLately;
}

bool DecoderState::ExpectFrame(int64_t index)
{
    return AwaitFrame(index, false);
}

bool DecoderState::LookForFrame(int64_t index)
{
    return AwaitFrame(index, true);
}

bool DecoderState::AwaitFrame(int64_t index, bool isLookedFor)
{
    const std::lock_guard lock(inFlightLock);
    if (!isLookedFor) {
        ++asks;
    }
    unaskedFrames.Remove(index);
    const int64_t storageIndex = GetStorageIndex(index);
    if (!pendingFrames.contains(index) && !inFlightFrames.contains(storageIndex)) {
        return false;
    }
    // Also for a pending request: its own decode caches its frame only when it is asked for, and
    // another decode may have cached it lately, taking the ask with it, and the cache let go of it
    // since. Else the picture would stay with the decode, and the host would wait for it until its
    // patience ran out.
    awaitedFrames.insert(storageIndex);
    if (isLookedFor) {
        lookedForFrames.insert(storageIndex);
    }
    return true;
}

bool DecoderState::IsHostWaitingFor(const std::vector<int64_t>& frames, bool isDecoderAwaited)
{
    std::erase_if(lookedForFrames,
                  [&](int64_t storageIndex) { return !awaitedFrames.contains(storageIndex); });
    return std::ranges::any_of(lookedForFrames, [&](int64_t storageIndex) {
        return std::ranges::count(frames, storageIndex) > 0 ||
               (isDecoderAwaited && !decodingFrames.contains(storageIndex));
    });
}

size_t GetMostUnaskedAlive(size_t tallyBytes, size_t picture)
{
    if (picture == 0) {
        return 0;
    }
    return picture >= vodurav::utility::MemoryTally::kSmallestCounted ? tallyBytes / picture
                                                                      : SIZE_MAX;
}

void UnaskedFrames::Add(int64_t index, uint64_t asks)
{
    if (mByIndex.contains(index)) {
        return;
    }
    const auto entry = mByAsks.emplace(asks, index);
    try {
        mByIndex.emplace(index, entry);
    } catch (...) {
        mByAsks.erase(entry);
        throw;
    }
}

void UnaskedFrames::Remove(int64_t index)
{
    if (const auto found = mByIndex.find(index); found != mByIndex.end()) {
        mByAsks.erase(found->second);
        mByIndex.erase(found);
    }
}

size_t UnaskedFrames::Count(size_t mostAlive)
{
    // The oldest come first in the order of asks.
    while (mByIndex.size() > mostAlive) {
        mByIndex.erase(mByAsks.begin()->second);
        mByAsks.erase(mByAsks.begin());
    }
    return mByIndex.size();
}

void DecoderState::SettleFrame(int64_t index)
{
    const std::lock_guard lock(inFlightLock);
    unaskedFrames.Remove(index);
    const int64_t storageIndex = GetStorageIndex(index);
    awaitedFrames.erase(storageIndex);
    lookedForFrames.erase(storageIndex);
    if (inFlightFrames.contains(storageIndex)) {
        settledFrames.insert(storageIndex);
    }
    // Only a request that is still pending asks; each new request forgets it anyway. Kept for all
    // frames, the set would grow with the length of play.
    if (pendingFrames.contains(index)) {
        collectedFrames.insert(index);
    }
}
