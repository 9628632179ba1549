// What the long-GOP state remembers of the frames that the host collects: only what a request that
// is still pending can ask, so that long play keeps no record per frame played.
#include "Src/mpeg/video/MPEGDecodeRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace Testing {
namespace {

constexpr uint32_t kPoolId = 0x7E58;
constexpr FrameFormat kFormat{160, 90, SvPixelFormat::YUYV_422_8u_709};

TEST(DecoderStateTest, ACollectedFrameIsRememberedOnlyWhileItIsAskedFor)
{
    const auto state = std::make_shared<DecoderState>(kPoolId);
    const auto ask = [&](int64_t frame) {
        return std::make_shared<MPEGDecodeRequest>(nullptr, state, vodurav::utility::Guid{}, frame,
                                                   kFormat, 1);
    };
    // Played on and on: each frame asked, found in the cache, and the request ended.
    for (int64_t frame = 0; frame < 5000; ++frame) {
        const auto request = ask(frame);
        state->SettleFrame(frame);
        EXPECT_TRUE(state->collectedFrames.contains(frame)) << frame;
    }
    EXPECT_TRUE(state->collectedFrames.empty());
    EXPECT_TRUE(state->pendingFrames.empty());

    // Two requests for one frame: it stays collected until the last of them ends.
    auto first = ask(7);
    const auto second = ask(7);
    state->SettleFrame(7);
    first.reset();
    EXPECT_TRUE(state->collectedFrames.contains(7));
    // Collected while nobody asks: a request made later has not seen it collected.
    state->SettleFrame(9);
    const auto later = ask(9);
    EXPECT_FALSE(state->collectedFrames.contains(9));
}

// A host that skips frames leaves a picture unasked for each: the count of those passed over must
// stay what it is, but what is remembered of them must not grow with play.
TEST(DecoderStateTest, PicturesPassedOverAreCountedAndForgottenBeyondThoseThatCanStillBeHad)
{
    constexpr uint64_t kGop = 12;
    UnaskedFrames unasked;
    std::map<int64_t, uint64_t> reference;
    const auto countReference = [&](uint64_t asks) {
        return size_t(std::ranges::count_if(reference, [&](const auto& each) {
            return asks >= kGop && each.second <= asks - kGop;
        }));
    };
    // Every second frame asked, the others brought along; some asked late, one brought twice.
    uint64_t asks = 0;
    for (int64_t frame = 0; frame < 400; frame += 2) {
        ++asks;
        unasked.Remove(frame);
        reference.erase(frame);
        unasked.Add(frame + 1, asks);
        reference.try_emplace(frame + 1, asks);
        if (frame % 10 == 0) {
            unasked.Remove(frame - 5);
            reference.erase(frame - 5);
        }
        unasked.Add(frame + 1, asks + 100);
        ASSERT_EQ(unasked.CountPassedOver(asks, kGop, SIZE_MAX), countReference(asks)) << frame;
    }
    EXPECT_EQ(unasked.GetCount(), reference.size());
    EXPECT_GT(countReference(asks), 100u);

    // No more than the tally holds pictures can still be had: the oldest beyond go, the newest
    // stay.
    EXPECT_EQ(unasked.CountPassedOver(asks, kGop, 10), 10u);
    EXPECT_EQ(unasked.CountPassedOver(asks, kGop, SIZE_MAX), 10u);
    EXPECT_EQ(unasked.GetCount(), 10 + (reference.size() - countReference(asks)));
    int64_t newest = -1;
    for (const auto& [frame, asked] : reference)
        newest = asked <= asks - kGop && (newest < 0 || asked > reference[newest]) ? frame : newest;
    ASSERT_GE(newest, 0);
    unasked.Remove(newest);
    EXPECT_EQ(unasked.CountPassedOver(asks, kGop, SIZE_MAX), 9u);
    // Before a GOP's asks, none is passed over.
    EXPECT_EQ(unasked.CountPassedOver(kGop - 1, kGop, SIZE_MAX), 0u);
}

// The count goes on from the last one: it must follow a GOP that grows, as well as pictures asked
// for or collected after they were passed over, and forget those beyond the most from the oldest.
TEST(DecoderStateTest, PicturesPassedOverAreCountedOnAsTheBoundMovesEitherWay)
{
    UnaskedFrames unasked;
    std::map<int64_t, uint64_t> reference;
    const auto countReference = [&](uint64_t asks, uint64_t gop) {
        return size_t(std::ranges::count_if(
            reference, [&](const auto& each) { return each.second + gop <= asks; }));
    };
    uint64_t asks = 0;
    for (int64_t frame = 0; frame < 600; frame += 3) {
        ++asks;
        // Two brought along with each ask, several with the same asks.
        for (const int64_t brought : {frame + 1, frame + 2}) {
            unasked.Add(brought, asks);
            reference.try_emplace(brought, asks);
        }
        // Now and then an old one asked for late, passed over or not yet.
        for (const int64_t late : {frame - 40, frame - 4}) {
            if (frame % 7 == 0) {
                unasked.Remove(late);
                reference.erase(late);
            }
        }
        // The longest chain met so far grows, shrinks back as another track's would not.
        for (const uint64_t gop :
             {uint64_t(12), uint64_t(15 + frame % 5), uint64_t(30), uint64_t(12)}) {
            ASSERT_EQ(unasked.CountPassedOver(asks, gop, SIZE_MAX), countReference(asks, gop))
                << frame << " " << gop;
        }
    }
    // The most that can still be had: the oldest go, and the rest are counted on as before.
    std::vector<std::pair<uint64_t, int64_t>> byAsks;
    for (const auto& [frame, asked] : reference) {
        byAsks.emplace_back(asked, frame);
    }
    std::ranges::stable_sort(byAsks, {}, &std::pair<uint64_t, int64_t>::first);
    const size_t passed = countReference(asks, 12);
    ASSERT_GT(passed, 100u);
    EXPECT_EQ(unasked.CountPassedOver(asks, 12, passed - 50), passed - 50);
    EXPECT_EQ(unasked.GetCount(), reference.size() - 50);
    const int64_t kept = byAsks[60].second;
    unasked.Remove(kept);
    EXPECT_EQ(unasked.CountPassedOver(asks, 12, SIZE_MAX), passed - 51);
    EXPECT_EQ(unasked.CountPassedOver(asks + 20, 12, SIZE_MAX), countReference(asks + 20, 12) - 51);
}

// A picture below the tally's smallest block never counts for it: the tally bounds nothing then.
TEST(DecoderStateTest, OnlyPicturesThatCountForTheTallyAreBoundedByIt)
{
    constexpr size_t kLarge = size_t{1920} * 1080 * 3 / 2;
    constexpr size_t kSmall = size_t{720} * 576 * 3 / 2;
    EXPECT_EQ(GetMostPassedOverAlive(10 * kLarge + 5, kLarge), 10u);
    EXPECT_EQ(GetMostPassedOverAlive(0, kLarge), 0u);
    EXPECT_EQ(GetMostPassedOverAlive(10 << 20, kSmall), SIZE_MAX);
    EXPECT_EQ(GetMostPassedOverAlive(10 << 20, 0), 0u);
}

} // namespace
} // namespace Testing
