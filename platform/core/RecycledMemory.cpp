#include "platform/core/RecycledMemory.h"

#include "platform/core/Sanitizers.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vodurav::utility {
namespace {

#ifdef TOVALINE_SANITIZES_ADDRESSES
// Recycling would hide overruns and stale pointers from the sanitizer.
constexpr size_t kSmallestRecycled = SIZE_MAX;
#else
// Compressed samples and the anchors' bytes begin here; below it, blocks of every size that come
// and go fragment the allocator's heaps, which then grow the longer play goes on.
constexpr size_t kSmallestRecycled = 32 << 10;
#endif

constexpr size_t kLargestBlock = size_t{2} << 30;
constexpr size_t kIdleBudget = 96 << 20;
/// Below this a fresh block costs less than its use. Such sizes come in many neighbouring classes
/// with a few blocks each, and the most that each ever had in use adds up over a long play far
/// beyond what they have in use at any time: a size of them keeps only a few more than it has in
/// use now.
constexpr size_t kCheapToFault = MemoryTally::kSmallestCounted;
constexpr size_t kSpareCheapBlocks = 2;
/// Even so, a long play meets ever more of those classes, each with its spare blocks: all idle
/// blocks below kCheapToFault share this, and those of the sizes released longest ago go first.
constexpr size_t kCheapIdleBudget = 8 << 20;
/// The takes of a span of a size that is not cheap, for each of the most blocks that it had in use
/// at once lately.
constexpr uint64_t kTakesOfASpan = 4;

/// Eight sizes to an octave, so that compressed samples of similar sizes share blocks.
size_t RoundToSizeClass(size_t size)
{
    const size_t step = std::bit_floor(size) / 8;
    return (size + step - 1) / step * step;
}

/// Large blocks come straight from the system, so that what is released really leaves the process.
///
/// A size that is still in use keeps the blocks released at that size: the next frame of a movie
/// needs one at once, and a fresh mapping costs the kernel a zeroed page under the first write of
/// each part of it, which for a 1080p float frame takes longer than grading it. So as many blocks
/// of a size stay as were in use at once lately: the read-ahead and the frame cache together, and
/// never more; of a small size, only a few more than are in use. Lately is this span of takes and
/// the one before it, each some times as many takes as blocks were in use at once: play that
/// needed more as it started than it does since gives the rest back, or its pages would stay
/// with the process for good. When the last block of a size is released, the size rests, and the
/// blocks of resting sizes share a small budget, the most recently released kept.
class IdleBlocks
{
public:
    uint8_t* Take(size_t capacity)
    {
        uint8_t* idle = nullptr;
        try {
            idle = TakeIdle(capacity);
        } catch (const std::bad_alloc&) {
            // Nothing was counted: the size had no entry, and none could be made.
            return nullptr;
        }
        if (idle) {
            return idle;
        }
        void* pages =
            mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) {
            Forget(capacity);
            return nullptr;
        }
        madvise(pages, capacity, MADV_HUGEPAGE);
        return static_cast<uint8_t*>(pages);
    }

    /// Never throws: it runs where a frame is destroyed, often while a failure unwinds.
    void Return(uint8_t* data, size_t capacity)
    {
        std::vector<Block> surplus;
        {
            const std::lock_guard lock(mMutex);
            std::list<size_t> resting;
            try {
                ReserveForKeeping(capacity, surplus, resting);
            } catch (const std::bad_alloc&) {
                ReleaseUnkept(data, capacity);
                return;
            }
            SizeClass& size = mSizes[capacity];
            const bool isCheap = capacity < kCheapToFault;
            if (!isCheap && size.live > 1 && size.live + size.idle.size() > size.GetLatelyInUse()) {
                // More than were in use at once lately: play needed them as it started.
                --size.live;
                surplus.push_back({data, capacity});
            } else {
                size.idle.push_back(data);
                size.lastReleased = ++mReleases;
                mCheapIdleBytes += isCheap ? capacity : 0;
                if (--size.live > 0 && isCheap) {
                    while (size.idle.size() > size.live + kSpareCheapBlocks) {
                        surplus.push_back({size.idle.front(), capacity});
                        size.idle.erase(size.idle.begin());
                        mCheapIdleBytes -= capacity;
                    }
                }
                if (size.live == 0) {
                    mResting.splice(mResting.begin(), resting);
                    mRestingBytes += size.idle.size() * capacity;
                    TrimResting(surplus);
                }
                if (isCheap) {
                    TrimCheap(surplus);
                }
            }
        }
        for (const Block& block : surplus) {
            munmap(block.data, block.capacity);
        }
    }

private:
    struct Block
    {
        uint8_t* data;
        size_t capacity;
    };

    struct SizeClass
    {
        size_t live = 0;            ///< blocks of this size given out and not yet released
        std::vector<uint8_t*> idle; ///< the most recently released last
        uint64_t lastReleased = 0;  ///< when a block of this size was last released
        /// The most blocks in use at once in this span of takes and in the one before it.
        size_t spanTop = 0;
        size_t lastSpanTop = 0;
        uint64_t spanTakes = 0;

        size_t GetLatelyInUse() const { return std::max(spanTop, lastSpanTop); }
        /// Counts a take, once `live` has counted it.
        void CountTake()
        {
            spanTop = std::max(spanTop, live);
            if (++spanTakes >= kTakesOfASpan * GetLatelyInUse()) {
                lastSpanTop = std::exchange(spanTop, live);
                spanTakes = 0;
            }
        }
    };

    /// What keeping a released block may allocate, had before anything changes: the block's room
    /// in its size's idle list, the size's place among those that rest, and room for every idle
    /// block that the trims may give back.
    void ReserveForKeeping(size_t capacity, std::vector<Block>& surplus, std::list<size_t>& resting)
    {
        SizeClass& size = mSizes[capacity];
        if (size.idle.size() == size.idle.capacity()) {
            size.idle.reserve(std::max<size_t>(4, 2 * size.idle.capacity()));
        }
        if (size.live == 1) {
            resting.push_back(capacity);
        }
        size_t idleBlocks = 1;
        for (const auto& [_, other] : mSizes) {
            idleBlocks += other.idle.size();
        }
        surplus.reserve(idleBlocks);
    }

    /// Short of memory for keeping it, a released block goes back to the system; so do the idle
    /// blocks of its size if it would rest, as there is no room for noting that it does.
    void ReleaseUnkept(uint8_t* data, size_t capacity)
    {
        munmap(data, capacity);
        const auto found = mSizes.find(capacity);
        if (found == mSizes.end() || --found->second.live > 0) {
            return;
        }
        const std::vector<uint8_t*>& idle = found->second.idle;
        for (uint8_t* block : idle) {
            munmap(block, capacity);
        }
        mCheapIdleBytes -= capacity < kCheapToFault ? idle.size() * capacity : 0;
        mSizes.erase(found);
    }

    /// A block of the size is given out, from the idle ones when there is one. Null otherwise.
    uint8_t* TakeIdle(size_t capacity)
    {
        const std::lock_guard lock(mMutex);
        SizeClass& size = mSizes[capacity];
        if (size.live++ == 0 && !size.idle.empty()) {
            mResting.remove(capacity);
            mRestingBytes -= size.idle.size() * capacity;
        }
        size.CountTake();
        if (size.idle.empty()) {
            return nullptr;
        }
        uint8_t* data = size.idle.back();
        size.idle.pop_back();
        mCheapIdleBytes -= capacity < kCheapToFault ? capacity : 0;
        return data;
    }

    /// A block that was counted in TakeIdle could not be made.
    void Forget(size_t capacity)
    {
        const std::lock_guard lock(mMutex);
        SizeClass& size = mSizes[capacity];
        if (--size.live == 0) {
            mSizes.erase(capacity);
        }
    }

    /// The blocks of the longest resting sizes beyond the budget, taken from their sizes.
    void TrimResting(std::vector<Block>& surplus)
    {
        while (mRestingBytes > kIdleBudget) {
            const size_t capacity = mResting.back();
            SizeClass& size = mSizes[capacity];
            surplus.push_back({size.idle.front(), capacity});
            size.idle.erase(size.idle.begin());
            mRestingBytes -= capacity;
            mCheapIdleBytes -= capacity < kCheapToFault ? capacity : 0;
            if (size.idle.empty()) {
                mResting.pop_back();
                mSizes.erase(capacity);
            }
        }
    }

    /// The idle blocks below kCheapToFault beyond their budget, of the sizes released longest ago.
    void TrimCheap(std::vector<Block>& surplus)
    {
        while (mCheapIdleBytes > kCheapIdleBudget) {
            auto stalest = mSizes.end();
            for (auto at = mSizes.begin(); at != mSizes.end(); ++at) {
                if (at->first < kCheapToFault && !at->second.idle.empty() &&
                    (stalest == mSizes.end() ||
                     at->second.lastReleased < stalest->second.lastReleased)) {
                    stalest = at;
                }
            }
            if (stalest == mSizes.end()) {
                return;
            }
            const size_t capacity = stalest->first;
            SizeClass& size = stalest->second;
            surplus.push_back({size.idle.front(), capacity});
            size.idle.erase(size.idle.begin());
            mCheapIdleBytes -= capacity;
            if (size.live == 0) {
                mRestingBytes -= capacity;
                if (size.idle.empty()) {
                    mResting.remove(capacity);
                    mSizes.erase(stalest);
                }
            }
        }
    }

    std::mutex mMutex;
    std::unordered_map<size_t, SizeClass> mSizes;
    std::list<size_t> mResting; ///< sizes without a block in use, the most recently rested first
    size_t mRestingBytes = 0;
    size_t mCheapIdleBytes = 0;
    uint64_t mReleases = 0; ///< blocks released so far, as a clock
};

// Made when the library loads, and so destroyed after every user of it.
IdleBlocks gIdleBlocks;

/// Wakes those who wait for a tally to fall when one of its blocks is released.
class TallyWaiters
{
public:
    void Released(std::atomic<size_t>& bytes, size_t size) noexcept
    {
        // Sequentially consistent, as the waiter's count and test are: a release that sees no
        // waiter is then seen by the test of the waiter that comes.
        bytes.fetch_sub(size);
        if (mWaiters.load() > 0) {
            // Under the lock, so that a waiter between its test and its wait cannot miss it.
            const std::lock_guard lock(mMutex);
            mReleased.notify_all();
        }
    }

    bool WaitForAtMost(const std::atomic<size_t>& bytes, size_t most,
                       std::chrono::microseconds longest)
    {
        std::unique_lock lock(mMutex);
        ++mWaiters;
        const bool came = mReleased.wait_for(lock, longest, [&] { return bytes.load() <= most; });
        --mWaiters;
        return came;
    }

private:
    std::atomic<int> mWaiters = 0;
    std::mutex mMutex;
    std::condition_variable mReleased;
};

TallyWaiters gTallyWaiters;

thread_local std::shared_ptr<MemoryTally> tCountingFor;
/// Where a block leaves or joins a tally while others may do the same.
std::mutex gTallyChanges;

uint8_t* AllocateBlock(size_t size)
{
    if (size == 0 || size > kLargestBlock) {
        return nullptr;
    }
    void* data = nullptr;
    if (size >= kSmallestRecycled) {
        data = gIdleBlocks.Take(RoundToSizeClass(size));
    } else if (posix_memalign(&data, RecycledMemory::kAlignment, size) != 0) {
        data = nullptr;
    }
    return static_cast<uint8_t*>(data);
}

void ReleaseBlock(uint8_t* data, size_t size)
{
    if (size >= kSmallestRecycled) {
        gIdleBlocks.Return(data, RoundToSizeClass(size));
    } else {
        std::free(data);
    }
}

} // namespace

std::shared_ptr<RecycledMemory> RecycledMemory::Create(size_t size)
{
    auto memory = std::make_shared<RecycledMemory>();
    memory->Allocate(size);
    return memory;
}

uint8_t* RecycledMemory::TakeBlock(size_t size)
{
    return AllocateBlock(size);
}

void RecycledMemory::ReturnBlock(uint8_t* data, size_t size)
{
    if (data) {
        ReleaseBlock(data, size);
    }
}

bool MemoryTally::WaitForAtMost(size_t bytes, std::chrono::microseconds longest) const
{
    return gTallyWaiters.WaitForAtMost(mBytes, bytes, longest);
}

CountingFor::CountingFor(std::shared_ptr<MemoryTally> tally)
    : mBefore(std::exchange(tCountingFor, std::move(tally)))
{}

CountingFor::~CountingFor()
{
    tCountingFor = std::move(mBefore);
}

void RecycledMemory::LeaveTally()
{
    std::shared_ptr<MemoryTally> tally;
    {
        const std::lock_guard lock(gTallyChanges);
        tally = std::move(mTally);
    }
    if (tally) {
        gTallyWaiters.Released(tally->mBytes, mSize);
    }
}

RecycledMemory::~RecycledMemory()
{
    Allocate(0);
}

bool RecycledMemory::Allocate(size_t size)
{
    if (mData) {
        ReleaseBlock(mData, mSize);
        mData = nullptr;
    }
    if (mTally) {
        gTallyWaiters.Released(mTally->mBytes, mSize);
        mTally.reset();
    }
    mData = AllocateBlock(size);
    mSize = mData ? size : 0;
    if (mData && size >= kCheapToFault && tCountingFor) {
        mTally = tCountingFor;
        mTally->mBytes.fetch_add(size, std::memory_order_relaxed);
    }
    return mSize == size;
}

} // namespace vodurav::utility
