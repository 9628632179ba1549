// The host's frame cache: decoded frames, compressed samples and named blocks under one byte
// budget. When that is exceeded, compressed samples go first, then what was used longest ago.
#pragma once

#include "platform/framework/IVideoFrame.h"

#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace Solvane {

class FrameCache
{
public:
    static constexpr size_t kDefaultBudget = size_t{512} << 20;
    /// Compressed samples are wanted again soon or not at all. Let go early, their memory serves
    /// the next ones, which is much faster than fresh pages. A few long GOPs of 50 Mbit/s: what
    /// the GOPs in flight read again. More would only fill up as play goes on.
    static constexpr size_t kRawBufferBudget = size_t{16} << 20;
    /// Small samples would take many more GOPs than that to fill it, and the longer play went on,
    /// the more of them the cache would hold: as many as those GOPs have, and no more.
    static constexpr size_t kRawBufferCount = 96;

    struct Key
    {
        enum class Kind
        {
            Frame,
            RawBuffer,
            Named
        };

        Kind kind;
        uint32_t poolId = kNoDecoderPool;
        int32_t streamKey = 0;
        int64_t index = 0;
        std::string name{};

        bool operator<(const Key& other) const;
    };

    static FrameCache& Instance();

    void SetBudget(size_t bytes);
    size_t GetBudget() const;
    size_t GetUsedBytes() const;

    /// Memory that an importer instance holds by itself counts against the budget. A release, of
    /// no bytes, never throws.
    void Reserve(uint32_t poolId, size_t bytes);

    /// A Frame key holds one frame for each pixel format and size; the other kinds hold just one.
    /// The newest entry is kept even when it alone exceeds the budget.
    void Add(const Key& key, const TV::VideoFrameRef& frame);

    /// The frame in the first of `formats` that is cached, or in any without formats; else empty.
    TV::VideoFrameRef Find(const Key& key, std::span<const FrameFormat> formats = {});

    void Remove(const Key& key);
    void RemovePool(uint32_t poolId);
    void Clear();

    /// How many frames and named blocks have ever been added. Whoever waits for one reads this
    /// first, then looks, and then waits for the count to move.
    uint64_t GetArrivalCount() const;
    /// False when the deadline came first.
    bool WaitForArrival(uint64_t seenCount, std::chrono::steady_clock::time_point deadline) const;

private:
    struct Entry;
    using Entries = std::multimap<Key, Entry>;

    struct Entry
    {
        TV::VideoFrameRef frame;
        FrameFormat format;
        size_t cost;
        /// In the order of use of its kind: samples and the rest each have their own.
        std::list<Entries::iterator>::iterator usePosition;
        /// When it was added or found last, to tell which of the two orders has the newest.
        uint64_t lastUse = 0;
    };

    Entries::iterator FindEntry(const Key& key, const FrameFormat& wanted);
    Entries::iterator Erase(Entries::iterator entry);
    void TrimToBudget();

    mutable std::mutex mMutex;
    mutable std::condition_variable mArrived;
    Entries mEntries;
    /// Frames and named blocks, the most recently used last. A cache full of frames would
    /// otherwise be walked through for every sample that goes.
    std::list<Entries::iterator> mUseOrder;
    /// Compressed samples, the most recently used last.
    std::list<Entries::iterator> mRawUseOrder;
    /// What was added or found last, which stays even when it alone exceeds the budget.
    std::optional<Entries::iterator> mNewest;
    uint64_t mUseClock = 0;
    void Use(Entries::iterator entry);
    std::list<Entries::iterator>& GetUseOrder(const Key& key);
    std::map<uint32_t, size_t> mReservations;
    size_t mBudget = kDefaultBudget;
    size_t mUsedBytes = 0; ///< Entries and reservations.
    size_t mRawBufferBytes = 0;
    uint64_t mArrivalCount = 0;
};

} // namespace Solvane
