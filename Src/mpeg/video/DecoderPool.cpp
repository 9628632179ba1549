#include "Src/mpeg/video/DecoderPool.h"

#include "platform/core/Executors.h"

#include <algorithm>
#include <utility>

namespace {

/// Play in order keeps about three GOPs in flight, each on a decoder of its own, and each decoder
/// and its anchors cost some 25 MB at 1080p 4:2:2. Three decoders with half the processors as slice
/// threads each kept play as fast as five with a third each, shuffled play a little slower (0.72
/// against 0.81 of the same frames in order), and the peak of play some 40 MB lower.
constexpr size_t kMostDecoders = 3;
constexpr size_t kShares = 2;
/// Slices share out less well among more threads than this.
constexpr size_t kMostSliceThreads = 8;

/// How many of the chain's pictures the slot remembers.
ptrdiff_t CountKnown(const DecoderPool::Slot& slot, std::span<const int64_t> chain)
{
    return std::ranges::count_if(
        chain, [&](int64_t storageIndex) { return slot.lastPictures.contains(storageIndex); });
}

size_t CountProcessors()
{
    return size_t(std::max(vodurav::threads::GetCPUBoundExecutor()->GetParallelism(), 1));
}

} // namespace

DecoderPool::Lease::~Lease()
{
    if (mPool) {
        mPool->Return(*mSlot);
    }
}

DecoderPool::DecoderPool(uint32_t poolId, size_t mostDecoders, int sliceThreads)
    : mPoolId(poolId), mMostDecoders(std::max<size_t>(mostDecoders, 1)),
      mSliceThreads(std::max(sliceThreads, 1))
{}

DecoderPool::DecoderPool(uint32_t poolId)
    : DecoderPool(poolId, std::min((CountProcessors() + 2) / 3, kMostDecoders),
                  int(std::min((CountProcessors() + kShares - 1) / kShares, kMostSliceThreads)))
{}

DecoderPool::Lease DecoderPool::Take(std::span<const int64_t> chain, ChromaFormat chromaFormat,
                                     bool isAwaited)
{
    const int64_t gopStart = chain.empty() ? -1 : chain.front();
    std::unique_lock lock(mMutex);
    const Waiter self{gopStart, chain.empty() ? -1 : chain.back(), ++mTickets, isAwaited, chain};
    // Whoever joins may change who goes first: a synchronous read puts its GOP ahead of the
    // others, and waits itself for an earlier chain of that GOP, which may have looked already and
    // found itself behind another GOP, that is now behind this one. Unwoken, they would both wait
    // beside an idle decoder for ever.
    const auto joinLine = [&] {
        mWaiters.push_back(self);
        mSlotReturned.notify_all();
    };
    joinLine();
    const auto leaveLine = [&] {
        std::erase_if(mWaiters, [&](const Waiter& waiter) { return waiter.ticket == self.ticket; });
        mSlotReturned.notify_all();
    };
    // Once a decoder could not be made, those that there are serve the chain: an idle one would
    // otherwise stand by while the chain fails for want of memory.
    bool mayMake = true;
    for (;;) {
        if (!mayMake && mSlots.empty()) {
            leaveLine();
            return {};
        }
        Slot* bestIdle = nullptr;
        ptrdiff_t idleKnown = 0;
        bool isGopBusy = false;
        for (const std::unique_ptr<Slot>& slot : mSlots) {
            // The pictures of a busy one are its holder's.
            if (slot->isBusy) {
                isGopBusy |= slot->gopStart == gopStart;
                continue;
            }
            const ptrdiff_t known = CountKnown(*slot, chain);
            // Among those that know nothing of the chain, the one that has waited longest, and
            // not one whose anchors a chain of another GOP that may go now would decode again.
            if (known == 0 && IsClaimedByAnother(*slot, self)) {
                continue;
            }
            if (!bestIdle || known > idleKnown ||
                (known == idleKnown && slot->lastUse < bestIdle->lastUse)) {
                bestIdle = slot.get();
                idleKnown = known;
            }
        }
        isGopBusy |= !IsNextOfItsGop(self);
        // Nor ahead of another GOP's turn.
        const bool mayGo = !isGopBusy && !IsBehindAnother(self, idleKnown > 0);
        const bool isFull = !mayMake || mSlots.size() == mMostDecoders;
        if (mayGo && bestIdle && (idleKnown > 0 || isFull)) {
            leaveLine();
            bestIdle->isBusy = true;
            bestIdle->gopStart = gopStart;
            bestIdle->lastUse = ++mUses;
            return Lease(*this, *bestIdle);
        }
        if (mayGo && !isFull) {
            leaveLine();
            if (Lease made = Make(gopStart, chromaFormat, lock)) {
                return made;
            }
            // Back in its place.
            joinLine();
            mayMake = false;
            continue;
        }
        mSlotReturned.wait(lock);
    }
}

DecoderPool::Lease DecoderPool::Make(int64_t gopStart, ChromaFormat chromaFormat,
                                     std::unique_lock<std::mutex>& lock)
{
    Slot& slot = *mSlots.emplace_back(std::make_unique<Slot>());
    slot.isBusy = true;
    slot.gopStart = gopStart;
    slot.lastUse = ++mUses;
    lock.unlock();
    slot.decoder = MainConceptDecoder::Create(int(mPoolId), chromaFormat, mSliceThreads);
    lock.lock();
    if (!slot.decoder) {
        std::erase_if(mSlots,
                      [&](const std::unique_ptr<Slot>& each) { return each.get() == &slot; });
        mSlotReturned.notify_all();
        return {};
    }
    return Lease(*this, slot);
}

bool DecoderPool::IsBehindAnother(const Waiter& waiter, bool onlyAwaited) const
{
    // A GOP's place is that of the first of its waiting chains: a synchronous read, which the host
    // is waiting for, ahead of the others, and each in the order that they came. The last to come
    // could otherwise take each decoder given back while the first went on waiting, and a GOP
    // asked for later decoded ahead of those that the host wants first: GOPs of three frames,
    // three decoders and a read-ahead of 30 frames peaked 60 MiB higher. A chain whose anchors an
    // idle decoder remembers may go beside those that read ahead before it, and they leave that
    // decoder to it (IsClaimedByAnother): a GOP asked for earlier took it and made it forget them,
    // and shuffled play decoded them again (150 frames shuffled, twelve rounds: 0.69 of the same
    // frames in order, against 0.66 when they only raced for it).
    const auto placeOf = [](const Waiter& each) { return std::pair{!each.isAwaited, each.ticket}; };
    std::pair<bool, uint64_t> place = placeOf(waiter);
    for (const Waiter& other : mWaiters) {
        if (other.gopStart == waiter.gopStart) {
            place = std::min(place, placeOf(other));
        }
    }
    return std::ranges::any_of(mWaiters, [&](const Waiter& other) {
        return placeOf(other) < place && other.gopStart != waiter.gopStart &&
               (other.isAwaited || !onlyAwaited) &&
               std::ranges::none_of(mSlots, [&](const std::unique_ptr<Slot>& slot) {
                   return slot->isBusy && slot->gopStart == other.gopStart;
               });
    });
}

bool DecoderPool::IsClaimedByAnother(const Slot& slot, const Waiter& waiter) const
{
    return std::ranges::any_of(mWaiters, [&](const Waiter& other) {
        return other.gopStart != waiter.gopStart && CountKnown(slot, other.chain) > 0 &&
               IsNextOfItsGop(other) && !IsBehindAnother(other, true) &&
               std::ranges::none_of(mSlots, [&](const std::unique_ptr<Slot>& each) {
                   return each->isBusy && each->gopStart == other.gopStart;
               });
    });
}

bool DecoderPool::IsNextOfItsGop(const Waiter& waiter) const
{
    return std::ranges::none_of(mWaiters, [&](const Waiter& other) {
        return other.gopStart == waiter.gopStart &&
               std::tie(other.lastFrame, other.ticket) < std::tie(waiter.lastFrame, waiter.ticket);
    });
}

void DecoderPool::Return(Slot& slot)
{
    std::vector<TV::VideoFrameRef> released;
    {
        const std::lock_guard lock(mMutex);
        slot.isBusy = false;
        slot.mayHoldPictures = true;
        for (const std::unique_ptr<Slot>& other : mSlots) {
            if (other.get() == &slot || other->isBusy) {
                continue;
            }
            for (auto& [storageIndex, picture] : other->lastPictures) {
                if (picture) {
                    released.push_back(std::move(picture));
                }
            }
            // Nor their anchors: a chain that comes back to one decodes them again, which costs
            // shuffled play little, and the decoders' share of memory is then only theirs at
            // work and this one's.
            if (other->decoder && std::exchange(other->mayHoldPictures, false)) {
                other->decoder->ReleasePictures();
            }
            other->lastPictures.clear();
            other->anchors = 0;
        }
    }
    mSlotReturned.notify_all();
}
