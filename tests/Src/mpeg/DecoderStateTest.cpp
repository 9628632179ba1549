// What the long-GOP state remembers of the frames that the host collects: only what a request that
// is still pending can ask, so that long play keeps no record per frame played.
#include "Src/mpeg/video/MPEGDecodeRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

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

} // namespace
} // namespace Testing
