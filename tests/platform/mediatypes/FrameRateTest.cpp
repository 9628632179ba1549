/*
 * Checks how rates become ticks per frame, how a display is chosen for a rate, and how a time is
 * written as timecode. A frame rate here is a duration, so a higher rate is a smaller number, and
 * multiplying it by a frame number gives that frame's time.
 */
#include "platform/mediatypes/FrameRate.h"

#include <gtest/gtest.h>

using namespace zelmediatypes;

TEST(FrameRates, RoundedNTSCRatesBecomeTheExactOnes)
{
    EXPECT_EQ(MakeFrameRate(30000, 1001), kFrameRate_VideoNTSC);
    EXPECT_EQ(MakeFrameRate(2997, 100), kFrameRate_VideoNTSC);
    EXPECT_EQ(MakeFrameRate(5994, 100), kFrameRate_VideoNTSC_HD);
    EXPECT_EQ(MakeFrameRate(600, 20) * 30, kTicksPerSecond);
    // A rate too high for the tick still lasts one tick, while a rate of zero gives 0 below.
    EXPECT_EQ(MakeFrameRate(UINT32_MAX, 1), 1);
    EXPECT_EQ(MakeFrameRate(1, UINT32_MAX) / UINT32_MAX, kTicksPerSecond);
    EXPECT_EQ(MakeFrameRate(0, 1), 0);
}

TEST(Timecode, ARateThatBroadcastDoesNotKnowFallsBackWhereOnlyThoseAreWanted)
{
    const FrameRate fifteen = MakeFrameRate(15, 1);
    const FrameRate fifty = MakeFrameRate(50, 1);
    const struct
    {
        FrameRate rate;
        bool standardRatesOnly;
        int32_t framesPerSecond;
        bool dropFrame;
    } cases[] = {
        {fifteen, false, 15, false},
        {fifteen, true, 30, true},
        {fifty, true, 50, false},
        {0, false, 30, true},
        {kFrameRate_VideoNTSC_HD, true, 60, false},
    };
    for (const auto& c : cases) {
        // Drop frame is never asked for, so where it is expected it comes from the fallback to 30:
        // for 15 among standard rates only, and for a rate of 0.
        const TimeDisplay display = GetTimeDisplayForFrameRate(c.rate, false, c.standardRatesOnly);
        EXPECT_EQ(display.framesPerSecond, c.framesPerSecond) << c.rate;
        EXPECT_EQ(display.dropFrame, c.dropFrame) << c.rate;
    }
}

TEST(Timecode, CountsFramesAsSMPTEDoes)
{
    struct Case
    {
        FrameRate rate;
        bool dropFrame;
        int64_t frame;
        std::u16string_view text;
    };
    // At 25, 90,000 frames are an hour and 1,526 are 61 seconds and one frame; frame -1 wraps to
    // the end of the day. Drop frame skips two numbers each minute except every tenth, so ten
    // minutes are 18,000 - 18 = 17,982 frames and a day is 2,589,408, which wraps to zero. At
    // 59.94 it skips four.
    const Case cases[] = {
        {MakeFrameRate(25, 1), true, 90'000 + 1'526, u"01:01:01:01"},
        {MakeFrameRate(25, 1), false, -1, u"23:59:59:24"},
        {MakeFrameRate(24000, 1001), true, 86'400, u"01:00:00:00"},
        {kFrameRate_VideoNTSC, false, 1'800, u"00:01:00:00"},
        {kFrameRate_VideoNTSC, true, 1'799, u"00;00;59;29"},
        {kFrameRate_VideoNTSC, true, 1'800, u"00;01;00;02"},
        {kFrameRate_VideoNTSC, true, 17'981, u"00;09;59;29"},
        {kFrameRate_VideoNTSC, true, 17'982, u"00;10;00;00"},
        {kFrameRate_VideoNTSC, true, 107'892, u"01;00;00;00"},
        {kFrameRate_VideoNTSC, true, 2'589'408, u"00;00;00;00"},
        {kFrameRate_VideoNTSC_HD, true, 3'600, u"00;01;00;04"},
    };
    for (const Case& c : cases) {
        const TimeDisplay display = GetTimeDisplayForFrameRate(c.rate, c.dropFrame, false);
        EXPECT_EQ(TimeToTimecode(c.rate * c.frame, c.rate, display), c.text) << c.frame;
    }
}
