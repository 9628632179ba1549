// What a long-GOP reader shares with its requests. Three ways of counting frames meet here:
//
//     display frame      the host's, from 0
//     frame-table index  display frame + origin: the media in display order
//     storage index      frame-table index + the entry's storage offset: in decode order
#pragma once

#include "Src/mpeg/video/DecoderPool.h"
#include "platform/abi/Suites.h"
#include "platform/container/Records.h"
#include "platform/core/RecycledMemory.h"
#include "platform/framework/IVideoFrame.h"

#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <string>

/// Decoding follows at most this many references back to an I frame.
constexpr int kMostReferenceHops = 5;

/// The layout in which the decoder writes that format; nothing for one that it cannot write.
std::optional<ChromaFormat> GetChromaFormat(SvPixelFormat format);

/// The pictures that decodes brought along and cached while nobody asked for them, by frame-table
/// index, with the asks until then, kept until the host asks for them or collects them. Their
/// memory is the cache's rather than play's: a host that skips frames leaves them there, until the
/// cache lets go of them unseen.
/// How many of those can still be in the host's cache, which holds them uncollected and so in the
/// tally: none when the picture has no size, and no bound when it is too small to count for it.
size_t GetMostUnaskedAlive(size_t tallyBytes, size_t picture);

class UnaskedFrames
{
public:
    void Add(int64_t index, uint64_t asks);
    void Remove(int64_t index);
    /// How many there are, at most `mostAlive`: no more can still be had, and the oldest beyond
    /// it, mostly let go of long ago, are forgotten. Otherwise a host that skips frames would leave
    /// one for each for the reader's life.
    size_t Count(size_t mostAlive);

private:
    std::multimap<uint64_t, int64_t> mByAsks;
    std::map<int64_t, std::multimap<uint64_t, int64_t>::iterator> mByIndex;
};

struct DecoderState
{
    explicit DecoderState(uint32_t poolId) : decoderPoolId(poolId), decoders(poolId) {}

    /// Outside the table, an entry that passes for an I frame.
    QT::MPEGFrameEntry GetFrameEntry(int64_t index) const;
    int64_t GetStorageIndex(int64_t index) const
    {
        return index + GetFrameEntry(index).storageOffset;
    }
    /// The nearest for an index that has none; an empty one without samples.
    QT::SampleEntry GetStorageEntry(int64_t storageIndex) const;

    const uint32_t decoderPoolId;

    // Set before the first request is made.
    QT::SampleTable storageTable;
    QT::MPEGFrameTable frameTable;
    std::atomic<uint32_t> origin = 0;
    std::atomic<AsyncFileRef> file = nullptr;
    /// The file that `file` reads, for its size as it stands when a sample is read.
    std::u16string samplePath;

    /// Each GOP decode holds one of them throughout.
    DecoderPool decoders;
    /// The large blocks of the track's pictures and GOPs, wherever they are now: in the host's
    /// cache, with the host, or with a decode (see RoomForPictures.cpp).
    const std::shared_ptr<vodurav::utility::MemoryTally> memory =
        std::make_shared<vodurav::utility::MemoryTally>();
    /// The requests for pictures that are alive, and the most that were at once: the host's
    /// read-ahead.
    std::atomic<int64_t> liveRequests = 0;
    std::atomic<int64_t> mostLiveRequests = 0;
    /// The most storage frames that one GOP decode took on.
    std::atomic<size_t> longestChain = 0;
    /// The pictures that GOP decodes came to make.
    std::atomic<int64_t> picturesMade = 0;

    /// The storage frames that some request is reading or decoding, once for each: two chains may
    /// share an anchor, and the one that ends first must not take it out of flight for the other.
    std::mutex inFlightLock;
    std::multiset<int64_t> inFlightFrames;
    /// Under the same lock: the frame-table indexes of the frames that requests have been made
    /// for and that no decode has cached since, with the number of those requests. A GOP decode
    /// brings those of its GOP along, and a picture that has been cached before goes into the
    /// cache again only when it is among them.
    std::map<int64_t, int> wantedFrames;
    /// Under the same lock: the frame-table indexes of the requests that have not yet given way,
    /// found their frame cached or ended, with their number. Unlike the wanted frames, a decode
    /// that caches the frame leaves them: the request may still decode it again.
    std::map<int64_t, int> pendingFrames;
    /// Under the same lock: of the pending frames, those that the host has found in its cache
    /// since they were last asked for.
    std::set<int64_t> collectedFrames;
    /// Whether a request or a decode is still to cache the frame, for a host that looks for it. A
    /// decode that has it in flight, maybe only as an anchor, or the next that decodes it, then
    /// caches it or marks it failed, as for a request that gave way to it. Takes the lock.
    bool ExpectFrame(int64_t index);
    /// ExpectFrame for a host that looked for the frame and now waits for it.
    bool LookForFrame(int64_t index);
    /// The host has collected the frame: no decode need cache it for anybody any more, and one that
    /// did would leave it in the cache until the cache is full. Takes the lock.
    void SettleFrame(int64_t index);
    /// Under the same lock: those of the wanted frames that a GOP decode has taken on besides its
    /// own, whose requests then need not decode them again.
    std::set<int64_t> adoptedFrames;
    /// Under the same lock: storage frames whose requests gave way to one that had them in flight,
    /// or that the host looks for. The decode that has them caches them before it lets go of them.
    std::set<int64_t> awaitedFrames;
    /// Under the same lock: of those, the ones that the host itself looked for and did not find.
    /// Kept apart, as a frame may leave the awaited ones without this knowing: those no longer
    /// awaited go when it is next asked.
    std::set<int64_t> lookedForFrames;
    /// Under the same lock: the storage frames of the GOP decodes that hold a decoder, once for
    /// each.
    std::multiset<int64_t> decodingFrames;
    /// Whether the host waits for one of `frames`, or, `isDecoderAwaited`, for a frame that no
    /// decode with a decoder has. Under the same lock.
    bool IsHostWaitingFor(const std::vector<int64_t>& frames, bool isDecoderAwaited);
    /// Under the same lock: the frames that the host asked for so far, as a clock.
    uint64_t asks = 0;
    /// Under the same lock.
    UnaskedFrames unaskedFrames;
    /// Under the same lock: storage frames in flight whose pictures the host has collected, until a
    /// decode meets one asked for again. The decode that holds such a picture lets go of it at once
    /// rather than at its end, and a request that asks for one again decodes it itself rather than
    /// give way to a picture that is gone.
    std::set<int64_t> settledFrames;
    /// Moves before each flush of the reader's queue: what was asked before it is asked no more.
    std::atomic<uint64_t> flushCount = 0;
    /// The block size of a GOP's bytes, the largest that a GOP of the track has needed so far.
    std::atomic<size_t> gopBlockSize = 0;
    /// Under the same lock: when each storage frame's picture was last cached, counted in the
    /// pictures cached, 0 for never. The cache may well have let go of one that is long past.
    std::vector<uint64_t> cachedAt;
    uint64_t cachedCount = 0;
    bool WasCachedLately(int64_t storageIndex) const;

private:
    bool AwaitFrame(int64_t index, bool isLookedFor);
};
