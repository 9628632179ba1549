// Long-GOP play with more of the track's pictures waiting for the host than play needs, as when a
// host asks ahead again and again and collects nothing: decodes that run ahead of the host wait
// before their pictures, and nothing that the host waits for may wait with them.
#include "tests/Src/mpeg/LongGopTest.h"

#include <string>

namespace Testing {
namespace {

/// Asks for the frames a few at a time, each few once the decodes of those before have ended, and
/// collects none: the frames that wait in the cache come to many times what the host asks for at
/// once.
void AskWithoutCollecting(const Solvane::AsyncImporter& importer, const FrameFormat& format,
                          const std::vector<int32_t>& frames)
{
    constexpr size_t kAtOnce = 6;
    for (size_t first = 0; first < frames.size(); first += kAtOnce) {
        for (size_t at = first; at < std::min(frames.size(), first + kAtOnce); ++at)
            ASSERT_EQ(importer.InitiateRead(frames[at], format), ImportResult::Ok) << frames[at];
        vodurav::threads::WaitUntilExecutorsAreIdle();
    }
}

TEST_F(LongGopTest, FramesAskedAndLeftInTheCacheHoldUpOnlyTheDecodesThatRunAhead)
{
    constexpr int32_t kFrames = 130;
    Encode(kOpenGops + kKeyFrames, {.width = 1280, .height = 720, .frames = kFrames});
    DecodeReference();
    const Solvane::Movie movie(*mPlugin, mPath);
    const FrameFormat format = movie.ChooseFrameFormat();
    std::vector<int32_t> forward(kFrames);
    std::iota(forward.begin(), forward.end(), 0);
    std::vector<int32_t> shuffled = forward;
    std::ranges::shuffle(shuffled, std::mt19937(11));
    Trace("MPEGDecodeRequest", 7);
    size_t waits = 0;
    for (const auto& order : {forward, shuffled}) {
        Solvane::FrameCache::Instance().Clear();
        const Solvane::AsyncImporter importer(movie);
        const std::vector<int32_t> asked(order.begin(), order.begin() + 70);
        const std::vector<int32_t> rest(order.begin() + 70, order.end());
        AskWithoutCollecting(importer, format, asked);
        waits += TakeTraces("Waiting for room before storage frame ").size();
        // The host waits for every decode of a synchronous read, however much is in the cache.
        Solvane::FrameStream stream(movie, Solvane::FramePick(rest), format, {true});
        while (const auto frame = stream.Next())
            ASSERT_TRUE(IsPicture(frame->number, frame->picture)) << frame->number;
        vodurav::threads::WaitUntilExecutorsAreIdle();
        EXPECT_EQ(TakeTraces("Waiting for room before storage frame "), std::vector<std::string>{})
            << "in the order that begins " << order[0];
        // Then the host plays those it asked for, and waits for each in turn: those that are not
        // there yet come, as every decode goes on when the host waits for it.
        for (const int32_t frame : asked) {
            const TV::VideoFrameRef picture =
                importer.WaitForFrame(frame, format, std::chrono::seconds(20));
            ASSERT_TRUE(picture) << frame << " in the order that begins " << order[0];
            ASSERT_TRUE(IsPicture(frame, picture)) << frame;
        }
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
    // More of the track's pictures wait in the cache than play needs.
    Solvane::FrameCache& cache = Solvane::FrameCache::Instance();
    cache.Clear();
    const Solvane::AsyncImporter importer(movie);
    AskWithoutCollecting(importer, format, played);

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
