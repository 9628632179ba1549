#include "platform/core/Executors.h"

#include "platform/core/Assertions.h"

// The pool's mutex orders its tasks already, and the thread sanitizer cannot follow bare fences.
#define BOOST_ASIO_DISABLE_FENCED_BLOCK
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <sched.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vodurav::threads {
namespace {

constexpr int kIOBoundThreads = 8;
constexpr int kFileReadThreads = 4;

int CountUsableProcessors()
{
    cpu_set_t allowed;
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
}

/// Destroys the task too, so that whatever it holds is gone before it counts as finished.
void RunAndDestroy(AsyncExecutor::Task& task)
{
    try {
        task();
    } catch (...) {
        utility::exceptions::ReportGuardedException("Executors", "RunAndDestroy");
    }
    task = nullptr;
}

class TaskCount
{
public:
    void Add()
    {
        const std::lock_guard lock(mMutex);
        ++mCount;
    }

    void Remove()
    {
        const std::lock_guard lock(mMutex);
        if (--mCount == 0) {
            mReachedZero.notify_all();
        }
    }

    void WaitForZero()
    {
        std::unique_lock lock(mMutex);
        mReachedZero.wait(lock, [this] { return mCount == 0; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mReachedZero;
    size_t mCount = 0;
};

TaskCount gTasksInAllPools;

/// Its threads are started here rather than by Asio's own pool, which, when a thread cannot be
/// started, waits for those already running, and they never end: a process short of memory
/// would hang where it can fail.
class ThreadPool final : public AsyncExecutor
{
public:
    explicit ThreadPool(int threadCount) : mThreadCount(threadCount), mContext(threadCount)
    {
        try {
            for (int i = 0; i < threadCount; ++i) {
                mThreads.emplace_back([this] { mContext.run(); });
            }
        } catch (const std::system_error&) {
            // A thread that cannot start is, to those who post, memory that cannot be had: they
            // end their work for that alone, and the host has no other word for it.
            Stop();
            throw std::bad_alloc();
        } catch (...) {
            Stop();
            throw;
        }
    }

    ~ThreadPool() override { Stop(); }

    void Post(Task task) override
    {
        gTasksInAllPools.Add();
        try {
            boost::asio::post(mContext, [task = std::move(task)]() mutable {
                RunAndDestroy(task);
                gTasksInAllPools.Remove();
            });
        } catch (...) {
            gTasksInAllPools.Remove();
            throw;
        }
    }

    int GetParallelism() const override { return mThreadCount; }

    /// A handle that does not own the pool: a pool must not be destroyed by one of its own threads.
    std::shared_ptr<AsyncExecutor> Lend() { return {std::shared_ptr<void>(), this}; }

private:
    /// Tasks not yet begun are dropped.
    void Stop()
    {
        mContext.stop();
        for (std::thread& thread : mThreads) {
            thread.join();
        }
    }

    int mThreadCount;
    boost::asio::io_context mContext;
    /// Keeps the threads waiting for tasks while there are none.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> mWork =
        boost::asio::make_work_guard(mContext);
    std::vector<std::thread> mThreads;
};

class SubExecutor final : public AsyncThreadedExecutor,
                          public std::enable_shared_from_this<SubExecutor>
{
public:
    SubExecutor(std::shared_ptr<AsyncExecutor> parent, int parallelism)
        : mParent(std::move(parent)), mParallelism(parallelism)
    {}

    /// A task that cannot be started for want of memory is dropped, and the counts stay as they
    /// were: the caller gets the exception and nothing of the task runs.
    void Post(Task task) override
    {
        const std::lock_guard lock(mMutex);
        mWaiting.push_back(std::move(task));
        mUnfinished.Add();
        try {
            StartWaitingTask();
        } catch (...) {
            // A slot was free, so no earlier task is waiting: the last one is this one.
            mWaiting.pop_back();
            mUnfinished.Remove();
            throw;
        }
    }

    int GetParallelism() const override { return mParallelism; }

    void WaitForTasks() override { mUnfinished.WaitForZero(); }

private:
    /// Each task goes to the parent by itself, so that siblings get their turns. When that fails,
    /// the task is still first in line and nothing is counted.
    void StartWaitingTask()
    {
        if (mWaiting.empty() || mRunning == mParallelism) {
            return;
        }
        const auto slot = std::make_shared<Task>();
        *slot = std::move(mWaiting.front());
        try {
            mParent->Post([self = shared_from_this(), slot] { self->Run(*slot); });
        } catch (...) {
            mWaiting.front() = std::move(*slot);
            throw;
        }
        mWaiting.pop_front();
        ++mRunning;
    }

    /// Where the next task cannot be posted, this thread, which holds a slot already, runs it:
    /// a task left waiting with no slot running would never start.
    void Run(Task& task)
    {
        while (task) {
            RunAndDestroy(task);
            const std::lock_guard lock(mMutex);
            --mRunning;
            try {
                StartWaitingTask();
            } catch (...) {
                ++mRunning;
                task = std::move(mWaiting.front());
                mWaiting.pop_front();
            }
            mUnfinished.Remove();
        }
    }

    const std::shared_ptr<AsyncExecutor> mParent;
    const int mParallelism;
    TaskCount mUnfinished;
    std::mutex mMutex;
    std::deque<Task> mWaiting;
    int mRunning = 0;
};

} // namespace

std::shared_ptr<AsyncExecutor> GetCPUBoundExecutor()
{
    static ThreadPool pool(CountUsableProcessors());
    return pool.Lend();
}

std::shared_ptr<AsyncExecutor> GetBandExecutor()
{
    static ThreadPool pool(CountUsableProcessors());
    return pool.Lend();
}

std::shared_ptr<AsyncExecutor> GetDecodeExecutor()
{
    // By the threads that the computing pool started with, not by today's affinity: that may
    // have widened since, and the pool would then run fewer decodes than it is counted for.
    std::shared_ptr<AsyncExecutor> computing = GetCPUBoundExecutor();
    if (computing->GetParallelism() >= kLeastDecodesAtOnce) {
        return computing;
    }
    static ThreadPool pool(kLeastDecodesAtOnce);
    return pool.Lend();
}

std::shared_ptr<AsyncExecutor> CreateIOBoundExecutor()
{
    static ThreadPool pool(kIOBoundThreads);
    return pool.Lend();
}

std::shared_ptr<AsyncExecutor> GetFileReadExecutor()
{
    static ThreadPool pool(kFileReadThreads);
    return pool.Lend();
}

std::shared_ptr<AsyncThreadedExecutor> CreateSubExecutor(std::shared_ptr<AsyncExecutor> parent,
                                                         int parallelism)
{
    const int limit = parallelism > 0 ? parallelism : parent->GetParallelism();
    return std::make_shared<SubExecutor>(std::move(parent), limit);
}

void WaitUntilExecutorsAreIdle()
{
    gTasksInAllPools.WaitForZero();
}

uint32_t GetCurrentThreadID()
{
    return uint32_t(gettid());
}

} // namespace vodurav::threads
