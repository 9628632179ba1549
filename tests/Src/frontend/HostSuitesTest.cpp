/*
 * Checks the cache of host suites against a fake host that logs the calls it gets, then the
 * comparison of ratios. The fake answers with the address of a table element picked by version, so
 * a result shows which request it came from. Cache and log outlive a single test, so the fixture
 * stops the cache around each one and finally starts it with the usual host.
 */
#include "Src/frontend/HostSuites.h"
#include "Src/frontend/UIntRatio.h"
#include "host/suites/HostServices.h"

#include <gmock/gmock.h>
#include <thread>

namespace {

constexpr char kName[] = "Some Suite";
constexpr int32_t kRefusedVersion = 9;
// Only the addresses count: versions 0 to 8 have an element each, and 9 lies past the end, so the
// fake host must refuse it.
const int kTables[kRefusedVersion] = {};

std::vector<std::string> gCalls;

/// Asking for it makes the host ask the cache for version 1 first, as a host may.
constexpr int32_t kCallingBackVersion = 8;

constexpr BasicSuite kRecordingSuite{[](const char*, int32_t version, const void** suite) {
                                         gCalls.push_back(fmt::format("acquire {}", version));
                                         if (version == kCallingBackVersion) {
                                             GetHostSuite(kName, 1);
                                         }
                                         *suite = version == kRefusedVersion ? nullptr
                                                                             : &kTables[version];
                                         return *suite ? kSuiteOk : kSuiteNotFound;
                                     },
                                     [](const char*, int32_t version) {
                                         gCalls.push_back(fmt::format("release {}", version));
                                         return kSuiteOk;
                                     }};

/// Takes the cache back to how it was at load, and leaves it started for the other tests.
class SuiteCache : public testing::Test
{
protected:
    SuiteCache()
    {
        // Stopping comes first, because its probe may itself reach a recording host and log calls,
        // which the clearing then drops.
        Stop();
        gCalls.clear();
    }

    ~SuiteCache() override
    {
        Stop();
        StartHostSuites(&Solvane::kBasicSuite);
    }

    static void Stop()
    {
        // A stop takes as many releases as there were starts, a number unknown here, so each turn
        // releases once and asks again until the cache reports that it is not started.
        for (const void* suite = nullptr;
             AcquireHostSuite(kName, 1, &suite) != kSuiteCacheNotStarted;) {
            ReleaseHostSuites();
        }
    }
};

} // namespace

TEST_F(SuiteCache, RefusesBeforeItsStartAndWritesNothing)
{
    const void* suite = kName;
    EXPECT_EQ(AcquireHostSuite(kName, 1, &suite), 0x21416371);
    EXPECT_EQ(suite, kName);
}

TEST_F(SuiteCache, AsksTheFirstHostOnceForEachAddressAndVersion)
{
    StartHostSuites(&kRecordingSuite);
    StartHostSuites(&Solvane::kBasicSuite);
    // The same text at another address is an entry of its own, hence the second "acquire 1" below.
    const std::string sameName = kName;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(GetHostSuite(kName, 1), &kTables[1]);
        EXPECT_EQ(GetHostSuite(kName, 6), &kTables[6]);
        EXPECT_EQ(GetHostSuite(sameName.c_str(), 1), &kTables[1]);
        const void* refused = nullptr;
        // The refusal is kept too: the first round passes on the host's error, the second reports
        // success with a null suite.
        EXPECT_EQ(AcquireHostSuite(kName, kRefusedVersion, &refused),
                  i == 0 ? kSuiteNotFound : kSuiteOk);
        EXPECT_EQ(refused, nullptr);
    }
    ReleaseHostSuites();
    // Two starts need two releases. The first must not reach the host, or its calls would show up
    // here.
    EXPECT_THAT(std::exchange(gCalls, {}),
                testing::ElementsAre("acquire 1", "acquire 6", "acquire 1", "acquire 9"));
    ReleaseHostSuites();
    EXPECT_THAT(gCalls,
                testing::UnorderedElementsAre("release 1", "release 6", "release 1", "release 9"));
}

struct AccessedSuite
{
    static constexpr char kName[] = "Accessed Suite";
    static constexpr int32_t kVersion = 2;
};

using SuiteCacheThreads = SuiteCache;

TEST_F(SuiteCacheThreads, ManyThreadsGetOneAnswerAndTheHostIsAskedOnce)
{
    StartHostSuites(&kRecordingSuite);
    constexpr int kThreads = 8;
    std::vector<const void*> seen(kThreads * 3);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            for (int round = 0; round < 100; ++round) {
                // Each thread writes three elements of its own, so the vector needs no lock.
                // Threads 0 and 4 share version 3, threads 1 and 5 version 4, and so on.
                seen[thread * 3] = GetHostSuite(kName, kCallingBackVersion);
                seen[thread * 3 + 1] = GetHostSuite(kName, 3 + thread % 4);
                seen[thread * 3 + 2] = GetHostSuite<AccessedSuite>();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int thread = 0; thread < kThreads; ++thread) {
        EXPECT_EQ(seen[thread * 3], &kTables[kCallingBackVersion]);
        EXPECT_EQ(seen[thread * 3 + 1], &kTables[3 + thread % 4]);
        EXPECT_EQ(seen[thread * 3 + 2], &kTables[AccessedSuite::kVersion]);
    }
    // The accessor keeps its suite for the life of the process: the host is asked on the first
    // run only.
    EXPECT_LE(std::erase(gCalls, "acquire 2"), 1u);
    // Threads reach the host in no fixed order. Version 1 is there because the host asks for it
    // while answering for 8.
    std::ranges::sort(gCalls);
    EXPECT_THAT(gCalls, testing::ElementsAre("acquire 1", "acquire 3", "acquire 4", "acquire 5",
                                             "acquire 6", "acquire 8"));
}

TEST(UIntRatio, ComparesWithATolerance)
{
    EXPECT_EQ(UIntRatio(30000, 1001), UIntRatio(2997, 100));
    EXPECT_FALSE(UIntRatio(2997, 100) < UIntRatio(30000, 1001));
    EXPECT_GE(UIntRatio(2997, 100), UIntRatio(30000, 1001));
    EXPECT_EQ(UIntRatio(0, 5), UIntRatio(0, 1));
    EXPECT_EQ(UIntRatio(5, 0), UIntRatio(7, 0));
    EXPECT_GT(UIntRatio(1, 0), UIntRatio(1000, 1));
    // These differ by 0.00001, less than the 0.00003 between the first pair, which counts as
    // equal, so a fixed tolerance would not do.
    EXPECT_LT(UIntRatio(0, 1), UIntRatio(1, 100000));
    EXPECT_FALSE(UIntRatio(0, 0) <= UIntRatio(5, 0));
}
