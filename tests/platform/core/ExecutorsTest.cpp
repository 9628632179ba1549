#include "platform/core/Executors.h"
#include "platform/core/Gate.h"
#include "platform/core/Trace.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <new>
#include <numeric>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace vodurav::threads;

namespace {

constexpr int kPatience = 20'000;

} // namespace

TEST(ExecutorThreads, ASerialExecutorKeepsOrderAndOutlivesExceptions)
{
    const auto executor = CreateSubExecutor(CreateIOBoundExecutor(), 1);
    std::vector<int> order;
    for (int i = 0; i < 500; ++i) {
        executor->Post([&order, i] {
            order.push_back(i);
            if (i % 100 == 0) {
                throw std::runtime_error("boom");
            }
        });
    }
    executor->WaitForTasks();

    std::vector<int> expected(500);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
}

TEST(ExecutorThreads, RunsAsManyTasksAtOnceAsAllowedAndNoMore)
{
    const auto executor = CreateSubExecutor(CreateIOBoundExecutor(), 3);
    Gate threeStarted(false);
    Gate fourStarted(false);
    Gate finish(false);
    std::atomic<int> started = 0;
    for (int i = 0; i < 4; ++i) {
        executor->Post([&] {
            const int count = ++started;
            if (count >= 3) {
                (count == 3 ? threeStarted : fourStarted).Open();
            }
            finish.PassThrough();
        });
    }
    EXPECT_TRUE(threeStarted.PassThrough(kPatience));
    EXPECT_FALSE(fourStarted.PassThrough(50));
    finish.Open();
    executor->WaitForTasks();
    EXPECT_EQ(started, 4);
}

TEST(ExecutorThreads, TasksOutliveTheirExecutorAndAreGoneWhenAllIsIdle)
{
    const auto runs = std::make_shared<int>(0);
    auto executor = CreateSubExecutor(GetCPUBoundExecutor(), 1);
    for (int i = 0; i < 100; ++i) {
        executor->Post([runs, executor] { ++*runs; });
    }
    executor.reset();
    WaitUntilExecutorsAreIdle();
    EXPECT_EQ(*runs, 100);
    EXPECT_EQ(runs.use_count(), 1);
}

/// As many pictures decode at once on a few processors, as `taskset` leaves them, as on many.
TEST(ExecutorThreads, DecodesAtOnceDoNotFallWithTheUsableProcessors)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const int usable = CPU_COUNT(&allowed);
    const struct
    {
        int processors;
        int decodes;
    } kCases[] = {{1, kLeastDecodesAtOnce},
                  {4, kLeastDecodesAtOnce},
                  {usable, std::max(usable, kLeastDecodesAtOnce)}};
    // Each child starts afresh, so that its executors count the processors that it was given.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& test : kCases) {
        if (test.processors > usable) {
            continue;
        }
        EXPECT_EXIT(
            {
                cpu_set_t some;
                CPU_ZERO(&some);
                for (int cpu = 0; CPU_COUNT(&some) < test.processors; ++cpu) {
                    if (CPU_ISSET(cpu, &allowed)) {
                        CPU_SET(cpu, &some);
                    }
                }
                sched_setaffinity(0, sizeof some, &some);
                std::exit(GetDecodeExecutor()->GetParallelism());
            },
            testing::ExitedWithCode(test.decodes), "")
            << test.processors << " processors";
    }
}

TEST(ExecutorThreads, TheDecodeExecutorRunsItsDecodesAtOnceOnAnyMachine)
{
    const auto executor = CreateSubExecutor(GetDecodeExecutor(), kParentParallelism);
    Gate allStarted(false);
    Gate finish(false);
    std::atomic<int> started = 0;
    for (int i = 0; i < kLeastDecodesAtOnce; ++i) {
        executor->Post([&] {
            if (++started == kLeastDecodesAtOnce) {
                allStarted.Open();
            }
            finish.PassThrough();
        });
    }
    EXPECT_TRUE(allStarted.PassThrough(kPatience));
    finish.Open();
    executor->WaitForTasks();
}

/// The computing threads are counted once, when they start; a host may widen the affinity after
/// that, and the decodes must still not fall to the fewer processors that the threads were for.
TEST(ExecutorThreads, DecodesAtOnceDoNotFallWhenTheAffinityWidensLater)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            cpu_set_t one;
            CPU_ZERO(&one);
            for (int cpu = 0; CPU_COUNT(&one) == 0; ++cpu) {
                if (CPU_ISSET(cpu, &allowed)) {
                    CPU_SET(cpu, &one);
                }
            }
            sched_setaffinity(0, sizeof one, &one);
            GetCPUBoundExecutor();
            sched_setaffinity(0, sizeof allowed, &allowed);
            std::exit(GetDecodeExecutor()->GetParallelism() >= kLeastDecodesAtOnce ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A task that fails for want of memory is traced, where tracing finds no memory either: the
// task is dropped, and the thread goes on.
TEST(ExecutorThreads, ATaskThatFailsShortOfMemoryIsDroppedWhileTracing)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer's allocator ends the process when the heap runs out";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto body = [] {
        alarm(20);
        vodurav::debug::SetTraceSink([](std::string_view) {});
        vodurav::debug::SetTraceLevel(vodurav::debug::kAllChannels, 10);
        const auto executor = CreateSubExecutor(CreateIOBoundExecutor(), 1);
        size_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t limit = pages * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t{8} << 20);
        const rlimit tight{limit, limit};
        if (setrlimit(RLIMIT_AS, &tight) != 0)
            return 2;
        executor->Post([] {
            void* volatile kept = nullptr;
            for (size_t chunk = size_t{1} << 20; chunk >= 16; chunk /= 2) {
                do {
                    kept = std::malloc(chunk);
                } while (kept != nullptr);
            }
            throw std::bad_alloc();
        });
        executor->WaitForTasks();
        return 0;
    };
    EXPECT_EXIT(std::_Exit(body()), testing::ExitedWithCode(0), "");
}

namespace {

/// Hands its tasks on to a pool until told to refuse them, as a pool short of memory does.
class RefusingExecutor final : public AsyncExecutor
{
public:
    void Post(Task task) override
    {
        if (refusing) {
            throw std::bad_alloc();
        }
        mPool->Post(std::move(task));
    }
    int GetParallelism() const override { return mPool->GetParallelism(); }

    std::atomic<bool> refusing = false;

private:
    const std::shared_ptr<AsyncExecutor> mPool = CreateIOBoundExecutor();
};

} // namespace

// A task that cannot be posted leaves nothing counted, and tasks left waiting when the next one
// cannot be posted still run, in order. In a child process, so that a hang ends in the alarm.
TEST(ExecutorThreads, TasksThatCannotBePostedLeaveTheCountsAsTheyWere)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto body = [] {
        alarm(20);
        const auto parent = std::make_shared<RefusingExecutor>();
        const auto executor = CreateSubExecutor(parent, 1);
        parent->refusing = true;
        try {
            executor->Post([] { std::_Exit(3); });
            return 4;
        } catch (const std::bad_alloc&) {}
        executor->WaitForTasks();

        parent->refusing = false;
        Gate finish(false);
        std::vector<int> order;
        executor->Post([&] {
            finish.PassThrough();
            order.push_back(0);
        });
        parent->refusing = true;
        for (int i = 1; i <= 3; ++i) {
            executor->Post([&order, i] { order.push_back(i); });
        }
        finish.Open();
        executor->WaitForTasks();
        WaitUntilExecutorsAreIdle();
        return order == std::vector{0, 1, 2, 3} ? 0 : 5;
    };
    EXPECT_EXIT(std::_Exit(body()), testing::ExitedWithCode(0), "");
}
