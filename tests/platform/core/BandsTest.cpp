#include "platform/core/Bands.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using vodurav::threads::ForEachBand;

namespace {

TEST(BandThreads, EveryItemIsWorkedOnOnceInBandsOfTheAskedSize)
{
    struct Case
    {
        int32_t count;
        int32_t bandSize;
    };
    // Shorter than a band, an exact multiple, a short last band, bands of one, a size of 0.
    for (const Case c : {Case{5, 16}, Case{64, 16}, Case{1081, 16}, Case{40, 1}, Case{7, 0}}) {
        std::vector<std::atomic<int>> visits(size_t(c.count));
        std::atomic<int> shortBands = 0;
        ForEachBand(c.count, c.bandSize, [&](int32_t first, int32_t end) {
            ASSERT_LT(first, end);
            const int32_t size = std::max(c.bandSize, 1);
            EXPECT_EQ(first % size, 0);
            EXPECT_TRUE(end - first == size || end == c.count) << first << ' ' << end;
            shortBands += end - first < size;
            for (int32_t i = first; i < end; ++i)
                ++visits[size_t(i)];
        });
        for (int32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(visits[size_t(i)], 1) << c.count << '/' << c.bandSize << " at " << i;
        EXPECT_LE(shortBands, 1);
    }
    ForEachBand(0, 16, [](int32_t, int32_t) { FAIL() << "no band of nothing"; });
}

TEST(BandThreads, ABandMayRunBandsOfItsOwnWhileEveryThreadIsBusy)
{
    // More callers than processors, each of whose bands calls again: a caller that waited for a
    // band thread to be free would never end.
    const unsigned callers = std::max(2u, 2 * std::thread::hardware_concurrency());
    std::atomic<int64_t> total = 0;
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < callers; ++i) {
        threads.emplace_back([&] {
            ForEachBand(8, 1, [&](int32_t, int32_t) {
                ForEachBand(100, 7, [&](int32_t first, int32_t end) { total += end - first; });
            });
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(total, int64_t{callers} * 8 * 100);
}

TEST(BandThreads, TheFirstFailureIsThrownOnceTheBandsThatBeganHaveEnded)
{
    std::atomic<int> running = 0;
    std::atomic<int> ended = 0;
    try {
        ForEachBand(1000, 1, [&](int32_t first, int32_t) {
            ++running;
            if (first == 3)
                throw std::runtime_error("band 3");
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            --running;
            ++ended;
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "band 3");
    }
    // Only the failed band is still counted as running; the bands after the failure were skipped.
    EXPECT_EQ(running, 1);
    EXPECT_LT(ended, 999);
}

/// Bytes of address space that the process has taken.
size_t AddressSpaceInUse()
{
    size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return pages * size_t(sysconf(_SC_PAGESIZE));
}

// Short of memory, a process starts some band threads and then no more: the bands run on those
// and on the caller, and nothing waits for a thread that never started.
TEST(BandThreads, BandsRunWhenTheBandThreadsCannotAllStart)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto body = [] {
        // A hang ends here as a failure.
        alarm(20);
        std::vector<std::atomic<int>> visits(2000);
        const std::function<void(int32_t, int32_t)> work = [&](int32_t first, int32_t end) {
            for (int32_t i = first; i < end; ++i)
                ++visits[size_t(i)];
        };
        // Room for about two thread stacks.
        const rlim_t limit = AddressSpaceInUse() + (rlim_t{20} << 20);
        const rlimit tight{limit, limit};
        if (setrlimit(RLIMIT_AS, &tight) != 0)
            return false;
        ForEachBand(int32_t(visits.size()), 10, work);
        return std::ranges::all_of(visits, [](const std::atomic<int>& v) { return v == 1; });
    };
    EXPECT_EXIT(std::_Exit(body() ? 0 : 1), testing::ExitedWithCode(0), "");
}

} // namespace
