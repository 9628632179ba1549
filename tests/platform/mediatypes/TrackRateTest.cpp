#include "platform/mediatypes/TrackRate.h"

#include <gtest/gtest.h>
#include <vector>

using namespace zelmediatypes;

TEST(TrackRate, TheHighestRateWithinATenthOfItsNeighbourAfterTheFirstSampleWins)
{
    const struct
    {
        uint32_t timeScale;
        std::vector<uint32_t> durations;
        uint32_t expectedScale, expectedDuration;
    } cases[] = {
        // 30 frames a second beside 29.97: within a tenth, so the higher wins.
        {30000, {7777, 1001, 1000}, 30000, 1000},
        // 60 lies more than a tenth away from 29.97.
        {30000, {7777, 1001, 500}, 30000, 1001},
        // The first sample, held for three frames or cut short, never counts.
        {30000, {3003, 1001, 1001, 1001}, 30000, 1001},
        {12800, {1, 512, 512}, 12800, 512},
        // One short sample among regular ones: a tenth from its neighbour, but not 20%.
        {600, {20, 20, 20, 16, 20}, 600, 20},
        // Only the second to the thirteenth sample have a say.
        {600, {20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 19}, 600, 20},
        {600, {20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 19}, 600, 19},
        // One sample, or none, gives no rate; nor does a track without a time scale.
        {600, {20}, 0, 0},
        {600, {}, 0, 0},
        {0, {20, 20, 20}, 0, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.durations));
        const TrackRate rate = ChooseTrackRate(test.timeScale, test.durations);
        EXPECT_EQ(rate.timeScale, test.expectedScale);
        EXPECT_EQ(rate.sampleDuration, test.expectedDuration);
    }
}

TEST(TrackRate, AHeaderTimeBecomesTheNearestTimeOfTheTrack)
{
    // 0.4 s at a movie scale of 1000 is frame 10 at 12800 / 512.
    EXPECT_EQ(ToTrackTime(400, 1000, 12800), 5120u);
    EXPECT_EQ(ToTrackTime(1, 3, 2), 1u); // 0.67 rounds up
    EXPECT_EQ(ToTrackTime(1, 5, 2), 0u); // 0.4 rounds down
    EXPECT_EQ(ToTrackTime(UINT32_MAX, UINT32_MAX, UINT32_MAX), uint64_t{UINT32_MAX});
    EXPECT_EQ(ToTrackTime(400, 0, 12800), 0u);
}
