// The MPEG-2 decoders of one long-GOP track. Several GOPs decode at once, each on a decoder of its
// own. The decoder given back last remembers the anchors that it decoded, so a chain waits for the
// decoder that is busy with a chain from the same I frame, and otherwise goes to the idle one that
// has most of its pictures: the requests of one GOP then cost only their missing pictures, one
// after the other, while other GOPs go on beside them. Those that wait for one GOP go on in storage
// order, as linear play decodes, so that the decoder need not go back for an anchor; GOPs go in
// the order that they came, synchronous reads, which the host is waiting for, first.
#pragma once

#include "platform/codec/mpeg/MPEG2Decoder.h"
#include "platform/framework/IVideoFrame.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <vector>

class DecoderPool
{
public:
    struct Slot
    {
        boost::shared_ptr<MPEG2Decoder> decoder;
        /// The anchors of its last decode, by storage index; the decoder has them all. They stay
        /// only with the decoder given back last, and with those at work: the next request mostly
        /// yields the same anchors, and writing them again takes about as long as decoding them.
        /// Kept in every idle decoder, they and the decoder's own pictures would hold some 30
        /// frames beside the read-ahead (120 MiB at 1080p 4:2:2).
        std::map<int64_t, TV::VideoFrameRef> lastPictures;
        /// How many lastPictures has, for those who count without the lease: its holder changes
        /// the map without the pool's lock.
        std::atomic<size_t> anchors = 0;
        /// The storage index that its last chain began with.
        int64_t gopStart = -1;
        bool isBusy = false;
        /// Since it was last given work and not let go of since. A decode that failed or was cut
        /// short leaves no anchors here but may leave pictures with the decoder.
        bool mayHoldPictures = false;
        uint64_t lastUse = 0;
    };

    /// A slot for one GOP decode, given back at the end.
    class Lease
    {
    public:
        Lease() = default;
        Lease(DecoderPool& pool, Slot& slot) : mPool(&pool), mSlot(&slot) {}
        Lease(Lease&& other) noexcept
            : mPool(std::exchange(other.mPool, nullptr)), mSlot(std::exchange(other.mSlot, nullptr))
        {}
        Lease& operator=(Lease&&) = delete;
        ~Lease();

        explicit operator bool() const { return mSlot != nullptr; }
        Slot* operator->() const { return mSlot; }

    private:
        DecoderPool* mPool = nullptr;
        Slot* mSlot = nullptr;
    };

    /// At most `mostDecoders` decoders, each with `sliceThreads`, from the process's pool of
    /// `poolId` where it has idle ones.
    DecoderPool(uint32_t poolId, size_t mostDecoders, int sliceThreads);
    /// For the processors of this machine.
    explicit DecoderPool(uint32_t poolId);

    /// For a chain of storage indexes, in the order of decoding, which begins with its I frame.
    /// Waits while another chain from that I frame decodes, while all decoders are busy, or while
    /// another GOP that has no decoder at work came before it: synchronous reads (`isAwaited`),
    /// which the host is waiting for, before all others, each in the order that they came. A chain
    /// whose anchors an idle decoder remembers waits only for the synchronous reads before it, and
    /// while it may take that decoder, the chains of other GOPs that know none of its anchors
    /// pass it over. A decoder that cannot be made leaves the chain to those that there are; empty
    /// when there are none.
    Lease Take(std::span<const int64_t> chain, ChromaFormat chromaFormat, bool isAwaited = false);

    size_t GetMostDecoders() const { return mMostDecoders; }
    /// The anchors that the decoders remember.
    size_t CountAnchors() const
    {
        const std::lock_guard lock(mMutex);
        size_t anchors = 0;
        for (const auto& slot : mSlots) {
            anchors += slot->anchors.load(std::memory_order_relaxed);
        }
        return anchors;
    }
    int GetSliceThreads() const { return mSliceThreads; }
    /// Those in Take that have no decoder yet.
    size_t CountWaiting() const
    {
        const std::lock_guard lock(mMutex);
        return mWaiters.size();
    }

private:
    struct Waiter
    {
        int64_t gopStart;
        int64_t lastFrame;
        uint64_t ticket;
        bool isAwaited;
        /// The caller's, alive while it waits.
        std::span<const int64_t> chain;
    };

    /// A new decoder for the chain, made without the lock; empty when it cannot be made.
    Lease Make(int64_t gopStart, ChromaFormat chromaFormat, std::unique_lock<std::mutex>& lock);
    void Return(Slot& slot);
    bool IsNextOfItsGop(const Waiter& waiter) const;
    /// Whether a waiting chain of another GOP needs anchors that the idle slot remembers and may
    /// take it now: the next of its GOP, behind no synchronous read, and its GOP not at work.
    bool IsClaimedByAnother(const Slot& slot, const Waiter& waiter) const;
    /// Whether another GOP that has no decoder at work waits for one ahead of this chain; with
    /// `onlyAwaited`, one that the host waits for.
    bool IsBehindAnother(const Waiter& waiter, bool onlyAwaited) const;

    const uint32_t mPoolId;
    const size_t mMostDecoders;
    const int mSliceThreads;

    mutable std::mutex mMutex;
    std::condition_variable mSlotReturned;
    /// Their addresses stay while leases hold them.
    std::vector<std::unique_ptr<Slot>> mSlots;
    uint64_t mUses = 0;
    std::vector<Waiter> mWaiters;
    uint64_t mTickets = 0;
};
