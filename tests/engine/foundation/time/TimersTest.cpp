#include "engine/foundation/time/CUlTimeStatistics.h"
#include "engine/foundation/time/CUlTimer.h"
#include "tests/support/Scratch.h"

#include <gmock/gmock.h>

#include <ctime>
#include <set>
#include <thread>

namespace {

TEST(Timer, CountsNanoseconds)
{
    const uint64_t start = GetSharedTimer().GetTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint64_t elapsed = GetSharedTimer().GetTime() - start;
    EXPECT_GE(elapsed, 19'999'000u);
    EXPECT_LT(elapsed, 19'000'000'000u);

    // The system's own count, in full, so that neither a wrap nor a wrong scale can hide.
    timespec now{};
    ASSERT_EQ(clock_gettime(CLOCK_MONOTONIC, &now), 0);
    const double reference = double(now.tv_sec) * 1e9 + double(now.tv_nsec);
    EXPECT_NEAR(double(GetSharedTimer().GetTime()), reference, 1e8);
    EXPECT_TRUE(GetSharedTimer().IsHighResolution());
}

TEST(Timer, ACorrectionNeverTakesReadingsBackUntilTheLastIsForgotten)
{
    constexpr uint64_t kLate = uint64_t{1} << 62;
    CUlCorrectableTimer timer;
    timer.SetTime(kLate);
    const uint64_t late = timer.GetTime();
    EXPECT_GE(late, kLate);

    timer.SetTime(1000);
    EXPECT_FALSE(timer.IsAheadOfLast());
    EXPECT_EQ(timer.GetTime(), late + 1);
    timer.ResetLast();
    EXPECT_TRUE(timer.IsAheadOfLast());
    EXPECT_LT(timer.GetTime(), 60'000'000'000u);

    // A correction is added to the raw reading as it stands.
    CUlTimer raw;
    const uint64_t before = raw.GetTime();
    timer.SetCorrection(kLate);
    const uint64_t corrected = timer.GetTime();
    EXPECT_GE(corrected, before + kLate);
    EXPECT_LE(corrected, raw.GetTime() + kLate);
}

TEST(TimerThreads, NoTwoReadingsAreEqual)
{
    std::vector<uint64_t> readings(4000);
    const auto read = [&](size_t first) {
        std::generate_n(&readings[first], 2000, [] { return GetCorrectableTimer().GetTime(); });
    };
    {
        const std::jthread a(read, 0), b(read, 2000);
    }
    EXPECT_EQ(std::set(readings.begin(), readings.end()).size(), readings.size());
}

TEST(TimeStatistics, ReportsTheLatestSamplesInStorageOrder)
{
    CUlTimeStatistics statistics("Decode", 3);
    EXPECT_EQ(statistics.GetAverage() + statistics.GetMinimum() + statistics.GetMaximum(), 0u);
    for (const double seconds : {1.0, 0.25, 0.0625, 0.4375})
        statistics.AddSample(seconds);
    EXPECT_EQ(statistics.GetSampleMs(3), 0);

    const Testing::ScratchFolder folder;
    ASSERT_TRUE(statistics.WriteReport((folder / "report.txt").c_str()));
    std::string report = Testing::ReadFile(folder / "report.txt");
    std::erase(report, '\r');
    EXPECT_THAT(report, testing::StartsWith("Decode\n"));
    EXPECT_THAT(report, testing::EndsWith("\n\nAll values in milliseconds\nMin:     62.5\n"
                                          "Ave:     250\nMax:     437.5\nSamples: 3\n\n"
                                          "<---BEGIN SAMPLES--->\n437.5ms\n250ms\n62.5ms\n"
                                          "<---END SAMPLES--->\n"));
}

} // namespace
