#include "platform/core/Bands.h"

#include "platform/core/Executors.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

namespace vodurav::threads {
namespace {

/// Band threads that one call takes beside its own. A caller waits for every band that has begun,
/// and on a busy machine a thread may be descheduled in the middle of one: the fewer threads a
/// call spreads over, the less it waits for such a one. Four threads a frame already make the
/// conversion of a frame shorter than its render, and several frames convert at once.
constexpr int32_t kMostHelpers = 3;

/// Shared with the band threads, which may begin after the caller has returned: they then find
/// no band left and touch nothing but this.
class BandJob
{
public:
    BandJob(int32_t count, int32_t bandSize, const std::function<void(int32_t, int32_t)>& work)
        : mCount(count), mBandSize(bandSize), mBands((count + bandSize - 1) / bandSize), mWork(work)
    {}

    int32_t GetBands() const { return mBands; }

    /// Runs bands until none is left to begin.
    void RunBands()
    {
        for (int32_t band; (band = mNext.fetch_add(1)) < mBands;) {
            std::exception_ptr failure;
            if (!mFailed.load()) {
                try {
                    const int32_t first = band * mBandSize;
                    mWork(first, std::min(mCount, first + mBandSize));
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            Finish(failure);
        }
    }

    /// Returns when every band has run or been skipped; throws what the first failure threw.
    void Wait()
    {
        std::unique_lock lock(mMutex);
        mAllDone.wait(lock, [this] { return mFinished == mBands; });
        // Taken out, so that a helper that lets go of the job last does not free the exception
        // while the caller still reads it.
        if (const std::exception_ptr failure = std::exchange(mFailure, nullptr)) {
            lock.unlock();
            std::rethrow_exception(failure);
        }
    }

private:
    void Finish(const std::exception_ptr& failure)
    {
        const std::lock_guard lock(mMutex);
        if (failure && !mFailure) {
            mFailure = failure;
            mFailed.store(true);
        }
        if (++mFinished == mBands) {
            mAllDone.notify_all();
        }
    }

    const int32_t mCount;
    const int32_t mBandSize;
    const int32_t mBands;
    /// Valid while the caller waits, which is as long as a band can begin.
    const std::function<void(int32_t, int32_t)>& mWork;
    std::atomic<int32_t> mNext = 0;
    std::atomic<bool> mFailed = false;
    std::mutex mMutex;
    std::condition_variable mAllDone;
    int32_t mFinished = 0;
    std::exception_ptr mFailure;
};

/// Helpers that cannot be had, for want of memory or threads, leave their bands to the caller,
/// which then takes every band: a picture's work never fails for them. Nor may the caller
/// return early while a helper that was posted can still begin a band.
void PostHelpers(const std::shared_ptr<BandJob>& job)
{
    try {
        const std::shared_ptr<AsyncExecutor> helpers = GetBandExecutor();
        const int32_t helperCount =
            std::min({job->GetBands() - 1, helpers->GetParallelism(), kMostHelpers});
        for (int32_t i = 0; i < helperCount; ++i) {
            helpers->Post([job] { job->RunBands(); });
        }
    } catch (...) {}
}

} // namespace

void ForEachBand(int32_t count, int32_t bandSize,
                 const std::function<void(int32_t first, int32_t end)>& work)
{
    if (count <= 0) {
        return;
    }
    bandSize = std::max(bandSize, 1);
    if (count <= bandSize) {
        work(0, count);
        return;
    }
    const auto job = std::make_shared<BandJob>(count, bandSize, work);
    PostHelpers(job);
    job->RunBands();
    job->Wait();
}

} // namespace vodurav::threads
