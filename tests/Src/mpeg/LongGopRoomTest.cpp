// Long-GOP play beyond the memory that it had in use as it started: decodes that run ahead of the
// host wait before their pictures, and nothing that the host waits for may wait with them.
#include "platform/core/RecycledMemory.h"
#include "tests/Src/mpeg/LongGopTest.h"

namespace Testing {
namespace {

using vodurav::utility::RecycledMemory;

TEST_F(LongGopTest, FramesComeRightWhilePlayHasMoreMemoryInUseThanAtItsStart)
{
    constexpr int32_t kFrames = 130;
    Encode(kOpenGops + kKeyFrames, {.width = 1280, .height = 720, .frames = kFrames});
    DecodeReference();
    const Solvane::Movie movie(*mPlugin, mPath);
    const FrameFormat format = movie.ChooseFrameFormat();
    std::vector<int32_t> forward(kFrames);
    std::iota(forward.begin(), forward.end(), 0);
    const auto play = [&](const std::vector<int32_t>& order, bool synchronous) {
        Solvane::FrameCache::Instance().Clear();
        Solvane::FrameStream stream(movie, Solvane::FramePick(order), format,
                                    {synchronous, std::chrono::seconds(20)});
        while (const auto frame = stream.Next())
            ASSERT_TRUE(IsPicture(frame->number, frame->picture))
                << frame->number << " in the order that begins " << order[0];
        EXPECT_EQ(stream.GetMissedCount(), 0);
    };
    // The first pictures that its decodes make ahead of the host measure the top: the host waits
    // for many of them, on a busy machine most.
    for (int round = 0; round < 3; ++round)
        play(forward, false);
    // Then more is in use than was ever before (blocks that nobody writes cost no memory), and more
    // again for each play, as a decode held up while the host waits raises the top.
    std::vector<std::shared_ptr<RecycledMemory>> held;
    const auto holdBeyondTop = [&] {
        for (size_t more = RecycledMemory::GetLargeBytesTop() -
                           RecycledMemory::GetLargeBytesInUse() + (size_t(64) << 20);
             more > 0;) {
            const size_t size = std::min(more, size_t(1) << 30);
            held.push_back(RecycledMemory::Create(size));
            ASSERT_EQ(held.back()->GetSize(), size);
            more -= size;
        }
    };
    Trace("MPEGDecodeRequest", 7);
    std::vector<int32_t> shuffled = forward;
    std::ranges::shuffle(shuffled, std::mt19937(11));
    for (const auto& order : {forward, {forward.rbegin(), forward.rend()}, shuffled})
        for (const bool synchronous : {false, true}) {
            holdBeyondTop();
            play(order, synchronous);
        }
    EXPECT_FALSE(TakeTraces("Waiting for room before storage frame ").empty());
}

} // namespace
} // namespace Testing
