/*
 * Checks what the cache of frames and raw samples finds, drops and keeps, through the suite
 * functions and, for budgets and removals, on FrameCache::Instance() itself. The tests add
 * pictures under a pool and a number, then look them up again to see which are left. A lookup
 * counts as a use, so the order of the checks is part of a test. The one instance outlives each
 * test, so the fixture empties it and restores its budget afterwards.
 */
#include "host/suites/FrameCache.h"
#include "host/suites/HostServices.h"
#include "platform/frames/OwnedSvPix.h"

#include <gtest/gtest.h>

using namespace Solvane;
using enum SvPixelFormat;

namespace {

constexpr uint32_t kPool = 1000;
// At four bytes a pixel a frame takes 512 * 512 * 4 = 1,048,576 bytes, so the budget of 3,500,000
// used below holds three (3,145,728) but not four (4,194,304).
constexpr FrameFormat kMegabyte{512, 512, BGRA_4444_8u};

class CacheSuite : public testing::Test
{
protected:
    ~CacheSuite() override
    {
        // The fixture is destroyed after the test body has returned and its local handles are
        // gone. Once the cache is emptied too, a picture that still counts as live has a reference
        // that was not given back, so clearing has to come before the count.
        FrameCache::Instance().Clear();
        FrameCache::Instance().SetBudget(FrameCache::kDefaultBudget);
        EXPECT_EQ(QB::CountLiveSvPix(), 0u);
    }

    static QB::OwnedSvPix Create(const FrameFormat& format)
    {
        QB::OwnedSvPix pix;
        kSvPixCreatorSuite.CreateFrame(pix.Receive(), PixAccess::ReadWrite, format.pixelFormat,
                                       format.width, format.height, false, 0, 1, 1);
        return pix;
    }

    static void Add(int32_t frame, const FrameFormat& format = kMegabyte)
    {
        // The temporary handle lasts until the end of this statement, so afterwards the cache's
        // own reference is what keeps the frame alive.
        EXPECT_EQ(kSvPixCacheSuite.AddFrame(kPool, 0, Create(format).Get(), frame, nullptr, 0),
                  kSuiteOk);
    }

    /// The width of the frame that is found, or 0.
    static int32_t Find(int32_t frame, const std::vector<FrameFormat>& formats = {},
                        uint32_t pool = kPool, int32_t stream = 0)
    {
        QB::OwnedSvPix pix;
        // Zeroed, so that a miss returns a width of 0 and the result can be used as a truth value.
        // With no formats listed, a frame of any format is accepted.
        SvRect bounds{};
        if (kSvPixCacheSuite.GetFrame(pool, stream, frame, int32_t(formats.size()), formats.data(),
                                      pix.Receive(), nullptr, 0) >= 0) {
            kSvPixSuite.GetBounds(pix.Get(), &bounds);
        }
        return bounds.Width();
    }
};

} // namespace

TEST_F(CacheSuite, FindsAFrameOnlyUnderItsKeysAndInAnAcceptedFormat)
{
    Add(7, {64, 32, BGRA_4444_8u});
    Add(7, {32, 16, BGRA_4444_8u});
    Add(7, {48, 32, UYVY_422_8u_601});

    // The frames 64 and 48 wide would both suit the second entry, but the first entry has an exact
    // match and takes precedence.
    EXPECT_EQ(Find(7, {{32, 16, BGRA_4444_8u}, {0, 0, Any}}), 32);
    // No frame is 16 by 8, so the second entry decides; its size of 0 by 0 accepts any size.
    EXPECT_EQ(Find(7, {{16, 8, BGRA_4444_8u}, {0, 0, UYVY_422_8u_601}}), 48);
    EXPECT_EQ(Find(7, {{64, 32, Any}}), 64);
    // Size and pixel format must match in the same frame: 64 by 32 exists only in BGRA, and the
    // UYVY frame is 48 wide.
    EXPECT_EQ(Find(7, {{64, 32, UYVY_422_8u_601}}), 0);
    EXPECT_EQ(Find(8), 0);
    EXPECT_EQ(Find(7, {}, kPool + 1), 0);
    EXPECT_EQ(Find(7, {}, kPool, 1), 0);
    QB::OwnedSvPix raw;
    // Frames and samples have separate keys, so frame 7 is not found as sample 7.
    EXPECT_LT(kSvPixCacheSuite.GetRawBuffer(kPool, 7, raw.Receive()), 0);
}

// Over their bytes or, small, over their number: a long play would otherwise fill the cache with
// samples that nobody reads again.
TEST_F(CacheSuite, OldSamplesGoLongBeforeFramesDo)
{
    struct Case
    {
        size_t size;
        int64_t samples;
    };
    // Three samples of two fifths make 6/5 of the byte budget and two make 4/5, so just the first
    // has to go. The small samples stay far from filling a frame's worth each and exceed the
    // permitted number by one, with the same result.
    for (const Case& c : {Case{FrameCache::kRawBufferBudget * 2 / 5, 3},
                          Case{1000, int64_t{FrameCache::kRawBufferCount} + 1}}) {
        SCOPED_TRACE(c.size);
        Add(1);
        QB::OwnedSvPix raw;
        for (int64_t index = 0; index < c.samples; ++index) {
            kSvPixCreatorSuite.CreateRawBuffer(raw.Receive(), PixAccess::ReadWrite, c.size, 1);
            kSvPixCacheSuite.AddRawBuffer(kPool, raw.Get(), index);
        }
        EXPECT_EQ(kSvPixCacheSuite.GetRawBuffer(kPool, 0, raw.Receive()), kSuiteNotFound);
        EXPECT_EQ(kSvPixCacheSuite.GetRawBuffer(kPool, 1, raw.Receive()), kSuiteOk);
        EXPECT_EQ(kSvPixCacheSuite.GetRawBuffer(kPool, c.samples - 1, raw.Receive()), kSuiteOk);
        // The frame was added before all the samples, yet their limits do not push it out.
        EXPECT_NE(Find(1), 0);
        FrameCache::Instance().Clear();
    }
}

// A sample read twice is added twice, and a closed movie's samples go with its pool: neither may
// keep a share of the samples' bytes or number, or the cache would hold fewer and fewer of them.
TEST_F(CacheSuite, ASampleAddedAgainOrRemovedGivesUpItsShare)
{
    struct Case
    {
        size_t size;
        int64_t samples;
    };
    // Both cases fill the limits without passing them: two samples make 4/5 of the bytes, or the
    // number is exactly the one permitted. One share counted twice, or left behind by the removed
    // pool, would push a sample out.
    for (const Case& c : {Case{FrameCache::kRawBufferBudget * 2 / 5, 2},
                          Case{1000, int64_t{FrameCache::kRawBufferCount}}}) {
        SCOPED_TRACE(c.size);
        QB::OwnedSvPix raw;
        const auto addSample = [&](uint32_t pool, int64_t index) {
            kSvPixCreatorSuite.CreateRawBuffer(raw.Receive(), PixAccess::ReadWrite, c.size, 1);
            kSvPixCacheSuite.AddRawBuffer(pool, raw.Get(), index);
        };
        for (int repeat = 0; repeat < 3; ++repeat) {
            addSample(kPool + 1, 0);
        }
        FrameCache::Instance().RemovePool(kPool + 1);
        for (int64_t index = 0; index < c.samples; ++index) {
            for (int repeat = 0; repeat < 3; ++repeat) {
                addSample(kPool, index);
            }
        }
        for (int64_t index = 0; index < c.samples; ++index) {
            EXPECT_EQ(kSvPixCacheSuite.GetRawBuffer(kPool, index, raw.Receive()), kSuiteOk)
                << index;
        }
        FrameCache::Instance().Clear();
    }
}

// Read again, a sample costs a read; a frame costs a decode, and may be one that the host asked
// for and has still to collect.
TEST_F(CacheSuite, OverItsBudgetSamplesGoBeforeAnyFrame)
{
    // Three frames and one sample take 3,445,728 bytes and fit; the second sample makes 3,745,728.
    // Sample 0 then goes, although all three frames were used longer ago.
    FrameCache::Instance().SetBudget(3'500'000);
    for (const int32_t frame : {1, 2, 3}) {
        Add(frame);
    }
    QB::OwnedSvPix raw;
    for (int64_t index = 0; index < 2; ++index) {
        kSvPixCreatorSuite.CreateRawBuffer(raw.Receive(), PixAccess::ReadWrite, 300'000, 1);
        kSvPixCacheSuite.AddRawBuffer(kPool, raw.Get(), index);
    }
    EXPECT_EQ(kSvPixCacheSuite.GetRawBuffer(kPool, 0, raw.Receive()), kSuiteNotFound);
    EXPECT_EQ(kSvPixCacheSuite.GetRawBuffer(kPool, 1, raw.Receive()), kSuiteOk);
    EXPECT_TRUE(Find(1) && Find(2) && Find(3));
}

TEST_F(CacheSuite, DropsWhatWasUsedLongestAgoToStayInItsBudget)
{
    FrameCache::Instance().SetBudget(3'500'000);
    // Frame 3 is added three times but must count once: five shares would take 5,242,880 bytes and
    // push out frame 1.
    for (const int32_t frame : {1, 2, 3, 3, 3}) {
        Add(frame);
    }
    // This lookup makes frame 1 the latest used, which leaves frame 2 as the oldest when frame 4
    // needs room.
    EXPECT_TRUE(Find(1));
    Add(4);
    EXPECT_FALSE(Find(2));
    // The lookups run from left to right, so frame 3 is now the one used longest ago.
    EXPECT_TRUE(Find(3) && Find(4) && Find(1));

    // The reservation is taken off the budget: 3,500,000 - 1,048,576 leaves 2,451,424 bytes, room
    // for two frames.
    kMemoryManagerSuite.ReserveMemory(kPool, 1 << 20);
    EXPECT_FALSE(Find(3));
    Add(5, {2048, 2048, BGRA_4444_8u});
    EXPECT_TRUE(Find(5)) << "a frame larger than the budget must still be collectable";

    FrameCache::Instance().RemovePool(kPool);
    EXPECT_EQ(FrameCache::Instance().GetUsedBytes(), 0u);
}

// Once the newest is removed, what was used last before it is the newest, frame or sample alike.
TEST_F(CacheSuite, WhatWasUsedLastBeforeARemovedFrameStaysOverTheBudget)
{
    for (const bool isSampleNewer : {false, true}) {
        SCOPED_TRACE(isSampleNewer);
        FrameCache::Instance().SetBudget(3'500'000);
        QB::OwnedSvPix raw;
        kSvPixCreatorSuite.CreateRawBuffer(raw.Receive(), PixAccess::ReadWrite, 300'000, 1);
        if (isSampleNewer) {
            Add(2);
            kSvPixCacheSuite.AddRawBuffer(kPool, raw.Get(), 0);
        } else {
            kSvPixCacheSuite.AddRawBuffer(kPool, raw.Get(), 0);
            Add(2);
        }
        Add(1);
        FrameCache::Instance().Remove({FrameCache::Key::Kind::Frame, kPool, 0, 1});
        // Reserving 4,194,304 bytes exceeds the whole budget, so only the newest entry stays. With
        // frame 1 removed, that is whichever of frame 2 and the sample was added later, even
        // though samples otherwise go first.
        kMemoryManagerSuite.ReserveMemory(kPool, 4 << 20);
        EXPECT_EQ(Find(2) != 0, !isSampleNewer);
        EXPECT_EQ(kSvPixCacheSuite.GetRawBuffer(kPool, 0, raw.Receive()) == kSuiteOk,
                  isSampleNewer);
        // Lifts the reservation, so that the next round starts with the full budget.
        kMemoryManagerSuite.ReserveMemory(kPool, 0);
        FrameCache::Instance().Clear();
    }
}

TEST_F(CacheSuite, NamedFramesOutliveTheirPoolAndHandlesOutliveTheCache)
{
    QB::OwnedSvPix block;
    ASSERT_EQ(kSvPixCreatorSuite.CreateCustomFrame(block.Receive(), PixAccess::ReadWrite,
                                                   AudioBlock, 1, 1, 1, 1, 1000),
              kSuiteOk);
    kSvPixCacheSuite.AddNamedFrame("key", block.Get());
    // A named frame is stored under its text alone, so removing a pool leaves it in place.
    FrameCache::Instance().RemovePool(kPool);
    EXPECT_LT(kSvPixCacheSuite.GetNamedFrame("other", block.Receive()), 0);
    ASSERT_EQ(kSvPixCacheSuite.GetNamedFrame("key", block.Receive()), kSuiteOk);

    // The handle just received holds its own reference, so the block can still be read after the
    // cache has let go of it.
    FrameCache::Instance().Clear();
    size_t size = 0;
    kSvPix2Suite.GetSize(block.Get(), &size);
    EXPECT_EQ(size, 1000u);
}
