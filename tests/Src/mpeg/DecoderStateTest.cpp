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

// A host that skips frames leaves a picture unasked for each: each counts until it is asked for or
// collected, but what is remembered of them must not grow with play.
TEST(DecoderStateTest, UnaskedPicturesAreCountedAndTheOldestForgottenBeyondThoseThatCanBeHad)
{
    UnaskedFrames unasked;
    std::map<int64_t, uint64_t> reference;
    // Every third frame asked, the two after it brought along, one of them twice; now and then an
    // old one asked for late, and one collected.
    uint64_t asks = 0;
    for (int64_t frame = 0; frame < 600; frame += 3) {
        ++asks;
        unasked.Remove(frame);
        reference.erase(frame);
        for (const int64_t brought : {frame + 1, frame + 2, frame + 1}) {
            unasked.Add(brought, asks);
            reference.try_emplace(brought, asks);
        }
        if (frame % 7 == 0) {
            for (const int64_t late : {frame - 40, frame - 5}) {
                unasked.Remove(late);
                reference.erase(late);
            }
        }
        ASSERT_EQ(unasked.Count(SIZE_MAX), reference.size()) << frame;
    }
    ASSERT_GT(reference.size(), 300u);

    // No more than the tally holds pictures can still be had: the oldest beyond go, the newest
    // stay and are counted on.
    std::vector<std::pair<uint64_t, int64_t>> byAsks;
    for (const auto& [frame, asked] : reference) {
        byAsks.emplace_back(asked, frame);
    }
    std::ranges::stable_sort(byAsks, {}, &std::pair<uint64_t, int64_t>::first);
    const size_t most = reference.size() - 50;
    EXPECT_EQ(unasked.Count(most), most);
    EXPECT_EQ(unasked.Count(SIZE_MAX), most);
    unasked.Remove(byAsks[20].second); // forgotten already
    EXPECT_EQ(unasked.Count(SIZE_MAX), most);
    unasked.Remove(byAsks[60].second);
    EXPECT_EQ(unasked.Count(SIZE_MAX), most - 1);
    unasked.Add(byAsks[20].second, asks + 1); // brought along again
    EXPECT_EQ(unasked.Count(SIZE_MAX), most);
    EXPECT_EQ(unasked.Count(0), 0u);
}

// A picture below the tally's smallest block never counts for it: the tally bounds nothing then.
TEST(DecoderStateTest, OnlyPicturesThatCountForTheTallyAreBoundedByIt)
{
    constexpr size_t kLarge = size_t{1920} * 1080 * 3 / 2;
    constexpr size_t kSmall = size_t{720} * 576 * 3 / 2;
    EXPECT_EQ(GetMostUnaskedAlive(10 * kLarge + 5, kLarge), 10u);
    EXPECT_EQ(GetMostUnaskedAlive(0, kLarge), 0u);
    EXPECT_EQ(GetMostUnaskedAlive(10 << 20, kSmall), SIZE_MAX);
    EXPECT_EQ(GetMostUnaskedAlive(10 << 20, 0), 0u);
}

} // namespace
} // namespace Testing
