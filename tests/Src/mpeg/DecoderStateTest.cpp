// What the long-GOP state remembers of the frames that the host collects: only what a request that
// is still pending can ask, so that long play keeps no record per frame played.
#include "Src/mpeg/video/MPEGDecodeRequest.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace Testing
