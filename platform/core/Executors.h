// Background work. The threads belong to the process, not to an executor, so an executor may be
// released anywhere, even by one of its own tasks; what was posted still runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace vodurav::threads {

class AsyncExecutor
{
public:
    using Task = std::function<void()>;

    virtual ~AsyncExecutor() = default;

    /// Tasks start in the order of posting. An exception that leaves one is traced and dropped.
    virtual void Post(Task task) = 0;

    /// How many tasks can run at once.
    virtual int GetParallelism() const = 0;
};

class AsyncThreadedExecutor : public AsyncExecutor
{
public:
    /// Returns once every task posted here has run and been destroyed. Not for its own tasks.
    virtual void WaitForTasks() = 0;
};

constexpr int kParentParallelism = -1;

/// One thread for each processor, for tasks that compute.
std::shared_ptr<AsyncExecutor> GetCPUBoundExecutor();

/// One thread for each processor, for the bands of one picture's work (Bands.h). Apart from the
/// CPU-bound threads, which decoders may all keep busy for tens of milliseconds: a band waits
/// for no decode.
std::shared_ptr<AsyncExecutor> GetBandExecutor();

/// Intra-frame pictures that may decode at once on any machine. Each decoder keeps pictures of its
/// own, and a read-ahead of this many would otherwise hold fewer decoders on fewer processors: a
/// grade's or a play's memory would follow the cores.
constexpr int kLeastDecodesAtOnce = 8;

/// For decoding pictures: the CPU-bound threads, or, where those are fewer than
/// kLeastDecodesAtOnce, that many threads of their own.
std::shared_ptr<AsyncExecutor> GetDecodeExecutor();

/// For tasks that wait, on file reads among other things.
std::shared_ptr<AsyncExecutor> CreateIOBoundExecutor();

/// The threads that those file reads run on. Its tasks must not wait for other tasks.
std::shared_ptr<AsyncExecutor> GetFileReadExecutor();

/// Runs at most `parallelism` of its tasks at a time on the parent.
std::shared_ptr<AsyncThreadedExecutor> CreateSubExecutor(std::shared_ptr<AsyncExecutor> parent,
                                                         int parallelism);

/// Returns once no executor has a task. A module may be unloaded only after that: the thread that
/// told it "done" may still be on its way out of the module's code.
void WaitUntilExecutorsAreIdle();

uint32_t GetCurrentThreadID();

} // namespace vodurav::threads
