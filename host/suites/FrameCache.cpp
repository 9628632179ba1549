/*
 * Keeps all entries in one multimap, with two lists of iterators into it that hold the order of
 * use. Add links an entry at the back of its list, marks it newest and trims; Find moves a hit to
 * the back. Erase takes a finished entry out of the map, its list and the byte totals together, so
 * that these agree. One mutex guards it all, and the private helpers expect it to be held already.
 */
#include "host/suites/FrameCache.h"

#include "platform/framework/PixelFormats.h"

#include <tuple>
#include <utility>

namespace Solvane {
namespace {

/// The bookkeeping of one entry, without which tiny frames would escape the budget.
constexpr size_t kEntryOverhead = 512;

constexpr FrameFormat kAnyFormat{0, 0, SvPixelFormat::Any};

// Only the wanted side has wildcards: 1920 by 0 in any pixel format accepts a cached 1920 by 1080
// as well as 1920 by 800.
bool Accepts(const FrameFormat& wanted, const FrameFormat& cached)
{
    return (wanted.width == 0 || wanted.width == cached.width) &&
           (wanted.height == 0 || wanted.height == cached.height) &&
           (wanted.pixelFormat == SvPixelFormat::Any || wanted.pixelFormat == cached.pixelFormat);
}

} // namespace

bool FrameCache::Key::operator<(const Key& other) const
{
    // The format is not compared, so one frame in several formats forms a range of equal keys,
    // which equal_range walks.
    return std::tie(poolId, kind, streamKey, index, name) <
           std::tie(other.poolId, other.kind, other.streamKey, other.index, other.name);
}

FrameCache& FrameCache::Instance()
{
    static FrameCache cache;
    return cache;
}

void FrameCache::SetBudget(size_t bytes)
{
    const std::lock_guard lock(mMutex);
    mBudget = bytes;
    TrimToBudget();
}

size_t FrameCache::GetBudget() const
{
    const std::lock_guard lock(mMutex);
    return mBudget;
}

size_t FrameCache::GetUsedBytes() const
{
    const std::lock_guard lock(mMutex);
    return mUsedBytes;
}

void FrameCache::Reserve(uint32_t poolId, size_t bytes)
{
    const std::lock_guard lock(mMutex);
    // A release makes no entry: it comes from a reader's destructor, often while a failure
    // unwinds, where an allocation that fails would end the process.
    if (bytes == 0) {
        if (const auto reserved = mReservations.find(poolId); reserved != mReservations.end()) {
            mUsedBytes -= reserved->second;
            mReservations.erase(reserved);
        }
    } else {
        // Swaps the pool's old share for the new one: with 100 used, going from 30 to 50 gives
        // 120. A pool seen for the first time starts from 0.
        mUsedBytes = mUsedBytes + bytes - std::exchange(mReservations[poolId], bytes);
    }
    TrimToBudget();
}

void FrameCache::Add(const Key& key, const TV::VideoFrameRef& frame)
{
    const SvRect bounds = frame->GetBounds();
    const FrameFormat format{bounds.Width(), bounds.Height(),
                             TV::BEToSDKPixelFormat(frame->GetPixelFormat())};
    const size_t cost = frame.Query<TV::IPixelData>()->GetBufferSize() + kEntryOverhead;

    const std::lock_guard lock(mMutex);
    // A frame replaces only its twin of the same size and pixel format, while a sample or named
    // block replaces whatever its key held.
    const auto replaced = FindEntry(key, key.kind == Key::Kind::Frame ? format : kAnyFormat);
    if (replaced != mEntries.end()) {
        Erase(replaced);
    }
    const auto entry = mEntries.emplace(key, Entry{frame, format, cost, {}, 0});
    // Until this succeeds the entry has no list position and its cost is not counted, so the
    // handler erases it from the map directly and not through Erase, which would undo both.
    try {
        auto& useOrder = GetUseOrder(key);
        entry->second.usePosition = useOrder.insert(useOrder.end(), entry);
    } catch (...) {
        // An entry with no place in the order of use would be evicted from nowhere.
        mEntries.erase(entry);
        throw;
    }
    mUsedBytes += cost;
    mRawBufferBytes += key.kind == Key::Kind::RawBuffer ? cost : 0;
    // Must come before the trim, which spares only the newest entry.
    Use(entry);
    TrimToBudget();

    // Samples neither count as arrivals nor wake waiters; a frame that replaces another does both.
    if (key.kind != Key::Kind::RawBuffer) {
        ++mArrivalCount;
        mArrived.notify_all();
    }
}

TV::VideoFrameRef FrameCache::Find(const Key& key, std::span<const FrameFormat> formats)
{
    const std::lock_guard lock(mMutex);
    for (const FrameFormat& wanted : formats.empty() ? std::span(&kAnyFormat, 1) : formats) {
        if (const auto entry = FindEntry(key, wanted); entry != mEntries.end()) {
            auto& useOrder = GetUseOrder(key);
            // Splicing moves the node without allocating, and the stored position stays valid.
            useOrder.splice(useOrder.end(), useOrder, entry->second.usePosition);
            Use(entry);
            return entry->second.frame;
        }
    }
    return nullptr;
}

void FrameCache::Remove(const Key& key)
{
    const std::lock_guard lock(mMutex);
    for (auto [entry, end] = mEntries.equal_range(key); entry != end;) {
        entry = Erase(entry);
    }
}

void FrameCache::RemovePool(uint32_t poolId)
{
    // Has to run before the lock below: Reserve takes the same mutex, which is not recursive.
    Reserve(poolId, 0);
    const std::lock_guard lock(mMutex);
    for (auto entry = mEntries.begin(); entry != mEntries.end();) {
        entry = entry->first.poolId == poolId ? Erase(entry) : std::next(entry);
    }
}

void FrameCache::Clear()
{
    const std::lock_guard lock(mMutex);
    // The arrival count is left alone, since waiters compare it with a value read earlier.
    mEntries.clear();
    mUseOrder.clear();
    mRawUseOrder.clear();
    mNewest.reset();
    mReservations.clear();
    mUsedBytes = 0;
    mRawBufferBytes = 0;
}

uint64_t FrameCache::GetArrivalCount() const
{
    const std::lock_guard lock(mMutex);
    return mArrivalCount;
}

bool FrameCache::WaitForArrival(uint64_t seenCount,
                                std::chrono::steady_clock::time_point deadline) const
{
    std::unique_lock lock(mMutex);
    // Returns true at once if something arrived since the count was read, so an arrival between
    // looking and waiting is not missed.
    return mArrived.wait_until(lock, deadline, [&] { return mArrivalCount != seenCount; });
}

FrameCache::Entries::iterator FrameCache::FindEntry(const Key& key, const FrameFormat& wanted)
{
    for (auto [entry, end] = mEntries.equal_range(key); entry != end; ++entry) {
        if (Accepts(wanted, entry->second.format)) {
            return entry;
        }
    }
    return mEntries.end();
}

FrameCache::Entries::iterator FrameCache::Erase(Entries::iterator entry)
{
    mUsedBytes -= entry->second.cost;
    mRawBufferBytes -= entry->first.kind == Key::Kind::RawBuffer ? entry->second.cost : 0;
    // Unlinked before the newest is chosen again, so that the back of this list is already the
    // entry used before it.
    GetUseOrder(entry->first).erase(entry->second.usePosition);
    if (mNewest == entry) {
        // What was used last before it stays in its place, as the host may be about to collect it.
        mNewest.reset();
        for (const auto* order : {&mUseOrder, &mRawUseOrder}) {
            if (!order->empty() &&
                (!mNewest || order->back()->second.lastUse > (*mNewest)->second.lastUse)) {
                mNewest = order->back();
            }
        }
    }
    return mEntries.erase(entry);
}

void FrameCache::Use(Entries::iterator entry)
{
    // One clock serves both lists, which makes their last uses comparable: 41 at the back of one
    // beats 38 at the back of the other.
    entry->second.lastUse = ++mUseClock;
    mNewest = entry;
}

std::list<FrameCache::Entries::iterator>& FrameCache::GetUseOrder(const Key& key)
{
    return key.kind == Key::Kind::RawBuffer ? mRawUseOrder : mUseOrder;
}

void FrameCache::TrimToBudget()
{
    // Over the whole budget too, compressed samples go before any picture: one costs a read, the
    // other a decode, and it may be a frame that the host asked for and has not collected yet.
    const auto isOver = [this] {
        // Each limit works alone: a 97th tiny sample pushes out the oldest, however few bytes they
        // hold together.
        return mRawBufferBytes > kRawBufferBudget || mRawUseOrder.size() > kRawBufferCount ||
               (mRawBufferBytes > 0 && mUsedBytes > mBudget);
    };
    for (auto use = mRawUseOrder.begin(); isOver() && use != mRawUseOrder.end();) {
        // The iterator steps on first, because Erase removes the node it stood on.
        if (const auto entry = *use++; entry != mNewest) {
            Erase(entry);
        }
    }
    // This can end above the budget, when just the newest entry and the reservations are left;
    // reservations are never evicted.
    for (auto use = mUseOrder.begin(); mUsedBytes > mBudget && use != mUseOrder.end();) {
        if (const auto entry = *use++; entry != mNewest) {
            Erase(entry);
        }
    }
}

} // namespace Solvane
