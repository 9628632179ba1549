// Long-GOP play with more of the track's pictures in use than play needs, as when the host keeps
// what it collected: decodes that run ahead of the host wait before their pictures, and nothing
// that the host waits for may wait with them.
#include "tests/Src/mpeg/LongGopTest.h"

#include <deque>
#include <string>

namespace Testing {
namespace {

TEST_F(LongGopTest, FramesComeRightWhileTheHostKeepsEveryPictureThatItCollected)
{
    constexpr int32_t kFrames = 130;
    Encode(kOpenGops + kKeyFrames, {.width = 1280, .height = 720, .frames = kFrames});
    DecodeReference();
    const Solvane::Movie movie(*mPlugin, mPath);
    const FrameFormat format = movie.ChooseFrameFormat();
    std::vector<int32_t> forward(kFrames);
    std::iota(forward.begin(), forward.end(), 0);
    // What the host collected last and keeps: far more than the read-ahead and a GOP beyond it.
    std::deque<TV::VideoFrameRef> kept;
    const auto play = [&](const std::vector<int32_t>& order, bool synchronous) {
        Solvane::FrameCache::Instance().Clear();
        Solvane::FrameStream stream(movie, Solvane::FramePick(order), format,
                                    {synchronous, std::chrono::seconds(20)});
        while (auto frame = stream.Next()) {
            ASSERT_TRUE(IsPicture(frame->number, frame->picture))
                << frame->number << " in the order that begins " << order[0];
            kept.push_back(std::move(frame->picture));
            if (kept.size() > 100)
                kept.pop_front();
        }
        EXPECT_EQ(stream.GetMissedCount(), 0);
    };
    // The first play shows the host's read-ahead and the GOPs.
    play(forward, false);
    Trace("MPEGDecodeRequest", 7);
    std::vector<int32_t> shuffled = forward;
    std::ranges::shuffle(shuffled, std::mt19937(11));
    size_t waits = 0;
    for (const auto& order : {forward, {forward.rbegin(), forward.rend()}, shuffled})
        for (const bool synchronous : {false, true}) {
            play(order, synchronous);
            vodurav::threads::WaitUntilExecutorsAreIdle();
            const auto waited = TakeTraces("Waiting for room before storage frame ");
            // The host waits for every decode of a synchronous play.
            if (synchronous) {
                EXPECT_EQ(waited, std::vector<std::string>{})
                    << "in the order that begins " << order[0];
            }
            waits += waited.size();
        }
    EXPECT_GT(waits, 0u);
}

// The host looks for a frame before its decode has made it, and then waits for the cache alone, as
// it would for any frame on its way. A decode that holds the picture back while it waits for room
// would keep the host waiting until it gave up.
TEST_F(LongGopTest, APictureLookedForBeforeItWasDecodedComesWhileItsDecodeWaitsForRoom)
{
    constexpr int32_t kFrames = 180;
    constexpr int32_t kPlayed = 120;
    // Pictures of 1 MiB and more, which count towards the track's memory.
    Encode(kOpenGops + "-vtag xd5e -pix_fmt yuv422p",
           {.width = 1024, .height = 576, .frames = kFrames});
    DecodeReference("yuyv422");
    const Solvane::Movie movie(*mPlugin, mPath);
    const FrameFormat format = movie.ChooseFrameFormat();
    std::vector<int32_t> played(kPlayed);
    std::iota(played.begin(), played.end(), 0);
    // The host keeps what it collected: more of the track's pictures than play needs.
    std::vector<TV::VideoFrameRef> kept;
    Solvane::FrameStream stream(movie, Solvane::FramePick(played), format,
                                {false, std::chrono::seconds(20)});
    while (auto each = stream.Next())
        kept.push_back(std::move(each->picture));

    // An I frame that no decode has met yet, and the frames that its GOP's decode makes after it.
    const std::vector<Packet> packets = ProbePackets(mPath, "v:0");
    const auto frameOf = [&](const Packet& packet) {
        return int32_t(packet.pts / packet.duration);
    };
    const auto key = std::ranges::find_if(packets, [&](const Packet& packet) {
        return packet.isKey && frameOf(packet) >= kPlayed + 15;
    });
    ASSERT_NE(key, packets.end());
    const auto nextKey =
        std::find_if(key + 1, packets.end(), [](const Packet& p) { return p.isKey; });
    ASSERT_NE(nextKey, packets.end());
    const int32_t frame = frameOf(*key);
    std::vector<int32_t> later;
    for (auto packet = key + 1; packet != nextKey; ++packet) {
        if (frameOf(*packet) > frame && frameOf(*packet) < frameOf(*nextKey))
            later.push_back(frameOf(*packet));
    }
    ASSERT_GE(later.size(), 5u);

    Trace("MPEGDecodeRequest", 7);
    Solvane::FrameCache& cache = Solvane::FrameCache::Instance();
    cache.Clear();
    const Solvane::AsyncImporter importer(movie);
    ASSERT_EQ(importer.InitiateRead(frame, format), ImportResult::Ok);
    const TV::VideoFrameRef picture =
        importer.WaitForFrame(frame, format, std::chrono::seconds(20));
    // Looked at without looking for them, which would let the decode go on.
    std::vector<int32_t> madeSince;
    for (const int32_t each : later) {
        if (cache.Find({Solvane::FrameCache::Key::Kind::Frame, movie.GetPoolId(), 0, each}))
            madeSince.push_back(each);
    }
    ASSERT_TRUE(picture);
    EXPECT_TRUE(IsPicture(frame, picture));
    EXPECT_EQ(madeSince, std::vector<int32_t>{}) << "they came before the frame asked for";
    EXPECT_FALSE(TakeTraces("Waiting for room before storage frame ").empty());

    // The decode then goes on, and brings the rest of its GOP right.
    vodurav::threads::WaitUntilExecutorsAreIdle();
    for (const int32_t each : later) {
        TV::VideoFrameRef brought;
        ASSERT_EQ(importer.GetFrame(each, format, brought), ImportResult::Ok) << each;
        EXPECT_TRUE(brought && IsPicture(each, brought)) << each;
    }
}

} // namespace
} // namespace Testing
