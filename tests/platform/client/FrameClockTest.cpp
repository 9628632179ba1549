// Frames at a rate over pictures of uneven durations, as the server and its trims count them,
// against frames worked out by hand.
#include "platform/client/server/FrameClock.h"
#include "platform/client/server/TrimPlan.h"

#include <array>
#include <chrono>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

namespace LobrinServer {
namespace {

// 30 frames a second in a time base of quarter frames.
constexpr TimeBase kQuarters{1, 120};
constexpr FrameRate kThirty{30, 1};
/// The rates that cameras and phones record, as numerator and denominator.
constexpr std::array<std::pair<int64_t, int64_t>, 8> kCameraRates{
    {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001}, {60, 1}}};

PacketTimes Picture(int64_t pts, int64_t duration)
{
    return {.pts = pts, .dts = pts, .duration = duration, .isKey = true};
}

/// Pictures that begin at `starts` and each last to the next one's start: the last start is where
/// the track ends.
std::vector<PacketTimes> PicturesUntil(const std::vector<int64_t>& starts)
{
    std::vector<PacketTimes> packets;
    for (size_t picture = 0; picture + 1 < starts.size(); ++picture)
        packets.push_back(Picture(starts[picture], starts[picture + 1] - starts[picture]));
    return packets;
}

TEST(FrameClock, AFrameShowsThePictureThatBeganAtOrBeforeItsTime)
{
    // Pictures begin at 0, 1, 2.5 and 3.25 frames; the last lasts to 4.25.
    const ShownFrames frames({0, 4, 10, 13}, 17, {kQuarters, kThirty});
    ASSERT_EQ(frames.GetCount(), 4);
    const size_t expected[] = {0, 1, 1, 2};
    for (int32_t frame = 0; frame < 4; ++frame)
        EXPECT_EQ(frames.GetPicture(frame), expected[frame]) << frame;
    // A last picture that begins in a frame is that frame, however short; times that fall back
    // count the pictures.
    EXPECT_EQ(ShownFrames({0, 4, 13}, 14, {kQuarters, kThirty}).GetCount(), 4);
    EXPECT_EQ(ShownFrames({0, 4, 2}, 14, {kQuarters, kThirty}).GetCount(), 3);
    // Of two pictures at one time the later is shown there and the earlier in no frame; the
    // frames are those of 3.5 frames' time, rounded.
    const ShownFrames shared({0, 4, 4}, 14, {kQuarters, kThirty});
    ASSERT_EQ(shared.GetCount(), 4);
    const size_t sharedExpected[] = {0, 2, 2, 2};
    for (int32_t frame = 0; frame < 4; ++frame)
        EXPECT_EQ(shared.GetPicture(frame), sharedExpected[frame]) << frame;
    EXPECT_EQ(ShownFrames({0, 4}, 8, {kQuarters, {30, 0}}).GetCount(), 2);
}

TEST(FrameClock, APictureHeldForLongIsCopiedTwiceAtOnce)
{
    // One picture for a billion frames, then another.
    constexpr int64_t kHeld = 1'000'000'000;
    const std::vector<PacketTimes> packets = {Picture(0, kHeld), Picture(kHeld, 1)};
    const TimeBase perFrame{1, 30};
    const auto began = std::chrono::steady_clock::now();
    const std::optional<TimeSpan> span =
        FindTimedSpan(packets, perFrame, kThirty, 5, uint32_t(kHeld - 5 + 1));
    ASSERT_TRUE(span);
    const FrameSamples samples =
        SpreadOverFrames(packets, perFrame, kThirty, 5, uint32_t(kHeld - 5 + 1), *span);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1));
    // The first picture's last frame comes second, so that its duration gives the rate; the
    // second picture lasts one frame.
    EXPECT_EQ(samples.packets, (std::vector<size_t>{0, 0, 1}));
    EXPECT_EQ(samples.starts, (std::vector<int64_t>{5, kHeld - 1, kHeld}));
    // Within a few copies a picture is copied for each of its frames.
    const std::vector<PacketTimes> brief = {Picture(0, 3), Picture(3, 1)};
    const std::optional<TimeSpan> briefSpan = FindTimedSpan(brief, perFrame, kThirty, 1, 3);
    ASSERT_TRUE(briefSpan);
    EXPECT_EQ(SpreadOverFrames(brief, perFrame, kThirty, 1, 3, *briefSpan).packets,
              (std::vector<size_t>{0, 0, 1}));
}

/// How a writer's clock puts pictures about their frames' times.
enum class Clock
{
    /// Up to a given number of units either way.
    Jitter,
    /// Within a few units, but one picture in 37 a third of a frame late and one in 41 a third
    /// early.
    Outliers,
    /// The sum of three offsets of up to a given number of units (bell-shaped).
    Bell
};

// 24000/1001 frames a second at 90000, whose pictures a writer puts at the nearest unit, or
// within a tenth of a frame of their times as a clock that jitters does, or with a few a third of
// a frame off, or jittered bell-shaped by up to 0.4 of a frame: each frame is its own picture,
// and a range of frames spans exactly its pictures, none of the picture before, so that a trim
// holds those pictures and a copy of pictures that stand alone keeps their times.
// So too after a first picture that a muxer lengthened by `lead` units, moving it to the track's
// start: by 1920 (0.51 of a frame), as AAC's priming at 48 kHz asks, or by 1.28 frames.
void ExpectEachFrameItsOwnPicture(int64_t jitter, Clock clock = Clock::Jitter, int64_t lead = 0);

TEST(FrameClock, APictureThatTheNextReplacesWithinItsFrameIsShownByNone)
{
    // 60 a second at 90000: the second picture is held for two frames, and the third is
    // replaced a unit later by the fourth, as a screen recorder writes two pictures that fall
    // into one frame.
    constexpr TimeBase k90000{1, 90000};
    constexpr FrameRate kSixty{60, 1};
    std::vector<PacketTimes> packets;
    for (const int64_t pts : {0, 1500, 4500, 4501, 6000}) {
        packets.push_back(Picture(pts, 1500));
        packets.back().isKey = packets.size() == 1;
    }
    packets[1].duration = 3000;
    packets[2].duration = 1;
    packets[3].duration = 1499;
    // Frames 1 and 2 end where the replaced picture begins, which their copy's edit then hides.
    const std::optional<TimeSpan> span = FindTimedSpan(packets, k90000, kSixty, 1, 2);
    ASSERT_TRUE(span);
    EXPECT_EQ(span->start, 1500);
    EXPECT_EQ(span->end, 4500);
    // Re-timed onto frames of 10 units from frame 1 on, the replaced picture lies a unit before
    // the one that replaces it, and no two share a frame.
    const StreamPlan plan{.firstPacket = 0, .endPacket = packets.size()};
    const std::optional<RetimedPackets> retimed =
        RetimeOntoFrames(packets, k90000, kSixty, 1, 3, 7500, plan, 10);
    ASSERT_TRUE(retimed);
    EXPECT_EQ(retimed->pts, (std::vector<int64_t>{-10, 0, 19, 20, 30}));
    EXPECT_EQ(retimed->durations[2], 1);
    // A frame of one unit leaves it no time of its own: a unit earlier, it would be frame 2's.
    EXPECT_FALSE(RetimeOntoFrames(packets, k90000, kSixty, 1, 3, 7500, plan, 1));
}

TEST(FrameClock, TwoPicturesInAFrameBeforeAnEmptyOneAreEachShown)
{
    // 24 a second at 600, frames of 25 units: where two pictures begin within one frame's reach
    // (its time and a unit on) and none in the next, the first takes the frame and the second
    // the next, as three do the frames after; where the next frame has a picture of its own, or
    // the track ends, the first is replaced within its frame and shown by none.
    constexpr TimeBase k600{1, 600};
    constexpr FrameRate k24{24, 1};
    const struct
    {
        std::vector<int64_t> starts;
        int64_t end;
        std::vector<size_t> pictures;
    } cases[] = {
        {{0, 25, 50, 75, 76, 125, 150}, 175, {0, 1, 2, 3, 4, 5, 6}},
        {{0, 25, 50, 74, 75, 125}, 150, {0, 1, 2, 3, 4, 5}},
        {{0, 1, 50, 75}, 100, {0, 1, 2, 3}},
        {{0, 25, 50, 75, 77, 125}, 150, {0, 1, 2, 3, 4, 5}},
        {{0, 25, 50, 51, 75}, 100, {0, 1, 3, 4}},
        {{0, 25, 50, 51}, 75, {0, 1, 3}},
        // Three crowded, across two frames' reach or in one, before as many frames as they are,
        // or too few for the first.
        {{0, 25, 50, 75, 76, 77, 150}, 175, {0, 1, 2, 3, 4, 5, 6}},
        {{0, 25, 50, 74, 75, 76, 150}, 175, {0, 1, 2, 3, 4, 5, 6}},
        {{0, 25, 50, 74, 75, 76, 125}, 150, {0, 1, 2, 4, 5, 6}},
        // After a first picture held over three frames, as a delay by a frame or more leaves it.
        {{0, 75, 100, 125, 150, 175, 200, 201, 250}, 275, {0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& [starts, end, pictures] : cases) {
        SCOPED_TRACE(testing::Message() << "pictures at " << testing::PrintToString(starts));
        const ShownFrames frames(starts, end, {k600, k24});
        ASSERT_EQ(frames.GetCount(), int32_t(pictures.size()));
        for (int32_t frame = 0; frame < frames.GetCount(); ++frame)
            EXPECT_EQ(frames.GetPicture(frame), pictures[size_t(frame)]) << frame;
    }
    // So too at other rates and time scales, before a longer track: the two in frame 0's reach are
    // not a first picture cut to a unit before the second held, for the third begins on its frame's
    // time, not part of a frame before it.
    for (const auto& [rate, timeScale] : {std::pair{FrameRate{50, 1}, int64_t{600}},
                                          {FrameRate{60000, 1001}, 600},
                                          {FrameRate{60, 1}, 600},
                                          {FrameRate{25, 1}, 1000},
                                          {FrameRate{24, 1}, 600}}) {
        std::vector<int64_t> starts{0, 1};
        for (int64_t frame = 2; frame < 40; ++frame)
            starts.push_back(frame * timeScale * rate.sampleDuration / rate.timeScale);
        SCOPED_TRACE(testing::Message() << "crowded at " << rate.timeScale << "/"
                                        << rate.sampleDuration << " at " << timeScale);
        const ShownFrames frames(starts, 40 * timeScale * rate.sampleDuration / rate.timeScale,
                                 {{1, timeScale}, rate});
        ASSERT_EQ(frames.GetCount(), 40);
        for (int32_t frame = 0; frame < frames.GetCount(); ++frame)
            EXPECT_EQ(frames.GetPicture(frame), size_t(frame)) << frame;
    }
    // So too where every picture jitters by up to two units, at 90000 and 24000, the 15th two
    // units after the 14th (and the 16th after it): each picture is a frame of its own.
    for (const auto& [base, perFrame, crowd] : {std::tuple{TimeBase{1, 90000}, 3750, 1},
                                                {TimeBase{1, 90000}, 3750, 2},
                                                {TimeBase{1, 24000}, 1000, 1}}) {
        std::vector<int64_t> starts;
        for (int64_t picture = 0; picture < 36; ++picture)
            starts.push_back(picture * perFrame + (picture == 0 ? 0 : picture * 7 % 5 - 2));
        for (int moved = 1; moved <= crowd; ++moved)
            starts[size_t(13 + moved)] = starts[size_t(12 + moved)] + 2;
        SCOPED_TRACE(testing::Message()
                     << "jittering at " << base.denominator << ", " << crowd << " crowded");
        const ShownFrames frames(starts, 36 * perFrame, {base, k24});
        ASSERT_EQ(frames.GetCount(), 36);
        for (int32_t frame = 0; frame < frames.GetCount(); ++frame)
            EXPECT_EQ(frames.GetPicture(frame), size_t(frame)) << frame;
    }
}

TEST(FrameClock, ARunOfPicturesAUnitOrTwoApartFillsTheEmptyFramesAfterItOneEach)
{
    // Pictures at their frames' times, rounded to the time scale, but for a run of `crowd` after
    // picture `at`, each a unit or two after the one before, as an editor or a compositor that
    // catches up leaves them, before as many empty frames: one picture a frame, in the order shown,
    // as ffmpeg's decode of every picture gives them. The run may span the reach of a frame or
    // several, its last picture alone in the next frame's reach, near the start, midway or just
    // before the end, and be longer than a frame's look around it: up to 120 pictures, four
    // seconds at 30.
    const struct
    {
        FrameRate rate;
        int64_t timeScale;
    } rates[] = {{{30, 1}, 600},         {{30000, 1001}, 600},   {{24, 1}, 600},
                 {{25, 1}, 1000},        {{30000, 1001}, 1000},  {{25, 1}, 2997},
                 {{24000, 1001}, 24000}, {{30000, 1001}, 30000}, {{60000, 1001}, 90000},
                 {{24000, 1001}, 90000}};
    std::vector<int64_t> crowds;
    for (int64_t crowd = 1; crowd <= 30; ++crowd)
        crowds.push_back(crowd);
    crowds.insert(crowds.end(), {45, 64, 100, 119});
    constexpr int64_t kPictures = 200;
    for (const auto& [rate, timeScale] : rates) {
        for (const int64_t units : {1, 2}) {
            for (const int64_t crowd : crowds) {
                for (const int64_t at : {int64_t{1}, int64_t{40}, kPictures - 1 - crowd}) {
                    std::vector<int64_t> starts;
                    for (int64_t picture = 0; picture < kPictures; ++picture)
                        starts.push_back(
                            (2 * picture * rate.sampleDuration * timeScale + rate.timeScale) /
                            (2 * int64_t{rate.timeScale}));
                    for (int64_t moved = at + 1; moved <= at + crowd; ++moved)
                        starts[size_t(moved)] = starts[size_t(moved) - 1] + units;
                    const int64_t end =
                        (2 * kPictures * rate.sampleDuration * timeScale + rate.timeScale) /
                        (2 * int64_t{rate.timeScale});
                    SCOPED_TRACE(testing::Message()
                                 << rate.timeScale << "/" << rate.sampleDuration << " at "
                                 << timeScale << ": " << crowd << " moved after " << at << ", "
                                 << units << " units apart");
                    const ShownFrames frames(starts, end, {{1, timeScale}, rate});
                    ASSERT_EQ(frames.GetCount(), int32_t(kPictures));
                    for (int32_t frame = 0; frame < frames.GetCount(); ++frame)
                        ASSERT_EQ(frames.GetPicture(frame), size_t(frame)) << "frame " << frame;
                }
            }
        }
    }
    // A longer run is held, as a frame's look-up reaches no further: each frame shows the last
    // picture begun by its time or a unit after it (30 a second at 600, 150 a unit apart).
    std::vector<int64_t> starts;
    for (int64_t picture = 0; picture < 300; ++picture)
        starts.push_back(picture <= 20 || picture > 170 ? 20 * picture : starts.back() + 1);
    const ShownFrames held(starts, 6000, {{1, 600}, {30, 1}});
    ASSERT_EQ(held.GetCount(), 300);
    for (int32_t frame = 0; frame < held.GetCount(); ++frame)
        EXPECT_EQ(held.GetPicture(frame),
                  size_t(std::ranges::upper_bound(starts, 20 * frame + 1) - starts.begin()) - 1)
            << "frame " << frame;
}

TEST(FrameClock, ACopyOfCrowdedFramesHoldsThePicturesThatTheyShowAtTheirFrames)
{
    // Long-GOP pictures without reordering (a key frame every 12) at their frames' times, but for
    // a run of `crowd` after picture `at`, each `units` after the one before, before as many empty
    // frames: frame n is picture n. A copy of any range, from before the run, within it or ending
    // in it, holds each of the range's pictures, re-timed onto its frame, and the anchors back to
    // a key frame before them, which its edit hides.
    const struct
    {
        FrameRate rate;
        int64_t timeScale;
        int64_t units;
        int64_t crowd;
        int64_t at;
    } cases[] = {
        {{30, 1}, 600, 1, 5, 20},         {{30, 1}, 600, 2, 11, 40},
        {{30000, 1001}, 1000, 1, 9, 1},   {{60000, 1001}, 600, 2, 12, 30},
        {{25, 1}, 2997, 1, 24, 20},       {{24000, 1001}, 24000, 1, 5, 20},
        {{30000, 1001}, 30000, 1, 6, 1},  {{24000, 1001}, 90000, 1, 29, 1},
        {{60000, 1001}, 90000, 1, 9, 50}, {{25, 1}, 600, 2, 30, 55},
        {{24, 1}, 90000, 1, 8, 48},       {{30, 1}, 1000, 1, 19, 40},
    };
    constexpr int64_t kPictures = 90;
    constexpr int64_t kGroup = 12;
    constexpr int64_t kFrameUnits = 100;
    for (const auto& [rate, timeScale, units, crowd, at] : cases) {
        const auto frameTime = [&](int64_t frame) {
            return (2 * frame * rate.sampleDuration * timeScale + rate.timeScale) /
                   (2 * int64_t{rate.timeScale});
        };
        std::vector<PacketTimes> packets;
        for (int64_t picture = 0; picture < kPictures; ++picture) {
            const int64_t pts = picture > at && picture <= at + crowd ? packets.back().pts + units
                                                                      : frameTime(picture);
            if (!packets.empty())
                packets.back().duration = pts - packets.back().pts;
            packets.push_back(Picture(pts, 0));
            packets.back().isKey = picture % kGroup == 0;
        }
        const int64_t end = frameTime(kPictures);
        packets.back().duration = end - packets.back().pts;
        const TimeBase base{1, timeScale};
        const std::pair<int64_t, int64_t> ranges[] = {{std::max<int64_t>(at - 1, 0), crowd + 3},
                                                      {at + 2, 3},
                                                      {std::max<int64_t>(at - 2, 0), 4},
                                                      {at + crowd - 1, 3},
                                                      {at + 1, 1}};
        for (const auto& [start, count] : ranges) {
            SCOPED_TRACE(testing::Message()
                         << rate.timeScale << "/" << rate.sampleDuration << " at " << timeScale
                         << ", " << crowd << " crowded after " << at << " " << units
                         << " units apart: " << count << " frames from " << start);
            const std::optional<TimeSpan> span =
                FindTimedSpan(packets, base, rate, uint32_t(start), uint32_t(count));
            ASSERT_TRUE(span);
            const StreamPlan plan =
                PlanPictures(packets, CrowdedPictureSpan(packets, base, rate, uint32_t(start),
                                                         uint32_t(count), end, *span));
            ASSERT_FALSE(plan.IsEmpty());
            EXPECT_EQ(plan.firstPacket, size_t(start / kGroup * kGroup));
            const std::optional<RetimedPackets> retimed = RetimeOntoFrames(
                packets, base, rate, uint32_t(start), uint32_t(count), end, plan, kFrameUnits);
            ASSERT_TRUE(retimed);
            std::vector<int64_t> shownInRange;
            for (size_t index = plan.firstPacket; index < plan.endPacket; ++index) {
                const int64_t time = retimed->pts[index - plan.firstPacket];
                if (time >= 0 && time < count * kFrameUnits) {
                    EXPECT_EQ(time, (int64_t(index) - start) * kFrameUnits) << "picture " << index;
                    shownInRange.push_back(int64_t(index));
                }
                // Decoded in order, no later than shown, as a muxer takes them.
                EXPECT_LE(retimed->dts[index - plan.firstPacket], time);
                if (index > plan.firstPacket) {
                    EXPECT_GT(retimed->dts[index - plan.firstPacket],
                              retimed->dts[index - plan.firstPacket - 1]);
                }
            }
            std::vector<int64_t> expected(static_cast<size_t>(count));
            std::iota(expected.begin(), expected.end(), start);
            EXPECT_EQ(shownInRange, expected);
        }
    }
}

TEST(FrameClock, PicturesAFrameApartThatJitterIntoOneFrameAreNoCrowd)
{
    // H.264 with B frames at 24000/1001 in 90000, the shown times that ffprobe gives for pictures
    // 0 to 29 and (164 frames earlier) 195 to 239 of a remux by ffmpeg's setts filter: the first
    // picture held for three frames, every later one off its frame's time by up to a twelfth of
    // a frame, a frame held after picture 200, and B frames decoded after it shown 220 units
    // from the picture before them. So the jitter is not known, and a frame's reach often holds
    // two pictures and the next none: they lie about a frame apart, no crowd, and each frame is
    // the last picture begun by its time or within a quarter of a frame after it, never one that
    // the frame before it replaced.
    const std::vector<int64_t> starts{
        0,      11170,  15033,  18566,  22761,  26000,  30159,  33728,  37592,  41126,  45321,
        48963,  52313,  56288,  60151,  63684,  67769,  71118,  74983,  79140,  82710,  86574,
        90107,  93566,  97431,  101405, 105269, 108802, 112372, 116236, 123586, 127781, 131645,
        135178, 138748, 146145, 146365, 154093, 157736, 161711, 165060, 168924, 172457, 176541,
        179891, 183755, 187913, 191482, 195347, 198881, 202964, 206203, 210178, 214042, 217575,
        221770, 225009, 229167, 232626, 236490, 240465, 243704, 247861, 251321, 255295, 259160,
        262693, 266262, 270127, 274285, 277854, 281498, 285583, 288822, 292979};
    constexpr TimeBase k90000{1, 90000};
    constexpr FrameRate kFilm{24000, 1001};
    const ShownFrames frames(starts, starts.back() + 3754, {k90000, kFilm});
    ASSERT_GE(frames.GetCount(), int32_t(starts.size()));
    // A frame lasts 3753.75 units: quarter q of the frames begins 938.4375 * q units in.
    const auto lastBegunBy = [&](int64_t quarters) {
        const int64_t time = quarters * 90000 * 1001 / (4 * 24000);
        return size_t(std::ranges::upper_bound(starts, time) - starts.begin()) - 1;
    };
    for (int32_t frame = 0; frame < frames.GetCount(); ++frame) {
        const size_t early = lastBegunBy(4 * int64_t(frame));
        const size_t late = lastBegunBy(4 * int64_t(frame) + 1);
        const size_t shown = frames.GetPicture(frame);
        EXPECT_TRUE(shown == early || shown == late)
            << frame << " shows " << shown << ", not " << early << " or " << late;
    }
}

TEST(FrameClock, PicturesOfARateThatTheTimeScaleRoundsAreEachTheirOwnFrame)
{
    for (const auto& [jitter, clock] : {std::pair{int64_t{0}, Clock::Jitter},
                                        {int64_t{375}, Clock::Jitter},
                                        {int64_t{90}, Clock::Outliers},
                                        {int64_t{500}, Clock::Bell}}) {
        SCOPED_TRACE(testing::Message() << "jitter of " << jitter << ", clock " << int(clock));
        ExpectEachFrameItsOwnPicture(jitter, clock);
    }
    for (const int64_t lead : {1920, 4805}) {
        SCOPED_TRACE(testing::Message() << "first picture lengthened by " << lead);
        ExpectEachFrameItsOwnPicture(0, Clock::Jitter, lead);
    }
}

void ExpectEachFrameItsOwnPicture(int64_t jitter, Clock clock, int64_t lead)
{
    constexpr TimeBase kUnits{1, 90000};
    constexpr FrameRate kFilm{24000, 1001};
    constexpr int64_t kPictures = 2000;
    constexpr int64_t kThird = 3754 / 3;
    std::mt19937 random(11);
    std::uniform_int_distribution<int64_t> off(-jitter, jitter);
    const auto offset = [&](int64_t at) {
        if (clock == Clock::Bell)
            return off(random) + off(random) + off(random);
        if (clock == Clock::Outliers)
            return at % 37 == 5 ? kThird : at % 41 == 7 ? -kThird : off(random);
        return off(random);
    };
    std::vector<int64_t> starts;
    std::vector<PacketTimes> packets;
    for (int64_t at = 0; at <= kPictures; ++at)
        // The track ends at its last frame's end where the clock keeps time.
        starts.push_back((at * 90000 * 1001 * 2 + 24000) / (2 * 24000) +
                         (at > 0 && (at < kPictures || clock == Clock::Jitter) ? offset(at) + lead
                          : at > 0                                             ? lead
                                                                               : 0));
    for (int64_t at = 0; at < kPictures; ++at)
        packets.push_back(Picture(starts[size_t(at)], starts[size_t(at) + 1] - starts[size_t(at)]));
    const int64_t end = starts.back();
    starts.pop_back();

    const ShownFrames frames(starts, end, {kUnits, kFilm});
    ASSERT_EQ(frames.GetCount(), kPictures);
    for (int32_t frame = 0; frame < kPictures; ++frame)
        ASSERT_EQ(frames.GetPicture(frame), size_t(frame)) << frame;

    for (const auto& [start, count] : {std::pair{1u, 4u}, {10u, 5u}, {1997u, 3u}, {0u, 2000u}}) {
        SCOPED_TRACE(testing::Message() << count << " frames from " << start);
        const std::optional<TimeSpan> span = FindTimedSpan(packets, kUnits, kFilm, start, count);
        ASSERT_TRUE(span);
        EXPECT_EQ(span->start, starts[start]);
        EXPECT_EQ(span->end, start + count < kPictures ? starts[start + count] : end);
        const FrameSamples samples = SpreadOverFrames(packets, kUnits, kFilm, start, count, *span);
        ASSERT_EQ(samples.packets.size(), size_t{count});
        for (uint32_t at = 0; at < count; ++at) {
            EXPECT_EQ(samples.packets[at], size_t{start + at});
            EXPECT_EQ(samples.starts[at], starts[start + at]);
        }
    }
    EXPECT_FALSE(FindTimedSpan(packets, kUnits, kFilm, 1998, 3));
}

// 60000/1001 frames a second at 600, each picture stamped at its frame's time, rounded to the unit,
// and then moved by -4, 0, 4, -2 or 2 units in turn, as ffmpeg's setts filter stamps a clock that
// jitters by 0.4 of a frame: a picture 4.5 units late (its frame is 10.01) begins after the
// earliest that the next frame's picture may, and is still its own frame's, so that a range of
// frames spans exactly its pictures wherever it starts or ends.
TEST(FrameClock, APictureNearlyHalfAFrameLateIsItsOwnFramesInAnyRange)
{
    constexpr TimeBase kUnits{1, 600};
    constexpr FrameRate kFast{60000, 1001};
    constexpr int64_t kPictures = 400;
    std::vector<int64_t> starts;
    std::vector<PacketTimes> packets;
    for (int64_t at = 0; at <= kPictures; ++at)
        starts.push_back((at * 600 * 1001 * 2 + 60000) / (2 * 60000) +
                         (at > 0 && at < kPictures ? (at * 7 % 5 - 2) * 2 : 0));
    for (int64_t at = 0; at < kPictures; ++at)
        packets.push_back(Picture(starts[size_t(at)], starts[size_t(at) + 1] - starts[size_t(at)]));
    const int64_t end = starts.back();
    starts.pop_back();

    const ShownFrames frames(starts, end, {kUnits, kFast});
    ASSERT_EQ(frames.GetCount(), kPictures);
    for (int32_t frame = 0; frame < kPictures; ++frame)
        ASSERT_EQ(frames.GetPicture(frame), size_t(frame)) << frame;
    int wrong = 0;
    for (uint32_t start = 0; start + 3 <= kPictures; ++start) {
        const std::optional<TimeSpan> span = FindTimedSpan(packets, kUnits, kFast, start, 3);
        ASSERT_TRUE(span) << start;
        const int64_t expectedEnd = start + 3 < kPictures ? starts[start + 3] : end;
        if ((span->start != starts[start] || span->end != expectedEnd) && ++wrong <= 5)
            ADD_FAILURE() << "3 frames from " << start << " span " << span->start << " to "
                          << span->end << ", not " << starts[start] << " to " << expectedEnd;
    }
    EXPECT_EQ(wrong, 0);
}

// Pictures of a clock that jitters by 0.4 of a frame, each moved by -0.4, -0.2, 0, 0.2 or 0.4 of
// a frame in turn, as ffmpeg's setts filter stamps them, and each lasting a frame: whichever of
// them is shown first, however far off its own frame, an edit that begins there shows one frame
// for each picture, and the last lasts to its own frame's end, not into another frame.
TEST(FrameClock, JitteringPicturesFromAnyFirstOneAreAsManyFrames)
{
    constexpr int64_t kPictures = 300;
    for (const auto& [units, rate, frame] :
         {std::tuple{TimeBase{1, 30000}, FrameRate{30, 1}, 1000.0},
          {TimeBase{1, 90000}, FrameRate{24000, 1001}, 3753.75},
          {TimeBase{1, 600}, FrameRate{30000, 1001}, 20.02}})
        for (int64_t first = 0; first < 5; ++first) {
            SCOPED_TRACE(testing::Message() << rate.timeScale << "/" << rate.sampleDuration
                                            << " at " << units.denominator << ", from " << first);
            std::vector<int64_t> starts;
            for (int64_t at = first; at < first + kPictures; ++at)
                starts.push_back(int64_t(double(at) * frame + 0.5) +
                                 int64_t((at * 7 % 5 - 2) * frame / 5));
            const int64_t end = starts.back() + int64_t(frame + 0.5);
            const ShownFrames frames(starts, end, {units, rate});
            ASSERT_EQ(frames.GetCount(), kPictures);
            for (int32_t at = 0; at < kPictures; ++at)
                ASSERT_EQ(frames.GetPicture(at), size_t(at)) << at;
        }
}

// A first picture cut to a tenth to nine tenths of a frame, as a cut at the start of a recording
// leaves it, before pictures that keep the frames of the rate counted from the second, rounded to
// the time scale, or that a clock jitters by up to 0.3 of a frame about them: every later picture
// begins within the frame before its own, the last too, which lasts a frame or only a unit. Frame
// n shows picture n and the frames are as many as the pictures, at the rates that cameras record
// and the time scales that writers use, short tracks and long; where a picture is held for two or
// three frames, the second, one a third of the way in or the one before the last, it is shown in
// each and the later ones that much later.
TEST(FrameClock, AFirstPictureCutShortLeavesEachPictureItsOwnFrame)
{
    int tried = 0;
    for (const auto& [numerator, denominator] : kCameraRates)
        for (const int64_t timeScale : {600, 1000, 2997, 24000, 90000})
            for (const int64_t pictures : {30, 60, 400})
                for (int tenths = 1; tenths <= 9; ++tenths)
                    for (const auto& [jitterPercent, held, heldAt] : {std::tuple{0, 1, int64_t{1}},
                                                                      {30, 1, int64_t{1}},
                                                                      {0, 2, int64_t{1}},
                                                                      {0, 3, int64_t{1}},
                                                                      {0, 2, pictures / 3},
                                                                      {0, 3, pictures / 3},
                                                                      {0, 2, pictures - 2},
                                                                      {0, 3, pictures - 2}}) {
                        const double frame = double(timeScale) * denominator / numerator;
                        // A jitter as wide as the cut or the rest of the frame would leave a
                        // picture on the time of the frame before or its own.
                        if (jitterPercent > 0 && (tenths < 4 || tenths > 6))
                            continue;
                        // A first picture of a unit or two is one that the frame reaches a
                        // unit or two beyond its time, or that a remux crowded beside it.
                        if (jitterPercent > 0 && pictures < 60)
                            continue;
                        std::mt19937 random(unsigned(tenths * 31 + pictures));
                        const double reach = frame * jitterPercent / 100;
                        std::uniform_real_distribution<double> off(-reach, reach);
                        const auto frameOf = [&](int64_t picture) {
                            return picture > heldAt ? picture + held - 1 : picture;
                        };
                        std::vector<int64_t> starts{0};
                        for (int64_t at = 1; at < pictures; ++at)
                            starts.push_back(std::llround(
                                (double(frameOf(at)) - 1 + tenths / 10.0) * frame + off(random)));
                        for (const int64_t lasts : {int64_t{1}, int64_t(std::llround(frame))}) {
                            SCOPED_TRACE(testing::Message()
                                         << numerator << "/" << denominator << " at " << timeScale
                                         << ", " << pictures << " pictures, cut to " << tenths
                                         << " tenths, jitter " << jitterPercent << "%, picture "
                                         << heldAt << " held " << held << ", the last lasting "
                                         << lasts);
                            const ShownFrames frames(
                                starts, starts.back() + lasts,
                                {{1, timeScale}, {uint32_t(numerator), uint32_t(denominator)}});
                            ASSERT_EQ(frames.GetCount(), frameOf(pictures - 1) + 1);
                            for (int64_t picture = 0; picture < pictures; ++picture)
                                for (int64_t at = frameOf(picture);
                                     at < (picture + 1 < pictures ? frameOf(picture + 1)
                                                                  : frameOf(picture) + 1);
                                     ++at)
                                    ASSERT_EQ(frames.GetPicture(int32_t(at)), size_t(picture))
                                        << at;
                            ++tried;
                        }
                    }
    EXPECT_GT(tried, 1000);
}

// A first picture cut to a unit, as a remux that moves every later picture back to a unit after
// it leaves it, before pictures on the frames of the rate rounded to the time scale, one of them
// held or none; and two pictures a unit apart in frame 0's reach before pictures on frames' times
// rounded to the nearest unit or down, from frame 1's (the first replaced in frame 0) or frame
// 2's (the second shown in frame 1). Where a frame is a hair under a whole number of units, as
// for the 1000/1001 rates at 2997 or 1001, the crowd's later pictures begin a hair after the time
// of the frame before their own, the cut's at least half a unit after it. Frames as ffmpeg's fps
// filter shows them, round=up over the cut (each picture from the start of its frame's reach),
// round=near over the crowd.
TEST(FrameClock, ACutToAUnitIsToldFromACrowdInFrameZeroAtAnyTimeScale)
{
    int tried = 0;
    for (const auto& [numerator, denominator] :
         {std::pair{int64_t{30000}, int64_t{1001}}, {24000, 1001}, {60000, 1001}, {50, 1}, {25, 1}})
        for (const int64_t timeScale : {600, 1000, 1001, 2002, 2997, 24000, 30000, 90000})
            for (const int64_t pictures : {12, 60, 400}) {
                const auto nearest = [&](int64_t frame) {
                    return (2 * frame * timeScale * denominator + numerator) / (2 * numerator);
                };
                const auto down = [&](int64_t frame) {
                    return frame * timeScale * denominator / numerator;
                };
                const TimeBase base{1, timeScale};
                const FrameRate rate{uint32_t(numerator), uint32_t(denominator)};
                for (const int64_t held : {0, 1, 2}) {
                    const int64_t heldAt = pictures / 3;
                    const auto frameOf = [&](int64_t picture) {
                        return picture > heldAt ? picture + held : picture;
                    };
                    std::vector<int64_t> starts{0};
                    for (int64_t picture = 1; picture < pictures; ++picture)
                        starts.push_back(nearest(frameOf(picture)) - nearest(1) + 1);
                    SCOPED_TRACE(testing::Message()
                                 << numerator << "/" << denominator << " at " << timeScale << ", "
                                 << pictures << " pictures cut to a unit, held " << held);
                    const ShownFrames frames(
                        starts, nearest(frameOf(pictures - 1) + 1) - nearest(1) + 1, {base, rate});
                    ASSERT_EQ(frames.GetCount(), frameOf(pictures - 1) + 1);
                    for (int64_t picture = 0; picture < pictures; ++picture)
                        for (int64_t at = frameOf(picture);
                             at <
                             (picture + 1 < pictures ? frameOf(picture + 1) : frameOf(picture) + 1);
                             ++at)
                            ASSERT_EQ(frames.GetPicture(int32_t(at)), size_t(picture)) << at;
                    ++tried;
                }
                for (const auto& [from, isRoundedDown] :
                     {std::pair{1, false}, {1, true}, {2, false}, {2, true}}) {
                    std::vector<int64_t> starts{0, 1};
                    for (int64_t frame = from; frame < pictures; ++frame)
                        starts.push_back(isRoundedDown ? down(frame) : nearest(frame));
                    SCOPED_TRACE(testing::Message()
                                 << numerator << "/" << denominator << " at " << timeScale << ", "
                                 << pictures << " frames crowded in frame 0, the rest from frame "
                                 << from << (isRoundedDown ? " rounded down" : " rounded"));
                    const ShownFrames frames(
                        starts, isRoundedDown ? down(pictures) : nearest(pictures), {base, rate});
                    ASSERT_EQ(frames.GetCount(), pictures);
                    for (int32_t frame = 0; frame < frames.GetCount(); ++frame)
                        ASSERT_EQ(frames.GetPicture(frame), size_t(frame + (from == 1 ? 1 : 0)))
                            << frame;
                    ++tried;
                }
            }
    EXPECT_EQ(tried, 5 * 8 * 3 * 7);
}

// A first picture cut a unit short, as a remux that moves every later picture back by a unit
// leaves it, before pictures on the frames of the rate rounded to the time scale, to the nearest
// unit or down: every later picture begins a unit before its frame's time, or at it where the
// rounding took it a unit up. A trim of any range, from each early frame, the middle and the end,
// spans exactly the range's pictures, from the first one's start to the next one's, and a copy of
// pictures that stand alone holds each at its own time: a span from the frame's time would begin
// inside the range's first picture and end inside the picture after the range.
TEST(FrameClock, ASpanAfterAFirstPictureCutAUnitShortHoldsTheRangesPicturesWhole)
{
    int tried = 0;
    for (const auto& [numerator, denominator] : kCameraRates)
        for (const int64_t timeScale : {600, 1000, 2997, 90000})
            for (const int64_t pictures : {40, 400})
                for (const bool isRoundedDown : {false, true}) {
                    const auto frameTime = [&](int64_t frame) {
                        return isRoundedDown ? frame * timeScale * denominator / numerator
                                             : (2 * frame * timeScale * denominator + numerator) /
                                                   (2 * numerator);
                    };
                    std::vector<int64_t> starts{0};
                    for (int64_t picture = 1; picture <= pictures; ++picture)
                        starts.push_back(frameTime(picture) - 1);
                    const std::vector<PacketTimes> packets = PicturesUntil(starts);
                    const TimeBase base{1, timeScale};
                    const FrameRate rate{uint32_t(numerator), uint32_t(denominator)};
                    std::vector<std::pair<int64_t, int64_t>> ranges;
                    for (int64_t start = 0; start <= 12; ++start)
                        for (const int64_t count : {1, 3, 10})
                            ranges.push_back({start, count});
                    for (const int64_t count : {1, 3, 10})
                        ranges.insert(ranges.end(),
                                      {{pictures / 2, count}, {pictures - count, count}});
                    for (const auto& [start, count] : ranges) {
                        SCOPED_TRACE(testing::Message()
                                     << numerator << "/" << denominator << " at " << timeScale
                                     << ", " << pictures
                                     << (isRoundedDown ? " pictures rounded down" : " pictures")
                                     << ", " << count << " frames from " << start);
                        const std::optional<TimeSpan> span =
                            FindTimedSpan(packets, base, rate, uint32_t(start), uint32_t(count));
                        ASSERT_TRUE(span);
                        EXPECT_EQ(span->start, starts[size_t(start)]);
                        EXPECT_EQ(span->end, starts[size_t(start + count)]);
                        const FrameSamples samples = SpreadOverFrames(
                            packets, base, rate, uint32_t(start), uint32_t(count), *span);
                        ASSERT_EQ(samples.packets.size(), size_t(count));
                        for (int64_t frame = 0; frame < count; ++frame) {
                            EXPECT_EQ(samples.packets[size_t(frame)], size_t(start + frame));
                            EXPECT_EQ(samples.starts[size_t(frame)], starts[size_t(start + frame)]);
                        }
                        ++tried;
                    }
                }
    EXPECT_EQ(tried, 8 * 4 * 2 * 2 * (13 * 3 + 6));
}

// A first picture cut short by a part of a frame puts every later one that much before its
// frame's time; a muxer that ends the track a unit after its last picture begins, as ffmpeg's
// does for reordered pictures, leaves the last frame's time past the track's end. The host still
// counts a frame for each picture, the last showing the last picture: a span of the last frame,
// or of the last two, holds that picture from its start to the track's end, and one of an earlier
// frame ends where it did.
TEST(FrameClock, ALastFrameAfterTheTracksEndSpansTheLastPicture)
{
    int tried = 0;
    for (const auto& [numerator, denominator] : kCameraRates)
        for (const int64_t timeScale : {600, 1000, 2997, 24000, 90000})
            for (const int64_t pictures : {12, 40, 400})
                for (const int tenths : {1, 4, 6, 9}) {
                    const auto frameTime = [&](int64_t frame) {
                        return (2 * frame * timeScale * denominator + numerator) / (2 * numerator);
                    };
                    const int64_t cut = frameTime(1) * tenths / 10;
                    if (cut < 2)
                        continue;
                    std::vector<int64_t> starts{0};
                    for (int64_t picture = 1; picture < pictures; ++picture)
                        starts.push_back(frameTime(picture) - cut);
                    const int64_t end = starts.back() + 1;
                    starts.push_back(end);
                    const std::vector<PacketTimes> packets = PicturesUntil(starts);
                    const TimeBase base{1, timeScale};
                    const FrameRate rate{uint32_t(numerator), uint32_t(denominator)};
                    SCOPED_TRACE(testing::Message()
                                 << numerator << "/" << denominator << " at " << timeScale << ", "
                                 << pictures << " pictures cut by " << cut << " units");
                    const std::optional<TimeSpan> last =
                        FindTimedSpan(packets, base, rate, uint32_t(pictures - 1), 1);
                    ASSERT_TRUE(last);
                    EXPECT_EQ(last->start, starts[size_t(pictures) - 1]);
                    EXPECT_EQ(last->end, end);
                    const std::optional<TimeSpan> lastTwo =
                        FindTimedSpan(packets, base, rate, uint32_t(pictures - 2), 2);
                    ASSERT_TRUE(lastTwo);
                    EXPECT_EQ(lastTwo->end, end);
                    EXPECT_LT(lastTwo->start, last->start);
                    const std::optional<TimeSpan> before =
                        FindTimedSpan(packets, base, rate, uint32_t(pictures - 3), 1);
                    ASSERT_TRUE(before);
                    EXPECT_LE(before->end, lastTwo->start + frameTime(1));
                    EXPECT_FALSE(FindTimedSpan(packets, base, rate, uint32_t(pictures), 1));
                    ++tried;
                }
    EXPECT_GT(tried, 400);
}

} // namespace
} // namespace LobrinServer
